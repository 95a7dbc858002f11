// One-operand operators: unary plus and minus, the bitwise complement at
// the operand's width, and logical not.
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/operators/OperatorLowering.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace unary_lowering_detail {

[[noreturn]] void raiseUnaryError(const OperatorExpressionNode &node, const char *message) {
  throw CompilerException(node.token, message, CompilerException::TypeErrorKind);
}

// Integers travel as i64 whatever their static type, so the bits are flipped at the type's own
// width and the result is extended back. For an unsigned 8-bit 4, 00000100 becomes 11111011, which
// is 251; flipping the i64 alone would leave -5.
ILValue lowerComplement(OperatorExpressionNode &node, const std::shared_ptr<ExpressionNode> &operand,
                        const ILValue &value) {
  ILGenContext &context = currentILGenContext();
  const std::string type = simpleTypeName(inferExpressionType(operand));
  const int width = integerTypeBitWidthForIr(type);
  // Width 0 marks a type without an integer width. It is refused before the conversion and the xor
  // are written, though the caller has already lowered the operand.
  if (width == 0) raiseUnaryError(node, "Unary '~' not supported for this type");
  const ILValue wide = emitConversionToInt64(value);
  // The full width needs no narrowing, and LLVM's trunc demands a result type smaller than its
  // source, so i64 to i64 would be invalid IR.
  if (width == 64) {
    const std::string result = context.newTemporary();
    context.emit(result + " = xor i64 " + wide.value + ", -1");
    return makeILValue("i64", result);
  }
  const std::string narrowType = "i" + std::to_string(width);
  const std::string narrow = context.newTemporary();
  context.emit(narrow + " = trunc i64 " + wide.value + " to " + narrowType);
  const std::string flipped = context.newTemporary();
  context.emit(flipped + " = xor " + narrowType + " " + narrow + ", -1");
  const std::string result = context.newTemporary();
  // The extension must follow the signedness of the type: the flipped byte 11111011 reads as 251
  // with zext and as -5 with sext.
  context.emit(result + (isUnsignedIntegerTypeName(type) ? " = zext " : " = sext ") + narrowType + " " + flipped +
               " to i64");
  return makeILValue("i64", result);
}

ILValue lowerNegation(OperatorExpressionNode &node, ILValue value) {
  ILGenContext &context = currentILGenContext();
  if (value.type == "double") {
    // The sign flipped, not a subtraction from 0.0: -x of 0.0 is -0.0.
    const std::string result = context.newTemporary();
    context.emit(result + " = fneg double " + value.value);
    return makeILValue("double", result);
  }
  // A truth value is widened with zext so that true counts as 1 and its negation starts as -1;
  // sext would make it -1 and the negation 1.
  if (value.type == "i1") {
    const std::string widened = context.newTemporary();
    context.emit(widened + " = zext i1 " + value.value + " to i64");
    value = makeILValue("i64", widened);
  }
  // After the double and i1 cases just i64 can be negated, so an object pointer (i8*), for
  // example, ends here.
  if (value.type != "i64") raiseUnaryError(node, "Unary '-' not supported for this type");
  const std::string result = context.newTemporary();
  context.emit(result + " = sub i64 0, " + value.value);
  // The negation wraps at the width of its type (the operand's; a UInt
  // negates to an Int): -(Int MIN) is Int MIN, -(Byte 4) is 252.
  const std::shared_ptr<ExpressionNode> self(std::shared_ptr<ExpressionNode>(), &node);
  // self points at this node without owning it, so type inference can take a shared pointer and
  // nothing is deleted when self goes away. It must not be kept beyond this call.
  return emitIntegerWidthConversion(context, makeILValue("i64", result), inferExpressionType(self));
}

} // namespace unary_lowering_detail

namespace uld = unary_lowering_detail;

// The operand is lowered once, before the operator is looked at, and each branch works on that
// value. An operator that matches none of the tests is treated as a negation.
ILValue lowerUnaryOperator(OperatorExpressionNode &node) {
  const std::string &op = node.token->text;
  auto operand = std::dynamic_pointer_cast<ExpressionNode>(node.children[0]);
  if (!operand) uld::raiseUnaryError(node, "Invalid unary operand");
  ILValue value = operand->generateILValue();
  if (op == "not") {
    ILGenContext &context = currentILGenContext();
    // The xor below works on i1, so the operand must first be turned into a condition. The value
    // is moved from here, which is fine because this branch returns.
    const ILValue condition = context.requireBooleanCondition(std::move(value), operand->token);
    const std::string result = context.newTemporary();
    context.emit(result + " = xor i1 " + condition.value + ", 1");
    return makeILValue("i1", result);
  }
  if (op == "u~") return uld::lowerComplement(node, operand, value);
  // Unary plus adds no instruction and hands the operand's value on with its IR type unchanged.
  if (op == "+" || op == "u+") return value;
  return uld::lowerNegation(node, std::move(value));
}

} // namespace zolv::compiler
