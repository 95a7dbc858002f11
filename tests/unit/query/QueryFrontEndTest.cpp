// Whole query blocks through the front end, with the parser's doubles of the
// class loader and typing: the header and layout checks that a file cannot
// reach, the sources and range aliases of the node, the clause-expression
// readers (qualified properties, row references, count(*)), and the
// generator's tokens, context and alias stack after nested and failing
// clause expressions.
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/TreeDump.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlBlockParser.h"
#include "query/zql/ZqlClauseAnalysis.h"
#include "query/zql/ZqlClauseExpressions.h"
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"
#include "tests/unit/compiler/syntax/parser/ParserTestSupport.h"
#include "tests/unit/query/QueryHelperClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::compiler::zql {
namespace {

using compiler::test::parserOver;

std::string describeError(const CompilerException &error) {
  static const char *const kinds[] = {"SyntaxError", "TypeError", "Exception"};
  return error.message() + " | " + error.nearText() + "@" + std::to_string(error.line()) + ":" +
         std::to_string(error.column()) + " | " + kinds[error.kind() < 0 || error.kind() > 2 ? 2 : error.kind()];
}

std::string runTexts(const ZqlTokens &tokens) {
  std::string joined;
  for (const TokenPtr &token : tokens) {
    if (!joined.empty()) joined += ' ';
    joined += token->text;
  }
  return joined;
}

// Every token of the text but comments and line ends.
ZqlTokens runTokens(const std::string &text) {
  auto tokenizer = compiler::test::tokenizerOver(text);
  ZqlTokens tokens;
  while (TokenPtr token = tokenizer->nextToken()) {
    if (token->type != TokenTypes::COMMENT && token->type != TokenTypes::LINE_RETURN) tokens.push_back(token);
  }
  return tokens;
}

class QueryFrontEnd : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ParserDoubles doubles;
    doubles.loadableClasses = {"Customer", "Order", "Line", "Int", "String", "Long", "Object", "Boolean"};
    for (const char *helper : queryHelperClasses) doubles.loadableClasses.insert(helper);
    doubles.expressionTypes = {{"xs", "zolv.collections.ArrayList<Customer>"},
                               {"ys", "List<Order>"},
                               {"q", "zolv.data.Queryable<Order>"},
                               {"em", "zolv.data.EntityManager"},
                               {"n", "Int"},
                               {"x.lines", "List<Line>"},
                               // The range aliases the blocks project when they select nothing.
                               {"c", "Customer"},
                               {"o", "Order"},
                               {"l", "Line"},
                               {"t", "Long"},
                               {"__zql_root", "Customer"}};
    testing::setParserDoubles(doubles);
  }

  // The block of the text, which begins with the word query, at header level 0.
  std::shared_ptr<QueryExpressionNode> parse(const std::string &text, std::string &error,
                                             const std::function<void(Context &)> &declare = {}) {
    parser_ = parserOver(text);
    if (declare) declare(*parser_->root->context);
    const TokenPtr queryToken = parser_->tokenizer->nextToken();
    error.clear();
    try {
      return parseZqlQueryBlock(*parser_, parser_->root->context, queryToken, 0);
    } catch (const CompilerException &failure) {
      error = describeError(failure);
      return nullptr;
    }
  }

  std::string errorOf(const std::string &text, const std::function<void(Context &)> &declare = {}) {
    std::string error;
    parse(text, error, declare);
    return error;
  }

  std::unique_ptr<TreeGenerator> parser_;
};

void declareCustomerEntity(Context &context) {
  context.setMemberAnnotationMapping("Customer", "id", "Long");
}

TEST_F(QueryFrontEnd, HeaderErrorsAFileCannotReach) {
  // A file's "query" is only a query when its head is balanced and ends in
  // ':'; the block parser itself still checks both.
  EXPECT_EQ(errorOf("query (em"), "Expected ')' after ZQL EntityManager context | (@1:7 | SyntaxError");
  EXPECT_EQ(errorOf("query (em) x:\n    from Customer\n"), "Expected ':' after query | x@1:12 | SyntaxError");
  EXPECT_EQ(errorOf("query"), "Expected ':' after query | query@1:1 | SyntaxError");
  EXPECT_EQ(errorOf("query:"), "ZQL clauses must start on the line after the query header | :@1:6 | SyntaxError");
  EXPECT_EQ(errorOf("query:  # a comment\n    from\n"),
            "ZQL 'from' requires a Queryable source and an alias | from@2:5 | SyntaxError");
}

TEST_F(QueryFrontEnd, ABlockNeedsTheScopeItStandsIn) {
  parser_ = parserOver("query:\n    from xs c\n");
  const TokenPtr queryToken = parser_->tokenizer->nextToken();
  try {
    parseZqlQueryBlock(*parser_, nullptr, queryToken, 0);
    ADD_FAILURE();
  } catch (const CompilerException &error) {
    EXPECT_EQ(describeError(error), "ZQL expression requires a lexical context | query@1:1 | TypeError");
  }
}

TEST_F(QueryFrontEnd, ClauseLayout) {
  const struct {
    const char *source;
    const char *error;
  } cases[] = {
      {"query:\n    where a\n    from xs c\n", "ZQL clause 'from' is out of order | from@3:5 | SyntaxError"},
      {"query:\n    from xs c\n    where a\n    where b\n", "ZQL clause 'where' is out of order | where@4:5 | SyntaxError"},
      {"query:\n    from xs c\n    select c\n", "ZQL clause 'select' is out of order | select@3:5 | SyntaxError"},
      {"query:\n    from xs c\n    limit 1\n    offset 2\n", "ZQL clause 'offset' is out of order | offset@4:5 | SyntaxError"},
      {"query:\n    from xs c\n    orderby c\n", "Unknown ZQL clause 'orderby' | orderby@3:5 | SyntaxError"},
      {"query:\n    where a\n", "ZQL query requires a 'from' clause | query@1:1 | SyntaxError"},
      {"query:\nfrom xs c\n", "ZQL query requires a 'from' clause | query@1:1 | SyntaxError"},
      {"query:\n\n  # only notes\n\n        from xs c\n",
       "ZQL clause indentation must be exactly one level below the query header | from@5:9 | SyntaxError"},
      {"query:\n    from xs c where (a\n", "Unbalanced delimiter in ZQL clause | from@2:5 | SyntaxError"},
  };
  for (const auto &c : cases) EXPECT_EQ(errorOf(c.source), c.error) << c.source;
}

TEST_F(QueryFrontEnd, TheBlockEndsAtTheHeadersLevel) {
  std::string error;
  auto node = parse("query:\n    # the customers\n\n    from xs c\nnext = 1\n", error);
  ASSERT_TRUE(node) << error;
  // The first token after the block is read next.
  const TokenPtr next = parser_->tokenizer->nextToken();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->text, "next");
  EXPECT_EQ(next->line, 5);
}

TEST_F(QueryFrontEnd, CollectionAndQueryableSources) {
  std::string error;
  auto node = parse("query:\n    from xs c\n", error);
  ASSERT_TRUE(node) << error;
  EXPECT_EQ(node->rangeAlias, "c");
  EXPECT_EQ(node->rootType, "Customer");
  ASSERT_TRUE(node->source);
  EXPECT_EQ(node->source->text, "QueryCompiler.collectionSource<Customer>");
  EXPECT_EQ(node->source, node->fromSource);
  ASSERT_EQ(node->source->children.size(), 1u);
  EXPECT_EQ(node->source->children[0]->text, "xs");
  EXPECT_EQ(node->source->token->line, 2);
  EXPECT_EQ(node->source->token->column, 5);
  EXPECT_EQ(node->correlatedAlias, "");
  EXPECT_EQ(node->token->text, "query");

  node = parse("query:\n    from q o\n", error);
  ASSERT_TRUE(node) << error;
  EXPECT_EQ(node->rootType, "Order");
  EXPECT_EQ(node->source->text, "q");

  EXPECT_EQ(errorOf("query:\n    from n c\n"),
            "ZQL source must implement Queryable<T> (inferred type: Int) | from@2:5 | TypeError");
  EXPECT_EQ(errorOf("query:\n    from unknownThing c\n"),
            "ZQL source must implement Queryable<T> (inferred type: unknown) | from@2:5 | TypeError");
  EXPECT_EQ(errorOf("query:\n    from xs\n"),
            "ZQL 'from' requires a Queryable source and an alias | from@2:5 | SyntaxError");
  EXPECT_EQ(errorOf("query:\n    from xs 1\n"), "ZQL range alias must be an identifier | 1@2:13 | SyntaxError");
}

TEST_F(QueryFrontEnd, EveryQueryNeedsTheRuntimeHelpers) {
  // Even a query that nests nothing fails without the subquery class.
  testing::parserDoubleTables().loadableClasses.erase("zolv.data.internal.qir.QirSubquery");
  EXPECT_EQ(errorOf("query:\n    from xs c\n"),
            "ZQL runtime helper zolv.data.internal.qir.QirSubquery is unavailable | query@1:1 | TypeError");
  // The first missing one in their order is named.
  testing::parserDoubleTables().loadableClasses.erase("zolv.data.internal.QueryOrder");
  EXPECT_EQ(errorOf("query:\n    from xs c\n"),
            "ZQL runtime helper zolv.data.internal.QueryOrder is unavailable | query@1:1 | TypeError");
}

TEST_F(QueryFrontEnd, TheRuntimeHelpersLoadOncePerTree) {
  // The helpers the class loader was asked for since the log was emptied (the
  // source asks for the list class on its own).
  const auto helperRequests = [] {
    std::vector<std::string> asked;
    for (const std::string &event : testing::doubleEvents()) {
      if (event.starts_with("ensure zolv.data.internal.")) asked.push_back(event.substr(7));
    }
    return asked;
  };
  const std::vector<std::string> all(queryHelperClasses.begin() + 1, queryHelperClasses.end());
  // The first query of a tree asks for each helper once, in their order.
  parser_ = parserOver("query:\n    from xs c\nquery:\n    from xs c\n");
  testing::clearDoubleEvents();
  ASSERT_TRUE(parseZqlQueryBlock(*parser_, parser_->root->context, parser_->tokenizer->nextToken(), 0));
  EXPECT_EQ(helperRequests(), all);
  // A later query of the same tree asks for none: what was loaded serves it.
  testing::parserDoubleTables().loadableClasses.erase("zolv.data.internal.qir.QirJoin");
  testing::clearDoubleEvents();
  ASSERT_TRUE(parseZqlQueryBlock(*parser_, parser_->root->context, parser_->tokenizer->nextToken(), 0));
  EXPECT_EQ(helperRequests(), std::vector<std::string>());
  // A query of another tree asks again, and the missing helper is reported at
  // its query although the earlier queries found them all.
  testing::clearDoubleEvents();
  EXPECT_EQ(errorOf("query:\n    from xs c\n"),
            "ZQL runtime helper zolv.data.internal.qir.QirJoin is unavailable | query@1:1 | TypeError");
  EXPECT_EQ(helperRequests(), std::vector<std::string>(all.begin(), all.begin() + 8));
  // It is asked again at the next query: a failure is not kept.
  testing::clearDoubleEvents();
  EXPECT_EQ(errorOf("query:\n    from xs c\n"),
            "ZQL runtime helper zolv.data.internal.qir.QirJoin is unavailable | query@1:1 | TypeError");
  EXPECT_EQ(helperRequests().size(), 8u);
}

TEST_F(QueryFrontEnd, OrderAndJoinRowClassesLoadOncePerTree) {
  const std::string joinRow = "zolv.data.internal.QueryJoinRow<Customer, Order>";
  const std::string order = "zolv.data.internal.QueryOrder<" + joinRow + ", Customer>";
  testing::parserDoubleTables().loadableClasses.insert(joinRow);
  testing::parserDoubleTables().loadableClasses.insert(order);
  // What the class loader was asked for of the join row and order classes.
  const auto requests = [] {
    std::vector<std::string> asked;
    for (const std::string &event : testing::doubleEvents()) {
      if (event.starts_with("ensure zolv.data.internal.QueryOrder<") ||
          event.starts_with("ensure zolv.data.internal.QueryJoinRow<")) {
        asked.push_back(event.substr(7));
      }
    }
    return asked;
  };
  const auto parseNext = [this]() -> std::string {
    try {
      parseZqlQueryBlock(*parser_, parser_->root->context, parser_->tokenizer->nextToken(), 0);
      return "";
    } catch (const CompilerException &error) {
      return describeError(error);
    }
  };
  const std::string block = "query:\n    from xs c\n    join q o on o.id > c.id\n    order by c\n";
  // The first query of a tree asks for its join row and its order class.
  parser_ = parserOver(block + block);
  testing::clearDoubleEvents();
  EXPECT_EQ(parseNext(), "");
  const std::vector<std::string> first = requests();
  EXPECT_EQ(first, (std::vector<std::string>{joinRow, order}));
  // The next query of the tree asks for neither, even after the join row
  // went missing: what was loaded serves it.
  testing::parserDoubleTables().loadableClasses.erase(joinRow);
  testing::clearDoubleEvents();
  EXPECT_EQ(parseNext(), "");
  EXPECT_EQ(requests(), std::vector<std::string>());
  // A query of another tree asks again and reports the missing row at its
  // alias, and so does the next one: a failure is not kept.
  const std::string missing = "ZQL runtime join row is unavailable: " + joinRow + " | o@3:12 | TypeError";
  for (int attempt = 0; attempt < 2; ++attempt) {
    testing::clearDoubleEvents();
    EXPECT_EQ(errorOf(block), missing);
    EXPECT_EQ(requests(), std::vector<std::string>{joinRow});
  }
}

TEST_F(QueryFrontEnd, ManagerBoundSources) {
  std::string error;
  auto node = parse("query (em):\n    from Customer\n", error, declareCustomerEntity);
  ASSERT_TRUE(node) << error;
  EXPECT_EQ(node->rangeAlias, "__zql_root");
  EXPECT_EQ(node->rootType, "Customer");
  // em.repository<Customer, Long>(), at the entity's token.
  ASSERT_TRUE(node->source);
  EXPECT_EQ(describeTree(node->source), "(. em repository<Customer, Long>())");
  EXPECT_EQ(node->source->token->line, 2);
  EXPECT_EQ(node->source->token->column, 10);

  node = parse("query (em):\n    from Customer c\n", error, declareCustomerEntity);
  ASSERT_TRUE(node) << error;
  EXPECT_EQ(node->rangeAlias, "c");

  EXPECT_EQ(errorOf("query (em):\n    from Customer as c\n", declareCustomerEntity),
            "ZQL manager-bound 'from' requires one entity type and an optional alias | from@2:5 | SyntaxError");
  EXPECT_EQ(errorOf("query (em):\n    from\n", declareCustomerEntity),
            "ZQL manager-bound 'from' requires one entity type and an optional alias | from@2:5 | SyntaxError");
  EXPECT_EQ(errorOf("query (em):\n    from 3 c\n", declareCustomerEntity),
            "ZQL manager-bound source must be an entity type | 3@2:10 | TypeError");
  EXPECT_EQ(errorOf("query (em):\n    from Client c\n", declareCustomerEntity),
            "Unknown ZQL entity type Client | Client@2:10 | TypeError");
  EXPECT_EQ(errorOf("query (em):\n    from Order o\n", declareCustomerEntity),
            "ZQL entity type Order has no effective @Id mapping | Order@2:10 | TypeError");
  EXPECT_EQ(errorOf("query (em):\n    from Customer c\n",
                    [](Context &context) {
                      context.setMemberAnnotationMapping("Customer", "id", "Long");
                      context.setMemberAnnotationMapping("Customer", "code", "String");
                    }),
            "ZQL entity type Customer has an ambiguous identity mapping | Customer@2:10 | TypeError");
  EXPECT_EQ(errorOf("query (n):\n    from Customer c\n", declareCustomerEntity),
            "ZQL query context must be an EntityManager (inferred type: Int) | n@1:8 | TypeError");
  EXPECT_EQ(errorOf("query ():\n    from Customer c\n", declareCustomerEntity),
            "query(...) requires an EntityManager expression | (@1:7 | SyntaxError");
}

TEST_F(QueryFrontEnd, CorrelatedSources) {
  // A dotted source whose head is neither an enclosing alias nor a variable
  // is an ordinary expression; its parts are recorded all the same.
  std::string error;
  auto node = parse("query:\n    from x.lines l\n", error);
  ASSERT_TRUE(node) << error;
  EXPECT_EQ(node->correlatedAlias, "x");
  EXPECT_EQ(node->correlatedPath, "lines");
  EXPECT_EQ(node->rootType, "Line");
  // A typed variable's member must be a mapped relationship.
  EXPECT_EQ(errorOf("query:\n    from o.total t\n", [](Context &context) { context.declareVariable("o", "Order"); }),
            "ZQL correlated source member 'Order.total' is not a mapped entity relationship | o.total@2:10 | "
            "TypeError");
  // So must an enclosing alias's.
  QueryAliasScopeStack::Entry enclosing(QueryAliasTable{{"c", {"Customer", "", false}}});
  EXPECT_EQ(errorOf("query:\n    from c.orders o\n"),
            "ZQL correlated source member 'Customer.orders' is not a mapped entity relationship | c.orders@2:10 | "
            "TypeError");
}

TEST_F(QueryFrontEnd, NestedQueriesSeeTheEnclosingAliases) {
  QueryAliasScopeStack::Entry enclosing(
      QueryAliasTable{{"c", {"Customer", "", false}}, {"o", {"Order", "", true}}});
  EXPECT_EQ(errorOf("query:\n    from ys c\n"), "Nested ZQL alias shadows enclosing alias 'c' | c@2:13 | TypeError");

  // The source's analysis fills the block's alias table.
  parser_ = parserOver("query:\n    from ys l\n");
  const TokenPtr queryToken = parser_->tokenizer->nextToken();
  QueryBlock block(*parser_, parser_->root->context, queryToken, 0);
  const ZqlTokens from = runTokens("from ys l");
  block.clauses.push_back({from[0], "from", ZqlTokens(from.begin() + 1, from.end())});
  analyseZqlSource(block);
  ASSERT_EQ(block.aliases.size(), 3u);
  EXPECT_EQ(block.aliases.at("c").type, "Customer");
  EXPECT_TRUE(block.aliases.at("o").nullable);
  EXPECT_EQ(block.aliases.at("o").rowPath, "");
  EXPECT_EQ(block.aliases.at("l").type, "Order");
  EXPECT_FALSE(block.aliases.at("l").nullable);
  EXPECT_EQ(block.enclosingAliases, (QueryEnclosingAliases{"c", "o"}));
  EXPECT_EQ(block.rowType, "Order");
  EXPECT_EQ(block.queryScope->variableType("l"), "Order");
  EXPECT_EQ(block.queryScope->parent(), parser_->root->context);
}

// ---- Clause expressions ------------------------------------------------------------------------

class ClauseExpressions : public QueryFrontEnd {
protected:
  void SetUp() override {
    QueryFrontEnd::SetUp();
    parser_ = parserOver("rest\n");
    block_ = parser_->root->context;
    scope_ = std::make_shared<Context>(block_);
    block_->declareProperty("Customer", "name", "String", false, true, true, true, false, true, 0, false, false, false,
                            false, false);
    block_->declareField("Customer", "code", "String", false, false, 0, false);
    scope_->declareParameter("c", "Customer");
    alias_ = makeToken(nullptr, TokenTypes::IDENTIFIER, "c", 10, 2);
    qualifier_ = QueryNameQualifier{scope_, "Customer", block_, false, alias_};
    clause_ = QueryClause{makeToken(nullptr, TokenTypes::IDENTIFIER, "where", 5, 3), "where", {}};
  }

  std::shared_ptr<Context> block_;
  std::shared_ptr<Context> scope_;
  TokenPtr alias_;
  QueryNameQualifier qualifier_;
  QueryClause clause_;
};

TEST_F(ClauseExpressions, BarePropertiesOfTheRootEntityAreQualified) {
  const ZqlTokens tokens = runTokens("name == code and name.length > n");
  EXPECT_EQ(runTexts(qualifyZqlEntityProperties(qualifier_, tokens)), "c.name == code and c.name.length > n");
  // The input is left as it was.
  EXPECT_EQ(runTexts(tokens), "name == code and name.length > n");
  QueryNameQualifier implicit = qualifier_;
  implicit.implicitAlias = true;
  implicit.rangeAliasToken = makeToken(nullptr, TokenTypes::IDENTIFIER, "__zql_root", 10, 2);
  EXPECT_EQ(runTexts(qualifyZqlEntityProperties(implicit, runTokens("name"))), "__zql_root.name");
}

TEST_F(ClauseExpressions, APropertyThatIsAlsoALocalIsAmbiguous) {
  block_->declareVariable("name", "String");
  const ZqlTokens tokens = runTokens("code == name");
  try {
    qualifyZqlEntityProperties(qualifier_, tokens);
    ADD_FAILURE();
  } catch (const CompilerException &error) {
    EXPECT_EQ(describeError(error), "ZQL name 'name' is ambiguous between Customer.name and a captured value; "
                                    "qualify the entity property as 'c.name' | name@1:9 | TypeError");
  }
  QueryNameQualifier implicit = qualifier_;
  implicit.implicitAlias = true;
  try {
    qualifyZqlEntityProperties(implicit, tokens);
    ADD_FAILURE();
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "ZQL name 'name' is ambiguous between Customer.name and a captured value; declare an "
                               "explicit range alias");
  }
}

TEST_F(ClauseExpressions, AliasesBecomeRowPaths) {
  QueryAliasTable aliases{{"c", {"Customer", ".left", false}}, {"o", {"Order", ".right", true}}};
  EXPECT_EQ(runTexts(rewriteZqlRowReferences(runTokens("c.name == o.total and o and exists(x) and co.x"), aliases)),
            "__zql_row.left.name == __zql_row.right.total and __zql_row.right and QueryCompiler.exists ( x ) and co.x");
  QueryAliasTable single{{"c", {"Customer", "", false}}};
  EXPECT_EQ(runTexts(rewriteZqlRowReferences(runTokens("c c.name"), single)), "__zql_row __zql_row.name");
  auto rowScope = makeZqlRowScope(block_, "Customer");
  EXPECT_EQ(rowScope->parent(), block_);
  EXPECT_EQ(rowScope->variableType("__zql_row"), "Customer");
}

TEST_F(ClauseExpressions, ScopeAndRowExpressions) {
  QueryAliasTable aliases{{"c", {"Customer", "", false}}};
  auto scoped = parseZqlScopeExpression(aliases, *parser_, scope_, qualifier_, runTokens("count(*) > name"), clause_);
  EXPECT_EQ(describeTree(scoped), "(> count() c.name)");
  auto row = parseZqlRowExpression(qualifier_, *parser_, block_, runTokens("exists(name)"), clause_, "Customer", aliases);
  EXPECT_EQ(describeTree(row), "QueryCompiler.exists(__zql_row.name)");
  EXPECT_EQ(row->context->parent(), block_);
  // Nothing of the runs is left for the generator's own reader.
  EXPECT_EQ(QueryAliasScopeStack::depth(), 0u);
  EXPECT_EQ(parser_->tokenizer->nextToken()->text, "rest");
}

TEST_F(ClauseExpressions, AFailingExpressionLeavesTheGeneratorAsItWas) {
  const std::shared_ptr<Context> scopeBefore = parser_->currentScope;
  parser_->currentIndent = 3;
  QueryAliasTable aliases{{"c", {"Customer", "", false}}};
  const struct {
    const char *run;
    const char *error;
  } cases[] = {
      {"", "ZQL expression is required | where@3:5 | SyntaxError"},
      {"a b c", "Expected an operator between expressions | b@1:3 | SyntaxError"},
      {"1 +", "Expected an expression after '+' | +@1:3 | SyntaxError"},
  };
  for (const auto &c : cases) {
    try {
      parseZqlScopeExpression(aliases, *parser_, scope_, qualifier_, runTokens(c.run), clause_);
      ADD_FAILURE() << c.run;
    } catch (const CompilerException &error) {
      EXPECT_EQ(describeError(error), c.error) << c.run;
    }
    EXPECT_EQ(parser_->currentScope, scopeBefore) << c.run;
    EXPECT_EQ(parser_->currentIndent, 3) << c.run;
    EXPECT_EQ(QueryAliasScopeStack::depth(), 0u) << c.run;
  }
  // The rest of the source reads as written.
  const TokenPtr next = parser_->tokenizer->nextToken();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->text, "rest");
}

TEST_F(ClauseExpressions, AQueryNestedInAClauseExpression) {
  QueryAliasTable aliases{{"c", {"Customer", ".left", false}}};
  // The nested block's clauses stand one level below the clause.
  const ZqlTokens run = [] {
    auto tokenizer = compiler::test::tokenizerOver("exists(query:\n        from c.orders o\n    )\n");
    ZqlTokens tokens;
    while (TokenPtr token = tokenizer->nextToken()) {
      if (token->type != TokenTypes::COMMENT) tokens.push_back(token);
    }
    tokens.pop_back();  // the line end after ")"
    return tokens;
  }();
  try {
    parseZqlScopeExpression(aliases, *parser_, scope_, qualifier_, run, clause_);
    ADD_FAILURE();
  } catch (const CompilerException &error) {
    // It saw the enclosing alias c, of type Customer.
    EXPECT_EQ(describeError(error), "ZQL correlated source member 'Customer.orders' is not a mapped entity "
                                    "relationship | c.orders@2:14 | TypeError");
  }
  EXPECT_EQ(QueryAliasScopeStack::depth(), 0u);
  EXPECT_EQ(parser_->tokenizer->nextToken()->text, "rest");

  // A nested query of its own source: its node takes the call's place.
  const ZqlTokens nested = [] {
    auto tokenizer = compiler::test::tokenizerOver("exists(query:\n        from ys o\n    )\n");
    ZqlTokens tokens;
    while (TokenPtr token = tokenizer->nextToken()) tokens.push_back(token);
    tokens.pop_back();
    return tokens;
  }();
  auto expression = parseZqlScopeExpression(aliases, *parser_, scope_, qualifier_, nested, clause_);
  ASSERT_TRUE(expression);
  ASSERT_EQ(expression->children.size(), 1u);
  auto inner = asQueryExpressionNode(expression->children[0]);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->rangeAlias, "o");
  EXPECT_EQ(inner->rootType, "Order");
  EXPECT_EQ(QueryAliasScopeStack::depth(), 0u);
}

} // namespace
} // namespace zolv::compiler::zql

namespace zolv::compiler::zql {
namespace {

// ---- Queries inside expressions ------------------------------------------------------------

TEST_F(QueryFrontEnd, EmbeddedQueriesAreNumberedInReadingOrder) {
  // A query stands alone where an operand begins: one per expression.
  parser_ = parserOver("f(query:\n    from xs c\n)\ng(query:\n    from ys o\n)\nnext\n");
  parser_->currentScope = parser_->root->context;
  TokenRun first;
  parser_->readExpressionTokens(first, nullptr);
  EXPECT_EQ(describeRun(first), "__zolv_embedded_query_0__ f/1");
  skipCommentsAndLineBreaks(*parser_->tokenizer);
  TokenRun second;
  parser_->readExpressionTokens(second, nullptr);
  EXPECT_EQ(describeRun(second), "__zolv_embedded_query_1__ g/1");
  ASSERT_EQ(parser_->embeddedExpressions.count("__zolv_embedded_query_0__"), 1u);
  ASSERT_EQ(parser_->embeddedExpressions.count("__zolv_embedded_query_1__"), 1u);
  EXPECT_EQ(asQueryExpressionNode(parser_->embeddedExpressions["__zolv_embedded_query_0__"])->rootType, "Customer");
  EXPECT_EQ(asQueryExpressionNode(parser_->embeddedExpressions["__zolv_embedded_query_1__"])->rootType, "Order");
  // The placeholder stands at its query's position.
  EXPECT_EQ(second[0]->line, 4);
  EXPECT_EQ(second[0]->column, 3);
  skipCommentsAndLineBreaks(*parser_->tokenizer);
  const TokenPtr next = parser_->tokenizer->nextToken();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->text, "next");
  // After another operand "query" is a name.
  parser_ = parserOver("f(x, query)\n");
  parser_->currentScope = parser_->root->context;
  parser_->readExpressionTokens(first, nullptr);
  EXPECT_EQ(describeRun(first), "x query f/2");
}

TEST_F(QueryFrontEnd, AQueryOnAContinuationLineIndentsFromItsOwnColumn) {
  // "query" opens line 2 at column 9 (level 2): its clauses stand at level 3.
  parser_ = parserOver("f(\n        query:\n            from xs c\n)\n");
  parser_->currentScope = parser_->root->context;
  TokenRun run;
  parser_->readExpressionTokens(run, nullptr);
  EXPECT_EQ(describeRun(run), "__zolv_embedded_query_0__ f/1");
  // Elsewhere on a line it indents from the block around it (level 0 here).
  parser_ = parserOver("f(query:\n            from xs c\n)\n");
  parser_->currentScope = parser_->root->context;
  try {
    parser_->readExpressionTokens(run, nullptr);
    ADD_FAILURE();
  } catch (const CompilerException &error) {
    EXPECT_EQ(describeError(error),
              "ZQL clause indentation must be exactly one level below the query header | from@2:13 | SyntaxError");
  }
}

} // namespace
} // namespace zolv::compiler::zql
