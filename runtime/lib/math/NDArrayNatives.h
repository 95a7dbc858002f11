// The natives of zolv.math.NDArray, zolv.math.Random, Math's element-wise
// forms over arrays and the compiled double sums of zolv.Application, as
// generated code calls them. Every one takes and returns runtime values
// except where a type says otherwise; failures leave a pending error and the
// native's neutral result (null, 0.0 or nothing).
#pragma once

#include <cstdint>

extern "C" {
// Random.
std::int64_t zolv_math_Random_randInt(std::int64_t minimum, std::int64_t maximum);
std::int64_t zolv_math_Random_randLongNative(std::int64_t minimum, std::int64_t maximum);
double zolv_math_Random_random();
void zolv_math_Random_fillRandom(void *list, std::int64_t count);

// Element-wise kernels.
void *zolv_math_NDArray_operator_plus(void *a, void *b);
void *zolv_math_NDArray_operator_minus(void *a, void *b);
void *zolv_math_NDArray_operator_mul(void *a, void *b);
void *zolv_math_NDArray_operator_div(void *a, void *b);
void *zolv_math_NDArray_atan2(void *a, void *b);
void *zolv_math_NDArray_pow(void *a, void *b);
void *zolv_math_NDArray_hypot(void *a, void *b);
void *zolv_math_NDArray_fmod(void *a, void *b);
void *zolv_math_Math__atan2NdArrayNative(void *a, void *b);
void *zolv_math_Math__powNdArrayNative(void *a, void *b);
void *zolv_math_Math__hypotNdArrayNative(void *a, void *b);
void *zolv_math_Math__fmodNdArrayNative(void *a, void *b);
void *zolv_math_NDArray_sqrt(void *a);
void *zolv_math_NDArray_cbrt(void *a);
void *zolv_math_NDArray_sin(void *a);
void *zolv_math_NDArray_cos(void *a);
void *zolv_math_NDArray_tan(void *a);
void *zolv_math_NDArray_asin(void *a);
void *zolv_math_NDArray_acos(void *a);
void *zolv_math_NDArray_atan(void *a);
void *zolv_math_NDArray_sinh(void *a);
void *zolv_math_NDArray_cosh(void *a);
void *zolv_math_NDArray_tanh(void *a);
void *zolv_math_NDArray_exp(void *a);
void *zolv_math_NDArray_exp2(void *a);
void *zolv_math_NDArray_expm1(void *a);
void *zolv_math_NDArray_log(void *a);
void *zolv_math_NDArray_log10(void *a);
void *zolv_math_NDArray_log2(void *a);
void *zolv_math_NDArray_log1p(void *a);
void *zolv_math_NDArray_degrees(void *a);
void *zolv_math_NDArray_radians(void *a);
void *zolv_math_NDArray_abs(void *a);
void *zolv_math_NDArray_round(void *a);
void *zolv_math_NDArray_floor(void *a);
void *zolv_math_NDArray_ceil(void *a);
void *zolv_math_NDArray_trunc(void *a);

// Creation and element access.
void zolv_math_NDArray_init1DFastNative(void *a, std::int64_t n, bool zeroFill);
void zolv_math_NDArray_initFilledFastNative(void *a, void *shape, void *value);
void *zolv_math_NDArray_random1DFastNative(const char *className, std::int64_t n);
double *zolv_math_NDArray_randomDoubleBufferNative(std::int64_t n);
void *zolv_math_NDArray_fromDoubleBufferFastNative(const char *className, const double *buffer, std::int64_t n,
                                                   double sum);
void *zolv_math_NDArray_getFlatNative(void *a, std::int64_t index);
void zolv_math_NDArray_setFlatNative(void *a, std::int64_t index, void *value);
double zolv_math_NDArray_getDouble1DNative(void *a, std::int64_t i);
double zolv_math_NDArray_getDouble2DNative(void *a, std::int64_t i, std::int64_t j);
void zolv_math_NDArray_setDouble1DNative(void *a, std::int64_t i, double x);
void zolv_math_NDArray_setDouble2DNative(void *a, std::int64_t i, std::int64_t j, double x);

// Whole-array operations.
void *zolv_math_NDArray__matmulNative(void *a, void *b);
void *zolv_math_NDArray_sumNative(void *a);
double zolv_Application_sumNDArrayDoubleNative(void *a);
double zolv_Application_sumNDArrayFloatNative(void *a);
void *zolv_math_NDArray_sort(void *a);
void zolv_math_NDArray_sort1DNative(void *a);
void zolv_math_NDArray_fillRandomNative(void *a);
}

namespace zolv::runtime {
struct ListStorage;
// Fills the first `count` elements of a list with doubles in [0, 1) from the
// general random source (see the Random natives); raises for a negative count
// or a packed list that is not Float or Double.
void fillListRandom(void *list, std::int64_t count);
// The four kernels by operation code (the natives pass their own code).
void *ndarrayArithmetic(void *a, void *b, int code);
void *ndarrayBinaryMath(void *a, void *b, int code);
void *ndarrayUnaryMath(void *a, int code);
void *ndarrayRounding(void *a, int code);
} // namespace zolv::runtime
