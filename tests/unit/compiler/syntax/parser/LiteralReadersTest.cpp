// The list, tuple, set and map literal readers and the comprehension readers:
// their runs, marker positions and errors.
#include "compiler/syntax/ParserMessages.h"
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"
#include "tests/unit/compiler/syntax/parser/ParserTestSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

// Reads bracketed, parenthesised and braced source texts and checks the flat token run, the
// positions or the error that results, mostly from tables of rows. Runs that succeed end in a
// marker token, which names the literal kind and carries a count; a plain grouping such as (1)
// adds none. The tests go from whole runs to the marker's position, then to positions kept in a
// parsed tree, then to errors, and end with two readers called without their opening bracket.
// SetUp installs default-constructed doubles before each test, so the cases here rely on no
// configured classes or expression types.
class LiteralReaders : public ::testing::Test {
protected:
  void SetUp() override { testing::setParserDoubles(testing::ParserDoubles{}); }
};

// Expected runs are in postfix order, with the marker last and its count after the slash. Lists,
// tuples and sets count values, while maps count keys and values separately, so {1: 2} gives 2 and
// two entries give 4. A comprehension counts its parts: iterable, binding and projected value make
// 3, and a filter makes 4. Map comprehensions reserve two binding slots, so iterable, two slots,
// key and value make 5, with <empty> filling the second slot when there is one loop variable.
TEST_F(LiteralReaders, Runs) {
  // Commas decide several rows: (1) is a grouping without a marker but (1,) is a tuple, and {} is
  // an empty map but {,} an empty set. In {1: 2, a, b: 3} the text before the second colon is one
  // key, "a b ,", so the count is 4 although five operands are listed.
  const RunCase cases[] = {
      // Lists.
      {"[]", "__zolv_list_literal__/0"},
      {"[ # nothing\n ]", "__zolv_list_literal__/0"},
      {"[1, 2, 3,]", "1 2 3 __zolv_list_literal__/3"},
      {"[, 1]", "1 __zolv_list_literal__/1"},
      {"[,]", "__zolv_list_literal__/0"},
      {"[\n  1, # one\n  2\n]", "1 2 __zolv_list_literal__/2"},
      {"[1 +\n 2]", "1 2 + __zolv_list_literal__/1"},
      // Tuples and groupings.
      {"()", "__zolv_tuple_literal__/0"},
      {"(1)", "1"},
      {"(1,)", "1 __zolv_tuple_literal__/1"},
      {"(1, 2)", "1 2 __zolv_tuple_literal__/2"},
      {"(\n 1,\n 2\n)", "1 2 __zolv_tuple_literal__/2"},
      // Sets and maps.
      {"{}", "__zolv_map_literal__/0"},
      {"{,}", "__zolv_set_literal__/0"},
      {"{1}", "1 __zolv_set_literal__/1"},
      {"{1, 2,}", "1 2 __zolv_set_literal__/2"},
      {"{1: 2}", "1 2 __zolv_map_literal__/2"},
      {"{1: 2,}", "1 2 __zolv_map_literal__/2"},
      {"{\n 1: 2,\n 3: 4\n}", "1 2 3 4 __zolv_map_literal__/4"},
      {"{1: 2, a, b: 3}", "1 2 a b , 3 __zolv_map_literal__/4"},
      {"s:{}", "__zolv_sync_map_literal__/0"},
      {"t:{k: v for k in m}", "m bind[k] <empty> k v __zolv_sorted_map_comprehension__/5"},
      // Comprehensions.
      {"[x for x in xs]", "xs bind[x] x __zolv_list_comprehension__/3"},
      {"[x for x in xs if x > 0]", "xs bind[x] x x 0 > __zolv_list_comprehension__/4"},
      {"[x + y for x, y in ps]", "ps bind[x,y] x y + __zolv_list_comprehension__/3"},
      {"{x for x in xs}", "xs bind[x] x __zolv_set_comprehension__/3"},
      {"s:{x for x in xs}", "xs bind[x] x __zolv_sync_set_comprehension__/3"},
      {"{k: v for k, v in m}", "m bind[k] bind[v] k v __zolv_map_comprehension__/5"},
      {"{k: 1 for k in m if k}", "m bind[k] <empty> k 1 k __zolv_map_comprehension__/6"},
      {"[ x # value\n for # loop\n x , y\n in\n xs\n if\n c\n ]", "xs bind[x,y] x c __zolv_list_comprehension__/4"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the streamed source tells which row
  // failed.
  for (const RunCase &c : cases) EXPECT_EQ(readRun(c.source), c.expected) << c.source;
}

// The marker is a token without text of its own in the source, so its position has to be borrowed
// from a real token. Which one depends on the literal form, and the rows pin that choice.
TEST_F(LiteralReaders, MarkerPositions) {
  struct PositionCase {
    const char *source;
    int line;
    int column;
  };
  const PositionCase cases[] = {
      {"[1, 2]", 1, 1},        // the opening bracket
      {"[\n\n ]", 3, 2},       // an empty literal: the closing bracket
      {"  {1: 2}", 1, 3},      //
      {"{,}", 1, 1},           //
      {"(1, 2)", 1, 6},        // the furthest token read: the function-type probe read the ")"
      {"[x for x in y]", 1, 4},  // a comprehension: the "for"
  };
  for (const PositionCase &c : cases) {
    auto parser = parserOver(c.source);
    TokenRun run;
    parser->readExpressionTokens(run, nullptr);
    // The marker is appended after the parts it covers, so it is the last token; back() relies on
    // the run not being empty.
    const Token &marker = *run.back();
    EXPECT_EQ(marker.line, c.line) << c.source;
    EXPECT_EQ(marker.column, c.column) << c.source;
  }
}

// Where the first node of the tree holding the token text sits, "line:column";
// "" when no node holds it.
std::string positionInTree(const std::shared_ptr<AbstractNode> &node, const std::string &text) {
  // Children are passed down unchecked, so a null node has to count as "not found" here.
  if (!node) return {};
  // A node is tested before its children, and the texts must match exactly, so "n.z" is found as
  // one token and not as "n".
  if (node->token && node->token->text == text) {
    return std::to_string(node->token->line) + ":" + std::to_string(node->token->column);
  }
  for (const auto &child : node->children) {
    // A found position contains a colon and so is never empty, which lets the empty string mean
    // that the search should go on with the next child.
    if (std::string found = positionInTree(child, text); !found.empty()) return found;
  }
  return {};
}

// Tokens inside str(...) and inside list literals keep the position they
// were written at (1-based byte columns; a tab in a string takes one column,
// a carriage return none), through a whole file's parse.
TEST_F(LiteralReaders, TokensInsideLiteralsAndCallsKeepTheirPositions) {
  struct Case {
    const char *source;
    const char *text;  // the token looked for
    const char *at;    // its line:column
  };
  // Columns count bytes. In s = str("\t", n.z) the opening quote is at 9, the tab at 10 and the
  // closing quote at 11, which puts n.z at 14. The accented letter takes two bytes in UTF-8, so
  // the same layout gives 15.
  const Case cases[] = {
      {"s = str(n.z)\n", "n.z", "1:9"},
      {"s = str(1, n.z)\n", "n.z", "1:12"},
      {"xs = [1, n.z]\n", "n.z", "1:10"},
      {"xs = [n.z, [m.w]]\n", "m.w", "1:13"},
      {"xs = [\n    1,\n    n.z\n]\n", "n.z", "3:5"},
      {"xs = [1,\n      n.z]\n", "n.z", "2:7"},
      {"xs = [str(n.z)]\n", "n.z", "1:11"},
      {"s = str([n.z])\n", "n.z", "1:10"},
      {"print(str(n.z))\n", "n.z", "1:11"},
      {"def f():\n    s = str(n.z)\n", "n.z", "2:13"},
      {"def f():\n    xs = [1, n.z]\n", "n.z", "2:14"},
      {"s = str(\"\t\", n.z)\n", "n.z", "1:14"},
      {"s = str(\"\xc3\xa9\", n.z)\n", "n.z", "1:15"},
      {"xs = [\"\xc3\xa9\", n.z]\r\n", "n.z", "1:13"},
      {"s = str(n.z)\n", "str", "1:5"},
  };
  for (const Case &c : cases) {
    auto parser = parserOver(c.source, "main.zv");
    // The tree has to be generated first, as the search starts from the root that this call fills.
    parser->generateTree();
    EXPECT_EQ(positionInTree(parser->root, c.text), c.at) << c.source;
  }
}

// Rows give the source, the message and the place, written as token text, '@', line and column.
// For a plain literal left open the place is its opening bracket, but an open comprehension is
// reported at the last token read: "[x for y in z" gives z@1:13.
TEST_F(LiteralReaders, Errors) {
  // The message depends on how far the reader has got. After "{1" the literal may still be a set
  // or a map, so a stray value gets the general braced message; after "{1, 2" it is a set and
  // after "{1: 2" a map, and the message is the one for that kind. In {1: 2, 3} the 3 is taken as
  // a key, so the error falls on the "}" where its colon is missing.
  const ErrorCase cases[] = {
      // A literal that the input leaves open stands at its bracket.
      {"[1", "'[' opened here is not closed", "[@1:1"},
      {"[1 2]", ParserMessages::expectedOperator, "2@1:4"},
      {"[1: 2]", ParserMessages::expectedAfterListValue, ":@1:3"},
      {"[1,, 2]", ParserMessages::missingListValue, ",@1:4"},
      {"[1, 2", "'[' opened here is not closed", "[@1:1"},
      // So does one that the next statement follows: a line that begins at
      // the bracket line's indentation and closes no bracket it did not open.
      {"[1, 2\nprint(3)", "'[' opened here is not closed", "[@1:1"},
      {"  [1, [2]\n  print(3)", "'[' opened here is not closed", "[@1:3"},
      {"(1, 2\nprint(3)", "'(' opened here is not closed", "(@1:1"},
      {"(1 + 2\nprint(3)", "'(' opened here is not closed", "(@1:1"},
      {"{1: 2\nprint(3)", "'{' opened here is not closed", "{@1:1"},
      {"{1, 2\nprint(3)", "'{' opened here is not closed", "{@1:1"},
      // A line indented deeper, or one that closes the bracket, lacks a comma.
      {"[1, 2\n   3]", ParserMessages::expectedAfterListValue, "3@2:4"},
      {"[1, 2\n3]", ParserMessages::expectedAfterListValue, "3@2:1"},
      {"(1: 2)", ParserMessages::expectedInTuple, ":@1:3"},
      {"(,1)", ParserMessages::missingTupleValue, ",@1:2"},
      {"(1,,2)", ParserMessages::missingTupleValue, ",@1:4"},
      {"(1, 2", "'(' opened here is not closed", "(@1:1"},
      {"{1", "'{' opened here is not closed", "{@1:1"},
      {"{1\n2}", ParserMessages::expectedInBracedLiteral, "2@2:1"},
      {"{1: 2 3}", ParserMessages::expectedOperator, "3@1:7"},
      {"{1: 2\n3}", ParserMessages::expectedAfterMapValue, "3@2:1"},
      {"{1: 2", "'{' opened here is not closed", "{@1:1"},
      {"{1: 2, 3}", ParserMessages::expectedAfterMapKey, "}@1:9"},
      {"{1: 2: 3}", ParserMessages::expectedAfterMapValue, ":@1:6"},
      {"{1,, 2}", ParserMessages::missingSetValue, ",@1:4"},
      {"{1, 2\n3}", ParserMessages::expectedAfterSetValue, "3@2:1"},
      {"t:{1}", ParserMessages::sortedMapNeedsEntries, "}@1:5"},
      {"ts:{1, 2}", ParserMessages::sortedMapNeedsEntries, ",@1:6"},
      {"t:{x for x in y}", ParserMessages::sortedMapComprehensionNeedsEntry, "for@1:6"},
      {"{1: 2, k: v for k in m}", ParserMessages::expectedAfterMapValue, "for@1:13"},
      // Comprehensions.
      {"[for x in y]", "List comprehension requires a projected value before 'for'", "for@1:2"},
      {"[x for 1 in y]", "List comprehension requires a loop variable after 'for'", "1@1:8"},
      {"[x for y, 2 in z]", "List comprehension expects a loop variable after ','", "2@1:11"},
      {"[x for x, x in z]", "Duplicate loop variable 'x' in List comprehension", "x@1:11"},
      {"{x for x, x in z}", "Duplicate loop variable 'x' in Set comprehension", "x@1:11"},
      {"[x for y z]", "List comprehension expects keyword 'in'", "z@1:10"},
      {"[x for y in]", "List comprehension requires an iterable expression after 'in'", "]@1:12"},
      {"[x for y in z", "Expected ']' after List comprehension iterable", "z@1:13"},
      {"[x for y in z if c", "Expected closing ']' after List comprehension", "c@1:18"},
      {"{x for y in z: 1}", "Expected closing '}' after Set comprehension", ":@1:14"},
      {"{k: v for 1 in m}", ParserMessages::mapComprehensionNeedsVariable, "1@1:11"},
      {"{k: v for a, 1 in m}", ParserMessages::mapComprehensionNeedsSecondVariable, "1@1:14"},
      {"{k: v for a, a in m}", "Duplicate loop variable 'a' in map comprehension", "a@1:14"},
      {"{k: v for a, b, c in m}", ParserMessages::mapComprehensionNeedsIn, ",@1:15"},
      {"{k: v for a in m", ParserMessages::mapComprehensionNeedsCloser, "m@1:16"},
      {"{k: v for a in m if c: 1}", ParserMessages::mapComprehensionNeedsCloser, ":@1:22"},
  };
  for (const ErrorCase &c : cases) {
    const auto error = expressionError(c.source);
    // The error is dereferenced below, so a row that parses without one has to stop the test here.
    ASSERT_TRUE(error) << c.source;
    EXPECT_EQ(error->message, c.message) << c.source;
    EXPECT_EQ(error->where(), c.where) << c.source;
  }
}

TEST_F(LiteralReaders, ReadersCalledDirectly) {
  // The braced reader with the plain markers, as the brace-literal binding statement uses it.
  auto parser = parserOver("a: 1, b: 2} rest");
  TokenRun run;
  // The markers go in as set, map, map comprehension, set comprehension. They are four plain
  // strings, so a swapped pair would still compile and show only in the marker name of the result.
  parser->parseBracedLiteral(run, "__zolv_set_literal__", "__zolv_map_literal__", "__zolv_map_comprehension__",
                             "__zolv_set_comprehension__");
  EXPECT_EQ(describeRun(run), "a 1 b 2 __zolv_map_literal__/4");
  // The source begins after the opening brace and the reader consumes the closing one, so the next
  // token is the first one beyond the literal.
  EXPECT_EQ(parser->tokenizer->nextToken()->text, "rest");

  parser = parserOver("1, 2] rest");
  // The run still holds the map's tokens at this point. The expected text lists only the list's
  // tokens, so the reader has to replace the old content and not append to it.
  parser->parsePlainListLiteral(run);
  EXPECT_EQ(describeRun(run), "1 2 __zolv_list_literal__/2");
  EXPECT_EQ(parser->tokenizer->nextToken()->text, "rest");
}

} // namespace
} // namespace zolv::compiler::test
