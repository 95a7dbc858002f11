#include "runtime/lib/math/RandomSource.h"

#include <atomic>
#include <chrono>

namespace zolv::runtime {

namespace random_source_detail {

constexpr std::uint64_t kGoldenIncrement = 0x9e3779b97f4a7c15ULL;

// Per-thread generator state; zero at thread start.
struct ThreadGenerator {
  std::uint64_t state = 0;
  bool seeded = false;
};

thread_local constinit ThreadGenerator threadGenerator;
// Process-wide; advanced only by atomic fetch-and-add, one per thread seeding.
std::atomic<std::uint64_t> seedCounter{0xd1b54a32d192ed03ULL};

} // namespace random_source_detail

std::uint64_t splitMix64Next(std::uint64_t &state) {
  std::uint64_t z = (state += random_source_detail::kGoldenIncrement);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t nextRandomU64() {
  random_source_detail::ThreadGenerator &generator = random_source_detail::threadGenerator;
  if (!generator.seeded) {
    generator.seeded = true;
    const auto clock =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::uint64_t counter =
        random_source_detail::seedCounter.fetch_add(random_source_detail::kGoldenIncrement, std::memory_order_relaxed);
    generator.state = clock ^ counter;
  }
  return splitMix64Next(generator.state);
}

} // namespace zolv::runtime
