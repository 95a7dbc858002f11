// Arithmetic on two primitive operands. Integers work at the width of the
// operands' common type and wrap; floating values in double precision, a
// Float result rounded through float. "/" is always floating; "//" and "%"
// round toward minus infinity ("//" of a floating operand is floating);
// division by zero raises at run time, and so does the one integer floor
// quotient that does not fit its type.
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/operators/OperatorLowering.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace arithmetic_lowering_detail {

constexpr const char *zeroDivisionType = "ZeroDivisionException";
constexpr const char *zeroDivisionMessage = "division by zero";

// The common type of the operands, its integer width and working IR type.
struct IntegerShape {
  std::string type;       // numericPromotionType of the static types
  std::uint32_t width;    // 8, 16, 32, 64, or 0 for a non-integer type
  std::string workType;   // "i8", "i16", "i32", else "i64"
  bool isUnsigned;        // the type is unsigned (no integer type: either operand's is)
};

IntegerShape integerShapeOf(BinaryOperands &operands) {
  IntegerShape shape;
  shape.type = numericPromotionType(operands.leftType(), operands.rightType());
  shape.width = static_cast<std::uint32_t>(integerTypeBitWidthForIr(simpleTypeName(shape.type)));
  shape.workType = shape.width != 0 && shape.width != 64 ? "i" + std::to_string(shape.width) : "i64";
  // An unsigned operand narrower than a signed type fits that type: the
  // operation is signed then (-8 // a Byte 3 is -3 among Ints).
  shape.isUnsigned = shape.width != 0 ? isUnsignedIntegerTypeName(simpleTypeName(shape.type))
                                      : isUnsignedIntegerTypeName(operands.leftType()) ||
                                            isUnsignedIntegerTypeName(operands.rightType());
  return shape;
}

// The smallest value of the working width, in decimal.
std::string smallestValueOf(std::uint32_t width) {
  switch (width) {
  case 8: return "-128";
  case 16: return "-32768";
  case 32: return "-2147483648";
  default: return "-9223372036854775808";
  }
}

// The name the floor-division overflow message gives the operation: the
// common type, or Long when the operation works on 64 bits without one.
std::string overflowTypeName(const IntegerShape &shape) {
  return shape.width == 0 ? std::string("Long") : simpleTypeName(shape.type);
}

// "br" on the zero test z to a raise block and an ok block; the ok label.
std::string emitZeroDivisorBranch(BinaryOperands &operands, const std::string &isZero, const std::string &prefix,
                                  std::string &endLabel) {
  ILGenContext &context = operands.context;
  const std::string zero = context.newLabel(prefix + "_zero");
  const std::string ok = context.newLabel(prefix + "_ok");
  endLabel = context.newLabel(prefix + "_end");
  context.emit("br i1 " + isZero + ", label %" + zero + ", label %" + ok);
  emitRaiseBlock(context, zero, operands.node.token, zeroDivisionType, zeroDivisionMessage);
  context.emitLabel(ok);
  return ok;
}

// The floor correction of a truncated quotient or remainder: whether the
// remainder is not zero and the operands' signs differ.
std::string emitFloorCorrection(ILGenContext &context, const std::string &workType, const std::string &left,
                                const std::string &right, const std::string &remainder) {
  const std::string inexact = context.newTemporary();
  context.emit(inexact + " = icmp ne " + workType + " " + remainder + ", 0");
  const std::string leftNegative = context.newTemporary();
  context.emit(leftNegative + " = icmp slt " + workType + " " + left + ", 0");
  const std::string rightNegative = context.newTemporary();
  context.emit(rightNegative + " = icmp slt " + workType + " " + right + ", 0");
  const std::string signsDiffer = context.newTemporary();
  context.emit(signsDiffer + " = xor i1 " + leftNegative + ", " + rightNegative);
  const std::string correction = context.newTemporary();
  context.emit(correction + " = and i1 " + inexact + ", " + signsDiffer);
  return correction;
}

ILValue lowerAddSubtractMultiply(BinaryOperands &operands) {
  ILGenContext &context = operands.context;
  const std::string &op = operands.op;
  const IntegerShape shape = integerShapeOf(operands);
  if (operands.leftValue.type == "double" || operands.rightValue.type == "double") {
    const ILValue left = emitConversionToDouble(operands.leftValue, operands.leftType());
    const ILValue right = emitConversionToDouble(operands.rightValue, operands.rightType());
    const std::string result = context.newTemporary();
    context.emit(result + (op == "+" ? " = fadd" : op == "-" ? " = fsub" : " = fmul") + " double " + left.value + ", " +
                 right.value);
    if (simpleTypeName(shape.type) != "Float") return makeILValue("double", result);
    const std::string rounded = context.newTemporary();
    context.emit(rounded + " = fptrunc double " + result + " to float");
    const std::string widened = context.newTemporary();
    context.emit(widened + " = fpext float " + rounded + " to double");
    return makeILValue("double", widened);
  }
  const ILValue left = emitIntegerTruncation(context, operands.leftValue, shape.width);
  const ILValue right = emitIntegerTruncation(context, operands.rightValue, shape.width);
  const std::string result = context.newTemporary();
  context.emit(result + (op == "+" ? " = add " : op == "-" ? " = sub " : " = mul ") + shape.workType + " " +
               left.value + ", " + right.value);
  return widenToI64(context, makeILValue(shape.workType, result), shape.type);
}

ILValue lowerTrueDivision(BinaryOperands &operands) {
  ILGenContext &context = operands.context;
  const ILValue left = emitConversionToDouble(operands.leftValue, operands.leftType());
  const ILValue right = emitConversionToDouble(operands.rightValue, operands.rightType());
  const std::string isZero = context.newTemporary();
  context.emit(isZero + " = fcmp oeq double " + right.value + ", 0.000000e+00");
  std::string end;
  emitZeroDivisorBranch(operands, isZero, "div", end);
  const std::string quotient = context.newTemporary();
  context.emit(quotient + " = fdiv double " + left.value + ", " + right.value);
  context.emit("br label %" + end);
  context.emitLabel(end);
  return makeILValue("double", quotient);
}

// An integer constant as the operation computes with it: read at the
// operation's width and signedness, so that (2147483647 + 1) among Ints is
// the smallest Int, not 2^31 as its 64-bit evaluation says.
std::optional<std::int64_t> constantAtWidth(const ExpressionNode *node, const IntegerShape &shape) {
  const std::optional<std::int64_t> value = optionalIntegerConstant(node);
  if (!value || shape.width == 0 || shape.width == 64) return value;
  const std::uint64_t bits = static_cast<std::uint64_t>(*value);
  if (shape.isUnsigned) return static_cast<std::int64_t>(bits & ((std::uint64_t{1} << shape.width) - 1));
  return wrapToSignedBits(bits, shape.width);
}

// The direct form of "//" and "%": both operands known, no check needed.
bool isDirectIntegerDivision(BinaryOperands &operands, const IntegerShape &shape) {
  const std::optional<std::int64_t> left = constantAtWidth(operands.left.get(), shape);
  const std::optional<std::int64_t> right = constantAtWidth(operands.right.get(), shape);
  if (shape.isUnsigned) return right && *right >= 1;
  return left && right && *left >= 0 && *right >= 1;
}

// A divisor that is an integer constant of at least 1: neither zero nor -1,
// so "//" and "%" need no check, and the truncated remainder alone says
// whether the floor result differs (it is negative exactly then).
bool hasPositiveConstantDivisor(BinaryOperands &operands, const IntegerShape &shape) {
  const std::optional<std::int64_t> right = constantAtWidth(operands.right.get(), shape);
  return right && *right >= 1;
}

ILValue lowerIntegerFloorDivision(BinaryOperands &operands, const IntegerShape &shape);

// Floor division with a floating operand: the largest integral value not
// above the exact quotient, as a floating value of the expression's type
// (7.5 // 2 is 3.0, 1.0 // 0.5 is 2.0, -7.5 // 2 is -4.0). The quotient is
// taken from the remainder, so that an inexact division cannot round up to
// the next integer (1.0 // 0.1 is 9.0): q = (a - fmod(a, b)) / b, one less
// when the remainder's sign differs from the divisor's, then rounded to the
// nearest integer below or above the half; a zero quotient keeps the sign
// of a / b.
ILValue lowerFloatingFloorDivision(BinaryOperands &operands, const IntegerShape &shape) {
  ILGenContext &context = operands.context;
  const ILValue left = emitConversionToDouble(operands.leftValue, operands.leftType());
  const ILValue right = emitConversionToDouble(operands.rightValue, operands.rightType());
  const std::string &a = left.value;
  const std::string &b = right.value;
  const std::string isZero = context.newTemporary();
  context.emit(isZero + " = fcmp oeq double " + b + ", 0.000000e+00");
  std::string end;
  emitZeroDivisorBranch(operands, isZero, "fdiv", end);
  const auto line = [&](const std::string &text) {
    const std::string temporary = context.newTemporary();
    context.emit(temporary + " = " + text);
    return temporary;
  };
  const std::string remainder = line("frem double " + a + ", " + b);
  const std::string exact = line("fsub double " + a + ", " + remainder);
  const std::string divided = line("fdiv double " + exact + ", " + b);
  const std::string inexact = line("fcmp une double " + remainder + ", 0.000000e+00");
  const std::string divisorNegative = line("fcmp olt double " + b + ", 0.000000e+00");
  const std::string remainderNegative = line("fcmp olt double " + remainder + ", 0.000000e+00");
  const std::string signsDiffer = line("xor i1 " + divisorNegative + ", " + remainderNegative);
  const std::string correct = line("and i1 " + inexact + ", " + signsDiffer);
  const std::string lowered = line("fsub double " + divided + ", 1.000000e+00");
  const std::string quotient = line("select i1 " + correct + ", double " + lowered + ", double " + divided);
  const std::string floor = line("call double @llvm.floor.f64(double " + quotient + ")");
  const std::string fraction = line("fsub double " + quotient + ", " + floor);
  const std::string roundsUp = line("fcmp ogt double " + fraction + ", 5.000000e-01");
  const std::string raised = line("fadd double " + floor + ", 1.000000e+00");
  const std::string integral = line("select i1 " + roundsUp + ", double " + raised + ", double " + floor);
  const std::string isZeroQuotient = line("fcmp oeq double " + quotient + ", 0.000000e+00");
  const std::string plain = line("fdiv double " + a + ", " + b);
  const std::string signedZero = line("fmul double " + plain + ", 0.000000e+00");
  std::string result = line("select i1 " + isZeroQuotient + ", double " + signedZero + ", double " + integral);
  if (simpleTypeName(shape.type) == "Float") {
    const std::string rounded = line("fptrunc double " + result + " to float");
    result = line("fpext float " + rounded + " to double");
  }
  context.emit("br label %" + end);
  context.emitLabel(end);
  return makeILValue("double", result);
}

// Floor division: on integers at the width of their common type; with a
// floating operand on the floating values.
ILValue lowerFloorDivision(BinaryOperands &operands) {
  const IntegerShape shape = integerShapeOf(operands);
  if (operands.leftValue.type == "double" || operands.rightValue.type == "double") {
    return lowerFloatingFloorDivision(operands, shape);
  }
  return lowerIntegerFloorDivision(operands, shape);
}

ILValue lowerIntegerFloorDivision(BinaryOperands &operands, const IntegerShape &shape) {
  ILGenContext &context = operands.context;
  const std::string &w = shape.workType;
  const ILValue left = emitIntegerTruncation(context, operands.leftValue, shape.width);
  const ILValue right = emitIntegerTruncation(context, operands.rightValue, shape.width);
  if (isDirectIntegerDivision(operands, shape)) {
    const std::string quotient = context.newTemporary();
    context.emit(quotient + (shape.isUnsigned ? " = udiv " : " = sdiv ") + w + " " + left.value + ", " + right.value);
    return widenToI64(context, makeILValue(w, quotient), shape.type);
  }
  if (hasPositiveConstantDivisor(operands, shape)) {
    const std::string quotient = context.newTemporary();
    context.emit(quotient + (shape.isUnsigned ? " = udiv " : " = sdiv ") + w + " " + left.value + ", " + right.value);
    if (shape.isUnsigned) return widenToI64(context, makeILValue(w, quotient), shape.type);
    const std::string remainder = context.newTemporary();
    context.emit(remainder + " = srem " + w + " " + left.value + ", " + right.value);
    const std::string negative = context.newTemporary();
    context.emit(negative + " = icmp slt " + w + " " + remainder + ", 0");
    const std::string lower = context.newTemporary();
    context.emit(lower + " = sub " + w + " " + quotient + ", 1");
    const std::string result = context.newTemporary();
    context.emit(result + " = select i1 " + negative + ", " + w + " " + lower + ", " + w + " " + quotient);
    return widenToI64(context, makeILValue(w, result), shape.type);
  }
  // The zero test.
  const std::string isZero = context.newTemporary();
  context.emit(isZero + " = icmp eq " + w + " " + right.value + ", 0");
  std::string end;
  emitZeroDivisorBranch(operands, isZero, "idiv", end);
  // The one quotient that does not fit: the smallest value by -1, at every
  // signed width (64 bits too, when the operation has no integer type).
  if (!shape.isUnsigned) {
    const std::string isSmallest = context.newTemporary();
    context.emit(isSmallest + " = icmp eq " + w + " " + left.value + ", " + smallestValueOf(shape.width));
    const std::string isMinusOne = context.newTemporary();
    context.emit(isMinusOne + " = icmp eq " + w + " " + right.value + ", -1");
    const std::string overflows = context.newTemporary();
    context.emit(overflows + " = and i1 " + isSmallest + ", " + isMinusOne);
    const std::string overflow = context.newLabel("idiv_overflow");
    const std::string compute = context.newLabel("idiv_compute");
    context.emit("br i1 " + overflows + ", label %" + overflow + ", label %" + compute);
    context.emitLabel(overflow);
    const ILValue type = context.stringConstant("ValueException");
    const ILValue message = context.stringConstant(overflowTypeName(shape) +
                                                   " floor division overflow: MIN_VALUE // -1 is not representable");
    emitUpdateCurrentCallSite(context, operands.node.token);
    context.emit("call void @Zolv_raise(i8* " + type.value + ", i8* " + message.value + ")");
    context.emitBranchToErrorHandler();
    context.emitLabel(compute);
  }
  // The quotient, rounded toward minus infinity.
  const std::string result = context.newTemporary();
  if (shape.isUnsigned) {
    context.emit(result + " = udiv " + w + " " + left.value + ", " + right.value);
  } else {
    const std::string quotient = context.newTemporary();
    context.emit(quotient + " = sdiv " + w + " " + left.value + ", " + right.value);
    const std::string remainder = context.newTemporary();
    context.emit(remainder + " = srem " + w + " " + left.value + ", " + right.value);
    const std::string correct = emitFloorCorrection(context, w, left.value, right.value, remainder);
    const std::string lower = context.newTemporary();
    context.emit(lower + " = sub " + w + " " + quotient + ", 1");
    context.emit(result + " = select i1 " + correct + ", " + w + " " + lower + ", " + w + " " + quotient);
  }
  context.emit("br label %" + end);
  context.emitLabel(end);
  return widenToI64(context, makeILValue(w, result), shape.type);
}

ILValue lowerRemainder(BinaryOperands &operands) {
  ILGenContext &context = operands.context;
  // The floating remainder keeps the sign of the dividend.
  if (operands.leftValue.type == "double" || operands.rightValue.type == "double") {
    const ILValue left = emitConversionToDouble(operands.leftValue, operands.leftType());
    const ILValue right = emitConversionToDouble(operands.rightValue, operands.rightType());
    const std::string isZero = context.newTemporary();
    context.emit(isZero + " = fcmp oeq double " + right.value + ", 0.000000e+00");
    std::string end;
    emitZeroDivisorBranch(operands, isZero, "frem", end);
    const std::string result = context.newTemporary();
    context.emit(result + " = frem double " + left.value + ", " + right.value);
    context.emit("br label %" + end);
    context.emitLabel(end);
    return makeILValue("double", result);
  }
  const IntegerShape shape = integerShapeOf(operands);
  const std::string &w = shape.workType;
  const ILValue left = emitIntegerTruncation(context, operands.leftValue, shape.width);
  const ILValue right = emitIntegerTruncation(context, operands.rightValue, shape.width);
  if (isDirectIntegerDivision(operands, shape)) {
    const std::string remainder = context.newTemporary();
    context.emit(remainder + (shape.isUnsigned ? " = urem " : " = srem ") + w + " " + left.value + ", " + right.value);
    return widenToI64(context, makeILValue(w, remainder), shape.type);
  }
  if (hasPositiveConstantDivisor(operands, shape)) {
    const std::string remainder = context.newTemporary();
    context.emit(remainder + (shape.isUnsigned ? " = urem " : " = srem ") + w + " " + left.value + ", " + right.value);
    if (shape.isUnsigned) return widenToI64(context, makeILValue(w, remainder), shape.type);
    const std::string negative = context.newTemporary();
    context.emit(negative + " = icmp slt " + w + " " + remainder + ", 0");
    const std::string adjusted = context.newTemporary();
    context.emit(adjusted + " = add " + w + " " + remainder + ", " + right.value);
    const std::string result = context.newTemporary();
    context.emit(result + " = select i1 " + negative + ", " + w + " " + adjusted + ", " + w + " " + remainder);
    return widenToI64(context, makeILValue(w, result), shape.type);
  }
  const std::string isZero = context.newTemporary();
  context.emit(isZero + " = icmp eq " + w + " " + right.value + ", 0");
  std::string end;
  emitZeroDivisorBranch(operands, isZero, "irem", end);
  const std::string result = context.newTemporary();
  if (shape.isUnsigned) {
    context.emit(result + " = urem " + w + " " + left.value + ", " + right.value);
  } else {
    // Any value modulo -1 is 0; srem of the smallest value by -1 would trap,
    // so -1 is replaced by 1, whose remainder is 0 too.
    const std::string isMinusOne = context.newTemporary();
    context.emit(isMinusOne + " = icmp eq " + w + " " + right.value + ", -1");
    const std::string divisor = context.newTemporary();
    context.emit(divisor + " = select i1 " + isMinusOne + ", " + w + " 1, " + w + " " + right.value);
    const std::string remainder = context.newTemporary();
    context.emit(remainder + " = srem " + w + " " + left.value + ", " + divisor);
    const std::string correct = emitFloorCorrection(context, w, left.value, right.value, remainder);
    const std::string adjusted = context.newTemporary();
    context.emit(adjusted + " = add " + w + " " + remainder + ", " + right.value);
    context.emit(result + " = select i1 " + correct + ", " + w + " " + adjusted + ", " + w + " " + remainder);
  }
  context.emit("br label %" + end);
  context.emitLabel(end);
  return widenToI64(context, makeILValue(w, result), shape.type);
}

} // namespace arithmetic_lowering_detail

std::optional<ILValue> lowerRemainderZeroTest(BinaryOperands &operands) {
  namespace ald = arithmetic_lowering_detail;
  if (operands.op != "==" && operands.op != "!=") return std::nullopt;
  OperatorExpressionNode *remainder = nullptr;
  const AbstractNode *other = nullptr;
  for (const auto &[side, opposite] : {std::pair{operands.left.get(), operands.right.get()},
                                       std::pair{operands.right.get(), operands.left.get()}}) {
    auto *candidate = dynamic_cast<OperatorExpressionNode *>(side);
    if (candidate != nullptr && candidate->token && candidate->token->text == "%" && candidate->children.size() == 2) {
      remainder = candidate;
      other = opposite;
      break;
    }
  }
  if (remainder == nullptr) return std::nullopt;
  const std::optional<std::int64_t> zero = optionalIntegerConstant(other);
  if (!zero || *zero != 0) return std::nullopt;
  auto dividend = std::dynamic_pointer_cast<ExpressionNode>(remainder->children[0]);
  auto divisor = std::dynamic_pointer_cast<ExpressionNode>(remainder->children[1]);
  if (!dividend || !divisor) return std::nullopt;
  BinaryOperands inner(*remainder, std::move(dividend), std::move(divisor), operands.context);
  if (!isIntegerTypeName(inner.leftType()) || !isIntegerTypeName(inner.rightType())) return std::nullopt;
  const ald::IntegerShape shape = ald::integerShapeOf(inner);
  if (shape.width == 0) return std::nullopt;
  const std::optional<std::int64_t> constant = ald::constantAtWidth(inner.right.get(), shape);
  if (!constant || *constant < 1) return std::nullopt;
  ILGenContext &context = operands.context;
  inner.lowerOperands();
  if (inner.leftValue.type != "i64" || inner.rightValue.type != "i64") {
    // A boxed operand: the remainder and the comparison as usual.
    const ILValue value = lowerEvaluatedBinary(inner);
    const bool remainderLeft = operands.left.get() == remainder;
    (remainderLeft ? operands.leftValue : operands.rightValue) = value;
    (remainderLeft ? operands.rightValue : operands.leftValue) =
        (remainderLeft ? operands.right : operands.left)->generateILValue();
    operands.bothPrimitive = operands.leftValue.type != "i8*" && operands.rightValue.type != "i8*";
    return lowerEvaluatedBinary(operands);
  }
  const ILValue left = emitIntegerTruncation(context, inner.leftValue, shape.width);
  const ILValue right = emitIntegerTruncation(context, inner.rightValue, shape.width);
  const std::string truncated = context.newTemporary();
  context.emit(truncated + (shape.isUnsigned ? " = urem " : " = srem ") + shape.workType + " " + left.value + ", " +
               right.value);
  const std::string result = context.newTemporary();
  context.emit(result + (operands.op == "==" ? " = icmp eq " : " = icmp ne ") + shape.workType + " " + truncated +
               ", 0");
  return makeILValue("i1", result);
}

namespace arithmetic_lowering_detail {

ILValue lowerPower(BinaryOperands &operands) {
  ILGenContext &context = operands.context;
  const bool floating = operands.leftValue.type == "double" || operands.rightValue.type == "double";
  const std::string resultType = floating ? std::string() : integerShapeOf(operands).type;
  // An integer power with a literal exponent: square and multiply.
  if (!floating && dynamic_cast<const ValueExpressionNode *>(operands.right.get()) != nullptr &&
      operands.right->token->type == TokenTypes::INT_VALUE && integerLiteralValue(*operands.right) >= 0) {
    std::uint64_t exponent = static_cast<std::uint64_t>(integerLiteralValue(*operands.right));
    ILValue power = emitConversionToInt64(operands.leftValue);
    std::string accumulator = "1";
    while (exponent != 0) {
      if (exponent & 1) {
        const std::string product = context.newTemporary();
        context.emit(product + " = mul i64 " + accumulator + ", " + power.value);
        accumulator = product;
      }
      exponent >>= 1;
      if (exponent != 0) {
        const std::string square = context.newTemporary();
        context.emit(square + " = mul i64 " + power.value + ", " + power.value);
        power.value = square;
      }
    }
    return emitIntegerWidthConversion(context, makeILValue("i64", accumulator), resultType);
  }
  // An integer power with any other exponent: the same product, computed
  // when the exponent is known (a negative one takes the floating power).
  if (!floating) {
    const ILValue integer =
        emitIntegerPower(context, currentExpressionDiagnosticToken(), operands.leftValue, operands.leftType(),
                         operands.rightValue, operands.rightType());
    return emitIntegerWidthConversion(context, integer, resultType);
  }
  // Otherwise through the C library's pow.
  const ILValue left = emitConversionToDouble(operands.leftValue, operands.leftType());
  const ILValue right = emitConversionToDouble(operands.rightValue, operands.rightType());
  const std::string power = context.newTemporary();
  context.emit(power + " = call double @pow(double " + left.value + ", double " + right.value + ")");
  return makeILValue("double", power);
}

} // namespace arithmetic_lowering_detail

namespace ald = arithmetic_lowering_detail;

ILValue emitIntegerPower(ILGenContext &context, const TokenPtr &token, const ILValue &base, std::string_view baseType,
                         const ILValue &exponent, std::string_view exponentType) {
  const ILValue wideBase = emitConversionToInt64(base);
  const ILValue wideExponent = emitConversionToInt64(exponent);
  const std::string loop = context.newLabel("ipow_loop");
  const std::string step = context.newLabel("ipow_step");
  const std::string done = context.newLabel("ipow_done");
  const std::string end = context.newLabel("ipow_end");
  // Only a signed exponent can be negative: that one takes the floating
  // power, as a literal negative exponent does.
  // The loop is entered from a block of its own, whose label the phis name.
  const std::string entry = context.newLabel("ipow_start");
  std::string floatingPower;
  if (isUnsignedIntegerTypeName(exponentType)) {
    context.emit("br label %" + entry);
  } else {
    floatingPower = context.newLabel("ipow_negative");
    const std::string negative = context.newTemporary();
    context.emit(negative + " = icmp slt i64 " + wideExponent.value + ", 0");
    context.emit("br i1 " + negative + ", label %" + floatingPower + ", label %" + entry);
  }
  context.emitLabel(entry);
  context.emit("br label %" + loop);
  // Square and multiply over the exponent's bits from the lowest, wrapping at
  // 64 bits: at most 64 rounds.
  context.emitLabel(loop);
  const std::string product = context.newTemporary();
  const std::string power = context.newTemporary();
  const std::string bits = context.newTemporary();
  const std::string nextProduct = context.newTemporary();
  const std::string nextPower = context.newTemporary();
  const std::string nextBits = context.newTemporary();
  context.emit(product + " = phi i64 [1, %" + entry + "], [" + nextProduct + ", %" + step + "]");
  context.emit(power + " = phi i64 [" + wideBase.value + ", %" + entry + "], [" + nextPower + ", %" + step + "]");
  context.emit(bits + " = phi i64 [" + wideExponent.value + ", %" + entry + "], [" + nextBits + ", %" + step + "]");
  const std::string finished = context.newTemporary();
  context.emit(finished + " = icmp eq i64 " + bits + ", 0");
  context.emit("br i1 " + finished + ", label %" + done + ", label %" + step);
  context.emitLabel(step);
  const std::string lowBit = context.newTemporary();
  context.emit(lowBit + " = trunc i64 " + bits + " to i1");
  const std::string multiplied = context.newTemporary();
  context.emit(multiplied + " = mul i64 " + product + ", " + power);
  context.emit(nextProduct + " = select i1 " + lowBit + ", i64 " + multiplied + ", i64 " + product);
  context.emit(nextPower + " = mul i64 " + power + ", " + power);
  context.emit(nextBits + " = lshr i64 " + bits + ", 1");
  context.emit("br label %" + loop);
  context.emitLabel(done);
  if (floatingPower.empty()) return makeILValue("i64", product);
  context.emit("br label %" + end);
  // The negative exponent: the C library's pow, whose result must fit a Long.
  context.emitLabel(floatingPower);
  const ILValue left = emitConversionToDouble(base, baseType);
  const ILValue right = emitConversionToDouble(exponent, exponentType);
  const std::string floatingResult = context.newTemporary();
  context.emit(floatingResult + " = call double @pow(double " + left.value + ", double " + right.value + ")");
  const ILValue converted = emitFloatingIntegerConversionCheck(context, token, "Long", integerTypeKind("Long"),
                                                               makeILValue("double", floatingResult));
  const std::string convertedIn = context.currentBlockLabel();
  context.emit("br label %" + end);
  context.emitLabel(end);
  const std::string result = context.newTemporary();
  context.emit(result + " = phi i64 [" + product + ", %" + done + "], [" + converted.value + ", %" + convertedIn + "]");
  return makeILValue("i64", result);
}

void rejectConstantZeroDivisor(BinaryOperands &operands) {
  const std::string &op = operands.op;
  bool zero = false;
  if (op == "//") {
    std::int64_t value = 0;
    zero = tryGetIntegerConstant(operands.right.get(), value) && value == 0;
  } else {
    // An integer divisor by its exact value: in doubles a sum of large Longs
    // may round to zero where the integers do not cancel.
    std::int64_t integer = 0;
    double value = 0.0;
    if (tryGetIntegerConstant(operands.right.get(), integer)) zero = integer == 0;
    else zero = tryGetFloatingConstant(operands.right.get(), value) && value == 0.0;
  }
  if (zero) {
    throw CompilerException(operands.node.token, "Division by zero constant", CompilerException::SyntaxErrorKind,
                            "ZeroDivisionSyntaxError");
  }
}

namespace arithmetic_lowering_detail {

// The code of two Chars (or two CodeUnits) combined is a Char (a CodeUnit)
// and is kept at the width a variable, a field or an element of that type
// stores, unsigned: 'A' - 'a' is the same code in a register and after a
// store (4294967264, not a scalar, which fails when shown or converted).
ILValue narrowCharacterCode(BinaryOperands &operands, const ILValue &value) {
  if (value.type != "i64") return value;
  const std::string left = simpleTypeName(operands.leftType());
  if (left != simpleTypeName(operands.rightType()) || (left != "Char" && left != "CodeUnit")) return value;
  ILGenContext &context = operands.context;
  const std::string narrowed = context.newTemporary();
  context.emit(narrowed + " = and i64 " + value.value + (left == "Char" ? ", 4294967295" : ", 65535"));
  return makeILValue("i64", narrowed);
}

ILValue lowerArithmeticOperator(BinaryOperands &operands) {
  const std::string &op = operands.op;
  if (op == "+" || op == "-" || op == "*") return lowerAddSubtractMultiply(operands);
  if (op == "/") return lowerTrueDivision(operands);
  if (op == "//") return lowerFloorDivision(operands);
  if (op == "%") return lowerRemainder(operands);
  return lowerPower(operands);
}

} // namespace arithmetic_lowering_detail

ILValue lowerNumericArithmetic(BinaryOperands &operands) {
  return ald::narrowCharacterCode(operands, ald::lowerArithmeticOperator(operands));
}

} // namespace zolv::compiler
