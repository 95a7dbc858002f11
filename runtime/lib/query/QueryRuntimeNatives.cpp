/*
 * Puts the query evaluator behind C-linkage functions that work on opaque object pointers. The
 * evaluating functions refuse an incomplete context, hold a QirEvaluationScope, and pass the
 * expression on with a context for one row or one group. Comparison, truth, aggregate test and
 * fingerprint go straight to the shared value functions. Failure is a pending error next to a
 * null, false or 0 result, and those are ordinary results too, so callers must test for the error.
 */
#include "runtime/lib/query/QueryRuntimeNatives.h"

#include <string>

#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/query/QueryEvaluator.h"
#include "runtime/lib/query/QueryValues.h"

namespace raised = zolv::runtime::raised;

namespace rq = zolv::runtime::query;

extern "C" {

void *zolv_data_internal_QueryRuntime_evaluateRowExpression(void *expression, void *plan, void *row) {
  if (expression == nullptr || plan == nullptr) {
    Zolv_raise(raised::QueryTranslationException, "Incomplete canonical ZQL row expression context");
    return nullptr;
  }
  // The walk reads members of the expression objects and may itself leave an error pending; that
  // first error is kept instead of being replaced by the aggregate message.
  if (rq::containsQirAggregate(expression)) {
    if (!Zolv_hasPendingError())
      Zolv_raise(raised::QueryTranslationException, "Aggregate ZQL expression requires a complete group context");
    return nullptr;
  }
  // A walk that failed can also answer false, so evaluation must not start before this test.
  if (Zolv_hasPendingError()) return nullptr;
  const rq::QirEvaluationScope scope;
  // A row context has no group rows and no enclosing context; -1 stands where a join condition
  // would carry its number of visible joins.
  return rq::evaluateQirExpression(expression, rq::QirEvaluationContext{plan, row, nullptr, nullptr, -1});
}

bool zolv_data_internal_QueryRuntime_evaluateRowPredicate(void *expression, void *plan, void *row) {
  if (expression == nullptr || plan == nullptr) {
    Zolv_raise(raised::QueryTranslationException, "Incomplete canonical ZQL row predicate context");
    return false;
  }
  const rq::QirEvaluationScope scope;
  void *value = rq::evaluateQirExpression(expression, rq::QirEvaluationContext{plan, row, nullptr, nullptr, -1});
  if (Zolv_hasPendingError()) return false;
  // Only true keeps the row: false and unknown (a null value) both drop it. The error test comes
  // last because qirPredicateTruth raises for a value that is not Boolean.
  return rq::qirPredicateTruth(value) == rq::kTruthTrue && !Zolv_hasPendingError();
}

void *zolv_data_internal_QueryRuntime_evaluateGroupExpression(void *expression, void *plan, void *representativeRow,
                                                              void *groupRows) {
  if (expression == nullptr || plan == nullptr || groupRows == nullptr) {
    Zolv_raise(raised::QueryTranslationException, "Incomplete grouped ZQL evaluation context");
    return nullptr;
  }
  const rq::QirEvaluationScope scope;
  return rq::evaluateQirExpression(expression,
                                   rq::QirEvaluationContext{plan, representativeRow, groupRows, nullptr, -1});
}

std::int64_t zolv_data_internal_QueryRuntime_compareValues(void *a, void *b) { return rq::compareQirValues(a, b); }

std::int64_t zolv_data_internal_QueryRuntime_compareOrderedValues(void *a, void *b, bool descending,
                                                                  std::int64_t nullOrdering) {
  // Without exactly one null, or with nullOrdering 0, the plain order decides and descending flips
  // it. There null is lowest: null against 5 gives -1 ascending and 1 descending.
  if (a == b || (a != nullptr && b != nullptr) || nullOrdering == 0) {
    const std::int64_t order = rq::compareQirValues(a, b);
    return descending ? -order : order;
  }
  // Exactly one null, placed by the ordering whatever the direction.
  const bool nullsFirst = nullOrdering == 1;
  // With nullOrdering 1, null against 5 gives -1 in both directions; with any other nonzero value
  // it gives 1.
  if (a == nullptr) return nullsFirst ? -1 : 1;
  return nullsFirst ? 1 : -1;
}

bool zolv_data_internal_QueryRuntime_aggregateExpression(void *expression) {
  return rq::containsQirAggregate(expression);
}

void *zolv_data_internal_QueryRuntime_createTuple(const char *typeName, void *values) {
  if (typeName == nullptr || *typeName == '\0' || values == nullptr) {
    Zolv_raise(raised::QueryTranslationException, "ZQL tuple projection requires a concrete type and positional values");
    return nullptr;
  }
  void *tuple = Zolv_allocObject(typeName);
  if (tuple == nullptr) {
    const std::string message = std::string("Unable to allocate ZQL tuple projection ") + typeName;
    Zolv_raise(raised::QueryTranslationException, message.c_str());
    return nullptr;
  }
  // Items go into fields "_0", "_1" and so on, with their number in "size": two values fill _0 and
  // _1 and set size to 2. Group key comparison reads tuples through these same names.
  const std::int64_t count = zolv_collections_Array_size(values);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string field = "_" + std::to_string(i);
    Zolv_setField_ptr(tuple, field.c_str(), zolv_collections_Array_operator_index(values, i));
  }
  Zolv_setField_i64(tuple, "size", count);
  return tuple;
}

bool zolv_data_internal_QueryRuntime_predicateTruth(void *value) {
  return rq::qirPredicateTruth(value) == rq::kTruthTrue;
}

void zolv_data_internal_QueryRuntime_atClause(std::int64_t line, std::int64_t column) {
  // The innermost frame outside the query engine is the one whose query runs.
  constexpr std::string_view engine = "/zolv/data/internal/QueryCompiler.zv";
  // Walks outward from the innermost call. A frame without a source path is not skipped, so it can
  // be the one that is moved; if every frame belongs to the engine, none is.
  for (std::int32_t index = zolv::runtime::callDepth() - 1; index >= 0; --index) {
    const zolv::runtime::CallFrameView frame = zolv::runtime::callFrameAt(index);
    if (frame.sourcePath != nullptr && std::string_view(frame.sourcePath).ends_with(engine)) continue;
    zolv::runtime::moveCallFrameTo(index, static_cast<std::int32_t>(line), static_cast<std::int32_t>(column));
    return;
  }
}

char *zolv_data_internal_QueryRuntime_expressionFingerprint(void *expression) {
  return zolv::runtime::newRuntimeString(rq::qirExpressionFingerprint(expression));
}

} // extern "C"
