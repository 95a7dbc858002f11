// Numeric types of typing: literal types (with Python as the oracle at the
// 32- and 64-bit boundaries), promotion, integral, complex and unary results,
// the element-type merge, and the float-exactness test of contextual typing.
#include "compiler/semantic/typing/ContextualTyping.h"
#include "compiler/semantic/typing/NumericTypes.h"
#include "tests/unit/compiler/semantic/TypingTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace zolv::compiler::test {
namespace {

// Runs tables of literals and type names through the numeric typing functions and compares the
// type names, values or flags they return. Most rows are plain text in and text out; the element
// merge alone installs the typing doubles and builds a Context. Two tables are filled from
// LiteralTypeOracle.inc, which is read twice, each time with a different row macro defined around
// it.
struct TextCase {
  const char *text;
  const char *expected;
};

TEST(NumericTypesTest, LiteralTypesFollowSuffixAndValue) {
  // The sign belongs to the literal's text, so -2147483648 fits 32 bits and is Int while
  // 2147483648 is Long. Hexadecimal is judged by value, not bit pattern: 0xFFFFFFFF is 4294967295,
  // above the Int maximum, hence Long.
  const TextCase integers[] = {
      {"123", "Int"},         {"2147483648", "Long"},        {"-2147483648", "Int"},    {"-2147483649", "Long"},
      {"0xFFFFFFFF", "Long"}, {"0x7FFFFFFF", "Int"},         {"1_000_000_000_000", "Long"},
      {"0o17", "Int"},        {"017", "Int"},                {"10u", "UInt"},           {"10L", "Long"},
      {"10UL", "ULong"},      {"10lu", "ULong"},             {"3j", "zolv.math.Complex<Double>"},
      {"3J", "zolv.math.Complex<Double>"},                   {"0b" "111111111111111111111111111111111", "Long"},
      {"0b", "Int"},
  };
  for (const TextCase &c : integers) EXPECT_EQ(intLiteralType(c.text), c.expected) << c.text;

  // A final f is a suffix only after a complete literal: inf ends in its own f and is Double,
  // while inff is Float. Before j, the f picks the component type of the Complex.
  const TextCase floats[] = {
      {"1.5", "Double"},  {"1.5f", "Float"}, {"2fj", "zolv.math.Complex<Float>"}, {"2.0j", "zolv.math.Complex<Double>"},
      {"nanf", "Float"},  {"inff", "Float"}, {"inf", "Double"},                  {"NaN", "Double"},
      {"", "Double"},     {"1.5F", "Float"}, {"2FJ", "zolv.math.Complex<Float>"},
  };
  for (const TextCase &c : floats) EXPECT_EQ(floatLiteralType(c.text), c.expected) << c.text;
}

TEST(NumericTypesTest, IntegerLiteralValuesReadEveryBase) {
  struct ValueCase {
    const char *text;
    bool parses;
    std::int64_t value;
  };
  // A leading zero means octal, so 017 is 1 * 8 + 7 = 15. The sign has to count in the range
  // check: 9223372036854775808 is one above INT64_MAX and fails, yet the same digits after a minus
  // are exactly INT64_MIN.
  const ValueCase cases[] = {
      {"0o17", true, 15},    {"017", true, 15},  {"0x1F", true, 31},      {"-0b101", true, -5},
      {"1_000", true, 1000}, {"10ul", true, 10}, {"0b102", false, 0},     {"abc", false, 0},
      {"9223372036854775807", true, INT64_MAX},  {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      // 64 binary one-digits no longer wrap to -1: they do not parse.
      {"0b1111111111111111111111111111111111111111111111111111111111111111", false, 0},
  };
  for (const ValueCase &c : cases) {
    std::int64_t value = 0;
    ASSERT_EQ(tryParseIntegerLiteral(c.text, value), c.parses) << c.text;
    if (c.parses) EXPECT_EQ(value, c.value) << c.text;
  }
}

// The oracle table of literal_type_oracle.py: Python's int judges the value,
// and literals beyond 64 bits are errors of typing, as lowering reports them.
TEST(NumericTypesTest, LiteralTypesMatchPythonAtTheBoundaries) {
  struct OracleRow {
    const char *text;
    const char *expected;
  };
  // The macro turns each integer row of the include into one initializer. It is undefined at once,
  // so the later table can include the same file with its own row shape.
  const OracleRow rows[] = {
#define ZOLV_INTEGER_LITERAL_ROW(text, expected) {text, expected},
#include "LiteralTypeOracle.inc"
#undef ZOLV_INTEGER_LITERAL_ROW
  };
  ASSERT_GT(std::size(rows), 250u);
  for (const OracleRow &row : rows) {
    // The column comes before the line in makeToken: 3 is the column and 7 the line, as the checks
    // in the handler show.
    const TokenPtr token = makeToken(nullptr, TokenTypes::INT_VALUE, row.text, 3, 7);
    std::string answer;
    try {
      answer = checkedIntLiteralType(token);
    } catch (const CompilerException &error) {
      // The leading mark lets one expected column hold either a type name or an error text, so a
      // row that should fail but yields a type differs in the final comparison.
      answer = "!" + error.message();
      EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind) << row.text;
      EXPECT_EQ(error.line(), 7) << row.text;
      EXPECT_EQ(error.column(), 3) << row.text;
    }
    EXPECT_EQ(answer, row.expected) << row.text;
  }
}

TEST(NumericTypesTest, FloatExactnessMatchesPythonsSinglePrecision) {
  struct FitsRow {
    const char *text;
    bool fits;
  };
  const FitsRow rows[] = {
#define ZOLV_FLOAT_FITS_ROW(text, fits) {text, fits},
#include "LiteralTypeOracle.inc"
#undef ZOLV_FLOAT_FITS_ROW
  };
  ASSERT_GE(std::size(rows), 20u);
  for (const FitsRow &row : rows) {
    EXPECT_EQ(floatLiteralFitsFloat(makeToken(nullptr, TokenTypes::FLOAT_VALUE, row.text, 1, 1)), row.fits)
        << row.text;
  }
  // The words and the suffixes decide without a value.
  const std::array<std::pair<const char *, bool>, 6> words = {
      {{"nanf", true}, {"inff", true}, {"nan", false}, {"inf", false}, {"2.5j", false}, {"0.1f", true}}};
  // 2.5 is exact in single precision, yet 2.5j is refused as a complex literal; 0.1f is accepted
  // though 0.1 has no exact binary form, since the suffix already makes it a Float.
  for (const auto &[text, fits] : words) {
    EXPECT_EQ(floatLiteralFitsFloat(makeToken(nullptr, TokenTypes::FLOAT_VALUE, text, 1, 1)), fits) << text;
  }
  EXPECT_FALSE(floatLiteralFitsFloat(makeToken(nullptr, TokenTypes::INT_VALUE, "1", 1, 1)));
  EXPECT_FALSE(floatLiteralFitsFloat(nullptr));
}

TEST(NumericTypesTest, PromotionFollowsTheRanking) {
  // Every pair of the ranking table: the higher-ranked name wins.
  const std::array<const char *, 10> ranking = {"SByte", "Byte", "Short", "UShort", "Int",
                                                "UInt",  "Long", "ULong", "Float",  "Double"};
  for (std::size_t a = 0; a < ranking.size(); ++a) {
    // Both orders of every pair run, so the result must not depend on which operand stands left.
    // The array position is the rank: Long at 6 against Float at 8 gives Float.
    for (std::size_t b = 0; b < ranking.size(); ++b) {
      EXPECT_EQ(numericPromotion(ranking[a], ranking[b]), ranking[std::max(a, b)]) << ranking[a] << "/" << ranking[b];
    }
  }
  // An operand without a rank is passed over: Int with String is still Int, so a result does not
  // prove that both sides are numeric. Qualified names are ranked too, but the answer loses its
  // package.
  const TextCase pairs[] = {{"Int|UInt", "UInt"},   {"Long|UInt", "Long"}, {"ULong|Float", "Float"},
                            {"String|Object", ""},  {"Int|String", "Int"}, {"zolv.Int|zolv.Long", "Long"}};
  for (const TextCase &c : pairs) {
    const std::string text = c.text;
    const std::size_t bar = text.find('|');
    EXPECT_EQ(numericPromotion(text.substr(0, bar), text.substr(bar + 1)), c.expected) << c.text;
  }
}

TEST(NumericTypesTest, OperatorResultTypes) {
  struct OperatorCase {
    const char *what;
    std::string result;
    const char *expected;
  };
  // Bitwise operators do not follow the promotion ranking: in these rows the result has the wider
  // operand's width and is unsigned if either operand is. Byte & Short is therefore UShort, where
  // promotion gives Short. With the shift flag true the left operand alone decides. A
  // Complex<Float> keeps its component beside a Float but widens to Double beside an Int. Negation
  // turns UInt into Int and leaves ULong unchanged.
  const OperatorCase cases[] = {
      {"Int & Long", integralBinaryResultType("Int", "Long", false), "Long"},
      {"Byte & Short", integralBinaryResultType("Byte", "Short", false), "UShort"},
      {"Int & UShort", integralBinaryResultType("Int", "UShort", false), "UInt"},
      {"SByte & Byte", integralBinaryResultType("SByte", "Byte", false), "Byte"},
      {"Byte << Long", integralBinaryResultType("Byte", "Long", true), "Byte"},
      {"Complex<Float> + Float", complexResultType("zolv.math.Complex<Float>", "Float"), "zolv.math.Complex<Float>"},
      {"Complex<Float> + Int", complexResultType("zolv.math.Complex<Float>", "Int"), "zolv.math.Complex<Double>"},
      {"Float + Complex<Float>", complexResultType("Float", "zolv.math.Complex<Float>"), "zolv.math.Complex<Float>"},
      {"Int + Double", complexResultType("Int", "Double"), ""},
      {"Complex + String", complexResultType("zolv.math.Complex<Double>", "String"), ""},
      {"component of Complex", complexComponentType("zolv.math.Complex"), "Double"},
      {"component of Int", complexComponentType("Int"), ""},
      {"-UInt", unaryNumericResultType("UInt", true), "Int"},
      {"-zolv.UInt", unaryNumericResultType("zolv.UInt", true), "zolv.Int"},
      {"+UInt", unaryNumericResultType("UInt", false), "UInt"},
      {"-ULong", unaryNumericResultType("ULong", true), "ULong"},
      {"+Boolean", unaryNumericResultType("Boolean", false), "Int"},
      {"-String", unaryNumericResultType("String", true), ""},
      {"-empty", unaryNumericResultType("", true), ""},
      {"~Double", bitwiseNotResultType("Double"), ""},
      {"~UShort", bitwiseNotResultType("UShort"), "UShort"},
  };
  for (const OperatorCase &c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(NumericTypesTest, PlainNamesAndExactTests) {
  EXPECT_EQ(plainTypeName("zolv.math.Complex<Float>"), "Complex");
  EXPECT_EQ(plainTypeName("zolv.Int"), "Int");
  EXPECT_EQ(plainTypeName("__T_Int"), "");
  EXPECT_EQ(plainTypeName("pkg.Box__T_Int"), "Box");
  // The two tests differ on qualified names: isIntegralType accepts the package prefix,
  // isIntegralTypeName wants the bare name.
  EXPECT_TRUE(isIntegralType("zolv.Long"));
  EXPECT_FALSE(isIntegralTypeName("zolv.Long"));
  EXPECT_TRUE(isUnsignedIntegralType("Byte"));
  EXPECT_FALSE(isUnsignedIntegralType("SByte"));
  EXPECT_EQ(integerTypeBitWidth("UShort"), 16);
  EXPECT_EQ(integerTypeBitWidth("Float"), 0);
}

TEST(NumericTypesTest, ElementTypesMerge) {
  useTypingDoubles();
  struct MergeCase {
    std::vector<std::string> elements;
    bool allowComplex;
    const char *expected;
  };
  // A later, lower-ranked element does not narrow the type: Int, Double, Long runs through Int,
  // Double, Double. Int beside Complex<Float> gives Complex<Double>, as it does for an operator,
  // but becomes Object when allowComplex is false.
  const MergeCase cases[] = {
      {{"", "Int", ""}, true, "Int"},
      {{"Int", "String"}, true, "Object"},
      {{"Int", "Double", "Long"}, true, "Double"},
      {{"Float", "Double"}, true, "Double"},
      {{"Int", "zolv.math.Complex<Float>"}, true, "zolv.math.Complex<Double>"},
      {{"Int", "zolv.math.Complex<Float>"}, false, "Object"},
      {{"String", "String"}, false, "String"},
  };
  auto context = std::make_shared<Context>(nullptr);
  for (const MergeCase &c : cases) {
    // Starts afresh for each row, because every merge call folds one element into it in place and
    // a leftover type would count as another element.
    std::string accumulated;
    for (const std::string &element : c.elements) mergeElementType(accumulated, element, context, nullptr, c.allowComplex);
    EXPECT_EQ(accumulated, c.expected);
  }
}

}  // namespace
}  // namespace zolv::compiler::test
