// Comparisons and equality: chains of ordering comparisons rewritten into
// conjunctions, then by operand shapes: a Boolean object against a Boolean,
// an integer against a floating value (exact, through the runtime), floating
// values (ordered), two objects (text or deep equality), an object against a
// primitive (boxed deep equality), and integers of like or mixed signedness.
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/ObjectArithmeticTypes.h"
#include "compiler/codegen/expressions/TypeNameClashes.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"
#include "compiler/codegen/nodes/TreeWalkers.h"
#include "compiler/codegen/operators/OperatorLowering.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <vector>

namespace zolv::compiler {

namespace comparison_lowering_detail {

// One operand is arithmetic on Object values and the other a number or
// such arithmetic too.
bool ordersHeldArithmetic(BinaryOperands &operands) {
  const bool leftHeld = objectArithmeticResultType(operands.left) == "Object";
  const bool rightHeld = objectArithmeticResultType(operands.right) == "Object";
  if (!leftHeld && !rightHeld) return false;
  const auto number = [](const ILValue &value, const std::string &type) {
    return value.type != "i8*" && value.type != "i1" && isNumericPrimitiveTypeName(simpleTypeName(type));
  };
  return (leftHeld || number(operands.leftValue, operands.leftType())) &&
         (rightHeld || number(operands.rightValue, operands.rightType()));
}

[[noreturn]] void raiseComparisonError(const OperatorExpressionNode &node, std::string message) {
  throw CompilerException(node.token, std::move(message), CompilerException::TypeErrorKind);
}

// The unsigned predicate of a comparison operator.
std::string unsignedPredicate(std::string_view op) {
  if (op == "==") return "eq";
  if (op == "!=") return "ne";
  if (op == "<") return "ult";
  if (op == "<=") return "ule";
  if (op == ">") return "ugt";
  return "uge";
}

std::string signedPredicate(std::string_view op) {
  if (op == "<") return "slt";
  if (op == "<=") return "sle";
  if (op == ">") return "sgt";
  if (op == ">=") return "sge";
  return unsignedPredicate(op);
}

bool isFloatingTypeName(std::string_view type) {
  const std::string simple = simpleTypeName(type);
  return simple == "Float" || simple == "Double";
}

// The negation of an equality test for "!=".
ILValue equalityResult(ILGenContext &context, std::string_view comparison, const std::string &equal) {
  if (comparison == "==") return makeILValue("i1", equal);
  const std::string negated = context.newTemporary();
  context.emit(negated + " = xor i1 " + equal + ", true");
  return makeILValue("i1", negated);
}

// The width of an integer operand that compares narrower than 64 bits: 8,
// 16 or 32 for the six such integer types, 0 for every other type.
int narrowComparisonWidth(std::string_view type) {
  if (!isIntegerTypeName(type)) return 0;
  const int bits = integerStorageBits(type);
  return bits > 0 && bits < 64 ? bits : 0;
}

std::string truncateForComparison(ILGenContext &context, const std::string &value, const std::string &irType) {
  const std::string narrow = context.newTemporary();
  context.emit(narrow + " = trunc i64 " + value + " to " + irType);
  return narrow;
}

} // namespace comparison_lowering_detail

namespace cld = comparison_lowering_detail;

std::string mirrorComparisonOperator(std::string_view op) {
  if (op == "<") return ">";
  if (op == "<=") return ">=";
  if (op == ">") return "<";
  if (op == ">=") return "<=";
  return std::string(op);
}

std::optional<ILValue> lowerComparisonChain(BinaryOperands &operands) {
  // Flatten the node.
  std::vector<std::shared_ptr<ExpressionNode>> chainOperands;
  std::vector<std::string> chainOperators;
  flattenComparisonChain(operands.left, chainOperands, chainOperators);
  chainOperators.push_back(operands.op);
  flattenComparisonChain(operands.right, chainOperands, chainOperators);
  // Two or more comparisons: a conjunction, inner operands evaluated once.
  if (chainOperators.size() < 2 || chainOperands.size() != chainOperators.size() + 1) return std::nullopt;
  const OperatorExpressionNode &node = operands.node;
  for (std::size_t i = 1; i + 1 < chainOperands.size(); ++i) {
    chainOperands[i] = makeSingleEvaluationNode(node.context, chainOperands[i]->token, chainOperands[i]);
  }
  const std::size_t n = chainOperators.size();
  std::shared_ptr<ExpressionNode> conjunction =
      makeBinaryOperatorNode(node, chainOperators[n - 1], chainOperands[n - 1], chainOperands[n]);
  for (std::size_t i = n - 1; i-- > 0;) {
    auto comparison = makeBinaryOperatorNode(node, chainOperators[i], chainOperands[i], chainOperands[i + 1]);
    conjunction = makeBinaryOperatorNode(node, "and", std::move(comparison), std::move(conjunction));
  }
  return conjunction->generateILValue();
}

namespace {
ILValue lowerBuiltinComparison(BinaryOperands &operands, const std::string &comparison);
} // namespace

ILValue lowerComparison(BinaryOperands &operands) {
  const OperatorExpressionNode &node = operands.node;
  ILGenContext &context = operands.context;
  const std::string &op = operands.op;
  if (op == "=") {
    throw CompilerException(node.token, "'=' is assignment syntax, not an equality operator; use '=='",
                            CompilerException::SyntaxErrorKind);
  }
  const bool identity = op == "is" || op == "isnot";
  if (op != "==" && op != "!=" && !identity && !isOrderingOperator(op)) raiseUnsupportedOperator(node);
  // "is" and "isnot" that reach here compare two primitive values by value.
  const std::string comparison = op == "is" ? "==" : op == "isnot" ? "!=" : op;
  ILValue &left = operands.leftValue;
  ILValue &right = operands.rightValue;
  // Comparison operator methods of classes (never for "is" and "isnot").
  operands.inferOperandTypes();
  if (!identity) {
    const OperatorCallSite site(operands);
    const auto builtin = [&operands, &comparison]() { return lowerBuiltinComparison(operands, comparison); };
    if (std::optional<ILValue> result = emitUserOperatorCall(site, site.leftType, false, builtin)) return *result;
    // The null literal on the left of "==" or "!=" is no receiver: the
    // test is the right operand's identity with null.
    const bool nullLeft =
        (op == "==" || op == "!=") && site.leftValue.type == "i8*" && site.leftValue.value == "null";
    if (!nullLeft) {
      if (std::optional<ILValue> result = emitUserOperatorCall(site, site.rightType, true, builtin)) return *result;
    }
  }
  return lowerBuiltinComparison(operands, comparison);
}

namespace {

// The comparisons of values that no operator method takes.
ILValue lowerBuiltinComparison(BinaryOperands &operands, const std::string &comparison) {
  const OperatorExpressionNode &node = operands.node;
  ILGenContext &context = operands.context;
  ILValue &left = operands.leftValue;
  ILValue &right = operands.rightValue;
  const std::string &leftType = operands.leftType();
  const std::string &rightType = operands.rightType();
  // Object types that cannot be equal.
  if ((comparison == "==" || comparison == "!=") && left.type == "i8*" && right.type == "i8*" && node.context &&
      !leftType.empty() && !rightType.empty() && typeNamesConflict(node.context, node.token, leftType, rightType)) {
    cld::raiseComparisonError(node, "Cannot compare incompatible types " +
                                        ClassLoader::displayTypeName(leftType, node.context, node.token) + " and " +
                                        ClassLoader::displayTypeName(rightType, node.context, node.token));
  }
  // A Boolean object against a Boolean: boxed Booleans are two shared
  //    objects, so pointer identity is equality; they have no order.
  const bool objectLeftBoolean = left.type == "i8*" && right.type == "i1" && leftType == "Boolean";
  const bool objectRightBoolean = left.type == "i1" && right.type == "i8*" && rightType == "Boolean";
  if (objectLeftBoolean || objectRightBoolean) {
    if (comparison != "==" && comparison != "!=") {
      cld::raiseComparisonError(node, "Object comparison supports only == and !=");
    }
    const std::string boxed = context.newTemporary();
    context.emit(boxed + " = call i8* @Zolv_boxBool(i1 " + (objectLeftBoolean ? right.value : left.value) + ")");
    const std::string same = context.newTemporary();
    context.emit(same + " = icmp eq i8* " + (objectLeftBoolean ? left.value + ", " + boxed : boxed + ", " + right.value));
    return cld::equalityResult(context, comparison, same);
  }
  // Arithmetic on Object values (an Object computed with the numbers they
  // hold) ordered against a number or other such arithmetic: by the numbers
  // they hold when it runs.
  if (isOrderingOperator(comparison) && cld::ordersHeldArithmetic(operands)) {
    const ILValue l = emitBoxPrimitive(context, left, simpleTypeName(leftType));
    const ILValue r = emitBoxPrimitive(context, right, simpleTypeName(rightType));
    const ILValue name = context.stringConstant(comparison);
    const ILValue resultType = context.stringConstant("Boolean");
    emitUpdateCurrentCallSite(context, node.token);
    const std::string verdict = context.newTemporary();
    context.emit(verdict + " = call i8* @Zolv_operatorDynamic(i8* " + name.value + ", i8* " + resultType.value +
                 ", i8* " + l.value + ", i8* " + r.value + ")");
    const std::string truth = context.newTemporary();
    context.emit(truth + " = call i8* @Zolv_boxBool(i1 1)");
    const std::string holds = context.newTemporary();
    context.emit(holds + " = icmp eq i8* " + verdict + ", " + truth);
    return makeILValue("i1", holds);
  }
  // An integer against a floating value, exactly.
  const bool integerLeft = isIntegerTypeName(leftType) && cld::isFloatingTypeName(rightType);
  const bool integerRight = cld::isFloatingTypeName(leftType) && isIntegerTypeName(rightType);
  if (integerLeft || integerRight) {
    const ILValue integer = emitConversionToInt64(integerLeft ? left : right);
    const ILValue floating = emitConversionToDouble(integerLeft ? right : left, "");
    const bool isUnsigned = isUnsignedIntegerTypeName(integerLeft ? leftType : rightType);
    const std::string order = context.newTemporary();
    context.emit(order + " = call i32 @" + (isUnsigned ? "Zolv_compareUnsignedDouble" : "Zolv_compareSignedDouble") +
                 "(i64 " + integer.value + ", double " + floating.value + ")");
    return emitCompareResultTest(context, order, integerLeft ? comparison : mirrorComparisonOperator(comparison));
  }
  // A String against a floating value is an object against a primitive
  // (below): a String holds no number to read, so the floating road, which
  // reads a boxed number's payload, would compare 0.0 in its place.
  const bool stringLeft = left.type == "i8*" && stripRootPackagePrefix(leftType) == "String";
  const bool stringRight = right.type == "i8*" && stripRootPackagePrefix(rightType) == "String";
  const bool stringAgainstFloating = (stringLeft && right.type == "double") || (stringRight && left.type == "double");
  // Floating values: a NaN makes every comparison but "!=" false.
  if ((left.type == "double" || right.type == "double") && !stringAgainstFloating) {
    const ILValue l = emitConversionToDouble(left, leftType);
    const ILValue r = emitConversionToDouble(right, rightType);
    const std::string result = context.newTemporary();
    if (comparison == "==" || comparison == "!=") {
      context.emit(result + " = fcmp oeq double " + l.value + ", " + r.value);
      return cld::equalityResult(context, comparison, result);
    }
    const char *predicate = comparison == "<" ? "olt" : comparison == "<=" ? "ole" : comparison == ">" ? "ogt" : "oge";
    context.emit(result + " = fcmp " + predicate + " double " + l.value + ", " + r.value);
    return makeILValue("i1", result);
  }
  // Two objects.
  if (left.type == "i8*" && right.type == "i8*") {
    if (comparison != "==" && comparison != "!=") {
      cld::raiseComparisonError(node, "String comparison supports only == and !=");
    }
    const std::string equal = context.newTemporary();
    // Against the null literal, equality is identity: both runtime tests
    // answer whether the other operand is null.
    if (left.value == "null" || right.value == "null") {
      context.emit(equal + " = icmp eq i8* " + left.value + ", " + right.value);
      return cld::equalityResult(context, comparison, equal);
    }
    context.emit(equal + (isTextOperandType(leftType) || isTextOperandType(rightType) ? " = call i1 @Zolv_strEquals(i8* "
                                                                : " = call i1 @Zolv_deepEquals(i8* ") +
                 left.value + ", i8* " + right.value + ")");
    return cld::equalityResult(context, comparison, equal);
  }
  // An object and a primitive.
  if (left.type == "i8*" || right.type == "i8*") {
    if (comparison != "==" && comparison != "!=") {
      cld::raiseComparisonError(node, "Object comparison supports only == and !=");
    }
    const auto box = [&](const ILValue &value, const std::string &type) {
      ILValue boxed = emitBoxPrimitive(context, value, type);
      if (boxed.type != "i8*") cld::raiseComparisonError(node, "Unsupported mixed comparison");
      return boxed;
    };
    const ILValue l = box(left, leftType);
    const ILValue r = box(right, rightType);
    const std::string equal = context.newTemporary();
    context.emit(equal + " = call i1 @Zolv_deepEquals(i8* " + l.value + ", i8* " + r.value + ")");
    return cld::equalityResult(context, comparison, equal);
  }
  // Integers (and Booleans), of like or mixed signedness.
  const ILValue l = emitConversionToInt64(left);
  const ILValue r = emitConversionToInt64(right);
  const bool leftUnsigned = isUnsignedIntegerTypeName(leftType);
  const bool rightUnsigned = isUnsignedIntegerTypeName(rightType);
  if (leftUnsigned == rightUnsigned) {
    // Operands of 8, 16 or 32 bits are compared at the wider of their widths:
    // each i64 holds its value extended by its signedness, so nothing is lost,
    // and LLVM then sees the narrow operations themselves (a loop over Ints
    // keeps 32-bit lanes and counters instead of re-extending each value).
    const int leftWidth = cld::narrowComparisonWidth(leftType);
    const int rightWidth = cld::narrowComparisonWidth(rightType);
    std::string irType = "i64";
    std::string lv = l.value;
    std::string rv = r.value;
    if (leftWidth > 0 && rightWidth > 0) {
      irType = "i" + std::to_string(std::max(leftWidth, rightWidth));
      lv = cld::truncateForComparison(context, l.value, irType);
      rv = cld::truncateForComparison(context, r.value, irType);
    }
    const std::string result = context.newTemporary();
    context.emit(result + " = icmp " +
                 (leftUnsigned ? cld::unsignedPredicate(comparison) : cld::signedPredicate(comparison)) + " " +
                 irType + " " + lv + ", " + rv);
    return makeILValue("i1", result);
  }
  // Mixed signedness: a negative signed operand decides at once.
  const std::string &signedValue = leftUnsigned ? r.value : l.value;
  const std::string negative = context.newTemporary();
  context.emit(negative + " = icmp slt i64 " + signedValue + ", 0");
  const std::string bits = context.newTemporary();
  context.emit(bits + " = icmp " + cld::unsignedPredicate(comparison) + " i64 " + l.value + ", " + r.value);
  bool whenNegative = comparison == "!=";
  if (isOrderingOperator(comparison)) {
    const bool signedOnLeft = !leftUnsigned;
    const bool smallerSide = comparison == "<" || comparison == "<=";
    whenNegative = signedOnLeft == smallerSide;
  }
  const std::string result = context.newTemporary();
  context.emit(result + " = select i1 " + negative + ", i1 " + (whenNegative ? "true" : "false") + ", i1 " + bits);
  return makeILValue("i1", result);
}

} // namespace

} // namespace zolv::compiler
