// EXISTS subqueries: the nested query runs over in-memory values, its source
// correlated to the current row or independent, its joins applied, its rows
// filtered, grouped and projected, until one result row lies beyond its
// offset. Nothing is kept between two evaluations.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/services/NumericComparison.h"
#include "runtime/core/values/ValueEquality.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/query/QueryEvaluator.h"
#include "runtime/lib/query/QueryValues.h"
#include "runtime/core/objects/NativeFields.h"

namespace zolv::runtime::query {
namespace {

// Any other kind, the -1 of joinKindOf included, behaves as an inner join: the condition is tested
// and unmatched rows are dropped.
constexpr std::int64_t kJoinLeft = 1, kJoinRight = 2, kJoinFull = 3, kJoinCross = 4;

bool subqueryFailed() { return Zolv_hasPendingError() != 0; }
void raiseSubqueryError(const char *message) { Zolv_raise(raised::QueryTranslationException, message); }

void *newList() { return zolv_collections_ArrayList_literal0(); }
// A null list counts as empty, so plans without joins or groups need no separate test before their
// loops.
std::int64_t listSize(void *list) { return list == nullptr ? 0 : zolv_collections_ArrayList_size(list); }
void *listAt(void *list, std::int64_t index) { return zolv_collections_ArrayList_operator_index(list, index); }
void append(void *list, void *value) { zolv_collections_ArrayList_add(list, value); }

// The elements of a collection value, read by its class: a mutable or an
// immutable list, an array, a tuple or a hash set. False for any other value.
bool collectionElements(void *value, RootedValueVector &out) {
  if (!isRuntimeObject(value)) return false;
  const char *typeName = Zolv_objectTypeName(value);
  const std::string_view name = typeName == nullptr ? std::string_view() : std::string_view(typeName);
  // The class picks a pair of functions, so one loop below serves all five kinds of collection.
  std::int64_t (*size)(void *) = nullptr;
  void *(*at)(void *, std::int64_t) = nullptr;
  if (isMutableListType(name)) size = zolv_collections_ArrayList_size, at = zolv_collections_ArrayList_operator_index;
  else if (isImmutableListType(name))
    size = zolv_collections_ImmutableList_size, at = zolv_collections_ImmutableList_operator_index;
  else if (isArrayType(name)) size = zolv_collections_Array_size, at = zolv_collections_Array_operator_index;
  else if (isTupleType(name)) size = zolv_collections_Tuple_size, at = zolv_collections_Tuple_operator_index;
  else if (isHashSetType(name)) size = zolv_collections_HashSet_size, at = zolv_collections_HashSet_operator_index;
  else return false;
  const std::int64_t count = size(value);
  // An error ends the loop early but the answer is still true, so callers must check for a pending
  // error before they rely on the elements.
  for (std::int64_t i = 0; i < count && !subqueryFailed(); ++i) out.push_back(at(value, i));
  return true;
}

// Splits at each dot and keeps empty segments: "a.b" gives "a" and "b", "a." gives "a" and "", and
// an empty path gives one empty segment.
std::vector<std::string> splitPath(const std::string &path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    segments.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return segments;
    start = dot + 1;
  }
}

// The values at the end of the path from v; a collection met anywhere on
// the way (the start and the end included) contributes each of its elements.
void collectPathValues(void *value, const std::vector<std::string> &segments, std::size_t index, void *out) {
  // A null met on the way ends this branch and adds nothing. With the path "orders.lines", a start
  // holding two orders of two lines and one line adds three values: the orders list fans out at
  // index 1, each lines list at index 2, where the path is used up.
  while (value != nullptr && !subqueryFailed()) {
    RootedValueVector elements;
    if (collectionElements(value, elements)) {
      for (void *element : elements) {
        if (subqueryFailed()) return;
        // The index is passed on unchanged because stepping into a collection uses up no segment;
        // lists nested in lists are flattened this way.
        collectPathValues(element, segments, index, out);
      }
      return;
    }
    if (index == segments.size()) {
      append(out, value);
      return;
    }
    value = readQueryMember(value, segments[index].c_str());
    ++index;
  }
}

// Pairs a left row with a right value; a null side marks the missing partner of an outer join. The
// left side may itself be a join row, so after joining b and then c to a, the row is ((a, b), c).
void *newQirJoinRow(void *left, void *right) {
  void *row = Zolv_allocObject("zolv.data.internal.qir.QirRuntimeJoinRow");
  if (row == nullptr || subqueryFailed()) {
    // Raised only when allocation failed silently, so an error that is already pending is not
    // replaced.
    if (!subqueryFailed()) Zolv_raise(raised::ProviderExecutionException, "Unable to allocate a canonical ZQL join row");
    return nullptr;
  }
  nf::writeReference<NativeField::QueryJoinLeft>(row, left);
  nf::writeReference<NativeField::QueryJoinRight>(row, right);
  return row;
}

// The rows of a source that answers "asQuery" with a query that answers
// "toList"; an empty list when it answers null.
void *sourceRows(void *source) {
  void *query = Zolv_invokeReflectedMethod(source, "asQuery", nullptr);
  if (subqueryFailed()) return nullptr;
  void *rows = query == nullptr ? nullptr : queryResultRows(query);
  if (subqueryFailed()) return nullptr;
  return rows == nullptr ? newList() : rows;
}

} // namespace

bool isLibraryQueryResult(const void *value) {
  // The class itself, or an instance of it ("Query<...>" or "Query__T_...").
  const std::string typeName = objectTypeNameText(value);
  // The "<" and "__T_" belong to the tested prefixes; a bare prefix "zolv.data.Query" would also
  // accept other classes whose names merely begin that way.
  return typeName == "zolv.data.Query" || typeName.starts_with("zolv.data.Query<") ||
         typeName.starts_with("zolv.data.Query__T_");
}

void *queryResultRows(void *query) {
  // A query result of the library's own class holds its rows in a list
  // that a subquery only reads: it is read where it is, not copied for each
  // row of the enclosing query.
  if (isLibraryQueryResult(query)) {
    // The caller gets the query's own list, not a copy, and must not change it. The join and
    // filter steps here keep to that by collecting into new lists.
    void *rows = readRecordMember(query, "_rows");
    if (subqueryFailed()) return nullptr;
    if (rows != nullptr && isMutableListType(objectTypeNameText(rows))) return rows;
  }
  // Reached for other query classes, and for a library query whose "_rows" is null or not a
  // mutable list.
  return Zolv_invokeReflectedMethod(query, "toList", nullptr);
}

namespace {

std::int64_t joinKindOf(void *join) {
  void *kind = readRecordMember(join, "kind");
  return kind == nullptr ? -1 : Zolv_getField_i64(kind, "value");
}

// One join over the rows; null after an error.
void *applyQirJoin(void *descriptor, void *plan, void *join, std::int64_t applied, void *rows,
                   const QirEvaluationContext &context) {
  const std::int64_t kind = joinKindOf(join);
  const std::string associationAlias = qirTextProperty(join, "associationAlias");
  const std::string associationPath = qirTextProperty(join, "associationPath");
  const bool collection = readRecordFlag(join, "collection");
  void *condition = readRecordMember(join, "condition");
  if (subqueryFailed()) return nullptr;
  // An association join finds its right values through each left row; an explicit join has one
  // list of right rows, fetched once before the loop and shared by all left rows.
  const bool association = !associationAlias.empty();
  void *rights = nullptr;
  if (association) {
    // Right and full joins must report right rows that no left row matched, which needs the one
    // shared list that an association does not have.
    if (kind == kJoinRight || kind == kJoinFull) {
      Zolv_raise(raised::ProviderCapabilityException, "Local association joins support only inner and left semantics");
      return nullptr;
    }
  } else {
    // The index points into the descriptor's joinSources, not into the plan's joins, so it is
    // checked against the length of that list.
    const std::int64_t index = readRecordInteger(join, "sourceIndex");
    void *sources = readRecordMember(descriptor, "joinSources");
    if (subqueryFailed()) return nullptr;
    if (sources == nullptr || index < 0 || index >= listSize(sources)) {
      raiseSubqueryError("Canonical ZQL explicit join source is unavailable");
      return nullptr;
    }
    void *source = listAt(sources, index);
    rights = source == nullptr ? newList() : sourceRows(source);
    if (subqueryFailed()) return nullptr;
  }
  const bool keepsUnmatchedRights = !association && (kind == kJoinRight || kind == kJoinFull);
  const std::int64_t rightCount = listSize(rights);
  // One mark for each right row, kept only when unmatched right rows have to be added at the end.
  std::vector<bool> rightMatched(keepsUnmatchedRights ? static_cast<std::size_t>(rightCount) : 0, false);
  // In a full join of A and B with x and y, where only A and x meet the condition, the loop adds
  // (A, x), then (B, null), and the last pass adds (null, y).
  void *out = newList();
  const std::int64_t leftCount = listSize(rows);
  for (std::int64_t l = 0; l < leftCount; ++l) {
    void *left = listAt(rows, l);
    RootedValueVector candidates;
    if (association) {
      // The alias is resolved with the number of joins already applied, since the left row does
      // not contain the current join yet.
      void *owner = resolveQirAlias(plan, left, associationAlias, applied);
      void *target = subqueryFailed() ? nullptr : readMemberPath(owner, associationPath);
      if (subqueryFailed()) return nullptr;
      // A null target leaves no candidates: a left join then adds the row with a null right side,
      // and an inner join drops it.
      if (target != nullptr) {
        if (!collection) {
          candidates.push_back(target);
        } else {
          const std::int64_t count = listSize(target);
          for (std::int64_t i = 0; i < count && !subqueryFailed(); ++i) candidates.push_back(listAt(target, i));
        }
      }
    } else {
      for (std::int64_t i = 0; i < rightCount && !subqueryFailed(); ++i) candidates.push_back(listAt(rights, i));
    }
    if (subqueryFailed()) return nullptr;
    bool matched = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      void *joined = newQirJoinRow(left, candidates[i]);
      if (joined == nullptr) return nullptr;
      // A cross join never evaluates its condition, so every pair is kept.
      if (kind != kJoinCross) {
        // The condition runs on the joined row and counts the current join as visible: for the
        // first join applied is 0 and the condition sees 1. The surrounding context is linked as
        // the enclosing one.
        const QirEvaluationContext joinContext{plan, joined, out, &context, applied + 1};
        void *truth = evaluateQirExpression(condition, joinContext);
        if (subqueryFailed()) return nullptr;
        const int verdict = qirPredicateTruth(truth);
        if (subqueryFailed()) return nullptr;
        // False and unknown are treated alike, and neither marks the left or the right row as
        // matched.
        if (verdict != kTruthTrue) continue;
      }
      append(out, joined);
      matched = true;
      // For these joins the candidates are all the right rows in list order, so i is also the
      // position in rights.
      if (keepsUnmatchedRights) rightMatched[i] = true;
    }
    if (!matched && (kind == kJoinLeft || kind == kJoinFull)) {
      void *joined = newQirJoinRow(left, nullptr);
      if (joined == nullptr) return nullptr;
      append(out, joined);
    }
  }
  if (keepsUnmatchedRights) {
    for (std::int64_t i = 0; i < rightCount; ++i) {
      if (rightMatched[static_cast<std::size_t>(i)]) continue;
      void *joined = newQirJoinRow(nullptr, listAt(rights, i));
      if (joined == nullptr) return nullptr;
      append(out, joined);
    }
  }
  return subqueryFailed() ? nullptr : out;
}

void *applyQirJoins(void *descriptor, void *plan, void *rows, const QirEvaluationContext &context) {
  void *joins = readRecordMember(plan, "joins");
  if (subqueryFailed()) return nullptr;
  const std::int64_t count = listSize(joins);
  // Without joins the input list is returned as it is, possibly null, and it may be the list owned
  // by the query itself.
  if (count == 0) return rows;
  if (rows == nullptr) rows = newList();
  for (std::int64_t n = 0; n < count; ++n) {
    // Each join takes the rows of the one before it, so the plan's order matters; n doubles as the
    // number of joins already applied.
    rows = applyQirJoin(descriptor, plan, listAt(joins, n), n, rows, context);
    if (rows == nullptr || subqueryFailed()) return nullptr;
  }
  return rows;
}

bool isNaNValue(const void *value) {
  NumericValue number;
  // The kind is tested before doubleValue is read, so integers never count as NaN.
  return isRuntimeObject(value) && numericValueOfObject(value, number) && number.kind == NumericKind::FloatingPoint &&
         std::isnan(number.doubleValue);
}

// Whether two values are one group key or distinct value: the same
// reference, or both not null and deeply equal; every NaN is one key, a
// tuple's NaN items too.
bool sameKeyValue(void *a, void *b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  if (Zolv_deepEquals(a, b) != 0) return true;
  // Two NaN values are one key even though the deep comparison did not find them equal; a NaN and
  // any other value are two keys.
  if (isNaNValue(a)) return isNaNValue(b);
  if (!isRuntimeObject(a) || !isRuntimeObject(b) || !isTupleType(runtimeSimpleTypeNameView(objectTypeNameText(a))) ||
      !isTupleType(runtimeSimpleTypeNameView(objectTypeNameText(b))))
    return false;
  // Tuples that are not deeply equal get a second look item by item, because a NaN inside may be
  // the only difference: (1, NaN) and (1, NaN) match on _0 by equality and on _1 by the NaN rule.
  // Different sizes never match.
  const std::int64_t size = Zolv_getField_i64(a, "size");
  if (size != Zolv_getField_i64(b, "size")) return false;
  for (std::int64_t i = 0; i < size; ++i) {
    const std::string field = "_" + std::to_string(i);
    if (!sameKeyValue(Zolv_getField_ptr(a, field.c_str()), Zolv_getField_ptr(b, field.c_str()))) return false;
  }
  return true;
}

// Whether the projected value was seen before (sameKeyValue); remembers it
// when not.
bool seenBefore(RootedValueVector &seen, void *value) {
  // A linear search, since the NaN rule of sameKeyValue has no matching hash here; the cost grows
  // with the square of the number of distinct values.
  for (void *earlier : seen)
    if (sameKeyValue(earlier, value)) return true;
  seen.push_back(value);
  return false;
}

// One open group: its key values in the order of the plan's groups, the first row that opened it,
// and a list of its rows. An aggregate without groups uses a single one with no keys, whose
// representative is null when no row was kept.
struct QirRuntimeGroup {
  RootedValueVector keys;
  void *representative = nullptr;
  void *rows = nullptr;
};

bool sameKeys(const RootedValueVector &a, const RootedValueVector &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameKeyValue(a[i], b[i])) return false;
  return true;
}

// A predicate's verdict on one evaluated value: 1 keep, 0 drop, -1 failure
// (a value that is neither null nor Boolean raises).
int verdictOf(void *value) {
  // Null is unknown and drops the row. A failed evaluation may also arrive here as null and yield
  // 0, so callers test for a pending error as well as for -1.
  if (value == nullptr) return 0;
  // The shared Boolean objects are recognised by address first; another Boolean object is read
  // through its field below.
  if (value == Zolv_boxBool(1)) return 1;
  if (value == Zolv_boxBool(0)) return 0;
  if (simpleValueTypeName(value) != "Boolean") {
    raiseSubqueryError("ZQL predicate did not evaluate to Boolean");
    return -1;
  }
  return Zolv_getField_i1(value, "_value") != 0 ? 1 : 0;
}

// Filters the joined rows, then groups or projects them, and stops at the first result row past
// the offset, so the remaining rows are not projected.
bool existsInQirPlan(void *plan, void *rows, const QirEvaluationContext &context) {
  void *predicate = nullptr, *projection = nullptr, *groups = nullptr, *having = nullptr;
  std::int64_t offset = 0, limit = -1;
  bool distinct = false, aggregate = false;
  if (plan != nullptr) {
    predicate = readRecordMember(plan, "predicate");
    projection = readRecordMember(plan, "projection");
    groups = readRecordMember(plan, "groups");
    having = readRecordMember(plan, "having");
    offset = readRecordInteger(plan, "offset");
    limit = readRecordInteger(plan, "limit");
    distinct = readRecordFlag(plan, "distinct");
    aggregate = readRecordFlag(plan, "aggregate");
    if (subqueryFailed()) return false;
  }
  // Only a limit of 0 changes the answer: existence needs a single row past the offset, which any
  // other limit leaves room for.
  if (limit == 0) return false;
  if (rows == nullptr) rows = newList();
  // The enclosing context is linked by address and must outlive this call. The row is left null
  // here and set before each evaluation.
  QirEvaluationContext local{plan, nullptr, rows, &context, -1};
  RootedValueVector kept;
  const std::int64_t rowCount = listSize(rows);
  for (std::int64_t i = 0; i < rowCount && predicate != nullptr; ++i) {
    local.row = listAt(rows, i);
    const int verdict = verdictOf(evaluateQirExpression(predicate, local));
    if (subqueryFailed() || verdict < 0) return false;
    if (verdict == 1) kept.push_back(local.row);
  }
  RootedValueVector seen;
  std::int64_t count = 0;
  // One result row: true once it lies beyond the offset.
  auto produces = [&](void *value) {
    // Duplicates are dropped before they can count towards the offset. With offset 2, the values
    // 7, 7, 8, 9 are used as 7 (count 1), 7 (skipped), 8 (count 2) and 9 (true); without distinct,
    // 8 already gives true.
    if (distinct && seenBefore(seen, value)) return false;
    if (count >= offset) return true;
    ++count;
    return false;
  };
  const std::int64_t groupCount = listSize(groups);
  // Grouping applies with group keys, and also for an aggregate without them, where all kept rows
  // form one group.
  if (groupCount > 0 || aggregate) {
    std::vector<QirRuntimeGroup> opened;
    if (groupCount > 0) {
      for (void *row : kept) {
        // The candidate's keys are evaluated first and then compared with the open groups; it
        // becomes a group itself only if none matches, so groups stay in the order of their first
        // rows.
        QirRuntimeGroup candidate;
        local.row = row;
        for (std::int64_t g = 0; g < groupCount; ++g) {
          candidate.keys.push_back(evaluateQirExpression(listAt(groups, g), local));
          if (subqueryFailed()) return false;
        }
        QirRuntimeGroup *target = nullptr;
        for (QirRuntimeGroup &group : opened)
          if (sameKeys(group.keys, candidate.keys)) {
            target = &group;
            break;
          }
        // Comparing keys can raise, and then a missing match must not open a new group.
        if (subqueryFailed()) return false;
        if (target == nullptr) {
          candidate.representative = row;
          candidate.rows = newList();
          opened.push_back(std::move(candidate));
          // The pointer is taken after push_back because growing the vector may move its groups;
          // it is not kept beyond this row.
          target = &opened.back();
        }
        append(target->rows, row);
      }
    } else {
      // This group exists even when no row was kept, so an aggregate over nothing still yields one
      // result row: with offset 0 and no having, the subquery exists.
      QirRuntimeGroup single;
      single.representative = kept.empty() ? nullptr : kept.front();
      single.rows = newList();
      for (void *row : kept) append(single.rows, row);
      opened.push_back(std::move(single));
    }
    for (const QirRuntimeGroup &group : opened) {
      // Having and projection see the group's own rows as group rows and its first row as the
      // current row.
      const QirEvaluationContext groupContext{plan, group.representative, group.rows, &context, -1};
      if (having != nullptr) {
        const int verdict = verdictOf(evaluateQirExpression(having, groupContext));
        // Covers the -1 of verdictOf too, because that value is returned only after an error was
        // raised.
        if (subqueryFailed()) return false;
        if (verdict != 1) continue;
      }
      void *value = evaluateQirExpression(projection, groupContext);
      if (subqueryFailed()) return false;
      // With distinct, producing a row compares values and may raise, so a true answer counts only
      // if no error is pending.
      if (produces(value)) return !subqueryFailed();
      if (subqueryFailed()) return false;
    }
    return false;
  }
  // Without grouping, each kept row is projected by itself and gives one result row, less the
  // duplicates when distinct is set.
  for (void *row : kept) {
    local.row = row;
    void *value = evaluateQirExpression(projection, local);
    if (subqueryFailed()) return false;
    if (produces(value)) return !subqueryFailed();
    if (subqueryFailed()) return false;
  }
  return false;
}

} // namespace

// Answers a boxed Boolean, or null after an error. The rows come from a path on the enclosing row
// or from an independent source, then pass through the joins and the plan.
void *evaluateExistsSubquery(void *expression, const QirEvaluationContext &context) {
  void *descriptor = readRecordMember(expression, "value");
  void *plan = descriptor == nullptr || subqueryFailed() ? nullptr : readRecordMember(descriptor, "plan");
  if (subqueryFailed()) return nullptr;
  if (descriptor == nullptr || plan == nullptr) {
    raiseSubqueryError("Incomplete canonical ZQL subquery descriptor");
    return nullptr;
  }
  const std::string alias = qirTextProperty(descriptor, "sourceAlias");
  const std::string path = qirTextProperty(descriptor, "sourcePath");
  if (subqueryFailed()) return nullptr;
  void *rows = nullptr;
  // Alias and path belong together: both mean a correlated source, neither means an independent
  // one, and one alone is an error.
  if (!alias.empty() && !path.empty()) {
    // The alias belongs to the enclosing query, so it is resolved against that plan and row, with
    // only the joins visible there.
    void *start = resolveQirAlias(context.plan, context.row, alias, context.visibleJoins);
    if (subqueryFailed()) return nullptr;
    rows = newList();
    collectPathValues(start, splitPath(path), 0, rows);
  } else if (!alias.empty() || !path.empty()) {
    raiseSubqueryError("Canonical ZQL subquery has a partial correlation path");
    return nullptr;
  } else {
    void *source = readRecordMember(descriptor, "source");
    if (subqueryFailed()) return nullptr;
    if (source == nullptr) {
      raiseSubqueryError("Independent ZQL subquery source is unavailable");
      return nullptr;
    }
    // A null query ends in a null result with no error raised, which a predicate reads as unknown;
    // sourceRows turns the same case into an empty list for a join.
    void *query = Zolv_invokeReflectedMethod(source, "asQuery", nullptr);
    // A source without a query gives no answer at all.
    if (subqueryFailed() || query == nullptr) return nullptr;
    rows = queryResultRows(query);
  }
  if (subqueryFailed()) return nullptr;
  // Joins come before the plan's predicate, so the predicate and all later steps work on joined
  // rows.
  rows = applyQirJoins(descriptor, plan, rows, context);
  if (subqueryFailed()) return nullptr;
  const bool exists = existsInQirPlan(plan, rows, context);
  return subqueryFailed() ? nullptr : Zolv_boxBool(exists ? 1 : 0);
}

} // namespace zolv::runtime::query
