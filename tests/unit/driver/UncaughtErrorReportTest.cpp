/*
 * Pins the exact text printed for uncaught errors: the head line, the frames under it, and trace
 * text that arrives as plain lines. Exceptions are built bare or, through positioned, with a token
 * that carries a place, and the complete printed string is compared. Trace text is tried as a
 * bracket frame or a colon frame and comes out in one common layout, while other lines keep their
 * words. The two parsers are also called directly to check the parts they return.
 */
#include "compiler/jit/UncaughtErrorReport.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;

CompilerException positioned(const std::string &path, int line, int column, const std::string &nearText,
                             const std::string &message, int kind, const std::string &typeName = {},
                             const std::string &extra = {}) {
  // makeToken takes the column before the line, the reverse of this helper's own parameters. Both
  // are plain integers, so swapping them would compile and only show up in the expected texts.
  auto token = makeToken(nullptr, TokenTypes::OPERATOR, nearText, column, line);
  token->setSourceName(path);
  return CompilerException(token, message, kind, typeName, extra);
}

TEST(UncaughtErrorReport, HeadLineNamesTheTypeByKind) {
  struct Case {
    int kind;
    std::string typeName;
    std::string message;
    std::string expected;
  };
  // Kinds 0 and 1 fix the printed name, so the ValueException passed with kind 0 does not appear.
  // Kind 2 prints the type name and falls back to Exception when it is empty. An empty message
  // drops the colon too, as the kind 7 row shows.
  const Case cases[] = {
      {1, "", "bad type", "Exception in thread \"main\" TypeError: bad type\n"},
      {0, "ValueException", "x", "Exception in thread \"main\" SyntaxError: x\n"},
      {2, "", "y", "Exception in thread \"main\" Exception: y\n"},
      {2, "ValueException", "z", "Exception in thread \"main\" ValueException: z\n"},
      {7, "", "", "Exception in thread \"main\" Exception\n"},
  };
  for (const Case &c : cases) {
    // Without a token there is no position, so the report ends after the head line.
    const CompilerException error(nullptr, c.message, c.kind, c.typeName);
    EXPECT_EQ(printUncaughtCompilerException(error), c.expected) << c.kind << c.typeName;
  }
  EXPECT_EQ(printUncaughtException("Unknown option: -q"), "Exception in thread \"main\" Exception: Unknown option: -q\n");
  EXPECT_EQ(printUncaughtException(""), "Exception in thread \"main\" Exception\n");
}

TEST(UncaughtErrorReport, SyntaxErrorShowsItsPositionRelativeToTheCurrentDirectory) {
  // Building the path from the current directory keeps the expected app/Main.zv the same wherever
  // the test is started.
  const CompilerException error = positioned((fs::current_path() / "app" / "Main.zv").string(), 3, 5, "]",
                                             "Expected list terminator", CompilerException::SyntaxErrorKind);
  EXPECT_EQ(printUncaughtCompilerException(error), "Exception in thread \"main\" SyntaxError: Expected list terminator\n"
                                                   "    at ](app/Main.zv [column 5, line 3])\n");
}

TEST(UncaughtErrorReport, TraceHasPositionFramesThenExtraText) {
  // The extra text holds a blank line, which vanishes, and the source name <REPL-3>.zv, which is
  // printed as <REPL>.zv. The name <DefaultValue>.zv stays as it is.
  CompilerException error = positioned("<DefaultValue>.zv", 2, 4, "x", "m", 1, "", "at run(<REPL-3>.zv:7:2)\r\n\r\nplain");
  error.addFrame("import a.B", "/nowhere/outside/B.zv", 9, 1);
  // A frame with nothing in it still takes a line in the trace.
  error.addFrame("", "", 0, 0);
  EXPECT_EQ(formatUncaughtExceptionTrace(error), "    at x(<DefaultValue>.zv [column 4, line 2])\n"
                                                 "    at import a.B(/nowhere/outside/B.zv [column 1, line 9])\n"
                                                 "    while <unknown>\n"
                                                 "    at run(<REPL>.zv [column 2, line 7])\n"
                                                 "    plain\n");
}

TEST(UncaughtErrorReport, FrameLines) {
  struct Case {
    std::string description;
    std::string path;
    int line;
    int column;
    std::string expected;
  };
  // The column picks the form: with 4 the frame starts with "at" and shows its position, with 0 it
  // starts with "while" and the line is left out even when it is 3. Paths are normalised, so
  // x/../b.zv becomes b.zv.
  const Case cases[] = {
      {"f", "a.zv", 3, 4, "    at f(a.zv [column 4, line 3])"},
      {"f", "", 3, 4, "    at f( [column 4, line 3])"},
      {"f", "a.zv", 3, 0, "    while f(a.zv)"},
      {"f", "", 3, 0, "    while f"},
      {"", "x/../b.zv", 0, 0, "    while <unknown>(b.zv)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(formatExceptionFrame(c.description, c.path, c.line, c.column), c.expected) << c.expected;
}

TEST(UncaughtErrorReport, TraceLineParsing) {
  struct Case {
    std::string line;
    std::string expected; // rendered by writeTraceLines
  };
  const Case cases[] = {
      // Bracket form, leading blanks re-rendered with exactly four.
      {"\t  at f(a.zv [column 2, line 3])", "    at f(a.zv [column 2, line 3])\n"},
      // A description with balanced parentheses and a blank keeps them.
      {"at g(int) (a.zv [column 1, line 1])", "    at g(int) (a.zv [column 1, line 1])\n"},
      // Balanced parentheses inside the path.
      {"at h(dir(1)/a.zv [column 5, line 6])", "    at h(dir(1)/a.zv [column 5, line 6])\n"},
      // Column not a number: the colon form takes it as a location without numbers.
      {"at f(a.zv [column x, line 3])", "    while f(a.zv [column x, line 3])\n"},
      // Colon forms.
      {"at f(a.zv:3:4)", "    at f(a.zv [column 4, line 3])\n"},
      {"at f(a.zv:3)", "    while f(a.zv)\n"},
      {"at f(a.zv)", "    while f(a.zv)\n"},
      {"at f(C:x.zv)", "    while f(C:x.zv)\n"},
      {"at f(a.zv:x:4)", "    while f(a.zv:x)\n"},
      // Numbers above 2147483647 are no numbers.
      {"at f(a.zv:2147483648:1)", "    while f(a.zv:2147483648)\n"},
      {"at f(a.zv:2147483647:1)", "    at f(a.zv [column 1, line 2147483647])\n"},
      // Not frame lines.
      {"at(a.zv:1:2)", "    at(a.zv:1:2)\n"},
      {"at f()", "    at f()\n"},
      {"at f(:1:2)", "    at f(:1:2)\n"},
      {"atf(a.zv:1:2)", "    atf(a.zv:1:2)\n"},
      {"\tcaused by x", "\tcaused by x\n"},
      {" indented", " indented\n"},
      {"Caused by: y", "    Caused by: y\n"},
  };
  // A line that is no frame gets four blanks in front only if it does not already start with a
  // blank or tab. Each result ends in a line break although the input has none.
  for (const Case &c : cases) {
    std::ostringstream out;
    writeTraceLines(out, c.line);
    EXPECT_EQ(out.str(), c.expected) << c.line;
  }
}

TEST(UncaughtErrorReport, ParsersGiveTheirParts) {
  // Only the last balanced pair of parentheses is the location, so m(x) stays in the description
  // together with its trailing blank.
  const auto bracket = parseBracketFrameLine("  at  m(x) (p(q).zv [column 12, line 34])  ");
  ASSERT_TRUE(bracket);
  EXPECT_EQ(bracket->description, "m(x) ");
  EXPECT_EQ(bracket->path, "p(q).zv");
  EXPECT_EQ(bracket->line, 34);
  EXPECT_EQ(bracket->column, 12);
  // A missing number or an empty path rejects the whole line instead of returning a partly filled
  // frame.
  EXPECT_FALSE(parseBracketFrameLine("at f(a.zv [column 1, line ])"));
  EXPECT_FALSE(parseBracketFrameLine("at f( [column 1, line 2])"));

  // The numbers are taken from the right, so the first colon stays in the path. Line precedes
  // column here, unlike in the bracket form.
  const auto colon = parseColonFrameLine("at d(x:y:5:6)");
  ASSERT_TRUE(colon);
  EXPECT_EQ(colon->path, "x:y");
  EXPECT_EQ(colon->line, 5);
  EXPECT_EQ(colon->column, 6);
}

TEST(UncaughtErrorReport, LineEndsAndBlankLines) {
  std::ostringstream crlf, lf;
  // Besides its line ends, the second text also lacks the final line break; neither difference may
  // reach the output.
  writeTraceLines(crlf, "one\r\n\r\nat f(a.zv:1:2)\r\n");
  writeTraceLines(lf, "one\n\nat f(a.zv:1:2)");
  EXPECT_EQ(crlf.str(), lf.str());
  EXPECT_EQ(lf.str(), "    one\n    at f(a.zv [column 2, line 1])\n");
  // The third argument is rendered as trace text, hence the four blanks before x.
  EXPECT_EQ(printReplError("", "", "x"), "Exception in thread \"main\" Exception\n    x\n");
  EXPECT_EQ(printReplError("KeyException", "k", ""), "Exception in thread \"main\" KeyException: k\n");
}

} // namespace
} // namespace zolv::compiler
