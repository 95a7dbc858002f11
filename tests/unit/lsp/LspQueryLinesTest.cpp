/*
 * Checks the line-based handling of query blocks while a clause is still being typed. Two
 * predicates recognize header and clause lines by their text alone; the rewrite looks upward from
 * the cursor line for the header and replaces the unfinished clause with one that is complete. It
 * also reports the header's line, and the last test finds a query node in a syntax tree by such a
 * line number. That tree is built by hand, without a parser.
 */
#include "lsp/QueryLines.h"

#include "compiler/base/Token.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/context/Context.h"
#include "query/QueryExpressionNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::lsp {
namespace {

// A header ends in the whole word query, optional arguments in parentheses and a colon, with
// blanks allowed between them. Parentheses inside quotes or backticks do not count, so the one in
// "a)b:c" does not close the arguments; doubled and escaped quotes do not end a string. A longer
// word such as a_query is passed over and the search goes on to a later query.
TEST(LspQueryLines, HeaderLines) {
  struct Case {
    std::string line;
    bool header;
  };
  const std::vector<Case> cases = {
      {"rows = query:", true},
      {"query :", true},
      {"rows = query(db):", true},
      {"rows = query (db, \"a)b:c\") :", true},
      {"rows = query('it''s'):", true},
      {"rows = query(f(\"\\\")\")):", true},
      {"rows = query(`x)`):", true},
      {"rows = query(db:", false},
      {"rows = query(db)", false},
      {"rows = query(db) x:", false},
      {"rows = subquery:", false},
      {"rows = query_count:", false},
      {"rows = queryx:", false},
      {"query", false},
      {"query", false},
      {"q:", false},
      {"x = query + 1", false},
      {"query query:", true},
      {"a_query query:", true},
  };
  for (const Case &c : cases) EXPECT_EQ(isQueryHeaderLine(c.line), c.header) << c.line;
}

// The first word decides. It must be a clause word in lower case, followed by a blank or the end
// of the line, so "limit(3)" and "where:x" do not count.
TEST(LspQueryLines, ClauseLines) {
  for (const char *line : {"select", "  from x", "\twhere a > 1", "order by b", "and c", "or d  \r\n", "limit 3",
                           "offset 1", "group by x", "having y", "join t", "left join t", "inner", "right", "full",
                           "cross"}) {
    EXPECT_TRUE(isQueryClauseLine(line)) << line;
  }
  for (const char *line : {"selected", "Select x", "", "   ", "x = 1", "where:x", "limit(3)"}) {
    EXPECT_FALSE(isQueryClauseLine(line)) << line;
  }
}

// Conditions get true and the other clauses 0, with the missing "by" added after order. A line
// that starts with no clause word becomes true at its own indentation. The reported header line
// counts from 1 while cursorLine counts from 0.
TEST(LspQueryLines, CursorLinesRewritten) {
  struct Case {
    std::string name;
    std::string text;
    int cursorLine;  // 0-based line of the text
    bool inQuery;
    std::string rewritten;
    std::int32_t headerLine;
  };
  const std::string head = "x = 1\nrows = query:\n";
  // Going up, deeper lines are skipped, a shallower clause lowers the level, and any other
  // shallower line ends the search. In the case with "continued", the cursor line is indented by 6
  // and "where a and" lowers the level to 2, so "continued" at 4 is deeper and skipped. Were the
  // level still 6, that line would end the search before the header.
  const std::vector<Case> cases = {
      {"where", head + "  where\n", 2, true, head + "  where true\n", 2},
      {"only blanks", head + "    \n", 2, true, head + "    true\n", 2},
      {"selected is no clause word", head + "  selected\n", 2, true, head + "  true\n", 2},
      {"select", head + "  select a.\n", 2, true, head + "  select 0\n", 2},
      {"order", head + "  order\n", 2, true, head + "  order by 0\n", 2},
      {"limit", head + "  limit 1", 2, true, head + "  limit 0", 2},
      {"and with a carriage return", "rows = query:\r\n  from p\r\n  and \r\n", 2, true,
       "rows = query:\r\n  from p\r\n  and true\r\n", 1},
      {"a continuation line under a clause", head + "  where a > 1 and\n      b.\n", 3, true,
       head + "  where a > 1 and\n      true\n", 2},
      {"a clause lowers the level that is passed over", head + "  from p\n    continued\n  where a and\n      b.\n", 5,
       true, head + "  from p\n    continued\n  where a and\n      true\n", 2},
      {"blank lines between", head + "  from p\n\n   \t\n  where\n", 5, true, head + "  from p\n\n   \t\n  where true\n",
       2},
      {"deeper lines passed over", head + "  from p\n      anything at all\n  having\n", 4, true,
       head + "  from p\n      anything at all\n  having true\n", 2},
      {"a header with arguments", "r = query(db, \"x)\"):\n\tselect\n", 1, true, "r = query(db, \"x)\"):\n\tselect 0\n",
       1},
      {"no indentation", head + "where\n", 2, false, "", 0},
      {"an empty line", head + "\n", 2, false, "", 0},
      {"the first line", "  where\n", 0, false, "", 0},
      {"a shallower line that is no clause", "rows = query:\nif x:\n  where\n", 2, false, "", 0},
      {"no header above", "def f():\n  from p\n  where\n", 2, false, "", 0},
      {"a header that is a longer word", "rows = subquery:\n  where\n", 1, false, "", 0},
  };
  for (const Case &c : cases) {
    // The cursor line's bounds, without its line break.
    std::size_t start = 0;
    // Steps over one line feed for each line above the cursor. The text must have that many: a
    // failed find returns npos, and adding 1 would put start back at 0.
    for (int line = 0; line < c.cursorLine; ++line) start = c.text.find('\n', start) + 1;
    std::size_t end = c.text.find('\n', start);
    if (end == std::string::npos) end = c.text.size();
    // The carriage return stays outside the bounds, so the rewrite has to carry it over, as the
    // case with "\r\n" expects.
    if (end > start && c.text[end - 1] == '\r') --end;
    // These start values show that a refusal writes to neither output.
    std::string rewritten = "untouched";
    std::int32_t headerLine = -1;
    EXPECT_EQ(rewriteQueryClauseLine(c.text, start, end, rewritten, headerLine), c.inQuery) << c.name;
    if (c.inQuery) {
      EXPECT_EQ(rewritten, c.rewritten) << c.name;
      EXPECT_EQ(headerLine, c.headerLine) << c.name;
    } else {
      EXPECT_EQ(rewritten, "untouched") << c.name;
      EXPECT_EQ(headerLine, -1) << c.name;
    }
  }
}

// Query nodes sit in places a walk over children alone could miss: try, catch and finally blocks
// and an else branch.
TEST(LspQueryLines, QueryNodesFoundByTheirLine) {
  using compiler::TokenTypes;
  const auto context = std::make_shared<compiler::Context>(nullptr);
  // Every token has the text query, also those of blocks, try and if nodes, so the search can't
  // succeed by the token's text and has to look at the kind of node.
  const auto token = [](std::int32_t line) {
    return compiler::makeToken(nullptr, TokenTypes::KEYWORD, "query", 8, line);
  };
  const auto query = [&](std::int32_t line) {
    return std::make_shared<compiler::zql::QueryExpressionNode>(context, token(line));
  };
  const auto block = [&](std::vector<std::shared_ptr<compiler::AbstractNode>> children) {
    auto node = std::make_shared<compiler::BlockNode>("block", context, token(0));
    node->children = std::move(children);
    return node;
  };
  const auto inTry = query(4);
  const auto inCatch = query(6);
  const auto inFinally = query(8);
  const auto inElse = query(10);
  const auto first = query(12);
  const auto second = query(12);
  auto tryNode = std::make_shared<compiler::TryCatchNode>(context, token(3));
  tryNode->setTryBlock(block({inTry}));
  tryNode->addCatchClause("Exception", "e", block({inCatch}), token(5));
  tryNode->setFinallyBlock(block({inFinally}));
  auto ifNode = std::make_shared<compiler::IfNode>(context, token(9));
  // Only the else branch is set; the search has to get by without a condition or a then branch.
  ifNode->elseBranch = block({inElse});
  const auto root = block({tryNode, ifNode, block({first}), second});
  EXPECT_EQ(findQueryExpressionOnLine(root, 4), inTry);
  EXPECT_EQ(findQueryExpressionOnLine(root, 6), inCatch);
  EXPECT_EQ(findQueryExpressionOnLine(root, 8), inFinally);
  EXPECT_EQ(findQueryExpressionOnLine(root, 10), inElse);
  EXPECT_EQ(findQueryExpressionOnLine(root, 12), first);
  EXPECT_EQ(findQueryExpressionOnLine(root, 3), nullptr);
  EXPECT_EQ(findQueryExpressionOnLine(nullptr, 4), nullptr);
}

} // namespace
} // namespace zolv::lsp
