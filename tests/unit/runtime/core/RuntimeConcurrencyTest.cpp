// Threads on the shared state of the runtime core; also run under
// ThreadSanitizer. Collection is off while they run (the collector's own
// stop-the-world work is not what is judged here).
#include <gtest/gtest.h>

#include <gc.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compiler/base/AllocationSiteLayout.h"
#include "compiler/base/CallFrameLayout.h"
#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/BindingsAndEvents.h"
#include "runtime/core/invocation/ConstructorDescriptors.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/invocation/MethodDescriptors.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/NativeFields.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/QueryNatives.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/services/StaticFields.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

// A direct native of the dispatch race below, found by its owner and name.
extern "C" std::int64_t ZvRacedOwner_sum(void *, std::int64_t a, std::int64_t b) { return a + b; }

namespace zolv::runtime {
namespace {

class RuntimeConcurrencyTest : public ::testing::Test {
protected:
  void SetUp() override {
    markRuntimeThreadsStarted();
    GC_disable();
  }
  void TearDown() override { GC_enable(); }
};

std::string threadTypeName(int thread, int index) {
  return "conc.T" + std::to_string(thread) + "_" + std::to_string(index);
}

TEST_F(RuntimeConcurrencyTest, RegistrationsRaceAllocationsAndQueries) {
  constexpr int kTypes = 150;
  std::atomic<int> registered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &registered] {
      testing::CollectorThreadScope collector;
      for (int i = 0; i < kTypes; ++i) {
        const std::string name = threadTypeName(t, i);
        Reflection_beginRegistrationBatch();
        Reflection_registerType(name.c_str(), nullptr, i, "conc.Base");
        Reflection_registerTypeDisplay(name.c_str(), name.c_str(), ("conc.Shown" + std::to_string(t)).c_str());
        Reflection_registerMethodDescriptor(name.c_str(), "run", "Int", 0, 1, 1, nullptr, nullptr, nullptr, "1:a3:Int");
        Reflection_endRegistrationBatch();
        registered.fetch_add(1);
      }
    });
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &registered] {
      testing::CollectorThreadScope collector;
      std::vector<void *> kept;
      for (int i = 0; registered.load() < 4 * kTypes || i < kTypes; ++i) {
        const std::string name = threadTypeName(3 - t, i % kTypes);
        void *object = Zolv_allocObject(name.c_str());
        Zolv_setField_i64(object, "count", i);
        Zolv_setField_ptr(object, "self", object);
        Zolv_setField_ptr(object, "box", Zolv_boxInt(i % 5000));
        EXPECT_EQ(Zolv_getField_i64(object, "count"), i);
        EXPECT_EQ(Zolv_getField_ptr(object, "self"), object);
        const std::string shown = Zolv_objectTypeName(object);
        EXPECT_FALSE(shown.empty());
        const std::int32_t methods = TypeLoader_getMethodCount(name.c_str());
        EXPECT_TRUE(methods == 0 || methods == 1) << methods;
        EXPECT_GE(TypeLoader_getTypeCount(), 0);
        typeIdForName(name);
        kept.push_back(object);
      }
      for (void *object : kept) EXPECT_EQ(Zolv_getField_ptr(object, "self"), object);
    });
  for (std::thread &thread : threads) thread.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < kTypes; i += 37) {
      RegistryLock lock;
      const RuntimeTypeRecord *record = findRuntimeTypeByName(threadTypeName(t, i));
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->methods.size(), 1u);
      EXPECT_NE(record->typeId, 0);
    }
}

// A store writes every key of its class name under one holding of the table
// lock: a reader that sees a value under the key written last (the
// underscored form) then sees at least that value under the first (the
// name as given), since the writer's values only grow.
TEST_F(RuntimeConcurrencyTest, AStaticFieldStoreReachesAllItsKeysAtOnce) {
  constexpr std::int64_t kStores = 4000;
  const std::string qualified = "conc.pkg.Counter";
  const std::string underscored = "conc_pkg_Counter";
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (std::int64_t i = 1; i <= kStores; ++i) Zolv_setStaticField_i64(qualified.c_str(), "n", i);
    done.store(true);
  });
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      std::int64_t previous = 0;
      while (!done.load()) {
        const std::int64_t last = Zolv_getStaticField_i64(underscored.c_str(), "n");
        const std::int64_t first = Zolv_getStaticField_i64(qualified.c_str(), "n");
        EXPECT_GE(first, last);
        EXPECT_GE(last, previous);
        previous = last;
      }
    });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(Zolv_getStaticField_i64("Counter", "n"), kStores);
}

std::atomic<int> processIdReads{0};
std::int64_t countedProcessId() {
  processIdReads.fetch_add(1);
  return 77;
}

// Concurrent first readers of Process.current: one object, made once.
TEST_F(RuntimeConcurrencyTest, TheCurrentProcessIsMadeOnceForConcurrentFirstReaders) {
  RuntimeSeams &seams = runtimeSeams();
  const RuntimeSeams saved = seams;
  seams.lookupHostRuntimeSymbol = [](const char *name) -> void * {
    return std::string_view(name) == "zolv_process_Process__osPid" ? reinterpret_cast<void *>(&countedProcessId)
                                                                   : nullptr;
  };
  Reflection_registerType("zolv.process.Process", "zolv.process.Process", 0, nullptr);
  std::vector<void *> seen(6, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([t, &seen] {
      testing::CollectorThreadScope collector;
      seen[t] = Zolv_getStaticField_ptr(t % 2 == 0 ? "zolv.process.Process" : "zolv_process_Process", "current");
    });
  for (std::thread &thread : threads) thread.join();
  seams = saved;
  EXPECT_EQ(processIdReads.load(), 1);
  ASSERT_NE(seen[0], nullptr);
  for (void *process : seen) EXPECT_EQ(process, seen[0]);
  EXPECT_EQ(Zolv_getField_i64(seen[0], "_PID"), 77);
}

TEST_F(RuntimeConcurrencyTest, EachThreadKeepsItsOwnFramesAndErrors) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &failures] {
      testing::CollectorThreadScope collector;
      const std::string path = "/thread" + std::to_string(t) + ".zv";
      // Where compiled code finds this thread's pending word: its thread
      // pointer plus the offset shared by every thread.
      const auto *word = reinterpret_cast<const std::int32_t *>(static_cast<const char *>(__builtin_thread_pointer()) +
                                                                 Zolv_pendingWordOffset);
      if (word != Zolv_pendingErrorFlagAddress()) failures.fetch_add(1);
      // Compiled code's view of the thread's frames, beside its pending
      // word: the depth, the limit of pushes without a call, the array.
      namespace frame_layout = zolv::call_frame_layout;
      const char *block = reinterpret_cast<const char *>(word);
      const auto depthWord = [block] { return *reinterpret_cast<const std::int32_t *>(block + frame_layout::kCallDepthOffset); };
      const auto limitWord = [block] { return *reinterpret_cast<const std::int32_t *>(block + frame_layout::kCallLimitOffset); };
      const auto frameName = [block](std::int32_t index) {
        const char *frames = *reinterpret_cast<const char *const *>(block + frame_layout::kCallFramesOffset);
        return *reinterpret_cast<const char *const *>(frames + index * frame_layout::kFrameBytes +
                                                      frame_layout::kFrameFunctionNameOffset);
      };
      for (int round = 0; round < 200; ++round) {
        for (int depth = 1; depth <= 5; ++depth) {
          Zolv_enterCall("step", path.c_str(), depth, t + 1);
          Zolv_bindCallLocal_i64("depth", "Int", 0, depth);
          Zolv_bindCallLocal_ptr("box", "Object", 0, Zolv_boxInt(depth));
        }
        if (depthWord() != 5 || limitWord() != kCallStackCapacity || std::string_view(frameName(4)) != "step")
          failures.fetch_add(1);
        if (Zolv_getCallLocal_i64("depth") != 5) failures.fetch_add(1);
        Zolv_raise(t % 2 == 0 ? "IndexException" : "app.Custom", path.c_str());
        const std::string trace = Zolv_lastErrorStackTrace();
        const std::string innermost = "    at step(" + path + " [column " + std::to_string(t + 1) + ", line 5])\n";
        if (!trace.starts_with(innermost) || callDepth() != 5) failures.fetch_add(1);
        if (Zolv_errorTypeMatches(Zolv_lastErrorTypeName(), "UncheckedException") != (t % 2 == 0 ? 1 : 0))
          failures.fetch_add(1);
        if (std::string(Zolv_lastErrorMessage()) != path || *word != 1) failures.fetch_add(1);
        Zolv_clearLastErrorState();
        if (*word != 0) failures.fetch_add(1);
        for (int depth = 0; depth < 5; ++depth) Zolv_exitCall();
      }
      if (callDepth() != 0 || Zolv_hasPendingError() != 0) failures.fetch_add(1);
    });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// Direct-native invocations read the method record while another thread keeps
// registering methods of the same type (each registration may move the
// records): the invocation works on a copy taken under the registry lock.
TEST_F(RuntimeConcurrencyTest, InvocationsRaceMethodRegistrations) {
  Reflection_registerType("ZvRacedOwner", "ZvRacedOwner", 0, nullptr);
  Reflection_registerMethod("ZvRacedOwner", "sum", "Int", 0x80);
  Reflection_registerMethodParameter("ZvRacedOwner", "sum", "a", "Int");
  Reflection_registerMethodParameter("ZvRacedOwner", "sum", "b", "Int");
  Reflection_registerMethodArity("ZvRacedOwner", "sum", 2, 2);
  void *receiver = Zolv_allocObject("ZvRacedOwner");
  ReflectedDispatch dispatch;
  ASSERT_TRUE(resolveReflectedDispatch(receiver, "sum", 2, "", dispatch, nullptr, false));
  std::atomic<bool> done{false};
  std::thread registrar([&] {
    testing::CollectorThreadScope scope;
    for (int i = 0; i < 200; ++i) {
      const std::string name = "extra" + std::to_string(i);
      Reflection_registerMethod("ZvRacedOwner", name.c_str(), "Void", 0);
      Reflection_registerMethodParameter("ZvRacedOwner", name.c_str(), "p", "String");
    }
    done = true;
  });
  std::int64_t calls = 0;
  while (!done.load() || calls < 50) {
    ListStorage *storage = nullptr;
    void *arguments = Zolv_allocObject("ArrayList");
    storage = listStorageOf(arguments);
    storage->pushBack(Zolv_boxInt(20));
    storage->pushBack(Zolv_boxInt(22));
    void *result = nullptr;
    std::string message;
    ASSERT_TRUE(invokeReflectedDispatch(receiver, dispatch, arguments, result, message)) << message;
    ASSERT_EQ(Zolv_getField_i64(result, "_value"), 42);
    ++calls;
  }
  registrar.join();
}


// Dynamic member reads and reflective calls on four threads while another
// keeps registering types (each registration makes every per-thread cache
// stale): the property search and the method resolution run under the
// registry lock, the getters and methods with no lock held.
// Eight threads write the declared fields of four shared objects under one
// mutex, half of them as compiled code does (the value word of a fixed node
// stored in place once the slot has the written kind, else the named native,
// which numbers the slot) and half through the natives alone, while the
// first write of each field is still to come: every total is exact, and each
// object holds each field once, in its slot.
TEST_F(RuntimeConcurrencyTest, DeclaredFieldsWrittenInPlaceAndByNameUnderAMutex) {
  Reflection_registerType("ZvFixedCell", "ZvFixedCell", 0, nullptr);
  Reflection_registerField("ZvFixedCell", "count", "Int", 0);
  Reflection_registerField("ZvFixedCell", "total", "Double", 0);
  // "count" at 32, "total" at 40 (8-byte value words, names in byte order),
  // their kind bytes the first meta word's bytes 0 and 1 (at 16 and 17).
  constexpr std::uint64_t countNode = 32;
  constexpr std::uint64_t totalNode = 40;
  constexpr std::uint64_t countKind = 16;
  constexpr std::uint64_t totalKind = 17;
  std::vector<RuntimeObject *> cells;
  for (int k = 0; k < 4; ++k) cells.push_back(static_cast<RuntimeObject *>(Zolv_allocObject("ZvFixedCell")));
  for (RuntimeObject *cell : cells) ASSERT_EQ(cell->fixedFieldBytes, 16);
  const auto byteAt = [](RuntimeObject *object, std::uint64_t offset) {
    return reinterpret_cast<unsigned char *>(object) + offset;
  };
  std::mutex lock;
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t)
    writers.emplace_back([&, t] {
      testing::CollectorThreadScope scope;
      for (int i = 0; i < 2000; ++i) {
        RuntimeObject *cell = cells[static_cast<std::size_t>(i + t) % cells.size()];
        std::lock_guard<std::mutex> held(lock);
        auto *count = reinterpret_cast<std::int64_t *>(byteAt(cell, countNode));
        auto *total = reinterpret_cast<double *>(byteAt(cell, totalNode));
        if (t % 2 == 0 && *byteAt(cell, countKind) == 1) *count += 1;
        else Zolv_setField_i64(cell, "count", Zolv_getField_i64(cell, "count") + 1);
        if (t % 2 == 0 && *byteAt(cell, totalKind) == 2) *total += 0.5;
        else Zolv_setField_double(cell, "total", Zolv_getField_double(cell, "total") + 0.5);
      }
    });
  for (std::thread &writer : writers) writer.join();
  for (RuntimeObject *cell : cells) {
    EXPECT_EQ(Zolv_getField_i64(cell, "count"), 4000);
    EXPECT_EQ(Zolv_getField_double(cell, "total"), 2000.0);
    EXPECT_EQ(existingFieldMap(cell), nullptr);
    EXPECT_EQ(writtenFieldCount(cell), 2u);
    EXPECT_EQ(findFieldSlotText(cell, "count").address(), byteAt(cell, countNode));
    EXPECT_EQ(findFieldSlotText(cell, "total").address(), byteAt(cell, totalNode));
  }
}

// Objects of two layouts, written through field keys on the threads that
// make them (an Int, a String, a Double and a Boolean field) and published
// to the others by a release store: the readers see every field the maker
// wrote, in the order it wrote them, through keys resolved on their own
// threads and through one FieldSite that all of them share.
TEST_F(RuntimeConcurrencyTest, ObjectsPublishedAcrossThreadsReadTheirFieldsThroughKeysAndASharedSite) {
  Reflection_registerType("ZvPublishedA", "ZvPublishedA", 0, nullptr);
  Reflection_registerField("ZvPublishedA", "_x", "Int", 0);
  Reflection_registerField("ZvPublishedA", "_title", "String", 0);
  Reflection_registerType("ZvPublishedB", "ZvPublishedB", 0, nullptr);
  Reflection_registerField("ZvPublishedB", "_a", "Int", 0);
  Reflection_registerField("ZvPublishedB", "_x", "Int", 0);
  Reflection_registerField("ZvPublishedB", "_title", "String", 0);
  for (const char *type : {"ZvPublishedA", "ZvPublishedB"}) {
    Reflection_registerField(type, "_alpha", "Double", 0);
    Reflection_registerField(type, "_isEnabled", "Boolean", 0);
  }
  constexpr int kMakers = 4;
  constexpr int kEach = 500;
  std::vector<std::atomic<RuntimeObject *>> published(kMakers * kEach);
  for (auto &slot : published) slot.store(nullptr, std::memory_order_relaxed);
  FieldSite sharedSite;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kMakers; ++t)
    threads.emplace_back([&, t] {
      testing::CollectorThreadScope scope;
      for (int i = 0; i < kEach; ++i) {
        const int index = t * kEach + i;
        auto *object = static_cast<RuntimeObject *>(Zolv_allocObject(index % 2 == 0 ? "ZvPublishedA" : "ZvPublishedB"));
        nf::writeInt<NativeField::GuiX>(object, index);
        nf::writeText<NativeField::GuiTitle>(object, newRuntimeString(std::to_string(index)));
        nf::writeDouble<NativeField::GuiAlpha>(object, index + 0.5);
        nf::writeBoolean<NativeField::GuiIsEnabled>(object, index % 3 == 0);
        published[static_cast<std::size_t>(index)].store(object, std::memory_order_release);
      }
    });
  for (int r = 0; r < 4; ++r)
    threads.emplace_back([&] {
      testing::CollectorThreadScope scope;
      for (std::size_t index = 0; index < published.size(); ++index) {
        RuntimeObject *object = nullptr;
        while ((object = published[index].load(std::memory_order_acquire)) == nullptr) std::this_thread::yield();
        if (nf::readInt<NativeField::GuiX>(object) != static_cast<std::int64_t>(index)) mismatches.fetch_add(1);
        if (nf::readText<NativeField::GuiTitle>(object) != std::to_string(index)) mismatches.fetch_add(1);
        if (nf::readDouble<NativeField::GuiAlpha>(object) != static_cast<double>(index) + 0.5) mismatches.fetch_add(1);
        if (nf::readBoolean<NativeField::GuiIsEnabled>(object) != (index % 3 == 0)) mismatches.fetch_add(1);
        std::int64_t bySite = -1;
        std::string order;
        {
          auto lock = lockIfThreadsStarted();
          if (const FieldRef slot = sharedSite.find(object, "_x")) bySite = slot->integer;
          // The fields in the order the maker first wrote them.
          forEachObjectField(object, [&order](std::string_view name, FieldRef) { order += std::string(name) + ","; });
        }
        if (order != "_x,_title,_alpha,_isEnabled,") mismatches.fetch_add(1);
        if (bySite != static_cast<std::int64_t>(index)) mismatches.fetch_add(1);
      }
    });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// Threads make objects at construction sites they share (classes of one
// and of nine fields, and a subclass) while another registers members of
// those classes and of others, which makes every site learn its class
// again: each object has the record and slots its class had when it was
// made, keeps the values its maker wrote, and the makers that read the
// sites while others fill them see a whole record of the class.
TEST_F(RuntimeConcurrencyTest, ObjectsMadeAtSharedSitesRaceRegistrations) {
  Reflection_registerType("ZvSitedSmall", "ZvSitedSmall", 0, nullptr);
  Reflection_registerField("ZvSitedSmall", "n", "Int", 0);
  Reflection_registerType("ZvSitedWide", "ZvSitedWide", 0, nullptr);
  Reflection_registerField("ZvSitedWide", "n", "Int", 0);
  for (int i = 0; i < 8; ++i) Reflection_registerField("ZvSitedWide", ("s" + std::to_string(i)).c_str(), "String", 0);
  Reflection_registerType("ZvSitedSub", "ZvSitedSub", 0, "ZvSitedSmall");
  Reflection_registerTypeAncestor("ZvSitedSub", "ZvSitedSmall");
  Reflection_registerField("ZvSitedSub", "label", "String", 0);
  const char *classes[] = {"ZvSitedSmall", "ZvSitedWide", "ZvSitedSub"};
  // 8-byte value words, four to a group: 1 slot (32-40), 9 (the ninth's
  // value word at 112, after the meta words at 64 and 104), 2 (32-48).
  const std::uint16_t fixedBytes[] = {8, 120 - 32, 16};
  void *sites[3] = {};
  // The registrar makes a fixed number of registrations and the makers go
  // on until it is done: a registrar that waited for the makers could keep
  // the registry's lock to itself (each registration rebuilds a snapshot of
  // every type) while the makers wait for it to read type names.
  constexpr int kMakers = 4;
  constexpr int kEach = 600;
  constexpr int kRegistrations = 300;
  constexpr std::int64_t kStride = 1000000;
  std::atomic<bool> registrarDone{false};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kMakers; ++t)
    threads.emplace_back([&, t] {
      testing::CollectorThreadScope scope;
      std::vector<RuntimeObject *> made;
      for (int i = 0; i < kEach || !registrarDone.load(); ++i) {
        const int which = (i + t) % 3;
        auto *object = static_cast<RuntimeObject *>(Zolv_allocObjectAtSite(classes[which], &sites[which]));
        // The registrar adds static fields only: the slots stay as they were.
        if (object == nullptr || !isRuntimeObject(object) || object->fixedFieldBytes != fixedBytes[which] ||
            std::string_view(Zolv_objectTypeName(object)) != classes[which])
          mismatches.fetch_add(1);
        Zolv_setField_i64(object, "n", t * kStride + i);
        made.push_back(object);
      }
      for (std::size_t i = 0; i < made.size(); ++i)
        if (Zolv_getField_i64(made[i], "n") != t * kStride + static_cast<std::int64_t>(i)) mismatches.fetch_add(1);
    });
  threads.emplace_back([&] {
    testing::CollectorThreadScope scope;
    for (int i = 0; i < kRegistrations; ++i) {
      Reflection_registerField(classes[i % 3], ("shared" + std::to_string(i)).c_str(), "Int", 0x8);
      Reflection_registerType(("ZvSitedOther" + std::to_string(i)).c_str(), nullptr, 0, nullptr);
      std::this_thread::yield();
    }
    registrarDone.store(true);
  });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  for (void *site : sites) EXPECT_NE(site, nullptr);
}

// An object made as a construction site of compiled code makes it
// (compiler/base/AllocationSiteLayout.h), from nothing but the site's word,
// the thread pointer and the runtime's exported offsets and counters; null
// where compiled code would call the runtime instead.
void *makeAsCompiledSite(void **site, std::uint32_t recordBytes) {
  namespace layout = zolv::allocation_site_layout;
  const auto *record = static_cast<const char *>(__atomic_load_n(site, __ATOMIC_ACQUIRE));
  if (record == nullptr) return nullptr;
  std::uint64_t generation = 0;
  std::uint32_t bytes = 0;
  std::uint32_t list = 0;
  generation = __atomic_load_n(reinterpret_cast<const std::uint64_t *>(record + layout::kRecordGenerationOffset),
                               __ATOMIC_RELAXED);
  std::memcpy(&bytes, record + layout::kRecordBytesOffset, sizeof(bytes));
  std::memcpy(&list, record + layout::kRecordListOffset, sizeof(list));
  char *thread = static_cast<char *>(__builtin_thread_pointer());
  void **heads = *reinterpret_cast<void ***>(thread + Zolv_siteAllocationOffsets[layout::kListHeadsEntry]);
  char *ring = thread + Zolv_siteAllocationOffsets[layout::kRecentRingEntry];
  void **ringSlots = *reinterpret_cast<void ***>(ring);
  const std::uint64_t epoch = Zolv_gcEpochCounter.load(std::memory_order_relaxed);
  if (generation != Zolv_registryGeneration.load(std::memory_order_relaxed) || bytes != recordBytes ||
      list >= layout::kListCount || heads == nullptr || ringSlots == nullptr)
    return nullptr;
  void *block = heads[list];
  if (block == nullptr) return nullptr;
  heads[list] = *static_cast<void **>(block);
  auto *words = static_cast<std::uint64_t *>(block);
  words[0] = 0;
  std::memcpy(words + 1, record + layout::kRecordImageOffset + 8, recordBytes - 8);
  std::uint64_t head = 0;
  std::memcpy(&head, record + layout::kRecordImageOffset, sizeof(head));
  std::atomic_signal_fence(std::memory_order_seq_cst);
  words[0] = head;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const auto address = reinterpret_cast<std::uint64_t>(block);
  char *slot = thread + Zolv_siteAllocationOffsets[layout::kKnownObjectsEntry] +
               (((address >> 4) ^ (address >> 12)) % layout::kKnownObjectSlots) * layout::kKnownObjectSlotBytes;
  *reinterpret_cast<void **>(slot) = block;
  *reinterpret_cast<std::uint64_t *>(slot + layout::kKnownObjectEpochOffset) = epoch;
  auto &counter = *reinterpret_cast<std::uint64_t *>(ring + layout::kRecentRingCounterOffset);
  ringSlots[counter % layout::kRecentRingSlots] = block;
  ++counter;
  return block;
}

// Each thread finds its own block lists, ring and table at its thread
// pointer plus the offsets compiled code reads, makes objects at a shared
// site the way compiled code does (after its first object, by the call,
// gave the site its record and the thread its lists and ring), writes
// their fields and publishes them; the other threads find each one a
// whole object of the class, known as one, with its maker's values.
TEST_F(RuntimeConcurrencyTest, ObjectsMadeAsCompiledSitesMakeThemArePublishedWhole) {
  namespace layout = zolv::allocation_site_layout;
  Reflection_registerType("ZvInlineMade", "ZvInlineMade", 0, nullptr);
  Reflection_registerField("ZvInlineMade", "a", "Int", 0);
  Reflection_registerField("ZvInlineMade", "b", "Int", 0);
  void *site = nullptr;
  constexpr int kMakers = 4;
  constexpr int kEach = 2000;
  // Two 8-byte value words after the record.
  constexpr std::uint32_t kRecordBytes = sizeof(RuntimeObject) + 2 * 8;
  std::vector<std::atomic<void *>> published(kMakers * kEach);
  std::atomic<int> failures{0};
  std::atomic<int> inlineMade{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kMakers; ++t)
    threads.emplace_back([&, t] {
      testing::CollectorThreadScope scope;
      const char *thread = static_cast<const char *>(__builtin_thread_pointer());
      if (thread + Zolv_siteAllocationOffsets[layout::kListHeadsEntry] !=
              reinterpret_cast<const char *>(&gcfront_detail::objectBlockBatches) ||
          thread + Zolv_siteAllocationOffsets[layout::kRecentRingEntry] !=
              reinterpret_cast<const char *>(&strings_detail::recentAllocationRing) ||
          thread + Zolv_siteAllocationOffsets[layout::kKnownObjectsEntry] !=
              reinterpret_cast<const char *>(&object_detail::verifiedObjects[0]))
        failures.fetch_add(1);
      for (int i = 0; i < kEach; ++i) {
        void *object = makeAsCompiledSite(&site, kRecordBytes);
        if (object != nullptr) inlineMade.fetch_add(1, std::memory_order_relaxed);
        else object = Zolv_allocObjectAtSite("ZvInlineMade", &site);
        const std::int64_t n = t * kEach + i;
        Zolv_setField_i64(object, "a", n);
        Zolv_setField_i64(object, "b", -n);
        published[static_cast<std::size_t>(n)].store(object, std::memory_order_release);
      }
    });
  for (int t = 0; t < kMakers; ++t)
    threads.emplace_back([&, t] {
      testing::CollectorThreadScope scope;
      // Each reader waits for every object in turn, starting at its own quarter.
      for (int k = 0; k < kMakers * kEach; ++k) {
        const std::size_t n = static_cast<std::size_t>((k + t * kEach) % (kMakers * kEach));
        void *object = nullptr;
        while ((object = published[n].load(std::memory_order_acquire)) == nullptr) std::this_thread::yield();
        if (!isRuntimeObject(object) || std::string_view(Zolv_objectTypeName(object)) != "ZvInlineMade" ||
            static_cast<RuntimeObject *>(object)->fixedFieldBytes != 16 ||
            Zolv_getField_i64(object, "a") != static_cast<std::int64_t>(n) ||
            Zolv_getField_i64(object, "b") != -static_cast<std::int64_t>(n))
          failures.fetch_add(1);
      }
    });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZV_INLINE_SITES_UNDER_TSAN 1
#endif
#endif
#ifndef ZV_INLINE_SITES_UNDER_TSAN
  // Without ThreadSanitizer every thread has block lists: all but the
  // first object of each thread, and those after an empty list, were
  // made inline.
  EXPECT_GT(inlineMade.load(), kMakers * kEach / 2);
#endif
}

std::int64_t racedGetter(void *) { return 7; }
void *racedWrapper(void *, void *list) { return Zolv_boxInt(list == nullptr ? 0 : libraryServices().listSize(list)); }

TEST_F(RuntimeConcurrencyTest, DynamicReadsAndInvocationsRaceRegistrations) {
  Reflection_registerType("ZvRacedReads", "ZvRacedReads", 0, nullptr);
  Reflection_registerPropertyDescriptor("ZvRacedReads", "seven", "Int", 0x2000,
                                        reinterpret_cast<void *>(&racedGetter), nullptr);
  Reflection_registerMethod("ZvRacedReads", "count", "Int", 0);
  Reflection_registerMethodArity("ZvRacedReads", "count", 0, 0);
  Reflection_registerMethodInvokeAddress("ZvRacedReads", "count", reinterpret_cast<void *>(&racedWrapper));
  void *receiver = Zolv_allocObject("ZvRacedReads");
  Zolv_setField_i64(receiver, "plain", 3);
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      testing::CollectorThreadScope scope;
      for (int i = 0; i < 300 || !done.load(); ++i) {
        void *seven = Zolv_getMemberDynamic(receiver, "seven");
        void *plain = Zolv_getMemberDynamic(receiver, "plain");
        void *counted = Zolv_invokeReflectedMethod(receiver, "count", nullptr);
        if (seven == nullptr || Zolv_getField_i64(seven, "_value") != 7 || plain == nullptr ||
            Zolv_getField_i64(plain, "_value") != 3 || counted == nullptr || Zolv_getField_i64(counted, "_value") != 0)
          failures.fetch_add(1);
        if (i > 100000) break;
      }
    });
  {
    testing::CollectorThreadScope scope;
    for (int i = 0; i < 100; ++i) {
      const std::string name = "ZvRacedNewType" + std::to_string(i);
      Reflection_registerType(name.c_str(), name.c_str(), 0, nullptr);
    }
  }
  done = true;
  for (std::thread &reader : readers) reader.join();
  EXPECT_EQ(failures.load(), 0);
}

// Four threads make objects through one shared Constructor descriptor and
// call one shared Method descriptor with Int arguments while another keeps
// registering constructors and methods on the same type: what each thread
// remembers of the descriptors is its own, and is read again after every
// registration.
void racedMadeWrapper(void *self, void *list) {
  Zolv_setField_i64(self, "made", list == nullptr ? 0 : libraryServices().listSize(list));
}
std::int64_t racedSumEntry(void *, std::int64_t a, std::int64_t b) { return a + b; }
void *racedSumWrapper(void *, void *list) {
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < libraryServices().listSize(list); ++i)
    sum += Zolv_getField_i64(libraryServices().listElement(list, i), "_value");
  return Zolv_boxInt(sum);
}

TEST_F(RuntimeConcurrencyTest, DescriptorCallsRaceRegistrations) {
  const char *type = "ZvRacedMade";
  Reflection_registerType(type, type, 0, nullptr);
  Reflection_registerConstructor(type, 1);
  Reflection_registerConstructorParameter(type, 0, "a", "Int");
  Reflection_registerConstructorParameter(type, 0, "b", "Int");
  Reflection_registerConstructorArity(type, 0, 2, 2);
  Reflection_registerConstructorInvokeSymbol(type, 0, "__zolv_dyninvoke_raced_made");
  Reflection_registerConstructorInvokeAddress(type, 0, reinterpret_cast<void *>(&racedMadeWrapper));
  Reflection_registerMethod(type, "sum", "Int", 1);
  Reflection_registerMethodParameter(type, "sum", "a", "Int");
  Reflection_registerMethodParameter(type, "sum", "b", "Int");
  Reflection_registerMethodArity(type, "sum", 2, 2);
  Reflection_registerMethodInvokeAddress(type, "sum", reinterpret_cast<void *>(&racedSumWrapper));
  Reflection_registerMethodDirectAddress(type, "sum", reinterpret_cast<void *>(&racedSumEntry));
  void *constructor = Zolv_allocObject("zolv.reflection.Constructor");
  Zolv_setField_ptr(constructor, "_declaringClass", Zolv_stringDuplicate(type));
  Zolv_setField_i64(constructor, "_index", 0);
  Zolv_setField_i1(constructor, "_isAccessible", 1);
  void *method = Zolv_allocObject("zolv.reflection.Method");
  Zolv_setField_ptr(method, "_name", Zolv_stringDuplicate("sum"));
  Zolv_setField_ptr(method, "_declaringClass", Zolv_stringDuplicate(type));
  Zolv_setField_i64(method, "_flags", 1);
  Zolv_setField_i1(method, "_isAccessible", 1);
  void *parameters = Zolv_allocObject("ArrayList");
  for (int i = 0; i < 2; ++i) {
    void *parameterType = Zolv_allocObject("Type");
    Zolv_setField_ptr(parameterType, "_name", Zolv_stringDuplicate("Int"));
    void *parameter = Zolv_allocObject("zolv.reflection.Parameter");
    Zolv_setField_ptr(parameter, "_type", parameterType);
    listStorageOf(parameters)->pushBack(parameter);
  }
  Zolv_setField_ptr(method, "_parameters", parameters);
  void *receiver = Zolv_allocObject(type);
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&, t] {
      testing::CollectorThreadScope scope;
      for (int i = 0; i < 300 || !done.load(); ++i) {
        void *arguments = Zolv_allocObject("ArrayList");
        listStorageOf(arguments)->pushBack(Zolv_boxInt(t));
        listStorageOf(arguments)->pushBack(Zolv_boxInt(i));
        void *made = zolv_reflection_Constructor_invoke(constructor, arguments);
        void *sum = zolv_reflection_Method_invokeOn(method, receiver, arguments);
        if (made == nullptr || Zolv_getField_i64(made, "made") != 2 || sum == nullptr ||
            Zolv_getField_i64(sum, "_value") != t + i)
          failures.fetch_add(1);
        if (i > 100000) break;
      }
    });
  {
    testing::CollectorThreadScope scope;
    for (int i = 0; i < 100; ++i) {
      Reflection_registerConstructor(type, 1);
      Reflection_registerConstructorParameter(type, i + 1, "text", "String");
      const std::string name = "other" + std::to_string(i);
      Reflection_registerMethod(type, name.c_str(), "Void", 1);
    }
  }
  done = true;
  for (std::thread &caller : callers) caller.join();
  EXPECT_EQ(failures.load(), 0);
}

// Four threads watch, unwatch and notify one member while the callbacks
// unwatch themselves: the watch table is changed under its own mutex and the
// callbacks run on copies of the handlers, after it is released.
std::atomic<std::int64_t> watchCallbackRuns{0};
void *watchedTarget = nullptr;
void *selfUnwatchingWrapper(void *receiver, void *) {
  watchCallbackRuns.fetch_add(1);
  void *reference = Zolv_allocObject("zolv.binding.BindingRef");
  Zolv_setField_ptr(reference, "_target", watchedTarget);
  Zolv_setField_ptr(reference, "_member", Zolv_stringDuplicate("level"));
  void *self = Zolv_allocObject("zolv.binding.BindingRef");
  Zolv_setField_ptr(self, "_target", receiver);
  Zolv_setField_ptr(self, "_member", Zolv_stringDuplicate("seen"));
  zolv_binding_Binding_unwatchRaw(reference, self);
  return nullptr;
}

TEST_F(RuntimeConcurrencyTest, WatchesRaceUnwatchesAndNotifications) {
  Reflection_registerType("ZvWatchRecorder", "ZvWatchRecorder", 0, nullptr);
  Reflection_registerMethod("ZvWatchRecorder", "seen", "Void", 1);
  Reflection_registerMethodParameter("ZvWatchRecorder", "seen", "value", "Object");
  Reflection_registerMethodArity("ZvWatchRecorder", "seen", 1, 1);
  Reflection_registerMethodInvokeAddress("ZvWatchRecorder", "seen", reinterpret_cast<void *>(&selfUnwatchingWrapper));
  watchedTarget = Zolv_allocObject("ZvWatched");
  Zolv_setField_i64(watchedTarget, "level", 3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      testing::CollectorThreadScope scope;
      void *recorder = Zolv_allocObject("ZvWatchRecorder");
      void *reference = Zolv_allocObject("zolv.binding.BindingRef");
      Zolv_setField_ptr(reference, "_target", watchedTarget);
      Zolv_setField_ptr(reference, "_member", Zolv_stringDuplicate("level"));
      void *callback = Zolv_allocObject("zolv.binding.BindingRef");
      Zolv_setField_ptr(callback, "_target", recorder);
      Zolv_setField_ptr(callback, "_member", Zolv_stringDuplicate("seen"));
      for (int i = 0; i < 200; ++i) {
        zolv_binding_Binding_watchRaw(reference, callback);
        if ((i + t) % 3 == 0) zolv_binding_Binding_unwatchRaw(reference, callback);
        zolv_binding_Binding_notifyMemberRaw(watchedTarget, "level");
        EXPECT_FALSE(hasPendingError()) << Zolv_lastErrorMessage();
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_GT(watchCallbackRuns.load(), 0);
  // Every callback unwatched itself when it ran; a final notification empties the table.
  zolv_binding_Binding_notifyMemberRaw(watchedTarget, "level");
  EXPECT_EQ(bindingWatchCount(watchedTarget, "level"), 0U);
}

// A lambda held by several threads, each also calling one of its own: every
// call answers its own arguments while the threads' field tables fill.
void *lambdaNode(const char *kind) {
  void *node = Zolv_allocObject("Object");
  Zolv_setField_ptr(node, "_specKind", Zolv_stringDuplicate(kind));
  return node;
}
void *lambdaConstant(std::int64_t value) {
  void *node = lambdaNode("const");
  Zolv_setField_ptr(node, "_constValue", Zolv_boxIntegerAs(value, "Int"));
  return node;
}
void *lambdaBinary(const char *op, void *left, void *right) {
  void *node = lambdaNode("op");
  Zolv_setField_ptr(node, "_op", Zolv_stringDuplicate(op));
  Zolv_setField_ptr(node, "_resultType", Zolv_stringDuplicate("Int"));
  Zolv_setField_ptr(node, "_leftSpec", left);
  Zolv_setField_ptr(node, "_rightSpec", right);
  return node;
}
void *lambdaOfOne(void *body) {
  void *parameter = lambdaNode("param");
  Zolv_setField_i64(parameter, "_paramIndex", 0);
  void *callback = Zolv_allocObject("Object");
  Zolv_setField_ptr(callback, "_callbackKind", Zolv_stringDuplicate("lambdaExpr"));
  Zolv_setField_i64(callback, "_paramCount", 1);
  Zolv_setField_ptr(callback, "_paramType0", Zolv_stringDuplicate("Int"));
  Zolv_setField_ptr(callback, "_returnType", Zolv_stringDuplicate("Int"));
  Zolv_setField_ptr(callback, "_exprSpec", body == nullptr ? parameter : body);
  return callback;
}

TEST_F(RuntimeConcurrencyTest, LambdasCalledOnManyThreadsAnswerTheirOwnArguments) {
  void *parameter = lambdaNode("param");
  Zolv_setField_i64(parameter, "_paramIndex", 0);
  // x * 2 + 1
  void *shared = lambdaOfOne(lambdaBinary("+", lambdaBinary("*", parameter, lambdaConstant(2)), lambdaConstant(1)));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, shared, parameter, &wrong] {
      testing::CollectorThreadScope scope;
      void *own = lambdaOfOne(lambdaBinary("-", parameter, lambdaConstant(t)));
      for (std::int64_t i = 0; i < 2000; ++i) {
        void *doubled = Zolv_invokeCallbackValueAt(shared, "", 0, 0, 1, Zolv_boxIntegerAs(i, "Int"));
        void *less = Zolv_invokeCallbackValueAt(own, "", 0, 0, 1, Zolv_boxIntegerAs(i, "Int"));
        if (Zolv_getField_i64(doubled, "_value") != 2 * i + 1 || Zolv_getField_i64(less, "_value") != i - t) ++wrong;
      }
      EXPECT_FALSE(hasPendingError()) << Zolv_lastErrorMessage();
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace zolv::runtime
