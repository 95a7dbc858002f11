// The blocks the query front end's synthesized tokens and nodes live in: a
// per-thread pool of small blocks in size classes of 16 bytes, each class a
// free list, refilled from 64 KiB slabs. A query block makes and later frees
// about a thousand small objects; taking them from these lists instead of
// the general heap costs a few instructions each, and keeps the general heap
// from sorting and merging its bins after every large request in between.
//
// Process-wide state (created on first use, never destroyed, so blocks may
// be released during static destruction): the slabs, and the lists that
// threads leave behind when they end, both guarded by one mutex. A thread's
// own lists need no lock. A block may be released on any thread; it joins
// that thread's list. Requests above the largest class, and every request
// in builds with the address sanitizer (so that it still sees each object),
// go to the general heap.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace zolv::compiler::zql {

inline constexpr std::size_t queryNodeBlockGranule = 16;
inline constexpr std::size_t queryNodeLargestBlock = 512;

void *allocateQueryNodeBlock(std::size_t bytes);
void releaseQueryNodeBlock(void *block, std::size_t bytes) noexcept;

// What the pool holds, for tests: the slabs taken so far (all threads), and
// the lists ended threads left for others.
struct QueryNodeArenaCounts {
  std::size_t slabs = 0;
  std::size_t leftLists = 0;
};
QueryNodeArenaCounts queryNodeArenaCounts();
// Whether blocks come from the pool in this build (false with the address
// sanitizer).
bool queryNodeArenaPools();

// The allocator of std::allocate_shared over the pool.
template <class T>
class QueryNodeAllocator {
public:
  using value_type = T;
  static_assert(alignof(T) <= queryNodeBlockGranule, "pooled objects are aligned to the block granule");
  QueryNodeAllocator() noexcept = default;
  template <class U>
  QueryNodeAllocator(const QueryNodeAllocator<U> &) noexcept {}
  T *allocate(std::size_t count) { return static_cast<T *>(allocateQueryNodeBlock(count * sizeof(T))); }
  void deallocate(T *block, std::size_t count) noexcept { releaseQueryNodeBlock(block, count * sizeof(T)); }
  template <class U>
  bool operator==(const QueryNodeAllocator<U> &) const noexcept {
    return true;
  }
};

// std::make_shared with the object and its count in one pooled block.
template <class T, class... Arguments>
std::shared_ptr<T> makePooledQueryObject(Arguments &&...arguments) {
  return std::allocate_shared<T>(QueryNodeAllocator<T>(), std::forward<Arguments>(arguments)...);
}

} // namespace zolv::compiler::zql
