// ValueExpressionNode: a leaf; a literal, keyword or identifier as written.
#pragma once

#include "compiler/codegen/nodes/ExpressionNode.h"

namespace zolv::compiler {

class ValueExpressionNode : public ExpressionNode {
public:
  // Decides isLiteral from the token's kind and text.
  ValueExpressionNode(std::shared_ptr<Context> context, TokenPtr token);
  ~ValueExpressionNode() override;

  // A leaf never folds: always null.
  std::shared_ptr<AbstractNode> foldConstants() override;
  ILValue generateILValueImpl() override;

  bool isLiteral = false;
};

// The isLiteral decision: the keyword literals "true", "false", "null",
// "nan", "nanf", "inf", "inff", and every INT_VALUE .. REGEX token.
bool isLiteralToken(const Token &token);

std::shared_ptr<ValueExpressionNode> makeValueNode(std::shared_ptr<Context> context, TokenPtr token);

} // namespace zolv::compiler
