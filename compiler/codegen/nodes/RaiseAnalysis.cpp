/*
 * Walks an expression tree and answers whether its evaluation may leave an error pending.
 * expressionMayRaise sorts a node by its kind and hands operators to operatorMayRaise, which asks
 * expressionMayRaise about operands in turn, so the two recurse down the tree. Operator rules rest
 * on inferred static types, and an operator or node kind that no rule covers counts as raising. A
 * wrong yes costs a needless test, while a wrong no lets generated code run on with an error
 * pending, so a new case should start as yes.
 */
#include "compiler/codegen/nodes/RaiseAnalysis.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"

#include <array>
#include <string_view>

namespace zolv::compiler {

namespace raiseanalysis {

bool anyChildMayRaise(const AbstractNode &node) {
  for (const auto &child : node.children)
    if (expressionMayRaise(child)) return true;
  return false;
}

// A node that is not an expression gives an empty name. That matches no scalar name, so the
// operator rules then answer yes. Inference itself may throw CompilerException, which
// textOperatorMayRaise catches.
std::string inferredType(const std::shared_ptr<AbstractNode> &node) {
  const auto expression = std::dynamic_pointer_cast<ExpressionNode>(node);
  return expression ? inferExpressionType(expression) : std::string();
}

// A numeric, Boolean or character value itself, not an array or a class.
bool isPrimitiveScalarTypeName(std::string_view typeName) {
  // Only the leading five characters go: "zolv.Int" matches as "Int", but "zolv.math.Int" becomes
  // "math.Int" and matches nothing.
  if (typeName.starts_with("zolv.")) typeName.remove_prefix(5);
  static constexpr std::array<std::string_view, 13> kScalars = {
      "Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Float", "Double", "Boolean", "Char", "CodeUnit"};
  for (std::string_view scalar : kScalars)
    if (typeName == scalar) return true;
  return false;
}

// Both names are in the scalar list too, so passing isPrimitiveScalarTypeName does not rule out
// work on text.
bool isCharacterTypeName(std::string_view typeName) {
  if (typeName.starts_with("zolv.")) typeName.remove_prefix(5);
  return typeName == "Char" || typeName == "CodeUnit";
}

bool operatorMayRaise(const OperatorExpressionNode &node) {
  if (!node.token) return true;
  const std::string &op = node.token->text;
  const auto &operands = node.children;
  // This must come before the scalar rule below. Char + Int has two primitive scalar operands and
  // would pass there as harmless, although the "+" joins text and can raise.
  if (textOperatorMayRaise(node)) return true;
  if (op == "[]") {
    return !(operands.size() == 2 && std::dynamic_pointer_cast<ExpressionNode>(operands[0]) &&
             isPrimitiveArrayExpression(operands[0]) && !expressionMayRaise(operands[1]));
  }
  if (op == "++" || op == "--") {
    if (operands.size() != 1) return true;
    return !(isPlainIdentifierExpression(operands[0]) || isNumericElementTypeName(inferredType(operands[0])));
  }
  if (op == "/" || op == "//" || op == "%") {
    if (operands.size() != 2) return true;
    for (const auto &operand : operands)
      if (!std::dynamic_pointer_cast<ExpressionNode>(operand) || !isNumericElementTypeName(inferredType(operand)))
        return true;
    return expressionMayRaise(operands[0]) || expressionMayRaise(operands[1]);
  }
  static constexpr std::array<std::string_view, 17> kChecked = {
      "+", "-", "*", "==", "!=", "<", "<=", ">", ">=", "and", "or", "not", "&", "|", "^", "<<", ">>"};
  // An operator in the list is decided inside the loop at its match; one outside it falls through
  // to the final yes.
  for (std::string_view checked : kChecked) {
    if (op != checked) continue;
    // On anything but primitive scalars the operator is a method (a class's
    // operator, an NDArray's element-wise form, a String's join) that may
    // raise.
    for (const auto &operand : operands)
      if (!std::dynamic_pointer_cast<ExpressionNode>(operand) || !isPrimitiveScalarTypeName(inferredType(operand)))
        return true;
    return anyChildMayRaise(node);
  }
  return true;
}

}  // namespace raiseanalysis

bool isFailingOperator(std::string_view op) {
  return op == "/" || op == "//" || op == "%" || op == "<<" || op == ">>" || op == "[]";
}

// For "+" a character on either side is enough: Char + String gives yes, String + String no. For
// "*" only the left type counts, which is why the node form passes an empty right type without
// inferring it. The prefix is removed here for the String comparison; isCharacterTypeName removes
// it for itself.
bool textOperatorMayRaise(std::string_view op, std::string_view leftType, std::string_view rightType) {
  if (op == "+") return raiseanalysis::isCharacterTypeName(leftType) || raiseanalysis::isCharacterTypeName(rightType);
  if (leftType.starts_with("zolv.")) leftType.remove_prefix(5);
  return op == "*" && (leftType == "String" || raiseanalysis::isCharacterTypeName(leftType));
}

bool textOperatorMayRaise(const AbstractNode &node) {
  if (dynamic_cast<const OperatorExpressionNode *>(&node) == nullptr || !node.token || node.children.size() != 2)
    return false;
  const std::string &op = node.token->text;
  if (op != "+" && op != "*") return false;
  // An operand that does not type here is reported when the body is
  // generated.
  try {
    const std::string left = raiseanalysis::inferredType(node.children[0]);
    return textOperatorMayRaise(op, left, op == "+" ? raiseanalysis::inferredType(node.children[1]) : std::string());
  } catch (const CompilerException &) {
    return false;
  }
}

// The casts run from specific to general. Value, operator and call nodes are handled before the
// plain ExpressionNode test, which would otherwise judge them by their children alone and miss
// what the node itself can raise. A null expression evaluates nothing and gives no.
bool expressionMayRaise(const std::shared_ptr<AbstractNode> &expression) {
  if (!expression) return false;
  if (const auto *value = dynamic_cast<const ValueExpressionNode *>(expression.get())) {
    if (!value->token) return true;
    if (value->isLiteral) return false;
    switch (value->token->type) {
    case TokenTypes::KEYWORD:
      // Of the keywords that are not marked as literals, null alone is known not to raise.
      return value->token->text != "null";
    case TokenTypes::IDENTIFIER:
      // A plain name such as count gives no; a dotted one such as a.count gives yes.
      return value->token->text.find('.') != std::string::npos;
    default:
      return true;
    }
  }
  if (const auto *op = dynamic_cast<const OperatorExpressionNode *>(expression.get()))
    return raiseanalysis::operatorMayRaise(*op);
  if (dynamic_cast<const CallableExpressionNode *>(expression.get())) return true;
  if (dynamic_cast<const ExpressionNode *>(expression.get())) return raiseanalysis::anyChildMayRaise(*expression);
  return true;
}

// The token type is tested as well as the node kind, because a value node may also hold a literal
// or a keyword. A dotted name is refused, so callers may use the token text directly as a local's
// name.
bool isPlainIdentifierExpression(const std::shared_ptr<AbstractNode> &expression) {
  if (!expression || !expression->token) return false;
  const bool isValue = dynamic_cast<const ValueExpressionNode *>(expression.get()) != nullptr;
  const bool isBareCall =
      dynamic_cast<const CallableExpressionNode *>(expression.get()) != nullptr && expression->children.empty();
  return (isValue || isBareCall) && expression->token->type == TokenTypes::IDENTIFIER &&
         expression->token->text.find('.') == std::string::npos;
}

// A null statement gives no, since the failed cast ends the condition before the token is read.
bool isAssertionCallStatement(const std::shared_ptr<AbstractNode> &statement) {
  if (!dynamic_cast<const ExpressionNode *>(statement.get()) || !statement->token ||
      statement->token->type != TokenTypes::IDENTIFIER)
    return false;
  std::string_view name = statement->token->text;
  // Keeps what follows the last dot, so "test.assertTrue" is compared as "assertTrue" and the
  // qualifier is not checked.
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
  return name == "assertTrue" || name == "assertFalse" || name == "assertFails" || name == "assertThrows" ||
         name == "assertEquals";
}

// Anything but the two recognised callees gives yes, as does a null initializer. The comprehension
// case asks the current emission context about buffers, so the answer holds only while the
// enclosing function is being generated and after the buffer is registered.
bool listInitializerMayRaise(const std::shared_ptr<AbstractNode> &initializer) {
  if (!dynamic_cast<const CallableExpressionNode *>(initializer.get()) || !initializer->token) return true;
  const std::string &callee = initializer->token->text;
  const auto &parts = initializer->children;
  if (callee == "__zolv_list_literal__") return raiseanalysis::anyChildMayRaise(*initializer);
  if (callee == "__zolv_list_comprehension__" && (parts.size() == 3 || parts.size() == 4)) {
    const bool buffered = isPlainIdentifierExpression(parts[0]) &&
                          currentILGenContext().hasPrimitiveBuffer(parts[0]->token->text);
    // The fourth part is optional, so the size is tested before parts[3] is read.
    return !(buffered && !expressionMayRaise(parts[2]) && (parts.size() == 3 || !expressionMayRaise(parts[3])));
  }
  return true;
}

// The isCall flag keeps a mere mention of the name eval from counting. The search stops at the
// first match.
bool usesEvalOrCompile(const std::shared_ptr<AbstractNode> &node) {
  if (!node) return false;
  if (dynamic_cast<const CallableExpressionNode *>(node.get()) && node->token && node->token->isCall &&
      (node->token->text == "eval" || node->token->text == "compile"))
    return true;
  for (const auto &child : node->children)
    if (usesEvalOrCompile(child)) return true;
  return false;
}

// An empty element name means that the type is not an array. Boolean is asked for separately
// because the numeric test is not relied on to cover it.
bool isPrimitiveArrayExpression(const std::shared_ptr<AbstractNode> &expression) {
  if (!expression) return false;
  const std::string element = arrayElementTypeName(raiseanalysis::inferredType(expression));
  if (element.empty()) return false;
  return isNumericElementTypeName(element) || elementTypeSimpleName(element) == "Boolean";
}

} // namespace zolv::compiler
