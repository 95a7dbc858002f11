/*
 * Checks three-way comparison of signed, unsigned and double operands where rounding or a change
 * of sign would give a wrong answer. One test sends pairs of edge values through files to a Python
 * script that compares exact fractions, then matches its answers to the comparison functions
 * purely by position. The other tests use results worked out by hand: one for the entry points
 * that take an integer and a double, one for reading numbers out of boxed objects.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/services/NumericComparison.h"

namespace zolv::runtime {
namespace {

// Exact comparison by python3's fractions.Fraction: one "kind word" pair per
// line in, one line "ordered total" per pair out.
constexpr const char *kOracle = R"(import struct, sys
from fractions import Fraction
def key(kind, word):
    w = int(word, 16)
    if kind == 'S':
        return (0, Fraction(w - (1 << 64) if w >= 1 << 63 else w))
    if kind == 'U':
        return (0, Fraction(w))
    d = struct.unpack('<d', struct.pack('<Q', w))[0]
    if d != d:
        return None
    if d == float('inf'):
        return (1, Fraction(0))
    if d == float('-inf'):
        return (-1, Fraction(0))
    return (0, Fraction(d))
for line in sys.stdin:
    a_kind, a_word, b_kind, b_word = line.split()
    a, b = key(a_kind, a_word), key(b_kind, b_word)
    if a is None or b is None:
        total = 0 if a is None and b is None else (1 if a is None else -1)
        print(2, total)
    else:
        ordered = (a > b) - (a < b)
        print(ordered, ordered)
)";

// One operand as the script reads it: a kind letter and 64 raw bits. Passing bits rather than
// decimal text keeps -0.0, NaN and the lowest digits intact on both sides.
struct Operand {
  char kind;
  std::uint64_t word;
  NumericValue value() const {
    if (kind == 'S') return NumericValue::fromSigned(static_cast<std::int64_t>(word));
    if (kind == 'U') return NumericValue::fromUnsigned(word);
    return NumericValue::fromDouble(std::bit_cast<double>(word));
  }
};

// Gives 34 operands, so the oracle test covers 34 * 34 = 1156 ordered pairs, each value against
// itself and both ways round with the others.
std::vector<Operand> extremeOperands() {
  std::vector<Operand> operands;
  // 2^53 + 1 is the first positive integer a double cannot hold: a comparison that converted it to
  // double would find it equal to 2^53.
  const std::int64_t signedValues[] = {std::numeric_limits<std::int64_t>::min(), -(std::int64_t{1} << 53) - 1, -2, -1,
                                       0, 1, 2, (std::int64_t{1} << 53), (std::int64_t{1} << 53) + 1,
                                       std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t v : signedValues) operands.push_back({'S', static_cast<std::uint64_t>(v)});
  // The last two have the top bit set, so they turn negative if read as signed; all ones is the
  // same word as the signed -1.
  const std::uint64_t unsignedValues[] = {0, 1, (std::uint64_t{1} << 53) + 1, std::uint64_t{1} << 63,
                                          ~std::uint64_t{0}};
  for (std::uint64_t v : unsignedValues) operands.push_back({'U', v});
  const double inf = std::numeric_limits<double>::infinity();
  // 2^63 and 2^64 lie one past the largest signed and unsigned values, so they cannot be cast to
  // those types before comparing.
  const double doubles[] = {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 9007199254740992.0,
                            -9007199254740992.0, 9223372036854775808.0, -9223372036854775808.0,
                            18446744073709551616.0, 9.3e18, -1.0e19, 2.5, -2.5, 0.5, -0.5, 1.0, -1.0,
                            std::numeric_limits<double>::denorm_min()};
  for (double d : doubles) operands.push_back({'D', std::bit_cast<std::uint64_t>(d)});
  return operands;
}

TEST(NumericComparisonTest, AgreesWithExactRationalComparison) {
  const std::vector<Operand> operands = extremeOperands();
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The process id keeps test processes running at the same time off each other's files.
  const std::string stem = "zolv_numeric_oracle_" + std::to_string(::getpid());
  const std::filesystem::path script = dir / (stem + ".py");
  const std::filesystem::path input = dir / (stem + ".in");
  const std::filesystem::path output = dir / (stem + ".out");
  // The temporary stream closes at the end of this statement, so the script is fully on disk
  // before Python starts.
  std::ofstream(script) << kOracle;
  {
    // The enclosing block closes this stream before the command runs; otherwise buffered lines
    // could be absent from the input.
    std::ofstream lines(input);
    char buffer[80];
    for (const Operand &a : operands)
      for (const Operand &b : operands) {
        std::snprintf(buffer, sizeof buffer, "%c %" PRIx64 " %c %" PRIx64 "\n", a.kind, a.word, b.kind, b.word);
        lines << buffer;
      }
  }
  const std::string command = std::string(ZOLV_TEST_PYTHON) + " " + script.string() + " < " + input.string() + " > " +
                              output.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream results(output);
  // Must loop in the order used for writing, since a result line does not name its operands.
  for (const Operand &a : operands)
    for (const Operand &b : operands) {
      int ordered = 0;
      int total = 0;
      ASSERT_TRUE(results >> ordered >> total);
      // A NaN on either side gives 2, meaning unordered.
      EXPECT_EQ(compareNumericValues(a.value(), b.value()), ordered) << a.kind << std::hex << a.word << " " << b.kind << b.word;
      // The total order puts NaN above every number, infinity included, and equal to itself.
      EXPECT_EQ(compareNumericValuesTotal(a.value(), b.value()), total) << a.kind << std::hex << a.word << " " << b.kind << b.word;
    }
  std::filesystem::remove(script);
  std::filesystem::remove(input);
  std::filesystem::remove(output);
}

TEST(NumericComparisonTest, TheEntryPointsOfGeneratedCode) {
  // The integer is 2^53 + 1; rounded to double it would become 2^53 and give 0.
  EXPECT_EQ(Zolv_compareSignedDouble(9007199254740993, 9007199254740992.0), 1);
  EXPECT_EQ(Zolv_compareSignedDouble(std::numeric_limits<std::int64_t>::min(), -9223372036854775808.0), 0);
  // The fraction decides once the whole parts agree: 2 is below 2.5, yet -2 is above -2.5.
  EXPECT_EQ(Zolv_compareSignedDouble(2, 2.5), -1);
  EXPECT_EQ(Zolv_compareSignedDouble(-2, -2.5), 1);
  // As an unsigned word -1 is 2^64 - 1, one less than the double, which is 2^64.
  EXPECT_EQ(Zolv_compareUnsignedDouble(-1, 1.8446744073709552e19), -1);
  EXPECT_EQ(Zolv_compareUnsignedDouble(0, -0.5), 1);
  EXPECT_EQ(Zolv_compareUnsignedDouble(0, -0.0), 0);
}

TEST(NumericComparisonTest, BoxedNumbersReadByTheirClassName) {
  struct Case {
    void *value;
    bool numeric;
    NumericKind kind;
  };
  void *longValue = Zolv_allocObject("zolv.Long");
  Zolv_setField_i64(longValue, "_value", -3);
  void *generalInt = Zolv_allocObject("Object");
  const Case cases[] = {
      {longValue, true, NumericKind::SignedInteger},
      {Zolv_boxIntegerAs(-3, "Long"), true, NumericKind::SignedInteger},
      {Zolv_boxIntegerAs(3, "UShort"), true, NumericKind::UnsignedInteger},
      {Zolv_boxDouble(1.5), true, NumericKind::FloatingPoint},
      {Zolv_boxIntegerAs(65, "Char"), false, NumericKind::SignedInteger},
      {Zolv_boxBool(1), false, NumericKind::SignedInteger},
      {generalInt, false, NumericKind::SignedInteger},
      {Zolv_stringDuplicate("5"), false, NumericKind::SignedInteger},
  };
  for (const Case &c : cases) {
    // The 99 is a marker: a value that is not numeric must leave the output as it was. For those
    // rows the kind in the table is filler and goes unchecked.
    NumericValue value = NumericValue::fromUnsigned(99);
    EXPECT_EQ(numericValueOfObject(c.value, value), c.numeric);
    if (c.numeric) {
      EXPECT_EQ(value.kind, c.kind);
    } else {
      EXPECT_EQ(value.integerBits, 99u);
    }
  }
  NumericValue value;
  ASSERT_TRUE(numericValueOfObject(longValue, value));
  EXPECT_EQ(static_cast<std::int64_t>(value.integerBits), -3);
}

} // namespace
} // namespace zolv::runtime
