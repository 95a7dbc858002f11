#include "compiler/codegen/expressions/ConstantEvaluation.h"

#include "compiler/codegen/expressions/ExpressionMessages.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/CompilerException.h"

#include <limits>

namespace zolv::compiler {

namespace constant_evaluation_detail {

constexpr std::int64_t smallestInteger = std::numeric_limits<std::int64_t>::min();

std::int64_t wrap(std::uint64_t bits) { return static_cast<std::int64_t>(bits); }
std::uint64_t bitsOf(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// Floor division; the caller has excluded b == 0 and (min, -1).
std::int64_t floorQuotient(std::int64_t a, std::int64_t b) {
  const std::int64_t quotient = a / b;
  const bool inexact = a % b != 0;
  return inexact && ((a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

// The remainder with the divisor's sign; the caller has excluded b == 0.
std::int64_t floorRemainder(std::int64_t a, std::int64_t b) {
  if ((a == smallestInteger && b == -1) || a % b == 0) return 0;
  const std::int64_t remainder = a % b;
  return (a < 0) == (b < 0) ? remainder : b + remainder;
}

bool binaryIntegerConstant(const OperatorExpressionNode &node, std::int64_t &value) {
  std::int64_t a = 0;
  std::int64_t b = 0;
  // The right operand is evaluated only when the left one is constant.
  if (!tryGetIntegerConstant(node.children[0].get(), a)) return false;
  if (!tryGetIntegerConstant(node.children[1].get(), b)) return false;
  const std::string &op = node.token->text;
  if (op == "+") {
    value = wrap(bitsOf(a) + bitsOf(b));
  } else if (op == "-") {
    value = wrap(bitsOf(a) - bitsOf(b));
  } else if (op == "*") {
    value = wrap(bitsOf(a) * bitsOf(b));
  } else if (op == "//") {
    if (b == 0 || (a == smallestInteger && b == -1)) return false;
    value = floorQuotient(a, b);
  } else if (op == "%") {
    if (b == 0) return false;
    value = floorRemainder(a, b);
  } else {
    return false;
  }
  return true;
}

bool operatorIntegerConstant(const OperatorExpressionNode &node, std::int64_t &value) {
  if (!node.token) return false;
  const std::string &op = node.token->text;
  if (node.children.size() == 1) {
    std::int64_t operand = 0;
    if (op == "u+") return tryGetIntegerConstant(node.children[0].get(), value);
    if (op != "u-" && op != "u~") return false;
    if (!tryGetIntegerConstant(node.children[0].get(), operand)) return false;
    value = op == "u-" ? wrap(0 - bitsOf(operand)) : wrap(~bitsOf(operand));
    return true;
  }
  if (node.children.size() == 2) return binaryIntegerConstant(node, value);
  return false;
}

} // namespace constant_evaluation_detail

std::int64_t integerLiteralValue(const AbstractNode &node) {
  if (!node.token || node.token->type != TokenTypes::INT_VALUE) {
    throw CompilerException(node.token, ExpressionMessages::integerTokenRequired, CompilerException::SyntaxErrorKind);
  }
  return parseIntegerLiteral(node.token, node.token->text);
}

TokenPtr constantValueTokenOf(const AbstractNode *node) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(node);
  if (value == nullptr || !value->token || value->token->type != TokenTypes::IDENTIFIER || !value->context) {
    return nullptr;
  }
  if (!value->context->isConstant(value->token->text)) return nullptr;
  return value->context->constantValue(value->token->text);
}

bool tryGetIntegerConstant(const AbstractNode *node, std::int64_t &value) {
  if (node == nullptr) return false;
  // 1. A literal, or a name bound to an integer literal.
  if (dynamic_cast<const ValueExpressionNode *>(node) != nullptr) {
    if (node->token && node->token->type == TokenTypes::INT_VALUE) {
      value = integerLiteralValue(*node);
      return true;
    }
    const TokenPtr constant = constantValueTokenOf(node);
    if (!constant || constant->type != TokenTypes::INT_VALUE) return false;
    value = parseIntegerLiteral(constant, constant->text);
    return true;
  }
  // 2. An operator over constants.
  if (const auto *op = dynamic_cast<const OperatorExpressionNode *>(node)) {
    return constant_evaluation_detail::operatorIntegerConstant(*op, value);
  }
  return false;
}

std::optional<std::int64_t> optionalIntegerConstant(const AbstractNode *node) {
  std::int64_t value = 0;
  if (!tryGetIntegerConstant(node, value)) return std::nullopt;
  return value;
}

} // namespace zolv::compiler
