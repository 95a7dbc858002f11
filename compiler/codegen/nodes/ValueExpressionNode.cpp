/*
 * Builds the leaf nodes of the tree and settles at construction, from the token alone, whether
 * each is a literal. Nothing here recomputes the flag if the token is changed later.
 */
#include "compiler/codegen/nodes/ValueExpressionNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zolv::compiler {

namespace {

constexpr std::array<std::string_view, 7> literalKeywords = {"true", "false", "null", "nan", "nanf", "inf", "inff"};

} // namespace

bool isLiteralToken(const Token &token) {
  // A KEYWORD outside the list is no literal; it never reaches the type test below.
  if (token.type == TokenTypes::KEYWORD) {
    return std::find(literalKeywords.begin(), literalKeywords.end(), token.text) != literalKeywords.end();
  }
  return isLiteralTokenType(token.type);
}

// The parameter has been moved into the base by then, so the flag is read from this->token, which
// must not be null.
ValueExpressionNode::ValueExpressionNode(std::shared_ptr<Context> context, TokenPtr token)
    : ExpressionNode(std::move(context), std::move(token)), isLiteral(isLiteralToken(*this->token)) {}

ValueExpressionNode::~ValueExpressionNode() = default;

std::shared_ptr<AbstractNode> ValueExpressionNode::foldConstants() { return nullptr; }

ILValue ValueExpressionNode::generateILValueImpl() { raiseCodeGenerationUnavailable(token); }

std::shared_ptr<ValueExpressionNode> makeValueNode(std::shared_ptr<Context> context, TokenPtr token) {
  return std::make_shared<ValueExpressionNode>(std::move(context), std::move(token));
}

} // namespace zolv::compiler
