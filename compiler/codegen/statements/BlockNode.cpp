#include "compiler/codegen/statements/BlockNode.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/statements/StatementExits.h"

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

void BlockNode::generateILCode(std::ostream &out) {
  ILGenContext &context = currentILGenContext();
  context.pushScope();
  // A block is never top-level; the flag and the scope come back however the block ends.
  struct Restore {
    ILGenContext &context;
    bool topLevel;
    ~Restore() {
      context.setTopLevelBlock(topLevel);
      context.popScope();
    }
  } restore{context, context.isTopLevelBlock()};
  context.setTopLevelBlock(false);
  emitStatementSequence(children, out, /*skipFunctions=*/true);
}

} // namespace zolv::compiler
