// The C library's heap while a HeapRetentionScope lives: it grows in large
// steps, and when the last scope ends the usual steps return and the free
// memory at its top goes back. Judged by the C library's own counts.
#include "platform/Heap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zolv::platform {
namespace {

#if defined(__GLIBC__)
// Takes blocks of 16 KiB (below the size the C library maps on its own)
// until the heap grows, and returns by how much it grew; the blocks are
// kept in `blocks`.
std::size_t nextHeapGrowth(std::vector<void *> &blocks) {
  const std::size_t start = mallinfo2().arena;
  for (int i = 0; i < 1 << 16; ++i) {
    void *block = std::malloc(16 << 10);
    static_cast<volatile char *>(block)[0] = 1;
    blocks.push_back(block);
    if (const std::size_t now = mallinfo2().arena; now != start) return now - start;
  }
  return 0;
}

void freeBlocks(std::vector<void *> &blocks) {
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
  blocks.clear();
}
#endif

TEST(HeapRetention, HeapGrowsInLargeStepsWhileAScopeLivesAndGivesBackWithTheLast) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "a C library without these settings";
#else
  constexpr std::size_t largeStep = 64 << 20;
  constexpr std::size_t smallStep = 1 << 20;
  std::vector<void *> blocks;
  EXPECT_LT(nextHeapGrowth(blocks), smallStep);
  {
    const HeapRetentionScope outer;
    EXPECT_GE(nextHeapGrowth(blocks), largeStep);
    {
      const HeapRetentionScope inner;
      EXPECT_GE(nextHeapGrowth(blocks), largeStep);
    }
    // The outer scope still lives.
    EXPECT_GE(nextHeapGrowth(blocks), largeStep);
    freeBlocks(blocks);
  }
  // The last scope ended: the unused top went back, and the heap grows in
  // small steps again.
  EXPECT_LT(mallinfo2().keepcost, smallStep);
  EXPECT_LT(nextHeapGrowth(blocks), smallStep);
  freeBlocks(blocks);
#endif
}

} // namespace
} // namespace zolv::platform
