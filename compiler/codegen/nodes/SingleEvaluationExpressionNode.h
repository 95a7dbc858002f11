// SingleEvaluationExpressionNode: evaluates its operand once and hands out
// the cached value on every later lowering.
#pragma once

#include "compiler/codegen/nodes/ExpressionNode.h"

namespace zolv::compiler {

class SingleEvaluationExpressionNode : public ExpressionNode {
public:
  SingleEvaluationExpressionNode(std::shared_ptr<Context> context, TokenPtr token,
                                 std::shared_ptr<ExpressionNode> operand);
  ~SingleEvaluationExpressionNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;
  // First call: lowers the operand and caches it; every call returns the
  // cached value. A null operand: CompilerException (kind 0).
  ILValue generateILValueImpl() override;

  std::shared_ptr<ExpressionNode> operand;
  bool evaluated = false;
  ILValue cachedValue;
};

std::shared_ptr<SingleEvaluationExpressionNode> makeSingleEvaluationNode(std::shared_ptr<Context> context,
                                                                         TokenPtr token,
                                                                         std::shared_ptr<ExpressionNode> operand);

} // namespace zolv::compiler
