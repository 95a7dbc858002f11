#include "compiler/codegen/statements/BreakNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

BreakNode::BreakNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("break", std::move(context), std::move(token)) {}

BreakNode::~BreakNode() = default;

std::shared_ptr<AbstractNode> BreakNode::foldConstants() { return nullptr; }

void BreakNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

} // namespace zolv::compiler
