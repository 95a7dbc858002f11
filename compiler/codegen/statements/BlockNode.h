// BlockNode: one indented run of statements (a branch, loop, try, catch or
// finally body, a match case, an accessor body). Text: the block's role
// ("then", "else", "while", "try", "catch", "finally", "match_case",
// "match_default", "get", "set"); children: the statements in order.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

namespace zolv::compiler {

class BlockNode : public AbstractNode {
public:
  // Declares nothing in the Context.
  BlockNode(std::string label, std::shared_ptr<Context> context, TokenPtr token);
  ~BlockNode() override;

  // Folds the children in place; the block itself stays (null).
  std::shared_ptr<AbstractNode> foldConstants() override;
  // The statement sequencer.
  void generateILCode(std::ostream &out) override;
};

// The shared fold of the statement and definition nodes: each child, by index
// over the list as it stands, is folded and replaced by a non-null result.
// Always returns null: a statement is never replaced by its fold.
std::shared_ptr<AbstractNode> foldChildStatements(AbstractNode &node);

} // namespace zolv::compiler
