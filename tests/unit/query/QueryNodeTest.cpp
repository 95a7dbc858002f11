// The query node (folding, the value of its execution call, the cast), the
// node factories the front end builds every synthesized node with, and the
// alias table with its per-thread stack.
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlAliasTable.h"
#include "query/zql/ZqlNodeFactories.h"
#include "query/zql/ZqlMessages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace zolv::compiler::zql {
namespace {

// Takes the line before the column and swaps them for makeToken, which wants the column first.
TokenPtr tokenAt(TokenTypes kind, const char *text, std::int32_t line, std::int32_t column) {
  return makeToken(nullptr, kind, text, column, line);
}

std::string position(const TokenPtr &token) {
  return token->text + "@" + std::to_string(token->line) + ":" + std::to_string(token->column);
}

// ---- The query node ---------------------------------------------------------------------

TEST(QueryExpressionNode, FoldingReplacesThePartsAndKeepsTheNode) {
  auto context = std::make_shared<Context>(nullptr);
  auto node = std::make_shared<QueryExpressionNode>(context, tokenAt(TokenTypes::KEYWORD, "query", 3, 5));
  EXPECT_EQ(node->text, "query");
  auto sum = std::make_shared<OperatorExpressionNode>(context, tokenAt(TokenTypes::OPERATOR, "+", 5, 15));
  sum->addChild(std::make_shared<ValueExpressionNode>(context, tokenAt(TokenTypes::INT_VALUE, "2", 5, 13)));
  sum->addChild(std::make_shared<ValueExpressionNode>(context, tokenAt(TokenTypes::INT_VALUE, "3", 5, 17)));
  node->setLimit(sum);
  // The limit's own fold decides what replaces it; the query node stays.
  std::shared_ptr<AbstractNode> foldedSum = sum->foldConstants();
  // A null result means that the node itself stays; its parts are folded in place.
  EXPECT_EQ(node->foldConstants(), nullptr);
  ASSERT_TRUE(node->limit);
  // Both outcomes are accepted, so the test holds whether or not 2 + 3 folds. If it does, the
  // limit has become another node, compared by text because the sum is folded once here and once
  // by the query node.
  if (foldedSum) {
    EXPECT_NE(node->limit, sum);
    EXPECT_EQ(node->limit->text, foldedSum->text);
  } else {
    EXPECT_EQ(node->limit, sum);
  }
}

TEST(QueryExpressionNode, WithoutAnExecutionCallItsValueIsAnError) {
  auto node = std::make_shared<QueryExpressionNode>(nullptr, tokenAt(TokenTypes::KEYWORD, "query", 7, 9));
  // Every part empty: folding changes nothing.
  EXPECT_EQ(node->foldConstants(), nullptr);
  EXPECT_FALSE(node->source || node->where || node->projection || node->executionExpression);
  std::ostringstream sink;
  ILGenContext generation(&sink);
  // Generation writes to the current context, so sink would catch output made before the error.
  setCurrentILGenContext(&generation);
  try {
    node->generateILValue();
    // Without this line a call that returns normally would go unnoticed here.
    ADD_FAILURE() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), zql_messages::noProviderNeutralLowering);
    // The constant is checked against its literal text as well, so rewording the message means
    // changing this line too.
    EXPECT_EQ(error.message(), "ZQL query has no provider-neutral lowering");
    EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
    // The error stands at the query keyword, the node's own token.
    EXPECT_EQ(error.line(), 7);
    EXPECT_EQ(error.column(), 9);
  }
  // generation is a local object, so the current context must not point to it once the test has
  // ended.
  setCurrentILGenContext(nullptr);
  EXPECT_EQ(sink.str(), "");
}

TEST(QueryExpressionNode, TheCastSharesOwnershipOfQueryNodesOnly) {
  std::shared_ptr<AbstractNode> query =
      std::make_shared<QueryExpressionNode>(nullptr, tokenAt(TokenTypes::KEYWORD, "query", 1, 1));
  std::shared_ptr<AbstractNode> call =
      std::make_shared<CallableExpressionNode>(nullptr, tokenAt(TokenTypes::IDENTIFIER, "f", 1, 1));
  // Another node type and a null pointer both give null, so a caller can use the cast itself as
  // the check for a query node.
  EXPECT_EQ(asQueryExpressionNode(call), nullptr);
  EXPECT_EQ(asQueryExpressionNode(nullptr), nullptr);
  const long before = query.use_count();
  std::shared_ptr<QueryExpressionNode> cast = asQueryExpressionNode(query);
  EXPECT_EQ(cast.get(), query.get());
  // One more owner on the same count. A cast that built a new owner from the raw pointer would
  // leave this count as it was and end in a double delete.
  EXPECT_EQ(query.use_count(), before + 1);
}

// ---- Node factories ------------------------------------------------------------------------

TEST(QueryNodeFactories, SynthesizedTokensStandAtTheirPosition) {
  const TokenPtr where = tokenAt(TokenTypes::KEYWORD, "where", 4, 9);
  // The new token takes its text from the argument and its place from where; without a position
  // token the place is 1:1.
  EXPECT_EQ(position(makeQueryToken(nullptr, where, TokenTypes::IDENTIFIER, "c.name")), "c.name@4:9");
  EXPECT_EQ(position(makeQueryToken(nullptr, nullptr, TokenTypes::IDENTIFIER, "c.name")), "c.name@1:1");
  // The position token itself is never changed.
  EXPECT_EQ(position(where), "where@4:9");
  // The kind and the text pass through unchanged: the minus sign is part of the text -1, not an
  // operator node.
  auto value = makeQueryValueNode(nullptr, nullptr, where, TokenTypes::INT_VALUE, "-1");
  EXPECT_EQ(value->token->type, TokenTypes::INT_VALUE);
  EXPECT_EQ(position(value->token), "-1@4:9");
}

TEST(QueryNodeFactories, CallsCountTheirArguments) {
  auto context = std::make_shared<Context>(nullptr);
  const TokenPtr at = tokenAt(TokenTypes::KEYWORD, "from", 2, 5);
  // No argument, one and several: argumentCount is stored beside the children and has to agree
  // with their number.
  for (std::size_t count : {0u, 1u, 3u}) {
    QueryNodes arguments;
    // The arguments are built without a context, which the call has to fill in.
    for (std::size_t i = 0; i < count; ++i) arguments.push_back(makeQueryValueNode(nullptr, nullptr, at, TokenTypes::INT_VALUE, "1"));
    auto call = makeQueryCallNode(context, nullptr, at, "QueryCompiler.collectionSource<Int>", arguments);
    EXPECT_TRUE(call->token->isCall);
    EXPECT_EQ(call->token->type, TokenTypes::IDENTIFIER);
    EXPECT_EQ(call->token->argumentCount, static_cast<std::int32_t>(count));
    EXPECT_EQ(call->children.size(), count);
    // Arguments without a context take the call's.
    for (const auto &child : call->children) EXPECT_EQ(child->context, context);
  }
  // A list literal is built as a call too, with its elements as the arguments.
  auto list = makeQueryListLiteral(context, nullptr, at, {makeQueryValueNode(nullptr, nullptr, at, TokenTypes::INT_VALUE, "1")});
  EXPECT_EQ(list->token->text, "__zolv_list_literal__");
  EXPECT_EQ(list->token->argumentCount, 1);
}

TEST(QueryNodeFactories, LambdasCarryTheirInterface) {
  const TokenPtr at = tokenAt(TokenTypes::KEYWORD, "join", 6, 5);
  auto body = makeQueryValueNode(nullptr, nullptr, at, TokenTypes::KEYWORD, "true");
  // The parameter name is passed bare and comes back as a quoted string token, the first child;
  // the body is the second.
  auto lambda = makeQueryLambdaNode(nullptr, nullptr, at, "__zql_row", body, "QueryPredicate<Customer>", "test");
  EXPECT_EQ(lambda->token->text, "__zolv_lambda_expr__");
  EXPECT_EQ(lambda->token->argumentCount, 2);
  ASSERT_EQ(lambda->children.size(), 2u);
  EXPECT_EQ(lambda->children[0]->token->type, TokenTypes::STRING);
  EXPECT_EQ(lambda->children[0]->token->text, "\"__zql_row\"");
  EXPECT_EQ(lambda->children[1], body);
  // The interface and its method are stored on the node and not among the children, so the
  // argument count stays 2.
  EXPECT_EQ(lambda->lambdaTypeText, "QueryPredicate<Customer>");
  EXPECT_EQ(lambda->functionalMethodName, "test");
}

TEST(QueryNodeFactories, QueryPlanExpressions) {
  const TokenPtr at = tokenAt(TokenTypes::IDENTIFIER, "c.name", 5, 11);
  // The factory takes the operands before the nullable flag, but among the children the flag comes
  // first, at index 4, and operands start at 5.
  auto leaf = makeQirExpressionNode(nullptr, nullptr, at, "PROPERTY", "String", "c.name", nullptr, {}, true);
  EXPECT_EQ(leaf->token->text, "zolv.data.internal.qir.QirExpression");
  ASSERT_EQ(leaf->children.size(), 5u);
  EXPECT_EQ(leaf->token->argumentCount, 5);
  // A missing value is written out as the keyword null, so the arguments behind it keep their
  // index.
  const char *const texts[] = {"zolv.data.internal.qir.QirOperation.PROPERTY", "\"String\"", "\"c.name\"", "null", "true"};
  const TokenTypes kinds[] = {TokenTypes::IDENTIFIER, TokenTypes::STRING, TokenTypes::STRING, TokenTypes::KEYWORD,
                              TokenTypes::KEYWORD};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(leaf->children[i]->token->text, texts[i]) << i;
    EXPECT_EQ(leaf->children[i]->token->type, kinds[i]) << i;
    // The parts made up by the factory stand at the position token too, so an error about one of
    // them points at c.name in the source.
    EXPECT_EQ(position(leaf->children[i]->token), std::string(texts[i]) + "@5:11") << i;
  }
  auto value = makeQueryValueNode(nullptr, nullptr, at, TokenTypes::INT_VALUE, "3");
  // Five fixed children and two operands make 7. The same leaf can be given twice because nodes
  // are shared, not copied.
  auto parent = makeQirExpressionNode(nullptr, nullptr, at, "EQUAL", "Boolean", "", value, {leaf, leaf}, false);
  ASSERT_EQ(parent->children.size(), 7u);
  // An empty name still takes its place, as an empty quoted string.
  EXPECT_EQ(parent->children[2]->token->text, "\"\"");
  EXPECT_EQ(parent->children[3], value);
  EXPECT_EQ(parent->children[4]->token->text, "false");
  EXPECT_EQ(parent->children[5], leaf);
  EXPECT_EQ(parent->token->argumentCount, 7);
}

TEST(QueryNodeFactories, StringLiteralsAreQuoted) {
  // Quote, backslash, tab, line feed and carriage return are escaped, while the two UTF-8 bytes of
  // the accented letter pass through unchanged. The empty text gives a bare pair of quotes.
  const struct {
    const char *text;
    const char *literal;
  } rows[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"tab\there", "\"tab\\there\""},
      {"line\nfeed", "\"line\\nfeed\""},
      {"carriage\rreturn", "\"carriage\\rreturn\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto &row : rows) EXPECT_EQ(quoteQueryStringLiteral(row.text), row.literal) << row.text;
}

// ---- The alias table --------------------------------------------------------------------------

TEST(QueryAliasTable, NamesReferringToAnAlias) {
  QueryAliasTable table{{"o", {"Order", ".left", false}}, {"l", {"Line", ".right", true}}};
  // An alias matches as the whole name or as the whole part before the first dot. So ol.name
  // matches neither o nor l, and o. is refused because nothing follows the dot. In o.customer.name
  // the path keeps its later dot.
  const struct {
    const char *name;
    const char *alias;  // "" when none
    const char *path;
  } rows[] = {
      {"o", "o", ""},
      {"o.customer.name", "o", "customer.name"},
      {"l.total", "l", "total"},
      {"o.", "", ""},
      {"ol.name", "", ""},
      {"", "", ""},
      {"x", "", ""},
  };
  for (const auto &row : rows) {
    // The stale text shows that a failed split clears both outputs instead of leaving old values
    // behind.
    std::string alias = "stale";
    std::string path = "stale";
    // The result must be true exactly in the rows that name an alias.
    EXPECT_EQ(splitAliasReference(row.name, table, alias, path), *row.alias != '\0') << row.name;
    EXPECT_EQ(alias, row.alias) << row.name;
    EXPECT_EQ(path, row.path) << row.name;
  }
}

TEST(QueryAliasTable, TheStackComesBackToItsDepth) {
  // The depths below are absolute, so this thread's stack has to be empty at the start.
  ASSERT_EQ(QueryAliasScopeStack::depth(), 0u);
  EXPECT_EQ(QueryAliasScopeStack::innermost(), nullptr);
  {
    // An Entry pushes its table when it is built and pops it when its scope ends.
    QueryAliasScopeStack::Entry outer(QueryAliasTable{{"c", {"Customer", "", false}}});
    ASSERT_NE(QueryAliasScopeStack::innermost(), nullptr);
    EXPECT_TRUE(QueryAliasScopeStack::innermost()->count("c"));
    try {
      QueryAliasScopeStack::Entry inner(QueryAliasTable{{"o", {"Order", "", false}}});
      EXPECT_EQ(QueryAliasScopeStack::depth(), 2u);
      EXPECT_TRUE(QueryAliasScopeStack::innermost()->count("o"));
      // A reader that pushed and failed to pop is undone by the guard around it.
      QueryAliasScopeStack::DepthGuard guard;
      // The extra table brings the depth to 3. Unwinding destroys guard before inner, because
      // guard was declared later: the guard goes back to 2, then inner pops its own table and
      // leaves 1.
      QueryAliasScopeStack::push(QueryAliasTable{});
      throw std::runtime_error("clause failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(QueryAliasScopeStack::depth(), 1u);
    // The outer table is on top again, so the failed block left nothing above it.
    EXPECT_TRUE(QueryAliasScopeStack::innermost()->count("c"));
  }
  EXPECT_EQ(QueryAliasScopeStack::depth(), 0u);
  QueryAliasScopeStack::pop();  // popping an empty stack does nothing
  EXPECT_EQ(QueryAliasScopeStack::depth(), 0u);
}

} // namespace
} // namespace zolv::compiler::zql
