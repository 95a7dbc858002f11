// The natives of zolv.math.Math: thin entry points over the C library's
// double-precision functions of the same names. None raises: a domain error,
// an overflow or a NaN is the C library's (IEEE 754) result; the compiled
// members of Math.zv check the domains that raise ValueException.
#pragma once

extern "C" {
double zolv_math_Math__sqrtNative(double x);
double zolv_math_Math__cbrtNative(double x);
double zolv_math_Math__sinNative(double x);
double zolv_math_Math__cosNative(double x);
double zolv_math_Math__tanNative(double x);
double zolv_math_Math__asinNative(double x);
double zolv_math_Math__acosNative(double x);
double zolv_math_Math__atanNative(double x);
double zolv_math_Math__sinhNative(double x);
double zolv_math_Math__coshNative(double x);
double zolv_math_Math__tanhNative(double x);
double zolv_math_Math__expNative(double x);
double zolv_math_Math__exp2Native(double x);
double zolv_math_Math__expm1Native(double x);
double zolv_math_Math__logNative(double x);
double zolv_math_Math__log10Native(double x);
double zolv_math_Math__log2Native(double x);
double zolv_math_Math__log1pNative(double x);
double zolv_math_Math__roundNative(double x);
double zolv_math_Math__floorNative(double x);
double zolv_math_Math__ceilNative(double x);
double zolv_math_Math__truncNative(double x);
// atan2 takes (y, x); pow, hypot and fmod take (x, y).
double zolv_math_Math__atan2Native(double y, double x);
double zolv_math_Math__powNative(double x, double y);
double zolv_math_Math__hypotNative(double x, double y);
double zolv_math_Math__fmodNative(double x, double y);
}
