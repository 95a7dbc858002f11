#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

SingleEvaluationExpressionNode::SingleEvaluationExpressionNode(std::shared_ptr<Context> context, TokenPtr token,
                                                               std::shared_ptr<ExpressionNode> operand)
    : ExpressionNode(std::move(context), std::move(token)), operand(std::move(operand)) {}

SingleEvaluationExpressionNode::~SingleEvaluationExpressionNode() = default;

// Folding comes with constant folding; until then the node stays.
std::shared_ptr<AbstractNode> SingleEvaluationExpressionNode::foldConstants() { return nullptr; }

ILValue SingleEvaluationExpressionNode::generateILValueImpl() {
  if (!evaluated) {
    if (!operand) {
      throw CompilerException(token, std::string(node_messages::missingSingleEvaluation),
                              CompilerException::SyntaxErrorKind);
    }
    cachedValue = operand->generateILValue();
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
