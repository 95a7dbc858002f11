#include "compiler/codegen/statements/IfNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

IfNode::IfNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("if", std::move(context), std::move(token)) {}

IfNode::~IfNode() = default;

std::shared_ptr<AbstractNode> IfNode::foldConstants() { return nullptr; }

void IfNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

void IfNode::emitIfChain(std::ostream &, const std::string &) { raiseCodeGenerationUnavailable(token); }

void IfNode::setElseBranch(std::shared_ptr<AbstractNode> &&branch) { elseBranch = std::move(branch); }

} // namespace zolv::compiler
