#include "compiler/codegen/expressions/ObjectArithmeticTypes.h"

#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/context/TypeNameGrammar.h"

#include <array>
#include <string_view>

namespace zolv::compiler {

namespace object_arithmetic_detail {

// The numbers the lowering reads beside an Object operand with a known result.
bool isPlainNumberName(std::string_view simple) {
  static constexpr std::array<std::string_view, 10> names = {"Byte", "SByte", "Short", "UShort", "Int",
                                                             "UInt", "Long",  "ULong", "Float",  "Double"};
  for (std::string_view name : names) {
    if (simple == name) return true;
  }
  return false;
}

bool isFloatingName(std::string_view simple) { return simple == "Double" || simple == "Float"; }

// The operand's simple type name; an operand that is such arithmetic itself
// counts as a held number (objectLike) of the type it computes in.
std::string operandType(const std::shared_ptr<ExpressionNode> &operand, bool &objectLike) {
  if (!operand) return {};
  if (std::string computed = objectArithmeticResultType(operand); !computed.empty()) {
    objectLike = true;
    return computed;
  }
  const std::string simple = simpleTypeName(inferExpressionType(operand));
  if (simple == "Object") objectLike = true;
  return simple;
}

} // namespace object_arithmetic_detail

namespace oad = object_arithmetic_detail;

std::string objectArithmeticResultType(const std::shared_ptr<ExpressionNode> &expression) {
  const auto *node = dynamic_cast<const OperatorExpressionNode *>(expression.get());
  if (node == nullptr || !node->token || node->children.size() != 2) return {};
  const std::string &op = node->token->text;
  if (op != "+" && op != "-" && op != "*" && op != "/" && op != "//" && op != "%" && op != "**") return {};
  if (const std::string typed = inferExpressionType(expression); !typed.empty() && simpleTypeName(typed) != "Object") {
    return {};
  }
  bool objectLike = false;
  const std::string left =
      oad::operandType(std::dynamic_pointer_cast<ExpressionNode>(node->children[0]), objectLike);
  const std::string right =
      oad::operandType(std::dynamic_pointer_cast<ExpressionNode>(node->children[1]), objectLike);
  if (!objectLike) return {};
  const auto fits = [](const std::string &simple) { return simple == "Object" || oad::isPlainNumberName(simple); };
  if (!fits(left) || !fits(right)) return {};
  if (op == "/" || oad::isFloatingName(left) || oad::isFloatingName(right)) return "Double";
  // An Object operand is read as a Long; the other is promoted with it.
  return numericPromotionType(left == "Object" ? "Long" : left, right == "Object" ? "Long" : right);
}

} // namespace zolv::compiler
