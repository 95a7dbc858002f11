/*
 * Builds synthesized syntax nodes in two layers: makeQueryToken makes a token, and the node
 * factories wrap such a token in a value or call node, with both objects taken from the pool by
 * makePooledQueryObject. Calls start in makeCallWithRoom, which fixes the argument count on the
 * token before any child exists, so its callers must then add exactly that many children. List
 * literals and lambdas are ordinary calls told apart by a reserved callee name. A lambda may
 * afterwards swap its token for one that carries parameter and return types.
 */
#include "query/zql/ZqlNodeFactories.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/Tokenizer.h"
#include "query/zql/ZqlNodeArena.h"

namespace zolv::compiler::zql {

TokenPtr makeQueryToken(Tokenizer *tokenizer, const TokenPtr &position, TokenTypes kind, std::string text) {
  const std::int32_t column = position ? position->column : 1;
  const std::int32_t line = position ? position->line : 1;
  // The column goes before the line here. Both have the same integer type, so swapping them would
  // still compile and would misplace every diagnostic.
  return makePooledQueryObject<Token>(tokenizer, kind, std::move(text), column, line);
}

std::shared_ptr<ValueExpressionNode> makeQueryValueNode(const std::shared_ptr<Context> &context,
                                                        Tokenizer *tokenizer, const TokenPtr &position,
                                                        TokenTypes kind, std::string text) {
  return makePooledQueryObject<ValueExpressionNode>(context, makeQueryToken(tokenizer, position, kind, std::move(text)));
}

namespace {

// A call node of the callee with room for its arguments, which the caller adds.
std::shared_ptr<CallableExpressionNode> makeCallWithRoom(const std::shared_ptr<Context> &context, Tokenizer *tokenizer,
                                                         const TokenPtr &position, std::string callee,
                                                         std::size_t argumentCount) {
  TokenPtr token = makeQueryToken(tokenizer, position, TokenTypes::IDENTIFIER, std::move(callee));
  // The call marks are set while the token is still held here; the move into the node below leaves
  // this pointer null.
  token->isCall = true;
  token->argumentCount = static_cast<std::int32_t>(argumentCount);
  auto call = makePooledQueryObject<CallableExpressionNode>(context, std::move(token));
  // Reserves capacity only: the list is still empty on return, and adding the announced arguments
  // does not reallocate it.
  call->children.reserve(argumentCount);
  return call;
}

} // namespace

std::shared_ptr<CallableExpressionNode> makeQueryCallNode(const std::shared_ptr<Context> &context,
                                                          Tokenizer *tokenizer, const TokenPtr &position,
                                                          std::string callee, const QueryNodes &arguments) {
  auto call = makeCallWithRoom(context, tokenizer, position, std::move(callee), arguments.size());
  for (const std::shared_ptr<ExpressionNode> &argument : arguments) call->addChild(argument);
  return call;
}

std::shared_ptr<CallableExpressionNode> makeQueryListLiteral(const std::shared_ptr<Context> &context,
                                                             Tokenizer *tokenizer, const TokenPtr &position,
                                                             const QueryNodes &elements) {
  // An empty element list is valid and gives a call with argument count 0 and no children.
  return makeQueryCallNode(context, tokenizer, position, std::string(listLiteralCallee), elements);
}

std::shared_ptr<CallableExpressionNode> makeQueryLambdaNode(const std::shared_ptr<Context> &context,
                                                            Tokenizer *tokenizer, const TokenPtr &position,
                                                            const std::string &parameterName,
                                                            std::shared_ptr<ExpressionNode> body,
                                                            std::string interfaceType, std::string methodName) {
  // Child 0 is the parameter name as a string literal, with the quotes part of the token text;
  // child 1 is the body. The call's argument count is therefore 2.
  QueryNodes arguments{makeQueryValueNode(context, tokenizer, position, TokenTypes::STRING, '"' + parameterName + '"'),
                       std::move(body)};
  std::shared_ptr<CallableExpressionNode> lambda =
      makeQueryCallNode(context, tokenizer, position, std::string(lambdaCallee), arguments);
  // The parameter has the type its scope gives it (the query's row), so
  // the body reads its members as typed code does and names their types
  // in its messages; the result stays unchecked, as the row's members of
  // an outer join may be missing.
  if (const std::string rowType = context ? context->variableType(parameterName) : std::string(); !rowType.empty()) {
    auto signature = makePooledQueryObject<LambdaExpressionToken>(tokenizer, lambda->token->type, lambda->token->text,
                                                                 lambda->token->column, lambda->token->line);
    // The constructor above receives only kind, text and place, so the call marks from
    // makeCallWithRoom are carried over by hand. A mark added there has to be copied here too.
    signature->isCall = true;
    signature->argumentCount = lambda->token->argumentCount;
    signature->shareSourceName(*lambda->token);
    signature->resolvedParameterTypes = {rowType};
    signature->resolvedReturnType = "Object";
    // Comes last, because the lines above still read the old token through the lambda. With a null
    // context or an unknown parameter type the plain call token stays.
    lambda->token = signature;
  }
  lambda->lambdaTypeText = std::move(interfaceType);
  lambda->functionalMethodName = std::move(methodName);
  return lambda;
}

std::shared_ptr<ValueExpressionNode> makeQirOperationNode(const std::shared_ptr<Context> &context,
                                                          Tokenizer *tokenizer, const TokenPtr &position,
                                                          std::string_view operation) {
  std::string text;
  // Sized for both parts, so the two appends need no regrowth.
  text.reserve(qirOperationPrefix.size() + operation.size());
  text.append(qirOperationPrefix).append(operation);
  return makeQueryValueNode(context, tokenizer, position, TokenTypes::IDENTIFIER, std::move(text));
}

std::shared_ptr<CallableExpressionNode> makeQirExpressionNode(const std::shared_ptr<Context> &context,
                                                              Tokenizer *tokenizer, const TokenPtr &position,
                                                              std::string_view operation, std::string_view typeName,
                                                              std::string_view name,
                                                              std::shared_ptr<ExpressionNode> value,
                                                              const QueryNodes &operands, bool nullable) {
  // No value is the literal null.
  if (!value) value = makeQueryValueNode(context, tokenizer, position, TokenTypes::KEYWORD, "null");
  // Operation, type name, name, value, nullable, then the operands.
  auto call = makeCallWithRoom(context, tokenizer, position, std::string(qirExpressionClass), 5 + operands.size());
  // The children follow the constructor's parameter order, and their number must match the count
  // passed above: with two operands it is 5 + 2 = 7. A new fixed argument changes that 5 as well.
  call->addChild(makeQirOperationNode(context, tokenizer, position, operation));
  // Token text is source text, so the type name and the name are quoted and escaped first.
  call->addChild(makeQueryValueNode(context, tokenizer, position, TokenTypes::STRING, quoteQueryStringLiteral(typeName)));
  call->addChild(makeQueryValueNode(context, tokenizer, position, TokenTypes::STRING, quoteQueryStringLiteral(name)));
  call->addChild(std::move(value));
  call->addChild(makeQueryValueNode(context, tokenizer, position, TokenTypes::KEYWORD, nullable ? "true" : "false"));
  for (const std::shared_ptr<ExpressionNode> &operand : operands) call->addChild(operand);
  return call;
}

std::string quoteQueryStringLiteral(std::string_view text) {
  std::string quoted;
  // Exact when nothing needs escaping; each escape adds one byte. The three bytes a"b reserve 5
  // but become 6: opening quote, a, backslash, quote, b, closing quote.
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  for (char byte : text) {
    switch (byte) {
    case '\t': quoted += "\\t"; break;
    case '\n': quoted += "\\n"; break;
    case '\r': quoted += "\\r"; break;
    case '"': quoted += "\\\""; break;
    case '\\': quoted += "\\\\"; break;
    // Other bytes pass unchanged, including those of multibyte UTF-8 characters, none of which
    // equals an escaped ASCII byte.
    default: quoted.push_back(byte); break;
    }
  }
  quoted.push_back('"');
  return quoted;
}

} // namespace zolv::compiler::zql
