#include "compiler/codegen/statements/ForNode.h"

#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

ForNode::ForNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("for", std::move(context), std::move(token)) {}

ForNode::~ForNode() = default;

std::shared_ptr<AbstractNode> ForNode::foldConstants() { return nullptr; }

void ForNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

} // namespace zolv::compiler
