// The runtime library's general random source: one SplitMix64 generator per
// thread, seeded on the thread's first draw from the steady clock and a
// process-wide seed counter (so two threads seeding in the same nanosecond
// still differ). The Random natives, the random fill of lists and the list
// shuffle draw from it. Not for cryptography.
#pragma once

#include <cstdint>

namespace zolv::runtime {

std::uint64_t nextRandomU64();
// One SplitMix64 step: the state advances by the golden increment, the
// result is the mixed state.
std::uint64_t splitMix64Next(std::uint64_t &state);

// A uniform index in 0..bound-1 from a source of uniform 64-bit draws:
// draws below (2^64 - bound) mod bound are rejected and drawn again.
// The buffer generator: one xorshift128+ generator per thread (shifts 23, 17,
// 26), seeded on the thread's first draw from the steady clock alone. It only
// makes doubles in [0, 1), for the dense buffers of double arrays.
double nextBufferRandomDouble();
// One xorshift128+ step on (s0, s1); the result is the 53-bit double of the
// two words' sum.
double xorshift128PlusNextDouble(std::uint64_t &s0, std::uint64_t &s1);
// Writes n values of nextBufferRandomDouble in index order and answers their
// sum, grouped as (((v1 + v0) + v2) + v3) per round of four, then each of the
// last (at most three) values alone. The grouping is part of the result.
double fillRandomDoubles(double *values, std::uint64_t count);
// The same fill and grouping from any source of doubles (tests feed it fixed
// draws).
template <class Draw> double fillDoublesGrouped(double *values, std::uint64_t count, Draw &&draw) {
  double sum = 0.0;
  std::uint64_t i = 0;
  for (; count - i >= 4; i += 4) {
    const double v0 = draw();
    const double v1 = draw();
    const double v2 = draw();
    const double v3 = draw();
    values[i] = v0;
    values[i + 1] = v1;
    values[i + 2] = v2;
    values[i + 3] = v3;
    sum = sum + (((v1 + v0) + v2) + v3);
  }
  for (; i < count; ++i) {
    const double v = draw();
    values[i] = v;
    sum += v;
  }
  return sum;
}

// The 53-bit double of a 64-bit draw: (draw >> 11) * 2^-53, in [0, 1).
inline double unitDoubleOfDraw(std::uint64_t draw) {
  return static_cast<double>(draw >> 11) * 1.1102230246251565e-16;
}

// A uniform integer in [minimum, maximum] (maximum >= minimum) from a source
// of uniform 64-bit draws: the whole 64-bit range takes one raw draw; a range
// above 2^32 - 1 rejects draws below (2^64 - range) mod range; a smaller range
// uses only the upper 32 bits of each draw and rejects those below
// (2^32 - range) mod range.
template <class Draw> std::int64_t uniformIntegerBetween(std::int64_t minimum, std::int64_t maximum, Draw &&draw) {
  const std::uint64_t range = static_cast<std::uint64_t>(maximum) - static_cast<std::uint64_t>(minimum) + 1;
  const auto base = static_cast<std::uint64_t>(minimum);
  if (range == 0) return static_cast<std::int64_t>(base + draw());
  if (range > 0xFFFFFFFFULL) {
    const std::uint64_t threshold = (0 - range) % range;
    std::uint64_t d = draw();
    while (d < threshold) d = draw();
    return static_cast<std::int64_t>(base + d % range);
  }
  const auto range32 = static_cast<std::uint32_t>(range);
  const std::uint32_t threshold = (0U - range32) % range32;
  auto g = static_cast<std::uint32_t>(draw() >> 32);
  while (g < threshold) g = static_cast<std::uint32_t>(draw() >> 32);
  return static_cast<std::int64_t>(base + g % range32);
}

template <class Draw> std::uint64_t uniformIndexBelow(std::uint64_t bound, Draw &&draw) {
  const std::uint64_t threshold = (0 - bound) % bound;
  std::uint64_t r = draw();
  while (r < threshold) r = draw();
  return r % bound;
}

} // namespace zolv::runtime
