/*
 * Orders two numbers of possibly different kinds without the rounding that a conversion to double
 * would bring. compareNumericValues picks the comparison from the two kinds and sends mixed
 * integer and double pairs to the two WithDouble functions, which take the integer first.
 * compareNumericValuesTotal wraps it and settles only the unordered results.
 */
#include "compiler/base/NumericOrder.h"

#include <cmath>

namespace zolv::runtime {

namespace numeric_detail {

// Both limits are powers of two and so exact as doubles, which the largest 64-bit integers are
// not.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

template <class T> std::int32_t threeWay(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Mirrors a result for swapped operands; unordered stays 2 because it has no direction.
std::int32_t negated(std::int32_t result) { return result == 2 ? 2 : -result; }

// x against the integer t it truncates to: the fractional part decides.
std::int32_t fractionSide(double x, double t) { return x > t ? -1 : (x < t ? 1 : 0); }

} // namespace numeric_detail

NumericValue NumericValue::fromSigned(std::int64_t value) {
  return {NumericKind::SignedInteger, static_cast<std::uint64_t>(value), 0.0};
}

NumericValue NumericValue::fromUnsigned(std::uint64_t value) { return {NumericKind::UnsignedInteger, value, 0.0}; }

NumericValue NumericValue::fromDouble(double value) { return {NumericKind::FloatingPoint, 0, value}; }

// Works on the truncated double: 3 against 3.5 ties at t = 3, then the fraction gives -1; -3
// against -3.5 ties at -3 and gives 1. 9007199254740993 against 9007199254740992.0 gives 1, though
// as doubles they would be equal.
std::int32_t compareSignedWithDouble(std::int64_t a, double x) {
  if (std::isnan(x)) return kUnordered;
  if (std::isinf(x)) return x > 0 ? -1 : 1;
  if (x < -numeric_detail::kTwoTo63) return 1;
  // The range tests must precede the cast, which is undefined for values that do not fit. -2^63
  // itself fits and passes; 2^63 does not.
  if (x >= numeric_detail::kTwoTo63) return -1;
  const auto t = static_cast<std::int64_t>(x);
  if (a != t) return numeric_detail::threeWay(a, t);
  // Converting t back is exact, since it came from truncating a double.
  return numeric_detail::fractionSide(x, static_cast<double>(t));
}

std::int32_t compareUnsignedWithDouble(std::uint64_t a, double x) {
  if (std::isnan(x)) return kUnordered;
  if (std::isinf(x)) return x > 0 ? -1 : 1;
  // Catches fractions such as -0.5, which would truncate to 0; -0.0 is not below 0 and compares
  // equal to 0.
  if (x < 0) return 1;
  if (x >= numeric_detail::kTwoTo64) return -1;
  const auto t = static_cast<std::uint64_t>(x);
  if (a != t) return numeric_detail::threeWay(a, t);
  return numeric_detail::fractionSide(x, static_cast<double>(t));
}

std::int32_t compareNumericValues(const NumericValue &left, const NumericValue &right) {
  const bool leftFloating = left.kind == NumericKind::FloatingPoint;
  const bool rightFloating = right.kind == NumericKind::FloatingPoint;
  const bool leftUnsigned = left.kind == NumericKind::UnsignedInteger;
  const bool rightUnsigned = right.kind == NumericKind::UnsignedInteger;
  const auto leftSigned = static_cast<std::int64_t>(left.integerBits);
  const auto rightSigned = static_cast<std::int64_t>(right.integerBits);
  if (leftFloating && rightFloating) {
    if (std::isnan(left.doubleValue) || std::isnan(right.doubleValue)) return kUnordered;
    return numeric_detail::threeWay(left.doubleValue, right.doubleValue);
  }
  // The helpers want the integer first, so the operands are swapped and the result negated.
  if (leftFloating)
    return numeric_detail::negated(rightUnsigned ? compareUnsignedWithDouble(right.integerBits, left.doubleValue)
                                                 : compareSignedWithDouble(rightSigned, left.doubleValue));
  if (rightFloating)
    return leftUnsigned ? compareUnsignedWithDouble(left.integerBits, right.doubleValue)
                        : compareSignedWithDouble(leftSigned, right.doubleValue);
  if (leftUnsigned && rightUnsigned) return numeric_detail::threeWay(left.integerBits, right.integerBits);
  // A negative signed value is below every unsigned one; otherwise its bits read the same
  // unsigned.
  if (leftUnsigned) return rightSigned < 0 ? 1 : numeric_detail::threeWay(left.integerBits, right.integerBits);
  if (rightUnsigned) return leftSigned < 0 ? -1 : numeric_detail::threeWay(left.integerBits, right.integerBits);
  return numeric_detail::threeWay(leftSigned, rightSigned);
}

std::int32_t compareNumericValuesTotal(const NumericValue &left, const NumericValue &right) {
  const std::int32_t result = compareNumericValues(left, right);
  if (result != kUnordered) return result;
  const bool leftNaN = left.kind == NumericKind::FloatingPoint && std::isnan(left.doubleValue);
  const bool rightNaN = right.kind == NumericKind::FloatingPoint && std::isnan(right.doubleValue);
  // Two NaNs count as equal whatever their bits, so a sort gets a consistent order.
  if (leftNaN && rightNaN) return 0;
  return leftNaN ? 1 : -1;
}

} // namespace zolv::runtime
