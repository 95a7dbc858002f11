#include "query/zql/QueryNodeFactories.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/syntax/Tokenizer.h"

namespace zolv::compiler::zql {

TokenPtr makeQueryToken(Tokenizer *tokenizer, const TokenPtr &position, TokenTypes kind, std::string text) {
  const std::int32_t column = position ? position->column : 1;
  const std::int32_t line = position ? position->line : 1;
  return makeToken(tokenizer, kind, std::move(text), column, line);
}

std::shared_ptr<ValueExpressionNode> makeQueryValueNode(const std::shared_ptr<Context> &context,
                                                        Tokenizer *tokenizer, const TokenPtr &position,
                                                        TokenTypes kind, std::string text) {
  return std::make_shared<ValueExpressionNode>(context, makeQueryToken(tokenizer, position, kind, std::move(text)));
}

std::shared_ptr<CallableExpressionNode> makeQueryCallNode(const std::shared_ptr<Context> &context,
                                                          Tokenizer *tokenizer, const TokenPtr &position,
                                                          std::string callee, const QueryNodes &arguments) {
  TokenPtr token = makeQueryToken(tokenizer, position, TokenTypes::IDENTIFIER, std::move(callee));
  token->isCall = true;
  token->argumentCount = static_cast<std::int32_t>(arguments.size());
  auto call = std::make_shared<CallableExpressionNode>(context, std::move(token));
  call->children.reserve(arguments.size());
  for (const std::shared_ptr<ExpressionNode> &argument : arguments) call->addChild(argument);
  return call;
}

std::shared_ptr<CallableExpressionNode> makeQueryListLiteral(const std::shared_ptr<Context> &context,
                                                             Tokenizer *tokenizer, const TokenPtr &position,
                                                             const QueryNodes &elements) {
  return makeQueryCallNode(context, tokenizer, position, std::string(listLiteralCallee), elements);
}

std::shared_ptr<CallableExpressionNode> makeQueryLambdaNode(const std::shared_ptr<Context> &context,
                                                            Tokenizer *tokenizer, const TokenPtr &position,
                                                            const std::string &parameterName,
                                                            std::shared_ptr<ExpressionNode> body,
                                                            std::string interfaceType, std::string methodName) {
  QueryNodes arguments{makeQueryValueNode(context, tokenizer, position, TokenTypes::STRING, '"' + parameterName + '"'),
                       std::move(body)};
  std::shared_ptr<CallableExpressionNode> lambda =
      makeQueryCallNode(context, tokenizer, position, std::string(lambdaCallee), arguments);
  lambda->lambdaTypeText = std::move(interfaceType);
  lambda->functionalMethodName = std::move(methodName);
  return lambda;
}

std::shared_ptr<ValueExpressionNode> makeQirOperationNode(const std::shared_ptr<Context> &context,
                                                          Tokenizer *tokenizer, const TokenPtr &position,
                                                          std::string_view operation) {
  std::string text(qirOperationPrefix);
  text.append(operation);
  return makeQueryValueNode(context, tokenizer, position, TokenTypes::IDENTIFIER, std::move(text));
}

std::shared_ptr<CallableExpressionNode> makeQirExpressionNode(const std::shared_ptr<Context> &context,
                                                              Tokenizer *tokenizer, const TokenPtr &position,
                                                              std::string_view operation, std::string_view typeName,
                                                              std::string_view name,
                                                              std::shared_ptr<ExpressionNode> value,
                                                              const QueryNodes &operands, bool nullable) {
  // 1. No value is the literal null.
  if (!value) value = makeQueryValueNode(context, tokenizer, position, TokenTypes::KEYWORD, "null");
  // 2.-5. operation, type name, name, value, nullable, then the operands.
  QueryNodes arguments;
  arguments.reserve(5 + operands.size());
  arguments.push_back(makeQirOperationNode(context, tokenizer, position, operation));
  arguments.push_back(
      makeQueryValueNode(context, tokenizer, position, TokenTypes::STRING, quoteQueryStringLiteral(typeName)));
  arguments.push_back(makeQueryValueNode(context, tokenizer, position, TokenTypes::STRING, quoteQueryStringLiteral(name)));
  arguments.push_back(std::move(value));
  arguments.push_back(makeQueryValueNode(context, tokenizer, position, TokenTypes::KEYWORD, nullable ? "true" : "false"));
  arguments.insert(arguments.end(), operands.begin(), operands.end());
  return makeQueryCallNode(context, tokenizer, position, std::string(qirExpressionClass), arguments);
}

std::string quoteQueryStringLiteral(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  for (char byte : text) {
    switch (byte) {
    case '\t': quoted += "\\t"; break;
    case '\n': quoted += "\\n"; break;
    case '\r': quoted += "\\r"; break;
    case '"': quoted += "\\\""; break;
    case '\\': quoted += "\\\\"; break;
    default: quoted.push_back(byte); break;
    }
  }
  quoted.push_back('"');
  return quoted;
}

} // namespace zolv::compiler::zql
