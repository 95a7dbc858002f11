// Helpers of the runtime tests: collections with finalisers run, probes that
// tell whether an object was reclaimed, work done on a thread that ends before
// the collection, names no other test registers, and collector registration
// of test threads.
#pragma once

#include <gc.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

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

// A page of ordinary heap memory: the collector does not scan it unless it is
// registered, so a block address kept there keeps nothing alive.
struct UnscannedPage {
  void **words = static_cast<void **>(std::aligned_alloc(4096, 4096));
  UnscannedPage() { std::memset(static_cast<void *>(words), 0, 4096); }
  ~UnscannedPage() { std::free(static_cast<void *>(words)); }
  UnscannedPage(const UnscannedPage &) = delete;
  UnscannedPage &operator=(const UnscannedPage &) = delete;
};

// Counts the reclaimed objects it was attached to. The count itself is never
// freed: an object may be reclaimed after the test that watched it ended.
struct ReclaimCounter {
  std::atomic<int> *count = new std::atomic<int>(0);
  static void onFinalize(void *, void *counter) { static_cast<std::atomic<int> *>(counter)->fetch_add(1); }
  void attach(void *object) { Zolv_gcRegisterFinalizer(object, &ReclaimCounter::onFinalize, count); }
  int reclaimed() const { return count->load(); }
};

// Runs `work` on a thread of its own, registered with the collector, and
// gives back what it returned once that thread has ended. The collector scans
// stacks and registers conservatively, and which stale copies of an address a
// thread keeps there depends on the compiler, the processor and the path the
// work took; those of the work end with its thread, and so does the thread's
// ring of recent allocations. A collection made after this returns finds
// only what the work left reachable by other means (and what the collector's
// own data names: kBlocksTheCollectorMayKeep), so a test that asserts that
// something was reclaimed makes it (and reads its address) in here. The
// result must hold no address in the clear: a hidden key, a count, a flag.
template <class Work> auto onThreadOfItsOwn(Work &&work) -> std::invoke_result_t<Work &> {
  using Result = std::invoke_result_t<Work &>;
  Zolv_gcAllowThreads();
  // The thread's registration is undone when it ends, after the thread's
  // ring has been freed.
  if constexpr (std::is_void_v<Result>) {
    std::thread([&work] {
      Zolv_gcRegisterCurrentThread();
      work();
    }).join();
  } else {
    std::optional<Result> result;
    std::thread([&work, &result] {
      Zolv_gcRegisterCurrentThread();
      result.emplace(work());
    }).join();
    return std::move(*result);
  }
}

// A thread of the test's own that runs work on request, registered with the
// collector while the work runs, and leaves the collector in between: while
// it waits for the next work its stack and registers are not scanned, so a
// collection made then finds only what the thread keeps in rooted memory
// (its ring of recent allocations, its pending error, its call frames), never
// a stale copy of an address that the work left behind.
class ParkedThread {
public:
  ParkedThread() : thread_([this] { serve(); }) {}
  ~ParkedThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  ParkedThread(const ParkedThread &) = delete;
  ParkedThread &operator=(const ParkedThread &) = delete;

  // Runs `work` on the thread and gives back its result once the thread has
  // left the collector again. The result must hold no address in the clear.
  template <class Work> auto run(Work &&work) -> std::invoke_result_t<Work &> {
    using Result = std::invoke_result_t<Work &>;
    if constexpr (std::is_void_v<Result>) {
      runHere([&work] { work(); });
    } else {
      std::optional<Result> result;
      runHere([&work, &result] { result.emplace(work()); });
      return std::move(*result);
    }
  }

private:
  void runHere(std::function<void()> work) {
    Zolv_gcAllowThreads();
    std::unique_lock lock(mutex_);
    work_ = std::move(work);
    wake_.notify_all();
    done_.wait(lock, [this] { return !work_; });
  }
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || work_; });
      if (!work_) return;
      Zolv_gcRegisterCurrentThread();
      work_();
      Zolv_gcUnregisterCurrentThread();
      work_ = nullptr;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> work_;
  bool stopping_ = false;
  std::thread thread_;
};

// The collector scans its own static data too, and one of its words, the
// address at which it asks the system for the next piece of its heap, names
// the start of the piece mapped before the latest when the system put the
// latest below it. The block there (often the large block that made the heap
// grow) stays reachable however well the test dropped it, so a test that
// counts the blocks reclaimed lets this many stay.
inline constexpr int kBlocksTheCollectorMayKeep = 1;

// A block the collector watches, made on a thread of its own, so that only
// what `store` names (when given) refers to it; only the hidden key comes back.
inline std::uint64_t makeWatchedBlock(ReclaimCounter &counter, void **store = nullptr) {
  return onThreadOfItsOwn([&counter, store] {
    void *block = Zolv_gcAlloc(64);
    counter.attach(block);
    if (store != nullptr) *store = block;
    return Zolv_gcHidePointerAsKey(block);
  });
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
