/*
 * Forwards each call to the C++ library function of the same name and returns its result
 * unchanged, with no shared state and no checks of its own, so sqrtNative(-1.0) gives NaN and
 * logNative(0.0) gives negative infinity.
 */
#include "runtime/lib/math/MathNatives.h"

#include <cmath>

extern "C" {

double zolv_math_Math__sqrtNative(double x) { return std::sqrt(x); }
double zolv_math_Math__cbrtNative(double x) { return std::cbrt(x); }
double zolv_math_Math__sinNative(double x) { return std::sin(x); }
double zolv_math_Math__cosNative(double x) { return std::cos(x); }
double zolv_math_Math__tanNative(double x) { return std::tan(x); }
double zolv_math_Math__asinNative(double x) { return std::asin(x); }
double zolv_math_Math__acosNative(double x) { return std::acos(x); }
double zolv_math_Math__atanNative(double x) { return std::atan(x); }
double zolv_math_Math__sinhNative(double x) { return std::sinh(x); }
double zolv_math_Math__coshNative(double x) { return std::cosh(x); }
double zolv_math_Math__tanhNative(double x) { return std::tanh(x); }
double zolv_math_Math__expNative(double x) { return std::exp(x); }
double zolv_math_Math__exp2Native(double x) { return std::exp2(x); }
// Keeps precision near zero: for x = 1e-20, exp(x) - 1 rounds to 0.0, while this gives about
// 1e-20.
double zolv_math_Math__expm1Native(double x) { return std::expm1(x); }
double zolv_math_Math__logNative(double x) { return std::log(x); }
double zolv_math_Math__log10Native(double x) { return std::log10(x); }
double zolv_math_Math__log2Native(double x) { return std::log2(x); }
double zolv_math_Math__log1pNative(double x) { return std::log1p(x); }
// Halves go away from zero: 2.5 gives 3.0 and -2.5 gives -3.0.
double zolv_math_Math__roundNative(double x) { return std::round(x); }
double zolv_math_Math__floorNative(double x) { return std::floor(x); }
double zolv_math_Math__ceilNative(double x) { return std::ceil(x); }
double zolv_math_Math__truncNative(double x) { return std::trunc(x); }
// The signs of both arguments pick the quadrant, which a quotient y / x would lose.
double zolv_math_Math__atan2Native(double y, double x) { return std::atan2(y, x); }
double zolv_math_Math__powNative(double x, double y) { return std::pow(x, y); }
double zolv_math_Math__hypotNative(double x, double y) { return std::hypot(x, y); }
// The result takes the sign of x: -7 and 3 give -1.
double zolv_math_Math__fmodNative(double x, double y) { return std::fmod(x, y); }

} // extern "C"
