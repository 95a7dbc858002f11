#include "query/zql/ZqlNodeArena.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZOLV_QUERY_ARENA_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOLV_QUERY_ARENA_POOLS 0
#endif
#endif
#ifndef ZOLV_QUERY_ARENA_POOLS
#define ZOLV_QUERY_ARENA_POOLS 1
#endif

namespace zolv::compiler::zql {

namespace {

constexpr std::size_t arenaClassCount = queryNodeLargestBlock / queryNodeBlockGranule + 1;
constexpr std::size_t arenaSlabBytes = 64 * 1024;
static_assert(arenaSlabBytes % queryNodeBlockGranule == 0);

struct ArenaFreeBlock {
  ArenaFreeBlock *next;
};

using ArenaLists = std::array<ArenaFreeBlock *, arenaClassCount>;

// One thread's lists and the unused end of its current slab. Trivial, so it
// stays usable after the thread's destructors ran.
struct ArenaThreadBlocks {
  ArenaLists lists;
  char *cursor;
  char *end;
  bool leavesOnExit;
};

constinit thread_local ArenaThreadBlocks arenaThreadBlocks{};

// The shared part: every slab (kept reachable, never freed), the lists and
// slab ends that ended threads left behind. Guarded by mutex.
struct ArenaShared {
  std::mutex mutex;
  std::vector<void *> slabs;
  std::array<std::vector<ArenaFreeBlock *>, arenaClassCount> leftLists;
  std::vector<std::pair<char *, char *>> leftEnds;
};

ArenaShared &arenaShared() {
  static ArenaShared *shared = new ArenaShared();
  return *shared;
}

// Hands the ending thread's lists and slab end to the shared part.
struct ArenaThreadExit {
  bool armed = false;
  ArenaThreadExit() = default;
  ArenaThreadExit(const ArenaThreadExit &) = delete;
  ArenaThreadExit &operator=(const ArenaThreadExit &) = delete;
  ~ArenaThreadExit() {
    ArenaThreadBlocks &blocks = arenaThreadBlocks;
    ArenaShared &shared = arenaShared();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    for (std::size_t sizeClass = 0; sizeClass < arenaClassCount; ++sizeClass) {
      if (blocks.lists[sizeClass]) shared.leftLists[sizeClass].push_back(blocks.lists[sizeClass]);
      blocks.lists[sizeClass] = nullptr;
    }
    if (blocks.end - blocks.cursor >= static_cast<std::ptrdiff_t>(queryNodeBlockGranule)) {
      shared.leftEnds.emplace_back(blocks.cursor, blocks.end);
    }
    blocks.cursor = blocks.end = nullptr;
  }
};

thread_local ArenaThreadExit arenaThreadExit;

// The first time a thread refills: its lists go to the shared part when it ends.
void leaveOnExit(ArenaThreadBlocks &blocks) {
  if (blocks.leavesOnExit) return;
  blocks.leavesOnExit = true;
  arenaThreadExit.armed = true;
}

// A block of the class when the thread's own list is empty: a list an ended
// thread left, else the thread's slab end, a left slab end, or a new slab.
void *refill(ArenaThreadBlocks &blocks, std::size_t sizeClass) {
  leaveOnExit(blocks);
  const std::size_t size = sizeClass * queryNodeBlockGranule;
  if (blocks.end - blocks.cursor < static_cast<std::ptrdiff_t>(size)) {
    ArenaShared &shared = arenaShared();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    std::vector<ArenaFreeBlock *> &left = shared.leftLists[sizeClass];
    if (!left.empty()) {
      ArenaFreeBlock *block = left.back();
      left.pop_back();
      blocks.lists[sizeClass] = block->next;
      return block;
    }
    if (!shared.leftEnds.empty() && shared.leftEnds.back().second - shared.leftEnds.back().first >=
                                        static_cast<std::ptrdiff_t>(size)) {
      std::tie(blocks.cursor, blocks.end) = shared.leftEnds.back();
      shared.leftEnds.pop_back();
    } else {
      char *slab = static_cast<char *>(::operator new(arenaSlabBytes));
      shared.slabs.push_back(slab);
      blocks.cursor = slab;
      blocks.end = slab + arenaSlabBytes;
    }
  }
  void *block = blocks.cursor;
  blocks.cursor += size;
  return block;
}

constexpr std::size_t sizeClassOf(std::size_t bytes) {
  return (bytes + queryNodeBlockGranule - 1) / queryNodeBlockGranule;
}

} // namespace

void *allocateQueryNodeBlock(std::size_t bytes) {
  const std::size_t sizeClass = sizeClassOf(bytes);
  if (!ZOLV_QUERY_ARENA_POOLS || sizeClass == 0 || sizeClass >= arenaClassCount) return ::operator new(bytes);
  ArenaThreadBlocks &blocks = arenaThreadBlocks;
  if (ArenaFreeBlock *block = blocks.lists[sizeClass]) {
    blocks.lists[sizeClass] = block->next;
    return block;
  }
  return refill(blocks, sizeClass);
}

void releaseQueryNodeBlock(void *block, std::size_t bytes) noexcept {
  if (!block) return;
  const std::size_t sizeClass = sizeClassOf(bytes);
  if (!ZOLV_QUERY_ARENA_POOLS || sizeClass == 0 || sizeClass >= arenaClassCount) {
    ::operator delete(block);
    return;
  }
  ArenaThreadBlocks &blocks = arenaThreadBlocks;
  auto *freed = static_cast<ArenaFreeBlock *>(block);
  freed->next = blocks.lists[sizeClass];
  blocks.lists[sizeClass] = freed;
}

QueryNodeArenaCounts queryNodeArenaCounts() {
  ArenaShared &shared = arenaShared();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  QueryNodeArenaCounts counts;
  counts.slabs = shared.slabs.size();
  for (const auto &lists : shared.leftLists) counts.leftLists += lists.size();
  return counts;
}

bool queryNodeArenaPools() { return ZOLV_QUERY_ARENA_POOLS != 0; }

} // namespace zolv::compiler::zql
