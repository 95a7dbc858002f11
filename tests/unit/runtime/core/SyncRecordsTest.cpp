// The registry behind Mutex objects with the collector running: records of
// collected mutexes are swept out, and a new Mutex that takes a collected
// one's address starts unlocked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/threads/SyncNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// A Mutex locked (and, unless `release`, left held by this thread) in a
// frame of its own, so that only its hidden key stays behind.
[[gnu::noinline]] std::uint64_t lockDroppedMutex(bool release) {
  void *mutex = Zolv_allocObject("Mutex");
  zolv_threading_Mutex__lockNative(mutex);
  if (release) zolv_threading_Mutex__unlockNative(mutex);
  return Zolv_gcHidePointerAsKey(mutex);
}

void dropRecentAllocations() {
  for (std::uint64_t i = 0; i < kRecentAllocationRingSize; ++i) pinRecentAllocation(reinterpret_cast<void *>(0x20000));
}

TEST(SyncRecordsTest, RecordsOfCollectedMutexesAreSweptOut) {
  // Live mutexes made first, so none of them takes a dropped one's address.
  constexpr int kLive = 4000;
  auto **live = static_cast<void **>(Zolv_gcAlloc(kLive * sizeof(void *)));
  ASSERT_NE(live, nullptr);
  for (int i = 0; i < kLive; ++i) live[i] = Zolv_allocObject("Mutex");
  const std::size_t before = syncnatives::userMutexRecordCount();
  for (int i = 0; i < 4000; ++i) lockDroppedMutex(true);
  dropRecentAllocations();
  collectAndFinalize();
  for (int i = 0; i < kLive; ++i) {
    zolv_threading_Mutex__lockNative(live[i]);
    zolv_threading_Mutex__unlockNative(live[i]);
  }
  // The live records stay; most dropped ones are gone (a stale stack word may
  // keep a few alive). Without sweeping all 8000 would stay.
  // Records left by earlier tests may be swept out too, so only the live
  // ones are sure to stay.
  const std::size_t records = syncnatives::userMutexRecordCount();
  EXPECT_GE(records, std::size_t{kLive});
  EXPECT_LT(records, before + 5000);
}

TEST(SyncRecordsTest, AMutexAtACollectedOnesAddressStartsUnlocked) {
  std::vector<std::uint64_t> held;
  for (int i = 0; i < 64; ++i) held.push_back(lockDroppedMutex(false));
  dropRecentAllocations();
  collectAndFinalize();
  std::vector<void *> fresh;
  int reused = 0;
  for (int i = 0; i < 512; ++i) {
    void *mutex = Zolv_allocObject("Mutex");
    for (std::uint64_t key : held)
      if (Zolv_gcRevealPointerFromKey(key) == mutex) ++reused;
    fresh.push_back(mutex);
  }
  if (reused == 0) GTEST_SKIP() << "the collector reused no address of a dropped Mutex";
  // Another thread locks each new Mutex; one that inherited the held record
  // of a collected Mutex would block it for good.
  std::atomic<std::size_t> done{0};
  std::thread other([&] {
    for (void *mutex : fresh) {
      zolv_threading_Mutex__lockNative(mutex);
      zolv_threading_Mutex__unlockNative(mutex);
      done.fetch_add(1);
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (done.load() < fresh.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::size_t reached = done.load();
  // Release whatever this thread holds so the other thread can end.
  while (done.load() < fresh.size()) {
    zolv_threading_Mutex__unlockNative(fresh[done.load()]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  other.join();
  EXPECT_EQ(reached, fresh.size()) << reused << " addresses reused";
}

} // namespace
} // namespace zolv::runtime::testing
