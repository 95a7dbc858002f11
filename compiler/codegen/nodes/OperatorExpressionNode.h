// OperatorExpressionNode: an operator application. Text: the operator ("+",
// "[]", ".", "::", "not", "u-", ...); children: the operands in order.
#pragma once

#include "compiler/codegen/nodes/ExpressionNode.h"

namespace zolv::compiler {

class OperatorExpressionNode : public ExpressionNode {
public:
  OperatorExpressionNode(std::shared_ptr<Context> context, TokenPtr token);
  ~OperatorExpressionNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;
  // The statement form (with its in-place sort special case).
  void generateILCode(std::ostream &out) override;
  ILValue generateILValueImpl() override;

  // The "+" or "-" that an element's ++ or -- adds 1 with: a Char or
  // CodeUnit element steps to the next (or previous) code, as the variable's
  // ++ steps it, rather than joining texts.
  bool stepsElement = false;
};

} // namespace zolv::compiler
