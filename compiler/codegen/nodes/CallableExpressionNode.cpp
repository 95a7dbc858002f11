#include "compiler/codegen/nodes/CallableExpressionNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

CallableExpressionNode::CallableExpressionNode(std::shared_ptr<Context> context, TokenPtr token)
    : ExpressionNode(std::move(context), std::move(token)) {}

CallableExpressionNode::~CallableExpressionNode() = default;

// Folding of the arguments comes with constant folding; until then the node
// stays as it is.
std::shared_ptr<AbstractNode> CallableExpressionNode::foldConstants() { return nullptr; }

void CallableExpressionNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

ILValue CallableExpressionNode::generateILValueImpl() { raiseCodeGenerationUnavailable(token); }

} // namespace zolv::compiler
