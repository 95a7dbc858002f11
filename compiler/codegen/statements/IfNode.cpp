#include "compiler/codegen/statements/IfNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

IfNode::IfNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("if", std::move(context), std::move(token)) {}

// A long elif chain is released link by link: each link is taken out of its
// predecessor before it is destroyed, so no destructor recurses into the next.
IfNode::~IfNode() {
  std::shared_ptr<AbstractNode> next = std::move(elseBranch);
  while (next && next.use_count() == 1) {
    auto *link = dynamic_cast<IfNode *>(next.get());
    if (link == nullptr) break;
    std::shared_ptr<AbstractNode> after = std::move(link->elseBranch);
    next = std::move(after);
  }
}

std::shared_ptr<AbstractNode> IfNode::foldConstants() { return nullptr; }

void IfNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

void IfNode::emitIfChain(std::ostream &, const std::string &) { raiseCodeGenerationUnavailable(token); }

void IfNode::setElseBranch(std::shared_ptr<AbstractNode> &&branch) { elseBranch = std::move(branch); }

} // namespace zolv::compiler
