// The natives of zolv.data.internal.QueryRuntime that need no evaluator:
// value comparison and ordering keys, predicate truth, tuple projections,
// the aggregate test and expression fingerprints.
#pragma once

#include <cstdint>

extern "C" {
std::int64_t zolv_data_internal_QueryRuntime_compareValues(void *a, void *b);
std::int64_t zolv_data_internal_QueryRuntime_compareOrderedValues(void *a, void *b, bool descending,
                                                                  std::int64_t nullOrdering);
bool zolv_data_internal_QueryRuntime_aggregateExpression(void *expression);
void *zolv_data_internal_QueryRuntime_createTuple(const char *typeName, void *values);
bool zolv_data_internal_QueryRuntime_predicateTruth(void *value);
char *zolv_data_internal_QueryRuntime_expressionFingerprint(void *expression);
}
