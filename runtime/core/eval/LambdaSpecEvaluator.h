// The lambda description evaluator: walks the tree of runtime objects that
// generated code builds for a lambda body (kinds and fields in
// compiler/base/LambdaSpecNames.h) against the arguments of one call.
//
// Failures are reported twice over: an error text owned by the caller (empty
// on success) and, for failures of natives and of division, the thread's
// pending error. A failed evaluation answers null.
//
// Memory: the arguments and the single-evaluation cache hold runtime values
// in rooted memory, so the collector sees them for the length of a call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/services/NumericComparison.h"

namespace zolv::runtime {

// The argument values of one lambda call, in order.
using LambdaArguments = RootedValueVector;

// Value of each "singleEvaluation" node computed in the current call, by the
// node's address; one per call of a lambda.
using SingleEvaluationCache =
    std::unordered_map<const void *, void *, std::hash<const void *>, std::equal_to<const void *>,
                       RootedAllocator<std::pair<const void *const, void *>>>;

// A boxed number and the simple name of its class.
struct NumericOperand {
  NumericValue value;
  std::string className;
};

// How the evaluator reads a member chain of a parameter with a null link. A
// lambda raises NullException there, as compiled code does; the clauses of a
// local query read a null row or member as null. The query engine holds one
// of these on its thread around each call of a clause lambda (`active` when
// the clause is a lambda the evaluator runs): the lambda evaluated next on
// the thread takes it, and the lambdas that one calls in turn raise again.
// Thread-local state, read and written by its own thread only.
class NullMembersReadAsNull {
public:
  explicit NullMembersReadAsNull(bool active = true);
  ~NullMembersReadAsNull();
  NullMembersReadAsNull(const NullMembersReadAsNull &) = delete;
  NullMembersReadAsNull &operator=(const NullMembersReadAsNull &) = delete;

private:
  bool before_;
};

void *evaluateLambdaSpec(const void *spec, const LambdaArguments &arguments, std::string &error,
                         SingleEvaluationCache &cache);
// One node of a body whose other nodes its caller evaluates: as
// evaluateLambdaSpec, and when the node stepped a parameter of the lambda
// (++p) the arguments as they stand after it are stored in `changed` and
// the answer is true (the rest of the call must read them).
bool evaluateLambdaSpecNode(const void *spec, const LambdaArguments &arguments, std::string &error,
                            SingleEvaluationCache &cache, void *&value, LambdaArguments &changed);
// The kinds "const", "param" and "paramMember" only; null for any other kind.
void *evaluateLeafSpec(const void *spec, const LambdaArguments &arguments);

// A fresh untyped list of the values (the argument list of reflected calls).
void *newValueList(const RootedValueVector &values);
void *evaluateStaticMemberSpec(const void *spec, std::string &error);
bool lambdaTruthValue(const void *value, bool &truth, std::string &error);

bool readNumericOperand(const void *value, NumericOperand &out);
bool numericOperandAsDouble(const void *value, double &asDouble, std::int64_t &word, bool &isFloating);

// Integer type names: "Byte", "UShort", "UInt", "ULong" are unsigned; widths
// 8 (Byte, SByte), 16 (Short, UShort), 32 (Int, UInt), 64 for any other name.
bool isUnsignedIntegerTypeName(std::string_view typeName);
int integerTypeBits(std::string_view typeName);
std::int64_t wrapToIntegerType(std::int64_t value, std::string_view typeName);

// The binary and unary operators of "op" on two evaluated operands (left null
// for a unary operator); exposed for the operator tables of the tests.
void *applyLambdaOperator(std::string_view op, std::string_view resultType, const void *left, const void *right,
                          bool hasLeft, std::string &error);
// The same operators in a clause of a local query: an integer "+", "-" or
// "*" whose exact result lies outside the 64-bit range of its result type's
// signedness (a Long or ULong result beyond 64 bits, an unsigned one below 0)
// raises ProviderExecutionException, as the query evaluator does for the
// same operation; narrower types wrap as elsewhere. "<", "<=", ">" and ">="
// of two numbers that do not order (a NaN) raise QueryTranslationException
// with the text below.
inline constexpr const char *kNaNHasNoQueryOrdering = "NaN has no portable ZQL ordering";
void *applyQueryClauseOperator(std::string_view op, std::string_view resultType, const void *left,
                               const void *right, bool hasLeft, std::string &error);

} // namespace zolv::runtime

extern "C" {
// x[k] on a value typed Object, by the receiver's run-time class.
void *Zolv_indexDynamic(void *receiver, void *key);
// left OP right ("+", "-", "*", "//", "%", "**", "&", "|", "^", "<<", ">>")
// on values typed Object, by the classes they hold.
void *Zolv_operatorDynamic(const char *op, const char *resultType, void *left, void *right);
// The handle by which a "globalRef" node names a module variable of the
// program that a lambda changes: its storage address and memory type ("i64",
// "i32", "i16", "i8", "double" or "float"; an integer is widened as unsigned
// when isUnsigned is set). The same address gives the same handle; a node
// reaches memory only through a handle generated code took, so a tampered
// node cannot name any other address. -1 for a type of no such kind.
std::int64_t Zolv_lambdaGlobalHandle(void *address, const char *storageType, bool isUnsigned);
}
