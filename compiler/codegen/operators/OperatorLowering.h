// The families of operator lowering that OperatorExpressionNode's dispatch
// calls, and the state of a binary node that they share: the operands, their
// lowered values and their static types (each inferred at most once).
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zolv::compiler {

class CallableExpressionNode;
class Context;
class ExpressionNode;
class ILGenContext;
struct MethodOverload;
class OperatorExpressionNode;

class BinaryOperands {
public:
  BinaryOperands(OperatorExpressionNode &node, std::shared_ptr<ExpressionNode> left,
                 std::shared_ptr<ExpressionNode> right, ILGenContext &context);

  // The static types, inferred on first use.
  const std::string &leftType();
  const std::string &rightType();
  // Both types (the right one only when the right operand is evaluated).
  void inferOperandTypes();
  // Lowers the left operand, then the right one unless rightNotEvaluated.
  void lowerOperands();
  // The static types the later families read, replaced (boxed operands read
  // out as numbers).
  void setOperandTypes(std::string left, std::string right);

  OperatorExpressionNode &node;
  std::shared_ptr<ExpressionNode> left;
  std::shared_ptr<ExpressionNode> right;
  ILGenContext &context;
  std::string op;
  ILValue leftValue;
  ILValue rightValue;
  bool rightNotEvaluated = false;
  bool bothPrimitive = false;
  // An operand of a join written String(n) for an Int n: its value is the
  // number, whose text the join writes itself (at most one side).
  bool leftIntText = false;
  bool rightIntText = false;

private:
  std::optional<std::string> leftType_;
  std::optional<std::string> rightType_;
};

// The IR of a raise block: its label, the call site, the error and the branch
// to the error handler (the block never falls through).
void emitRaiseBlock(ILGenContext &context, const std::string &label, const TokenPtr &token,
                    const std::string &errorType, const std::string &message);

// ---- Families (each returns the node's value, or nothing to decline) ---------------------------------

// "Division by zero constant" for "//" by an integer constant 0 and for "/"
// and "%" by a floating constant 0.
void rejectConstantZeroDivisor(BinaryOperands &operands);
// "+", "-", "*", "/", "//", "%", "**" on two primitive operands.
ILValue lowerNumericArithmetic(BinaryOperands &operands);
// base ** exponent of two integer values whose exponent is only known when
// the code runs: square and multiply over the exponent's bits, wrapping at
// 64 bits, when it is at least 0; a negative exponent (only a signed type
// has one) takes the C library's pow, whose result must fit a Long (the
// failure is placed at the token). The result is an "i64" value, still to be
// narrowed to the operation's type.
ILValue emitIntegerPower(ILGenContext &context, const TokenPtr &token, const ILValue &base, std::string_view baseType,
                         const ILValue &exponent, std::string_view exponentType);

// The families of a binary node whose operands are lowered (the dispatch from
// the bitwise operators on).
ILValue lowerEvaluatedBinary(BinaryOperands &operands);
// x % c == 0 and x % c != 0, in either order, for integer operands and a
// constant divisor c of at least 1: the floor remainder is 0 exactly when the
// truncated one is, and c needs no check, so one srem (urem when unsigned) is
// compared with 0; nothing (and nothing written) for every other comparison.
std::optional<ILValue> lowerRemainderZeroTest(BinaryOperands &operands);
// a < b <= c: a conjunction with each inner operand evaluated once.
std::optional<ILValue> lowerComparisonChain(BinaryOperands &operands);
// String, Char or CodeUnit, also in the qualified spelling that the types of
// constructor calls have (String(x) is a zolv.String).
bool isTextOperandType(std::string_view staticType);

// When the expression is receiver.method(...) on a receiver of a known class
// that has no method (or generic method) of that name, raises TypeError
// "Unknown method " + type + "." + method at the call's token; otherwise
// does nothing.
void lookupMethodForCall(const std::shared_ptr<ExpressionNode> &expression, const std::shared_ptr<Context> &context);
// "<" and ">", "<=" and ">=" swapped; every other text unchanged.
std::string mirrorComparisonOperator(std::string_view op);
// "==", "!=", "<", "<=", ">", ">=" once every other family has declined.
ILValue lowerComparison(BinaryOperands &operands);

// "and", "or" with their short circuit.
ILValue lowerShortCircuitLogic(BinaryOperands &operands);
// "a, b, c": one Tuple.
ILValue lowerTupleConstruction(BinaryOperands &operands);
// object::member: a binding reference.
ILValue lowerBindingReference(BinaryOperands &operands);
// "&", "|", "^", "<<", ">>" on integers; nothing for object operands.
std::optional<ILValue> lowerBitwiseOperator(BinaryOperands &operands);

// ---- Identity and type tests, operator methods ----------------------------------------------------

// Decided before the operands are lowered: the right operand of "is" or
// "isnot" names a type (the parser's mark) or is nan, inf or -inf.
bool isUnevaluatedIdentityOperand(const std::shared_ptr<ExpressionNode> &right);
// "is" and "isnot" on the object path; nothing when the comparison lowering
// is to decide (two primitive values compare by value).
std::optional<ILValue> lowerIdentityTest(BinaryOperands &operands);

// What an operator-method call reads of the node: its Context and token,
// the operator, both static types and both lowered values.
struct OperatorCallSite {
  explicit OperatorCallSite(BinaryOperands &operands);
  OperatorExpressionNode &node;
  std::string op;
  std::string leftType;
  std::string rightType;
  ILGenContext &context;
  ILValue leftValue;
  ILValue rightValue;
};
// The call of the receiver type's "operator" + op for "+", "-", "*", "/",
// "//", "%", "**", "@" and the bitwise operators; nothing when the type
// declares none. receiverIsRight: the type is the right operand's, so an
// instance method is called only when the left operand is of its class.
std::optional<ILValue> emitOperatorMethodCall(const OperatorCallSite &site, const std::string &receiverType,
                                              bool receiverIsRight);
// An operator method that an interface declares, called on the receiver with
// one argument: the method of the receiver's run-time class for the name and
// signature runs, its result in the method's IR type.
ILValue emitInterfaceOperatorCall(ILGenContext &generation, const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                  const ILValue &receiver, const std::string &owner, const std::string &method,
                                  const MethodOverload &overload, const ILValue &argument, const std::string &parameter);
// The call of the receiver type's operator method for one of the six
// comparisons; the method must return Boolean. A "!=" the type does not
// declare is the negation of its "operator==". Found through the right
// operand's class for "==" or "!=" while the left operand is of a wider type
// (Object, an interface): the left operand's class is tested when it runs,
// the method called for an object of the class, builtinEquality's comparison
// written for anything else.
std::optional<ILValue> emitUserOperatorCall(const OperatorCallSite &site, const std::string &receiverType,
                                            bool receiverIsRight,
                                            const std::function<ILValue()> &builtinEquality = {});

// "++" and "--" on a variable, a map entry or a member (the one-operand
// branch of the dispatch).
ILValue lowerIncrementDecrement(OperatorExpressionNode &node);
// "in" and "notin": texts, the built-in collections, else the class's
// "operatorin".
ILValue lowerMembershipTest(OperatorExpressionNode &node);
// "=~": the regular expression's "matches" called with the text.
ILValue lowerRegexMatch(OperatorExpressionNode &node);

// The object path: text concatenation and repetition, array and list
// concatenation and repetition; nothing when the node is left to the
// comparisons.
std::optional<ILValue> lowerObjectOperator(BinaryOperands &operands);

// "+", "-", "u+", "u-", "u~" and "not" with one operand.
ILValue lowerUnaryOperator(OperatorExpressionNode &node);

// The member operator with a plain name on its right (receiver.name).
ILValue lowerMemberOperator(OperatorExpressionNode &node);
// receiver.method(...) of a built-in collection method (map get with a
// default, containsValue, remove, keys, values, items, clear; list add,
// clear, sort, sortNew, count, join; NDArray sort) on a lowered receiver;
// false when the call is none of them. collectionClass: the receiver's
// collection class name, "" to resolve the receiver type.
bool lowerBuiltinCollectionMethod(OperatorExpressionNode &node, const std::string &receiverType,
                                  const std::string &collectionClass, const ILValue &receiver,
                                  CallableExpressionNode &call, ILValue &result);
// "++"/"--" on a field or property of this written by its bare name; false
// when the name is no member of this (it is then a variable).
bool lowerThisFieldIncrement(OperatorExpressionNode &node, const std::string &name, bool prefix, ILValue &result);
// "++"/"--" on the member at the end of a dotted name.
ILValue lowerDottedMemberIncrement(OperatorExpressionNode &node, const std::string &name, bool prefix);
// The same for a member of an object that an expression gives (an element,
// a call's result), the expression evaluated once.
ILValue lowerExpressionMemberIncrement(OperatorExpressionNode &node, const std::shared_ptr<ExpressionNode> &objectNode,
                                       const std::string &memberName, bool prefix);

// "Operator not supported for IL generation: '" + op + "' with " + n + " operand(s)".
[[noreturn]] void raiseUnsupportedOperator(const OperatorExpressionNode &node);

} // namespace zolv::compiler
