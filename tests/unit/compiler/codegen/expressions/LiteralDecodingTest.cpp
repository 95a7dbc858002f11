// String, Char and CodeUnit literals: escapes and dedent against Python's
// reading of the same text (ExpressionOracle.inc), and the error of every
// malformed literal with its kind and position.
#include "compiler/codegen/expressions/LiteralDecoding.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

#include <string>

namespace zolv::compiler {
namespace {

// Feeds literal tokens to the decoders of String, Char and CodeUnit literals and compares the
// decoded text, the value or the error. Rows generated from Python supply the expected results for
// escapes and dedenting, while the hand-written tables cover prefixes, delimiters, malformed text
// and single-character values. Tokens are built at one fixed position, which literalError relies
// on when it checks where an error points.
struct OracleRow {
  const char *input;
  const char *expected;
};

// The included file yields the group of rows whose macro is defined. The macro is undefined right
// after, or the next inclusion would bring these rows into its own table as well.
const OracleRow escapeRows[] = {
#define ZOLV_ESCAPE_ROWS
#include "ExpressionOracle.inc"
#undef ZOLV_ESCAPE_ROWS
};

const OracleRow dedentRows[] = {
#define ZOLV_DEDENT_ROWS
#include "ExpressionOracle.inc"
#undef ZOLV_DEDENT_ROWS
};

// The column, 9, comes before the line, 4, in makeToken; literalError expects exactly these two
// numbers, so they have to change together.
TokenPtr literalToken(TokenTypes kind, std::string text) { return makeToken(nullptr, kind, std::move(text), 9, 4); }

// The message of the literal error the call throws; empty when none. The
// error must be a SyntaxError at the literal's token.
template <typename Call>
std::string literalError(Call call) {
  // Kind and position are checked here, so the tables need to list messages only. When nothing is
  // thrown the empty result differs from the expected message, and the row fails.
  try {
    call();
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind) << error.message();
    EXPECT_EQ(error.line(), 4);
    EXPECT_EQ(error.column(), 9);
    return error.message();
  }
  return {};
}

TEST(LiteralDecoding, EscapesReadAsPythonReadsThem) {
  for (const OracleRow &row : escapeRows) {
    // The row holds the source text between the quotes, with its backslashes still unread; the
    // delimiters are added here because the decoder takes the complete literal.
    const auto token = literalToken(TokenTypes::STRING, std::string("\"") + row.input + "\"");
    EXPECT_EQ(decodeStringLiteralText(token), row.expected) << row.input;
  }
}

TEST(LiteralDecoding, TripleQuotedBodiesDedentAsTextwrapDoes) {
  for (const OracleRow &row : dedentRows) {
    const auto token = literalToken(TokenTypes::STRING, std::string("\"\"\"") + row.input + "\"\"\"");
    EXPECT_EQ(decodeStringLiteralText(token), row.expected) << row.input;
  }
}

TEST(LiteralDecoding, PrefixesDelimitersAndBlockBodies) {
  struct Case {
    const char *text;
    const char *expected;
  };
  // An r in the prefix keeps backslashes as they are. In triple quotes the lines after the first
  // are dedented on their own, but a first line that opens a block, such as if x: or class A:,
  // keeps its body four columns in: eight blanks become four. The line note: opens no block, so
  // its body moves to column zero. A body of blank lines loses just its last newline.
  const Case cases[] = {
      {R"("")", ""},
      {R"("""""")", ""},
      {R"(r"\n")", "\\n"},
      {R"(rf"a\tb")", "a\\tb"},
      {R"(fr"x")", "x"},
      {R"(f'x')", "f'x'"},      // no prefix before an apostrophe
      {R"('\x41')", "A"},
      {"`\\u00e9`", "\xc3\xa9"},
      {"\"\"\"if x:\n        body\n        more\n    \"\"\"", "if x:\n    body\n    more"},
      {"\"\"\"one line with content\"\"\"", "one line with content"},
      {"\"\"\"\n   \n\t \n\"\"\"", "\n   \n\t "},
      {"\"\"\"class A:\n        x = 1\n\"\"\"", "class A:\n    x = 1"},
      {"\"\"\"note:\n        x = 1\n\"\"\"", "note:\nx = 1"},
  };
  for (const Case &c : cases) EXPECT_EQ(decodeStringLiteralText(literalToken(TokenTypes::STRING, c.text)), c.expected) << c.text;
  // The prefix length counts the letters before the quote. A repeated letter makes the whole run
  // no prefix, hence 0 for ff.
  EXPECT_EQ(stringLiteralPrefixLength("rf\"x\""), 2u);
  EXPECT_EQ(stringLiteralPrefixLength("ff\"x\""), 0u);
  // The letter f marks a formatted string only before a double quote. The same text in apostrophes
  // is an ordinary string token.
  EXPECT_TRUE(isFormattedStringLiteralToken(literalToken(TokenTypes::STRING, "rf\"{x}\"")));
  EXPECT_FALSE(isFormattedStringLiteralToken(literalToken(TokenTypes::STRING, "f'{x}'")));
}

TEST(LiteralDecoding, MalformedLiteralsFailWithTheirMessages) {
  struct Case {
    TokenTypes kind;
    const char *text;
    const char *message;
  };
  const Case cases[] = {
      {TokenTypes::STRING, R"("a\")", "Trailing backslash in string literal"},
      {TokenTypes::STRING, R"("\q")", "Invalid escape sequence \\q"},
      {TokenTypes::STRING, R"("\0")", "Invalid escape sequence \\0"},
      {TokenTypes::STRING, R"("\x4")", "Invalid hexadecimal escape"},
      {TokenTypes::STRING, R"("\xg1")", "Invalid hexadecimal escape"},
      {TokenTypes::STRING, R"("\u12")", "Invalid unicode escape"},
      {TokenTypes::STRING, R"("\u12x4")", "Invalid unicode escape"},
      {TokenTypes::STRING, R"("\uD83D")", "High UTF-16 surrogate must be followed by a low surrogate"},
      {TokenTypes::STRING, R"("\uD83D\u0041")", "High UTF-16 surrogate must be followed by a low surrogate"},
      {TokenTypes::STRING, R"("\uD83D\uZZZZ")", "Invalid unicode escape"},
      {TokenTypes::STRING, R"("\uDE00")", "Low UTF-16 surrogate has no preceding high surrogate"},
      {TokenTypes::STRING, R"("\U00110000")", "Invalid unicode code point"},
      {TokenTypes::STRING, R"("\U0000D800")", "Invalid unicode code point"},
      {TokenTypes::STRING, R"("\U0001F60")", "Invalid unicode escape"},
      {TokenTypes::STRING, R"("a\x00b")", "String literal cannot contain U+0000"},
      {TokenTypes::STRING, R"("\u0000")", "String literal cannot contain U+0000"},
      {TokenTypes::CHAR, "'ab'", "Char literal must contain exactly one Unicode scalar value"},
      {TokenTypes::CHAR, "''", "Char literal must contain exactly one Unicode scalar value"},
      {TokenTypes::CHAR, "'\xc3'", "Invalid UTF-8 in Char literal"},
      {TokenTypes::CHAR, "'\xc0\x80'", "Invalid Unicode scalar value in Char literal"},
      {TokenTypes::CHAR, "x", "Invalid Char literal"},
      {TokenTypes::CODE_UNIT, "`\\U0001F600`", "CodeUnit literal requires two UTF-16 code units; use a String or an explicit surrogate pair"},
      {TokenTypes::CODE_UNIT, "`\\U00110000`", "Invalid unicode escape"},
      {TokenTypes::CODE_UNIT, "`\\u12`", "Invalid unicode escape"},
      {TokenTypes::CODE_UNIT, "`\xf0\x9f\x98\x80`", "CodeUnit literal is outside the Basic Multilingual Plane; use a Char literal delimited by apostrophes"},
      {TokenTypes::CODE_UNIT, "``", "CodeUnit literal must contain exactly one UTF-16 code unit"},
      {TokenTypes::CODE_UNIT, "`ab`", "CodeUnit literal must contain exactly one UTF-16 code unit"},
      {TokenTypes::CODE_UNIT, "`\xe2\x82`", "Invalid UTF-8 in CodeUnit literal"},
      // An encoded surrogate is no UTF-8; the escape \uD800 is the way to write one.
      {TokenTypes::CODE_UNIT, "`\xed\xa0\x80`", "Invalid UTF-8 in CodeUnit literal"},
      {TokenTypes::CHAR, "'\xed\xa0\x80'", "Invalid Unicode scalar value in Char literal"},
      {TokenTypes::CHAR, "'\xf4\x90\x80\x80'", "Invalid Unicode scalar value in Char literal"},
      {TokenTypes::CODE_UNIT, "`\xe0\x80\x80`", "CodeUnit literal is outside the Basic Multilingual Plane; use a Char literal delimited by apostrophes"},
  };
  for (const Case &c : cases) {
    const auto token = literalToken(c.kind, c.text);
    // The token's kind picks the decoder, and the decoded result is dropped because these rows are
    // about the error alone.
    const auto decode = [&] {
      if (c.kind == TokenTypes::CHAR) (void)charLiteralValue(token);
      else if (c.kind == TokenTypes::CODE_UNIT) (void)codeUnitLiteralValue(token);
      else (void)decodeStringLiteralText(token);
    };
    EXPECT_EQ(literalError(decode), c.message) << c.text;
  }
  // Here the text is well formed and the token's kind is wrong, so the value functions must look
  // at the kind as well as the delimiters.
  EXPECT_EQ(literalError([] { (void)charLiteralValue(makeToken(nullptr, TokenTypes::STRING, "'a'", 9, 4)); }),
            "Char literal expected");
  EXPECT_EQ(literalError([] { (void)codeUnitLiteralValue(makeToken(nullptr, TokenTypes::CHAR, "`a`", 9, 4)); }),
            "CodeUnit literal expected");
}

TEST(LiteralDecoding, CharAndCodeUnitValues) {
  struct Case {
    TokenTypes kind;
    const char *text;
    std::uint32_t value;
  };
  const Case cases[] = {
      {TokenTypes::CHAR, "'a'", 97},
      {TokenTypes::CHAR, "'\\u00e9'", 233},
      {TokenTypes::CHAR, "'\\x00'", 0},
      {TokenTypes::CHAR, "'\\U0010FFFF'", 0x10FFFF},
      {TokenTypes::CHAR, "'\xf0\x9f\x98\x80'", 0x1F600},
      {TokenTypes::CHAR, "'\\uD83D\\uDE00'", 0x1F600},
      {TokenTypes::CHAR, "'\\''", 39},
      {TokenTypes::CODE_UNIT, "`\\uD800`", 0xD800},
      {TokenTypes::CODE_UNIT, "`\\uFFFF`", 0xFFFF},
      {TokenTypes::CODE_UNIT, "`\\U0000FFFF`", 0xFFFF},
      {TokenTypes::CODE_UNIT, "`A`", 65},
      {TokenTypes::CODE_UNIT, "`\xe2\x82\xac`", 0x20AC},
      {TokenTypes::CODE_UNIT, "`\\n`", 10},
  };
  for (const Case &c : cases) {
    const auto token = literalToken(c.kind, c.text);
    EXPECT_EQ(c.kind == TokenTypes::CHAR ? charLiteralValue(token) : codeUnitLiteralValue(token), c.value) << c.text;
  }
}

} // namespace
} // namespace zolv::compiler
