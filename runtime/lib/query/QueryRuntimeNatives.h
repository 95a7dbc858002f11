// The natives of zolv.data.internal.QueryRuntime: the evaluation of a QIR
// expression for a row or a group, value comparison and ordering keys,
// predicate truth, tuple projections, the aggregate test and expression
// fingerprints.
#pragma once

#include <cstdint>

extern "C" {
void *zolv_data_internal_QueryRuntime_evaluateRowExpression(void *expression, void *plan, void *row);
bool zolv_data_internal_QueryRuntime_evaluateRowPredicate(void *expression, void *plan, void *row);
void *zolv_data_internal_QueryRuntime_evaluateGroupExpression(void *expression, void *plan, void *representativeRow,
                                                              void *groupRows);
std::int64_t zolv_data_internal_QueryRuntime_compareValues(void *a, void *b);
std::int64_t zolv_data_internal_QueryRuntime_compareOrderedValues(void *a, void *b, bool descending,
                                                                  std::int64_t nullOrdering);
bool zolv_data_internal_QueryRuntime_aggregateExpression(void *expression);
void *zolv_data_internal_QueryRuntime_createTuple(const char *typeName, void *values);
bool zolv_data_internal_QueryRuntime_predicateTruth(void *value);
char *zolv_data_internal_QueryRuntime_expressionFingerprint(void *expression);
// Moves the position of the innermost frame outside the query engine to the
// clause at the line and column (nothing for a line of 0), so an error the
// clause raises is shown there.
void zolv_data_internal_QueryRuntime_atClause(std::int64_t line, std::int64_t column);
// zolv.data.internal.LocalQueryRows (QueryRowLoops.cpp).
void *zolv_data_internal_LocalQueryRows_filter(void *source, void *predicate);
void *zolv_data_internal_LocalQueryRows_select(void *rows, void *selector);
void *zolv_data_internal_LocalQueryRows_group(void *rows, void *keys);
bool zolv_data_internal_LocalQueryRows_appendOrdered(void *rows, void *items);
bool zolv_data_internal_LocalQueryRows_appendSource(void *rows, void *items);
void *zolv_data_internal_LocalQueryRows_takeSource(void *query);
void *zolv_data_internal_LocalQueryRows_groupPairs(void *lefts, void *rights, void *pairs, void *numbers,
                                                  void *selector, void *row);
void *zolv_data_internal_LocalQueryRows_keptPairs(void *lefts, void *rights, void *pairs, void *predicate,
                                                 void *row, bool leftsChecked);
void *zolv_data_internal_LocalQueryRows_equalityPairs(void *lefts, void *rights, void *predicate,
                                                     bool leftsChecked);
void zolv_data_internal_LocalQueryRows_giveBack(void *list);
bool zolv_data_internal_LocalQueryRows_holds(void *predicate, void *row);
void *zolv_data_internal_LocalQueryRows_firstIndexes(void *keys, std::int64_t columns, std::int64_t count,
                                                     void *directions, void *placements, std::int64_t bound);
void *zolv_data_internal_LocalQueryRows_firstIndexesOfColumns(void *columns, std::int64_t count, void *directions,
                                                              void *placements, std::int64_t bound);
void *zolv_data_internal_LocalQueryRows_firstIndexesBySelectors(void *rows, void *selectors, void *directions,
                                                                void *placements, std::int64_t bound,
                                                                void *columns);
}
