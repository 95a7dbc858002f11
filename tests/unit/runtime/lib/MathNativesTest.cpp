// The natives of zolv.math.Math bit for bit against Python's math module
// (the same C library): every unary function over a spread of arguments,
// atan2 with (y, x) in that order, pow, hypot and fmod.
#include "runtime/lib/math/MathNatives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

// Arguments and results are kept as the 64-bit patterns of doubles, so no decimal rounding enters
// the expected values. A row goes through fromBits to the native, and the answer comes back
// through toBits.
struct UnaryRow {
  const char *function;
  std::uint64_t argument;
  std::uint64_t result;
};

// The macro defined just before the include selects the rows, and undefining it afterwards lets
// the same file be included again for the binary table.
const UnaryRow unaryRows[] = {
#define ZOLV_MATH_UNARY_ROWS
#include "MathOracle.inc"
#undef ZOLV_MATH_UNARY_ROWS
};

struct BinaryRow {
  const char *function;
  std::uint64_t first;
  std::uint64_t second;
  std::uint64_t result;
};

const BinaryRow binaryRows[] = {
#define ZOLV_MATH_BINARY_ROWS
#include "MathOracle.inc"
#undef ZOLV_MATH_BINARY_ROWS
};

// Copies the representation; a cast would convert the integer's numeric value instead.
double fromBits(std::uint64_t bits) {
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Comparing bits tells 0.0 from -0.0 and lets a NaN result match, which a comparison of doubles
// would not.
std::uint64_t toBits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(MathNatives, UnaryFunctionsMatchTheCLibrary) {
  // The std::string key makes the lookup compare characters; a const char * key would compare
  // addresses.
  const std::map<std::string, double (*)(double)> natives = {
      {"sqrt", zolv_math_Math__sqrtNative},   {"cbrt", zolv_math_Math__cbrtNative},   {"sin", zolv_math_Math__sinNative},
      {"cos", zolv_math_Math__cosNative},     {"tan", zolv_math_Math__tanNative},     {"asin", zolv_math_Math__asinNative},
      {"acos", zolv_math_Math__acosNative},   {"atan", zolv_math_Math__atanNative},   {"sinh", zolv_math_Math__sinhNative},
      {"cosh", zolv_math_Math__coshNative},   {"tanh", zolv_math_Math__tanhNative},   {"exp", zolv_math_Math__expNative},
      {"exp2", zolv_math_Math__exp2Native},   {"expm1", zolv_math_Math__expm1Native}, {"log", zolv_math_Math__logNative},
      {"log10", zolv_math_Math__log10Native}, {"log2", zolv_math_Math__log2Native},   {"log1p", zolv_math_Math__log1pNative},
      {"round", zolv_math_Math__roundNative}, {"floor", zolv_math_Math__floorNative}, {"ceil", zolv_math_Math__ceilNative},
      {"trunc", zolv_math_Math__truncNative},
  };
  for (const UnaryRow &row : unaryRows) {
    SCOPED_TRACE(std::string(row.function) + "(" + std::to_string(fromBits(row.argument)) + ")");
    // A row with an unknown name ends the test here, before at() would throw.
    ASSERT_TRUE(natives.contains(row.function));
    EXPECT_EQ(toBits(natives.at(row.function)(fromBits(row.argument))), row.result);
  }
  // A domain error is the C library's NaN; nothing is raised here.
  EXPECT_TRUE(std::isnan(zolv_math_Math__sqrtNative(-1.0)));
}

TEST(MathNatives, BinaryFunctionsTakeTheirArgumentsInOrder) {
  const std::map<std::string, double (*)(double, double)> natives = {
      {"atan2", zolv_math_Math__atan2Native},
      {"pow", zolv_math_Math__powNative},
      {"hypot", zolv_math_Math__hypotNative},
      {"fmod", zolv_math_Math__fmodNative},
  };
  for (const BinaryRow &row : binaryRows) {
    SCOPED_TRACE(row.function);
    // The first operand is passed first, so for atan2 it is y. EXPECT lets the remaining rows run
    // after a mismatch.
    EXPECT_EQ(toBits(natives.at(row.function)(fromBits(row.first), fromBits(row.second))), row.result);
  }
}

} // namespace
