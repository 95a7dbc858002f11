// IfNode: one if statement with its elif and else parts. Text "if"; one
// child, the "then" BlockNode. The else branch is an IfNode for an elif (the
// rest of the chain) or the "else" BlockNode.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <string>

namespace zolv::compiler {

class IfNode : public AbstractNode {
public:
  IfNode(std::shared_ptr<Context> context, TokenPtr token);
  ~IfNode() override;

  // Folding never reaches into an if statement: always null.
  std::shared_ptr<AbstractNode> foldConstants() override;
  void generateILCode(std::ostream &out) override;
  // One link of the chain, then the links after it, all ending at endLabel.
  void emitIfChain(std::ostream &out, const std::string &endLabel);

  // Replaces the else branch (the parser's elif, else and case chains).
  void setElseBranch(std::shared_ptr<AbstractNode> &&branch);

  std::shared_ptr<AbstractNode> condition;   // set by the parser
  std::shared_ptr<AbstractNode> elseBranch;  // empty without elif and else
};

} // namespace zolv::compiler
