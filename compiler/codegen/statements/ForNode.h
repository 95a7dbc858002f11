// ForNode: the for statement, counted (var = start to end [step s]) or over a
// collection (vars in iterable). Text "for"; children: the body statements,
// directly. The node has a Context of its own in which the parser declares
// the loop variables.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <string>
#include <vector>

namespace zolv::compiler {

class ExpressionNode;

struct ForLoopVariable {
  std::string name;
  // As written when hasExplicitType; else "Int" in a counted loop and the
  // auto-typed marker over a collection.
  std::string type;
  bool hasExplicitType = false;
  TokenPtr token;
};

class ForNode : public AbstractNode {
public:
  // Every member starts empty; declares nothing.
  ForNode(std::shared_ptr<Context> context, TokenPtr token);
  ~ForNode() override;

  // Folding never reaches into a for loop yet: always null.
  std::shared_ptr<AbstractNode> foldConstants() override;
  void generateILCode(std::ostream &out) override;

  std::vector<ForLoopVariable> loopVariables;  // a counted loop uses the first
  std::shared_ptr<ExpressionNode> rangeStart;
  std::shared_ptr<ExpressionNode> rangeEnd;   // inclusive
  std::shared_ptr<ExpressionNode> rangeStep;  // null without "step"
  std::shared_ptr<ExpressionNode> iterable;
  bool isForIn = false;
};

} // namespace zolv::compiler
