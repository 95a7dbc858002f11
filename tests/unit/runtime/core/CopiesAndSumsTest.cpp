/*
 * Checks deep copies of object graphs, collections and numeric arrays, dictionaries made from
 * public members, and the sums and ranges of collections. The tests build values with the support
 * helpers, then read fields or side records back to see what was shared, copied or left out.
 * Failing calls return null or leave a collection empty and record a pending error, which a test
 * clears before it provokes the next one. One test runs full collections on a second thread, so
 * that an object the copy failed to keep reachable could be noticed.
 */
#include <gtest/gtest.h>

#include <gc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/NDArrayRecords.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/values/CollectionSums.h"
#include "runtime/core/values/DeepCopy.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/values/ValueEquality.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

namespace zolv::runtime {
namespace {

using namespace zolv::runtime::testing;

class CopiesAndSumsTest : public ::testing::Test {
protected:
  // Runs even after a failed ASSERT, so a pending error does not leak into the next test of the
  // process.
  void TearDown() override { Zolv_clearLastErrorState(); }
};

RuntimeObject *asObject(void *value) { return asRuntimeObject(value); }

TEST_F(CopiesAndSumsTest, DeepCopiesKeepSharingAndCycles) {
  void *node = Zolv_allocObject("app.Node");
  // The self reference makes a cycle: a copy that did not remember the objects it has already met
  // would never end.
  Zolv_setField_ptr(node, "self", node);
  void *shared = object("app.Leaf", {{"v", 1}});
  Zolv_setField_ptr(node, "a", shared);
  Zolv_setField_ptr(node, "b", shared);
  void *name = text("name");
  Zolv_setField_ptr(node, "name", name);
  Zolv_setField_double(node, "weight", 2.5);
  Zolv_setField_i1(node, "flag", 1);

  // An object met again leads to the copy already made: self points to the new node, and a and b
  // share one new leaf. Strings are handed on by address instead of being copied.
  void *copy = zolv_Object_deepCopy(node);
  ASSERT_NE(copy, node);
  EXPECT_EQ(Zolv_getField_ptr(copy, "self"), copy);
  void *copiedShared = Zolv_getField_ptr(copy, "a");
  EXPECT_NE(copiedShared, shared);
  EXPECT_EQ(Zolv_getField_ptr(copy, "b"), copiedShared);
  EXPECT_EQ(Zolv_getField_i64(copiedShared, "v"), 1);
  EXPECT_EQ(Zolv_getField_ptr(copy, "name"), name);
  EXPECT_EQ(Zolv_getField_double(copy, "weight"), 2.5);
  EXPECT_EQ(Zolv_getField_i1(copy, "flag"), 1);
  EXPECT_EQ(zolv_Object_deepCopy(name), name);
  EXPECT_EQ(zolv_Object_deepCopy(nullptr), nullptr);
  EXPECT_EQ(Zolv_deepEquals(node, copy), 1);
}

TEST_F(CopiesAndSumsTest, DeepCopiesOfStorages) {
  void *a = object("app.E", {{"i", 1}});
  void *b = object("app.E", {{"i", 2}});
  void *linked = list("LinkedList", {a, b});
  void *linkedCopy = zolv_Object_deepCopy(linked);
  ListStorage *copied = listStorageIn(asObject(linkedCopy));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->linked, 1);
  RootedValueVector values;
  copied->copyTo(values);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_NE(values[0], a);
  EXPECT_EQ(Zolv_getField_i64(values[0], "i"), 1);
  EXPECT_EQ(Zolv_getField_i64(values[1], "i"), 2);

  // A list of unboxed Ints copies byte for byte and keeps its kind.
  void *scalars = Zolv_allocObject("ArrayList<Int>");
  ListStorage *storage = listStorageOf(scalars);
  storage->scalarKind = 5;
  storage->scalarTypeName = internName("Int");
  storage->buffers.scalars.reset(4);
  const std::int32_t numbers[] = {7, -8, 9};
  // The unboxed storage is filled by hand: the capacity has to be there before memcpy writes its
  // 12 bytes, and the count has to be set separately afterwards.
  ensureScalarStorageCapacity(storage->buffers.scalars, 3);
  std::memcpy(storage->buffers.scalars.data, numbers, sizeof numbers);
  storage->buffers.scalars.count = 3;
  ListStorage *scalarCopy = listStorageIn(asObject(zolv_Object_deepCopy(scalars)));
  EXPECT_EQ(scalarCopy->scalarKind, 5);
  ASSERT_EQ(scalarCopy->buffers.scalars.count, 3u);
  EXPECT_EQ(std::memcmp(scalarCopy->buffers.scalars.data, numbers, sizeof numbers), 0);

  void *keyObject = object("app.K", {{"k", 1}});
  void *hashed = map("HashMap", {{keyObject, a}, {text("t"), b}});
  void *hashedCopy = zolv_Object_deepCopy(hashed);
  EXPECT_EQ(sideRecordsOf(asObject(hashedCopy)).mapStorage->hashed, 1);
  EXPECT_EQ(sideRecordsOf(asObject(hashedCopy)).mapStorage->size(), 2u);
  for (const MapEntry &entry : mapStorageEntries(sideRecordsOf(asObject(hashedCopy)).mapStorage)) {
    EXPECT_NE(entry.key(), keyObject);
    EXPECT_NE(entry.value(), a);
    EXPECT_NE(entry.value(), b);
  }
  // The copied key is a new object, so this match has to rest on contents and not on addresses.
  EXPECT_EQ(Zolv_deepEquals(hashed, hashedCopy), 1);

  void *elements = set("HashSetSync", {a, text("x")});
  void *setCopy = zolv_Object_deepCopy(elements);
  EXPECT_EQ(sideRecordsOf(asObject(setCopy)).setStorage->size(), 2u);
  EXPECT_EQ(Zolv_deepEquals(elements, setCopy), 1);
}

TEST_F(CopiesAndSumsTest, DeepCopiesOfNDArraysOwnTheirDoubles) {
  void *array = newNDArrayObject(nullptr);
  NDArrayDoubleCache *cache = ndarrayAuxRecordOf(array);
  // The cache is set up by hand and has to agree with itself: the doubles run from 0 in steps of
  // 0.5 up to 19.5, and their sum is 0.5 * 780 = 390, the value put in cachedSum.
  cache->heapBlock = gcAllocScalarWords(40);
  cache->heapFlag = 1;
  for (int i = 0; i < 40; ++i) cache->heapBlock[i] = i * 0.5;
  cache->length = 40;
  cache->cachedSum = 390.0;
  cache->valid = 1;
  cache->sumValid = 1;
  Zolv_setField_i64(array, "_ndim", 1);
  Zolv_setField_i64(array, "_size", 40);
  Zolv_setField_ptr(array, "_shape", list("ArrayList", {boxed("Int", 40)}));

  void *copy = zolv_Object_deepCopy(array);
  NDArrayDoubleCache *copied = ndarrayDataPointer(copy);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, cache);
  EXPECT_EQ(copied->heapFlag, 1);
  EXPECT_NE(copied->heapBlock, cache->heapBlock);
  EXPECT_EQ(copied->length, 40u);
  EXPECT_EQ(copied->cachedSum, 390.0);
  EXPECT_EQ(copied->heapBlock[39], 19.5);
  EXPECT_EQ(sideRecordsOf(asObject(copy)).ndarray->firstDimension, 40);
  EXPECT_EQ(Zolv_deepEquals(array, copy), 1);
}

// Full collections one after another on a thread of its own, from
// construction (once the first has run) to destruction.
class CollectionsOnAThread {
public:
  // The thread is already started here, by its member initialiser. Waiting for the first finished
  // collection keeps the caller's work from beginning before collections do.
  CollectionsOnAThread() {
    while (!collected_.load()) std::this_thread::yield();
  }
  ~CollectionsOnAThread() {
    // The flag goes down first, or join would wait forever. The join has to come before the
    // members go away: the thread reads them, and destroying a joinable std::thread ends the
    // program.
    running_.store(false);
    thread_.join();
  }

private:
  // Members are initialised in the order of declaration, so both flags have to stand above
  // thread_, whose lambda uses them as soon as it starts.
  std::atomic<bool> running_{true};
  std::atomic<bool> collected_{false};
  std::thread thread_{[this] {
    // The collector has to know a thread before that thread calls into it, so this scope covers
    // the whole loop.
    testing::CollectorThreadScope registered;
    while (running_.load()) {
      GC_gcollect();
      collected_.store(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }};
};

TEST_F(CopiesAndSumsTest, DeepCopyStaysIntactUnderFrequentCollections) {
  void *source = Zolv_allocObject("ArrayList");
  for (int i = 0; i < 20000; ++i) listStorageOf(source)->pushBack(object("app.Item", {{"i", i}}));
  // Collections run one after another on a thread of the test's own while the
  // copy runs, each stopping the copy wherever it is. How often the allocator
  // would collect by itself depends on what earlier tests of the process
  // left in the heap, so it cannot make the collections this test needs.
  CollectionsOnAThread collections;
  // A heap crowded by earlier tests slows each collection, and on a loaded
  // machine the collecting thread runs less often: copy again until enough
  // of them met a copy (a round takes some tens of milliseconds).
  GC_word collectionsDuringCopies = 0;
  for (int round = 0; round < 400 && collectionsDuringCopies <= 20; ++round) {
    // The counter is read right before and after the copy, so collections that run during the
    // checks are not counted.
    const GC_word before = GC_get_gc_no();
    void *copy = zolv_Object_deepCopy(source);
    collectionsDuringCopies += GC_get_gc_no() - before;
    // Collections go on during the checks, so the values are held in a rooted vector. A plain
    // std::vector keeps its elements in malloc memory, which the collector does not scan by
    // default.
    RootedValueVector values;
    listStorageIn(asObject(copy))->copyTo(values);
    ASSERT_EQ(values.size(), 20000u);
    for (int i = 0; i < 20000; ++i) {
      ASSERT_TRUE(isRuntimeObject(values[i])) << i;
      ASSERT_EQ(Zolv_getField_i64(values[i], "i"), i) << i;
    }
  }
  // Fails when 400 rounds met too few collections, because intact copies would then prove little.
  EXPECT_GT(collectionsDuringCopies, 20u);
}

// Meant for text keys, whose pointers are read as C strings. The result keeps the order of the
// storage, which for a SortedMap is that of its keys.
std::vector<std::string> keysOf(void *sortedMap) {
  std::vector<std::string> keys;
  for (const MapEntry &entry : mapStorageEntries(sideRecordsOf(asObject(sortedMap)).mapStorage))
    keys.push_back(static_cast<const char *>(entry.key()));
  return keys;
}

TEST_F(CopiesAndSumsTest, DictionariesOfPublicMembers) {
  const std::string simple = uniqueName("Account");
  // Registered under the bare name, while the object below has bank. in front of it, so the
  // properties have to be found without the namespace.
  Reflection_registerType(simple.c_str(), nullptr, 0, nullptr);
  Reflection_registerProperty(simple.c_str(), "x", "Int", 0x1);
  Reflection_registerProperty(simple.c_str(), "secret", "Int", 0x2);
  Reflection_registerProperty(simple.c_str(), "shared", "Int", 0x8);
  Reflection_registerProperty(simple.c_str(), "ratio", "Double", 0x1);
  void *account = Zolv_allocObject(("bank." + simple).c_str());
  Zolv_setField_i64(account, "_x", 5);
  Zolv_setField_double(account, "ratio", 0.5);
  void *dict = zolv_Object_toDict(account);
  EXPECT_STREQ(Zolv_objectTypeName(dict), "SortedMap");
  // The two properties registered with 0x1 appear and the other two do not. The value of x comes
  // from the field _x, that of ratio from a field of its own name.
  EXPECT_EQ(keysOf(dict), (std::vector<std::string>{"ratio", "x"}));
  void *x = nullptr;
  ASSERT_TRUE(findMapValue(dict, text("x"), x));
  EXPECT_EQ(Zolv_getField_i64(x, "_value"), 5);

  // No type is registered here, so the field names decide: two leading underscores hide a field,
  // and a single one is cut off the key.
  void *loose = Zolv_allocObject(uniqueName("app.Loose").c_str());
  Zolv_setField_i64(loose, "__hidden", 1);
  Zolv_setField_i64(loose, "_y", 2);
  Zolv_setField_ptr(loose, "z", text("zed"));
  EXPECT_EQ(keysOf(zolv_Object_toDict(loose)), (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(sideRecordsOf(asObject(zolv_Object_toDict(nullptr))).mapStorage, nullptr);
}

TEST_F(CopiesAndSumsTest, SumsFollowTheirElements) {
  struct Case {
    const char *label;
    void *collection;
    const char *hint;
    const char *type;  // null: fails
    const char *shown;
  };
  // An empty collection takes its zero from the type argument, or from the hint, which is trimmed
  // and loses its zolv. prefix; with neither the sum fails. Otherwise the elements settle the
  // type: 1.5 followed by Int 2 gives Double 3.5. For the rows without a type, the last column is
  // the error message.
  const Case cases[] = {
      {"empty ArrayList<Double>", Zolv_allocObject("ArrayList<Double>"), nullptr, "Double", "0.0"},
      {"empty ArrayList<Int>", Zolv_allocObject("ArrayList<Int>"), nullptr, "Int", "0"},
      {"empty untyped", list("ArrayList", {}), nullptr, nullptr, "sum expects numeric collection items"},
      {"empty untyped with a hint", list("ArrayList", {}), " zolv.Long ", "Long", "0"},
      {"untyped of Ints", list("ArrayList", {boxed("Int", 2), boxed("Int", 3)}), nullptr, "Int", "5"},
      {"a Double first", list("ArrayList", {real(1.5), boxed("Int", 2)}), nullptr, "Double", "3.5"},
      {"a set of Longs", set("HashSet", {boxed("Long", 4), boxed("Long", 5)}), nullptr, "Long", "9"},
      {"a null first", list("ArrayList", {nullptr}), nullptr, nullptr, "sum does not support null values"},
      {"a null later", list("ArrayList", {real(1.0), nullptr}), nullptr, nullptr, "sum does not support null values"},
      {"no collection", nullptr, nullptr, nullptr, "sum expects a collection"},
      {"a map", map("HashMap", {}), nullptr, nullptr, "sum expects a IList or Set"},
      {"texts", list("ArrayList", {text("a")}), nullptr, nullptr, "sum expects numeric collection items"},
  };
  for (const Case &c : cases) {
    void *sum = zolv_Application__sumNativeTyped(c.collection, c.hint);
    if (c.type == nullptr) {
      EXPECT_EQ(sum, nullptr) << c.label;
      EXPECT_STREQ(Zolv_lastErrorTypeName(), "TypeError") << c.label;
      EXPECT_STREQ(Zolv_lastErrorMessage(), c.shown) << c.label;
      Zolv_clearLastErrorState();
      continue;
    }
    ASSERT_NE(sum, nullptr) << c.label;
    EXPECT_STREQ(Zolv_objectTypeName(sum), c.type) << c.label;
    EXPECT_EQ(formatValueForDisplay(sum), c.shown) << c.label;
  }
  // Both sides are boxes compared by address, so the box of 0 has to be a shared one.
  EXPECT_EQ(zolv_Application__sumNative(Zolv_allocObject("ArrayList<Int>")), Zolv_boxInt(0));
  EXPECT_EQ(zolv_Application_sum(list("ArrayList", {real(1.5), real(1.75)})), 3);
  EXPECT_EQ(zolv_Application_sum__dup3(list("ArrayList", {boxed("Int", 4)})), 4);
  EXPECT_EQ(zeroValueOfType("Widget"), nullptr);
  EXPECT_STREQ(Zolv_lastErrorMessage(), "sum expects numeric collection items");
}

// A failed range and an empty one both come back as an empty vector, so callers look at the error
// state to tell them apart.
std::vector<std::int64_t> rangeValues(std::int64_t start, std::int64_t end, std::int64_t step) {
  void *generator = Zolv_allocObject("Generator<Int>");
  zolv_collections_Generator_range_ctor(generator, start, end, step);
  std::vector<std::int64_t> out;
  RootedValueVector values;
  listStorageOf(generator)->copyTo(values);
  for (void *value : values) out.push_back(Zolv_getField_i64(value, "_value"));
  return out;
}

TEST_F(CopiesAndSumsTest, RangesMaterialiseAtMostOneHundredMillionElements) {
  EXPECT_EQ(rangeValues(0, 10, 3), (std::vector<std::int64_t>{0, 3, 6, 9}));
  EXPECT_EQ(rangeValues(10, 0, -3), (std::vector<std::int64_t>{10, 7, 4, 1}));
  EXPECT_TRUE(rangeValues(5, 5, 1).empty());
  EXPECT_TRUE(rangeValues(0, 10, -1).empty());
  // Equal ends, or a step that points away from the end, give an empty range and no error.
  EXPECT_EQ(Zolv_hasPendingError(), 0);

  EXPECT_TRUE(rangeValues(0, 1, 0).empty());
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "ValueException");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "range() step must not be 0");
  Zolv_clearLastErrorState();

  // One element more than the limit of 100,000,000.
  EXPECT_TRUE(rangeValues(0, 100'000'001, 1).empty());
  EXPECT_STREQ(Zolv_lastErrorMessage(), "range() is too large to materialize");
  Zolv_clearLastErrorState();
  // The lowest value is written as a subtraction because 9223372036854775808 does not fit a signed
  // 64-bit literal. The ends lie 2^64 - 1 apart, more than a signed 64-bit difference can hold,
  // and the range still has to be reported as too large.
  EXPECT_TRUE(rangeValues(-9223372036854775807 - 1, 9223372036854775807, 1).empty());
  EXPECT_STREQ(Zolv_lastErrorMessage(), "range() is too large to materialize");
}

TEST_F(CopiesAndSumsTest, ARangeWithoutAnIntegerElementTypeHoldsInts) {
  // The range gives 1, 4 and 7, so the second value is 4, boxed as Int in both forms.
  for (const char *type : {"Generator", "Generator<Object>"}) {
    void *generator = Zolv_allocObject(type);
    zolv_collections_Generator_range_ctor(generator, 1, 9, 3);
    RootedValueVector values;
    listStorageOf(generator)->copyTo(values);
    ASSERT_EQ(values.size(), 3u) << type;
    EXPECT_STREQ(Zolv_objectTypeName(values[1]), "Int") << type;
    EXPECT_EQ(formatValueForDisplay(values[1]), "4") << type;
  }
  void *shorts = Zolv_allocObject("Generator<Short>");
  zolv_collections_Generator_range_ctor(shorts, 1, 2, 1);
  RootedValueVector values;
  listStorageOf(shorts)->copyTo(values);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_STREQ(Zolv_objectTypeName(values[0]), "Short");
}

TEST_F(CopiesAndSumsTest, ARangeWhoseBoxFailsLeavesNothing) {
  void *generator = Zolv_allocObject("Generator<Char>");
  // The fourth value is a surrogate: no Char box for it.
  zolv_collections_Generator_range_ctor(generator, 0xD7FD, 0xD802, 1);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "ValueException");
  // 0xD7FD, 0xD7FE and 0xD7FF come before the first surrogate 0xD800, and none of these three may
  // stay behind in the list.
  EXPECT_EQ(listStorageOf(generator)->size(), 0u);
}

} // namespace
} // namespace zolv::runtime
