// WhileNode: the while statement. Text "while"; one child, the "while"
// BlockNode holding the body.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <string>
#include <vector>

namespace zolv::compiler {

class WhileNode : public AbstractNode {
public:
  WhileNode(std::shared_ptr<Context> context, TokenPtr token);
  ~WhileNode() override;

  // Folding never reaches into a while loop: always null.
  std::shared_ptr<AbstractNode> foldConstants() override;
  void generateILCode(std::ostream &out) override;

  std::shared_ptr<AbstractNode> condition;  // set by the parser
};

// Records, in the innermost scope, the smallest value a counting variable
// holds while the condition (n > c, n >= c, c < n, c <= n) is true.
void recordLoopConditionBound(const std::shared_ptr<AbstractNode> &condition);
// What the code before a loop proved about the names the given nodes (a
// loop's condition, bounds and body) assign does not hold in the loop's
// later iterations: those facts are dropped, buffered lists materialised.
void forgetFactsAssignedInLoop(const std::vector<std::shared_ptr<AbstractNode>> &nodes);
// While a loop is generated: each String local that the loop's parts (its
// condition, bounds and body) name only as the target of "+=" appends into a
// block of its own with room to grow, made by the loop's first append. No
// other code sees the text while the loop runs (nothing else in the loop
// names it, and a lambda that changes it keeps it in a cell, which is left
// alone), so writing past its end changes no other holder's text; the block
// stops being the loop's own when the loop is left, whatever way. Nothing
// is owned in a function that runs eval or compile. A loop
// inside one that already owns the variable leaves it to that loop.
class OwnedTextAppendLoop {
public:
  OwnedTextAppendLoop(const std::vector<std::shared_ptr<AbstractNode>> &parts,
                      const std::vector<std::string> &loopVariables);
  ~OwnedTextAppendLoop();
  OwnedTextAppendLoop(const OwnedTextAppendLoop &) = delete;
  OwnedTextAppendLoop &operator=(const OwnedTextAppendLoop &) = delete;

private:
  std::vector<std::string> names_;
};
// True, with the name, for a plain identifier operand: a ValueExpressionNode
// whose token is an IDENTIFIER without ".".
bool identifierOperand(const std::shared_ptr<AbstractNode> &operand, std::string &name);

} // namespace zolv::compiler
