#include "compiler/codegen/expressions/CallArguments.h"

#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/syntax/CompilerException.h"

#include <algorithm>
#include <set>

namespace zolv::compiler {

namespace call_argument_detail {

constexpr const char *kDuplicateNamedArgument = "Duplicate named argument '";
constexpr const char *kPositionalAfterNamed = "Positional arguments cannot follow named arguments";

// The position of a record: its name token, else its value's token.
const Token *positionTokenOf(const CallArgument &argument) {
  if (argument.nameToken) return argument.nameToken.get();
  if (argument.value && argument.value->token) return argument.value->token.get();
  return nullptr;
}

TokenPtr valueTokenOf(const CallArgument &argument) { return argument.value ? argument.value->token : nullptr; }

}  // namespace call_argument_detail

CallArgument callArgumentFromExpression(const std::shared_ptr<ExpressionNode> &expression) {
  // name = value with a plain identifier on the left is a named argument; a
  // dotted name on the left (a member access) is no parameter name.
  if (expression && dynamic_cast<const OperatorExpressionNode *>(expression.get()) != nullptr && expression->token &&
      expression->token->text == "=" && expression->children.size() == 2) {
    const auto &left = expression->children[0];
    auto value = std::dynamic_pointer_cast<ExpressionNode>(expression->children[1]);
    if (left && dynamic_cast<const ValueExpressionNode *>(left.get()) != nullptr && left->token &&
        left->token->type == TokenTypes::IDENTIFIER && left->token->text.find('.') == std::string::npos && value) {
      return {left->token->text, value, left->token};
    }
  }
  return {std::string(), expression, nullptr};
}

void appendCallArguments(std::vector<CallArgument> &out, const std::shared_ptr<ExpressionNode> &expression) {
  if (expression && dynamic_cast<const OperatorExpressionNode *>(expression.get()) != nullptr && expression->token &&
      expression->token->text == "," && expression->children.size() == 2) {
    appendCallArguments(out, std::dynamic_pointer_cast<ExpressionNode>(expression->children[0]));
    appendCallArguments(out, std::dynamic_pointer_cast<ExpressionNode>(expression->children[1]));
    return;
  }
  out.push_back(callArgumentFromExpression(expression));
}

bool callArgumentPositionLess(const CallArgument &a, const CallArgument &b) {
  const Token *first = call_argument_detail::positionTokenOf(a);
  const Token *second = call_argument_detail::positionTokenOf(b);
  if (first == nullptr || second == nullptr) return false;
  const std::string firstSource = first->sourceName ? *first->sourceName : std::string();
  const std::string secondSource = second->sourceName ? *second->sourceName : std::string();
  if (firstSource != secondSource) return false;
  const auto firstLine = static_cast<std::uint32_t>(first->line);
  const auto secondLine = static_cast<std::uint32_t>(second->line);
  if (firstLine != secondLine) return firstLine < secondLine;
  return static_cast<std::uint32_t>(first->column) < static_cast<std::uint32_t>(second->column);
}

std::vector<CallArgument> normalizeNamedArguments(const std::vector<std::shared_ptr<AbstractNode>> &arguments) {
  // 1.-3. One record per argument, "," chains flattened.
  std::vector<CallArgument> records;
  for (const auto &argument : arguments) {
    appendCallArguments(records, std::dynamic_pointer_cast<ExpressionNode>(argument));
  }
  // 4. Positional arguments only: nothing further.
  const bool anyNamed =
      std::any_of(records.begin(), records.end(), [](const CallArgument &record) { return !record.name.empty(); });
  if (!anyNamed) return records;
  // 5. Source order.
  std::stable_sort(records.begin(), records.end(), callArgumentPositionLess);
  // 6. Each name once; no positional argument after a named one.
  std::set<std::string> seen;
  bool sawNamed = false;
  for (const CallArgument &record : records) {
    if (!record.name.empty()) {
      if (!seen.insert(record.name).second) {
        throw CompilerException(record.nameToken ? record.nameToken : call_argument_detail::valueTokenOf(record),
                                call_argument_detail::kDuplicateNamedArgument + record.name + "'",
                                CompilerException::SyntaxErrorKind);
      }
      sawNamed = true;
    } else if (sawNamed) {
      throw CompilerException(call_argument_detail::valueTokenOf(record), call_argument_detail::kPositionalAfterNamed,
                              CompilerException::SyntaxErrorKind);
    }
  }
  return records;
}

std::vector<std::string> argumentNamesOf(const std::vector<CallArgument> &arguments) {
  std::vector<std::string> names;
  names.reserve(arguments.size());
  for (const CallArgument &argument : arguments) names.push_back(argument.name);
  return names;
}

std::string callArgumentTypeName(const std::shared_ptr<ExpressionNode> &value) {
  if (!value) return {};
  if (dynamic_cast<const ValueExpressionNode *>(value.get()) != nullptr && value->token &&
      value->token->type == TokenTypes::KEYWORD && value->token->text == "null") {
    return "null";
  }
  return inferExpressionType(value);
}

}  // namespace zolv::compiler
