#include "compiler/codegen/nodes/ConditionalExpressionNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

ConditionalExpressionNode::ConditionalExpressionNode(std::shared_ptr<Context> context, TokenPtr token)
    : ExpressionNode(std::move(context), std::move(token)) {}

ConditionalExpressionNode::~ConditionalExpressionNode() = default;

// Folding comes with constant folding; until then the node stays.
std::shared_ptr<AbstractNode> ConditionalExpressionNode::foldConstants() { return nullptr; }

ILValue ConditionalExpressionNode::generateILValueImpl() { raiseCodeGenerationUnavailable(token); }

} // namespace zolv::compiler
