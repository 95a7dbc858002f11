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
template <class Draw> std::uint64_t uniformIndexBelow(std::uint64_t bound, Draw &&draw) {
  const std::uint64_t threshold = (0 - bound) % bound;
  std::uint64_t r = draw();
  while (r < threshold) r = draw();
  return r % bound;
}

} // namespace zolv::runtime
