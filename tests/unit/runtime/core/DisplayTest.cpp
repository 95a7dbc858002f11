/*
 * Checks how runtime values become text: two double formatters, value and object texts, f-string
 * format specifications, the print and read-line natives, and character edits of a string builder.
 * Doubles are compared with outside references, the C library's printf for one formatter and a
 * Python script for the other, while the remaining tests use literal expected texts. The natives
 * report failures through a shared last-error state, which the fixture clears after each test.
 * Tests that build objects fill their fields by name, so those names have to match the ones the
 * formatters read. The library services come from doubles installed before the run, and one test
 * takes them away for its own scope.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/reflection/TypeObjects.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/values/ValueDisplay.h"

namespace zolv::runtime {
namespace {

class DisplayTest : public ::testing::Test {
protected:
  // The last error outlives the call that raised it, so without this a test that ends with one
  // pending, such as the builder edits, would hand it to the next test.
  void TearDown() override { Zolv_clearLastErrorState(); }
};

// The reference for formatDoubleText. %g keeps six significant digits, so even the longest
// results, such as -1.79769e+308, fit the buffer easily.
std::string printfG(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

TEST_F(DisplayTest, PrintedDoublesAreGlibcPercentGWithPointZero) {
  // Picks both sides of the switch to exponent form (123456.0 against 1234567.0), signed zeros,
  // the smallest subnormal, the largest finite double and both infinities.
  std::vector<double> values = {0.1, 3.14159265358979, 1e20, 1200000.0, 3.0, 100.0, 1234567.0, 0.30000000000000004,
                                1e-5, 123456.0, -0.0, 0.0, 5e-324, 1.7976931348623157e308, -2.5,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  // A fixed seed gives the same bit patterns on each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  // The mask clears the sign and the lowest exponent bit. The exponent field can then never be all
  // ones, which leaves out infinities and NaNs but still covers subnormals.
  for (int i = 0; i < 2000; ++i) values.push_back(std::bit_cast<double>(random() & 0x7fefffffffffffffULL));
  for (double value : values) {
    std::string expected = printfG(value);
    // printf gives "3" for 3.0, which must become "3.0", while "1e+20" and "0.1" already read as
    // doubles. The isfinite test is needed because "inf" contains neither a point nor an "e" and
    // would turn into "inf.0".
    if (std::isfinite(value) && expected.find_first_of(".eE") == std::string::npos) expected += ".0";
    EXPECT_EQ(formatDoubleText(value), expected) << std::hexfloat << value;
  }
  const std::string quiet = formatDoubleText(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(quiet, printfG(std::numeric_limits<double>::quiet_NaN()));
}

// Before anything installed the library services, a call through them is the
// seam's one internal error, never a silent fallback.
TEST_F(DisplayTest, LibraryServicesUsedBeforeInstallationAreAnInternalError) {
  // Empties the seam that main filled, for this scope only, which is how the state before
  // installation can be reached in a run that has the doubles.
  const compiler::ScopedSeamInstall<LibraryServices> uninstalled(librarySeam(), nullptr);
  try {
    libraryServices().textSize("abc");
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error &error) {
    EXPECT_STREQ(error.what(), "internal error: the seam 'library services' is used before anything installed it");
  }
}

// The display rule, written independently in python3 on repr()'s shortest digits.
constexpr const char *kDisplayOracle = R"(import struct, sys
from decimal import Decimal
for line in sys.stdin:
    x = struct.unpack('<d', struct.pack('<Q', int(line, 16)))[0]
    sign = '-' if line.strip() and int(line, 16) >> 63 else ''
    if x == 0:
        print(sign + '0.0'); continue
    t = Decimal(repr(abs(x))).as_tuple()
    digits = ''.join(map(str, t.digits)).rstrip('0') or '0'
    exponent = len(t.digits) - 1 + t.exponent
    if -4 <= exponent < 6:
        if exponent < 0:
            text = '0.' + '0' * (-exponent - 1) + digits
        elif exponent + 1 >= len(digits):
            text = digits + '0' * (exponent + 1 - len(digits))
        else:
            text = digits[:exponent + 1] + '.' + digits[exponent + 1:]
    else:
        text = digits[0] + ('.' + digits[1:] if len(digits) > 1 else '') + 'e' + ('-' if exponent < 0 else '+') + '%02d' % abs(exponent)
    if not any(c in text for c in '.eE'):
        text += '.0'
    print(sign + text)
)";

// Sends the bit patterns through a Python process and compares line by line. The expected text has
// as many digits as are needed to read the same double back, so 0.1 + 0.2 shows as
// 0.30000000000000004.
TEST_F(DisplayTest, DisplayedDoublesUseTheShortestExactDigits) {
  // The values sit around the limits of plain notation, decimal exponents -4 to 5: 0.0001 stays
  // plain and 1e-05 does not, 999999.0 has exponent 5 and stays plain, and 1e6 has exponent 6 and
  // becomes "1e+06".
  std::vector<double> values = {100.0,  1234567.0, 0.0001, 1e-05,  -0.0,   0.1,       0.1 + 0.2,   1e16,
                                123456.7, 999999.0, 1e6,   5e-324, 2.5e-4, -123.456, 1.7976931348623157e308};
  std::mt19937_64 random(11);
  // Unlike the mask of the printf test, this one keeps the sign bit, so negative values are
  // covered too. Clearing the lowest exponent bit again rules out infinities and NaNs, which the
  // script's digit handling does not cover.
  for (int i = 0; i < 3000; ++i) values.push_back(std::bit_cast<double>(random() & 0xffefffffffffffffULL));
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The process id keeps test processes that run at the same time from overwriting each other's
  // files.
  const std::string stem = "zolv_display_oracle_" + std::to_string(::getpid());
  std::ofstream(dir / (stem + ".py")) << kDisplayOracle;
  {
    // The stream lives in its own block so that it is flushed and closed before the script reads
    // the file.
    std::ofstream input(dir / (stem + ".in"));
    char line[32];
    for (double value : values) {
      // Values travel as hexadecimal bit patterns, so no decimal conversion on the way can change
      // them. Sixteen digits, the newline and the terminator need 18 bytes.
      std::snprintf(line, sizeof line, "%" PRIx64 "\n", std::bit_cast<std::uint64_t>(value));
      input << line;
    }
  }
  const std::string command = std::string(ZOLV_TEST_PYTHON) + " " + (dir / (stem + ".py")).string() + " < " +
                              (dir / (stem + ".in")).string() + " > " + (dir / (stem + ".out")).string();
  // A failed script leaves no usable output, so the test stops here instead of reporting a
  // mismatch for each value.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream output(dir / (stem + ".out"));
  for (double value : values) {
    std::string expected;
    // The script prints one line per input line in the same order, which is the only thing that
    // ties an expected text to its value. A missing line ends the test.
    ASSERT_TRUE(std::getline(output, expected));
    EXPECT_EQ(formatDoubleForDisplay(value), expected) << std::hexfloat << value;
  }
  for (const char *suffix : {".py", ".in", ".out"}) std::filesystem::remove(dir / (stem + suffix));
}

TEST_F(DisplayTest, DisplayedSpecialValues) {
  // volatile keeps the compiler from folding 0/0 itself, where the resulting NaN could carry
  // another sign than the one the processor makes.
  volatile double zero = 0.0;
  const double invalid = zero / zero;  // made at run time: the x86 default NaN
  struct Case {
    double value;
    const char *expected;
  };
  // The text of a NaN depends on its bits. A clear top mantissa bit marks a signaling NaN, and a
  // set sign bit gives "-nan". The last NaN row differs from the x86 default only in its lowest
  // bit, so "(ind)" belongs to that one exact pattern.
  const Case cases[] = {
      {invalid, "-nan(ind)"},
      {std::bit_cast<double>(0x7ff8000000000000ULL), "nan"},
      {std::bit_cast<double>(0x7ff0000000000001ULL), "nan(snan)"},
      {std::bit_cast<double>(0xfff8000000000001ULL), "-nan"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {1234567.0, "1.234567e+06"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const Case &c : cases) EXPECT_EQ(formatDoubleForDisplay(c.value), c.expected);
  // The same numbers through the other formatter, which stops at six significant digits: 1234567
  // rounds to 1.23457e+06, and the tail of 0.1 + 0.2 disappears.
  EXPECT_EQ(formatDoubleText(1234567.0), "1.23457e+06");
  EXPECT_EQ(formatDoubleText(0.1 + 0.2), "0.3");
}

TEST_F(DisplayTest, TextsOfValues) {
  // Only the characters with a short escape are rewritten. The control byte 0x01 and the two UTF-8
  // bytes of an accented letter pass through unchanged.
  EXPECT_EQ(escapeForDisplay("a\b\t\n\f\r\"\\\x01\xc3\xa9"), "a\\b\\t\\n\\f\\r\\\"\\\\\x01\xc3\xa9");
  // The type name decides how the 64 bits are read: -1 has all bits set, which is 2^64 - 1 for a
  // ULong.
  EXPECT_EQ(formatIntegerText("ULong", -1), "18446744073709551615");
  EXPECT_EQ(formatIntegerText("Long", -1), "-1");
  // The default text uses the last part of the type name, "Point" from "geo.Point", followed by
  // the object's address in lower-case hexadecimal.
  void *point = Zolv_allocObject("geo.Point");
  char address[32];
  std::snprintf(address, sizeof address, "%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(point)));
  EXPECT_EQ(std::string(Zolv_objectToString(point)), std::string("Point @ 0x") + address);
  EXPECT_EQ(defaultObjectText(point, ""), std::string("Object @ 0x") + address);

  void *zone = Zolv_allocObject("TimeZone");
  Zolv_setField_ptr(zone, "_name", Zolv_stringDuplicate("UTC"));
  // The offset is held in hours but shown in minutes, so 2 appears as 120 in the expected text.
  Zolv_setField_i64(zone, "_offsetHours", 2);
  void *date = Zolv_allocObject("DateTime");
  Zolv_setField_i64(date, "_epochMillis", 1000);
  Zolv_setField_i64(date, "_usecond", 5);
  // The date's text ends with the complete text of its zone, which makes the formatter go from one
  // object into another.
  Zolv_setField_ptr(date, "_timeZone", zone);
  void *text = Zolv_allocObject("String");
  Zolv_setField_ptr(text, "buffer", Zolv_stringDuplicate("in a buffer"));
  struct Case {
    const void *value;
    std::string shown;
  };
  // The row with 7 is a plain integer in a pointer's place. It has to be recognised and printed as
  // a number, since reading memory at that address would crash.
  const Case cases[] = {
      {nullptr, ""},
      {reinterpret_cast<const void *>(std::uintptr_t{7}), "7"},
      {Zolv_stringDuplicate("plain"), "plain"},
      {Zolv_boxBool(1), "true"},
      {Zolv_boxIntegerAs(-1, "ULong"), "18446744073709551615"},
      {Zolv_boxDouble(100.0), "100.0"},
      {zone, "TimeZone:UTC:120"},
      {date, "DateTime:1000:5:TimeZone:UTC:120"},
      {text, "in a buffer"},
  };
  for (const Case &c : cases) EXPECT_EQ(formatValueForDisplay(c.value), c.shown);
  EXPECT_EQ(simpleTypeNameOfValue(reinterpret_cast<const void *>(std::uintptr_t{3})), "Int");
  EXPECT_EQ(simpleTypeNameOfValue(Zolv_boxDouble(1.0)), "Double");
  EXPECT_EQ(simpleTypeNameOfValue(Zolv_stringDuplicate("s")), "String");
}

TEST_F(DisplayTest, ObjectToStringKeepsAnEarlierErrorAndNamesTypes) {
  const char *original = Zolv_stringDuplicate("text");
  char *copy = Zolv_objectToString(original);
  EXPECT_STREQ(copy, "text");
  // The result is a separate block even when the value is already a string, so the returned text
  // does not alias its source.
  EXPECT_NE(copy, original);
  EXPECT_STREQ(Zolv_objectToString(nullptr), "null");
  EXPECT_STREQ(Zolv_objectToString(Zolv_typeByName("Int")), "zolv.Int");
  EXPECT_STREQ(Zolv_objectToString(Zolv_boxIntegerAs(42, "Long")), "42");
  // A boxed Char or CodeUnit prints as its character (the library's text of
  // it; the double marks which kind it was asked for).
  EXPECT_STREQ(Zolv_objectToString(Zolv_boxIntegerAs('z', "Char")), "cz");
  EXPECT_STREQ(Zolv_objectToString(Zolv_boxIntegerAs('q', "CodeUnit")), "uq");
  // Object's toString of a String is the text itself, and of a character
  // the character: quoting belongs to the rendering of collections.
  EXPECT_STREQ(zolv_Object_toString(Zolv_stringDuplicate("a\"b")), "a\"b");
  EXPECT_STREQ(zolv_Object_toString(Zolv_boxIntegerAs('z', "Char")), "cz");
  EXPECT_STREQ(zolv_Object_toString(Zolv_boxIntegerAs('q', "CodeUnit")), "uq");
  EXPECT_STREQ(zolv_Object_toString(Zolv_boxIntegerAs(42, "Long")), "42");
  EXPECT_STREQ(zolv_Object_toString(nullptr), "null");

  // Leaves an error pending before the conversion. Making a text must neither clear nor replace
  // it, or a caller that prints an object would lose the error it was about to report.
  Zolv_raise("KeyException", "earlier");
  const std::string shown = Zolv_objectToString(Zolv_allocObject("app.Thing"));
  EXPECT_TRUE(shown.starts_with("Thing @ 0x")) << shown;
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "KeyException");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "earlier");
}

TEST_F(DisplayTest, FormatSpecificationsOfInterpretedFStrings) {
  // Builds a specification with the field names applyFormatSpec reads. Alignment and type are
  // stored as character codes, and 0 means that the specification does not give one.
  const auto spec = [](std::int64_t width, char align, char type, std::int64_t precision = 6) {
    void *object = Zolv_allocObject("FormattedValue");
    Zolv_setField_i64(object, "_hasFormat", 1);
    Zolv_setField_i64(object, "_formatWidth", width);
    Zolv_setField_i64(object, "_formatPrecision", precision);
    Zolv_setField_i64(object, "_formatAlign", align);
    Zolv_setField_i64(object, "_formatType", type);
    return object;
  };
  // Has no _hasFormat field set, so the value's ordinary text comes back without padding.
  void *plain = Zolv_allocObject("FormattedValue");
  struct Case {
    void *spec;
    const void *value;
    const char *text;   // null: fails
    const char *error;
  };
  // With no alignment given, numbers go to the right and text to the left: width 6 gives "    42"
  // but "ab    ". Centering "ab" splits the four spaces two and two. A precision of 2 without a
  // type gives 2.5 two decimals. A type letter that does not suit the value fails instead of being
  // ignored.
  const Case cases[] = {
      {plain, Zolv_boxInt(42), "42", nullptr},
      {plain, nullptr, "null", nullptr},
      {spec(6, 0, 0), Zolv_boxInt(42), "    42", nullptr},
      {spec(6, 0, 0), Zolv_stringDuplicate("ab"), "ab    ", nullptr},
      {spec(6, '>', 's'), Zolv_stringDuplicate("ab"), "    ab", nullptr},
      {spec(6, '^', 's'), Zolv_stringDuplicate("ab"), "  ab  ", nullptr},
      {spec(6, '<', 'd'), Zolv_boxInt(42), "42    ", nullptr},
      {spec(0, 0, 'x'), Zolv_boxInt(255), "ff", nullptr},
      {spec(0, 0, 'X'), Zolv_boxInt(255), "FF", nullptr},
      {spec(0, 0, 'b'), Zolv_boxBool(1), "1", nullptr},
      {spec(0, 0, 0, 2), Zolv_boxDouble(2.5), "2.50", nullptr},
      {spec(0, 0, 'x'), Zolv_boxDouble(2.5), nullptr, "Format specifier 'x' is not valid for Double"},
      {spec(0, 0, 'f'), Zolv_stringDuplicate("s"), nullptr, "Format specifier 'f' is not valid for String"},
      {spec(0, 0, 'q'), Zolv_boxInt(1), nullptr, "Unsupported f-string format specifier"},
  };
  for (const Case &c : cases) {
    // A fresh string for each row, so a message from an earlier failure cannot satisfy a later
    // one.
    std::string error;
    const char *text = applyFormatSpec(c.spec, c.value, error);
    if (c.text == nullptr) {
      EXPECT_EQ(text, nullptr);
      EXPECT_EQ(error, c.error);
    } else {
      ASSERT_NE(text, nullptr) << c.text;
      EXPECT_STREQ(text, c.text);
    }
  }
}

TEST_F(DisplayTest, PrintNativesWriteAndFlushOneText) {
  ::testing::internal::CaptureStdout();
  Zolv_printInt(-5);
  Zolv_printText("|");
  // The same argument as the signed print above, read as unsigned: 2^64 - 5.
  Zolv_printULong(-5);
  // A null text prints nothing and does not fail, so the next bar follows the number directly.
  Zolv_printText(nullptr);
  Zolv_printText("");
  Zolv_printText("|");
  Zolv_printDouble(3.0);
  Zolv_printText("|");
  // The smallest 64-bit integer has no positive counterpart, so printing it by negating first
  // would overflow.
  Zolv_printInt(std::numeric_limits<std::int64_t>::min());
  Zolv_printObject(Zolv_boxBool(0));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "-5|18446744073709551611|3.0|-9223372036854775808false");
}

TEST_F(DisplayTest, ReadLineTakesOneLineAtATime) {
  const std::filesystem::path input = std::filesystem::temp_directory_path() / ("zolv_read_" + std::to_string(::getpid()));
  // Covers three line ends: a carriage return and newline, which are both dropped, a newline
  // alone, and a last line closed only by the end of the file.
  std::ofstream(input) << "first\r\n" << std::string(5000, 'x') << "\nlast";
  ASSERT_NE(std::freopen(input.c_str(), "r", stdin), nullptr);
  EXPECT_STREQ(Zolv_readLine(), "first");
  // Longer than the read buffer: still one line.
  EXPECT_EQ(std::string(Zolv_readLine()), std::string(5000, 'x'));
  EXPECT_STREQ(Zolv_readLine(), "last");
  EXPECT_STREQ(Zolv_readLine(), "");
  // Moves stdin away from the temporary file before it is removed, so later reads in this process
  // meet an immediate end of input.
  std::freopen("/dev/null", "r", stdin);
  std::filesystem::remove(input);
}

TEST_F(DisplayTest, StringBuilderCharacterEdits) {
  // A null builder raises a pending error and returns, so the caller has to look at the error
  // state.
  Zolv_stringBuilderSetCharAt(nullptr, 0, 'x');
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "NullReferenceException");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "StringBuilder is null");
  Zolv_clearLastErrorState();

  // The builder's text is its toString; without reflected dispatch that is
  // the default object text ("StringBuilder @ 0x...").
  // The edited text becomes the whole text: the block of earlier appends
  // is given up.
  void *builder = Zolv_allocObject("StringBuilder");
  // Sets up a builder with an earlier append, five bytes in a block, so the checks below can see
  // that the edit drops both fields.
  Zolv_setField_ptr(builder, "_buffer", Zolv_stringDuplicate("block"));
  Zolv_setField_i64(builder, "_bytes", 5);
  Zolv_stringBuilderSetCharAt(builder, 1, 'X');
  // Copied into a string because the last check compares it with the cache after another edit.
  const std::string cache = static_cast<const char *>(Zolv_getField_ptr(builder, "cache"));
  EXPECT_TRUE(cache.starts_with("SXringBuilder @ 0x")) << cache;
  // The length has to follow the new text, as the cache and the length are separate fields.
  EXPECT_EQ(Zolv_getField_i64(builder, "currentLength"), static_cast<std::int64_t>(cache.size()));
  EXPECT_EQ(Zolv_getField_ptr(builder, "_buffer"), nullptr);
  EXPECT_EQ(Zolv_getField_i64(builder, "_bytes"), 0);

  // An index past the end raises an error and leaves the cached text as the first edit made it.
  Zolv_stringBuilderSetCharAt(builder, 999, 'Y');
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "IndexException");
  EXPECT_EQ(static_cast<const char *>(Zolv_getField_ptr(builder, "cache")), cache);
}

} // namespace
} // namespace zolv::runtime
