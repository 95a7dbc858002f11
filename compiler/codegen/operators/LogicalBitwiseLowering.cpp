// The short-circuit "and" and "or", tuple construction, binding references,
// and the integer bitwise operators and shifts at the operands' width (a
// shift count outside the width raises at run time).
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/TreeWalkers.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/operators/OperatorLowering.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <vector>

namespace zolv::compiler {

namespace logical_bitwise_detail {

// Every compile-time rejection in this file goes through here, placed at the operator's own token.
// Because it never returns, callers write their checks as plain statements and may rely on the
// tested condition afterwards.
[[noreturn]] void raiseOperatorError(const OperatorExpressionNode &node, std::string message) {
  throw CompilerException(node.token, std::move(message), CompilerException::TypeErrorKind);
}

// The value converted to i64, then truncated to the working type.
std::string toWorkType(ILGenContext &context, const ILValue &value, int width, const std::string &workType) {
  // Everything passes through i64 first, so one truncation serves every narrower width. The
  // truncation keeps only the low bits: 300 at width 8 becomes 44.
  const ILValue wide = emitConversionToInt64(value);
  // A trunc from i64 to i64 is not valid IR, so the full width returns before it.
  if (width == 64) return wide.value;
  const std::string narrow = context.newTemporary();
  context.emit(narrow + " = trunc i64 " + wide.value + " to " + workType);
  return narrow;
}

} // namespace logical_bitwise_detail

namespace lbd = logical_bitwise_detail;

// Lowers both operands itself, because the right one's code must land inside a block that the left
// one's value can skip.
ILValue lowerShortCircuitLogic(BinaryOperands &operands) {
  ILGenContext &context = operands.context;
  const bool isAnd = operands.op == "and";
  // The left operand decides whether the right one runs.
  const ILValue left = context.requireBooleanCondition(operands.left->generateILValue(), operands.left->token);
  const std::string rightLabel = context.newLabel(operands.op + "_rhs");
  const std::string shortLabel = context.newLabel(operands.op + "_short");
  const std::string endLabel = context.newLabel(operands.op + "_end");
  // For "and" a true left operand goes on to the right one; for "or" a true left operand takes the
  // short path.
  context.emit("br i1 " + left.value + ", label %" + (isAnd ? rightLabel : shortLabel) + ", label %" +
               (isAnd ? shortLabel : rightLabel));
  // The right operand; it may open blocks of its own.
  context.emitLabel(rightLabel);
  const ILValue right = context.requireBooleanCondition(operands.right->generateILValue(), operands.right->token);
  // A phi must name the block that really branches to it. When the right operand is itself an
  // "and" or "or", its code ends in that inner expression's end block, so the label is read after
  // lowering and not assumed to be the one opened above.
  const std::string rightEnd = context.currentBlockLabel().empty() ? rightLabel : context.currentBlockLabel();
  context.emit("br label %" + endLabel);
  // This block only jumps on. It gives the phi a predecessor with a known name, whatever block the
  // left operand's code ended in.
  context.emitLabel(shortLabel);
  context.emit("br label %" + endLabel);
  context.emitLabel(endLabel);
  const std::string result = context.newTemporary();
  if (isAnd) {
    // The short path supplies the constant the left operand has already settled: 0 for "and", 1
    // for "or". So "false and x" yields 0 and x is never run.
    context.emit(result + " = phi i1 [" + right.value + ", %" + rightEnd + "], [0, %" + shortLabel + "]");
  } else {
    context.emit(result + " = phi i1 [1, %" + shortLabel + "], [" + right.value + ", %" + rightEnd + "]");
  }
  return makeILValue("i1", result);
}

ILValue lowerTupleConstruction(BinaryOperands &operands) {
  ILGenContext &context = operands.context;
  const OperatorExpressionNode &node = operands.node;
  // The left side is collected before the right, so fields are numbered, and elements evaluated,
  // from left to right.
  std::vector<std::shared_ptr<ExpressionNode>> elements;
  collectTupleElements(operands.left, elements);
  collectTupleElements(operands.right, elements);
  if (node.context) (void)ClassLoader::ensureClassLoaded("Tuple", node.context, node.token);
  const ILValue className = context.stringConstant("Tuple");
  const std::string tuple = context.newTemporary();
  emitAllocObject(context, tuple, className);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::string type = inferExpressionType(elements[i]);
    // Fields are written as object pointers, so a primitive element is boxed according to its
    // inferred type. An element that still isn't a pointer afterwards stops compilation.
    const ILValue boxed = emitBoxPrimitive(context, elements[i]->generateILValue(), type);
    if (boxed.type != "i8*") lbd::raiseOperatorError(node, "Unsupported tuple item type");
    // Field names count from zero: a pair fills "_0" and "_1", and its "size" below is 2.
    const ILValue field = context.stringConstant("_" + std::to_string(i));
    context.emit("call void @Zolv_setField_ptr(i8* " + tuple + ", i8* " + field.value + ", i8* " + boxed.value + ")");
  }
  const ILValue size = context.stringConstant("size");
  context.emit("call void @Zolv_setField_i64(i8* " + tuple + ", i8* " + size.value + ", i64 " +
               std::to_string(elements.size()) + ")");
  return makeILValue("i8*", tuple);
}

// Builds an object holding the evaluated left operand and the member's name as a string. The right
// operand is never lowered as an expression, so the member isn't read here.
ILValue lowerBindingReference(BinaryOperands &operands) {
  ILGenContext &context = operands.context;
  const OperatorExpressionNode &node = operands.node;
  const auto *member = dynamic_cast<const ValueExpressionNode *>(operands.right.get());
  // Tested before the left operand is lowered, so a malformed right side raises before any code is
  // emitted for the left.
  if (member == nullptr || member->token->type != TokenTypes::IDENTIFIER) {
    lbd::raiseOperatorError(node, "Right operand of '::' must be a member name");
  }
  const ILValue target = operands.left->generateILValue();
  if (target.type != "i8*") lbd::raiseOperatorError(node, "Left operand of '::' must be an object instance");
  if (node.context) {
    (void)ClassLoader::ensureClassLoaded("BindingRef", node.context, node.token);
    (void)ClassLoader::ensureClassLoaded("zolv.binding.BindingRef", node.context, node.token);
  }
  const ILValue className = context.stringConstant("zolv.binding.BindingRef");
  const std::string reference = context.newTemporary();
  emitAllocObject(context, reference, className);
  const ILValue targetField = context.stringConstant("_target");
  const ILValue memberField = context.stringConstant("_member");
  const ILValue memberName = context.stringConstant(member->token->text);
  context.emit("call void @Zolv_setField_ptr(i8* " + reference + ", i8* " + targetField.value + ", i8* " +
               target.value + ")");
  context.emit("call void @Zolv_setField_ptr(i8* " + reference + ", i8* " + memberField.value + ", i8* " +
               memberName.value + ")");
  return makeILValue("i8*", reference);
}

// An empty result means the operands aren't both integers and aren't both primitive either, which
// leaves the choice to the caller. Two primitives that aren't both integers, such as a double and
// an integer, are an error at once.
std::optional<ILValue> lowerBitwiseOperator(BinaryOperands &operands) {
  ILGenContext &context = operands.context;
  const OperatorExpressionNode &node = operands.node;
  const std::string &op = operands.op;
  // Both operands of integer types.
  const std::string leftType = simpleTypeName(operands.leftType());
  const std::string rightType = simpleTypeName(operands.rightType());
  if (!isIntegerTypeName(leftType) || !isIntegerTypeName(rightType)) {
    if (operands.bothPrimitive) lbd::raiseOperatorError(node, "Bitwise operators require integer operands");
    return std::nullopt;
  }
  const bool isShift = op == "<<" || op == ">>";
  const std::string resultType = bitwiseResultType(leftType, rightType, isShift);
  const int width = integerTypeBitWidthForIr(resultType);
  if (resultType.empty() || width == 0) lbd::raiseOperatorError(node, "Bitwise operator types are not compatible");
  const std::string workType = "i" + std::to_string(width);
  // The result type's signedness decides both the kind of right shift and how the result is
  // widened at the end.
  const bool isUnsigned = isUnsignedIntegerTypeName(resultType);
  const std::string left = lbd::toWorkType(context, operands.leftValue, width, workType);
  std::string result;
  if (isShift) {
    // The count must lie in [0, width - 1].
    const ILValue count = emitConversionToInt64(operands.rightValue);
    const std::string inRange = context.newTemporary();
    // The unsigned comparison also rejects negative counts, since -1 reads as the largest 64-bit
    // value. It must run on the full i64: at width 8 a count of 256 would truncate to 0 and pass.
    context.emit(inRange + " = icmp ult i64 " + count.value + ", " + std::to_string(width));
    const std::string ok = context.newLabel("shift_ok");
    const std::string outOfRange = context.newLabel("shift_range");
    context.emit("br i1 " + inRange + ", label %" + ok + ", label %" + outOfRange);
    context.emitLabel(outOfRange);
    const ILValue errorType = context.stringConstant("ValueException");
    // With width 32 and a count of 40 the text ends "must be in [0, 31] (got 40)".
    const ILValue prefix = context.stringConstant(resultType + " shift count must be in [0, " +
                                                  std::to_string(width - 1) + "] (got ");
    const ILValue suffix = context.stringConstant(")");
    const std::string countText = context.newTemporary();
    context.emit(countText + " = call i8* @Zolv_intToString(i64 " + count.value + ")");
    const std::string head = context.newTemporary();
    context.emit(head + " = call i8* @Zolv_stringConcat(i8* " + prefix.value + ", i8* " + countText + ")");
    const std::string message = context.newTemporary();
    context.emit(message + " = call i8* @Zolv_stringConcat(i8* " + head + ", i8* " + suffix.value + ")");
    // Recorded before the raise so that the error shows the operator's position.
    emitUpdateCurrentCallSite(context, node.token);
    context.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + message + ")");
    // The block needs a terminator, and this one keeps control from running on into the shift.
    context.emitBranchToErrorHandler();
    context.emitLabel(ok);
    std::string narrowCount = count.value;
    // Both operands of an IR shift must have the same type. The truncation loses nothing, as the
    // count is already known to be below the width.
    if (width != 64) {
      narrowCount = context.newTemporary();
      context.emit(narrowCount + " = trunc i64 " + count.value + " to " + workType);
    }
    result = context.newTemporary();
    // "ashr" copies the sign bit and "lshr" fills with zeros: at width 8 the bits 11111000 shifted
    // right by one give -4 when signed and 124 when unsigned.
    context.emit(result + " = " + (op == "<<" ? "shl" : isUnsigned ? "lshr" : "ashr") + " " + workType + " " + left +
                 ", " + narrowCount);
  } else {
    // "&", "|", "^".
    const std::string right = lbd::toWorkType(context, operands.rightValue, width, workType);
    result = context.newTemporary();
    // Any operator other than "&" and "|" that reaches this branch becomes "xor".
    context.emit(result + " = " + (op == "&" ? "and" : op == "|" ? "or" : "xor") + " " + workType + " " + left + ", " +
                 right);
  }
  // Back to i64.
  if (width == 64) return makeILValue("i64", result);
  const std::string wide = context.newTemporary();
  // Extending from the working width is what makes results wrap: at width 8, 64 << 1 sets only the
  // top bit, which widens to -128 when signed and 128 when unsigned.
  context.emit(wide + (isUnsigned ? " = zext " : " = sext ") + workType + " " + result + " to i64");
  return makeILValue("i64", wide);
}

} // namespace zolv::compiler
