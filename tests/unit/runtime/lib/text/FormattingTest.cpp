// Number and value formatting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/lib/text/TextNatives.h"
#include "tests/unit/runtime/lib/text/TextTestSupport.h"

namespace zolv::runtime {
namespace {

using texttest::takeError;
using texttest::textOf;

// Checks how integers, booleans, doubles and texts are turned into runtime strings, from plain
// conversions to widths, precisions, bases and alignment. Most cases are tables of calls and
// expected texts. The last test instead sends its doubles to a python3 script and compares line by
// line, so both sides must walk values, precisions and conversions in the same order.
TEST(NumberFormattingTest, PlainConversions) {
  // The argument is signed but its bits are read as unsigned, so -1 prints as 2^64 - 1.
  EXPECT_EQ(textOf(Zolv_ulongToString(-1)), "18446744073709551615");
  // The smallest value has no positive counterpart in 64 bits, so negating it before writing
  // digits would overflow.
  EXPECT_EQ(textOf(Zolv_intToString(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(textOf(Zolv_intToString(42)), "42");
  // Digit-count and sign boundaries; the texts are python3's str() of each.
  struct IntCase {
    std::int64_t value;
    const char *expected;
  };
  for (const IntCase &c : std::vector<IntCase>{
           {0LL, "0"},
           {7LL, "7"},
           {-7LL, "-7"},
           {9LL, "9"},
           {10LL, "10"},
           {-10LL, "-10"},
           {99LL, "99"},
           {100LL, "100"},
           {-100LL, "-100"},
           {12345LL, "12345"},
           {999999999LL, "999999999"},
           {1000000000LL, "1000000000"},
           {-1000000000LL, "-1000000000"},
           {999999999999999999LL, "999999999999999999"},
           {1000000000000000000LL, "1000000000000000000"},
           {9223372036854775807LL, "9223372036854775807"},
           {-9223372036854775807LL, "-9223372036854775807"}})
    EXPECT_EQ(textOf(Zolv_intToString(c.value)), c.expected) << c.value;
  // A text joined with a number's text on either side (python3's str() joins).
  struct JoinCase {
    const char *text;
    std::int64_t number;
    // Nonzero puts the number before the text, zero after it.
    std::int32_t numberFirst;
    const char *expected;
  };
  // A null text joins as an empty one, giving just the number.
  for (const JoinCase &c : std::vector<JoinCase>{{"k", 7, 0, "k7"},
                                                 {"k", 7, 1, "7k"},
                                                 {"", 0, 0, "0"},
                                                 {nullptr, -5, 1, "-5"},
                                                 {"\xC3\xA9", -42, 0, "\xC3\xA9-42"},
                                                 {"\xC3\xA9", -42, 1, "-42\xC3\xA9"},
                                                 {"ab", -9223372036854775807LL, 1, "-9223372036854775807ab"}})
    EXPECT_EQ(textOf(Zolv_stringJoinInt(c.text, c.number, c.numberFirst)), c.expected) << c.number;
  EXPECT_EQ(textOf(Zolv_boolToString(true)), "true");
  EXPECT_EQ(textOf(Zolv_boolToString(false)), "false");
  // volatile forces the division to happen at run time; a constant folded by the compiler could
  // carry a different sign bit and miss the last case below.
  volatile double zero = 0.0;
  const double invalid = zero / zero; // the NaN with the sign bit that invalid operations give
  struct Case {
    double value;
    std::string expected;
  };
  // Six significant digits, with an exponent when the decimal exponent is below -4 or at least 6:
  // 0.0001 stays plain, 0.00001 becomes 1e-05, and 1e6 becomes 1e+06. A result that would look
  // like an integer gets .0 appended, so 100000 reads as a double.
  for (const Case &c : std::vector<Case>{{100000.0, "100000.0"},
                                         {1234567.0, "1.23457e+06"},
                                         {0.0001, "0.0001"},
                                         {0.00001, "1e-05"},
                                         {1.0, "1.0"},
                                         {0.1, "0.1"},
                                         {1e6, "1e+06"},
                                         {-2.5, "-2.5"},
                                         {std::numeric_limits<double>::infinity(), "inf"},
                                         {-std::numeric_limits<double>::infinity(), "-inf"},
                                         {std::numeric_limits<double>::quiet_NaN(), "nan"},
                                         {invalid, "-nan(ind)"}})
    EXPECT_EQ(textOf(Zolv_doubleToString(c.value)), c.expected) << c.value;
}

TEST(NumberFormattingTest, WidthsPrecisionsAndConversions) {
  // Infinities are padded with spaces even when zeros are asked for, since 00-inf would not read
  // as a number; the case of the conversion letter decides between inf and INF.
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    // The calls run while the table is being built, before the first comparison, so the single
    // takeError() at the end covers the whole table.
    std::string actual;
    std::string expected;
  };
  // The formatDouble arguments after the value are width, precision and zero padding. A width of
  // 1023 is honoured while 1024 and 2000 are dropped altogether, and precisions of -1 and 150 fall
  // back to six digits. formatIntBase takes width, zero padding, base and upper case; it writes
  // decimal for bases 1 and 17 and does honour a width of 2000. With '%', the value is scaled by
  // 100 and the sign counts towards the width: 25.6% is five characters, so width 7 adds two
  // spaces.
  for (const Case &c : std::vector<Case>{
           {textOf(Zolv_formatDouble(3.14159, 8, 2, 1)), "00003.14"},
           {textOf(Zolv_formatDouble(3.14159, 8, 2, 0)), "    3.14"},
           {textOf(Zolv_formatDouble(3.14159, 2000, 2, 0)), "3.14"},
           {textOf(Zolv_formatDouble(3.14159, 0, 150, 0)), "3.141590"},
           {textOf(Zolv_formatDouble(3.14159, 0, -1, 0)), "3.141590"},
           {textOf(Zolv_formatDouble(1.5, 1023, 1, 0)), std::string(1020, ' ') + "1.5"},
           {textOf(Zolv_formatDouble(1.5, 1024, 1, 0)), "1.5"},
           {textOf(Zolv_formatDouble(2.5, 0, 99, 0)).substr(0, 6), "2.5000"},
           {textOf(Zolv_formatDoubleEx(0.256, 7, 1, 0, '%')), "  25.6%"},
           {textOf(Zolv_formatDoubleEx(0.256, 0, 1, 0, '%')), "25.6%"},
           {textOf(Zolv_formatDoubleEx(0.5, 7, 1, 1, '%')), "0050.0%"},
           {textOf(Zolv_formatDoubleEx(inf, 0, 2, 0, 'F')), "INF"},
           {textOf(Zolv_formatDoubleEx(-inf, 6, 2, 1, 'f')), "  -inf"},
           {textOf(Zolv_formatDoubleEx(std::nan(""), 0, 2, 0, 'E')), "NAN"},
           {textOf(Zolv_formatDoubleEx(-std::nan(""), 0, 2, 0, 'g')), "-nan(ind)"},
           {textOf(Zolv_formatDoubleEx(1234.5, 0, 2, 0, 'e')), "1.23e+03"},
           {textOf(Zolv_formatDoubleEx(1234.5, 10, 2, 1, 'E')), "001.23E+03"},
           {textOf(Zolv_formatDoubleEx(0.000012345, 0, 3, 0, 'G')), "1.23E-05"},
           {textOf(Zolv_formatInt(-42, 6, 1)), "-00042"},
           {textOf(Zolv_formatInt(-42, 6, 0)), "   -42"},
           {textOf(Zolv_formatInt(12345, 2, 0)), "12345"},
           {textOf(Zolv_formatIntBase(255, 0, 0, 16, 0)), "ff"},
           {textOf(Zolv_formatIntBase(255, 0, 0, 16, 1)), "FF"},
           {textOf(Zolv_formatIntBase(-255, 0, 0, 2, 0)), "-11111111"},
           {textOf(Zolv_formatIntBase(255, 0, 0, 1, 0)), "255"},
           {textOf(Zolv_formatIntBase(255, 0, 0, 17, 0)), "255"},
           {textOf(Zolv_formatIntBase(INT64_MIN, 0, 0, 16, 0)), "-8000000000000000"},
           {textOf(Zolv_formatIntBase(-5, 4, 1, 16, 0)), "-005"},
           {textOf(Zolv_formatIntBase(5, 2, 0, 16, 0)), "05"},
           {textOf(Zolv_formatIntBase(5, 3, 0, 16, 0)), "  5"},
           {textOf(Zolv_formatIntBase(-5, 2, 0, 16, 0)), "-5"},
           {textOf(Zolv_formatIntBase(8, 6, 0, 8, 0)), "    10"},
           {textOf(Zolv_formatIntBase(8, 2000, 0, 10, 0)).size() == 2000 ? "2000" : "wrong", "2000"},
           {textOf(Zolv_formatText("abc", 6, -1)), "abc   "},
           {textOf(Zolv_formatText("abc", 6, 0)), "   abc"},
           {textOf(Zolv_formatText("abc", 6, 1)), " abc  "},
           {textOf(Zolv_formatText("abcdef", 6, 1)), "abcdef"},
           {textOf(Zolv_formatText("\xC3\xA9", 3, 0)), "  \xC3\xA9"},
           {textOf(Zolv_formatText(nullptr, 2, -1)), "  "},
           {textOf(Zolv_formatText("x", -3, 0)), "x"},
       })
    EXPECT_EQ(c.actual, c.expected);
  // This text is already wider than the 3 asked for, yet the result must still be a new block,
  // never the caller's pointer. For alignment, -1 pads on the right, 0 on the left and 1 on both
  // sides with the odd space on the right: abc in width 6 gets one space before and two after.
  // Width counts characters, not bytes.
  const char *constant = "abcdef";
  EXPECT_NE(Zolv_formatText(constant, 3, 0), constant);
  EXPECT_EQ(takeError(), "");
}

// The fixed, exponent and general conversions against python3's own printf
// formatting, over values whose last digit is hard to round.
TEST(NumberFormattingTest, ConversionsAgreeWithPython) {
  // Values such as 2.5 and 0.125 are exact ties, so 2.5 with no decimals gives 2, the even
  // neighbour. 2.675 is stored slightly below its decimal form, so two decimals give 2.67. The
  // smallest and largest finite doubles are here too.
  const std::vector<double> values = {0.0,   -0.0,    0.5,       1.5,    2.5,    0.125,  1e-7,    123456789.0,
                                      1e21,  1e22,    0.1 + 0.2, 2.675,  1.005,  -3.14159, 5e-324, 1.7976931348623157e308,
                                      9.995, 99999.5, 0.000123456, 1234567.0};
  // The script below repeats this list, as it does the conversion letters; a change to either must
  // be made on both sides.
  const std::vector<int> precisions = {0, 1, 2, 3, 6, 10, 17};
  std::string input;
  for (double value : values) {
    char buffer[64];
    // %a writes the double exactly in hexadecimal, so python3 reads back the same bits and no
    // decimal rounding gets into the comparison.
    std::snprintf(buffer, sizeof buffer, "%a\n", value);
    input += buffer;
  }
  const std::string oracle = texttest::runPython(R"PY(
import sys
for line in sys.stdin:
    x = float.fromhex(line.strip())
    for p in (0, 1, 2, 3, 6, 10, 17):
        for c in 'fFeEgG':
            print(('%.' + str(p) + c) % x)
)PY",
                                                 input);
  // Each value yields 7 precisions times 6 conversions, 42 lines, so the 20 values give 840.
  std::stringstream lines(oracle);
  for (double value : values)
    for (int precision : precisions)
      for (char conversion : std::string("fFeEgG")) {
        std::string expected;
        // Stops when the script printed too few lines; going on would compare the remaining cases
        // with empty texts.
        ASSERT_TRUE(std::getline(lines, expected));
        EXPECT_EQ(textOf(Zolv_formatDoubleEx(value, 0, precision, 0, conversion)), expected)
            << value << " %." << precision << conversion;
      }
}

} // namespace
} // namespace zolv::runtime
