#include "runtime/lib/math/RandomSource.h"

#include <atomic>
#include <chrono>

#include "platform/FileSystem.h"

namespace zolv::runtime {

namespace random_source_detail {

constexpr std::uint64_t kGoldenIncrement = 0x9e3779b97f4a7c15ULL;

// Per-thread generator state; zero at thread start.
struct ThreadGenerator {
  std::uint64_t state = 0;
  bool seeded = false;
};

thread_local constinit ThreadGenerator threadGenerator;

// Per-thread state of the buffer generator; s1 starts at a fixed odd word and
// s0 takes the clock on the first draw.
struct BufferGenerator {
  std::uint64_t s0 = 0;
  std::uint64_t s1 = 0xd1b54a32d192ed03ULL;
  bool seeded = false;
};

thread_local constinit BufferGenerator bufferGenerator;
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
    const auto clock = static_cast<std::uint64_t>(platform::monotonicNanoseconds());
    const std::uint64_t counter =
        random_source_detail::seedCounter.fetch_add(random_source_detail::kGoldenIncrement, std::memory_order_relaxed);
    generator.state = clock ^ counter;
  }
  return splitMix64Next(generator.state);
}

double xorshift128PlusNextDouble(std::uint64_t &s0, std::uint64_t &s1) {
  std::uint64_t x = s0;
  const std::uint64_t y = s1;
  s0 = y;
  x ^= x << 23;
  s1 = x ^ y ^ (x >> 17) ^ (y >> 26);
  return unitDoubleOfDraw(y + s1);
}

namespace random_source_detail {

BufferGenerator &seededBufferGenerator() {
  BufferGenerator &generator = bufferGenerator;
  if (!generator.seeded) {
    generator.seeded = true;
    generator.s0 = static_cast<std::uint64_t>(platform::monotonicNanoseconds()) ^ kGoldenIncrement;
  }
  return generator;
}

} // namespace random_source_detail

double nextBufferRandomDouble() {
  random_source_detail::BufferGenerator &generator = random_source_detail::seededBufferGenerator();
  return xorshift128PlusNextDouble(generator.s0, generator.s1);
}

double fillRandomDoubles(double *values, std::uint64_t count) {
  random_source_detail::BufferGenerator &generator = random_source_detail::seededBufferGenerator();
  // Seeded once here: the rounds draw without the seeding test.
  std::uint64_t s0 = generator.s0;
  std::uint64_t s1 = generator.s1;
  const double sum = fillDoublesGrouped(values, count, [&] { return xorshift128PlusNextDouble(s0, s1); });
  generator.s0 = s0;
  generator.s1 = s1;
  return sum;
}

} // namespace zolv::runtime
