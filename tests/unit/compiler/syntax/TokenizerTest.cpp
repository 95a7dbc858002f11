/*
 * Tests the tokenizer from single characters up to whole token sequences. The same source is fed
 * as a shared text and as a stream, and both must give equal tokens, positions and errors. Other
 * tests cover the two pushback paths, one for characters and one for tokens, and the state that
 * moves with them: line, column and last token. The rest cover source lines, generated names,
 * triple quotes and the context rules that tell a sign from an operator or a division from a
 * regular expression.
 */
#include "ScanTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolv::compiler {
namespace {

using test::describe;
using test::scanAll;
using test::scanDescription;
using test::sharedText;

const char *const sampleSource = "package demo\n"
                                 "\n"
                                 "class Point:\n"
                                 "    x as Int = -1  # x\n"
                                 "    def norm() as Float:\n"
                                 "        return (x ** 2) / 2.0 + f\"{x}\"\n";

TEST(Tokenizer, CarriageReturnLineFeedReadsLikeLineFeed) {
  std::string crlf;
  for (const char *c = sampleSource; *c; ++c) {
    // Puts a carriage return before each line feed. Equal descriptions, which include positions,
    // show that the added characters take up no column.
    if (*c == '\n') crlf += '\r';
    crlf += *c;
  }
  EXPECT_EQ(scanDescription(crlf), scanDescription(sampleSource));
}

TEST(Tokenizer, StreamAndTextGiveTheSameTokens) {
  std::istringstream stream(sampleSource);
  Tokenizer fromStream(&stream, "s.zv");
  const std::string viaStream = describe(scanAll(fromStream));
  EXPECT_EQ(viaStream, scanDescription(sampleSource));
  // Also pins one position by hand, so that two equal but wrong results can't pass: eight spaces,
  // then "return (x ** 2) / 2.0 + " fill columns 1 to 32, and the string starts at 33.
  EXPECT_NE(viaStream.find("STRING f\"{x}\" 6:33"), std::string::npos) << viaStream;
}

// A leading UTF-8 byte order mark is skipped alike from a text and from a
// stream; the first bytes of a mark that is not complete are kept in order.
#define ASCII_NAMES "': names are made of ASCII letters, digits and '_', other characters stand only in strings and comments"
// These are macros, not constants, because adjacent string literals are joined at compile time and
// the table below relies on that.
#define NOT_UTF8 "': the source is not UTF-8 text here"
TEST(Tokenizer, StreamAndTextSkipALeadingByteOrderMarkAlike) {
  // Turns an exception into text marked "E ", so failing inputs can be compared between the two
  // sources just like tokens.
  const auto scan = [](Tokenizer &tokenizer) {
    try {
      return describe(scanAll(tokenizer));
    } catch (const CompilerException &error) {
      return std::string("E ") + error.what();
    }
  };
  // "\xEF" and "a" are written as two literals because a hex escape takes in every hex digit that
  // follows; "\xEFa" would be a single escape. The k after the full mark is no hex digit and needs
  // no split.
  struct Case {
    const char *text;
    const char *expected;  // the first token and its position, or the error
  } cases[] = {
      {"\xEF\xBB\xBFkage x", "IDENTIFIER kage 1:1"},
      {"\xEF\xBB\xBF", ""},
      // A byte that begins no character is shown as \xHH: every message is UTF-8.
      {"\xEF\xBB", "E Error in s.zv [column 1, line 1], near \\xEF: Unknown token starts with '\\xEF" NOT_UTF8},
      {"\xEF" "a", "E Error in s.zv [column 1, line 1], near \\xEF: Unknown token starts with '\\xEF" NOT_UTF8},
      // A whole character after the start: shown whole.
      {"x\xEF\xBB\xBF", "E Error in s.zv [column 2, line 1], near \xEF\xBB\xBF: Unknown token starts with '\xEF\xBB\xBF" ASCII_NAMES},
      {"\xF0\x9F\x98\x80 = 3", "E Error in s.zv [column 1, line 1], near \xF0\x9F\x98\x80: Unknown token starts with '\xF0\x9F\x98\x80" ASCII_NAMES},
      {"\xC3\xB6", "E Error in s.zv [column 1, line 1], near \xC3\xB6: Unknown token starts with '\xC3\xB6" ASCII_NAMES},
      // Not a character: a surrogate's encoding and a lead byte cut off by a
      // line break keep the byte alone.
      {"\xED\xA0\x80", "E Error in s.zv [column 1, line 1], near \\xED: Unknown token starts with '\\xED" NOT_UTF8},
      {"\xF0\x9F\n", "E Error in s.zv [column 1, line 1], near \\xF0: Unknown token starts with '\\xF0" NOT_UTF8},
      {"ab", "IDENTIFIER ab 1:1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Tokenizer fromText(sharedText(c.text), "s.zv");
    const std::string viaText = scan(fromText);
    std::istringstream stream(c.text);
    Tokenizer fromStream(&stream, "s.zv");
    EXPECT_EQ(scan(fromStream), viaText);
    // Descriptions join tokens with " | ", so this keeps the first one. For "kage x" the later x
    // is still compared by the check above.
    EXPECT_EQ(viaText.substr(0, viaText.find(" | ")), c.expected);
  }
}

TEST(Tokenizer, EveryTokenSharesTheTokenizersName) {
  auto tokenizer = makeTokenizerFromText(sharedText("a b"), "src/App.zv");
  const TokenPtr a = tokenizer->nextToken();
  const TokenPtr b = tokenizer->nextToken();
  EXPECT_EQ(a->sourceName.get(), tokenizer->sharedSourceName().get());
  EXPECT_EQ(a->sourceName.get(), b->sourceName.get());
  EXPECT_EQ(*a->sourceName, "src/App.zv");
  EXPECT_EQ(a->tokenizer, tokenizer.get());
  EXPECT_FALSE(a->isCall);
  EXPECT_EQ(a->argumentCount, 0);
}

TEST(Tokenizer, PeekAndPushBack) {
  Tokenizer tokenizer(sharedText("a b c d"), "t.zv");
  // Peeking keeps the token for the next call, so nextToken must return the same object, not an
  // equal one scanned again.
  const TokenPtr peeked = tokenizer.peekToken();
  EXPECT_EQ(tokenizer.lastToken(), peeked);  // a peeked token is already the last token
  EXPECT_EQ(tokenizer.nextToken(), peeked);

  const TokenPtr b = tokenizer.nextToken();
  const TokenPtr c = tokenizer.nextToken();
  const TokenPtr synthesized = makeToken(nullptr, TokenTypes::IDENTIFIER, "z", 0, 0);
  // Pushed tokens come back last in, first out. To restore the order b, c, the later token c has
  // to be pushed first; the synthesized one, pushed last, comes out before both.
  tokenizer.pushBackToken(c);
  tokenizer.pushBackToken(b);
  tokenizer.pushBackToken(synthesized);
  tokenizer.pushBackToken(nullptr);  // ignored
  EXPECT_EQ(tokenizer.nextToken(), synthesized);
  EXPECT_EQ(tokenizer.nextToken(), b);
  EXPECT_EQ(tokenizer.lastToken(), c);  // handing out pushed tokens does not change it
  EXPECT_EQ(tokenizer.nextToken(), c);
  EXPECT_EQ(tokenizer.nextToken()->text, "d");
  EXPECT_FALSE(tokenizer.peekToken());
  EXPECT_FALSE(tokenizer.nextToken());
}

TEST(Tokenizer, LastTokenSkipsCommentsAndLineReturns) {
  Tokenizer tokenizer(sharedText("x # c\n"), "t.zv");
  const TokenPtr x = tokenizer.nextToken();
  // Comments and line returns are handed out like other tokens, yet x stays the last token.
  EXPECT_EQ(tokenizer.nextToken()->type, TokenTypes::COMMENT);
  EXPECT_EQ(tokenizer.nextToken()->type, TokenTypes::LINE_RETURN);
  EXPECT_EQ(tokenizer.lastToken(), x);
}

TEST(Tokenizer, PushedBackLineFeedRestoresPosition) {
  Tokenizer tokenizer(sharedText("ab\ncd"), "t.zv");
  // Reads characters directly, without scanning a token. The column is that of the character just
  // read, so it is 0 right after a line feed.
  tokenizer.readChar();
  tokenizer.readChar();
  EXPECT_EQ(tokenizer.currentColumn(), 2);
  EXPECT_EQ(tokenizer.readChar(), '\n');
  EXPECT_EQ(tokenizer.currentLine(), 2);
  EXPECT_EQ(tokenizer.currentColumn(), 0);
  // Undoing a line feed has to bring back the column where the line ended, here 2, which can't be
  // worked out from the new position 2:0. Reading it again must move on exactly as before.
  tokenizer.pushBackChar('\n');
  EXPECT_EQ(tokenizer.currentLine(), 1);
  EXPECT_EQ(tokenizer.currentColumn(), 2);
  EXPECT_EQ(tokenizer.readChar(), '\n');
  EXPECT_EQ(tokenizer.currentLine(), 2);
  EXPECT_EQ(tokenizer.currentColumn(), 0);
  EXPECT_EQ(tokenizer.readChar(), 'c');
  EXPECT_EQ(tokenizer.currentColumn(), 1);
}

TEST(Tokenizer, EndOfInputIsDistinctFromByteFF) {
  Tokenizer tokenizer(sharedText("\xFF"), "t.zv");
  // Bytes come back as values from 0 to 255. Returned as a signed char, 0xFF would be negative and
  // could be taken for an end marker.
  EXPECT_EQ(tokenizer.readChar(), 0xFF);
  EXPECT_EQ(tokenizer.readChar(), Tokenizer::EndOfInput);
  tokenizer.pushBackChar(Tokenizer::EndOfInput);
  EXPECT_EQ(tokenizer.readChar(), Tokenizer::EndOfInput);
  // A byte can be pushed back even after the end has been reached, and is read before the end is
  // reported again.
  tokenizer.pushBackChar(0xFF);
  EXPECT_EQ(tokenizer.readChar(), 0xFF);
}

TEST(Tokenizer, LongRunsOfCarriageReturnsAreDropped) {
  // The run is long enough that handling each dropped character by a nested call could exhaust the
  // stack. The x still stands at column 1.
  std::string text(1'000'000, '\r');
  text += "x";
  EXPECT_EQ(scanDescription(text), "IDENTIFIER x 1:1");
  std::istringstream stream(text);
  Tokenizer fromStream(&stream, "s.zv");
  EXPECT_EQ(describe(scanAll(fromStream)), "IDENTIFIER x 1:1");
}

TEST(Tokenizer, InputWithoutSourceEndsAtOnce) {
  // A null text, a null stream and a stream already in a bad state all act as empty input: the
  // first token is null and nothing is thrown. The last stream does hold "abc", but its state
  // keeps it from being read.
  Tokenizer noText(std::shared_ptr<const std::string>(), "t.zv");
  EXPECT_FALSE(noText.nextToken());
  Tokenizer noStream(static_cast<std::istream *>(nullptr), "t.zv");
  EXPECT_FALSE(noStream.nextToken());
  std::istringstream failed("abc");
  failed.setstate(std::ios::badbit);
  Tokenizer fromFailedStream(&failed, "t.zv");
  EXPECT_FALSE(fromFailedStream.nextToken());
}

TEST(Tokenizer, SourceLines) {
  Tokenizer tokenizer(sharedText("x\r\ny\r\n"), "t.zv");
  struct Case {
    std::int64_t line;
    std::optional<std::string_view> expected;
  } cases[] = {{1, "x"}, {2, "y"}, {3, ""}, {4, std::nullopt}, {0, std::nullopt}, {-1, std::nullopt}};
  for (const Case &c : cases) EXPECT_EQ(tokenizer.sourceLine(c.line), c.expected) << c.line;

  Tokenizer lastLine(sharedText("a\nlast"), "t.zv");
  EXPECT_EQ(lastLine.sourceLine(2), std::optional<std::string_view>("last"));

  std::istringstream stream("x\ny\n");
  Tokenizer fromStream(&stream, "s.zv");
  // A tokenizer over a stream can't return source lines, even for a line that exists.
  EXPECT_EQ(fromStream.sourceLine(1), std::nullopt);
}

TEST(Tokenizer, GeneratedSourceNames) {
  // The marker, __T_ or __GM_, must stand in the last part of the path; in a directory name it
  // doesn't count. A name in angle brackets is rejected even with a marker, and the marker alone
  // is enough, as in "/src/__T_".
  struct Case {
    const char *name;
    bool expected;
  } cases[] = {
      {"", false},
      {"<REPL>.zv", false},
      {"<List__T_Int>.zv", false},
      {"/cache/generics/List__T_Int.zv", true},
      {"Map__GM_3.zv", true},
      {"/cache/List__T_Int/Plain.zv", false},
      {"/src/App.zv", false},
      {"/src/__T_", true},
  };
  for (const Case &c : cases) EXPECT_EQ(isGeneratedSourceName(c.name), c.expected) << c.name;
}

TEST(Tokenizer, TripleQuoteStartsAndTrimming) {
  // The quotes may follow nothing, f, rf or fr. A repeated f or another letter is rejected, and so
  // are two quotes or one.
  struct Case {
    const char *text;
    bool expected;
  } cases[] = {
      {"\"\"\"a", true},  {"f\"\"\"", true},  {"rf\"\"\"x", true}, {"fr\"\"\"", true}, {"\"\"a", false},
      {"ff\"\"\"", false}, {"x\"\"\"", false}, {"f\"a\"", false},   {"", false},        {"fx\"\"\"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isTripleQuoteStart(c.text), c.expected) << c.text;

  // All six ASCII whitespace characters are removed at both ends, while the space inside stays.
  EXPECT_EQ(trimWhitespace(" \t\r\n\v\fa b\f\v\n\r\t "), "a b");
  EXPECT_EQ(trimWhitespace(" \t "), "");
}

TEST(Tokenizer, ContextRules) {
  // The two answers are not opposites: "and", "step" and "@A" are false for both. After ")" the
  // text "-1" is an operator and a number, while after "(" it is one number.
  struct Case {
    TokenTypes type;
    const char *text;
    bool operandExpected;  // "/" may begin a regular expression after it
    bool endsOperand;      // "-" before a digit is then the operator
  } cases[] = {
      {TokenTypes::OPERATOR, ")", false, true},       {TokenTypes::OPERATOR, "]", false, true},
      {TokenTypes::OPERATOR, ".", false, true},       {TokenTypes::OPERATOR, "++", false, true},
      {TokenTypes::OPERATOR, "(", true, false},       {TokenTypes::OPERATOR, "=", true, false},
      {TokenTypes::KEYWORD, "return", true, false},   {TokenTypes::KEYWORD, "and", false, false},
      {TokenTypes::KEYWORD, "step", false, false},    {TokenTypes::KEYWORD, "this", false, true},
      {TokenTypes::KEYWORD, "null", false, true},     {TokenTypes::IDENTIFIER, "x", false, true},
      {TokenTypes::STRING, "\"s\"", false, true},     {TokenTypes::REGEX, "/x/", false, true},
      {TokenTypes::ANNOTATION, "@A", false, false},
  };
  for (const Case &c : cases) {
    // Make the token the last one scanned, then ask.
    Tokenizer tokenizer(sharedText(c.text), "t.zv");
    // operandExpected judges by the last token scanned, so the token must be read first. The
    // assertions stop the test before a null token is used or a row is checked against a token of
    // another type.
    const TokenPtr token = tokenizer.nextToken();
    ASSERT_TRUE(token) << c.text;
    ASSERT_EQ(token->type, c.type) << c.text;
    EXPECT_EQ(tokenizer.operandExpected(), c.operandExpected) << c.text;
    EXPECT_EQ(tokenEndsOperand(token), c.endsOperand) << c.text;
  }
  Tokenizer empty(sharedText(""), "t.zv");
  // At the start of the input an operand is expected, since nothing stands before it; likewise no
  // token means no operand has ended.
  EXPECT_TRUE(empty.operandExpected());
  EXPECT_FALSE(tokenEndsOperand(nullptr));
}

} // namespace
} // namespace zolv::compiler
