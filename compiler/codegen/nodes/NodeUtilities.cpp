/*
 * Answers small questions about expression nodes from their tokens alone and builds integer
 * literal nodes. Nothing here looks a name up or changes the node it is given, so the answers rest
 * on spelling.
 */
#include "compiler/codegen/nodes/NodeUtilities.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/ConstantFolding.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"

namespace zolv::compiler {

bool booleanLiteralValue(const std::shared_ptr<AbstractNode> &expression, bool &value) {
  const auto *node = dynamic_cast<const ValueExpressionNode *>(expression.get());
  if (node == nullptr || !node->isLiteral || !node->token || node->token->type != TokenTypes::KEYWORD) return false;
  if (node->token->text == "true") {
    value = true;
    return true;
  }
  if (node->token->text == "false") {
    value = false;
    return true;
  }
  return false;
}

// A name beginning with '_' or a lower-case letter names a variable or a
// package, never a type.
bool tokenNamesType(const AbstractNode &node) {
  // Only the part after the last dot is judged: "a.b.Widget" gives "Widget" and true,
  // "Widget.size" gives "size" and false. A text ending in a dot leaves nothing and is false.
  if (!node.token || node.token->text.empty()) return false;
  std::string_view text = node.token->text;
  if (const std::size_t dot = text.rfind('.'); dot != std::string_view::npos) text.remove_prefix(dot + 1);
  if (text.empty()) return false;
  const char first = text.front();
  return first != '_' && !(first >= 'a' && first <= 'z');
}

std::shared_ptr<ValueExpressionNode> makeIntegerLiteralNode(const AbstractNode &node, const std::string &text) {
  return std::make_shared<ValueExpressionNode>(node.context, makeSyntheticToken(node.token, TokenTypes::INT_VALUE, text));
}

} // namespace zolv::compiler
