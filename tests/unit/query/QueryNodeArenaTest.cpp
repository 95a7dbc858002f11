// The pool the query front end's synthesized tokens and nodes live in:
// blocks of one size class are handed out again once released, on the
// thread that released them or, after that thread ended, on a later one;
// requests beyond the largest class go to the general heap; pooled objects
// are destroyed once, when their last owner lets go.
#include "compiler/base/Token.h"
#include "query/zql/ZqlNodeArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zolv::compiler::zql {
namespace {

// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a test body,
// ahead of the first allocation.
#define SKIP_WITHOUT_POOL()                                                                   \
  if (!queryNodeArenaPools()) GTEST_SKIP() << "this build gives every block from the general heap"

struct ReuseCase {
  std::size_t released;
  std::size_t asked;
  bool sameBlock;
};

TEST(QueryNodeArena, ReleasedBlockIsHandedOutForItsOwnSizeClassOnly) {
  SKIP_WITHOUT_POOL();
  // Sizes share a class when they round up to the same multiple of 16: 100 and 112 both give 112,
  // and 497 gives 512. A pair such as 16 and 17 lies on either side of a border.
  const ReuseCase cases[] = {
      {1, 16, true},   {16, 1, true},    {17, 32, true},  {24, 17, true},  {100, 112, true},
      {512, 497, true}, {16, 17, false}, {32, 16, false}, {496, 512, false},
  };
  for (const ReuseCase &c : cases) {
    void *first = allocateQueryNodeBlock(c.released);
    std::memset(first, 0xAB, c.released);
    // The release is given the size of the request, which tells the block's class. No other
    // allocation may come before the next line, or the address comparison would be about another
    // block.
    releaseQueryNodeBlock(first, c.released);
    void *second = allocateQueryNodeBlock(c.asked);
    EXPECT_EQ(second == first, c.sameBlock) << c.released << " then " << c.asked;
    releaseQueryNodeBlock(second, c.asked);
    if (!c.sameBlock) {
      // The first block still waits in its own class.
      void *again = allocateQueryNodeBlock(c.released);
      EXPECT_EQ(again, first) << c.released;
      releaseQueryNodeBlock(again, c.released);
    }
  }
}

TEST(QueryNodeArena, BlocksOfOneClassAreDistinctAndAligned) {
  std::vector<void *> blocks;
  // The blocks are held together, 240,000 bytes in total, since an address may rightly repeat once
  // its block is released.
  for (int i = 0; i < 5000; ++i) blocks.push_back(allocateQueryNodeBlock(48));
  for (void *block : blocks) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % queryNodeBlockGranule, 0u);
  // Sorting a copy brings equal addresses side by side, where adjacent_find sees them.
  std::vector<void *> sorted = blocks;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (void *block : blocks) std::memset(block, 0x5A, 48);
  for (void *block : blocks) releaseQueryNodeBlock(block, 48);
}

TEST(QueryNodeArena, RequestsBeyondTheLargestClassTakeNoSlab) {
  std::size_t slabs = 0;
  std::thread fresh([&] {
    // Slabs may have been taken before this test, so the difference is what counts.
    const std::size_t before = queryNodeArenaCounts().slabs;
    // The first size is one byte past the limit.
    for (std::size_t bytes : {queryNodeLargestBlock + 1, std::size_t{4096}, std::size_t{100000}}) {
      void *block = allocateQueryNodeBlock(bytes);
      std::memset(block, 0x11, bytes);
      releaseQueryNodeBlock(block, bytes);
    }
    slabs = queryNodeArenaCounts().slabs - before;
  });
  fresh.join();
  EXPECT_EQ(slabs, 0u);
}

TEST(QueryNodeArena, AnEndedThreadsBlocksServeALaterThread) {
  SKIP_WITHOUT_POOL();
  constexpr std::size_t bytes = 208;
  std::vector<void *> released;
  std::thread first([&] {
    // Holding eight blocks at once makes them eight different ones; releasing inside this loop
    // could hand out the same block again.
    for (int i = 0; i < 8; ++i) released.push_back(allocateQueryNodeBlock(bytes));
    for (void *block : released) releaseQueryNodeBlock(block, bytes);
  });
  first.join();
  // At least 1 and not exactly 1, because threads of earlier tests may have left lists too.
  EXPECT_GE(queryNodeArenaCounts().leftLists, 1u);
  const std::size_t slabsBefore = queryNodeArenaCounts().slabs;
  std::vector<void *> taken;
  std::thread second([&] {
    for (int i = 0; i < 8; ++i) taken.push_back(allocateQueryNodeBlock(bytes));
    for (void *block : taken) releaseQueryNodeBlock(block, bytes);
  });
  second.join();
  EXPECT_EQ(queryNodeArenaCounts().slabs, slabsBefore);
  // Both sides are sorted because the order in which blocks come back is not part of the rule.
  std::sort(released.begin(), released.end());
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, released);
}

TEST(QueryNodeArena, ABlockReleasedOnAnotherThreadJoinsThatThreadsList) {
  SKIP_WITHOUT_POOL();
  constexpr std::size_t bytes = 80;
  void *made = nullptr;
  std::thread maker([&] { made = allocateQueryNodeBlock(bytes); });
  // The maker has ended before the releaser starts, so the block is released on a thread that did
  // not allocate it.
  maker.join();
  void *reused = nullptr;
  std::thread releaser([&] {
    releaseQueryNodeBlock(made, bytes);
    reused = allocateQueryNodeBlock(bytes);
    releaseQueryNodeBlock(reused, bytes);
  });
  releaser.join();
  EXPECT_EQ(reused, made);
}

// The count lives outside the object, so it can still be read after the destructor has run; the
// int must outlive the object.
struct Counted {
  explicit Counted(int &destroyed) : destroyed(destroyed) {}
  ~Counted() { ++destroyed; }
  int &destroyed;
  char payload[100] = {};
};

TEST(QueryNodeArena, PooledObjectsLiveAsLongAsTheirLastOwner) {
  int destroyed = 0;
  std::weak_ptr<Counted> watch;
  {
    auto object = makePooledQueryObject<Counted>(destroyed);
    watch = object;
    std::shared_ptr<Counted> second = object;
    object.reset();
    // The first owner has let go, but second still holds the object.
    EXPECT_EQ(destroyed, 0);
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(watch.expired());
  // The column, 7, comes before the line, 3. Forty characters do not fit the in-place buffer of
  // the common string implementations, so the token owns heap text as well.
  auto token = makePooledQueryObject<Token>(nullptr, TokenTypes::STRING, std::string(40, 'q'), 7, 3);
  EXPECT_EQ(token->text, std::string(40, 'q'));
  EXPECT_EQ(token->line, 3);
  EXPECT_EQ(token->column, 7);
}

} // namespace
} // namespace zolv::compiler::zql
