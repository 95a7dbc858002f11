// The expression tree builder: a postfix token run becomes a tree of
// expression nodes, consumed from its end. Precedence was settled by the
// reader; the builder only decides each token's node class and arity.
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ConditionalExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

namespace zolv::compiler {

namespace {

// Lambdas and comprehensions: their bindings are checked once the call is built.
bool isBindingMarker(const std::string &text) {
  if (text == "__zolv_lambda_expr__") return true;
  return text.starts_with("__zolv_") && text.ends_with("_comprehension__");
}

bool isOneOperandOperator(const std::string &text) {
  return text == "u+" || text == "u-" || text == "u~" || text == "not";
}

} // namespace

std::shared_ptr<ExpressionNode> TreeGenerator::parseExpression(std::shared_ptr<Context> context, TokenRun &run) {
  // One tree.
  std::shared_ptr<ExpressionNode> tree = buildExpressionTree(context, run);
  // Nothing may be left.
  if (!run.empty()) {
    const TokenPtr &leftOver = run.back();
    raise(leftOver, std::string(ParserMessages::unexpectedTokenPrefix) + (leftOver ? leftOver->text : std::string()) +
                        ParserMessages::unexpectedTokenSuffix);
  }
  return tree;
}

std::shared_ptr<ExpressionNode> parseExpressionWithContext(TreeGenerator &generator, std::shared_ptr<Context> context,
                                                           TokenRun &run) {
  return generator.parseExpression(std::move(context), run);
}

std::shared_ptr<ExpressionNode> TreeGenerator::buildExpressionTree(const std::shared_ptr<Context> &context,
                                                                   TokenRun &run) {
  return buildTreeAt(context, run, 0);
}

std::shared_ptr<ExpressionNode> TreeGenerator::buildTreeAt(const std::shared_ptr<Context> &context, TokenRun &run,
                                                           std::uint32_t depth) {
  // An operand is needed.
  if (run.empty()) raise(tokenOrLastRead(tokenizer, lastExpressionToken), ParserMessages::invalidExpression);
  // The token that roots this subtree.
  TokenPtr token = std::move(run.back());
  run.pop_back();
  if (depth >= maxExpressionNestingDepth || isParserStackLow()) raise(token, ParserMessages::nestedTooDeeply);

  // A node prepared ahead (embedded match or query), used once.
  if (token->type == TokenTypes::IDENTIFIER) {
    auto prepared = embeddedExpressions.find(token->text);
    if (prepared != embeddedExpressions.end()) {
      std::shared_ptr<ExpressionNode> node = std::move(prepared->second);
      embeddedExpressions.erase(prepared);
      return node;
    }
  }

  // Calls and values.
  if (token->type != TokenTypes::OPERATOR) {
    if (token->type == TokenTypes::IDENTIFIER && token->isCall) {
      auto call = std::make_shared<CallableExpressionNode>(context, token);
      const auto count = static_cast<std::uint32_t>(token->argumentCount);
      // Built last argument first; attached in run order.
      std::vector<std::shared_ptr<ExpressionNode>> arguments;
      for (std::uint32_t i = 0; i < count; ++i) arguments.push_back(buildTreeAt(context, run, depth + 1));
      for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) call->addChild(*argument);
      if (isBindingMarker(token->text)) {
        std::vector<std::string> boundNames;
        validateBindingShape(call, context, boundNames);
      }
      return call;
    }
    return std::make_shared<ValueExpressionNode>(context, token);
  }

  // Operators need operands.
  if (run.empty()) raise(token, ParserMessages::operatorNeedsOperands);
  const std::string &text = token->text;

  // The inline conditional: value, condition, other value.
  if (text == "?:") {
    auto conditional = std::make_shared<ConditionalExpressionNode>(context, token);
    std::shared_ptr<ExpressionNode> otherValue = buildTreeAt(context, run, depth + 1);
    std::shared_ptr<ExpressionNode> condition = buildTreeAt(context, run, depth + 1);
    std::shared_ptr<ExpressionNode> value = buildTreeAt(context, run, depth + 1);
    conditional->addChild(value);
    conditional->addChild(condition);
    conditional->addChild(otherValue);
    return conditional;
  }

  auto node = std::make_shared<OperatorExpressionNode>(context, token);
  // Unary operators.
  if (isOneOperandOperator(text)) {
    node->addChild(buildTreeAt(context, run, depth + 1));
    return node;
  }

  // 8.1 Indexing: the object, then the indices with tuples flattened.
  if (text == "[]") {
    const auto count = static_cast<std::uint32_t>(token->argumentCount);
    const std::uint32_t indexCount = count == 0 ? 1 : count;
    std::vector<std::shared_ptr<ExpressionNode>> indices;
    for (std::uint32_t i = 0; i < indexCount; ++i) indices.push_back(buildTreeAt(context, run, depth + 1));
    node->addChild(buildTreeAt(context, run, depth + 1));
    for (auto index = indices.rbegin(); index != indices.rend(); ++index) flattenTupleLiteral(node, *index);
    return node;
  }

  // 8.2-8.3 Increment, decrement and an unmarked leading sign.
  if (text == "++" || text == "--" || ((text == "+" || text == "-") && run.size() == 1)) {
    node->addChild(buildTreeAt(context, run, depth + 1));
    return node;
  }

  // 8.4 Binary operators: the right operand first.
  std::shared_ptr<ExpressionNode> right = buildTreeAt(context, run, depth + 1);
  std::shared_ptr<ExpressionNode> left = buildTreeAt(context, run, depth + 1);
  if (text == ".") {
    const std::size_t room = maxExpressionNestingDepth - depth;
    if (auto chain = rewriteMemberAccessChain(context, token, left, right, room)) return chain;
  }
  node->addChild(left);
  node->addChild(right);
  return node;
}

// ---- Helpers of the builder -----------------------------------------------------------------

void flattenTupleLiteral(const std::shared_ptr<AbstractNode> &target, const std::shared_ptr<AbstractNode> &node) {
  // Nothing to add.
  if (!node) return;
  // A "," operator with two operands.
  if (dynamic_cast<const OperatorExpressionNode *>(node.get()) != nullptr && node->text == "," &&
      node->children.size() == 2) {
    flattenTupleLiteral(target, node->children[0]);
    flattenTupleLiteral(target, node->children[1]);
    return;
  }
  // A tuple literal.
  if (dynamic_cast<const CallableExpressionNode *>(node.get()) != nullptr && node->text == "__zolv_tuple_literal__") {
    for (const auto &child : node->children) flattenTupleLiteral(target, child);
    return;
  }
  // Anything else as it is.
  target->addChild(node);
}

bool isVisibilityModifier(const std::vector<std::string> &modifiers) {
  for (const std::string &word : modifiers) {
    if (word == "public" || word == "private" || word == "protected" || word == "package") return true;
  }
  return false;
}

std::vector<std::string> splitDottedName(std::string_view text) {
  std::vector<std::string> parts;
  int angles = 0;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') ++angles;
    if (c == '>' && angles > 0) --angles;
    if (c != '.' || angles != 0) continue;
    if (i == begin) return {};
    parts.emplace_back(text.substr(begin, i - begin));
    begin = i + 1;
  }
  parts.emplace_back(text.substr(begin));
  return parts;
}

std::shared_ptr<ExpressionNode> rewriteMemberAccessChain(const std::shared_ptr<Context> &context,
                                                         const TokenPtr &dotToken,
                                                         const std::shared_ptr<ExpressionNode> &left,
                                                         const std::shared_ptr<ExpressionNode> &right,
                                                         std::size_t maxChainLength) {
  // Both operands with a token.
  if (!left || !right || !right->token) return nullptr;
  const auto *rightOperator = dynamic_cast<const OperatorExpressionNode *>(right.get());

  // A slice is an index form: like "[]" below, "[1, 2].join(s)[a:b]" slices
  // the member call's result, not a method of the receiver.
  if (rightOperator == nullptr && right->token->text == "__zolv_slice_expr__" && !right->children.empty() &&
      dynamic_cast<const CallableExpressionNode *>(right.get()) != nullptr) {
    auto first = std::dynamic_pointer_cast<ExpressionNode>(right->children.front());
    auto inner = rewriteMemberAccessChain(context, dotToken, left, first, maxChainLength);
    if (!inner) return nullptr;
    auto copy = std::make_shared<CallableExpressionNode>(context, std::make_shared<Token>(*right->token));
    copy->addChild(inner);
    for (std::size_t i = 1; i < right->children.size(); ++i) copy->addChild(right->children[i]);
    return copy;
  }

  // A dotted name, a call on one, or a value.
  if (rightOperator == nullptr) {
    const bool isCall = dynamic_cast<const CallableExpressionNode *>(right.get()) != nullptr;
    const bool isValue = dynamic_cast<const ValueExpressionNode *>(right.get()) != nullptr;
    if (!isCall && !isValue) return nullptr;
    const std::vector<std::string> parts = splitDottedName(right->token->text);
    if (parts.empty()) return nullptr;
    if (parts.size() > maxChainLength) raise(right->token, ParserMessages::nestedTooDeeply);
    std::shared_ptr<ExpressionNode> chain = left;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      auto partToken = std::make_shared<Token>(*right->token);
      partToken->text = parts[i];
      std::shared_ptr<ExpressionNode> part;
      if (i + 1 < parts.size()) {
        partToken->isCall = false;
        partToken->argumentCount = 0;
        part = std::make_shared<ValueExpressionNode>(context, partToken);
      } else if (isCall) {
        part = std::make_shared<CallableExpressionNode>(context, partToken);
        for (const auto &argument : right->children) part->addChild(argument);
      } else {
        part = std::make_shared<ValueExpressionNode>(context, partToken);
      }
      auto accessToken = std::make_shared<Token>(*dotToken);
      accessToken->type = TokenTypes::OPERATOR;
      accessToken->text = ".";
      accessToken->isCall = false;
      accessToken->argumentCount = 0;
      auto access = std::make_shared<OperatorExpressionNode>(context, accessToken);
      access->addChild(chain);
      access->addChild(part);
      chain = std::move(access);
    }
    return chain;
  }

  // An index or member expression whose leftmost operand the access reaches.
  const std::string &operatorText = right->token->text;
  if (right->children.empty() || (operatorText != "[]" && operatorText != ".")) return nullptr;
  auto first = std::dynamic_pointer_cast<ExpressionNode>(right->children.front());
  auto inner = rewriteMemberAccessChain(context, dotToken, left, first, maxChainLength);
  if (!inner) return nullptr;
  auto copy = std::make_shared<OperatorExpressionNode>(context, std::make_shared<Token>(*right->token));
  copy->addChild(inner);
  for (std::size_t i = 1; i < right->children.size(); ++i) copy->addChild(right->children[i]);
  return copy;
}

} // namespace zolv::compiler
