#include <gtest/gtest.h>

#include <gc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime {
namespace {

using testing::collectAndFinalize;
using testing::makeWatchedBlock;
using testing::ReclaimCounter;
using testing::UnscannedPage;

TEST(GcFrontTest, TheLargeBlockAdviceIsNotPrintedOtherWarningsAre) {
  Zolv_gcInitialize();
  GC_warn_proc warn = GC_get_warn_proc();
  ASSERT_NE(warn, nullptr);
  char advice[] = "GC Warning: Repeated allocation of very large block (appr. size %ld):\n"
                  "\tMay lead to memory leak and poor GC performance\n";
  char other[] = "GC Warning: Failed to expand heap by %ld KiB\n";
  ::testing::internal::CaptureStderr();
  warn(advice, 1048576);
  warn(other, 64);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "GC Warning: Failed to expand heap by 64 KiB\n");
}

TEST(GcFrontTest, EmptyAllocationsAreUsableOneByteBlocks) {
  for (void *block : {Zolv_gcAlloc(0), Zolv_gcAllocAtomic(0)}) {
    ASSERT_NE(block, nullptr);
    EXPECT_GE(gcBlockCapacity(block), 1u);
    static_cast<char *>(block)[0] = 'x';
  }
}

TEST(GcFrontTest, StringCopiesHoldTheirBytesAndTheNul) {
  struct Case {
    const char *text;
    std::uint64_t capacity;  // bytes + 1
  };
  const Case cases[] = {{nullptr, 1}, {"", 1}, {"\xc3\xa9", 3}, {"0123456789", 11}, {"a\xe2\x82\xac", 5}};
  for (const Case &c : cases) {
    char *text = Zolv_gcDuplicateCString(c.text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text == nullptr ? "" : c.text);
    // The collector rounds blocks up to its 16-byte granules.
    EXPECT_GE(gcBlockCapacity(text), c.capacity) << (c.text ? c.text : "null");
    EXPECT_LT(gcBlockCapacity(text), c.capacity + 16) << (c.text ? c.text : "null");
  }
  EXPECT_THROW(gcAllocStringBuffer(~std::uint64_t{0}, 0), std::bad_alloc);
  EXPECT_THROW(gcAllocStringBuffer(1, std::uint64_t{1} << 62), std::bad_alloc);
}

TEST(GcFrontTest, BlockCapacityIsZeroOffTheStartOfABlock) {
  char *block = static_cast<char *>(Zolv_gcAlloc(64));
  int onTheStack = 0;
  EXPECT_GE(gcBlockCapacity(block), 64u);
  EXPECT_EQ(gcBlockCapacity(block + 8), 0u);
  EXPECT_EQ(gcBlockCapacity(&onTheStack), 0u);
  EXPECT_EQ(gcBlockCapacity(nullptr), 0u);
}

TEST(GcFrontTest, RootSlotsAreCountedOncePerSlotAndRegisterTheirPage) {
  ReclaimCounter counter;
  UnscannedPage page;
  void **first = page.words;
  void **second = page.words + 8;
  Zolv_gcRegisterRootSlot(first);
  Zolv_gcRegisterRootSlot(first);
  Zolv_gcRegisterRootSlot(second);
  makeWatchedBlock(counter, first);
  makeWatchedBlock(counter, second);
  Zolv_gcUnregisterRootSlot(page.words + 16);  // never registered: changes nothing
  collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 0);

  // One unregistration removes the doubly registered slot; the page stays a
  // root range (every word of it is scanned) while the second slot is on it.
  Zolv_gcUnregisterRootSlot(first);
  collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 0);

  Zolv_gcUnregisterRootSlot(second);
  collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 2);
}

TEST(GcFrontTest, JitRootScopesOwnTheSlotsRegisteredWhileCurrent) {
  ReclaimCounter scoped;
  ReclaimCounter unscoped;
  ReclaimCounter detached;
  UnscannedPage scopePage;
  UnscannedPage loosePage;
  UnscannedPage detachedPage;
  int scopeKey = 0;

  void *previous = Zolv_gcEnterJitRootScope(&scopeKey);
  EXPECT_EQ(previous, nullptr);
  Zolv_gcRegisterJitRootSlot(scopePage.words);
  makeWatchedBlock(scoped, scopePage.words);
  Zolv_gcRegisterJitRootSlot(detachedPage.words);
  makeWatchedBlock(detached, detachedPage.words);
  Zolv_gcRestoreJitRootScope(previous);
  // Registered with no current scope: a root of no scope.
  Zolv_gcRegisterJitRootSlot(loosePage.words);
  makeWatchedBlock(unscoped, loosePage.words);
  // Unregistered directly: the scope skips it later.
  Zolv_gcUnregisterRootSlot(detachedPage.words);
  collectAndFinalize();
  EXPECT_EQ(scoped.reclaimed(), 0);
  EXPECT_EQ(unscoped.reclaimed(), 0);
  EXPECT_EQ(detached.reclaimed(), 1);

  int otherKey = 0;
  Zolv_gcUnregisterJitRootScope(&otherKey);  // recorded nothing: no change
  Zolv_gcUnregisterJitRootScope(nullptr);
  collectAndFinalize();
  EXPECT_EQ(scoped.reclaimed(), 0);

  Zolv_gcUnregisterJitRootScope(&scopeKey);
  collectAndFinalize();
  EXPECT_EQ(scoped.reclaimed(), 1);
  EXPECT_EQ(unscoped.reclaimed(), 0);
  Zolv_gcUnregisterRootSlot(loosePage.words);
  collectAndFinalize();
  EXPECT_EQ(unscoped.reclaimed(), 1);
}

TEST(GcFrontTest, ASlotRegisteredAgainAfterItWasRemovedIsARootAgain) {
  // Generated code registers a global's slot before every store; a thread
  // skips registrations it already made, but never one undone since.
  ReclaimCounter counter;
  UnscannedPage page;
  void **slot = page.words;
  int scopeKey = 0;

  void *previous = Zolv_gcEnterJitRootScope(&scopeKey);
  Zolv_gcRegisterJitRootSlot(slot);
  Zolv_gcRestoreJitRootScope(previous);
  Zolv_gcUnregisterJitRootScope(&scopeKey);
  previous = Zolv_gcEnterJitRootScope(&scopeKey);
  Zolv_gcRegisterJitRootSlot(slot);  // the scope was dropped: registers again
  Zolv_gcRestoreJitRootScope(previous);
  makeWatchedBlock(counter, slot);
  collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 0);

  Zolv_gcUnregisterRootSlot(slot);
  Zolv_gcRegisterJitRootSlot(slot);  // removed directly: registers again
  collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 0);

  // Registered with no scope and then under one: the scope owns it too, and
  // dropping the scope removes it.
  previous = Zolv_gcEnterJitRootScope(&scopeKey);
  Zolv_gcRegisterJitRootSlot(slot);
  Zolv_gcRestoreJitRootScope(previous);
  Zolv_gcUnregisterJitRootScope(&scopeKey);
  collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 1);
}

TEST(GcFrontTest, RootRangesKeepWhatTheyCover) {
  ReclaimCounter counter;
  UnscannedPage page;
  Zolv_gcRegisterRootRange(page.words, 4096);
  Zolv_gcRegisterRootRange(nullptr, 8);
  Zolv_gcRegisterRootRange(page.words, 0);
  makeWatchedBlock(counter, page.words + 100);
  collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 0);
  Zolv_gcUnregisterRootRange(page.words, 4096);
  collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 1);
}

TEST(GcFrontTest, DisappearingLinksAreClearedWhenTheirObjectGoes) {
  EXPECT_EQ(Zolv_gcRegisterDisappearingLink(nullptr), 0);
  UnscannedPage page;
  EXPECT_EQ(Zolv_gcRegisterDisappearingLink(page.words), 0);  // holds null

  ReclaimCounter counter;
  makeWatchedBlock(counter, page.words);
  EXPECT_EQ(Zolv_gcRegisterDisappearingLink(page.words), 1);
  collectAndFinalize();
  EXPECT_EQ(page.words[0], nullptr);

  makeWatchedBlock(counter, page.words + 1);
  EXPECT_EQ(Zolv_gcRegisterDisappearingLink(page.words + 1), 1);
  EXPECT_EQ(Zolv_gcUnregisterDisappearingLink(page.words + 1), 1);
  EXPECT_EQ(Zolv_gcUnregisterDisappearingLink(page.words + 1), 0);
  EXPECT_EQ(Zolv_gcUnregisterDisappearingLink(nullptr), 0);
}

TEST(GcFrontTest, HiddenKeysAreTheComplementOfTheAddress) {
  int value = 0;
  EXPECT_EQ(Zolv_gcRevealPointerFromKey(Zolv_gcHidePointerAsKey(&value)), &value);
  EXPECT_EQ(Zolv_gcHidePointerAsKey(nullptr), ~std::uint64_t{0});
  EXPECT_EQ(Zolv_gcIsAvailable(), 1);
}

TEST(GcFrontTest, ThreadsRegisterOnceAndUndoOnlyTheirOwnRegistration) {
  // The initialising thread was registered by the collector itself.
  EXPECT_EQ(Zolv_gcRegisterCurrentThread(), 0);
  Zolv_gcUnregisterCurrentThread();
  std::int32_t first = -1;
  std::int32_t second = -1;
  std::thread worker([&] {
    first = Zolv_gcRegisterCurrentThread();
    second = Zolv_gcRegisterCurrentThread();
    void *block = Zolv_gcAlloc(32);
    EXPECT_NE(block, nullptr);
    Zolv_gcUnregisterCurrentThread();
  });
  worker.join();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  // The main thread still allocates and collects: it was never unregistered.
  EXPECT_NE(Zolv_gcAlloc(16), nullptr);
  Zolv_gcCollect();
}

[[gnu::noinline]] std::uint64_t pinWatchedBlock(ReclaimCounter &counter) {
  void *block = Zolv_gcAlloc(64);
  counter.attach(block);
  pinRecentAllocation(block);
  return Zolv_gcHidePointerAsKey(block);
}

// Whether the ring slot holds the hidden block, compared in a frame of its own
// so that no copy of the block's address stays in the test's frame (an
// unoptimised build keeps every temporary there).
[[gnu::noinline]] bool slotHoldsBlock(std::uint64_t slot, std::uint64_t key) {
  return recentAllocationSlot(slot) == Zolv_gcRevealPointerFromKey(key);
}

// In a fresh process (its main initialised the collector) nothing has been
// collected yet: the initialisation itself collects nothing.
TEST(GcFrontTest, InitialisationCollectsNothing) {
  EXPECT_EXIT(std::exit(static_cast<int>(GC_get_gc_no())), ::testing::ExitedWithCode(0), "");
}

// Each case runs in a fresh process whose collector starts with three markers
// (GC_MARKERS=3: the collector's own variable): once they run, the
// collector's parallel count is the markers beside the initiating thread, 2.
// The child's exit code is that count.
TEST(GcFrontTest, ParallelMarkersStartWithASecondThreadOrAfterTheFirstCollection) {
  struct Case {
    const char *name;
    void (*work)();
    int parallel;
  };
  const Case cases[] = {
      {"small allocations only", [] { for (int i = 0; i < 100; ++i) Zolv_gcAlloc(64); }, 0},
      {"a collection, no allocation after it", [] { Zolv_gcCollect(); }, 0},
      {"an allocation after a collection",
       [] {
         Zolv_gcCollect();
         Zolv_gcAlloc(16);
       },
       2},
      {"a thread registered",
       [] {
         std::thread([] {
           Zolv_gcRegisterCurrentThread();
           Zolv_gcUnregisterCurrentThread();
         }).join();
       },
       2},
      {"threads allowed", [] { Zolv_gcAllowThreads(); }, 2},
  };
  const char *saved = std::getenv("GC_MARKERS");
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("GC_MARKERS", "3", 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          c.work();
          std::exit(GC_get_parallel());
        },
        ::testing::ExitedWithCode(c.parallel), "");
  }
  // Without the variable: two markers (one beside the initiating thread),
  // or one on a single core.
  ::unsetenv("GC_MARKERS");
  const int expected = std::min(2u, std::max(1u, std::thread::hardware_concurrency())) - 1;
  EXPECT_EXIT(
      {
        Zolv_gcAllowThreads();
        std::exit(GC_get_parallel());
      },
      ::testing::ExitedWithCode(expected), "");
  if (saved != nullptr) {
    ::setenv("GC_MARKERS", previous.c_str(), 1);
  }
}

// The initialising thread, inside the collector (growing its heap), lets a
// second thread make its first call into the collector and waits up to
// 300 ms for that call to return.
std::atomic<bool> collectorHeld{false};
std::atomic<bool> secondThreadMayCall{false};
std::atomic<bool> secondThreadCalled{false};
std::atomic<bool> secondThreadCalledWhileHeld{false};
void GC_CALLBACK holdTheCollector(GC_word) {
  if (collectorHeld.exchange(true)) return;
  secondThreadMayCall.store(true);
  for (int waited = 0; waited < 300 && !secondThreadCalled.load(); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  secondThreadCalledWhileHeld.store(secondThreadCalled.load());
}

// Until threads are allowed the collector takes no lock: a second thread's
// first call (whatever it is) waits until the initialising thread is out of
// the collector before turning the lock on, and never works beside it. Each
// case is a fresh process (its main initialised the collector and allowed no
// threads); exit code 3 when the call waited, 5 when it went through while
// the initialising thread was inside, 6 when the heap never grew.
TEST(GcFrontTest, ASecondThreadsFirstCallWaitsUntilTheInitialisingThreadIsOutOfTheCollector) {
  struct Case {
    const char *name;
    void (*firstCall)();
  };
  const Case cases[] = {
      {"registration", [] { Zolv_gcRegisterCurrentThread(); }},
      {"a small block, unregistered", [] { static_cast<char *>(Zolv_gcAlloc(48))[0] = 1; }},
      {"a text, unregistered", [] { static_cast<char *>(Zolv_gcAllocAtomic(24))[0] = 1; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          ::alarm(20);
          GC_disable();
          Zolv_gcAlloc(16);
          GC_set_on_heap_resize(&holdTheCollector);
          std::thread second([&c] {
            while (!secondThreadMayCall.load()) std::this_thread::yield();
            c.firstCall();
            secondThreadCalled.store(true);
            Zolv_gcUnregisterCurrentThread();
          });
          for (int block = 0; block < 64 && !collectorHeld.load(); ++block) Zolv_gcAlloc(std::uint64_t{4} << 20);
          secondThreadMayCall.store(true);
          second.join();
          if (!collectorHeld.load()) std::exit(6);
          std::exit(secondThreadCalledWhileHeld.load() ? 5 : secondThreadCalled.load() ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
  }
}

// Blocks pinned one after another stay through 8,191 further pins of the
// first and go as later pins take their slots. The ring is that of a thread
// of the test's own, which is parked while the collections run.
TEST(GcFrontTest, ThePinRingKeepsTheLast8192PinsOfAThread) {
  constexpr int kBlocks = 32;
  ReclaimCounter counter;
  testing::ParkedThread thread;
  auto *filler = reinterpret_cast<void *>(std::uintptr_t{0x20000});
  thread.run([] {
    const std::uint64_t before = recentAllocationCount();
    pinRecentAllocation(nullptr);
    EXPECT_EQ(recentAllocationCount(), before);
  });
  const std::uint64_t pinnedAt = thread.run([&] {
    const std::uint64_t at = recentAllocationCount();
    const std::uint64_t key = pinWatchedBlock(counter);
    for (int i = 1; i < kBlocks; ++i) pinWatchedBlock(counter);
    for (std::uint64_t i = kBlocks; i < kRecentAllocationRingSize; ++i) pinRecentAllocation(filler);
    EXPECT_TRUE(slotHoldsBlock(at, key));
    return at;
  });
  collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 0);

  thread.run([&] {
    pinRecentAllocation(filler);  // the 8,192nd further pin takes the first one's slot
    EXPECT_EQ(recentAllocationSlot(pinnedAt), filler);
    pinRecentAllocationTimes(filler, kBlocks - 1);  // and the others' slots
  });
  collectAndFinalize();
  EXPECT_GE(counter.reclaimed(), kBlocks - testing::kBlocksTheCollectorMayKeep);
}

// Pinning a value many times over counts as that many pins: a value pinned
// before stays for 8,191 of them and leaves with the 8,192nd, and more pins
// than the ring holds leave only the repeated value.
TEST(GcFrontTest, RepeatedPinsTurnTheRingOverAsSinglePins) {
  auto *first = reinterpret_cast<void *>(std::uintptr_t{0x30000});
  auto *repeated = reinterpret_cast<void *>(std::uintptr_t{0x40000});
  auto *flood = reinterpret_cast<void *>(std::uintptr_t{0x50000});
  pinRecentAllocation(first);
  const std::uint64_t firstAt = recentAllocationCount() - 1;
  pinRecentAllocationTimes(repeated, 0);
  pinRecentAllocationTimes(nullptr, 5);
  EXPECT_EQ(recentAllocationCount(), firstAt + 1);
  pinRecentAllocationTimes(repeated, kRecentAllocationRingSize - 1);
  EXPECT_EQ(recentAllocationCount(), firstAt + kRecentAllocationRingSize);
  EXPECT_EQ(recentAllocationSlot(firstAt), first);
  EXPECT_EQ(recentAllocationSlot(firstAt + 1), repeated);
  EXPECT_EQ(recentAllocationSlot(firstAt - 1), repeated);
  pinRecentAllocationTimes(repeated, 1);
  EXPECT_EQ(recentAllocationSlot(firstAt), repeated);
  pinRecentAllocationTimes(flood, 2 * kRecentAllocationRingSize + 3);
  EXPECT_EQ(recentAllocationCount(), firstAt + 3 * kRecentAllocationRingSize + 4);
  for (std::uint64_t i = 0; i < kRecentAllocationRingSize; ++i) ASSERT_EQ(recentAllocationSlot(i), flood) << i;
}

// A large block pins itself once per 4,096 bytes, a smaller one not at all,
// so dropped large results leave the ring after some megabytes of later
// large blocks instead of after 8,192 later values.
TEST(GcFrontTest, LargeBlocksPinByTheirSize) {
  auto *block = reinterpret_cast<void *>(std::uintptr_t{0x60000});
  const std::uint64_t start = recentAllocationCount();
  pinRecentAllocationBytes(block, kRecentAllocationPinBytes - 1);
  pinRecentAllocationBytes(nullptr, 10 * kRecentAllocationPinBytes);
  EXPECT_EQ(recentAllocationCount(), start);
  pinRecentAllocationBytes(block, 3 * kRecentAllocationPinBytes + 5);
  EXPECT_EQ(recentAllocationCount(), start + 3);
  for (std::uint64_t i = start; i < start + 3; ++i) EXPECT_EQ(recentAllocationSlot(i), block) << i;
  // 80 MB of numbers turn the whole ring over.
  auto *array = reinterpret_cast<void *>(std::uintptr_t{0x70000});
  pinRecentAllocationBytes(array, 80'000'000);
  for (std::uint64_t i = 0; i < kRecentAllocationRingSize; ++i) ASSERT_EQ(recentAllocationSlot(i), array) << i;
  EXPECT_EQ(kRecentAllocationPinBytes, 4096u);
}

TEST(GcFrontTest, ATextThatBeginsWithTheObjectTagIsNoObject) {
  // The tag's bytes in memory order, followed by more text.
  const std::string forged = std::string("1JBOVLOZ") + std::string(40, 'x');
  char *collected = newRuntimeString(forged);
  char *outside = static_cast<char *>(std::malloc(forged.size() + 1));
  std::memcpy(outside, forged.c_str(), forged.size() + 1);
  for (char *text : {collected, outside}) {
    EXPECT_FALSE(isRuntimeObject(text));
    EXPECT_STREQ(Zolv_objectTypeName(text), "String");
    EXPECT_EQ(Zolv_getField_ptr(text, "fields"), nullptr);
    Zolv_setField_i64(text, "x", 7);
    EXPECT_EQ(std::string(text), forged);
  }
  std::free(outside);
  EXPECT_TRUE(isRuntimeObject(Zolv_allocObject("Plain")));
}

// Each thread remembers the blocks it found to be objects until the next
// collection or explicit free. A block freed and handed out again as text
// (pointer-free, at the same address) is no object any more, however many
// times the old block was found to be one.
TEST(GcFrontTest, ABlockFoundToBeAnObjectIsAskedAgainOnceFreed) {
  constexpr std::size_t kBlockBytes = 3 * 4096;  // a block of whole pages
  auto forgeObject = [](void *block) {
    std::memset(block, 0, sizeof(RuntimeObject));
    static_cast<RuntimeObject *>(block)->tag = kRuntimeObjectTag;
  };
  // The collector joins freed pages with free neighbours, so the next block
  // of that size may start a page earlier than the one freed (when the page
  // before it was free). That block is freed again and the round repeats from
  // the joined pages, whose first block then comes back at its own address.
  bool reused = false;
  for (int round = 0; round < 16 && !reused; ++round) {
    void *scanned = Zolv_gcAlloc(kBlockBytes);
    forgeObject(scanned);
    for (int pass = 0; pass < 3; ++pass) EXPECT_TRUE(isRuntimeObject(scanned)) << "pass " << pass;
    Zolv_gcFree(scanned);

    void *text = Zolv_gcAllocAtomic(kBlockBytes);
    if (text != scanned) {
      Zolv_gcFree(text);
      continue;
    }
    reused = true;
    forgeObject(text);
    EXPECT_FALSE(isRuntimeObject(text));
    EXPECT_STREQ(Zolv_objectTypeName(text), "String");
  }
  EXPECT_TRUE(reused) << "the freed block was never handed out again at its own address";
}

// Objects and texts met in turn, more of them than the table has slots, each
// keep their own answer, before and after a collection.
TEST(GcFrontTest, ManyObjectsAndTextsMetInTurnKeepTheirAnswers) {
  constexpr int kCount = 600;
  void **kept = static_cast<void **>(gcAllocRooted(2 * kCount * sizeof(void *)));
  const std::string forged = std::string("1JBOVLOZ") + std::string(120, 'y');
  for (int i = 0; i < kCount; ++i) {
    kept[2 * i] = Zolv_allocObject("Plain");
    kept[2 * i + 1] = newRuntimeString(forged);
  }
  for (int round = 0; round < 2; ++round) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < 2 * kCount; ++i)
        ASSERT_EQ(isRuntimeObject(kept[i]), i % 2 == 0) << "round " << round << ", pass " << pass << ", value " << i;
    }
    collectAndFinalize();
  }
  gcFreeRooted(kept);
}

// Fills `count` scanned blocks of the table's sizes, in turn, into `kept`
// (rooted), checking each comes cleared, with collections in between; each
// block is stamped with its number in every word but the second, which holds
// the only reference to a small block stamped with the number's complement.
// Every other block of a size comes from the collector's own allocation,
// which takes whatever blocks of that size the collector holds free.
constexpr std::uint64_t kStampedBlockSizes[] = {0, 1, 8, 16, 17, 48, 112, 113, 200, 384, 511, 512, 513, 1000};
std::size_t stampedWords(std::size_t i) {
  return std::max<std::uint64_t>(kStampedBlockSizes[i % std::size(kStampedBlockSizes)], 8) / 8;
}

void fillStampedBlocks(void **kept, std::size_t first, std::size_t count) {
  const auto &kSizes = kStampedBlockSizes;
  for (std::size_t i = first; i < first + count; ++i) {
    const std::uint64_t size = kSizes[i % std::size(kSizes)];
    const bool direct = (i / std::size(kSizes)) % 2 == 1;
    auto *block = static_cast<std::uint64_t *>(direct ? GC_MALLOC(size == 0 ? 1 : size) : Zolv_gcAlloc(size));
    ASSERT_NE(block, nullptr);
    ASSERT_GE(gcBlockCapacity(block), size);
    const std::size_t words = stampedWords(i);
    for (std::size_t w = 0; w < words; ++w) ASSERT_EQ(block[w], 0u) << "block " << i << " of " << size << " bytes";
    for (std::size_t w = 0; w < words; ++w) block[w] = i;
    if (words > 1) {
      auto *child = static_cast<std::uint64_t *>(Zolv_gcAlloc(16));
      ASSERT_NE(child, nullptr);
      child[0] = ~std::uint64_t{i};
      block[1] = reinterpret_cast<std::uint64_t>(child);
    }
    kept[i] = block;
    if (i % 700 == 0) GC_gcollect();
  }
}

// Small scanned blocks come from each thread's own runs of blocks: a block
// still waiting in a run survives collections and is handed out once,
// cleared; a thread that ends leaves its blocks to the others.
TEST(GcFrontTest, SmallBlocksAreHandedOutOnceClearedAcrossCollectionsAndThreads) {
  constexpr std::size_t kPerThread = 6000;
  constexpr std::size_t kThreads = 4;
  constexpr std::size_t kTotal = kPerThread * (kThreads + 1);
  void **kept = static_cast<void **>(gcAllocRooted(kTotal * sizeof(void *)));
  std::memset(static_cast<void *>(kept), 0, kTotal * sizeof(void *));
  fillStampedBlocks(kept, 0, kPerThread / 2);
  std::vector<std::thread> workers;
  for (std::size_t t = 1; t <= kThreads; ++t)
    workers.emplace_back([kept, t] {
      testing::CollectorThreadScope scope;
      fillStampedBlocks(kept, t * kPerThread, kPerThread);
    });
  for (std::thread &worker : workers) worker.join();
  fillStampedBlocks(kept, kPerThread / 2, kPerThread / 2);
  collectAndFinalize();

  std::unordered_set<void *> distinct;
  for (std::size_t i = 0; i < kTotal; ++i) {
    ASSERT_NE(kept[i], nullptr) << i;
    EXPECT_TRUE(distinct.insert(kept[i]).second) << "block " << i << " was handed out twice";
    const auto *block = static_cast<const std::uint64_t *>(kept[i]);
    EXPECT_EQ(block[0], i) << "block " << i << " was overwritten";
    if (stampedWords(i) > 1) {
      const auto *child = reinterpret_cast<const std::uint64_t *>(block[1]);
      EXPECT_EQ(child[0], ~std::uint64_t{i}) << "the block that block " << i << " held was reclaimed";
      EXPECT_TRUE(distinct.insert(const_cast<std::uint64_t *>(child)).second) << "child " << i << " was handed out twice";
    }
  }
  gcFreeRooted(kept);
}

// Blocks made one after another lie at rising addresses inside each run the
// collector hands over, so a loop that walks objects in the order they were
// made walks memory upwards. Object blocks and small scanned blocks of a
// few sizes, on a thread of their own (a fresh run of each list): all but
// the steps from one heap block to the next rise.
TEST(GcFrontTest, BlocksMadeOneAfterAnotherLieAtRisingAddresses) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
  GTEST_SKIP() << "under ThreadSanitizer every block comes from the collector itself";
#endif
#endif
  struct Case {
    const char *name;
    bool objectBlock;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"object blocks of 80 bytes", true, 80}, {"object blocks of 48 bytes", true, 48},
      {"object blocks of 160 bytes", true, 160}, {"scanned blocks of 32 bytes", false, 32},
      {"scanned blocks of 96 bytes", false, 96},
  };
  for (const Case &c : cases) {
    constexpr std::size_t kBlocks = 3000;
    std::vector<std::uintptr_t> addresses;
    std::thread worker([&] {
      testing::CollectorThreadScope scope;
      for (std::size_t i = 0; i < kBlocks; ++i) {
        std::uint64_t usable = 0;
        void *block = c.objectBlock ? gcAllocObjectBlock(c.size, usable) : Zolv_gcAlloc(c.size);
        addresses.push_back(reinterpret_cast<std::uintptr_t>(block));
      }
    });
    worker.join();
    std::size_t rising = 0;
    for (std::size_t i = 1; i < addresses.size(); ++i) rising += addresses[i] > addresses[i - 1] ? 1 : 0;
    // A heap block of 4 KiB holds at least 25 blocks of 160 bytes: at most
    // one step in 25 goes elsewhere.
    EXPECT_GE(rising * 25, (addresses.size() - 1) * 24) << c.name << ": " << rising << " of "
                                                         << addresses.size() - 1 << " steps rise";
  }
}

// A prefix-scanned block keeps alive what the words after its header refer
// to up to its length word, and nothing past it; a length beyond the block's
// end scans the block and stops there. Blocks of a few words come from free
// lists, large ones are pages of their own. Watched blocks sit at the first
// word, at the last word inside the length, at the first word past it and
// at the block's last word.
TEST(GcFrontTest, PrefixScannedBlocksKeepWhatTheirScannedWordsReferTo) {
  struct Case {
    const char *name;
    std::uint64_t words;       // after the header
    std::uint64_t lengthBytes; // the length word
  };
  const Case cases[] = {
      {"small, nothing scanned", 6, 0},         {"small, half scanned", 6, 24},
      {"small, all scanned", 6, 48},            {"small, length past the end", 6, std::uint64_t{1} << 40},
      {"small, length not a whole word", 6, 20}, {"large, nothing scanned", 40000, 0},
      {"large, part scanned", 40000, 8 * 25000}, {"large, length past the end", 40000, ~std::uint64_t{0}},
  };
  static void **block = nullptr;
  Zolv_gcRegisterRootSlot(static_cast<void *>(&block));
  for (const Case &c : cases) {
    block = static_cast<void **>(gcAllocPrefixScanned(kPrefixScannedHeaderBytes + 8 * c.words));
    ASSERT_NE(block, nullptr) << c.name;
    EXPECT_EQ(reinterpret_cast<std::uint64_t *>(block)[0], 0u) << c.name;
    void **words = block + kPrefixScannedHeaderBytes / sizeof(void *);
    std::fill(words, words + c.words, nullptr);
    reinterpret_cast<std::uint64_t *>(block)[0] = c.lengthBytes;
    // Whole words below the length are scanned (python3: min(length, 8 * words) // 8).
    const std::uint64_t scanned = std::min(c.lengthBytes, 8 * c.words) / 8;
    std::vector<std::uint64_t> places = {0, c.words - 1};
    if (scanned > 0) places.push_back(scanned - 1);
    if (scanned < c.words) places.push_back(scanned);
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    ReclaimCounter counter;
    int kept = 0;
    for (std::uint64_t place : places) {
      makeWatchedBlock(counter, words + place);
      if (place < scanned) ++kept;
    }
    collectAndFinalize();
    EXPECT_EQ(counter.reclaimed(), static_cast<int>(places.size()) - kept) << c.name;
    block = nullptr;
  }
  Zolv_gcUnregisterRootSlot(static_cast<void *>(&block));
}

// An object block keeps alive what its words refer to only once its first
// word is the object tag; before that only the first word (the link of a
// thread's list) is followed, whatever the others hold. Of a tagged block
// the record's pointer words and the fixed slots are followed, not the rest
// of the block, which no object writes. Words that point into the block
// itself need no marking and keep it no less alive. Small blocks come from
// the thread's lists, large ones from the collector.
TEST(GcFrontTest, ObjectBlocksKeepWhatTheirWordsReferToOnceTagged) {
  struct Case {
    const char *name;
    std::uint64_t bytes;
    bool tagged;
    bool watchedFirstWord; // untagged: the first word refers to a watched block
    int kept;              // of the watched blocks
  };
  const Case cases[] = {
      {"small, tagged", 304, true, false, 2},
      {"small, untagged", 304, false, false, 0},
      {"small, untagged, first word a link", 304, false, true, 1},
      {"large, tagged", 6000, true, false, 2},
      {"large, untagged", 6000, false, false, 0},
  };
  static void **block = nullptr;
  Zolv_gcRegisterRootSlot(static_cast<void *>(&block));
  constexpr std::size_t kPointerWord = offsetof(RuntimeObject, sideWord) / sizeof(void *);
  for (const Case &c : cases) {
    std::uint64_t usable = 0;
    block = static_cast<void **>(gcAllocObjectBlock(c.bytes, usable));
    ASSERT_NE(block, nullptr) << c.name;
    EXPECT_EQ(block[0], nullptr) << c.name;
    ASSERT_GE(usable, c.bytes) << c.name;
    const std::uint64_t words = usable / sizeof(void *);
    std::fill(block + 1, block + words, nullptr);
    // Interior words of the block's own: one in the record, and one at its end.
    block[words - 2] = block + 2;
    ReclaimCounter counter;
    // A pointer word of the record, a pointer slot's value word (the block
    // holds one slot: its value word at 32, its kind the byte at 16) and a
    // word after the slot, which is not followed.
    auto *record = reinterpret_cast<RuntimeObject *>(block);
    record->fixedFieldBytes = 8;
    reinterpret_cast<unsigned char *>(block)[16] = 4;  // the slot's kind: a pointer
    makeWatchedBlock(counter, block + kPointerWord);
    makeWatchedBlock(counter, block + 32 / sizeof(void *));
    makeWatchedBlock(counter, block + words - 1);
    if (c.watchedFirstWord) makeWatchedBlock(counter, block);
    if (c.tagged) reinterpret_cast<std::uint64_t *>(block)[0] = kRuntimeObjectTag;
    EXPECT_TRUE(isScannedBlockStart(block, sizeof(RuntimeObject))) << c.name;
    collectAndFinalize();
    const int watched = c.watchedFirstWord ? 4 : 3;
    EXPECT_EQ(counter.reclaimed(), watched - c.kept) << c.name;
    EXPECT_EQ(block[words - 2], static_cast<void *>(block + 2)) << c.name;
    block = nullptr;
  }
  Zolv_gcUnregisterRootSlot(static_cast<void *>(&block));
}

// Of a tagged object, the collector follows only the words that may hold a
// pointer: the record's pointer words and the value word of each fixed slot
// whose kind byte (in its group's meta word) is a pointer's. An Int or
// Double slot, a meta word and the payload word of an Int, a Double or a
// Boolean box hold a bit pattern equal to a live block's address, and that
// block is reclaimed all the same; the same address in a pointer slot, in
// the storage word of an object that is no box and has no fixed slots
// (whatever its storage kind byte says) or in the side records word
// (whatever its top byte, the count of fixed writes, says) keeps it. The
// object has seven slots (the last rows: one to thirteen, one group's
// objects among them), laid out by hand:
// group 0's meta word at 16 (the storage word), its values at 32, 40, 48,
// 56; group g >= 1 its meta word at 64 + 40 (g - 1) and its values right
// after it; slot i's kind byte is its meta word's byte i % 4.
TEST(GcFrontTest, NumberWordsOfAnObjectKeepNothingAlive) {
  struct Case {
    const char *name;
    std::size_t offset;     // of the word that holds the watched address
    std::size_t kindAt;     // of the kind byte given `slotKind` (0: none)
    std::uint8_t slotKind;
    PrimitiveKind box;      // the record's primitive kind
    std::uint8_t storageKind;
    std::uint16_t fixedBytes;
    bool kept;
    std::uint8_t topByte = 0;  // written over the word's last byte
  };
  ASSERT_EQ(sizeof(RuntimeObject), 32u);
  constexpr std::uint16_t kSeven = 64; // the fixed region of seven slots
  constexpr std::uint8_t kInt = 1, kDouble = 2, kBoolean = 3, kPointer = 4;
  constexpr PrimitiveKind kNone = PrimitiveKind::None;
  const Case cases[] = {
      {"an Int slot's word", 32, 16, kInt, kNone, 0, kSeven, false},
      {"a Double slot's word", 40, 17, kDouble, kNone, 0, kSeven, false},
      {"a Boolean slot's word", 48, 18, kBoolean, kNone, 0, kSeven, false},
      {"an unset slot's word", 32, 0, 0, kNone, 0, kSeven, false},
      {"a Double slot's word of the second group", 72, 64, kDouble, kNone, 0, kSeven, false},
      {"an unset slot's word beside a pointer slot", 80, 64, kPointer, kNone, 0, kSeven, false},
      {"the first meta word", 16, 0, 0, kNone, 0, kSeven, false},
      {"the first meta word beside a list's kind byte", 16, 0, 0, kNone, 1, kSeven, false},
      {"the second group's meta word", 64, 0, 0, kNone, 0, kSeven, false},
      {"an Int box's payload", 16, 0, 0, PrimitiveKind::Integer, 0, 0, false},
      {"a Double box's payload", 16, 0, 0, PrimitiveKind::Floating, 0, 0, false},
      {"a Boolean box's payload", 16, 0, 0, PrimitiveKind::Boolean, 0, 0, false},
      {"a pointer slot's word", 48, 18, kPointer, kNone, 0, kSeven, true},
      {"the first slot's pointer word", 32, 16, kPointer, kNone, 0, kSeven, true},
      {"a pointer slot's word of the second group", 80, 65, kPointer, kNone, 0, kSeven, true},
      {"the last slot's pointer word", 88, 66, kPointer, kNone, 0, kSeven, true},
      {"the storage word of a list", 16, 0, 0, kNone, 1, 0, true},
      {"the storage word of an array", 16, 0, 0, kNone, 2, 0, true},
      {"the storage word before its kind is written", 16, 0, 0, kNone, 0, 0, true},
      {"the record's side records word", 24, 0, 0, kNone, 0, kSeven, true},
      {"a Double box's side records word", 24, 0, 0, PrimitiveKind::Floating, 0, 0, true},
      // Its top byte counts the fixed writes: the address is the rest.
      {"the side records word of an object with fixed writes", 24, 0, 0, kNone, 0, kSeven, true, 3},
      {"the side records word after 255 fixed writes", 24, 0, 0, kNone, 0, kSeven, true, 0xFF},
      // A pointer slot's word whose top byte is not clear names no block.
      {"a pointer slot's word with another top byte", 48, 18, kPointer, kNone, 0, kSeven, false, 3},
      // Objects of one to thirteen slots: a group cut short, whole groups,
      // the first slots of the third and fourth groups (meta words at 104
      // and 144), and the words past the fixed region, whatever kind byte
      // sits at the place of a slot the object does not have.
      {"one slot: its pointer", 32, 16, kPointer, kNone, 0, 8, true},
      // Objects of one group, each slot's kind byte read from the one meta word.
      {"two slots: the second's Double", 40, 17, kDouble, kNone, 0, 16, false},
      {"three slots: the first's Int", 32, 16, kInt, kNone, 0, 24, false},
      {"four slots: the fourth's Boolean", 56, 19, kBoolean, kNone, 0, 32, false},
      {"three slots: the third unset", 48, 0, 0, kNone, 0, 24, false},
      {"two slots: the meta word", 16, 0, 0, kNone, 0, 16, false},
      {"three slots: the third's pointer", 48, 18, kPointer, kNone, 0, 24, true},
      {"two slots: the side records word after two fixed writes", 24, 0, 0, kNone, 0, 16, true, 2},
      {"one slot: the word after it", 40, 17, kPointer, kNone, 0, 8, false},
      {"two slots: the second's pointer", 40, 17, kPointer, kNone, 0, 16, true},
      {"two slots: the word after them", 48, 18, kPointer, kNone, 0, 16, false},
      {"four slots: the fourth's pointer", 56, 19, kPointer, kNone, 0, 32, true},
      {"four slots: the fifth's place", 72, 64, kPointer, kNone, 0, 32, false},
      {"five slots: the sixth's place", 80, 65, kPointer, kNone, 0, 48, false},
      {"eight slots: the eighth's pointer", 96, 67, kPointer, kNone, 0, 72, true},
      {"nine slots: the ninth's pointer", 112, 104, kPointer, kNone, 0, 88, true},
      {"nine slots: the ninth's Double", 112, 104, kDouble, kNone, 0, 88, false},
      {"nine slots: the third meta word", 104, 16, kPointer, kNone, 0, 88, false},
      {"twelve slots: the twelfth's pointer", 136, 107, kPointer, kNone, 0, 112, true},
      {"thirteen slots: the thirteenth's pointer", 152, 144, kPointer, kNone, 0, 128, true},
      {"thirteen slots: the thirteenth's Double", 152, 144, kDouble, kNone, 0, 128, false},
      {"thirteen slots: the fourth meta word", 144, 19, kPointer, kNone, 0, 128, false},
  };
  // Room for the largest fixed region and two words past it.
  constexpr std::uint64_t kBlockBytes = 32 + 128 + 16;
  // Several objects per case, each with a watched block of its own: the
  // collector may keep one block that nothing names (see
  // kBlocksTheCollectorMayKeep).
  constexpr int kObjects = 8;
  static void **objects[kObjects] = {};
  Zolv_gcRegisterRootRange(static_cast<void *>(objects), sizeof(objects));
  for (const Case &c : cases) {
    ReclaimCounter counter;
    for (void **&block : objects) {
      std::uint64_t usable = 0;
      block = static_cast<void **>(gcAllocObjectBlock(kBlockBytes, usable));
      ASSERT_NE(block, nullptr) << c.name;
      std::memset(static_cast<void *>(block), 0, usable);
      reinterpret_cast<RuntimeObject *>(block)->fixedFieldBytes = c.fixedBytes;
      reinterpret_cast<RuntimeObject *>(block)->primitiveKind = c.box;
      reinterpret_cast<RuntimeObject *>(block)->storageKind = c.storageKind;
      makeWatchedBlock(counter, block + c.offset / sizeof(void *));
      if (c.kindAt != 0) reinterpret_cast<unsigned char *>(block)[c.kindAt] = c.slotKind;
      if (c.topByte != 0) reinterpret_cast<unsigned char *>(block)[c.offset + 7] = c.topByte;
      // The tag and, in the word's upper half, a class number.
      reinterpret_cast<std::uint64_t *>(block)[0] = kRuntimeObjectTag | (std::uint64_t{0x00ABCDEF} << 32);
    }
    collectAndFinalize();
    if (c.kept) EXPECT_EQ(counter.reclaimed(), 0) << c.name;
    else EXPECT_GE(counter.reclaimed(), kObjects - testing::kBlocksTheCollectorMayKeep) << c.name;
    for (void **&block : objects) block = nullptr;
  }
  Zolv_gcUnregisterRootRange(static_cast<void *>(objects), sizeof(objects));
}

// An object made at a construction site is its thread's newest pin, and the
// collector follows its pointer slots from the moment it is made: objects
// that only the ring of a parked thread holds keep the blocks their slots
// name until the ring turns over, and an object held only by a local across
// a collection keeps its slot's block and its values.
TEST(GcFrontTest, ObjectsMadeAtASiteArePinnedAndKeepWhatTheirSlotsName) {
  const std::string name = testing::uniqueName("GcSited");
  Reflection_registerType(name.c_str(), name.c_str(), 0, nullptr);
  Reflection_registerField(name.c_str(), "count", "Int", 0);
  Reflection_registerField(name.c_str(), "label", "String", 0);
  static void *site = nullptr;
  static int target = 0;
  auto *filler = reinterpret_cast<void *>(std::uintptr_t{0x20000});
  const auto make = [&name](std::int64_t count, ReclaimCounter &counter) {
    auto *object = static_cast<RuntimeObject *>(Zolv_allocObjectAtSite(name.c_str(), &site));
    EXPECT_EQ(recentAllocationSlot(recentAllocationCount() - 1), object);
    Zolv_setField_i64(object, "count", count);
    Zolv_setField_ptr(object, "label", &target);
    makeWatchedBlock(counter, reinterpret_cast<void **>(reinterpret_cast<unsigned char *>(object) +
                                                        zolv::object_field_layout::slotValueOffset(1)));
    return object;
  };
  constexpr int kObjects = 32;
  ReclaimCounter counter;
  testing::ParkedThread thread;
  thread.run([&] {
    for (int i = 0; i < kObjects; ++i) make(i, counter);
  });
  collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 0);
  thread.run([&] { pinRecentAllocationTimes(filler, kRecentAllocationRingSize); });
  collectAndFinalize();
  EXPECT_GE(counter.reclaimed(), kObjects - testing::kBlocksTheCollectorMayKeep);

  ReclaimCounter heldCounter;
  RuntimeObject *held = make(77, heldCounter);
  pinRecentAllocationTimes(filler, kRecentAllocationRingSize);
  collectAndFinalize();
  EXPECT_EQ(heldCounter.reclaimed(), 0);
  EXPECT_TRUE(isRuntimeObject(held));
  EXPECT_EQ(Zolv_getField_i64(held, "count"), 77);
}

// An object's block is not cleared by the collector: an object made over the
// block of one that went finds no word of the old one, in either thread.
TEST(GcFrontTest, AnObjectMadeOverTheBlockOfOneThatWentStartsCleared) {
  constexpr std::size_t kCount = 4000;
  auto dirtyRound = [] {
    std::unordered_set<void *> addresses;
    for (std::size_t i = 0; i < kCount; ++i) {
      auto *object = static_cast<RuntimeObject *>(Zolv_allocObject("Plain"));
      addresses.insert(object);
      // Every word after the tag holds something an object never starts with.
      std::memset(reinterpret_cast<unsigned char *>(object) + 8, 0xA5, sizeof(RuntimeObject) - 8);
    }
    auto *filler = reinterpret_cast<void *>(std::uintptr_t{0x20000});
    for (std::uint64_t i = 0; i < kRecentAllocationRingSize; ++i) pinRecentAllocation(filler);
    return addresses;
  };
  // The objects of the second round that hold a word of an earlier one.
  auto cleanRound = [](const std::unordered_set<void *> &old, std::size_t &reused) {
    std::size_t unclean = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
      auto *object = static_cast<RuntimeObject *>(Zolv_allocObject("Plain"));
      if (old.count(object) != 0) ++reused;
      if (!isRuntimeObject(object) || existingFieldMap(object) != nullptr || object->intValue != 0 ||
          object->fixedFieldBytes != 0 || listStorageIn(object) != nullptr || sideRecordsOf(object).setStorage != nullptr ||
          std::string(Zolv_objectTypeName(object)) != "Plain")
        ++unclean;
    }
    return unclean;
  };
  for (bool otherThread : {false, true}) {
    std::size_t reused = 0;
    std::size_t unclean = 0;
    // Whether a freed block comes back soon depends on which of the
    // collector's blocks its lazy sweep hands out first (other tests of the
    // process leave the heap in any state): rounds go on until some did,
    // and every object of every round must start cleared.
    auto rounds = [&] {
      for (int round = 0; round < 32 && reused == 0; ++round) {
        const std::unordered_set<void *> old = dirtyRound();
        collectAndFinalize();
        unclean += cleanRound(old, reused);
      }
    };
    if (otherThread) {
      std::thread worker([&] {
        testing::CollectorThreadScope scope;
        rounds();
      });
      worker.join();
    } else {
      rounds();
    }
    EXPECT_GT(reused, 0u) << "no block came back (other thread: " << otherThread << ")";
    EXPECT_EQ(unclean, 0u) << "other thread: " << otherThread;
  }
}

} // namespace
} // namespace zolv::runtime
