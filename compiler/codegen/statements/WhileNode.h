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
// True, with the name, for a plain identifier operand: a ValueExpressionNode
// whose token is an IDENTIFIER without ".".
bool identifierOperand(const std::shared_ptr<AbstractNode> &operand, std::string &name);

} // namespace zolv::compiler
