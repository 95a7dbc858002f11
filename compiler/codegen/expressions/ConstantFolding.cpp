/*
 * Replaces expressions over literals with literal nodes in the syntax tree, emitting no IR.
 * foldOperatorExpression and foldCallExpression first fold their children through
 * foldChildrenInPlace, so literals travel from the leaves upward. A returned node takes the place
 * of the old one in its parent, and null leaves the old one there. Numeric results travel as text:
 * they are formatted, given a type suffix where one is needed, and wrapped in a synthetic token,
 * so that text must carry the type. One side effect reaches beyond the tree: an add call may
 * refine the recorded type of a list variable in the context, which then clears the thread's type
 * query caches.
 */
#include "compiler/codegen/expressions/ConstantFolding.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/NodeUtilities.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/TreeWalkers.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/NumericOrder.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "compiler/sources/ClassLoader.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace zolv::compiler {

namespace constant_folding_detail {

constexpr std::string_view notSupportedForConstants = "operator not supported for these constant operands";

bool isOneOf(std::string_view op, std::initializer_list<std::string_view> operators) {
  for (std::string_view candidate : operators) {
    if (op == candidate) return true;
  }
  return false;
}

bool isComparison(std::string_view op) { return isOneOf(op, {"==", "!=", "<", "<=", ">", ">="}); }

// The result is borrowed from the node's shared pointer and has a token, so callers read the token
// without another check.
const ValueExpressionNode *literalOperand(const std::shared_ptr<AbstractNode> &node) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(node.get());
  return value != nullptr && value->isLiteral && value->token ? value : nullptr;
}

// A numeric literal from its text: INT_VALUE unless it holds '.', 'e' or 'E'.
std::shared_ptr<AbstractNode> numericLiteral(const AbstractNode &at, std::string text) {
  // The text alone decides the token type. Callers rule out infinities and NaN beforehand, since
  // "inf" and "nan" hold none of these characters and would be typed as integers.
  const bool floating = text.find_first_of(".eE") != std::string::npos;
  return std::make_shared<ValueExpressionNode>(
      at.context, makeSyntheticToken(at.token, floating ? TokenTypes::FLOAT_VALUE : TokenTypes::INT_VALUE, std::move(text)));
}

// A folded double as literal text: ".0" where the text would read as an integer.
std::string floatingLiteralText(double value) {
  // 6 / 2 formats as "3" and becomes "3.0", which keeps the floating type; "1e+20" already has an
  // exponent and stays as it is.
  std::string text = formatFoldedDouble(value);
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

// The new token keeps nothing of the promoted type but its text, so a sum of 5 typed Long must be
// written "5L". Int is the type without a suffix.
std::string integerSuffix(std::string_view type) {
  if (type == "Long") return "L";
  if (type == "UInt") return "u";
  if (type == "ULong") return "lu";
  return "";
}

bool isFoldableIntegerType(std::string_view type) { return isOneOf(type, {"Int", "Long", "UInt", "ULong"}); }

// Both values go in as NumericValue with their own signedness, without first being converted to
// the promoted type.
std::int32_t compareLiterals(const AbstractNode *left, const AbstractNode *right) {
  return runtime::compareNumericValues(numericLiteralValue(left), numericLiteralValue(right));
}

// Two INT_VALUE literals.
std::shared_ptr<AbstractNode> foldIntegerLiterals(const OperatorExpressionNode &node, const ValueExpressionNode &left,
                                                  const ValueExpressionNode &right) {
  const std::string &op = node.token->text;
  const std::string leftType = numericLiteralTypeName(left.token->text);
  const std::string rightType = numericLiteralTypeName(right.token->text);
  const std::string type = numericPromotionType(leftType, rightType);
  // Null here and below leaves the operator node in the tree, to be lowered like any other
  // expression.
  if (!isFoldableIntegerType(type)) return nullptr;
  const std::int64_t a = integerLiteralValue(left);
  const std::int64_t b = integerLiteralValue(right);
  if (op == "/") {
    // Division of two integers gives a floating literal: 7 / 2 becomes 3.5. Each operand is read
    // at the width of its own type, not of the promoted one.
    const double quotient = integerConstantAsDouble(a, leftType) / integerConstantAsDouble(b, rightType);
    if (!std::isfinite(quotient)) return nullptr;
    return numericLiteral(node, floatingLiteralText(quotient));
  }
  // Comparisons branch off here because foldIntegerConstantOperation handles arithmetic operators
  // only.
  if (isComparison(op)) return makeBooleanLiteralNode(node, comparisonHolds(compareLiterals(&left, &right), op));
  std::string text;
  if (!foldIntegerConstantOperation(op, static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b), type, text)) {
    return nullptr;
  }
  return numericLiteral(node, text + integerSuffix(type));
}

// The type a literal operand contributes to promotion.
std::string literalNumericType(const ValueExpressionNode &literal) {
  // A token other than FLOAT_VALUE is read as integer text, so the operands must have been checked
  // to be numbers.
  return literal.token->type == TokenTypes::FLOAT_VALUE ? floatingLiteralTypeName(literal.token->text)
                                                        : numericLiteralTypeName(literal.token->text);
}

double literalAsDouble(const ValueExpressionNode &literal) {
  if (literal.token->type == TokenTypes::FLOAT_VALUE) return floatingLiteralTextValue(literal.token->text);
  return integerConstantAsDouble(integerLiteralValue(literal), numericLiteralTypeName(literal.token->text));
}

// At least one FLOAT_VALUE literal. A Float result (both operands Float or
// an integer and a Float) is rounded to single precision and keeps the
// suffix; floor division and results that are not finite stay for run time.
std::shared_ptr<AbstractNode> foldFloatingLiterals(const OperatorExpressionNode &node, const ValueExpressionNode &left,
                                                   const ValueExpressionNode &right) {
  const std::string &op = node.token->text;
  if (isComparison(op)) {
    // An integer against a floating value is compared through NumericValue, not as two doubles:
    // 9007199254740993 converted to double rounds to 9007199254740992 and could then equal a value
    // it differs from.
    if (left.token->type == TokenTypes::INT_VALUE || right.token->type == TokenTypes::INT_VALUE) {
      return makeBooleanLiteralNode(node, comparisonHolds(compareLiterals(&left, &right), op));
    }
    const double l = literalAsDouble(left);
    const double r = literalAsDouble(right);
    // Order 2 stands for unordered. With a NaN operand comparisonHolds gives true for "!=" and
    // false for the five other operators.
    const std::int32_t order = std::isnan(l) || std::isnan(r) ? 2 : (l < r ? -1 : (l > r ? 1 : 0));
    return makeBooleanLiteralNode(node, comparisonHolds(order, op));
  }
  if (op == "//") return nullptr;
  const double l = literalAsDouble(left);
  const double r = literalAsDouble(right);
  double result = 0.0;
  if (op == "+") result = l + r;
  else if (op == "-") result = l - r;
  else if (op == "*") result = l * r;
  else if (op == "**") result = std::pow(l, r);
  else if (op == "/" || op == "%") {
    // The test also matches negative zero.
    if (r == 0.0) return nullptr;
    // fmod gives the remainder the sign of the dividend: -7.5 % 2.0 folds to -1.5.
    result = op == "/" ? l / r : std::fmod(l, r);
  } else {
    return nullptr;
  }
  if (!std::isfinite(result)) return nullptr;
  if (numericPromotionType(literalNumericType(left), literalNumericType(right)) == "Float") {
    // The operation runs in double and is rounded to single precision once, at the end. A result
    // such as 1e39 is finite as a double but not as a float, so finiteness is tested a second
    // time.
    const float single = static_cast<float>(result);
    if (!std::isfinite(single)) return nullptr;
    // The digits are those of the rounded value: a single precision 0.1 is written
    // "0.10000000149011612f", and 1.5f + 1.5f gives "3.0f".
    std::string text = formatFoldedDouble(static_cast<double>(single));
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return numericLiteral(node, text + "f");
  }
  return numericLiteral(node, floatingLiteralText(result));
}

bool isTextLiteral(const ValueExpressionNode &literal) {
  const TokenTypes type = literal.token->type;
  return type == TokenTypes::STRING || type == TokenTypes::CHAR || type == TokenTypes::CODE_UNIT;
}

// The checks run from errors to folds: operand count, zero divisor, then the literal pairs. The
// count must come first because the later steps index both children directly.
std::shared_ptr<AbstractNode> foldNumericOperator(OperatorExpressionNode &node) {
  const std::string &op = node.token->text;
  // Two operands.
  if (node.children.size() != 2) {
    throw CompilerException(node.token, "Binary operator '" + op + "' requires two operands",
                            CompilerException::SyntaxErrorKind);
  }
  // A constant zero divisor, whatever the dividend.
  if (op == "//") {
    // The divisor may be any constant expression, not just a literal, and the dividend is not
    // looked at: x // 0 is refused although x is unknown. This is why the test precedes the search
    // for two literals.
    std::int64_t divisor = 1;
    if (tryGetIntegerConstant(node.children[1].get(), divisor) && divisor == 0) throwZeroDivisionConstant(node.token);
  } else if (op == "/" || op == "%") {
    // Reading the divisor as a floating constant covers both 0 and 0.0.
    double divisor = 1.0;
    if (tryGetFloatingConstant(node.children[1].get(), divisor) && divisor == 0.0) throwZeroDivisionConstant(node.token);
  }
  // Two literals, neither imaginary.
  const ValueExpressionNode *left = literalOperand(node.children[0]);
  const ValueExpressionNode *right = literalOperand(node.children[1]);
  if (left == nullptr || right == nullptr) return nullptr;
  for (const ValueExpressionNode *operand : {left, right}) {
    // Imaginary literals share the token types of real numbers and are told apart by their text,
    // so they must leave before the numeric folds read them as real values.
    const TokenTypes type = operand->token->type;
    if ((type == TokenTypes::INT_VALUE || type == TokenTypes::FLOAT_VALUE) && isImaginaryLiteralText(operand->token->text)) {
      return nullptr;
    }
  }
  // Two integer literals.
  if (left->token->type == TokenTypes::INT_VALUE && right->token->type == TokenTypes::INT_VALUE) {
    return foldIntegerLiterals(node, *left, *right);
  }
  // A literal that is no number. Texts are joined, repeated and compared
  // at run time; every other kind has no meaning here.
  const auto numeric = [](const ValueExpressionNode &literal) {
    return literal.token->type == TokenTypes::INT_VALUE || literal.token->type == TokenTypes::FLOAT_VALUE;
  };
  if (!numeric(*left) || !numeric(*right)) {
    if (isTextLiteral(*left) || isTextLiteral(*right)) return nullptr;
    throw CompilerException(node.token, std::string(notSupportedForConstants), CompilerException::TypeErrorKind);
  }
  // At least one floating literal.
  return foldFloatingLiterals(node, *left, *right);
}

// Matches the receiver by its spelling, either the short or the qualified name; nothing is
// resolved here.
bool isMathReceiver(const std::shared_ptr<AbstractNode> &node) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(node.get());
  return value != nullptr && value->token && value->token->type == TokenTypes::IDENTIFIER &&
         (value->token->text == "Math" || value->token->text == "zolv.math.Math");
}

// A list variable declared without element type takes the type of what its
// first add call appends.
void refineUntypedListVariable(CallableExpressionNode &node) {
  // Applies to a call spelled like xs.add(value) with exactly one argument that is not a tuple.
  // With xs declared as a bare ArrayList and an Int argument, the variable becomes
  // zolv.collections.ArrayList<Int>.
  const std::vector<CallArgument> arguments = normalizeNamedArguments(node.children);
  if (arguments.size() != 1 || !arguments[0].value) return;
  const auto *tuple = dynamic_cast<const OperatorExpressionNode *>(arguments[0].value.get());
  if (tuple != nullptr && tuple->token && tuple->token->text == ",") return;
  const std::vector<std::string> parts = splitQualifiedName(node.token->text);
  if (parts.size() != 2 || parts[1] != "add") return;
  const std::string declared = node.context->variableType(parts[0]);
  if (declared.empty() || ClassLoader::resolveTypeName(declared, node.context, node.token) != "zolv.collections.ArrayList") {
    return;
  }
  // Three lookups for an element type that the declaration already has. A type refined by an
  // earlier add carries its argument too, so later adds do not replace it.
  if (!genericArgumentText(declared).empty()) return;
  if (!genericPrimitiveArgumentName(declared).empty()) return;
  std::vector<std::string> instanceArguments;
  if (ClassLoader::genericInstanceArguments(declared, instanceArguments) && !instanceArguments.empty() &&
      !instanceArguments[0].empty()) {
    return;
  }
  // The normalised argument is the value of a named one.
  const std::shared_ptr<ExpressionNode> &argument = arguments[0].value;
  std::string element = inferExpressionType(argument);
  if (element.empty() || element == "Object" || element == "zolv.Object") {
    // When inference yields nothing better than Object, a call whose name starts with an ASCII
    // capital is taken as a construction: for xs.add(Point(1)) the element type is Point.
    const auto *call = dynamic_cast<const CallableExpressionNode *>(argument.get());
    if (call != nullptr && call->token && call->token->type == TokenTypes::IDENTIFIER && !call->token->text.empty() &&
        call->token->text.front() >= 'A' && call->token->text.front() <= 'Z') {
      element = call->token->text;
    }
  }
  if (element.empty() || element == "Void" || element == "Object" || element == "zolv.Object") return;
  node.context->setVariableType(parts[0], "zolv.collections.ArrayList<" + element + ">");
  // Clearing must follow the change of type, since cached answers may rest on the variable's
  // former type.
  clearThreadTypeQueryCaches();
}

} // namespace constant_folding_detail

namespace cfd = constant_folding_detail;

std::string formatFoldedDouble(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  // Seventeen significant digits let a double survive the round trip through text: 0.1 becomes
  // "0.10000000000000001". The longest such text has 24 characters, well inside the buffer.
  const int length = std::snprintf(buffer, sizeof buffer, "%.*g", 17, value);
  if (length <= 0) throw std::runtime_error("formatFoldedDouble: empty text");
  return std::string(buffer, static_cast<std::size_t>(length));
}

void throwZeroDivisionConstant(const TokenPtr &token) {
  throw CompilerException(token, "Division by zero constant", CompilerException::SyntaxErrorKind,
                          "ZeroDivisionSyntaxError");
}

double integerConstantAsDouble(std::int64_t value, std::string_view typeName) {
  const int width = integerTypeBitWidthForIr(simpleTypeName(typeName));
  if (width == 0) return static_cast<double>(value);
  // Width 64 needs its own case because shifting a 64-bit value by 64 is undefined. For a 32-bit
  // type the mask keeps the low half: 4294967295 then reads as -1.0 when signed and as
  // 4294967295.0 when unsigned.
  const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  const std::uint64_t bits = static_cast<std::uint64_t>(value) & mask;
  if (isUnsignedIntegerTypeName(typeName)) return static_cast<double>(bits);
  return static_cast<double>(wrapToSignedBits(bits, static_cast<std::uint32_t>(width)));
}

runtime::NumericValue numericLiteralValue(const AbstractNode *node) {
  if (node == nullptr || !node->token) return runtime::NumericValue::fromSigned(0);
  if (node->token->type == TokenTypes::FLOAT_VALUE) {
    return runtime::NumericValue::fromDouble(floatingLiteralTextValue(node->token->text));
  }
  const std::int64_t value = integerLiteralValue(*node);
  // An unsigned literal above the signed maximum is held as a negative std::int64_t; the cast
  // restores it, so bits read as -1 become 18446744073709551615.
  if (isUnsignedIntegerTypeName(numericLiteralTypeName(node->token->text))) {
    return runtime::NumericValue::fromUnsigned(static_cast<std::uint64_t>(value));
  }
  return runtime::NumericValue::fromSigned(value);
}

// The tests are for exact values, so a comparison must be normalised to -1, 0, 1 or 2; a raw
// difference such as -5 would satisfy "!=" alone.
bool comparisonHolds(std::int32_t comparison, std::string_view op) {
  if (op == "==") return comparison == 0;
  if (op == "!=") return comparison != 0;
  if (op == "<") return comparison == -1;
  if (op == "<=") return comparison == -1 || comparison == 0;
  if (op == ">") return comparison == 1;
  return comparison == 0 || comparison == 1;
}

double positiveInfinity() { return std::numeric_limits<double>::infinity(); }

// A smaller first value is swapped by the first round: (12, 18) goes to (18, 12), (12, 6) and (6,
// 0), giving 6.
std::uint64_t gcdUnsigned(std::uint64_t a, std::uint64_t b) {
  while (b != 0) {
    const std::uint64_t rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

std::int64_t gcdAtWidth(const std::vector<std::int64_t> &values, std::string_view type) {
  const bool isSigned = type == "Int" || type == "Long";
  const auto magnitude = [&](std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    // Negating on the unsigned bits avoids the signed overflow that the smallest 64-bit value
    // would cause.
    return isSigned && value < 0 ? ~bits + 1 : bits;
  };
  // Zero is the neutral start, as gcdUnsigned(0, b) is b; an empty list therefore gives 0.
  std::uint64_t result = 0;
  for (const std::int64_t value : values) result = gcdUnsigned(result, magnitude(value));
  // The magnitude 2147483648 does not fit a signed 32-bit Int and wraps to -2147483648 here.
  if (type == "Int") return static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
  if (type == "UInt") return static_cast<std::uint32_t>(result);
  return static_cast<std::int64_t>(result);
}

std::shared_ptr<AbstractNode> foldGcdLiterals(const std::shared_ptr<Context> &context, const TokenPtr &at,
                                              const std::vector<std::shared_ptr<AbstractNode>> &arguments) {
  if (arguments.empty()) return nullptr;
  std::string type;
  // Every argument is checked before a value is read, since integerLiteralValue raises an error
  // for other tokens. There is no promotion: an Int beside a Long leaves the call unfolded.
  for (const auto &argument : arguments) {
    const ValueExpressionNode *literal = cfd::literalOperand(argument);
    if (literal == nullptr || literal->token->type != TokenTypes::INT_VALUE) return nullptr;
    const std::string own = numericLiteralTypeName(literal->token->text);
    if (!cfd::isFoldableIntegerType(own) || (!type.empty() && own != type)) return nullptr;
    type = own;
  }
  std::vector<std::int64_t> values;
  for (const auto &argument : arguments) values.push_back(integerLiteralValue(*argument));
  const std::int64_t result = gcdAtWidth(values, type);
  const bool isSigned = type == "Int" || type == "Long";
  if (isSigned && result < 0) return nullptr;
  // A ULong result of 2^63 or more is negative as std::int64_t, so it is printed through the
  // unsigned cast.
  const std::string digits = isSigned ? std::to_string(result) : std::to_string(static_cast<std::uint64_t>(result));
  auto token = makeSyntheticToken(at, TokenTypes::INT_VALUE, digits + cfd::integerSuffix(type));
  token->isCall = false;  // a literal, though made at the call's token
  return std::make_shared<ValueExpressionNode>(context, std::move(token));
}

// Each child folds its own subtree before it returns: in 1 + 2 * 3 the right operand is already
// the literal 6 when the addition is looked at, and the whole becomes 7.
void foldChildrenInPlace(AbstractNode &node) {
  for (auto &child : node.children) {
    if (!child) continue;
    if (std::shared_ptr<AbstractNode> folded = child->foldConstants()) child = std::move(folded);
  }
}

std::shared_ptr<AbstractNode> foldOperatorExpression(OperatorExpressionNode &node) {
  foldChildrenInPlace(node);
  if (!node.token) return nullptr;
  const std::string &op = node.token->text;
  const std::size_t count = node.children.size();
  bool a = false;
  bool b = false;
  // Boolean literals.
  if (op == "not" && count == 1 && booleanLiteralValue(node.children[0], a)) return makeBooleanLiteralNode(node, !a);
  // Both operands must be Boolean literals, so "false and x" is kept. This case has to precede the
  // numeric one, which also accepts "==" and "!=" but has no rule for Booleans.
  if (count == 2 && cfd::isOneOf(op, {"and", "or", "==", "!="}) && booleanLiteralValue(node.children[0], a) &&
      booleanLiteralValue(node.children[1], b)) {
    if (op == "and") return makeBooleanLiteralNode(node, a && b);
    if (op == "or") return makeBooleanLiteralNode(node, a || b);
    return makeBooleanLiteralNode(node, op == "==" ? a == b : a != b);
  }
  // The numeric operators ("+" and "-" with one operand are the unary
  // forms, which the lowering takes).
  if ((op == "+" || op == "-") && count == 1) return nullptr;
  if (cfd::isOneOf(op, {"+", "-", "%", "*", "/", "**", "//"}) || cfd::isComparison(op)) return cfd::foldNumericOperator(node);
  // Math.gcd over literals.
  if (op == "." && count == 2 && cfd::isMathReceiver(node.children[0])) {
    // Handles the form where "." joins the receiver and the call. The call child was folded first
    // but is still intact, because foldCallExpression recognises the qualified spellings and not a
    // bare "gcd".
    const auto *call = dynamic_cast<const CallableExpressionNode *>(node.children[1].get());
    if (call != nullptr && call->token && call->token->text == "gcd") {
      return foldGcdLiterals(node.context, node.token, call->children);
    }
  }
  return nullptr;
}

std::shared_ptr<AbstractNode> foldCallExpression(CallableExpressionNode &node) {
  foldChildrenInPlace(node);
  if (!node.token || !node.context) return nullptr;
  if (!node.token->isCall) return nullptr;
  const std::string &callee = node.token->text;
  if (callee == "Math.gcd" || callee == "zolv.math.Math.gcd") {
    // Arguments that do not qualify are no error: the call stays and control falls through.
    if (std::shared_ptr<AbstractNode> literal = foldGcdLiterals(node.context, node.token, node.children)) return literal;
  }
  // This changes the variable's recorded type, not the tree, so null is returned and the call
  // remains. The arguments are folded by now, so the element type is inferred from the folded
  // argument.
  cfd::refineUntypedListVariable(node);
  return nullptr;
}

} // namespace zolv::compiler
