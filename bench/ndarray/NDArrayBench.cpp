// bench_ndarray [scale]: the array natives beside C yardsticks in the same
// run, the time of both and their ratio printed: a + b and a.sqrt() on 10^7
// doubles against a C loop that allocates its result and makes one pass; a
// 512 x 512 matrix product against C's transposed four-accumulator product;
// sum() of a fresh array and again, for arrays of 10^3 and 10^7 elements (a
// repeated sum answers in the same time whatever the size). The scale
// (default 1) multiplies the element counts of the element-wise cases.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/math/NDArrayNatives.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char *name, double ours, double yardstick, const char *yardstickName, double aim) {
  std::printf("%-28s %9.2f ms   %-40s %9.2f ms   ratio %5.2f (aim <= %.1f)\n", name, ours, yardstickName, yardstick,
              ours / yardstick, aim);
}

constexpr const char *kDoubleArray = "zolv.math.NDArray<zolv.Double>";
constexpr int kRounds = 5;

// A 1-D array of n doubles, i * step.
void *rampArray(std::int64_t n, double step) {
  void *a = Zolv_allocObject(kDoubleArray);
  zolv_math_NDArray_init1DFastNative(a, n, true);
  for (std::int64_t i = 0; i < n; ++i) zolv_math_NDArray_setDouble1DNative(a, i, static_cast<double>(i) * step);
  return a;
}

// The best of kRounds runs of each side; both sides make a fresh result
// each round.
template <class Ours, class Theirs> void bestOf(const char *name, const char *yardstickName, double aim, Ours ours,
                                                 Theirs theirs) {
  double best = 1e300;
  double bestYardstick = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    ours();
    best = std::min(best, millisecondsSince(start));
    start = Clock::now();
    theirs();
    bestYardstick = std::min(bestYardstick, millisecondsSince(start));
  }
  report(name, best, bestYardstick, yardstickName, aim);
}

volatile double sink = 0;

void elementWise(std::int64_t n) {
  void *a = rampArray(n, 1e-3);
  void *b = rampArray(n, 2e-3);
  std::vector<double> x(static_cast<std::size_t>(n));
  std::vector<double> y(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    x[static_cast<std::size_t>(i)] = static_cast<double>(i) * 1e-3;
    y[static_cast<std::size_t>(i)] = static_cast<double>(i) * 2e-3;
  }
  const auto cSum = [&] {
    auto *out = static_cast<double *>(std::malloc(static_cast<std::size_t>(n) * sizeof(double)));
    for (std::int64_t i = 0; i < n; ++i) out[i] = x[static_cast<std::size_t>(i)] + y[static_cast<std::size_t>(i)];
    sink = sink + out[n - 1];
    std::free(out);
  };
  bestOf("a + b, 10^7 doubles", "C: malloc the result, one pass", 1.5, [&] {
    void *c = zolv_math_NDArray_operator_plus(a, b);
    sink = sink + zolv_math_NDArray_getDouble1DNative(c, n - 1);
  }, cSum);
  const auto cSqrt = [&] {
    auto *out = static_cast<double *>(std::malloc(static_cast<std::size_t>(n) * sizeof(double)));
    for (std::int64_t i = 0; i < n; ++i) out[i] = std::sqrt(x[static_cast<std::size_t>(i)]);
    sink = sink + out[n - 1];
    std::free(out);
  };
  bestOf("a.sqrt(), 10^7 doubles", "C: malloc the result, one pass", 1.5, [&] {
    void *c = zolv_math_NDArray_sqrt(a);
    sink = sink + zolv_math_NDArray_getDouble1DNative(c, n - 1);
  }, cSqrt);
}

// The C product: b transposed once, then each element four dot-product
// accumulators over rows of a and of b's transpose.
void cMatmul(const std::vector<double> &a, const std::vector<double> &b, std::int64_t n) {
  auto *t = static_cast<double *>(std::malloc(static_cast<std::size_t>(n * n) * sizeof(double)));
  auto *c = static_cast<double *>(std::malloc(static_cast<std::size_t>(n * n) * sizeof(double)));
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j) t[j * n + i] = b[static_cast<std::size_t>(i * n + j)];
  for (std::int64_t i = 0; i < n; ++i) {
    const double *row = &a[static_cast<std::size_t>(i * n)];
    for (std::int64_t j = 0; j < n; ++j) {
      const double *column = &t[j * n];
      double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      std::int64_t k = 0;
      for (; k + 4 <= n; k += 4) {
        s0 += row[k] * column[k];
        s1 += row[k + 1] * column[k + 1];
        s2 += row[k + 2] * column[k + 2];
        s3 += row[k + 3] * column[k + 3];
      }
      for (; k < n; ++k) s0 += row[k] * column[k];
      c[i * n + j] = (s0 + s1) + (s2 + s3);
    }
  }
  sink = sink + c[n * n - 1];
  std::free(t);
  std::free(c);
}

void matmul(std::int64_t n) {
  void *a = Zolv_allocObject(kDoubleArray);
  void *b = Zolv_allocObject(kDoubleArray);
  void *dims = zolv_collections_ArrayList_literal(2, Zolv_boxInt(n), Zolv_boxInt(n));
  zolv_math_NDArray_initFilledFastNative(a, dims, Zolv_boxDouble(0.0));
  zolv_math_NDArray_initFilledFastNative(b, dims, Zolv_boxDouble(0.0));
  std::vector<double> x(static_cast<std::size_t>(n * n));
  std::vector<double> y(static_cast<std::size_t>(n * n));
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j) {
      const double u = static_cast<double>((i * 31 + j * 17) % 101) * 0.01;
      const double v = static_cast<double>((i * 13 + j * 7) % 89) * 0.02;
      x[static_cast<std::size_t>(i * n + j)] = u;
      y[static_cast<std::size_t>(i * n + j)] = v;
      zolv_math_NDArray_setDouble2DNative(a, i, j, u);
      zolv_math_NDArray_setDouble2DNative(b, i, j, v);
    }
  bestOf("512 x 512 matmul", "C: transposed, four accumulators", 1.2, [&] {
    void *c = zolv_math_NDArray__matmulNative(a, b);
    sink = sink + zolv_math_NDArray_getDouble2DNative(c, n - 1, n - 1);
  }, [&] { cMatmul(x, y, n); });
}

// sum() of fresh arrays of 10^3 and 10^7 elements, then again: the first
// sum passes over the elements, a repeated one answers the kept sum.
void repeatedSum() {
  for (const std::int64_t n : {std::int64_t{1000}, std::int64_t{10'000'000}}) {
    // A kernel's result: its sum is not known until asked.
    void *ramp = rampArray(n, 1e-3);
    void *a = zolv_math_NDArray_operator_plus(ramp, ramp);
    auto start = Clock::now();
    sink = sink + (zolv_math_NDArray_sumNative(a) != nullptr);
    const double first = millisecondsSince(start);
    double repeated = 1e300;
    for (int round = 0; round < 1000; ++round) {
      start = Clock::now();
      sink = sink + (zolv_math_NDArray_sumNative(a) != nullptr);
      repeated = std::min(repeated, millisecondsSince(start));
    }
    std::printf("sum() of %8lld doubles: first %9.4f ms, repeated (best of 1000) %9.6f ms\n",
                static_cast<long long>(n), first, repeated);
  }
}

} // namespace

int main(int argc, char **argv) {
  Zolv_gcInitialize();
  const std::int64_t scale = argc > 1 ? std::max(1LL, std::atoll(argv[1])) : 1;
  elementWise(10'000'000 * scale);
  matmul(512);
  repeatedSum();
  return 0;
}
