// The evaluator of QIR expression records over in-memory rows and groups:
// aliases and member paths of a row, literals and bound parameters, the
// three-valued logic, comparisons, string functions, numeric operations,
// aggregates over a group, tuple and object construction, and EXISTS
// subqueries (QuerySubqueries.cpp). Records are read by property name.
// Failures are pending errors of the runtime: the evaluation then yields null
// and every caller stops at its next test of the pending flag.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/core/objects/NativeFields.h"
#include "runtime/core/services/NumericComparison.h"

namespace zolv::runtime::query {

// What an expression is evaluated against. `plan` names the parts of a row
// (its "alias" and the "alias" of each of its "joins"); `group` is the list
// of the current group's rows (null outside grouped evaluation);
// `enclosing` is the context of the enclosing query while a correlated
// subquery runs; `visibleJoins` limits the joins that may be named (-1: all).
struct QirEvaluationContext {
  void *plan = nullptr;
  void *row = nullptr;
  void *group = nullptr;
  const QirEvaluationContext *enclosing = nullptr;
  std::int64_t visibleJoins = -1;
};

// An evaluation entered from outside the evaluator (a native called while
// another evaluation runs Zolv code on this thread: a constructor, a getter,
// a source's asQuery) reads its records afresh, apart from the records the
// outer evaluation has read.
class QirEvaluationScope {
public:
  QirEvaluationScope();
  ~QirEvaluationScope();
  QirEvaluationScope(const QirEvaluationScope &) = delete;
  QirEvaluationScope &operator=(const QirEvaluationScope &) = delete;

private:
  void *saved_ = nullptr;
  void *own_ = nullptr;
};

void *evaluateQirExpression(void *expression, const QirEvaluationContext &context);
// COUNT, SUM, AVERAGE, MINIMUM and MAXIMUM over the context's group.
void *evaluateQirAggregate(void *expression, const QirEvaluationContext &context);
// TUPLE and CONSTRUCT.
void *constructQirValue(void *expression, const QirEvaluationContext &context);
// The value an alias names in a row of the plan: the range value at the
// bottom of the chain of join rows, or the right side of a join's row.
void *resolveQirAlias(void *plan, void *row, const std::string &alias, std::int64_t visibleJoins);
// Dotted member access; null once a member on the way is null.
void *readMemberPath(void *value, const std::string &path);
// One member of a row value as its property getter gives it: a relationship
// that the entity manager loads lazily loads (or refuses to load) as its
// accessor would, which the dynamic member read of its backing field does
// not do by itself.
void *readQueryMember(void *value, const char *member);

// A member's value as readQueryMemberValue gives it: an integer of one of
// the eight integer classes may come unboxed (`number`, with the class its
// box would have), anything else as `value` (null after an error).
struct QueryMemberValue {
  void *value = nullptr;
  bool unboxed = false;
  NumericValue number{};
  const char *boxType = nullptr;
  // The value as a runtime value, boxed on the first call.
  void *boxed();
};
// How reads of one member take it on objects of one class (type id) for one
// registry generation: `direct` reads the backing field `field` in place.
struct QueryMemberAccessor {
  enum class Form : std::uint8_t { Object, Integer, OtherIntegral, Floating, Boolean };
  std::int32_t typeId = 0;
  std::uint64_t generation = 0;
  bool direct = false;
  Form form = Form::Object;
  std::string field;
  // Where the objects of the class keep the field (NativeFields.h).
  mutable FieldSite fieldSite;
  // The object class (objectClassId) and layout word of the objects last
  // met whose fixed slot `slotIndex` holds `field`, as fieldSite found it:
  // objects of that class and layout read the slot with no name compared.
  // 0 and -1: none met yet.
  mutable std::uint32_t slotClass = 0;
  mutable std::uint64_t slotLayout = 0;
  mutable std::int32_t slotIndex = -1;
  std::string relationshipKey;
  // The simple type name the value is boxed as; an Integer's box class and
  // numeric kind.
  std::string boxType;
  const char *integerBox = nullptr;
  NumericKind kind = NumericKind::SignedInteger;
  // readDynamicMemberValue only: the member is no property of the class
  // (the dynamic read reads its fields), and `field` names the field the
  // read takes first.
  bool plainField = false;
};
// readQueryMember without the box of an integral backing field. An accessor
// that a caller keeps for one member (one record of an expression) is used
// when it holds for the value's class, and filled when it does not.
void readQueryMemberValue(void *value, const char *member, QueryMemberValue &out,
                          QueryMemberAccessor *accessor = nullptr);
// Zolv_getMemberDynamic(value, member) as it answers (nothing more: a lazy
// relationship is read as the dynamic read reads it), through the caller's
// accessor for the member once it holds for the value's class: an auto
// property without a getter is then read from its backing field's slot in
// place (an integer of the eight integer classes unboxed). Null with the
// read's error pending when it failed.
void readDynamicMemberValue(void *value, const char *member, QueryMemberValue &out, QueryMemberAccessor &accessor);
// The same read of a value the caller found to be `object`
// (asRuntimeObject(value)), which is not tested again.
void readDynamicMemberValue(void *value, RuntimeObject *object, const char *member, QueryMemberValue &out,
                            QueryMemberAccessor &accessor);
// readMemberPath with its last member read so.
void readMemberPathValue(void *value, const std::string &path, QueryMemberValue &out,
                         QueryMemberAccessor *accessor = nullptr);

// The rows of a query (the result of a source's asQuery) as a list that the
// caller reads and never changes: those of a zolv.data.Query as it holds
// them, else its toList(); null after an error.
void *queryResultRows(void *query);
// Whether the value is a zolv.data.Query (of any row type), not a subclass.
bool isLibraryQueryResult(const void *value);

// EXISTS over the record's subquery descriptor (QuerySubqueries.cpp): a
// Boolean, or null (with an error pending when the subquery failed).
void *evaluateExistsSubquery(void *expression, const QirEvaluationContext &context);

// A text property of a record; null reads as the empty text.
std::string qirTextProperty(void *record, const char *property);

} // namespace zolv::runtime::query
