#include "compiler/codegen/expressions/ConstantEvaluation.h"

#include "compiler/codegen/expressions/ExpressionMessages.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/base/CompilerException.h"

#include <cmath>
#include <exception>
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

// An operation on two integer constants at the width and signedness of
// typeName, its result the bits of that width; false when it does not fold
// (an unknown width or operator, a zero divisor, the smallest value of a
// signed width by -1, which the literal folder leaves to compiled code).
bool foldIntegerBits(std::string_view op, std::uint64_t a, std::uint64_t b, std::string_view typeName,
                     std::uint64_t &result) {
  // The width and its mask.
  const int width = integerTypeBitWidthForIr(simpleTypeName(typeName));
  if (width == 0) return false;
  const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  const bool isUnsigned = isUnsignedIntegerTypeName(typeName);
  a &= mask;
  const std::uint64_t bm = b & mask;
  // The operation.
  if (op == "+") {
    result = (a + bm) & mask;
  } else if (op == "-") {
    result = (a - bm) & mask;
  } else if (op == "*") {
    result = (a * bm) & mask;
  } else if (op == "**") {
    if (static_cast<std::int64_t>(b) < 0) return false;
    std::uint64_t power = a;
    result = 1;
    for (std::uint64_t bits = b; bits != 0; bits >>= 1) {
      if (bits & 1) result = (result * power) & mask;
      power = (power * power) & mask;
    }
  } else if (op == "//" || op == "%") {
    if (bm == 0) return false;
    if (isUnsigned) {
      result = op == "//" ? a / bm : a % bm;
    } else {
      const std::int64_t ra = wrapToSignedBits(a, static_cast<std::uint32_t>(width));
      const std::int64_t rb = wrapToSignedBits(bm, static_cast<std::uint32_t>(width));
      const std::int64_t smallestOfWidth = wrapToSignedBits(std::uint64_t{1} << (width - 1), static_cast<std::uint32_t>(width));
      if (rb == -1 && ra == smallestOfWidth) return false;
      const std::int64_t folded = op == "//" ? floorQuotient(ra, rb) : floorRemainder(ra, rb);
      result = static_cast<std::uint64_t>(folded) & mask;
    }
  } else {
    return false;
  }
  return true;
}

// The value of an integer constant expression and its type, each
// operation at the width of its operands' promoted type as compiled code
// computes it (an Int product wraps at 32 bits). A name bound to a constant
// counts as a Long: its declared type is not known here, and 64 bits never
// wrap a value a narrower type would keep.
bool typedIntegerConstant(const AbstractNode *node, std::int64_t &value, std::string &type);

std::int64_t atWidth(std::int64_t value, std::string_view type) {
  const int width = integerTypeBitWidthForIr(type);
  if (width <= 0 || width >= 64) return value;
  const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  if (isUnsignedIntegerTypeName(type)) return static_cast<std::int64_t>(bitsOf(value) & mask);
  return wrapToSignedBits(bitsOf(value) & mask, static_cast<std::uint32_t>(width));
}

bool binaryIntegerConstant(const OperatorExpressionNode &node, std::int64_t &value, std::string &type) {
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::string leftType;
  std::string rightType;
  // The right operand is evaluated only when the left one is constant.
  if (!typedIntegerConstant(node.children[0].get(), a, leftType)) return false;
  if (!typedIntegerConstant(node.children[1].get(), b, rightType)) return false;
  type = numericPromotionType(leftType, rightType);
  if (type.empty()) type = "Long";
  // As compiled code computes: at the common type's width, and "//" and
  // "%" unsigned when that type is (-7 // 2u is 2147483644).
  const std::string &op = node.token->text;
  if (op != "+" && op != "-" && op != "*" && op != "//" && op != "%") return false;
  // Any remainder by -1 is 0, the smallest value's too, as compiled code gives.
  if (op == "%" && !isUnsignedIntegerTypeName(type) && atWidth(b, type) == -1) {
    value = 0;
    return true;
  }
  std::uint64_t bits = 0;
  if (!foldIntegerBits(op, bitsOf(a), bitsOf(b), type, bits)) return false;
  value = atWidth(wrap(bits), type);
  return true;
}

bool operatorIntegerConstant(const OperatorExpressionNode &node, std::int64_t &value, std::string &type) {
  if (!node.token) return false;
  const std::string &op = node.token->text;
  if (node.children.size() == 1) {
    std::int64_t operand = 0;
    if (op == "u+") return typedIntegerConstant(node.children[0].get(), value, type);
    if (op != "u-" && op != "u~") return false;
    if (!typedIntegerConstant(node.children[0].get(), operand, type)) return false;
    // A UInt's negation is an Int, as the operator's typing gives (-(7u) is -7).
    if (op == "u-" && type == "UInt") type = "Int";
    value = atWidth(op == "u-" ? wrap(0 - bitsOf(operand)) : wrap(~bitsOf(operand)), type);
    return true;
  }
  if (node.children.size() == 2) return binaryIntegerConstant(node, value, type);
  return false;
}

bool typedIntegerConstant(const AbstractNode *node, std::int64_t &value, std::string &type) {
  if (node == nullptr) return false;
  // A literal, or a name bound to an integer literal.
  if (dynamic_cast<const ValueExpressionNode *>(node) != nullptr) {
    if (node->token && node->token->type == TokenTypes::INT_VALUE) {
      value = integerLiteralValue(*node);
      type = numericLiteralTypeName(node->token->text);
      return true;
    }
    const TokenPtr constant = constantValueTokenOf(node);
    if (!constant || constant->type != TokenTypes::INT_VALUE) return false;
    value = parseIntegerLiteral(constant, constant->text);
    type = "Long";
    return true;
  }
  // An operator over constants.
  if (const auto *op = dynamic_cast<const OperatorExpressionNode *>(node)) return operatorIntegerConstant(*op, value, type);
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
  std::string type;
  return constant_evaluation_detail::typedIntegerConstant(node, value, type);
}

std::optional<std::int64_t> optionalIntegerConstant(const AbstractNode *node) {
  std::int64_t value = 0;
  if (!tryGetIntegerConstant(node, value)) return std::nullopt;
  return value;
}

// ---- Floating constants ------------------------------------------------------------------------------

namespace constant_evaluation_detail {

// Math.PI, Math.E and Math.TAU by their member name.
bool mathConstant(std::string_view member, double &value) {
  if (member == "PI") value = std::acos(-1.0);
  else if (member == "E") value = std::exp(1.0);
  else if (member == "TAU") value = std::acos(-1.0) + std::acos(-1.0);
  else return false;
  return true;
}

bool qualifiedMathConstant(std::string_view text, double &value) {
  for (std::string_view owner : {std::string_view("Math."), std::string_view("zolv.math.Math.")}) {
    if (text.starts_with(owner)) return mathConstant(text.substr(owner.size()), value);
  }
  return false;
}

// An INT_VALUE or FLOAT_VALUE token read as a double; false for other kinds.
// A ULong literal is read as its unsigned value (2^63 and above stay
// positive), not as the signed pattern parseIntegerLiteral gives.
bool floatingValueOfToken(const TokenPtr &token, double &value) {
  if (token->type == TokenTypes::INT_VALUE) {
    const std::int64_t bits = parseIntegerLiteral(token, token->text);
    value = numericLiteralTypeName(token->text) == "ULong" ? static_cast<double>(static_cast<std::uint64_t>(bits))
                                                           : static_cast<double>(bits);
    return true;
  }
  if (token->type == TokenTypes::FLOAT_VALUE) {
    value = floatingLiteralTextValue(token->text);
    return true;
  }
  return false;
}

bool identifierText(const AbstractNode *node, std::string_view &text) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(node);
  if (value == nullptr || !value->token || value->token->type != TokenTypes::IDENTIFIER) return false;
  text = value->token->text;
  return true;
}

bool operatorFloatingConstant(const OperatorExpressionNode &node, double &value) {
  const std::string &op = node.token->text;
  if (node.children.size() == 1) {
    if (op == "u-") {
      double operand = 0.0;
      if (!tryGetFloatingConstant(node.children[0].get(), operand)) return false;
      value = -operand;
      return true;
    }
    if (op == "u+") return tryGetFloatingConstant(node.children[0].get(), value);
    return false;
  }
  if (node.children.size() != 2) return false;
  std::string_view owner;
  std::string_view member;
  if (op == "." && identifierText(node.children[0].get(), owner) && identifierText(node.children[1].get(), member) &&
      (owner == "Math" || owner == "zolv.math.Math") && mathConstant(member, value)) {
    return true;
  }
  double a = 0.0;
  double b = 0.0;
  if (!tryGetFloatingConstant(node.children[0].get(), a)) return false;
  if (!tryGetFloatingConstant(node.children[1].get(), b)) return false;
  if (op == "+") value = a + b;
  else if (op == "-") value = a - b;
  else if (op == "*") value = a * b;
  else if (op == "/") {
    if (b == 0.0) return false;
    value = a / b;
  } else if (op == "**") value = std::pow(a, b);
  else return false;
  return true;
}

} // namespace constant_evaluation_detail

bool tryGetFloatingConstant(const AbstractNode *node, double &value) {
  namespace detail = constant_evaluation_detail;
  if (node == nullptr || !node->token) return false;
  if (dynamic_cast<const ValueExpressionNode *>(node) != nullptr) {
    const TokenPtr &token = node->token;
    if (token->type == TokenTypes::IDENTIFIER && detail::qualifiedMathConstant(token->text, value)) return true;
    if (detail::floatingValueOfToken(token, value)) return true;
    const TokenPtr constant = constantValueTokenOf(node);
    return constant && detail::floatingValueOfToken(constant, value);
  }
  if (const auto *op = dynamic_cast<const OperatorExpressionNode *>(node)) {
    return detail::operatorFloatingConstant(*op, value);
  }
  return false;
}

FloatSpecial floatSpecialLiteral(const AbstractNode *node) {
  if (node == nullptr || !node->token) return {};
  if (dynamic_cast<const ValueExpressionNode *>(node) != nullptr) {
    const std::string &text = node->token->text;
    if (text == "nan" || text == "nanf") return {1, text == "nanf"};
    if (text == "inf" || text == "inff") return {2, text == "inff"};
    return {};
  }
  if (dynamic_cast<const OperatorExpressionNode *>(node) != nullptr && node->token->text == "u-" &&
      node->children.size() == 1) {
    const AbstractNode *operand = node->children[0].get();
    if (dynamic_cast<const ValueExpressionNode *>(operand) != nullptr && operand->token &&
        (operand->token->text == "inf" || operand->token->text == "inff")) {
      return {3, operand->token->text == "inff"};
    }
  }
  return {};
}

// ---- Width-exact integer folding -------------------------------------------------------------------------

bool foldIntegerConstantOperation(std::string_view op, std::uint64_t a, std::uint64_t b, std::string_view typeName,
                                  std::string &out) {
  std::uint64_t result = 0;
  if (!constant_evaluation_detail::foldIntegerBits(op, a, b, typeName, result)) return false;
  const int width = integerTypeBitWidthForIr(simpleTypeName(typeName));
  const bool isUnsigned = isUnsignedIntegerTypeName(typeName);
  // The decimal text in the type's signedness.
  out = isUnsigned ? std::to_string(result) : std::to_string(wrapToSignedBits(result, static_cast<std::uint32_t>(width)));
  return true;
}

bool isExactFloatLiteral(const AbstractNode *node) {
  if (dynamic_cast<const ValueExpressionNode *>(node) == nullptr || !node->token) return false;
  if (node->token->type != TokenTypes::FLOAT_VALUE) return false;
  std::string text = node->token->text;
  std::erase(text, '_');
  if (text.empty()) return false;
  if (text.back() == 'F' || text.back() == 'f') return true;
  if (text.back() == 'j' || text.back() == 'J') return false;
  double value = 0.0;
  try {
    value = floatingLiteralTextValue(text);
  } catch (const std::exception &) {
    return false;
  }
  // A finite value beyond Float's range has no Float (and converting it is undefined).
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) return false;
  return static_cast<double>(static_cast<float>(value)) == value;
}

// ---- The identifier an expression is about ----------------------------------------------------------------

bool plainIdentifierName(const AbstractNode *node, std::string &name) {
  if (dynamic_cast<const ValueExpressionNode *>(node) == nullptr || !node->token) return false;
  if (node->token->type != TokenTypes::IDENTIFIER || node->token->text.find('.') != std::string::npos) return false;
  name = node->token->text;
  return true;
}

bool variableNameOfExpression(const AbstractNode *node, std::string &name) {
  if (node == nullptr || !node->token) return false;
  if (dynamic_cast<const ValueExpressionNode *>(node) != nullptr) {
    if (node->token->type != TokenTypes::IDENTIFIER) return false;
    name = node->token->text;
    return true;
  }
  if (dynamic_cast<const CallableExpressionNode *>(node) != nullptr) {
    if (node->token->type != TokenTypes::IDENTIFIER || !node->children.empty()) return false;
    name = node->token->text;
    return true;
  }
  if (dynamic_cast<const OperatorExpressionNode *>(node) != nullptr && node->children.size() == 1) {
    static constexpr std::string_view operators[] = {"+", "-", "u+", "u-", "u~", "++", "--"};
    for (std::string_view op : operators) {
      if (node->token->text == op) return variableNameOfExpression(node->children[0].get(), name);
    }
  }
  return false;
}

} // namespace zolv::compiler
