#include "compiler/codegen/expressions/IntegerBounds.h"

#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/TypeNameGrammar.h"

#include <limits>

namespace zolv::compiler {

namespace integer_bounds_detail {

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();

// An undotted identifier value node: its name.
bool plainName(const std::shared_ptr<ExpressionNode> &expression, std::string &name) {
  return plainIdentifierName(expression.get(), name);
}

// The smallest value of an integer type (Long's for any other name).
std::int64_t smallestOfType(const std::string &type) {
  const std::optional<IntegerRange> range = integerTypeRange(simpleTypeName(type));
  return range ? range->minimum : smallest;
}

// The value as the type's width holds it.
std::int64_t wrappedToType(std::int64_t value, const std::string &type) {
  const std::string simple = simpleTypeName(type);
  const int width = integerTypeBitWidthForIr(simple);
  if (width == 0 || width == 64) return value;
  const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  const std::uint64_t bits = static_cast<std::uint64_t>(value) & mask;
  if (isUnsignedIntegerTypeName(simple)) return static_cast<std::int64_t>(bits);
  return wrapToSignedBits(bits, static_cast<std::uint32_t>(width));
}

std::int64_t clampedDifference(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? largest : smallest;
}

// The known minimum of an element read from a primitive buffer or an array fast path.
std::optional<std::int64_t> elementBound(const std::string &name) {
  const ILGenContext &context = currentILGenContext();
  PrimitiveBufferInfo buffer;
  if (context.lookupPrimitiveBuffer(name, buffer) && !buffer.objectMayExist && buffer.hasKnownMinimum &&
      !buffer.isFloatingPoint) {
    return buffer.knownMinimum;
  }
  ArrayFastPathInfo array;
  if (context.lookupArrayFastPath(name, array) && array.hasKnownMinimum && !array.isFloatingPoint) {
    return array.knownMinimum;
  }
  return std::nullopt;
}

} // namespace integer_bounds_detail

namespace ibd = integer_bounds_detail;

std::optional<std::int64_t> evaluateIntegerLowerBound(const std::shared_ptr<ExpressionNode> &expression) {
  // Nothing, or an exact constant: an operator's constant is the value
  // its type's width leaves (2147483647 + 1 between Ints is negative).
  if (!expression) return std::nullopt;
  const auto *node = dynamic_cast<const OperatorExpressionNode *>(expression.get());
  if (std::optional<std::int64_t> constant = optionalIntegerConstant(expression.get())) {
    if (node == nullptr) return constant;
    return ibd::wrappedToType(*constant, inferExpressionType(expression));
  }
  // A local: its recorded value, or 0 for an unsigned type.
  if (dynamic_cast<const ValueExpressionNode *>(expression.get()) != nullptr) {
    std::string name;
    if (!ibd::plainName(expression, name)) return std::nullopt;
    std::int64_t known = 0;
    if (currentILGenContext().tryGetKnownIntegerValue(name, known)) return known;
    if (isUnsignedIntegerTypeName(inferExpressionType(expression))) return 0;
    return std::nullopt;
  }
  // Operators. Arithmetic wraps at the operand width, so only what cannot
  // wrap keeps a bound: a constant subtracted from a bound that stays in
  // range, and the floor remainder and quotient; a sum, a product or a
  // negation of values known only from below can wrap past any bound.
  if (node == nullptr || !node->token) return std::nullopt;
  const std::string &op = node->token->text;
  const auto operand = [&](std::size_t index) { return std::dynamic_pointer_cast<ExpressionNode>(node->children[index]); };
  if (node->children.size() == 1) {
    if (op != "u+") return std::nullopt;
    return evaluateIntegerLowerBound(operand(0));
  }
  if (node->children.size() != 2) return std::nullopt;
  if (op == "[]") {
    std::string name;
    if (!ibd::plainName(operand(0), name)) return std::nullopt;
    return ibd::elementBound(name);
  }
  const std::optional<std::int64_t> left = evaluateIntegerLowerBound(operand(0));
  const std::optional<std::int64_t> right = evaluateIntegerLowerBound(operand(1));
  if (op == "-") {
    const std::optional<std::int64_t> constant = optionalIntegerConstant(node->children[1].get());
    if (!left || !constant || *constant < 0) return std::nullopt;
    const std::int64_t difference = ibd::clampedDifference(*left, *constant);
    if (difference < ibd::smallestOfType(inferExpressionType(expression))) return std::nullopt;
    return difference;
  }
  if (op == "%") return right && *right >= 1 ? std::optional<std::int64_t>(0) : std::nullopt;
  if (op == "//") return left && right && *left >= 0 && *right >= 1 ? std::optional<std::int64_t>(0) : std::nullopt;
  return std::nullopt;
}

} // namespace zolv::compiler
