#include "compiler/codegen/statements/BlockNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

std::shared_ptr<AbstractNode> foldChildStatements(AbstractNode &node) {
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    // Keeps the child alive until its fold returns, whatever the fold does to
    // the list.
    const std::shared_ptr<AbstractNode> child = node.children[i];
    if (!child) continue;
    std::shared_ptr<AbstractNode> folded = child->foldConstants();
    if (folded && i < node.children.size()) node.children[i] = std::move(folded);
  }
  return nullptr;
}

BlockNode::BlockNode(std::string label, std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode(std::move(label), std::move(context), std::move(token)) {}

BlockNode::~BlockNode() = default;

std::shared_ptr<AbstractNode> BlockNode::foldConstants() { return foldChildStatements(*this); }

void BlockNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

} // namespace zolv::compiler
