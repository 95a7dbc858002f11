// Eight threads read one unloaded relationship at once: the loader runs once
// and every thread gets the value it stored.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gc.h>

#include "runtime/core/objects/RuntimeThreads.h"
#include "tests/unit/runtime/lib/query/RelationshipFixture.h"

namespace zolv::runtime::testing {
namespace {

TEST(EntityRelationshipConcurrency, EightThreadsFirstReadLoadsOnce) {
  // No collections while the threads run (as the other thread tests do).
  GC_disable();
  // Field maps are locked once language threads run.
  markRuntimeThreadsStarted();
  constexpr int kThreads = 8, kRounds = 50;
  loaderRecord().mode = LoaderMode::Store;
  for (int round = 0; round < kRounds; ++round) {
    loaderRecord().runs = 0;
    void *order = newOrder(round);
    zolv_data_internal_EntityRelationshipRuntime_initialize(order, "customer", false, nullptr, newLoader(), nullptr,
                                                            nullptr);
    std::atomic<int> ready{0};
    std::vector<void *> seen(kThreads, nullptr);
    std::vector<int> errors(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        CollectorThreadScope registered;
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        seen[i] = readCustomer(order);
        errors[i] = hasPendingError() ? 1 : 0;
      });
    }
    for (std::thread &thread : threads) thread.join();
    SCOPED_TRACE(round);
    EXPECT_EQ(loaderRecord().runs.load(), 1);
    void *stored = Zolv_getField_ptr(order, "_customer");
    ASSERT_NE(stored, nullptr);
    for (int i = 0; i < kThreads; ++i) {
      EXPECT_EQ(seen[i], stored) << i;
      EXPECT_EQ(errors[i], 0) << i;
    }
    EXPECT_TRUE(zolv_data_internal_EntityRelationshipRuntime_loaded(order, "customer"));
  }
  GC_enable();
}

} // namespace
} // namespace zolv::runtime::testing
