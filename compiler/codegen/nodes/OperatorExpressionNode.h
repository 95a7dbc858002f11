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
};

} // namespace zolv::compiler
