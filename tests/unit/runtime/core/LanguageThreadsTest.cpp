// Language threads, Mutex and Semaphore natives with many threads; also run
// under ThreadSanitizer with collection off. The Thread objects are runtime
// objects of classes whose run methods this binary exports under the
// compiled-method names, found by name as the runtime finds JIT code.
#include <gtest/gtest.h>

#include <gc.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/threads/LanguageThreads.h"
#include "runtime/core/threads/SyncNatives.h"
#include "runtime/core/threads/WorkerContext.h"

namespace {

constexpr int kWorkers = 8;
constexpr int kRounds = 5000;

void *sharedMutex = nullptr;
void *sharedSemaphore = nullptr;
std::int64_t guardedTotal = 0;            // only under sharedMutex
std::atomic<std::int64_t> insideBound{0};  // threads between acquire and release
std::atomic<std::int64_t> mostInside{0};
std::atomic<bool> sawSelfAsCurrent{true};
std::atomic<bool> sawWorkerContext{true};
std::atomic<bool> releaseBlocker{false};

} // namespace

extern "C" {
// Locks the shared Mutex twice per round (it is recursive) and adds to a
// plain total.
void __zolv_m_ThreadTestCounter_run(void *self) {
  if (zolv_threading_Thread__currentNative() != self) sawSelfAsCurrent = false;
  if (!zolv_threading_isWorkerContext()) sawWorkerContext = false;
  for (int round = 0; round < kRounds; ++round) {
    zolv_threading_Mutex__lockNative(sharedMutex);
    zolv_threading_Mutex__lockNative(sharedMutex);
    ++guardedTotal;
    zolv_threading_Mutex__unlockNative(sharedMutex);
    zolv_threading_Mutex__unlockNative(sharedMutex);
  }
}

// Holds one of the semaphore's permits for a moment, many times.
void __zolv_m_ThreadTestBounded_run(void *) {
  for (int round = 0; round < 200; ++round) {
    zolv_threading_Semaphore__acquireNative(sharedSemaphore);
    const std::int64_t now = ++insideBound;
    std::int64_t seen = mostInside.load();
    while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
    }
    zolv_threading_Thread__yieldNow();
    --insideBound;
    zolv_threading_Semaphore__releaseNative(sharedSemaphore);
  }
}

// Waits until the test lets it go; starts a child first, which the shutdown
// join must wait for as well.
void __zolv_m_ThreadTestBlocker_run(void *) {
  while (!releaseBlocker.load()) zolv_threading_Thread__sleepMillis(1);
}

// Leaves an error pending: the thread reports it and the process goes on.
void __zolv_m_ThreadTestFailing_run(void *) { Zolv_raise("ValueException", "left by run"); }
}

namespace zolv::runtime {
namespace {

class LanguageThreadsTest : public ::testing::Test {
protected:
  void SetUp() override {
    markRuntimeThreadsStarted();
    GC_disable();
  }
  void TearDown() override { GC_enable(); }
};

std::vector<void *> startThreads(const char *className, int count) {
  std::vector<void *> threads;
  for (int i = 0; i < count; ++i) {
    void *thread = Zolv_allocObject(className);
    Zolv_setField_i64(thread, "_id", zolv_threading_Thread__allocateIdNative());
    threads.push_back(thread);
    zolv_threading_Thread__startNative(thread);
  }
  return threads;
}

TEST_F(LanguageThreadsTest, RecursiveMutexKeepsAGuardedTotalExact) {
  sharedMutex = Zolv_allocObject("Mutex");
  guardedTotal = 0;
  for (void *thread : startThreads("ThreadTestCounter", kWorkers)) EXPECT_TRUE(zolv_threading_Thread__joinNative(thread, -1));
  zolv_threading_Mutex__lockNative(sharedMutex);
  EXPECT_EQ(guardedTotal, std::int64_t{kWorkers} * kRounds);
  zolv_threading_Mutex__unlockNative(sharedMutex);
  EXPECT_TRUE(sawSelfAsCurrent.load());
  EXPECT_TRUE(sawWorkerContext.load());
  EXPECT_EQ(zolv_threading_Thread__currentNative(), nullptr);
  EXPECT_FALSE(zolv_threading_isWorkerContext());
}

TEST_F(LanguageThreadsTest, SemaphoreBoundsConcurrency) {
  sharedSemaphore = Zolv_allocObject("Semaphore");
  zolv_threading_Semaphore__initNative(sharedSemaphore, 3);
  mostInside = 0;
  for (void *thread : startThreads("ThreadTestBounded", kWorkers)) EXPECT_TRUE(zolv_threading_Thread__joinNative(thread, -1));
  EXPECT_LE(mostInside.load(), 3);
  EXPECT_GE(mostInside.load(), 1);
}

TEST_F(LanguageThreadsTest, TimedJoinsAndTheShutdownJoin) {
  releaseBlocker = false;
  const std::int64_t before = zolv_threading_Thread__activeCountNative();
  const std::vector<void *> threads = startThreads("ThreadTestBlocker", 2);
  EXPECT_FALSE(zolv_threading_Thread__joinNative(threads[0], 0));
  EXPECT_FALSE(zolv_threading_Thread__joinNative(threads[0], 5));
  EXPECT_EQ(zolv_threading_Thread__activeCountNative(), before + 2);
  std::atomic<bool> shutdownReturned{false};
  std::thread releaser([&] {
    zolv_threading_Thread__sleepMillis(20);
    EXPECT_FALSE(shutdownReturned.load());
    releaseBlocker = true;
  });
  joinUserThreadsAtShutdown();
  shutdownReturned = true;
  releaser.join();
  EXPECT_TRUE(zolv_threading_Thread__joinNative(threads[0], 0));
  EXPECT_TRUE(zolv_threading_Thread__joinNative(threads[1], -1));
  EXPECT_EQ(zolv_threading_Thread__activeCountNative(), before);
  // Never started, or null: true at once.
  EXPECT_TRUE(zolv_threading_Thread__joinNative(Zolv_allocObject("ThreadTestBlocker"), -1));
  EXPECT_TRUE(zolv_threading_Thread__joinNative(nullptr, 0));
}

TEST_F(LanguageThreadsTest, AnErrorLeftByRunEndsTheThreadAndJoinsReturn) {
  ::testing::internal::CaptureStderr();
  for (void *thread : startThreads("ThreadTestFailing", 4)) EXPECT_TRUE(zolv_threading_Thread__joinNative(thread, -1));
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("\" ValueException: left by run\n"), std::string::npos) << report;
  EXPECT_EQ(Zolv_hasPendingError(), 0);
}

TEST_F(LanguageThreadsTest, NegativePermitsRaiseAndCreateNothing) {
  void *semaphore = Zolv_allocObject("Semaphore");
  zolv_threading_Semaphore__initNative(semaphore, -1);
  ASSERT_EQ(Zolv_hasPendingError(), 1);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "ValueException");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "permits must be >= 0");
  Zolv_clearLastErrorState();
  // A fresh semaphore has one permit: one acquire passes.
  zolv_threading_Semaphore__acquireNative(semaphore);
  zolv_threading_Semaphore__releaseNative(semaphore);
}

} // namespace
} // namespace zolv::runtime
