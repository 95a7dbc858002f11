// ConditionalExpressionNode and its lowering: a two-armed branch whose arms
// meet in one phi; both arm values are converted to the arms' common type.
#include "compiler/codegen/nodes/ConditionalExpressionNode.h"
#include "compiler/codegen/expressions/ConstantFolding.h"

#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

ConditionalExpressionNode::ConditionalExpressionNode(std::shared_ptr<Context> context, TokenPtr token)
    : ExpressionNode(std::move(context), std::move(token)) {}

ConditionalExpressionNode::~ConditionalExpressionNode() = default;

// The three children fold in place; a literal condition is not reduced.
std::shared_ptr<AbstractNode> ConditionalExpressionNode::foldConstants() {
  foldChildrenInPlace(*this);
  return nullptr;
}

ILValue ConditionalExpressionNode::generateILValueImpl() {
  ILGenContext &generation = currentILGenContext();
  const auto raise = [&](const char *message, std::int32_t kind) {
    throw CompilerException(token, message, kind);
  };
  // Three expressions: the value when true, the condition, the value when false.
  if (children.size() != 3) raise("Invalid conditional expression", CompilerException::SyntaxErrorKind);
  auto whenTrue = std::dynamic_pointer_cast<ExpressionNode>(children[0]);
  auto condition = std::dynamic_pointer_cast<ExpressionNode>(children[1]);
  auto whenFalse = std::dynamic_pointer_cast<ExpressionNode>(children[2]);
  if (!whenTrue || !condition || !whenFalse) {
    raise("Invalid conditional expression operands", CompilerException::TypeErrorKind);
  }
  // The condition, the labels and the arms' common type.
  const ILValue test = generation.requireBooleanCondition(condition->generateILValue(), condition->token);
  const std::string thenLabel = generation.newLabel("ifexpr_then");
  const std::string elseLabel = generation.newLabel("ifexpr_else");
  const std::string endLabel = generation.newLabel("ifexpr_end");
  const std::string trueType = inferExpressionType(whenTrue);
  const std::string falseType = inferExpressionType(whenFalse);
  const std::string commonType = installedTyping().commonOperandType(context, whenTrue, whenFalse);
  const std::string targetIrType = commonType.empty() ? std::string() : irTypeOf(commonType);
  generation.emit("br i1 " + test.value + ", label %" + thenLabel + ", label %" + elseLabel);
  // Each arm, converted; the phi names the block where the arm ended.
  const auto lowerArm = [&](const std::string &label, const std::shared_ptr<ExpressionNode> &arm,
                            const std::string &armType, std::size_t index, std::string &endedIn) {
    generation.emitLabel(label);
    ILValue value = arm->generateILValue();
    if (value.type == "void") raise("Conditional branches must produce a value", CompilerException::TypeErrorKind);
    if (!targetIrType.empty()) {
      value = coerceArgument(generation, std::move(value), targetIrType, token, commonType, "if", index, armType);
    }
    endedIn = generation.currentBlockLabel();
    generation.emit("br label %" + endLabel);
    return value;
  };
  std::string thenEnd;
  std::string elseEnd;
  const ILValue thenValue = lowerArm(thenLabel, whenTrue, trueType, 0, thenEnd);
  const ILValue elseValue = lowerArm(elseLabel, whenFalse, falseType, 1, elseEnd);
  // The join.
  generation.emitLabel(endLabel);
  std::string resultType = targetIrType;
  if (resultType.empty()) {
    if (thenValue.type != elseValue.type) {
      raise("Conditional branches must return compatible types", CompilerException::TypeErrorKind);
    }
    resultType = thenValue.type;
  }
  const std::string result = generation.newTemporary();
  generation.emit(result + " = phi " + resultType + " [" + thenValue.value + ", %" + thenEnd + "], [" +
                  elseValue.value + ", %" + elseEnd + "]");
  return makeILValue(resultType, result);
}

} // namespace zolv::compiler
