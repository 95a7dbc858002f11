// Query blocks read on two threads at once: each thread's alias stack holds
// only its own enclosing aliases, and is empty again after every block,
// whether a nested query in a clause expression succeeded or failed.
#include "compiler/base/CompilerException.h"
#include "compiler/context/Context.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlAliasTable.h"
#include "query/zql/ZqlBlockParser.h"
#include "query/zql/ZqlClauseExpressions.h"
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"
#include "tests/unit/compiler/syntax/parser/ParserTestSupport.h"
#include "tests/unit/query/QueryHelperClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zolv::compiler::zql {
namespace {

ZqlTokens clauseRun(const std::string &text) {
  auto tokenizer = compiler::test::tokenizerOver(text);
  ZqlTokens tokens;
  while (TokenPtr token = tokenizer->nextToken()) {
    if (token->type != TokenTypes::COMMENT) tokens.push_back(token);
  }
  tokens.pop_back();  // the last line end
  return tokens;
}

// One thread's work: a clause expression of an outer query over alias a
// holding a nested query; then the same with a nested source that fails.
// Returns the number of rounds whose results and stack were as expected.
int readQueries(const std::string &alias, const std::string &type, int rounds) {
  int good = 0;
  for (int round = 0; round < rounds; ++round) {
    auto parser = compiler::test::parserOver("rest\n");
    auto block = parser->root->context;
    auto scope = std::make_shared<Context>(block);
    scope->declareParameter(alias, type);
    const QueryNameQualifier qualifier{scope, type, block, false,
                                       makeToken(nullptr, TokenTypes::IDENTIFIER, alias, 10, 2)};
    const QueryClause clause{makeToken(nullptr, TokenTypes::IDENTIFIER, "where", 5, 3), "where", {}};
    const QueryAliasTable aliases{{alias, {type, ".left", false}}};
    bool ok = true;
    // The nested query sees this thread's alias only.
    try {
      parseZqlScopeExpression(aliases, *parser, scope, qualifier,
                              clauseRun("exists(query:\n        from " + alias + ".items i\n    )\n"), clause);
      ok = false;
    } catch (const CompilerException &error) {
      ok = ok && error.message() == "ZQL correlated source member '" + type +
                                        ".items' is not a mapped entity relationship";
    }
    ok = ok && QueryAliasScopeStack::depth() == 0;
    // A nested query of its own source succeeds, and the stack empties again.
    auto expression = parseZqlScopeExpression(aliases, *parser, scope, qualifier,
                                              clauseRun("exists(query:\n        from xs i\n    )\n"), clause);
    auto inner = expression && !expression->children.empty() ? asQueryExpressionNode(expression->children[0]) : nullptr;
    ok = ok && inner && inner->rootType == "Customer" && QueryAliasScopeStack::depth() == 0;
    const TokenPtr next = parser->tokenizer->nextToken();
    ok = ok && next && next->text == "rest";
    good += ok;
  }
  return good;
}

TEST(QueryConcurrency, TwoThreadsEachKeepTheirOwnAliasStack) {
  testing::ParserDoubles doubles;
  doubles.loadableClasses = {"Customer", "Order", "Int", "String"};
  for (const char *helper : queryHelperClasses) doubles.loadableClasses.insert(helper);
  // The source, and the range aliases the blocks project.
  doubles.expressionTypes = {{"xs", "List<Customer>"}, {"i", "Customer"}};
  testing::setParserDoubles(doubles);
  constexpr int rounds = 40;
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  std::thread a([&] { first = readQueries("o", "Order", rounds); });
  std::thread b([&] { second = readQueries("c", "Customer", rounds); });
  a.join();
  b.join();
  EXPECT_EQ(first.load(), rounds);
  EXPECT_EQ(second.load(), rounds);
  EXPECT_EQ(QueryAliasScopeStack::depth(), 0u);
}

} // namespace
} // namespace zolv::compiler::zql
