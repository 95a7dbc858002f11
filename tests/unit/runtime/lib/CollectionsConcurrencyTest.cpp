// Synchronised collections used by eight threads at once (adds, removals,
// renderings and bulk copies), and two threads printing two synchronised
// collections that hold each other. Run under ThreadSanitizer too.
#include <gc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CollectionsTestSupport.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/lib/collections/CollectionNatives.h"

namespace zolv::runtime {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 200;

// Memory the collector reclaims and hands to another thread has no edge that
// ThreadSanitizer can see (the world is stopped by signals); the thread tests
// run without collections, which the collector tests of test_natives meet.
// Runs `work(thread index)` on eight registered threads at once.
template <class Work> void onEightThreads(Work work) {
  const testing::NoCollectionsWhileThreadsRun noCollections;
  markRuntimeThreadsStarted();
  Zolv_gcAllowThreads();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&work, t] {
      Zolv_gcRegisterCurrentThread();
      work(t);
      EXPECT_EQ(Zolv_hasPendingError(), 0) << (Zolv_hasPendingError() != 0 ? Zolv_lastErrorMessage() : "");
      Zolv_gcUnregisterCurrentThread();
    });
  for (std::thread &thread : threads) thread.join();
}

TEST(CollectionsConcurrencyTest, EightThreadsShareOneSynchronisedList) {
  void *list = Zolv_allocObject("ArrayListSync");
  void *source = zolv_collections_ArrayListSync_literal(2, Zolv_boxInt(1), Zolv_boxInt(2));
  onEightThreads([&](int t) {
    for (int i = 0; i < kRounds; ++i) {
      zolv_collections_ArrayList_add(list, Zolv_boxInt(t * 1000 + i));
      zolv_collections_ArrayList_addAll(list, source);
      if (i % 20 == 0) {
        // A copy taken while other threads remove: one consistent state.
        void *copy = Zolv_allocObject("ArrayList");
        zolv_collections_ArrayList_addAll(copy, list);
        EXPECT_GT(zolv_collections_ArrayList_size(copy), 0);
        EXPECT_EQ(zolv_collections_ArrayList_indexOf(copy, nullptr, 0), -1);
        const char *text = zolv_collections_ArrayList_toString(list);
        EXPECT_EQ(std::string(text).substr(0, 3), "s:[");
      }
      zolv_collections_ArrayList_removeAt(list, 0);
    }
  });
  // Every round adds three elements and removes one.
  EXPECT_EQ(zolv_collections_ArrayList_size(list), kThreads * kRounds * 2);
}

TEST(CollectionsConcurrencyTest, EightThreadsShareOneSynchronisedMapAndSet) {
  void *map = Zolv_allocObject("HashMapSync");
  void *set = Zolv_allocObject("HashSetSync");
  onEightThreads([&](int t) {
    for (int i = 0; i < kRounds; ++i) {
      void *key = Zolv_boxInt(t * 1000 + i);
      zolv_collections_Map_put(map, key, Zolv_boxInt(i));
      zolv_collections_HashSet_add(set, key);
      zolv_collections_HashSet_add(set, Zolv_boxInt(-1 - i));
      EXPECT_TRUE(zolv_collections_Map_operator_in(map, key));
      if (i % 2 == 0) {
        EXPECT_TRUE(zolv_collections_Map_remove(map, key));
        zolv_collections_HashSet_remove(set, key);
      }
      if (i % 50 == 0) {
        EXPECT_EQ(std::string(zolv_collections_Map_toString(map)).substr(0, 3), "s:{");
        EXPECT_EQ(std::string(zolv_collections_HashSet_toString(set)).substr(0, 3), "s:{");
        void *copy = Zolv_allocObject("ArrayList");
        zolv_collections_ArrayList_addAll(copy, set);
      }
    }
  });
  EXPECT_EQ(zolv_collections_Map_size(map), kThreads * kRounds / 2);
  EXPECT_EQ(Zolv_getField_i64(map, "size"), kThreads * kRounds / 2);
  EXPECT_EQ(zolv_collections_HashSet_size(set), kThreads * kRounds / 2 + kRounds);
}

// Text keys from eight threads into one synchronised map and set: each
// thread makes its own strings, for texts of its own and for fifty texts all
// threads share, and finds every text by a string made anew; an entry refers
// to the string of the store that made it, which another thread's probes
// read.
TEST(CollectionsConcurrencyTest, EightThreadsShareTextKeysOfTheirOwnStrings) {
  void *map = Zolv_allocObject("HashMapSync");
  void *set = Zolv_allocObject("HashSetSync");
  const auto textOf = [](const std::string &bytes) { return newRuntimeString(std::string_view(bytes)); };
  onEightThreads([&](int t) {
    for (int i = 0; i < kRounds; ++i) {
      const std::string own = "thread " + std::to_string(t) + " key " + std::to_string(i);
      const std::string shared = "shared key " + std::to_string(i % 50);
      zolv_collections_Map_put(map, textOf(own), Zolv_boxInt(i));
      zolv_collections_Map_put(map, textOf(shared), Zolv_boxInt(t));
      zolv_collections_HashSet_add(set, textOf(shared));
      void *pair[] = {textOf(own), textOf(own + "!")};
      zolv_collections_HashSet_addAllFast(set, pair, 2);
      EXPECT_TRUE(zolv_collections_Map_operator_in(map, textOf(own)));
      EXPECT_TRUE(zolv_collections_HashSet_operator_in(set, textOf(shared)));
      void *value = zolv_collections_Map__get(map, textOf(own));
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(Zolv_getField_i64(value, "_value"), i);
      if (i % 2 == 0) EXPECT_TRUE(zolv_collections_HashSet_remove(set, textOf(own + "!")));
    }
  });
  EXPECT_EQ(zolv_collections_Map_size(map), kThreads * kRounds + 50);
  EXPECT_EQ(zolv_collections_HashSet_size(set), 50 + kThreads * kRounds + kThreads * kRounds / 2);
  for (int i = 0; i < 50; ++i)
    EXPECT_TRUE(zolv_collections_Map_operator_in(map, textOf("shared key " + std::to_string(i)))) << i;
  EXPECT_FALSE(zolv_collections_Map_operator_in(map, textOf("shared key 50")));
}

// Grouped stores and adds (as comprehensions make them) from eight threads
// into one synchronised map and set: every group goes in whole.
TEST(CollectionsConcurrencyTest, EightThreadsStoreGroupsIntoOneSynchronisedMapAndSet) {
  void *map = Zolv_allocObject("HashMapSync");
  void *set = Zolv_allocObject("HashSetSync");
  constexpr int kGroup = 20;
  onEightThreads([&](int t) {
    for (int i = 0; i < kRounds; i += kGroup) {
      std::vector<void *> pairs;
      std::vector<void *> elements;
      for (int j = i; j < i + kGroup; ++j) {
        pairs.push_back(Zolv_boxInt(t * 100000 + j));
        pairs.push_back(Zolv_boxInt(j));
        elements.push_back(Zolv_boxInt(j % 50 == 0 ? -j : t * 100000 + j));
      }
      zolv_collections_Map_putPairsFast(map, pairs.data(), kGroup);
      zolv_collections_HashSet_addAllFast(set, elements.data(), kGroup);
    }
  });
  EXPECT_EQ(zolv_collections_Map_size(map), kThreads * kRounds);
  EXPECT_EQ(Zolv_getField_i64(map, "size"), kThreads * kRounds);
  // Each thread's multiples of 50 are the same four shared values.
  EXPECT_EQ(zolv_collections_HashSet_size(set), kThreads * (kRounds - kRounds / 50) + kRounds / 50);
}

// Int elements added as numbers by eight threads at once, each thread also
// reading the elements back (boxes made from the entries' numbers) while the
// others add: every number is there once, and each read element is an Int.
TEST(CollectionsConcurrencyTest, EightThreadsAddNumbersToOneSynchronisedSetWhileReadingIt) {
  void *set = Zolv_allocObject("HashSetSync");
  constexpr int kGroup = 25;
  std::atomic<int> notInts{0};
  onEightThreads([&](int t) {
    for (int i = 0; i < kRounds; i += kGroup) {
      std::vector<std::int64_t> numbers;
      for (int j = i; j < i + kGroup; ++j) numbers.push_back(j % 50 == 0 ? -j : t * 100000 + j + 70000);
      zolv_collections_HashSet_addIntsFast(set, numbers.data(), kGroup);
      const std::int64_t size = zolv_collections_HashSet_size(set);
      std::int64_t number = 0;
      if (!intBoxValue(zolv_collections_HashSet_operator_index(set, size - 1), number)) ++notInts;
      void *items = zolv_collections_HashSet_items(set);
      if (!intBoxValue(zolv_collections_ArrayList_operator_index(items, 0), number)) ++notInts;
    }
  });
  EXPECT_EQ(notInts.load(), 0);
  // Each thread's multiples of 50 are the same four values.
  EXPECT_EQ(zolv_collections_HashSet_size(set), kThreads * (kRounds - kRounds / 50) + kRounds / 50);
  EXPECT_EQ(Zolv_getField_i64(set, "size"), kThreads * (kRounds - kRounds / 50) + kRounds / 50);
}

// Typed Int stores and reads of generated code on one synchronised map:
// each thread writes its own keys one by one and in groups, over writes of
// a shared key, and reads back numbers held without boxes, while another
// thread's stores grow the table under it.
TEST(CollectionsConcurrencyTest, EightThreadsStoreAndReadIntsHeldWithoutBoxes) {
  void *map = Zolv_allocObject("HashMapSync<Int,Int>");
  onEightThreads([&](int t) {
    for (int i = 0; i < kRounds; ++i) {
      const std::int64_t key = t * 100000 + i;
      zolv_collections_Map_putInt(map, Zolv_boxInt(key), key * 3);
      zolv_collections_Map_putInt(map, Zolv_boxInt(-1), i);
      std::int64_t number = 0;
      EXPECT_TRUE(zolv_collections_Map_readIntForIndex(map, Zolv_boxInt(key), &number, 6));
      EXPECT_EQ(number, key * 3);
      zolv_collections_Map_putIntKeyed(map, key + 90000, -key);
      EXPECT_TRUE(zolv_collections_Map_readIntKeyed(map, key + 90000, &number, 6));
      EXPECT_EQ(number, -key);
    }
    std::vector<std::int64_t> pairs;
    for (int i = 0; i < kRounds; ++i) {
      pairs.push_back(t * 100000 + 50000 + i);
      pairs.push_back(-i);
    }
    zolv_collections_Map_putIntPairsFast(map, pairs.data(), kRounds);
  });
  EXPECT_EQ(zolv_collections_Map_size(map), 3 * kThreads * kRounds + 1);
  EXPECT_EQ(Zolv_getField_i64(map, "size"), 3 * kThreads * kRounds + 1);
  std::int64_t number = 0;
  EXPECT_TRUE(zolv_collections_Map_readIntForIndex(map, Zolv_boxInt(7 * 100000 + 50000 + 9), &number, 6));
  EXPECT_EQ(number, -9);
  EXPECT_TRUE(zolv_collections_Map_readIntForIndex(map, Zolv_boxInt(-1), &number, 6));
  EXPECT_EQ(number, kRounds - 1);
}

// Each holds the other: rendering one renders the other inside it. Neither
// rendering holds its own lock while it renders the other, so the two
// threads finish.
TEST(CollectionsConcurrencyTest, TwoThreadsPrintTwoSynchronisedCollectionsThatHoldEachOther) {
  void *set = Zolv_allocObject("HashSetSync");
  void *array = Zolv_allocObject("ArraySync");
  zolv_collections_Array_ctor(array, 1);
  zolv_collections_HashSet_add(set, array);
  zolv_collections_Array_operator_index_eq(array, 0, set);
  void *list = Zolv_allocObject("ArrayListSync");
  zolv_collections_ArrayList_add(list, set);
  zolv_collections_ArrayList_add(list, array);
  const testing::NoCollectionsWhileThreadsRun noCollections;
  markRuntimeThreadsStarted();
  Zolv_gcAllowThreads();
  auto print = [](void *collection) {
    return std::async(std::launch::async, [collection] {
      Zolv_gcRegisterCurrentThread();
      for (int i = 0; i < 2000; ++i) Zolv_objectToString(collection);
      Zolv_gcUnregisterCurrentThread();
    });
  };
  auto first = print(set);
  auto second = print(array);
  auto third = print(list);
  ASSERT_EQ(first.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_EQ(third.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(std::string(zolv_collections_HashSet_toString(set)), "s:{fs:[{...}]}");
  EXPECT_EQ(std::string(zolv_collections_Array_toString(array)), "fs:[s:{f:[...]}]");
  EXPECT_EQ(std::string(zolv_collections_ArrayList_toString(list)), "s:[s:{fs:[{...}]}, fs:[s:{f:[...]}]]");
}

} // namespace
} // namespace zolv::runtime
