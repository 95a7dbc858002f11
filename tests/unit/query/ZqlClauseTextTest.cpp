// The token-level readers of query blocks: indentation levels, one clause's
// tokens over continuation lines, re-splitting lines holding several
// clauses, member paths, and the token utilities (clause starts, top-level
// splitting, count(*)).
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "query/zql/ZqlClause.h"
#include "query/zql/ZqlMessages.h"
#include "query/zql/ZqlTokenUtilities.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zolv::compiler::zql {
namespace {

std::shared_ptr<Tokenizer> tokenizerOver(const std::string &text) {
  return std::make_shared<Tokenizer>(std::make_shared<const std::string>(text), "t.zv");
}

// Every token of the text that is neither a comment nor a line return.
ZqlTokens tokensOf(const std::string &text) {
  auto tokenizer = tokenizerOver(text);
  ZqlTokens tokens;
  while (TokenPtr token = tokenizer->nextToken()) {
    if (token->type != TokenTypes::COMMENT && token->type != TokenTypes::LINE_RETURN) tokens.push_back(token);
  }
  return tokens;
}

std::string texts(const ZqlTokens &tokens) {
  std::string joined;
  for (const TokenPtr &token : tokens) {
    if (!joined.empty()) joined += ' ';
    joined += !token ? "<null>" : token->type == TokenTypes::LINE_RETURN ? "\\n" : token->text;
  }
  return joined;
}

TokenPtr at(std::int32_t column) { return makeToken(nullptr, TokenTypes::IDENTIFIER, "x", column, 1); }

TEST(ZqlClauseText, IndentationLevels) {
  EXPECT_EQ(zqlTokenIndentLevel(TokenPtr()), 0u);
  EXPECT_EQ(zqlTokenIndentLevel(at(0)), 0u);
  EXPECT_EQ(zqlTokenIndentLevel(at(1)), 0u);
  EXPECT_EQ(zqlTokenIndentLevel(at(4)), 0u);
  EXPECT_EQ(zqlTokenIndentLevel(at(5)), 1u);
  EXPECT_EQ(zqlTokenIndentLevel(at(8)), 1u);
  EXPECT_EQ(zqlTokenIndentLevel(at(9)), 2u);
}

// The clause starts after its first token; "rest" is what the tokenizer gives next.
TEST(ZqlClauseText, ReadingOneClause) {
  const struct {
    const char *source;  // the clause's first token is the first token of the text
    const char *clause;
    const char *rest;  // the next token read after the clause, "" at the end
  } cases[] = {
      {"    where a and\n        b\n    order by a\n", "a and b", "order"},
      {"    where a # why\n    select a\n", "a", "select"},
      // Blank and comment lines before a continuation are dropped.
      {"    where a and\n\n  # note\n        b\nx = 1\n", "a and b", "x"},
      // Inside brackets a line break belongs to the clause, a comment does not.
      {"    where f(a, # first\n  b)\n    limit 1\n", "f ( a , \\n b )", "limit"},
      {"    where a\n", "a", ""},
      {"    where a", "a", ""},
      // A line at the clause's own level ends it, and so does a shallower one.
      {"    where a\n    where b\n", "a", "where"},
      {"    where a\nprint(a)\n", "a", "print"},
  };
  for (const auto &c : cases) {
    auto tokenizer = tokenizerOver(c.source);
    const TokenPtr first = tokenizer->nextToken();
    EXPECT_EQ(texts(readZqlClauseTokens(*tokenizer, first, 1)), c.clause) << c.source;
    TokenPtr next = tokenizer->nextToken();
    while (next && (next->type == TokenTypes::LINE_RETURN || next->type == TokenTypes::COMMENT)) {
      next = tokenizer->nextToken();
    }
    EXPECT_EQ(next ? next->text : "", c.rest) << c.source;
  }
}

TEST(ZqlClauseText, UnbalancedClausesFailAtTheirFirstToken) {
  for (const char *source : {"    where (a\n    limit 1\n", "    where a)\n", "    where (a]]\n"}) {
    auto tokenizer = tokenizerOver(source);
    const TokenPtr first = tokenizer->nextToken();
    try {
      readZqlClauseTokens(*tokenizer, first, 1);
      ADD_FAILURE() << source;
    } catch (const CompilerException &error) {
      EXPECT_EQ(error.message(), zql_messages::unbalancedDelimiter) << source;
      EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
      EXPECT_EQ(error.nearText() + "@" + std::to_string(error.line()) + ":" + std::to_string(error.column()), "where@1:5") << source;
    }
  }
  // The three kinds of brackets share one counter: "[a}" balances.
  auto tokenizer = tokenizerOver("    where [a}\n");
  const TokenPtr first = tokenizer->nextToken();
  EXPECT_EQ(texts(readZqlClauseTokens(*tokenizer, first, 1)), "[ a }");
}

TEST(ZqlClauseText, SplittingLinesThatHoldSeveralClauses) {
  const struct {
    const char *line;  // first token, then the clause's tokens
    const char *clauses;  // each clause as "word:first|tokens", joined by " / "
  } cases[] = {
      {"from xs x where x > 1", "from:from|xs x / where:where|x > 1"},
      {"join c.orders o on o.total > 0 where o.total > 1", "join:join|c.orders o on o.total > 0 / where:where|o.total > 1"},
      {"left outer join c.address a", "join:left|outer join c.address a"},
      {"right outer join c.address a", "join:right|outer join c.address a"},
      {"from xs x left join ys y", "from:from|xs x / join:left|join ys y"},
      // Inside brackets no word starts a clause.
      {"where f(x where y) limit 3", "where:where|f ( x where y ) / limit:limit|3"},
      // left, order and group need their next word.
      {"where left > 1 order by left", "where:where|left > 1 / order:order|by left"},
      {"where group > 1 group by g", "where:where|group > 1 / group:group|by g"},
      {"select a, b from xs x", "select:select|a , b / from:from|xs x"},
      // A clause word right after the clause's own first token does not split.
      {"select from", "select:select|from"},
  };
  for (const auto &c : cases) {
    ZqlTokens tokens = tokensOf(c.line);
    QueryClause clause{tokens.front(), std::string(zqlClauseWord(tokens.front()->text)),
                       ZqlTokens(tokens.begin() + 1, tokens.end())};
    std::string shown;
    for (const QueryClause &piece : splitZqlClauses({clause})) {
      if (!shown.empty()) shown += " / ";
      shown += piece.word + ":" + piece.firstToken->text + "|" + texts(piece.tokens);
    }
    EXPECT_EQ(shown, c.clauses) << c.line;
  }
}

TEST(ZqlClauseText, FindingAClauseByItsWord) {
  ZqlTokens tokens = tokensOf("from where join limit");
  QueryClauses clauses;
  for (const TokenPtr &token : tokens) clauses.push_back({token, token->text, {}});
  clauses.push_back({tokens[2], "join", {}});
  EXPECT_EQ(findZqlClause(clauses, "join"), &clauses[2]);
  EXPECT_EQ(findZqlClause(clauses, "limit"), &clauses[3]);
  EXPECT_EQ(findZqlClause(clauses, "select"), nullptr);
  EXPECT_EQ(findZqlClause(clauses, "Join"), nullptr);
}

TEST(ZqlClauseText, DottedPaths) {
  const struct {
    const char *source;
    bool path;
  } cases[] = {
      {"c", true},     {"c . orders", true}, {"c.orders", true}, {"c . orders . items", true},
      {"", false},     {"c .", false},        {". c", false},    {"c d", false},
      {"c()", false},  {"c + d", false},      {"1", false},
  };
  for (const auto &c : cases) EXPECT_EQ(isZqlDottedPath(tokensOf(c.source)), c.path) << c.source;
  // A name marked as a call is no member.
  ZqlTokens called = tokensOf("c");
  auto copy = std::make_shared<Token>(*called.front());
  copy->isCall = true;
  EXPECT_FALSE(isZqlDottedPath({copy}));
  // Null entries are skipped.
  EXPECT_TRUE(isZqlDottedPath({TokenPtr(), called.front()}));
}

TEST(ZqlClauseText, RelationshipPathMembers) {
  const TokenPtr position = makeToken(nullptr, TokenTypes::IDENTIFIER, "join", 5, 7);
  const struct {
    const char *source;
    const char *members;  // joined by "|", or "!" + message + "@" + the failing token's text
  } cases[] = {
      {"c . orders . items", "c|orders|items"},
      {"c.orders", "c|orders"},
      {"c", "c"},
      {"c .", "!Incomplete ZQL relationship path@join"},
      {"", "!Incomplete ZQL relationship path@join"},
      {"c . . orders", "!Empty member in ZQL path@."},
      {". c", "!Empty member in ZQL path@."},
      {"c + d", "!ZQL association source must be a mapped relationship path@+"},
      {"c d", "!ZQL association source must be a mapped relationship path@d"},
      {"c . 1", "!ZQL association source must be a mapped relationship path@1"},
  };
  for (const auto &c : cases) {
    std::string shown;
    try {
      for (const std::string &member : zqlRelationshipPathMembers(tokensOf(c.source), position)) {
        if (!shown.empty()) shown += "|";
        shown += member;
      }
    } catch (const CompilerException &error) {
      EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
      shown = "!" + error.message() + "@" + error.nearText();
    }
    EXPECT_EQ(shown, c.members) << c.source;
  }
  // One identifier token holding two dots in a row.
  const TokenPtr doubled = makeToken(nullptr, TokenTypes::IDENTIFIER, "c..orders", 1, 1);
  try {
    zqlRelationshipPathMembers({doubled}, position);
    ADD_FAILURE();
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), zql_messages::emptyPathMember);
    EXPECT_EQ(error.nearText(), "c..orders");
  }
}

TEST(ZqlTokenUtilities, ClauseWordsAndClauseStarts) {
  for (const char *word : {"left", "inner", "right", "full", "cross"}) EXPECT_EQ(zqlClauseWord(word), "join");
  for (const char *word : {"join", "where", "outer", "Left"}) EXPECT_EQ(zqlClauseWord(word), word);

  const struct {
    const char *source;
    std::size_t index;
    bool starts;
  } cases[] = {
      {"select", 0, true},         {"from", 0, true},         {"where", 0, true},       {"having", 0, true},
      {"offset", 0, true},         {"limit", 0, true},        {"join", 0, true},        {"order by", 0, true},
      {"group by", 0, true},       {"order", 0, false},       {"group x", 0, false},    {"inner join", 0, true},
      {"cross join", 0, true},     {"inner outer", 0, false}, {"left outer join", 0, true},
      {"left join", 0, true},      {"right outer", 0, true},  {"full join", 0, true},   {"left > 1", 0, false},
      {"left", 0, false},          {"Select", 0, false},      {"\"where\"", 0, false},  {"where", 1, false},
  };
  for (const auto &c : cases) EXPECT_EQ(isZqlClauseStart(tokensOf(c.source), c.index), c.starts) << c.source;
  EXPECT_FALSE(isZqlClauseStart({TokenPtr()}, 0));
}

TEST(ZqlTokenUtilities, SplittingAtTopLevelCommas) {
  auto split = [](const ZqlTokens &tokens) {
    std::string shown;
    for (const ZqlTokens &group : splitTokensAtTopLevel(tokens, ",")) shown += "[" + texts(group) + "]";
    return shown;
  };
  EXPECT_EQ(split(tokensOf("a, f(b, c), [d, e], {f, g}")), "[a][f ( b , c )][[ d , e ]][{ f , g }]");
  EXPECT_EQ(split(tokensOf("a,")), "[a][]");
  EXPECT_EQ(split(tokensOf("a,,b")), "[a][][b]");
  EXPECT_EQ(split({}), "[]");
  // Only an OPERATOR splits; empty entries stay in their group.
  const TokenPtr word = makeToken(nullptr, TokenTypes::STRING, ",", 1, 1);
  EXPECT_EQ(split({tokensOf("a")[0], word, TokenPtr()}), "[a , <null>]");
}

TEST(ZqlTokenUtilities, CountStarReadsAsCountWithoutArguments) {
  EXPECT_EQ(texts(rewriteCountStar(tokensOf("count(*) + count ( * )"))), "count ( ) + count ( )");
  EXPECT_EQ(texts(rewriteCountStar(tokensOf("count(x)"))), "count ( x )");
  EXPECT_EQ(texts(rewriteCountStar(tokensOf("count(*, y)"))), "count ( * , y )");
  EXPECT_EQ(texts(rewriteCountStar(tokensOf("count(*"))), "count ( *");
  // The tokens kept are the originals.
  const ZqlTokens tokens = tokensOf("count(*)");
  const ZqlTokens rewritten = rewriteCountStar(tokens);
  ASSERT_EQ(rewritten.size(), 3u);
  EXPECT_EQ(rewritten[0], tokens[0]);
  EXPECT_EQ(rewritten[2], tokens[3]);
}

} // namespace
} // namespace zolv::compiler::zql
