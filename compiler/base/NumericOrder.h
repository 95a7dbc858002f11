// The exact comparison of numeric values: signed 64-bit, unsigned 64-bit
// and double values compared without converting both sides to a common type.
// Results: -1 below, 0 equal, 1 above, 2 unordered (a NaN takes part); the
// total-order variant never answers 2 and sorts NaN above every number. Pure
// functions: the runtime's value comparisons and the compiler's constant
// folder share them.
#pragma once

#include <cstdint>

namespace zolv::runtime {

enum class NumericKind : std::uint8_t { SignedInteger = 0, UnsignedInteger = 1, FloatingPoint = 2 };

struct NumericValue {
  NumericKind kind = NumericKind::SignedInteger;
  std::uint64_t integerBits = 0;
  double doubleValue = 0.0;

  static NumericValue fromSigned(std::int64_t value);
  static NumericValue fromUnsigned(std::uint64_t value);
  static NumericValue fromDouble(double value);
};

inline constexpr std::int32_t kUnordered = 2;

std::int32_t compareNumericValues(const NumericValue &left, const NumericValue &right);
std::int32_t compareNumericValuesTotal(const NumericValue &left, const NumericValue &right);
std::int32_t compareSignedWithDouble(std::int64_t a, double x);
std::int32_t compareUnsignedWithDouble(std::uint64_t a, double x);
} // namespace zolv::runtime
