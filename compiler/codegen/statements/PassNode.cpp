/*
 * Gives the pass statement a node that keeps its context and token but adds nothing to the output.
 */
#include "compiler/codegen/statements/PassNode.h"

namespace zolv::compiler {

PassNode::PassNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("pass", std::move(context), std::move(token)) {}

PassNode::~PassNode() = default;

std::shared_ptr<AbstractNode> PassNode::foldConstants() { return nullptr; }

void PassNode::generateILCode(std::ostream &) {}

} // namespace zolv::compiler
