#include "compiler/codegen/nodes/OperatorExpressionNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

OperatorExpressionNode::OperatorExpressionNode(std::shared_ptr<Context> context, TokenPtr token)
    : ExpressionNode(std::move(context), std::move(token)) {}

OperatorExpressionNode::~OperatorExpressionNode() = default;

// Folding of the arguments comes with constant folding; until then the node
// stays as it is.
std::shared_ptr<AbstractNode> OperatorExpressionNode::foldConstants() { return nullptr; }

void OperatorExpressionNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

ILValue OperatorExpressionNode::generateILValueImpl() { raiseCodeGenerationUnavailable(token); }

} // namespace zolv::compiler
