/*
 * Wraps an expression whose value is needed in several places but whose code must be emitted once.
 * The first generation lowers the operand and stores the resulting value; later ones return the
 * stored value and emit nothing. Users must therefore share the same node, since a second node
 * around the same operand would lower it again.
 */
#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

SingleEvaluationExpressionNode::SingleEvaluationExpressionNode(std::shared_ptr<Context> context, TokenPtr token,
                                                               std::shared_ptr<ExpressionNode> operand)
    : ExpressionNode(std::move(context), std::move(token)), operand(std::move(operand)) {}

SingleEvaluationExpressionNode::~SingleEvaluationExpressionNode() = default;

// The operand folds in place; the node itself stays.
std::shared_ptr<AbstractNode> SingleEvaluationExpressionNode::foldConstants() {
  if (!operand) return nullptr;
  // A null result, or one that is not an expression, fails the cast and leaves the operand as it
  // was.
  if (auto folded = std::dynamic_pointer_cast<ExpressionNode>(operand->foldConstants())) operand = std::move(folded);
  return nullptr;
}

ILValue SingleEvaluationExpressionNode::generateILValueImpl() {
  // The stored value is reused as it stands, so the place of the first generation must dominate
  // the later uses in the emitted code.
  if (!evaluated) {
    if (!operand) {
      throw CompilerException(token, std::string(node_messages::missingSingleEvaluation),
                              CompilerException::SyntaxErrorKind);
    }
    cachedValue = operand->generateILValue();
    // Set only after the operand has been lowered, so an exception from it leaves the node
    // unevaluated.
    evaluated = true;
  }
  return cachedValue;
}

std::shared_ptr<SingleEvaluationExpressionNode> makeSingleEvaluationNode(std::shared_ptr<Context> context,
                                                                         TokenPtr token,
                                                                         std::shared_ptr<ExpressionNode> operand) {
  return std::make_shared<SingleEvaluationExpressionNode>(std::move(context), std::move(token), std::move(operand));
}

} // namespace zolv::compiler
