// Strict parsing and checked integer conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runtime/lib/text/TextNatives.h"
#include "tests/unit/runtime/lib/text/TextTestSupport.h"

namespace zolv::runtime {
namespace {

using texttest::takeError;

// Error text as takeError renders it: exception type, colon, message. invalid("Int") gives
// "ValueException: Invalid Int value", so a row in the tables names only the type.
std::string invalid(const std::string &type) { return "ValueException: Invalid " + type + " value"; }

// A refused text returns 0, which is also a valid result, so each row checks both the value and
// the pending error; only the error tells "0" from a failure.
TEST(StrictParsingTest, IntegerTexts) {
  struct Case {
    // The integer parsers share this signature whatever the width of their type, which lets one
    // table drive them all.
    std::int64_t (*parse)(const char *);
    const char *text;
    // Held as signed 64 bits. The ULong parser returns the bit pattern, so 18446744073709551615
    // (all 64 bits set) is expected as -1.
    std::int64_t expected;
    // Empty when the parse must leave no error pending.
    std::string error;
  };
  // Limits are tested in pairs: 2147483647 is accepted for Int and 2147483648 refused. Space
  // before the number is allowed, space after it is not. For the unsigned types a minus sign is
  // refused even where the value would fit, as "-0" for Byte shows, and leading space does not
  // hide the sign.
  for (const Case &c : std::vector<Case>{
           {Zolv_parseIntStrict, "42", 42, ""},
           {Zolv_parseIntStrict, "+42", 42, ""},
           {Zolv_parseIntStrict, " 42", 42, ""},
           {Zolv_parseIntStrict, "-2147483648", -2147483648LL, ""},
           {Zolv_parseIntStrict, "2147483647", 2147483647, ""},
           {Zolv_parseIntStrict, "42 ", 0, invalid("Int")},
           {Zolv_parseIntStrict, "", 0, invalid("Int")},
           {Zolv_parseIntStrict, nullptr, 0, invalid("Int")},
           {Zolv_parseIntStrict, "4_2", 0, invalid("Int")},
           {Zolv_parseIntStrict, "0x2A", 0, invalid("Int")},
           {Zolv_parseIntStrict, "2147483648", 0, invalid("Int")},
           {Zolv_parseIntStrict, "-2147483649", 0, invalid("Int")},
           {Zolv_parseByteStrict, "255", 255, ""},
           {Zolv_parseByteStrict, "256", 0, invalid("Byte")},
           {Zolv_parseByteStrict, "-1", 0, invalid("Byte")},
           {Zolv_parseByteStrict, " -1", 0, invalid("Byte")},
           {Zolv_parseByteStrict, "-0", 0, invalid("Byte")},
           {Zolv_parseByteStrict, "+7", 7, ""},
           {Zolv_parseSByteStrict, "-128", -128, ""},
           {Zolv_parseSByteStrict, "128", 0, invalid("SByte")},
           {Zolv_parseShortStrict, "-32769", 0, invalid("Short")},
           {Zolv_parseShortStrict, "32767", 32767, ""},
           {Zolv_parseUShortStrict, "65535", 65535, ""},
           {Zolv_parseUShortStrict, "65536", 0, invalid("UShort")},
           {Zolv_parseUIntStrict, "4294967295", 4294967295LL, ""},
           {Zolv_parseUIntStrict, "4294967296", 0, invalid("UInt")},
           {Zolv_parseULongBits, "18446744073709551615", -1, ""},
           {Zolv_parseULongBits, "18446744073709551616", 0, invalid("ULong")},
           {Zolv_parseULongBits, " -1", 0, invalid("ULong")},
           {Zolv_parseLongStrict, "9223372036854775807", INT64_MAX, ""},
           {Zolv_parseLongStrict, "9223372036854775808", 0, invalid("Long")},
           {Zolv_parseLongStrict, "-9223372036854775809", 0, invalid("Long")},
       }) {
    EXPECT_EQ(c.parse(c.text), c.expected) << (c.text ? c.text : "null");
    // takeError also clears the error, so a failing row cannot leak its error into the row after
    // it.
    EXPECT_EQ(takeError(), c.error) << (c.text ? c.text : "null");
  }
}

TEST(StrictParsingTest, FloatingAndBooleanTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double (*parse)(const char *);
    const char *text;
    double expected;
    std::string error;
  };
  // Overflow is handled differently by the two parsers. "1e400" exceeds double and is refused,
  // while "1e39" fits a double but exceeds the largest float (about 3.4e38) and becomes infinity
  // without an error. The Float result for "0.1" is the nearest float widened to double, which
  // differs from the double 0.1.
  for (const Case &c : std::vector<Case>{
           {Zolv_parseDoubleStrict, "1e3", 1000.0, ""},
           {Zolv_parseDoubleStrict, "-.5", -0.5, ""},
           {Zolv_parseDoubleStrict, "0x1p4", 16.0, ""},
           {Zolv_parseDoubleStrict, "INF", inf, ""},
           {Zolv_parseDoubleStrict, "1e400", 0.0, invalid("Double")},
           {Zolv_parseDoubleStrict, "1.5x", 0.0, invalid("Double")},
           {Zolv_parseDoubleStrict, "", 0.0, invalid("Double")},
           {Zolv_parseDoubleStrict, nullptr, 0.0, invalid("Double")},
           // Subnormal results are values (the C library calls them range
           // errors); an underflow to zero is refused as an overflow is.
           {Zolv_parseDoubleStrict, "1e-310", 1e-310, ""},
           {Zolv_parseDoubleStrict, "4.9e-324", 4.9406564584124654e-324, ""},
           {Zolv_parseDoubleStrict, "2e-400", 0.0, invalid("Double")},
           {Zolv_parseDoubleStrict, "2.2250738585072014e-308", 2.2250738585072014e-308, ""},
           {Zolv_parseFloatStrict, "1e39", inf, ""},
           {Zolv_parseFloatStrict, "-1e39", -inf, ""},
           {Zolv_parseFloatStrict, "0.1", static_cast<double>(0.1f), ""},
           {Zolv_parseFloatStrict, "abc", 0.0, invalid("Float")},
       }) {
    // The comparison is exact, with no tolerance: the parser has to return the very double that
    // the literal denotes. Infinities compare equal here.
    EXPECT_EQ(c.parse(c.text), c.expected) << (c.text ? c.text : "null");
    EXPECT_EQ(takeError(), c.error) << (c.text ? c.text : "null");
  }
  // NaN is unequal to itself, so it cannot be a row of the table above and is tested with isnan.
  EXPECT_TRUE(std::isnan(Zolv_parseDoubleStrict("nan")));
  EXPECT_EQ(takeError(), "");

  struct BoolCase {
    const char *text;
    std::int32_t expected;
    // A flag is enough because refused Boolean texts share one message.
    bool fails;
  };
  // Letter case and surrounding whitespace are ignored, but whitespace inside the word is not, and
  // digits are no Boolean text: "1" is refused.
  for (const BoolCase &c : std::vector<BoolCase>{{" TRUE\t", 1, false},
                                                 {"false", 0, false},
                                                 {"\n False \r", 0, false},
                                                 {"yes", 0, true},
                                                 {"1", 0, true},
                                                 {"tru e", 0, true},
                                                 {nullptr, 0, true}}) {
    EXPECT_EQ(Zolv_stringToBoolStrict(c.text), c.expected);
    EXPECT_EQ(takeError(), c.fails ? "ValueException: Invalid Boolean value" : "") << (c.text ? c.text : "null");
  }
}

TEST(CheckedConversionsTest, RangesOfEveryType) {
  // 2^63 is exact as a double, whereas INT64_MAX is not and would round up to this same value. It
  // is therefore the smallest double beyond Long, and still within ULong.
  const double two63 = 9223372036854775808.0;
  struct DoubleCase {
    double value;
    // Selects the target type. The rows show 0 as Byte, 1 as SByte, 4 as Int, 5 as UInt, 6 as Long
    // and 7 as ULong; 8 names no type and is refused as "integer".
    std::int32_t code;
    std::int64_t expected;
    std::string error;
  };
  // The narrow types compare the value before its fraction is cut: 255.5 is refused for Byte and
  // -128.5 for SByte. Int and UInt compare after cutting it, so 2147483647.9 gives 2147483647 and
  // -0.5 gives 0. NaN and infinity are refused.
  for (const DoubleCase &c : std::vector<DoubleCase>{
           {255.0, 0, 255, ""},
           {255.5, 0, 0, invalid("Byte")},
           {-0.5, 0, 0, invalid("Byte")},
           {-0.5, 4, 0, ""},
           {2147483647.9, 4, 2147483647, ""},
           {2147483648.0, 4, 0, invalid("Int")},
           {-2147483648.0, 4, -2147483648LL, ""},
           {4294967295.9, 5, 4294967295LL, ""},
           {two63, 7, INT64_MIN, ""},
           {two63, 6, 0, invalid("Long")},
           {-two63, 6, INT64_MIN, ""},
           {18446744073709551616.0, 7, 0, invalid("ULong")},
           {std::nan(""), 4, 0, invalid("Int")},
           {std::numeric_limits<double>::infinity(), 6, 0, invalid("Long")},
           {-128.0, 1, -128, ""},
           {-128.5, 1, 0, invalid("SByte")},
           {1.0, 8, 0, invalid("integer")},
       }) {
    EXPECT_EQ(Zolv_checkedIntegerFromDouble(c.value, c.code), c.expected) << c.value << " code " << c.code;
    EXPECT_EQ(takeError(), c.error) << c.value << " code " << c.code;
  }
  struct IntegerCase {
    // Either the signed or the unsigned converter; both take the source as 64 raw bits.
    std::int64_t (*convert)(std::int64_t, std::int32_t);
    std::int64_t value;
    std::int32_t code;
    bool fails;
    std::string type;
  };
  // The same bits mean different numbers to the two converters. -1 is below the ULong range when
  // read as signed, but is 2^64 - 1 when read as unsigned: too large for Long, yet a valid ULong.
  for (const IntegerCase &c : std::vector<IntegerCase>{
           {Zolv_checkedIntegerFromSigned, -1, 5, true, "UInt"},
           {Zolv_checkedIntegerFromSigned, -129, 1, true, "SByte"},
           {Zolv_checkedIntegerFromSigned, -128, 1, false, ""},
           {Zolv_checkedIntegerFromSigned, 300, 0, true, "Byte"},
           {Zolv_checkedIntegerFromSigned, 255, 0, false, ""},
           {Zolv_checkedIntegerFromSigned, INT64_MIN, 6, false, ""},
           {Zolv_checkedIntegerFromSigned, -1, 7, true, "ULong"},
           {Zolv_checkedIntegerFromSigned, 0, 9, true, "integer"},
           {Zolv_checkedIntegerFromSigned, 0, -1, true, "integer"},
           {Zolv_checkedIntegerFromUnsigned, -1, 6, true, "Long"},
           {Zolv_checkedIntegerFromUnsigned, -1, 7, false, ""},
           {Zolv_checkedIntegerFromUnsigned, 65535, 3, false, ""},
           {Zolv_checkedIntegerFromUnsigned, 65536, 3, true, "UShort"},
           {Zolv_checkedIntegerFromUnsigned, 2147483648LL, 4, true, "Int"},
       }) {
    // A successful conversion hands back its input bits unchanged, so the table needs no column
    // for the expected value.
    EXPECT_EQ(c.convert(c.value, c.code), c.fails ? 0 : c.value) << c.value << " code " << c.code;
    EXPECT_EQ(takeError(), c.fails ? invalid(c.type) : "") << c.value << " code " << c.code;
  }
  // The name for a code outside the known types is "integer", the same word that the refusals
  // above carry.
  EXPECT_STREQ(integerTypeName(5), "UInt");
  EXPECT_STREQ(integerTypeName(8), "integer");
}

} // namespace
} // namespace zolv::runtime
