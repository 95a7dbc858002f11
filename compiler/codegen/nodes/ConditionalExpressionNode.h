// ConditionalExpressionNode: a value-producing conditional. Exactly three
// children: the value when the condition holds, the condition, the value when
// it does not.
#pragma once

#include "compiler/codegen/nodes/ExpressionNode.h"

namespace zolv::compiler {

class ConditionalExpressionNode : public ExpressionNode {
public:
  ConditionalExpressionNode(std::shared_ptr<Context> context, TokenPtr token);
  ~ConditionalExpressionNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;
  ILValue generateILValueImpl() override;
};

} // namespace zolv::compiler
