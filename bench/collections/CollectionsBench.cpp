// bench_collections [scale]: each case of the collection natives beside a
// yardstick in the same run, the time of both and their ratio printed. The
// scale (default 1) multiplies every element count.
#include <algorithm>
#include <chrono>

#include <gc.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/collections/CollectionNatives.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The ratio is ours over the yardstick, so below 1 means the native was faster: 30 ms against 12
// ms prints 2.50. The aim is only printed, never enforced, and a NaN yardstick makes the ratio NaN
// too.
void report(const char *name, double ours, double yardstick, const char *yardstickName, double aim) {
  std::printf("%-34s %9.1f ms   %-28s %9.1f ms   ratio %5.2f (aim <= %.0f)\n", name, ours, yardstickName, yardstick,
              ours / yardstick, aim);
}

// Appends n Ints to a list one call at a time, then sums them.
void appendAndSum(std::int64_t n) {
  // Volatile writes keep the compiler from dropping the two sums, and the loops behind them, as
  // unused results.
  volatile std::int64_t sink = 0;
  const auto collectionsBefore = GC_get_gc_no();
  auto start = Clock::now();
  void *list = Zolv_allocObject("ArrayList<Int>");
  // The mask keeps each value in 0 to 65535, so i = 65536 appends 0 again. Ten million of them add
  // up to about 3.3e11, which is why the sums are 64-bit.
  for (std::int64_t i = 0; i < n; ++i) zolv_collections_ArrayList_addInt(list, i & 0xFFFF);
  sink = sink + zolv_collections_ArrayList_sumI64Fast(list);
  const double ours = millisecondsSince(start);
  std::printf("(%lu collections during the appends)\n", static_cast<unsigned long>(GC_get_gc_no() - collectionsBefore));

  start = Clock::now();
  std::int32_t *data = nullptr;
  std::int64_t count = 0;
  std::int64_t capacity = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (count == capacity) {
      // Doubling keeps the copying per append constant on average: 32, 64 and so on up to 16777216
      // slots for ten million elements. The first realloc gets a null pointer and so acts as
      // malloc.
      capacity = capacity == 0 ? 32 : capacity * 2;
      data = static_cast<std::int32_t *>(std::realloc(data, static_cast<std::size_t>(capacity) * sizeof *data));
    }
    data[count++] = static_cast<std::int32_t>(i & 0xFFFF);
  }
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < count; ++i) sum += data[i];
  sink = sink + sum;
  std::free(data);
  // The clock is read after the free, so the yardstick also pays for releasing its array.
  const double yardstick = millisecondsSince(start);
  report("packed Int append + sum", ours, yardstick, "C growable int32 array", 3);
}

// Plain < and > are false whenever a NaN takes part, which would give qsort an inconsistent order.
// Here all NaNs are equal and rank above every number: (NaN, 2.0) gives 1, (2.0, NaN) gives -1.
int nanLastCompare(const void *a, const void *b) {
  const double x = *static_cast<const double *>(a);
  const double y = *static_cast<const double *>(b);
  const bool xNaN = std::isnan(x);
  const bool yNaN = std::isnan(y);
  if (xNaN || yNaN) return xNaN == yNaN ? 0 : (xNaN ? 1 : -1);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Sorts n doubles (one in 64 a NaN) as a packed list and with qsort.
void sortDoubles(std::int64_t n) {
  std::vector<double> values(static_cast<std::size_t>(n));
  // The fixed seed gives every run the same sequence, so timings of different runs compare like
  // with like.
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  for (double &value : values) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift leaves 53 bits, which a double holds exactly before the scaling; the low six of
    // them choose the NaNs.
    value = (state >> 11) % 64 == 0 ? std::nan("") : static_cast<double>(state >> 11) * 1e-3;
  }
  void *list = nullptr;
  auto *packed = static_cast<double *>(zolv_collections_ArrayList_newPrimitiveData(n, "Double", &list));
  // The list gets a copy, so values still holds the unsorted input when qsort runs on it later.
  // Filling and committing the size happen before the clock starts.
  std::memcpy(packed, values.data(), values.size() * sizeof(double));
  zolv_collections_ArrayList_commitPrimitiveDataSizeFast(list, n);
  auto start = Clock::now();
  zolv_collections_ArrayList_sortF64Fast(list);
  const double ours = millisecondsSince(start);
  start = Clock::now();
  std::qsort(values.data(), values.size(), sizeof(double), nanLastCompare);
  const double yardstick = millisecondsSince(start);
  report("sortF64Fast with NaNs", ours, yardstick, "C qsort, NaN-last comparator", 1);
}

// Puts n Int keys into a HashMap and gets each back; python3 does the same
// with a dict, timed inside its own process.
void mapPutGet(std::int64_t n) {
  auto start = Clock::now();
  void *map = Zolv_allocObject("HashMap");
  // Reserving lies inside the timed span, as does the boxing of keys and values.
  zolv_collections_Map_reserve(map, n);
  for (std::int64_t i = 0; i < n; ++i) zolv_collections_Map_put(map, Zolv_boxInt(i * 7), Zolv_boxInt(i));
  std::int64_t found = 0;
  // Each non-null result counts as one hit, so found equals n only if no key is missing; the
  // values themselves are not compared.
  for (std::int64_t i = 0; i < n; ++i) found += zolv_collections_Map__get(map, Zolv_boxInt(i * 7)) != nullptr;
  const double ours = millisecondsSince(start);
  if (found != n) std::printf("map lost keys: %lld of %lld\n", static_cast<long long>(found), static_cast<long long>(n));
  const std::string python = std::strlen(ZOLV_BENCH_PYTHON) > 0 ? ZOLV_BENCH_PYTHON : "python3";
  // The script sits in shell double quotes with real line breaks, because Python needs each for
  // loop on its own line. Text added here must not contain a double quote.
  const std::string command = python +
                              " -c \"import time\nn=" + std::to_string(n) +
                              "\nt=time.perf_counter()\nd={}\nfor i in range(n): d[i*7]=i\nf=0\n"
                              "for i in range(n): f+=d.get(i*7) is not None\n"
                              "print((time.perf_counter()-t)*1000)\"";
  FILE *pipe = popen(command.c_str(), "r");
  double yardstick = 0;
  // Without a number from Python the yardstick becomes NaN, so the row is still printed and the
  // benchmark goes on.
  if (pipe == nullptr || std::fscanf(pipe, "%lf", &yardstick) != 1) yardstick = NAN;
  if (pipe != nullptr) pclose(pipe);
  report("Map put + get, Int keys", ours, yardstick, "python3 dict", 1);
}

} // namespace

int main(int argc, char **argv) {
  Zolv_gcInitialize();
  // Text that is not a number reads as 0, and max lifts 0 and negative values to 1.
  const std::int64_t scale = argc > 1 ? std::max(1LL, std::atoll(argv[1])) : 1;
  appendAndSum(10'000'000 * scale);
  sortDoubles(1'000'000 * scale);
  mapPutGet(1'000'000 * scale);
  return 0;
}
