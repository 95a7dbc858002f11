// The text rules of the interactive loop and its editor's colouring: bracket
// runs, comment removal, the input-assignment rewriting, number spans,
// highlighting and the split into UTF-8 characters.
#include "driver/ReplHighlight.h"
#include "driver/ReplInput.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolv {
namespace {

TEST(LineContinuationStateTest, CountersAndCommentsCarryAcrossLines) {
  struct Case {
    std::vector<std::string> lines;
    std::int32_t parens, brackets, braces;
    bool inComment;
  };
  const Case cases[] = {
      {{"f(1,"}, 1, 0, 0, false},
      {{"f(1,", "2)"}, 0, 0, 0, false},
      {{"xs = [1, {2: (3"}, 1, 1, 1, false},
      {{"))]]}}"}, 0, 0, 0, false},                     // never below 0
      {{"f(\")\""}, 1, 0, 0, false},                    // a bracket inside a string
      {{"f('(', \"[\", `{`"}, 1, 0, 0, false},          // apostrophe and backtick quotes
      {{"f(\"\\\")\""}, 1, 0, 0, false},                // an escaped quote keeps the string open
      {{"f(\"\"\"a\")\"\"\")"}, 0, 0, 0, false},       // a lone quote inside a triple quote
      {{"x = 1 # (["}, 0, 0, 0, false},                 // a line comment
      {{"a # (\nb("}, 1, 0, 0, false},                  // the comment ends at the line end
      {{"x = 1 /* ( "}, 0, 0, 0, true},
      {{"x = 1 /* ( ", " ) */ f("}, 1, 0, 0, false},
      {{"a / (b"}, 1, 0, 0, false},                     // a lone slash is no comment
      {{"s = \"(", "g("}, 1, 0, 0, false},              // quotes do not carry over
  };
  for (const Case &c : cases) {
    LineContinuationState state;
    std::string joined;
    for (const std::string &line : c.lines) {
      state.scan(line);
      joined += line + " | ";
    }
    SCOPED_TRACE(joined);
    EXPECT_EQ(state.openParens, c.parens);
    EXPECT_EQ(state.openBrackets, c.brackets);
    EXPECT_EQ(state.openBraces, c.braces);
    EXPECT_EQ(state.inBlockComment, c.inComment);
    EXPECT_EQ(state.isOpen(), c.parens > 0 || c.brackets > 0 || c.braces > 0 || c.inComment);
  }
}

TEST(StripLineCommentTest, CutsAtTheFirstHashOutsideQuotes) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"x = 1  # note", "x = 1  "},
      {"# note", ""},
      {"s = \"a#b\" # c", "s = \"a#b\" "},
      {"s = 'a#b'", "s = 'a#b'"},
      {"s = \"it's # here\"", "s = \"it's # here\""},
      {"s = \"a\\\"#\"", "s = \"a\\\"#\""},   // an escaped quote does not close
      {"x = a \\# b # c", "x = a \\# b "},     // an escaped hash outside quotes
      {"no comment", "no comment"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(stripLineComment(c.text), c.expected) << c.text;
}

TEST(StringEscapesTest, BothDirections) {
  EXPECT_EQ(unescapeStringText("a\\\"b\\'c\\\\d\\ne\\rf\\tg"), "a\"b'c\\d\ne\rf\tg");
  EXPECT_EQ(unescapeStringText("\\x\\"), "\\x\\");  // unknown escape and a final backslash are copied
  EXPECT_EQ(unescapeStringText("\\\\n"), "\\n");
  EXPECT_EQ(escapeStringText("a\tb\nc\rd\"e\\f'"), "a\\tb\\nc\\rd\\\"e\\\\f'");
}

TEST(RewriteInputAssignmentTest, OnlyAnAssignmentOfTheInputCallItselfReadsALine) {
  struct Case {
    std::string line;
    std::string typed;          // the console's next line
    std::string expected;       // the line handed on
    std::string prompt;         // what was written before reading
    bool reads;
  };
  const Case cases[] = {
      {"name = input(\"Name: \")", "Ann\n", "name = \"Ann\"", "Name: ", true},
      {"n = input()", "42\n", "n = \"42\"", "", true},
      {"  n   =   input( )  ", "x\n", "n = \"x\"", "", true},
      {"q = input('say \\'hi\\': ')", "a \"b\" \\c\n", "q = \"a \\\"b\\\" \\\\c\"", "say 'hi': ", true},
      {"t = input(\"\\tTab\")", "\n", "t = \"\"", "\tTab", true},
      {"p = input(\"a)\")", "v\n", "p = \"v\"", "a)", true},
      // Not the input call itself: left as it is, nothing is read.
      {"x = inputs.get(0)", "no\n", "x = inputs.get(0)", "", false},
      {"s = input(\"a\") + \"!\"", "no\n", "s = input(\"a\") + \"!\"", "", false},
      {"s = input(prompt)", "no\n", "s = input(prompt)", "", false},
      {"s = input(\"a\", \"b\")", "no\n", "s = input(\"a\", \"b\")", "", false},
      {"s = input(\"open)", "no\n", "s = input(\"open)", "", false},
      {"s = input", "no\n", "s = input", "", false},
      {"x == input()", "no\n", "x == input()", "", false},
      {"= input()", "no\n", "= input()", "", false},
      {"print(input())", "no\n", "print(input())", "", false},
      {"s = \"a=b\"", "no\n", "s = \"a=b\"", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    std::istringstream in(c.typed);
    std::ostringstream out;
    EXPECT_EQ(rewriteInputAssignment(c.line, in, out), c.expected);
    EXPECT_EQ(out.str(), c.prompt);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest.empty() && in.eof(), c.reads) << "rest: " << rest;
  }
}

TEST(ScanNumberSpanTest, FormsAndSuffixes) {
  struct Case {
    std::string text;
    std::size_t start, end;
  };
  const Case cases[] = {
      {"42", 0, 2},          {"1_000+", 0, 5},     {"x=7;", 2, 3},       {"0x1F_ag", 0, 6},
      {"0XffUL", 0, 6},      {"0b1012", 0, 5},     {"0B1_0lu", 0, 7},    {"0o17 8", 0, 4},
      {"0o78", 0, 3},        {"3.14", 0, 4},       {"3.x", 0, 1},        {"1.toString()", 0, 1},
      {"1e10", 0, 4},        {"1E+5_0", 0, 6},     {"2e-3f", 0, 5},      {"1e", 0, 1},
      {"1ex", 0, 1},         {"2.5F", 0, 4},       {"7f", 0, 2},         {"2.5j", 0, 4},
      {"1e3J", 0, 4},        {"2.5u", 0, 3},       {"5u", 0, 2},         {"5UL", 0, 3},
      {"5lU", 0, 3},         {"5L", 0, 2},         {"5j", 0, 2},         {"5uj", 0, 2},
      {"0", 0, 1},           {"0x", 0, 2},
  };
  for (const Case &c : cases) EXPECT_EQ(scanNumberSpan(c.text, c.start), c.end) << c.text;
}

TEST(HighlightReplLineTest, ColoursStringsNumbersKeywordsAndComments) {
  const std::string G = "\033[32m", Y = "\033[33m", K = "\033[96m", C = "\033[90m", R = "\033[0m";
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"def f(x):", K + "def" + R + " f(x):"},
      {"x = 0x1F + 2.5", "x = " + Y + "0x1F" + R + " + " + Y + "2.5" + R},
      {"s = \"a\\\"b\" # hi", "s = " + G + "\"a\\\"b\"" + R + " " + C + "# hi" + R},
      {"'it''s'", G + "'it'" + R + G + "'s'" + R},
      {"s = \"open", "s = " + G + "\"open"},                       // no reset after an open string
      {"\"#\"", G + "\"#\"" + R},                                 // a hash inside a string
      {"lambda query match step", "lambda query " + K + "match" + R + " " + K + "step" + R},
      {"x2 = $if _else If", "x2 = $if _else If"},                // words, not keywords
      {"`true`", "`" + K + "true" + R + "`"},                   // a backtick is no quote here
      {"é1", "é" + Y + "1" + R},
  };
  for (const Case &c : cases) EXPECT_EQ(highlightReplLine(c.text), c.expected) << c.text;
  EXPECT_TRUE(isHighlightedKeyword("throws"));
  EXPECT_TRUE(isHighlightedKeyword("true"));
  for (const char *word : {"nan", "inf", "lambda", "virtual", "query", "Def", ""}) {
    EXPECT_FALSE(isHighlightedKeyword(word)) << word;
  }
}

TEST(SplitUtf8CharactersTest, OneEntryPerCharacter) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"", {}},
      {"ab", {"a", "b"}},
      {"é!", {"\xC3\xA9", "!"}},
      {"€", {"\xE2\x82\xAC"}},
      {"a😀b", {"a", "\xF0\x9F\x98\x80", "b"}},
      {"\xC3", {"\xC3"}},                               // cut short: byte by byte
      {"\xE2\x82", {"\xE2", "\x82"}},
      {"\x80\xFF", {"\x80", "\xFF"}},                   // continuation and invalid bytes alone
      {"\xC3" "a", {"\xC3", "a"}},                      // a broken lead takes not the letter after it
      {"\xC0\xAF\xED\xA0\x80", {"\xC0", "\xAF", "\xED", "\xA0", "\x80"}},  // overlong, surrogate
  };
  for (const Case &c : cases) EXPECT_EQ(splitUtf8Characters(c.text), c.expected) << c.text;
}

} // namespace
} // namespace zolv
