// Helpers of the runtime tests: collections with finalisers run, probes that
// tell whether an object was reclaimed, names no other test registers, and
// collector registration of test threads.
#pragma once

#include <gc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeObject.h"

namespace zolv::runtime::testing {

// A new object of the registered class.
inline RuntimeObject *newObject(const char *className) {
  return static_cast<RuntimeObject *>(Zolv_allocObject(className));
}

// Zeroes the stack below the caller's frame. The collector scans every word
// of the frames above its own, including slots a function never wrote; those
// hold whatever deeper calls left there earlier (a block address from an
// allocation or a finaliser registration). Which slots stay stale depends on
// the path a collection takes (it differs when the thread waits for the
// parallel markers), so a block that nothing references can survive every
// collection of one run and not of another.
[[gnu::noinline]] inline void clearStackBelowCaller() {
  volatile char area[64 * 1024];
  for (std::size_t i = 0; i < sizeof area; ++i) area[i] = 0;
}

// Full collections until finalisers have run, each on a cleared stack.
inline void collectAndFinalize() {
  for (int round = 0; round < 3; ++round) {
    clearStackBelowCaller();
    GC_gcollect();
    GC_invoke_finalizers();
  }
}

// Counts the reclaimed objects it was attached to. The count itself is never
// freed: an object may be reclaimed after the test that watched it ended.
struct ReclaimCounter {
  std::atomic<int> *count = new std::atomic<int>(0);
  static void onFinalize(void *, void *counter) { static_cast<std::atomic<int> *>(counter)->fetch_add(1); }
  void attach(void *object) { Zolv_gcRegisterFinalizer(object, &ReclaimCounter::onFinalize, count); }
  int reclaimed() const { return count->load(); }
};

// A block the collector watches, made in a frame of its own so that no copy
// of its address stays behind on the caller's stack; only the hidden key comes back.
[[gnu::noinline]] inline std::uint64_t makeWatchedBlock(ReclaimCounter &counter, void **store = nullptr) {
  void *block = Zolv_gcAlloc(64);
  counter.attach(block);
  if (store != nullptr) *store = block;
  return Zolv_gcHidePointerAsKey(block);
}

// A name unique to this process and call.
inline std::string uniqueName(const std::string &prefix) {
  static std::atomic<int> counter{0};
  return prefix + "_" + std::to_string(counter.fetch_add(1));
}

// Registers the calling test thread with the collector for its scope.
struct CollectorThreadScope {
  CollectorThreadScope() { Zolv_gcRegisterCurrentThread(); }
  ~CollectorThreadScope() { Zolv_gcUnregisterCurrentThread(); }
};

} // namespace zolv::runtime::testing
