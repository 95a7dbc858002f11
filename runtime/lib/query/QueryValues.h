// Values as the query engine sees them: the simple type name of a value, the
// three-valued truth of a predicate's result, the canonical ordering of two
// values, and the reading of QIR expression records (operation code,
// arguments, aggregates). Failures are pending errors of the runtime.
#pragma once

#include <cstdint>
#include <string>

namespace zolv::runtime::query {

// The runtime type name of a value ("String" for a runtime string), cut at
// its first "<", then (when longer than three bytes) at its first "__T_",
// then the part after its last ".".
std::string simpleValueTypeName(const void *value);

// The truth of a predicate's value: 0 false, 1 true, 2 unknown. Null is
// unknown; any value but a Boolean raises and counts as unknown.
inline constexpr int kTruthFalse = 0, kTruthTrue = 1, kTruthUnknown = 2;
int qirPredicateTruth(const void *value);

// The canonical ordering: nulls first, numbers across their kinds exactly,
// false below true, strings byte by byte; -1, 0 or 1. A NaN or a pair of
// unrelated kinds raises and gives 0.
std::int64_t compareQirValues(const void *a, const void *b);

// A member of a query record (an expression, a plan, a join, a subquery):
// the field of that name when the record holds one, read without the
// dynamic member machinery, else the member as Zolv_getMemberDynamic reads
// it. Integer and Boolean fields read as their value, others as a pointer.
void *readRecordMember(void *record, const char *name);
std::int64_t readRecordInteger(void *record, const char *name);
bool readRecordFlag(void *record, const char *name);

// A QIR expression record: its operation code (-1 without operation), its
// argument count and arguments.
std::int64_t qirOperationCode(void *expression);
std::int64_t qirArgumentCount(void *arguments);
void *qirArgumentAt(void *arguments, std::int64_t index);
void *qirArgumentsOf(void *expression);
inline bool isQirAggregateCode(std::int64_t code) { return code >= 39 && code <= 43; }
// True when the record or a record reached through "arguments" is an
// aggregate; the "value" of a record is not searched.
bool containsQirAggregate(void *expression);

// The fingerprint text of an expression tree: equal trees give equal texts
// (object constants by address, so within one process).
std::string qirExpressionFingerprint(void *expression);

} // namespace zolv::runtime::query
