/*
 * Checks number literals on two levels: the validators on bare texts, and the tokenizer on whole
 * inputs. The validators get a complete literal with sign, prefix and suffix and return an empty
 * text or the message of the first broken rule, so the tables also fix which rule wins. The last
 * test runs a generated table through the tokenizer and asks whether the input came out as exactly
 * one number of the right kind.
 */
#include "ScanTestSupport.h"

#include "compiler/syntax/LexerMessages.h"
#include "compiler/syntax/NumericLiterals.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

// Rows name the LexerMessages constants, so a reworded message needs no change in the tables.
struct ValidatorCase {
  const char *text;
  const char *expected;  // empty: valid
};

// Sign, base prefix and suffix are set aside before digits are counted: in -0bU nothing is left
// after 0b, so the prefix message appears. Leading zeros win over separators in 0_0. The suffixes
// u and l combine in either order and case, but nothing may follow j, so 5jl fails as an invalid
// digit.
TEST(NumericLiterals, IntegerValidator) {
  const ValidatorCase cases[] = {
      {"0x1F", ""},
      {"0b1010", ""},
      {"0o17", ""},
      {"1_000_000", ""},
      {"5u", ""},
      {"5UL", ""},
      {"5lU", ""},
      {"3j", ""},
      {"-7", ""},
      {"+7", ""},
      {"0", ""},
      {"0u", ""},
      {"-0x1F", ""},
      {"0x1Fj", ""},
      {"", LexerMessages::integerNeedsDigit},
      {"-", LexerMessages::integerNeedsDigit},
      {"u", LexerMessages::integerNeedsDigit},
      {"ul", LexerMessages::integerNeedsDigit},
      {"0x", LexerMessages::basePrefixNeedsDigit},
      {"-0bU", LexerMessages::basePrefixNeedsDigit},
      {"007", LexerMessages::leadingZeros},
      {"0_0", LexerMessages::leadingZeros},
      {"1__0", LexerMessages::separatorBetweenDigits},
      {"1_", LexerMessages::separatorBetweenDigits},
      {"_1", LexerMessages::separatorBetweenDigits},
      {"0x_1", LexerMessages::separatorBetweenDigits},
      {"0b12", LexerMessages::invalidIntegerDigit},
      {"12a", LexerMessages::invalidIntegerDigit},
      {"5uu", LexerMessages::invalidIntegerDigit},
      {"5jl", LexerMessages::invalidIntegerDigit},
  };
  for (const ValidatorCase &c : cases) EXPECT_EQ(validateIntegerLiteral(c.text), c.expected) << c.text;
}

// Neighbouring texts fail by different rules: a lone . lacks a mantissa, .e5 has an invalid
// exponent, 1e lacks exponent digits, and the second sign in 1e+-5 is an invalid character. In
// 1e5.0 the point after the exponent counts as a second one, although it is the first in the text.
TEST(NumericLiterals, FloatValidator) {
  const ValidatorCase cases[] = {
      {"1e10", ""},
      {"1.5e-3", ""},
      {"2.5f", ""},
      {"1fj", ""},
      {"1.5fj", ""},
      {"1f", ""},
      {"0.5", ""},
      {"5.", ""},
      {"-inf", ""},
      {"nanf", ""},
      {"1_0.5_0e1_0", ""},
      {"", LexerMessages::floatNeedsDigit},
      {"-", LexerMessages::floatNeedsDigit},
      {"j", LexerMessages::floatNeedsDigit},
      {"fj", LexerMessages::floatNeedsDigit},
      {"1._5", LexerMessages::separatorBetweenDigits},
      {"_1.0", LexerMessages::separatorBetweenDigits},
      {"1.2.3", LexerMessages::floatTwoPoints},
      {"1e5.0", LexerMessages::floatTwoPoints},
      {"1e5e5", LexerMessages::floatInvalidExponent},
      {".e5", LexerMessages::floatInvalidExponent},
      {"0x1.5", LexerMessages::floatInvalidCharacter},
      {"1e+-5", LexerMessages::floatInvalidCharacter},
      {".", LexerMessages::floatNeedsMantissa},
      {"1e", LexerMessages::exponentNeedsDigit},
      {"1e+", LexerMessages::exponentNeedsDigit},
  };
  for (const ValidatorCase &c : cases) EXPECT_EQ(validateFloatLiteral(c.text), c.expected) << c.text;

  // The word test takes exactly four lower-case spellings and no sign, whereas
  // validateFloatLiteral above accepts -inf.
  for (const char *word : {"nan", "nanf", "inf", "inff"}) EXPECT_TRUE(isNanOrInfWord(word)) << word;
  for (const char *word : {"Nan", "infinity", "nanff", "", "-inf"}) EXPECT_FALSE(isNanOrInfWord(word)) << word;
}

// Texts judged by Python's number reader (numeric_oracle.py); on this shared
// subset Zolv reads a text as one valid number exactly when Python does.
struct OracleCase {
  const char *text;
  bool valid;
  char kind;  // 'i' int, 'f' float, 0 none
};

// The included file is pasted into this initializer, so it must hold brace entries in the field
// order text, valid, kind.
const OracleCase oracleCases[] = {
#include "NumericLiteralOracle.inc"
};

TEST(NumericLiterals, AgreeWithPythonOnTheSharedForms) {
  int checked = 0;
  for (const OracleCase &c : oracleCases) {
    const std::string text = c.text;
    bool oneNumber = false;
    TokenTypes kind = TokenTypes::NONE;
    try {
      Tokenizer tokenizer(test::sharedText(text), "n.zv");
      const auto tokens = test::scanAll(tokenizer);
      // The tokenizer writes a 0 before a leading point, so .5 comes back as 0.5. Reading front()
      // requires that no table text is empty.
      const std::string expectedText = text.front() == '.' ? "0" + text : text;
      // One token with the full text is required because a bad literal need not throw: 0b102 scans
      // as 0b10 and 2, two valid numbers.
      if (tokens.size() == 1 && tokens[0]->text == expectedText) {
        kind = tokens[0]->type;
        oneNumber = kind == TokenTypes::INT_VALUE || kind == TokenTypes::FLOAT_VALUE;
      }
    } catch (const CompilerException &) {
      oneNumber = false;
    }
    EXPECT_EQ(oneNumber, c.valid) << text;
    // The kind is compared only when both sides accept the text, so a disagreement is reported
    // once.
    if (c.valid && oneNumber) {
      EXPECT_EQ(kind, c.kind == 'i' ? TokenTypes::INT_VALUE : TokenTypes::FLOAT_VALUE) << text;
    }
    ++checked;
  }
  // Guards against an empty or cut-off table, with which the loop would pass unnoticed.
  EXPECT_GT(checked, 500);
}

} // namespace
} // namespace zolv::compiler
