// Integer literal texts and integer constants of the tree: literal types,
// magnitudes, the literal parse and fit test (checked against Python's
// int(text, 0) through IntegerLiteralOracle.inc), and constant evaluation.
#include "NodeTestSupport.h"

#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace zolv::compiler {
namespace {

using testing::tokenOf;

// The two ends of the 64-bit signed range. The wrapping rows of the operator table land on them:
// the maximum plus 1 gives smallest, and the minimum minus 1 gives largest.
constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

// The message of the CompilerException the call throws, with its kind; empty when none.
template <typename Call>
std::string errorOf(Call call, int *kind = nullptr) {
  // Only a CompilerException is turned into a text; any other exception passes through and fails
  // the test. When nothing is thrown, kind keeps the caller's starting value.
  try {
    call();
  } catch (const CompilerException &error) {
    if (kind != nullptr) *kind = error.kind();
    return error.message();
  }
  return {};
}

TEST(NumericLiteralText, LiteralTypeNames) {
  // Without a suffix the value picks the type: 2147483647 is still an Int and 2147483648 a Long,
  // with the sign counted, so -2147483648 is an Int. 0x8000_0000 is 2147483648 and so a Long. In
  // "0xff" the last f is a digit, while in "3f" it makes a Float. A text above 64 bits is named
  // Int, so this function is no overflow check.
  struct Case {
    const char *text;
    const char *expected;
  };
  const Case cases[] = {
      {"2147483647", "Int"},  {"2147483648", "Long"},  {"-2147483648", "Int"},
      {"-2147483649", "Long"}, {"10u", "UInt"},        {"10UL", "ULong"},
      {"10lU", "ULong"},      {"10L", "Long"},         {"3f", "Float"},
      {"0xff", "Int"},        {"2j", "zolv.math.Complex<Double>"},
      {"2fj", "zolv.math.Complex<Float>"},             {"0x2j", "zolv.math.Complex<Double>"},
      {"18446744073709551616", "Int"},                 {"1_000_000_000_000", "Long"},
      {"0b1111", "Int"},      {"0x8000_0000", "Long"},
  };
  for (const Case &c : cases) EXPECT_EQ(numericLiteralTypeName(c.text), c.expected) << c.text;

  // The final f of "nanf" is a suffix, but the f of "inf" belongs to the word, so the two can't be
  // told apart by the last letter alone.
  EXPECT_EQ(floatingLiteralTypeName("nanf"), "Float");
  EXPECT_EQ(floatingLiteralTypeName("inf"), "Double");
  EXPECT_EQ(floatingLiteralTypeName("1.5fj"), "zolv.math.Complex<Float>");
  EXPECT_EQ(floatingLiteralTypeName("1.5j"), "zolv.math.Complex<Double>");
  EXPECT_EQ(floatingLiteralTypeName("1.5F"), "Float");
  EXPECT_EQ(floatingLiteralTypeName(""), "Double");
}

TEST(NumericLiteralText, IntegerMagnitudes) {
  // Error 22 marks a malformed text and 34 a number beyond 64 bits; 0 means the magnitude is
  // valid. An underscore must stand between two digits, so "_1", "1_", "1__0" and "0x_1" are
  // refused. The prefix must be lower case, and leading zeros stay decimal, so "007" is 7.
  struct Case {
    const char *body;
    std::uint64_t magnitude;
    bool negative;
    int error;
  };
  const Case cases[] = {
      {"1_000", 1000, false, 0}, {"_1", 0, false, 22},  {"1__0", 0, false, 22},
      {"1_", 0, false, 22},      {"0x_1", 0, false, 22}, {"0X10", 0, false, 22},
      {"007", 7, false, 0},      {"0b102", 0, false, 22}, {"18446744073709551616", 0, false, 34},
      {"18446744073709551615", 18446744073709551615ULL, false, 0},
      {"-0x10", 16, true, 0},    {"", 0, false, 22},     {"-", 0, true, 22},
      {"0x", 0, false, 22},      {"12ab", 0, false, 22}, {"1_8446_7440_7370_9551_616", 0, false, 34},
  };
  for (const Case &c : cases) {
    const IntegerLiteralParse parse = parseIntegerMagnitude(c.body);
    EXPECT_EQ(parse.error, c.error) << c.body;
    // The magnitude is compared for accepted texts alone, but the sign is compared in every row: a
    // lone "-" is malformed and still reported as negative.
    if (c.error == 0) {
      EXPECT_EQ(parse.magnitude, c.magnitude) << c.body;
    }
    EXPECT_EQ(parse.negative, c.negative) << c.body;
  }
}

TEST(NumericLiteralText, SuffixesAreSplitOff) {
  // The last column is true only when both letters are there, in either order and case; "10u" and
  // "10L" alone don't count. A text made of nothing but a suffix leaves an empty body, and in
  // "0xfL" the f stays because it is a digit.
  struct Case {
    const char *text;
    const char *body;
    bool unsignedLong;
  };
  const Case cases[] = {
      {"10", "10", false}, {"10u", "10", false}, {"10L", "10", false}, {"10ul", "10", true},
      {"10LU", "10", true}, {"10uL", "10", true}, {"l", "", false},    {"ul", "", true},
      {"u", "", false},     {"", "", false},      {"0xfL", "0xf", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(integerLiteralBody(c.text), c.body) << c.text;
    // Both functions must give the same body for each row, so a change to the suffix rule in one
    // has to be made in the other.
    EXPECT_EQ(stripNumericLiteralSuffix(c.text), c.body) << c.text;
    EXPECT_EQ(endsWithUnsignedLongSuffix(c.text), c.unsignedLong) << c.text;
  }
}

// An empty message means the text is accepted and value holds the result. Otherwise message is the
// exact error text and value is not looked at.
struct LiteralRow {
  const char *text;
  std::int64_t value;
  const char *message;
};
// The same .inc file fills both tables. The macro defined around each include selects the rows,
// and it is undefined afterwards so that the second include doesn't bring in the first set again.
const LiteralRow literalRows[] = {
#define ZOLV_INTEGER_LITERAL_ROWS
#include "IntegerLiteralOracle.inc"
#undef ZOLV_INTEGER_LITERAL_ROWS
};

// A row has three outcomes: the literal fits, it doesn't fit, or its text is refused with a
// message, and then fits is not looked at.
struct FitRow {
  const char *text;
  const char *type;
  bool fits;
  const char *message;
};
const FitRow fitRows[] = {
#define ZOLV_INTEGER_FIT_ROWS
#include "IntegerLiteralOracle.inc"
#undef ZOLV_INTEGER_FIT_ROWS
};

TEST(NumericLiteralText, IntegerLiteralsAgreeWithPython) {
  // Guards against a table that came out empty or cut short, with which the loop below would pass
  // while checking little or nothing.
  ASSERT_GT(std::size(literalRows), 200u);
  for (const LiteralRow &row : literalRows) {
    const TokenPtr token = tokenOf(TokenTypes::INT_VALUE, row.text, 3, 7);
    std::int64_t value = 0;
    int kind = -1;
    const std::string message = errorOf([&] { value = parseIntegerLiteral(token, row.text); }, &kind);
    EXPECT_EQ(message, row.message) << row.text;
    if (message.empty()) {
      EXPECT_EQ(value, row.value) << row.text;
    } else {
      EXPECT_EQ(kind, CompilerException::SyntaxErrorKind) << row.text;
    }
  }
}

TEST(NumericLiteralText, FitTestsAgreeWithPython) {
  ASSERT_GT(std::size(fitRows), 1000u);
  for (const FitRow &row : fitRows) {
    const TokenPtr token = tokenOf(TokenTypes::INT_VALUE, row.text);
    bool fits = false;
    // A malformed text makes the fit test throw instead of returning false, so its callers need to
    // handle both.
    const std::string message = errorOf([&] { fits = integerLiteralFitsInType(token, row.type); });
    EXPECT_EQ(message, row.message) << row.text << " in " << row.type;
    if (message.empty()) {
      EXPECT_EQ(fits, row.fits) << row.text << " in " << row.type;
    }
  }
}

TEST(NumericLiteralText, LiteralEdgeCases) {
  // Imaginary texts are a TypeError; the error stands at the literal's token.
  const TokenPtr imaginary = tokenOf(TokenTypes::INT_VALUE, "5j", 4, 2);
  try {
    parseIntegerLiteral(imaginary, "5j");
    ADD_FAILURE() << "5j parsed";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Integer literal expected here");
    EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
    EXPECT_EQ(error.line(), 2);
    EXPECT_EQ(error.column(), 4);
  }
  // The token may be null: the message is still produced, just without a place to point at.
  EXPECT_EQ(errorOf([] { parseIntegerLiteral(nullptr, "1.5"); }), "Invalid integer literal");
  // Leading zeros are read as decimal here, whereas Python's int("007", 0) raises an error.
  EXPECT_EQ(parseIntegerLiteral(nullptr, "007"), 7);

  // The unsigned check reports the sign before a malformed body.
  EXPECT_EQ(errorOf([] { checkUnsignedLiteralSign(nullptr, "-1__0"); }), "Unsigned integer literal cannot be negative");
  EXPECT_EQ(errorOf([] { checkUnsignedLiteralSign(nullptr, "1__0"); }), "Invalid integer literal");
  EXPECT_EQ(errorOf([] { checkUnsignedLiteralSign(nullptr, "18446744073709551616"); }), "Integer literal is too large");
  // The result is the unsigned magnitude, so the largest 64-bit value, 2^64-1, comes back whole
  // and not as -1.
  EXPECT_EQ(checkUnsignedLiteralSign(nullptr, "18446744073709551615"), 18446744073709551615ULL);

  // Only INT_VALUE tokens fit anything.
  EXPECT_FALSE(integerLiteralFitsInType(nullptr, "Int"));
  EXPECT_FALSE(integerLiteralFitsInType(tokenOf(TokenTypes::FLOAT_VALUE, "1.0"), "Double"));
  // Nothing is left of this type name after its package prefix, so even the literal 1 doesn't fit.
  EXPECT_FALSE(integerLiteralFitsInType(tokenOf(TokenTypes::INT_VALUE, "1"), "zolv."));
}

// ---- Constant evaluation ------------------------------------------------------------------------

std::shared_ptr<ExpressionNode> integer(const char *text, std::shared_ptr<Context> scope = nullptr) {
  return makeValueNode(std::move(scope), tokenOf(TokenTypes::INT_VALUE, text));
}

std::shared_ptr<ExpressionNode> name(const char *text, std::shared_ptr<Context> scope) {
  return makeValueNode(std::move(scope), tokenOf(TokenTypes::IDENTIFIER, text));
}

// Leaving out b builds a unary node with one child. Unary signs have operator texts of their own,
// such as "u-", so the text and not the number of children tells negation from subtraction.
std::shared_ptr<ExpressionNode> op(const char *text, std::shared_ptr<ExpressionNode> a,
                                   std::shared_ptr<ExpressionNode> b = nullptr) {
  auto node = std::make_shared<OperatorExpressionNode>(nullptr, tokenOf(TokenTypes::OPERATOR, text));
  node->addChild(std::move(a));
  if (b) node->addChild(std::move(b));
  return node;
}

TEST(ConstantEvaluation, IntegerOperators) {
  struct Case {
    const char *what;
    std::shared_ptr<ExpressionNode> node;
    std::optional<std::int64_t> expected;
  };
  // The sign is part of the literal's text, because 9223372036854775808 without it is too large to
  // parse as a signed value.
  const std::string minText = "-9223372036854775808";
  // Division rounds down and the remainder takes the divisor's sign: 7 // -2 is -4, and 7 - (-4 *
  // -2) is -1. Addition, subtraction, multiplication and negation wrap. The minimum // -1 has no
  // 64-bit result and is no constant, but its remainder is 0. With a UInt operand, -7 becomes
  // 4294967289, and half of that is 2147483644; with -7L the common type is signed and the result
  // is -4.
  const Case cases[] = {
      {"7 // -2", op("//", integer("7"), integer("-2")), -4},
      {"7 % -2", op("%", integer("7"), integer("-2")), -1},
      {"-7 // 2", op("//", integer("-7"), integer("2")), -4},
      {"-7 % 2", op("%", integer("-7"), integer("2")), 1},
      {"-7 % -2", op("%", integer("-7"), integer("-2")), -1},
      {"6 // -3", op("//", integer("6"), integer("-3")), -2},
      {"6 % -3", op("%", integer("6"), integer("-3")), 0},
      {"min // -1", op("//", integer(minText.c_str()), integer("-1")), std::nullopt},
      {"min % -1", op("%", integer(minText.c_str()), integer("-1")), 0},
      {"1 // 0", op("//", integer("1"), integer("0")), std::nullopt},
      {"1 % 0", op("%", integer("1"), integer("0")), std::nullopt},
      {"u- min", op("u-", integer(minText.c_str())), smallest},
      {"u~ 5", op("u~", integer("5")), -6},
      {"u+ 5", op("u+", integer("5")), 5},
      {"max + 1", op("+", integer("9223372036854775807"), integer("1")), smallest},
      {"min - 1", op("-", integer(minText.c_str()), integer("1")), largest},
      {"max * 2", op("*", integer("9223372036854775807"), integer("2")), -2},
      {"0x10 * 0b11", op("*", integer("0x10"), integer("0b11")), 48},
      {"1 / 2", op("/", integer("1"), integer("2")), std::nullopt},
      {"1 << 2", op("<<", integer("1"), integer("2")), std::nullopt},
      {"u- (1 + 2)", op("u-", op("+", integer("1"), integer("2"))), -3},
      {"ULong pattern", integer("18446744073709551615ul"), -1},
      // Unsigned common types divide the bits at their width, unsigned.
      {"-7 // 2u", op("//", integer("-7"), integer("2u")), 2147483644},
      {"-7 % 4294967295u", op("%", integer("-7"), integer("4294967295u")), 4294967289},
      {"2^63-1 // 2^64-2", op("//", integer("9223372036854775807ul"), integer("18446744073709551614ul")), 0},
      {"2^64-1 % 10", op("%", integer("18446744073709551615ul"), integer("10ul")), 5},
      {"-7L // 2u", op("//", integer("-7L"), integer("2u")), -4},
      // A UInt's negation is an Int; a ULong's stays a ULong (its bits).
      {"u- 7u", op("u-", integer("7u")), -7},
      {"u- 4294967295u", op("u-", integer("4294967295u")), 1},
      {"u- 7ul", op("u-", integer("7ul")), -7},
      {"unary not", op("not", integer("1")), std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(optionalIntegerConstant(c.node.get()), c.expected) << c.what;
}

TEST(ConstantEvaluation, NamedConstantsAndNonConstants) {
  auto scope = std::make_shared<Context>(nullptr);
  scope->markConstant("ONE");
  scope->setConstantValue("ONE", tokenOf(TokenTypes::INT_VALUE, "0x1"));
  scope->markConstant("HALF");
  scope->setConstantValue("HALF", tokenOf(TokenTypes::FLOAT_VALUE, "0.5"));
  // The constants live in the outer scope and the names are looked up from the inner one, so the
  // accepted cases also need the search to go through the parent.
  auto inner = std::make_shared<Context>(scope);

  EXPECT_EQ(optionalIntegerConstant(name("ONE", inner).get()), 1);
  EXPECT_EQ(optionalIntegerConstant(op("u-", name("ONE", inner)).get()), -1);
  // Being a named constant is not enough: the stored token must be an integer literal, and 0.5 is
  // a Float one.
  EXPECT_EQ(optionalIntegerConstant(name("HALF", inner).get()), std::nullopt);
  EXPECT_EQ(optionalIntegerConstant(name("other", inner).get()), std::nullopt);
  EXPECT_EQ(optionalIntegerConstant(name("ONE", nullptr).get()), std::nullopt);
  // One operand without a constant value makes the whole tree non-constant; there is no partial
  // result.
  EXPECT_EQ(optionalIntegerConstant(op("+", name("x", inner), integer("1")).get()), std::nullopt);
  EXPECT_EQ(optionalIntegerConstant(nullptr), std::nullopt);
  // A call is never constant, even of a constant's name.
  auto call = std::make_shared<CallableExpressionNode>(inner, tokenOf(TokenTypes::IDENTIFIER, "ONE"));
  EXPECT_EQ(optionalIntegerConstant(call.get()), std::nullopt);

  // The stored token is returned as it was written, "0x1" and not 1. A literal names no constant,
  // so the next line expects null even though its value is known.
  EXPECT_EQ(constantValueTokenOf(name("ONE", inner).get())->text, "0x1");
  EXPECT_EQ(constantValueTokenOf(integer("1", inner).get()), nullptr);

  // The value of a tree whose literal is malformed is its literal's error.
  EXPECT_EQ(errorOf([] { optionalIntegerConstant(op("+", integer("1"), integer("9223372036854775808")).get()); }),
            "Integer literal is too large");
  int kind = -1;
  // ONE does evaluate to 1 through optionalIntegerConstant above, but integerLiteralValue accepts
  // literal nodes only and doesn't look names up.
  EXPECT_EQ(errorOf([&] { integerLiteralValue(*name("ONE", inner)); }, &kind), "TokenTypes::INT_VALUE is required here");
  EXPECT_EQ(kind, CompilerException::SyntaxErrorKind);
}

} // namespace
} // namespace zolv::compiler
