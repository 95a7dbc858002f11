// String literal decoding: prefixes, delimiters and escapes (checked against
// Python's ast.literal_eval through StringLiteralOracle.inc), surrogate
// pairs, code points, and the dedent of triple-quoted text.
#include "NodeTestSupport.h"

#include "compiler/codegen/expressions/StringLiteralText.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

#include <string>

namespace zolv::compiler {
namespace {

using testing::tokenOf;

std::string decodedOrError(const std::string &text, TokenTypes type = TokenTypes::STRING) {
  try {
    return decodeStringLiteralText(tokenOf(type, text));
  } catch (const CompilerException &error) {
    return "error: " + error.message();
  }
}

struct OracleRow {
  const char *literal;
  const char *value;
};
const OracleRow oracleRows[] = {
#include "StringLiteralOracle.inc"
};

TEST(StringLiteralText, EscapesAgreeWithPython) {
  ASSERT_GT(std::size(oracleRows), 1000u);
  for (const OracleRow &row : oracleRows) EXPECT_EQ(decodedOrError(row.literal), row.value) << row.literal;
}

TEST(StringLiteralText, DelimitersPrefixesAndErrors) {
  struct Case {
    const char *text;
    TokenTypes type;
    std::string expected;  // the decoded text, or "error: " + message
  };
  const Case cases[] = {
      // Delimiters and prefixes.
      {"\"\"", TokenTypes::STRING, ""},
      {"\"\"\"\"\"\"", TokenTypes::STRING, ""},
      {"'a'", TokenTypes::CHAR, "a"},
      {"`\\``", TokenTypes::CODE_UNIT, "`"},
      {"r\"\\n\"", TokenTypes::STRING, "\\n"},
      {"fr\"\\q\"", TokenTypes::STRING, "\\q"},
      {"f'x'", TokenTypes::CHAR, "f'x'"},
      {"ff\"a\"", TokenTypes::STRING, "ff\"a\""},
      {"abc", TokenTypes::STRING, "abc"},
      // A formatted literal: escapes of its text are replaced, the fields are
      // kept as written for their own parse; a field left open is decoded.
      {"f\"a\\t{x}\\n\"", TokenTypes::STRING, "a\t{x}\n"},
      {"f\"{s.split(\"\\n\")}\\t\"", TokenTypes::STRING, "{s.split(\"\\n\")}\t"},
      {"f\"{'\\t':>3}{\"q\\\"}\"}\"", TokenTypes::STRING, "{'\\t':>3}{\"q\\\"}\"}"},
      {"f\"{d[{\"k\": \"\\u00e9\"}]}\\x41\"", TokenTypes::STRING, "{d[{\"k\": \"\\u00e9\"}]}A"},
      {"f\"\"\"{\"\\n\"}\\t\"\"\"", TokenTypes::STRING, "{\"\\n\"}\t"},
      {"f\"a\\t{x\\n\"", TokenTypes::STRING, "a\t{x\n"},
      {"f\"{x}\\q\"", TokenTypes::STRING, "error: Invalid escape sequence \\q"},
      {"f\"\\{x}\"", TokenTypes::STRING, "error: Invalid escape sequence \\{"},
      {"f\"\\\\{\"\\t\"}\"", TokenTypes::STRING, "\\{\"\\t\"}"},
      {"\"{\\\"\\n\\\"}\"", TokenTypes::STRING, "{\"\n\"}"},
      // Escapes Python lacks or reads otherwise.
      {"\"\\`\"", TokenTypes::STRING, "`"},
      {"\"\\uD83D\\uDE00\"", TokenTypes::STRING, "\xF0\x9F\x98\x80"},
      {"\"\\uDE00\"", TokenTypes::STRING, "error: Low UTF-16 surrogate has no preceding high surrogate"},
      {"\"\\uD83D\"", TokenTypes::STRING, "error: High UTF-16 surrogate must be followed by a low surrogate"},
      {"\"\\uD83D\\n12345\"", TokenTypes::STRING, "error: High UTF-16 surrogate must be followed by a low surrogate"},
      {"\"\\uD83D\\u0041\"", TokenTypes::STRING, "error: High UTF-16 surrogate must be followed by a low surrogate"},
      {"\"\\uD83D\\uZZZZ\"", TokenTypes::STRING, "error: Invalid unicode escape"},
      {"\"\\U00110000\"", TokenTypes::STRING, "error: Invalid unicode code point"},
      {"\"\\U0000D800\"", TokenTypes::STRING, "error: Invalid unicode code point"},
      {"\"\\U0010FFFF\"", TokenTypes::STRING, "\xF4\x8F\xBF\xBF"},
      {"\"\\x4\"", TokenTypes::STRING, "error: Invalid hexadecimal escape"},
      {"\"\\xG1\"", TokenTypes::STRING, "error: Invalid hexadecimal escape"},
      {"\"\\u12\"", TokenTypes::STRING, "error: Invalid unicode escape"},
      {"\"\\U1234567\"", TokenTypes::STRING, "error: Invalid unicode escape"},
      {"\"\\q\"", TokenTypes::STRING, "error: Invalid escape sequence \\q"},
      {"\"\\0\"", TokenTypes::STRING, "error: Invalid escape sequence \\0"},
      {"\"a\\", TokenTypes::STRING, "error: Trailing backslash in string literal"},
      // A zero character: refused in a String, allowed in a Char or CodeUnit.
      {"\"\\x00\"", TokenTypes::STRING, "error: String literal cannot contain U+0000"},
      {"\"a\\u0000\"", TokenTypes::STRING, "error: String literal cannot contain U+0000"},
      {"'\\u0000'", TokenTypes::CHAR, std::string(1, '\0')},
  };
  for (const Case &c : cases) EXPECT_EQ(decodedOrError(c.text, c.type), c.expected) << c.text;
  EXPECT_EQ(decodeStringLiteralText(nullptr), "");
  // Errors stand at the literal's token.
  try {
    decodeStringLiteralText(tokenOf(TokenTypes::STRING, "\"\\q\"", 5, 9));
    ADD_FAILURE() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.line(), 9);
    EXPECT_EQ(error.column(), 5);
    EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
  }
}

TEST(StringLiteralText, PrefixQueries) {
  struct Case {
    const char *text;
    std::size_t prefix;
    bool formatted;
  };
  const Case cases[] = {
      {"\"a\"", 0, false}, {"f\"a\"", 1, true}, {"r\"a\"", 1, false}, {"rf\"a\"", 2, true},
      {"fr\"a\"", 2, true}, {"ff\"a\"", 0, false}, {"f'a'", 0, false}, {"f", 0, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(stringLiteralPrefixLength(c.text), c.prefix) << c.text;
    EXPECT_EQ(isFormattedStringLiteralToken(tokenOf(TokenTypes::STRING, c.text)), c.formatted) << c.text;
  }
  EXPECT_FALSE(isFormattedStringLiteralToken(tokenOf(TokenTypes::CHAR, "f\"a\"")));
  EXPECT_FALSE(isFormattedStringLiteralToken(nullptr));
}

TEST(StringLiteralText, TripleQuotedTextIsDedented) {
  struct Case {
    const char *body;
    const char *expected;
  };
  const Case cases[] = {
      // An empty first line, lines of four spaces and a last line of spaces.
      {"\n    a\n    b\n    ", "\na\nb"},
      // A first line that opens a block keeps its body one step in.
      {"if x:\n        a\n        b", "if x:\n    a\n    b"},
      {"class A:\n    a", "class A:\n    a"},
      {"x:\n        a", "x:\na"},
      // The least indent of the lines with content; blank lines do not count.
      {"\n      a\n\n    b\n", "\n  a\n\nb"},
      {"\n\ta\n\tb", "\na\nb"},
      // One line with content is left as it is; lines of only blanks have indent 0.
      {"    x", "    x"},
      {"  \n  ", "  \n  "},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(dedentTripleQuotedText(c.body), c.expected) << c.body;
  // Through the decoder: escapes first, then the dedent; a raw body is dedented too.
  EXPECT_EQ(decodedOrError("\"\"\"\n    a\\tb\n    \"\"\""), "\na\tb");
  EXPECT_EQ(decodedOrError("r\"\"\"\n    a\\tb\n    \"\"\""), "\na\\tb");
}

} // namespace
} // namespace zolv::compiler
