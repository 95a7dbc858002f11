// The factories of every node the query front end synthesizes: tokens,
// literal and name nodes, calls, lambdas, list literals and the query-plan
// expression constructor call. They hold no state; each returns a new node
// placed at the position token's line and column (line 1, column 1 without
// one), so diagnostics about synthesized code point at the query text.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {
class Context;
class Tokenizer;
} // namespace zolv::compiler

namespace zolv::compiler::zql {

using QueryNodes = std::vector<std::shared_ptr<ExpressionNode>>;

inline constexpr std::string_view qirOperationPrefix = "zolv.data.internal.qir.QirOperation.";
inline constexpr std::string_view qirExpressionClass = "zolv.data.internal.qir.QirExpression";
inline constexpr std::string_view listLiteralCallee = "__zolv_list_literal__";
inline constexpr std::string_view lambdaCallee = "__zolv_lambda_expr__";

// A token of the tokenizer with the kind and text at the position.
TokenPtr makeQueryToken(Tokenizer *tokenizer, const TokenPtr &position, TokenTypes kind, std::string text);
std::shared_ptr<ValueExpressionNode> makeQueryValueNode(const std::shared_ptr<Context> &context,
                                                        Tokenizer *tokenizer, const TokenPtr &position,
                                                        TokenTypes kind, std::string text);
// A call of the callee (a function, a qualified class for a constructor, or
// a qualified static member) with the arguments as its children.
std::shared_ptr<CallableExpressionNode> makeQueryCallNode(const std::shared_ptr<Context> &context,
                                                          Tokenizer *tokenizer, const TokenPtr &position,
                                                          std::string callee, const QueryNodes &arguments);
std::shared_ptr<CallableExpressionNode> makeQueryListLiteral(const std::shared_ptr<Context> &context,
                                                             Tokenizer *tokenizer, const TokenPtr &position,
                                                             const QueryNodes &elements);
// A lambda of one parameter implementing the interface's method.
std::shared_ptr<CallableExpressionNode> makeQueryLambdaNode(const std::shared_ptr<Context> &context,
                                                            Tokenizer *tokenizer, const TokenPtr &position,
                                                            const std::string &parameterName,
                                                            std::shared_ptr<ExpressionNode> body,
                                                            std::string interfaceType, std::string methodName);
// The constant zolv.data.internal.qir.QirOperation.<operation>.
std::shared_ptr<ValueExpressionNode> makeQirOperationNode(const std::shared_ptr<Context> &context,
                                                          Tokenizer *tokenizer, const TokenPtr &position,
                                                          std::string_view operation);
// new QirExpression(operation, "type", "name", value or null, nullable, operands...).
std::shared_ptr<CallableExpressionNode> makeQirExpressionNode(const std::shared_ptr<Context> &context,
                                                              Tokenizer *tokenizer, const TokenPtr &position,
                                                              std::string_view operation, std::string_view typeName,
                                                              std::string_view name,
                                                              std::shared_ptr<ExpressionNode> value,
                                                              const QueryNodes &operands, bool nullable);
// The source text of a string literal of the text, quotes included; tab,
// line feed, carriage return, double quote and backslash escaped.
std::string quoteQueryStringLiteral(std::string_view text);

} // namespace zolv::compiler::zql
