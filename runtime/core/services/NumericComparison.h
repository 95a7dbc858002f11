// Numeric value comparison: one exact comparison of signed 64-bit, unsigned
// 64-bit and double values, without converting both sides to a common type.
// Results: -1 below, 0 equal, 1 above, 2 unordered (a NaN takes part); the
// total-order variant never answers 2 and sorts NaN above every number.
// Pure functions, except numericValueOfObject, which reads a boxed number
// under the runtime's object lock once runtime threads have started.
#pragma once

#include <cstdint>

#include "compiler/base/NumericOrder.h"

extern "C" {
std::int32_t Zolv_compareSignedDouble(std::int64_t a, double x);
std::int32_t Zolv_compareUnsignedDouble(std::int64_t a, double x);
}

namespace zolv::runtime {

// True (and out filled) for a boxed Byte, UInt, UShort, ULong, SByte, Short,
// Int, Long, Float or Double object.
bool numericValueOfObject(const void *value, NumericValue &out);

} // namespace zolv::runtime
