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

  // Folds the bounds, the iterable and the body in place and settles the
  // types of a collection loop's variables; always null.
  std::shared_ptr<AbstractNode> foldConstants() override;
  // The counted form here; the collection form in ForCollectionLowering.cpp.
  void generateILCode(std::ostream &out) override;

  std::vector<ForLoopVariable> loopVariables;  // a counted loop uses the first
  std::shared_ptr<ExpressionNode> rangeStart;
  std::shared_ptr<ExpressionNode> rangeEnd;   // inclusive
  std::shared_ptr<ExpressionNode> rangeStep;  // null without "step"
  std::shared_ptr<ExpressionNode> iterable;
  bool isForIn = false;

private:
  void generateRangeLoop(std::ostream &out);
  void generateCollectionLoop(std::ostream &out);
};

// The IR value type a loop variable of the type takes: "void", "double",
// "i1", "i8*" (String and every object type) or "i64" (the integer and
// character types); generic arguments and the package are ignored.
std::string forLoopIrType(const std::string &typeName);

// The body of either form: its statements in a scope of their own, with the
// statement rule of every statement list; true when it stopped at a
// statement that always exits.
bool emitLoopBodyStatements(const std::vector<std::shared_ptr<AbstractNode>> &statements, std::ostream &out);

} // namespace zolv::compiler
