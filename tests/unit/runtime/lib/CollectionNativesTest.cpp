// Arrays, maps, sets, immutable lists and tuples through their natives, the
// text forms of every collection (numbers checked against python's '%g'),
// and strings made from character arrays (surrogate pairs against python).
#include <gc.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CollectionsTestSupport.h"
#include "runtime/core/objects/KeyedHashTable.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/values/CollectionSums.h"
#include "runtime/core/values/DeepCopy.h"
#include "runtime/core/values/StructuralHash.h"
#include "runtime/core/values/ValueEquality.h"
#include "runtime/lib/GcRootSlotGuard.h"
#include "runtime/lib/collections/ElementKinds.h"

namespace zolv::runtime {
namespace {

using testing::boxedAs;
using testing::boxedBool;
using testing::boxedDouble;
using testing::boxedFloat;
using testing::boxedInt;
using testing::listText;
using testing::rendered;
using testing::takeError;
using testing::text;

// Whether two elements read from sets are the same element: one value, or
// Int boxes of one number (a set keeps no box for an Int element and makes a
// new one when it is read).
bool sameElement(const void *a, const void *b) {
  std::int64_t x = 0;
  std::int64_t y = 0;
  if (intBoxValue(a, x) && intBoxValue(b, y)) return x == y;
  return a == b;
}

class CollectionNativesTest : public ::testing::Test {
protected:
  void SetUp() override { Zolv_clearLastErrorState(); }
  void TearDown() override { EXPECT_EQ(takeError(), ""); }
};

TEST_F(CollectionNativesTest, ArraysAreTypedAndFixedInLength) {
  void *ints = testing::arrayOf("Array<Int>", 3);
  EXPECT_EQ(rendered(ints), "f:[0, 0, 0]");
  zolv_collections_Array_setDouble(ints, 0, 2.9);
  zolv_collections_Array_setInt(ints, -1, 7);
  zolv_collections_Array_operator_index_eq(ints, 1, boxedAs("Long", 5));
  EXPECT_EQ(rendered(ints), "f:[2, 5, 7]");
  EXPECT_EQ(zolv_collections_Array_indexOf(ints, boxedInt(7), 99), -1);
  EXPECT_EQ(zolv_collections_Array_lastIndexOf(ints, boxedInt(2), -1), 0);
  EXPECT_EQ(zolv_collections_Array_count(ints, boxedDouble(5.0)), 1);
  EXPECT_EQ(rendered(testing::arrayOf("Array<Object>", 2)), "f:[null, null]");
  EXPECT_EQ(rendered(testing::arrayOf("Array< Int >", 1)), "f:[0]");
  void *bytes = testing::arrayOf("Array<Byte>", 3);
  zolv_collections_Array_setInt(bytes, 0, 200);
  zolv_collections_Array_setInt(bytes, 1, 1);
  zolv_collections_Array_operator_index_eq(bytes, 2, boxedInt(300));
  EXPECT_EQ(rendered(bytes), "f:[200, 1, 44]");
  zolv_collections_Array_sort(bytes);
  EXPECT_EQ(rendered(bytes), "f:[1, 44, 200]");
  void *sbytes = testing::arrayOf("Array<SByte>", 2);
  zolv_collections_Array_setInt(sbytes, 0, -1);
  zolv_collections_Array_setInt(sbytes, 1, 1);
  zolv_collections_Array_sort(sbytes);
  EXPECT_EQ(rendered(sbytes), "f:[-1, 1]");
  void *doubles = testing::arrayOf("Array<Double>", 3);
  zolv_collections_Array_setDouble(doubles, 0, std::nan(""));
  zolv_collections_Array_setDouble(doubles, 1, 2.0);
  zolv_collections_Array_setDouble(doubles, 2, -1.0);
  void *sortedCopy = zolv_collections_Array_sortNew(doubles);
  EXPECT_EQ(rendered(sortedCopy), "f:[-1.0, 2.0, nan]");
  EXPECT_EQ(rendered(zolv_collections_Array_reverseNew(doubles)), "f:[-1.0, 2.0, nan]");
  EXPECT_EQ(rendered(doubles), "f:[nan, 2.0, -1.0]");
  void *flags = testing::arrayOf("Array<Boolean>", 2);
  zolv_collections_Array_setBool(flags, 0, true);
  zolv_collections_Array_sort(flags);
  EXPECT_EQ(rendered(flags), "f:[false, true]");
  void *halves = testing::arrayOf("Array<Double>", 2);
  zolv_collections_Array_setDouble(halves, 0, 1.5);
  zolv_collections_Array_setDouble(halves, 1, 2.5);
  EXPECT_EQ(zolv_collections_Array_sumI64Fast(halves), 3);
  EXPECT_EQ(zolv_collections_Array_sumF64Fast(halves), 4.0);
  void *chars = testing::arrayOf("Array<Char>", 1);
  zolv_collections_Array_setInt(chars, 0, 65);
  EXPECT_TRUE(zolv_collections_Array_operator_in(chars, boxedAs("Char", 65)));
  void *strings = testing::arrayOf("Array<String>", 2);
  zolv_collections_Array_operator_index_eq(strings, 0, text("a"));
  zolv_collections_Array_operator_index_eq(strings, 1, boxedInt(1));
  EXPECT_EQ(std::string(zolv_collections_Array_join(strings, ", ")), "a, 1");
  EXPECT_EQ(rendered(strings), "f:[\"a\", 1]");
  void *sync = testing::arrayOf("ArraySync<Double>", 1);
  zolv_collections_Array_setDouble(sync, 0, 1.5);
  EXPECT_EQ(rendered(sync), "fs:[1.5]");
  EXPECT_EQ(zolv_collections_Array_rawDataPtr(sync), nullptr);
  EXPECT_EQ(zolv_collections_Array_rawSize(sync), 0);
  EXPECT_EQ(zolv_collections_Array_rawSize(ints), 3);
  EXPECT_EQ(zolv_collections_Array_rawDataPtr(testing::arrayOf("Array<Object>", 1)), nullptr);
  EXPECT_EQ(zolv_collections_Array_rawSize(testing::arrayOf("Array<Object>", 1)), 0);
  void *copy = Zolv_allocObject("Array<Int>");
  zolv_collections_Array_copyCtor(copy, testing::literalOf({boxedInt(4), boxedInt(5)}));
  EXPECT_EQ(rendered(copy), "f:[4, 5]");
  EXPECT_EQ(rendered(zolv_collections_Array_slice(copy, 0, 0, -1, 0, 0)), "f:[5, 4]");
  zolv_collections_Array_sliceAssign(copy, 0, 0, 1, 0, 0, testing::literalOf({boxedInt(8), boxedInt(9)}));
  EXPECT_EQ(rendered(zolv_collections_Array_concat(copy, testing::literalOf({boxedInt(1)}))), "f:[8, 9, 1]");
  EXPECT_TRUE(zolv_collections_Array_operator_eq(copy, zolv_collections_Array_sortNew(copy)));
  void *objects = testing::arrayOf("Array<Object>", 1);
  zolv_collections_Array_operator_index_eq(objects, 0, objects);
  EXPECT_EQ(rendered(objects), "f:[f:[...]]");
}

// Slices with step 1 of scalar arrays of every width, typed from python's
// list slices of [10, 11, 12, 13, 14, 15].
TEST_F(CollectionNativesTest, ArraySlicesWithStepOneTakeTheRange) {
  struct Bounds {
    std::int64_t start, stop, hasStart, hasStop;
    const char *numbers;
  };
  const Bounds cases[] = {
      {1, 4, 1, 1, "11, 12, 13"}, {-2, 0, 1, 0, "14, 15"},  {0, -4, 0, 1, "10, 11"},
      {4, 2, 1, 1, ""},           {-100, 100, 1, 1, "10, 11, 12, 13, 14, 15"},
      {0, 0, 0, 0, "10, 11, 12, 13, 14, 15"}, {5, -100, 1, 1, ""}, {3, 3, 1, 1, ""},
      {-1, 6, 1, 1, "15"},        {7, 9, 1, 1, ""},
  };
  for (const char *type : {"Array<Byte>", "Array<Short>", "Array<Int>", "Array<Long>", "ArraySync<Int>"}) {
    void *array = testing::arrayOf(type, 6);
    for (std::int64_t i = 0; i < 6; ++i) zolv_collections_Array_setInt(array, i, 10 + i);
    const std::string prefix = std::string(type).starts_with("ArraySync") ? "fs:[" : "f:[";
    for (const Bounds &row : cases) {
      void *slice = zolv_collections_Array_slice(array, row.start, row.stop, 1, row.hasStart, row.hasStop);
      EXPECT_EQ(rendered(slice), prefix + row.numbers + "]") << type << " " << row.start << ":" << row.stop;
    }
  }
  void *halves = testing::arrayOf("Array<Double>", 3);
  void *flags = testing::arrayOf("Array<Bool>", 3);
  for (std::int64_t i = 0; i < 3; ++i) {
    zolv_collections_Array_setDouble(halves, i, 0.5 + static_cast<double>(i));
    zolv_collections_Array_setInt(flags, i, i % 2);
  }
  EXPECT_EQ(rendered(zolv_collections_Array_slice(halves, 1, 0, 1, 1, 0)), "f:[1.5, 2.5]");
  EXPECT_EQ(rendered(zolv_collections_Array_slice(flags, 0, -1, 1, 0, 1)), "f:[false, true]");
  // The slice is a copy: writing to it leaves the array alone.
  void *ints = testing::arrayOf("Array<Int>", 3);
  void *part = zolv_collections_Array_slice(ints, 1, 0, 1, 1, 0);
  zolv_collections_Array_setInt(part, 0, 7);
  EXPECT_EQ(rendered(ints), "f:[0, 0, 0]");
  EXPECT_EQ(rendered(part), "f:[7, 0]");
}

TEST_F(CollectionNativesTest, ArrayRefusalsRaiseTheirError) {
  struct Case {
    const char *name;
    std::function<void()> call;
    const char *error;
  };
  const Case cases[] = {
      {"negative size", [] { zolv_collections_Array_ctor(Zolv_allocObject("Array<Int>"), -1); },
       "ValueException: Array size cannot be negative"},
      {"copy of null", [] { zolv_collections_Array_copyCtor(Zolv_allocObject("Array<Int>"), nullptr); },
       "TypeError: Array copy constructor expects a non-null ordered collection"},
      {"copy of a set",
       [] { zolv_collections_Array_copyCtor(Zolv_allocObject("Array<Int>"), Zolv_allocObject("HashSet")); },
       "TypeError: Array copy constructor expects an ordered collection"},
      {"index -4 of three", [] { zolv_collections_Array_operator_index(testing::arrayOf("Array<Int>", 3), -4); },
       "IndexException: Index out of bounds: index -4, size 3"},
      {"a string into Int",
       [] { zolv_collections_Array_operator_index_eq(testing::arrayOf("Array<Int>", 1), 0, text("s")); },
       "TypeError: Invalid array element type"},
      {"concat of a number", [] { zolv_collections_Array_concat(testing::arrayOf("Array<Int>", 1), boxedInt(1)); },
       "TypeError: array concatenation expects an ordered collection"},
      {"concat of a refused value",
       [] {
         EXPECT_EQ(zolv_collections_Array_concat(testing::arrayOf("Array<Int>", 1), testing::literalOf({text("s")})),
                   nullptr);
       },
       "TypeError: Invalid array element type"},
      {"slice step 0", [] { zolv_collections_Array_slice(testing::arrayOf("Array<Int>", 1), 0, 0, 0, 0, 0); },
       "Exception: slice step cannot be zero"},
      {"slice assignment of another length",
       [] {
         zolv_collections_Array_sliceAssign(testing::arrayOf("Array<Int>", 2), 0, 0, 1, 0, 0,
                                            testing::literalOf({boxedInt(1)}));
       },
       "ValueException: fixed array slice assignment requires the same number of values"},
      {"slice assignment from a number",
       [] { zolv_collections_Array_sliceAssign(testing::arrayOf("Array<Int>", 2), 0, 0, 1, 0, 0, boxedInt(1)); },
       "TypeError: slice assignment source must be an ordered collection"},
      {"getInt of a null element", [] { zolv_collections_Array_getInt(testing::arrayOf("Array<Object>", 1), 0); },
       "TypeError: Expected integer array item"},
      {"getDouble of a null element",
       [] { zolv_collections_Array_getDouble(testing::arrayOf("Array<Object>", 1), 0); },
       "TypeError: Expected floating array item"},
      {"sum with a null element", [] { zolv_collections_Array_sumI64Fast(testing::arrayOf("Array<Object>", 1)); },
       "TypeError: sum does not support null values"},
      {"CodeUnit 70000", [] { zolv_collections_Array_setInt(testing::arrayOf("Array<CodeUnit>", 1), 0, 70000); },
       "TypeError: CodeUnit code unit out of range (0..0xFFFF)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    EXPECT_EQ(takeError(), c.error);
  }
  void *units = testing::arrayOf("Array<CodeUnit>", 1);
  zolv_collections_Array_setInt(units, 0, 70000);
  EXPECT_EQ(takeError(), "TypeError: CodeUnit code unit out of range (0..0xFFFF)");
  EXPECT_EQ(zolv_collections_Array_getInt(units, 0), 0);
}

TEST_F(CollectionNativesTest, MapsKeyByValueAndKind) {
  void *map = Zolv_allocObject("SortedMap");
  zolv_collections_Map_put(map, text("b"), boxedInt(1));
  zolv_collections_Map_put(map, text("a"), boxedInt(2));
  zolv_collections_Map_put(map, text("B"), boxedInt(3));
  EXPECT_EQ(rendered(map), "t:{\"B\": 3, \"a\": 2, \"b\": 1}");
  EXPECT_EQ(Zolv_getField_i64(map, "size"), 3);
  void *kinds = Zolv_allocObject("SortedMap");
  zolv_collections_Map_put(kinds, text("1"), boxedInt(4));
  zolv_collections_Map_put(kinds, boxedDouble(1.0), boxedInt(3));
  zolv_collections_Map_put(kinds, boxedAs("Long", 1), boxedInt(2));
  zolv_collections_Map_put(kinds, boxedInt(1), boxedInt(1));
  EXPECT_EQ(zolv_collections_Map_size(kinds), 4);
  EXPECT_EQ(rendered(kinds), "t:{1: 1, 1: 2, 1.0: 3, \"1\": 4}");
  void *hashed = Zolv_allocObject("HashMap");
  EXPECT_EQ(zolv_collections_Map_operator_index(hashed, text("absent")), nullptr);
  EXPECT_EQ(takeError(), "KeyException: Key not found: \"absent\"");
  EXPECT_EQ(zolv_collections_Map__get(hashed, text("absent")), nullptr);
  // Indexing names its receiver: a null map raises, where put and _get stay neutral.
  EXPECT_EQ(zolv_collections_Map_operator_index(nullptr, text("k")), nullptr);
  EXPECT_EQ(takeError(), "NullException: Cannot call Map.operator[]() on null");
  zolv_collections_Map_operator_index_eq(nullptr, text("k"), boxedInt(1));
  EXPECT_EQ(takeError(), "NullException: Cannot call Map.operator[]=() on null");
  zolv_collections_Map_put(nullptr, text("k"), boxedInt(1));
  EXPECT_EQ(zolv_collections_Map__get(nullptr, text("k")), nullptr);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(zolv_collections_Map_operator_index(hashed, nullptr), nullptr);
  EXPECT_FALSE(zolv_collections_Map_operator_in(hashed, nullptr));
  EXPECT_FALSE(zolv_collections_Map_remove(hashed, nullptr));
  void *out = text("stale");
  EXPECT_FALSE(zolv_collections_Map_tryGet(hashed, nullptr, &out));
  EXPECT_EQ(out, nullptr);
  zolv_collections_Map_put(hashed, nullptr, boxedInt(1));
  EXPECT_EQ(takeError(), "NullException: Map key cannot be null");
  void *key1 = text("k");
  void *key2 = text("k");
  zolv_collections_Map__set(hashed, key1, boxedInt(1));
  zolv_collections_Map_operator_index_eq(hashed, key2, boxedInt(2));
  EXPECT_EQ(zolv_collections_Map_size(hashed), 1);
  void *keys = zolv_collections_Map_keys(hashed);
  EXPECT_EQ(zolv_collections_ArrayList_operator_index(keys, 0), key2);
  EXPECT_TRUE(zolv_collections_Map_tryGet(hashed, text("k"), &out));
  EXPECT_EQ(Zolv_getField_i64(out, "_value"), 2);
  EXPECT_TRUE(zolv_collections_Map_containsValue(hashed, boxedDouble(2.0)));
  EXPECT_FALSE(zolv_collections_Map_remove(hashed, text("x")));
  EXPECT_EQ(Zolv_getField_i64(hashed, "size"), 1);
  zolv_collections_Map_put(hashed, text("n"), text("v"));
  void *items = zolv_collections_Map_items(hashed);
  EXPECT_EQ(std::string(Zolv_objectTypeName(zolv_collections_ArrayList_operator_index(items, 0))),
            "zolv.collections.Tuple<zolv.String, zolv.Object>");
  zolv_collections_Map_clear(hashed);
  EXPECT_EQ(Zolv_getField_i64(hashed, "size"), 0);
  zolv_collections_Map_put(hashed, text("n"), boxedInt(1));
  EXPECT_EQ(std::string(Zolv_objectTypeName(zolv_collections_ArrayList_operator_index(
                zolv_collections_Map_items(hashed), 0))),
            "zolv.collections.Tuple<zolv.String, zolv.Int>");
  EXPECT_EQ(rendered(Zolv_allocObject("HashMapSync")), "s:{}");
  EXPECT_EQ(rendered(Zolv_allocObject("HashMap")), "{}");
  void *self = Zolv_allocObject("HashMap");
  zolv_collections_Map_put(self, text("me"), self);
  EXPECT_EQ(rendered(self), "{\"me\": {...}}");
  void *sorted = Zolv_allocObject("SortedMap");
  zolv_collections_Map_put(sorted, boxedInt(10), sorted);
  zolv_collections_Map_put(sorted, boxedInt(9), boxedDouble(0.5));
  EXPECT_EQ(rendered(sorted), "t:{9: 0.5, 10: t:{...}}");
  EXPECT_EQ(rendered(zolv_collections_Map_values(sorted)).substr(0, 8), "i:[0.5, ");
}

// Reads and writes of the entry just used take a shortcut; removals move
// entries, so the shortcut must still answer by key.
// Thousands of keys, written and read as raw words, runtime strings and
// boxed Ints in turn, with removals: every form of a key finds the one entry
// a std::map oracle holds for it.
TEST_F(CollectionNativesTest, EveryFormOfAKeyFindsItsEntryInALargeHashedMap) {
  constexpr int kKeys = 3000;
  void *map = Zolv_allocObject("HashMap");
  // Odd numbers are text keys "k<n>", even ones Int keys n + 1 (raw words).
  const auto rawKey = [](int n) -> void * {
    if (n % 2 != 0) return text(("k" + std::to_string(n)).c_str());
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(n + 1));
  };
  const auto otherFormOf = [&](int n) -> void * { return n % 2 != 0 ? rawKey(n) : boxedInt(n + 1); };
  std::map<int, std::int64_t> oracle;
  for (int n = 0; n < kKeys; ++n) {
    zolv_collections_Map_put(map, rawKey(n), boxedInt(n));
    oracle[n] = n;
  }
  for (int n = 0; n < kKeys; n += 3) {
    zolv_collections_Map_put(map, otherFormOf(n), boxedInt(100000 + n));
    oracle[n] = 100000 + n;
  }
  for (int n = 0; n < kKeys; n += 5) {
    EXPECT_TRUE(zolv_collections_Map_remove(map, rawKey(n))) << n;
    oracle.erase(n);
  }
  for (int n = 1; n < kKeys; n += 10) {
    zolv_collections_Map_put(map, otherFormOf(n), boxedInt(-n));
    oracle[n] = -n;
  }
  EXPECT_EQ(Zolv_getField_i64(map, "size"), static_cast<std::int64_t>(oracle.size()));
  EXPECT_EQ(zolv_collections_Map_size(map), static_cast<std::int64_t>(oracle.size()));
  for (int n = 0; n < kKeys + 100; ++n) {
    const auto expected = oracle.find(n);
    for (void *key : {rawKey(n), otherFormOf(n)}) {
      ASSERT_EQ(zolv_collections_Map_operator_in(map, key), expected != oracle.end()) << n;
      void *found = zolv_collections_Map__get(map, key);
      if (expected == oracle.end()) {
        ASSERT_EQ(found, nullptr) << n;
        continue;
      }
      ASSERT_NE(found, nullptr) << n;
      ASSERT_EQ(Zolv_getField_i64(found, "_value"), expected->second) << n;
    }
  }
  // A missing key read by index raises, a present one does not.
  EXPECT_EQ(zolv_collections_Map_operator_index(map, rawKey(kKeys + 1)), nullptr);
  EXPECT_EQ(takeError(), "KeyException: Key not found: \"k3001\"");
  EXPECT_NE(zolv_collections_Map_operator_index(map, rawKey(1)), nullptr);
}

// map[key] in one call: found flag, value and error as operator[] gives them.
TEST_F(CollectionNativesTest, IndexReadsAnswerFoundValueAndErrorInOneCall) {
  void *hashed = Zolv_allocObject("HashMap<String,Int>");
  zolv_collections_Map_put(hashed, text("ann"), boxedInt(70000));
  zolv_collections_Map_put(hashed, boxedInt(3), boxedInt(4));
  void *sorted = Zolv_allocObject("SortedMap<String,Int>");
  zolv_collections_Map_put(sorted, text("ann"), boxedInt(5));
  struct Case {
    const char *name;
    void *map;
    void *key;
    bool found;
    std::int64_t value;  // of a found key
    const char *error;
  };
  const Case cases[] = {
      {"text key", hashed, text("ann"), true, 70000, ""},
      {"raw small key of a boxed Int's entry", hashed, reinterpret_cast<void *>(3), true, 4, ""},
      {"boxed Int key", hashed, boxedInt(3), true, 4, ""},
      {"missing text key", hashed, text("bob"), false, 0, "KeyException: Key not found: \"bob\""},
      {"missing key of a sorted map", sorted, text("bob"), false, 0, "KeyException: Key not found: \"bob\""},
      {"text key of a sorted map", sorted, text("ann"), true, 5, ""},
      {"null key", hashed, nullptr, false, 0, ""},
      {"null map", nullptr, text("ann"), false, 0, "NullException: Cannot call Map.operator[]() on null"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(zolv_collections_Map_readForIndex(c.map, c.key, &out), c.found);
    EXPECT_EQ(takeError(), c.error);
    if (c.found) {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(Zolv_getField_i64(out, "_value"), c.value);
    } else {
      EXPECT_EQ(out, nullptr);
    }
    // operator[] answers alike.
    void *value = zolv_collections_Map_operator_index(c.map, c.key);
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(value, c.found ? out : nullptr);
  }
}

// Generated code stores an Int map value as its number (putInt, and
// putIntPairsFast for a comprehension's Int keys and values) and reads an
// integer value as a number (readIntForIndex). Every reader must then see
// what the boxed stores would have left: a typed map and a boxed one end
// alike, value by value, on both sides of the shared-box and raw-word
// bounds and at the ends of the 64-bit range.
struct TypedIntCase {
  const char *name;
  std::int64_t value;
  const char *text;  // as python's str() writes the number
};
const TypedIntCase typedIntCases[] = {
    {"zero", 0, "0"},
    {"one", 1, "1"},
    {"minus one", -1, "-1"},
    {"largest shared box", 4096, "4096"},
    {"above the shared boxes", 4097, "4097"},
    {"smallest shared box", -1024, "-1024"},
    {"below the shared boxes", -1025, "-1025"},
    {"below the raw-word bound", 0xFFFF, "65535"},
    {"the raw-word bound", 0x10000, "65536"},
    {"above the raw-word bound", 0x10001, "65537"},
    {"smallest 64-bit", INT64_MIN, "-9223372036854775808"},
    {"largest 64-bit", INT64_MAX, "9223372036854775807"},
};

std::int64_t numberOf(const void *box) { return Zolv_getField_i64(box, "_value"); }

TEST_F(CollectionNativesTest, TypedIntStoresEndAsBoxedStoresDo) {
  for (const char *className : {"HashMap<String,Int>", "HashMapSync<String,Int>", "SortedMap<String,Int>"}) {
    for (const TypedIntCase &c : typedIntCases) {
      SCOPED_TRACE(std::string(className) + ": " + c.name);
      void *typed = Zolv_allocObject(className);
      void *boxed = Zolv_allocObject(className);
      // A replaced value, a text key, an Int box key and an Int key passed
      // as its number (over a boxed store of the same key).
      zolv_collections_Map_putInt(typed, text("k"), 7);
      zolv_collections_Map_putInt(typed, text("k"), c.value);
      zolv_collections_Map_putInt(typed, boxedInt(70000), c.value);
      zolv_collections_Map_operator_index_eq(typed, boxedInt(c.value), boxedInt(1));
      zolv_collections_Map_putIntKeyed(typed, c.value, c.value);
      zolv_collections_Map_operator_index_eq(boxed, text("k"), Zolv_boxIntegerAs(7, "Int"));
      zolv_collections_Map_operator_index_eq(boxed, text("k"), Zolv_boxIntegerAs(c.value, "Int"));
      zolv_collections_Map_operator_index_eq(boxed, boxedInt(70000), Zolv_boxIntegerAs(c.value, "Int"));
      zolv_collections_Map_operator_index_eq(boxed, boxedInt(c.value), boxedInt(1));
      zolv_collections_Map_operator_index_eq(boxed, Zolv_boxIntegerAs(c.value, "Int"), Zolv_boxIntegerAs(c.value, "Int"));
      ASSERT_EQ(takeError(), "");
      // The typed store holds the number itself.
      MapEntry entry;
      ASSERT_TRUE(findMapEntry(typed, text("k"), entry));
      EXPECT_TRUE(entry.holdsIntValue());
      // Generic readers: text, size, keys, values, items, equality, hash, copies.
      EXPECT_NE(rendered(typed).find(std::string("\"k\": ") + c.text), std::string::npos) << rendered(typed);
      EXPECT_EQ(rendered(typed), rendered(boxed));
      EXPECT_EQ(Zolv_getField_i64(typed, "size"), c.value == 70000 ? 2 : 3);
      EXPECT_EQ(rendered(zolv_collections_Map_keys(typed)), rendered(zolv_collections_Map_keys(boxed)));
      void *values = zolv_collections_Map_values(typed);
      ASSERT_EQ(zolv_collections_ArrayList_size(values), Zolv_getField_i64(typed, "size"));
      for (std::int64_t i = 0; i < zolv_collections_ArrayList_size(values); ++i) {
        void *value = zolv_collections_ArrayList_operator_index(values, i);
        EXPECT_EQ(objectSimpleTypeName(value), "Int");
        EXPECT_EQ(numberOf(value), c.value);
      }
      EXPECT_EQ(rendered(zolv_collections_Map_items(typed)), rendered(zolv_collections_Map_items(boxed)));
      EXPECT_EQ(Zolv_deepEquals(typed, boxed), 1);
      EXPECT_EQ(Zolv_deepEquals(boxed, typed), 1);
      EXPECT_EQ(zolv_Object_hash(typed), zolv_Object_hash(boxed));
      void *copy = zolv_Object_deepCopy(typed);
      EXPECT_EQ(rendered(copy), rendered(boxed));
      EXPECT_EQ(zolv_collections_Map_containsValue(typed, boxedInt(c.value)), true);
      EXPECT_EQ(zolv_collections_Map_containsValue(typed, boxedInt(c.value == 8 ? 9 : 8)), false);
      const MapStorage *typedStorage = sideRecordsOf(static_cast<RuntimeObject *>(typed)).mapStorage;
      const MapStorage *boxedStorage = sideRecordsOf(static_cast<RuntimeObject *>(boxed)).mapStorage;
      EXPECT_EQ(internedNameText(typedStorage->keyTypeName), internedNameText(boxedStorage->keyTypeName));
      EXPECT_EQ(internedNameText(typedStorage->valueTypeName), "Int");
      EXPECT_EQ(internedNameText(boxedStorage->valueTypeName), "Int");
      // Reads by key, both maps, every read native.
      for (void *map : {typed, boxed}) {
        std::int64_t number = 1;
        EXPECT_TRUE(zolv_collections_Map_readIntForIndex(map, text("k"), &number, 6));
        EXPECT_EQ(number, c.value);
        void *out = nullptr;
        EXPECT_TRUE(zolv_collections_Map_readForIndex(map, boxedInt(70000), &out));
        EXPECT_EQ(objectSimpleTypeName(out), "Int");
        EXPECT_EQ(numberOf(out), c.value);
        EXPECT_EQ(numberOf(zolv_collections_Map__get(map, text("k"))), c.value);
        out = nullptr;
        EXPECT_TRUE(zolv_collections_Map_tryGet(map, text("k"), &out));
        EXPECT_EQ(numberOf(out), c.value);
        number = 1;
        EXPECT_TRUE(zolv_collections_Map_readIntKeyed(map, c.value, &number, 6));
        EXPECT_EQ(number, c.value);
        EXPECT_TRUE(zolv_collections_Map_readIntKeyed(map, 70000, &number, 6));
        EXPECT_EQ(number, c.value);
      }
      EXPECT_EQ(takeError(), "");
    }
  }
}

// A text's elements are its characters as indexing reads them: each byte of
// a malformed sequence is a character of its own, the value of its byte.
TEST_F(CollectionNativesTest, TheElementsOfATextAreItsCharacters) {
  struct Case {
    std::string text;
    std::vector<std::int64_t> characters;
  };
  const Case cases[] = {
      {"a\xC3\xA9\xF0\x9F\x98\x80", {'a', 0xE9, 0x1F600}},
      {"\xC0\xAF", {0xC0, 0xAF}},           // an overlong form of '/'
      {"\xED\xA0\x80", {0xED, 0xA0, 0x80}}, // an encoded surrogate
      {"\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},
      {"\xC3" "a", {0xC3, 'a'}},             // a broken lead takes not the letter after it
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    void *list = zolv_collections_ArrayList_elementsOf(newRuntimeString(c.text));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(zolv_collections_ArrayList_size(list), static_cast<std::int64_t>(c.characters.size()));
    for (std::size_t i = 0; i < c.characters.size(); ++i) {
      void *element = zolv_collections_ArrayList_operator_index(list, static_cast<std::int64_t>(i));
      EXPECT_EQ(objectSimpleTypeName(element), "Char");
      EXPECT_EQ(numberOf(element), c.characters[i]);
    }
  }
}

TEST_F(CollectionNativesTest, TypedIntReadsAnswerAsTheBoxedReadPathDoes) {
  void *map = Zolv_allocObject("HashMap<String,Int>");
  zolv_collections_Map_operator_index_eq(map, text("long"), boxedAs("Long", 70000));
  zolv_collections_Map_operator_index_eq(map, text("null"), nullptr);
  zolv_collections_Map_putInt(map, text("int"), -5);
  struct Case {
    const char *name;
    void *map;
    void *key;
    bool found;
    std::int64_t value;
    const char *error;
  };
  const Case cases[] = {
      {"an Int held as a number", map, text("int"), true, -5, ""},
      {"a Long box keeps its number", map, text("long"), true, 70000, ""},
      {"a null value reads as 0, as from a null box", map, text("null"), true, 0, ""},
      {"a missing key", map, text("none"), false, 0, "KeyException: Key not found: \"none\""},
      {"a null key reads as absent", map, nullptr, false, 0, ""},
      {"a null map", nullptr, text("int"), false, 0, "NullException: Cannot call Map.operator[]() on null"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t number = 99;
    EXPECT_EQ(zolv_collections_Map_readIntForIndex(c.map, c.key, &number, 6), c.found);
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(number, c.value);
    // The boxed path: the value read, then its number.
    void *out = nullptr;
    EXPECT_EQ(zolv_collections_Map_readForIndex(c.map, c.key, &out), c.found);
    EXPECT_EQ(takeError(), c.error);
    if (c.found) EXPECT_EQ(Zolv_getField_i64(out, "_value"), number);
  }
  // A Long value keeps its kind after a typed read; a typed store replaces it by an Int.
  EXPECT_EQ(objectSimpleTypeName(zolv_collections_Map__get(map, text("long"))), "Long");
  zolv_collections_Map_putInt(map, text("long"), 70000);
  EXPECT_EQ(objectSimpleTypeName(zolv_collections_Map__get(map, text("long"))), "Int");
  // A boxed store over a held number: the box itself is read back.
  void *box = boxedInt(123456);
  zolv_collections_Map_operator_index_eq(map, text("int"), box);
  EXPECT_EQ(zolv_collections_Map__get(map, text("int")), box);

  // Reads by an Int key passed as its number.
  void *byInt = Zolv_allocObject("HashMap<Int,Int>");
  zolv_collections_Map_operator_index_eq(byInt, boxedInt(70000), boxedAs("Long", 3));
  zolv_collections_Map_putIntKeyed(byInt, 5, -5);
  struct KeyedCase {
    const char *name;
    void *map;
    std::int64_t key;
    bool found;
    std::int64_t value;
    const char *error;
  };
  const KeyedCase keyedCases[] = {
      {"a held number under a held key", byInt, 5, true, -5, ""},
      {"a Long box under a boxed key", byInt, 70000, true, 3, ""},
      {"a missing key", byInt, 6, false, 0, "KeyException: Key not found: 6"},
      {"a null map", nullptr, 5, false, 0, "NullException: Cannot call Map.operator[]() on null"},
  };
  for (const KeyedCase &c : keyedCases) {
    SCOPED_TRACE(c.name);
    std::int64_t number = 99;
    EXPECT_EQ(zolv_collections_Map_readIntKeyed(c.map, c.key, &number, 6), c.found);
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(number, c.value);
  }

  // Store errors are those of operator[]=.
  zolv_collections_Map_putInt(nullptr, text("k"), 1);
  EXPECT_EQ(takeError(), "NullException: Cannot call Map.operator[]=() on null");
  zolv_collections_Map_putIntKeyed(nullptr, 1, 1);
  EXPECT_EQ(takeError(), "NullException: Cannot call Map.operator[]=() on null");
  zolv_collections_Map_putInt(map, nullptr, 1);
  EXPECT_EQ(takeError(), "NullException: Map key cannot be null");
  // With an error pending an Int is not boxed, and the store takes null.
  void *typed = Zolv_allocObject("HashMap<String,Int>");
  void *boxed = Zolv_allocObject("HashMap<String,Int>");
  zolv_collections_Map_putInt(typed, text("k"), 1);
  zolv_collections_Map_putInt(boxed, text("k"), 1);
  Zolv_raise("ValueError", "pending");
  zolv_collections_Map_putInt(typed, text("k"), 2);
  zolv_collections_Map_operator_index_eq(boxed, text("k"), Zolv_boxIntegerAs(2, "Int"));
  EXPECT_EQ(takeError(), "ValueError: pending");
  EXPECT_EQ(rendered(typed), rendered(boxed));
  // ... and a store or read by an Int key is that of a null key.
  Zolv_raise("ValueError", "pending");
  zolv_collections_Map_putIntKeyed(typed, 3, 4);
  std::int64_t number = 99;
  EXPECT_FALSE(zolv_collections_Map_readIntKeyed(typed, 1, &number, 6));
  const std::string typedError = takeError();
  Zolv_raise("ValueError", "pending");
  zolv_collections_Map_operator_index_eq(boxed, Zolv_boxIntegerAs(3, "Int"), Zolv_boxIntegerAs(4, "Int"));
  EXPECT_FALSE(zolv_collections_Map_readIntForIndex(boxed, Zolv_boxIntegerAs(1, "Int"), &number, 6));
  EXPECT_EQ(typedError, takeError());
  EXPECT_EQ(number, 0);
  EXPECT_EQ(rendered(typed), rendered(boxed));
}

TEST_F(CollectionNativesTest, GroupedIntPairsEndAsGroupedBoxedPairsDo) {
  // 40 pairs over 13 keys (repeats replace) with values across the bounds,
  // and keys at the bounds and ends of the range.
  std::vector<std::int64_t> many;
  for (int i = 0; i < 40; ++i) {
    many.push_back(i % 13 * 5461 - 1024);
    many.push_back(typedIntCases[i % 12].value);
  }
  std::vector<std::int64_t> bounds;
  for (const TypedIntCase &c : typedIntCases) {
    bounds.push_back(c.value);
    bounds.push_back(-c.value / 3);
  }
  struct Case {
    const char *name;
    const char *className;
    std::vector<std::int64_t> pairs;
  };
  const Case cases[] = {
      {"no pairs", "HashMap<Int,Int>", {}},
      {"one pair", "HashMap<Int,Int>", {70000, 70001}},
      {"repeated keys over several runs", "HashMap<Int,Int>", many},
      {"keys at the bounds", "HashMap<Int,Int>", bounds},
      {"synchronised", "HashMapSync<Int,Int>", many},
      {"sorted: one by one", "SortedMap<Int,Int>", bounds},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    void *typed = Zolv_allocObject(c.className);
    void *boxed = Zolv_allocObject(c.className);
    const auto count = static_cast<std::int64_t>(c.pairs.size() / 2);
    std::vector<void *> boxes;
    for (std::int64_t number : c.pairs) boxes.push_back(Zolv_boxIntegerAs(number, "Int"));
    zolv_collections_Map_putIntPairsFast(typed, c.pairs.data(), count);
    zolv_collections_Map_putPairsFast(boxed, boxes.data(), count);
    ASSERT_EQ(takeError(), "");
    EXPECT_EQ(rendered(typed), rendered(boxed));
    EXPECT_EQ(Zolv_getField_i64(typed, "size"), Zolv_getField_i64(boxed, "size"));
    EXPECT_EQ(rendered(zolv_collections_Map_items(typed)), rendered(zolv_collections_Map_items(boxed)));
    EXPECT_EQ(Zolv_deepEquals(typed, boxed), 1);
    if (count > 0) {
      const MapStorage *typedStorage = sideRecordsOf(static_cast<RuntimeObject *>(typed)).mapStorage;
      const MapStorage *boxedStorage = sideRecordsOf(static_cast<RuntimeObject *>(boxed)).mapStorage;
      EXPECT_EQ(internedNameText(typedStorage->keyTypeName), internedNameText(boxedStorage->keyTypeName));
      EXPECT_EQ(internedNameText(typedStorage->valueTypeName), internedNameText(boxedStorage->valueTypeName));
    }
    // Every key is found by every key form, its value read as a number.
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t key = c.pairs[2 * i];
      std::int64_t expected = 0;
      for (std::int64_t j = 0; j < count; ++j)
        if (c.pairs[2 * j] == key) expected = c.pairs[2 * j + 1];
      std::int64_t number = 0;
      EXPECT_TRUE(zolv_collections_Map_readIntForIndex(typed, Zolv_boxIntegerAs(key, "Int"), &number, 6)) << key;
      EXPECT_EQ(number, expected) << key;
      number = 0;
      EXPECT_TRUE(zolv_collections_Map_readIntKeyed(typed, key, &number, 6)) << key;
      EXPECT_EQ(number, expected) << key;
      if (key > 0 && key <= 0x10000)
        EXPECT_TRUE(zolv_collections_Map_operator_in(typed, reinterpret_cast<void *>(key))) << key;
      EXPECT_FALSE(zolv_collections_Map_operator_in(typed, boxedAs("Long", key))) << key;
    }
    void *keys = zolv_collections_Map_keys(typed);
    for (std::int64_t i = 0; i < zolv_collections_ArrayList_size(keys); ++i)
      EXPECT_EQ(objectSimpleTypeName(zolv_collections_ArrayList_operator_index(keys, i)), "Int");
  }
  // Hand-counted: 13 distinct keys; key -1024 took pairs 0, 13, 26 and 39,
  // the last value being typedIntCases[39 % 12], 4096.
  void *map = Zolv_allocObject("HashMap<Int,Int>");
  zolv_collections_Map_putIntPairsFast(map, many.data(), 40);
  EXPECT_EQ(Zolv_getField_i64(map, "size"), 13);
  std::int64_t last = 0;
  EXPECT_TRUE(zolv_collections_Map_readIntForIndex(map, boxedInt(-1024), &last, 6));
  EXPECT_EQ(last, 4096);
  // A null map raises as a store into it does.
  zolv_collections_Map_putIntPairsFast(nullptr, many.data(), 1);
  EXPECT_EQ(takeError(), "NullException: Cannot call Map.operator[]=() on null");
}

// Pairs of texts "<prefix><n>", n of six digits (the texts of a pair of
// one length), whose hashes give the same index tag: the hashed table tells
// them apart by their keys alone. Found by search over n, the same on every
// run.
std::vector<std::pair<std::string, std::string>> textsWithCollidingTags(const std::string &prefix, std::size_t wanted) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::unordered_map<std::uint32_t, std::string> seen;
  for (int n = 100000; pairs.size() < wanted && n < 1000000; ++n) {
    std::string candidate = prefix + std::to_string(n);
    const std::uint32_t tag = KeyedHashTable<MapEntry>::tagOf(rawMapKeyHash(candidate.c_str()));
    const auto [earlier, fresh] = seen.emplace(tag, candidate);
    if (!fresh) pairs.emplace_back(earlier->second, candidate);
  }
  return pairs;
}

// A word count as scripts write it, `if w in m: m[w] = m[w] + 1 else:
// m[w] = 1` and `m[w] = m.get(w, 0) + 1`, over texts whose index tags
// collide, short (held in the entry's key word) and long, texts one last
// byte apart at every length around the short limit, multibyte texts and
// the empty text: each keeps its own count, and the keys come back in the
// order they first came.
TEST_F(CollectionNativesTest, CountedTextKeysKeepTheirOwnCountsThroughCollidingTags) {
  std::vector<std::string> words;
  for (const auto &[first, second] : textsWithCollidingTags("k", 2)) {
    ASSERT_EQ(second.size(), 7u);
    words.push_back(first);
    words.push_back(second);
  }
  for (const auto &[first, second] : textsWithCollidingTags("a longer key ", 2)) {
    words.push_back(first);
    words.push_back(second);
  }
  ASSERT_EQ(words.size(), 8u);
  for (std::size_t length = 1; length <= 10; ++length) {
    words.push_back(std::string(length - 1, 'x') + "a");
    words.push_back(std::string(length - 1, 'x') + "b");
    words.push_back(std::string(length - 1, 'x') + "\xff");
  }
  for (const char *other : {"", "\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9x", "\xc3\xa9\xc3\xa9\xc3\xa9y", "caf\xc3\xa9s!",
                            "caf\xc3\xa9s?"})
    words.push_back(other);
  // Word i is counted (i % 5) + 1 times, the rounds interleaved.
  std::vector<std::string> stream;
  for (int round = 0; round < 5; ++round)
    for (std::size_t i = 0; i < words.size(); ++i)
      if (static_cast<int>(i % 5) >= round) stream.push_back(words[i]);
  for (int form = 0; form < 2; ++form) {
    void *map = Zolv_allocObject("HashMap<String,Int>");
    for (const std::string &word : stream) {
      void *key = text(word.c_str());
      if (form == 0) {
        std::int64_t count = 0;
        if (zolv_collections_Map_operator_in(map, key)) {
          ASSERT_TRUE(zolv_collections_Map_readIntForIndex(map, text(word.c_str()), &count, 6)) << word;
          zolv_collections_Map_putInt(map, key, count + 1);
        } else {
          zolv_collections_Map_putInt(map, key, 1);
        }
      } else {
        void *found = nullptr;
        const std::int64_t count =
            zolv_collections_Map_tryGet(map, key, &found) ? Zolv_getField_i64(found, "_value") : 0;
        zolv_collections_Map_putInt(map, text(word.c_str()), count + 1);
      }
    }
    ASSERT_EQ(takeError(), "");
    ASSERT_EQ(zolv_collections_Map_size(map), static_cast<std::int64_t>(words.size())) << form;
    void *keys = zolv_collections_Map_keys(map);
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(std::string(static_cast<const char *>(zolv_collections_ArrayList_operator_index(
                    keys, static_cast<std::int64_t>(i)))),
                words[i])
          << form;
      std::int64_t count = 0;
      EXPECT_TRUE(zolv_collections_Map_readIntForIndex(map, text(words[i].c_str()), &count, 6)) << words[i];
      EXPECT_EQ(count, static_cast<std::int64_t>(i % 5) + 1) << form << " '" << words[i] << "'";
    }
    // Texts one byte longer or shorter than a key, or one byte off, are not keys.
    for (const char *absent : {"k", "xxxxxxc", "xxxxxxxxxxc", "xxxxxxxxxx", "\xc3", "caf\xc3\xa9s"})
      EXPECT_FALSE(zolv_collections_Map_operator_in(map, text(absent))) << absent;
  }
}

// get(key, default) of an Int value in one call answers as tryGet does for
// the found flag and, for a found key, as the indexed Int read does for the
// number and any error (a text stored through a view of the map as holding
// Objects is refused there, never read as 0), for every kind of value a map
// may hold under the key.
TEST_F(CollectionNativesTest, IntGetsWithADefaultAnswerAsTheBoxedLookupAndRead) {
  struct Case {
    const char *name;
    void *map;
    void *key;
  };
  void *hashed = Zolv_allocObject("HashMap<String,Int>");
  zolv_collections_Map_putInt(hashed, text("held"), -5);
  zolv_collections_Map_put(hashed, text("boxed"), boxedInt(1) );
  zolv_collections_Map_put(hashed, text("long"), boxedAs("Long", 1LL << 40));
  zolv_collections_Map_put(hashed, text("double"), boxedDouble(2.75));
  zolv_collections_Map_put(hashed, text("flag"), boxedBool(true));
  zolv_collections_Map_put(hashed, text("text"), text("seven"));
  zolv_collections_Map_put(hashed, text("null"), nullptr);
  zolv_collections_Map_putIntKeyed(hashed, 3, 9);
  void *sorted = Zolv_allocObject("SortedMap<String,Int>");
  zolv_collections_Map_putInt(sorted, text("held"), 11);
  const Case cases[] = {
      {"held number", hashed, text("held")},       {"boxed Int", hashed, text("boxed")},
      {"boxed Long", hashed, text("long")},        {"boxed Double", hashed, text("double")},
      {"Boolean", hashed, text("flag")},           {"text value", hashed, text("text")},
      {"null value", hashed, text("null")},        {"absent key", hashed, text("none")},
      {"Int key", hashed, reinterpret_cast<void *>(3)}, {"null key", hashed, nullptr},
      {"null map", nullptr, text("held")},         {"sorted map", sorted, text("held")},
      {"absent in sorted", sorted, text("x")},
  };
  for (const Case &c : cases) {
    void *slot = nullptr;
    const bool boxedFound = zolv_collections_Map_tryGet(c.map, c.key, &slot);
    EXPECT_EQ(takeError(), "") << c.name;
    std::int64_t indexedNumber = 0;
    if (boxedFound) zolv_collections_Map_readIntForIndex(c.map, c.key, &indexedNumber, 6);
    const std::string indexedError = takeError();
    std::int64_t number = -1;
    EXPECT_EQ(zolv_collections_Map_tryGetInt(c.map, c.key, &number, 6), boxedFound) << c.name;
    EXPECT_EQ(number, indexedNumber) << c.name;
    EXPECT_EQ(takeError(), indexedError) << c.name;
  }
  std::int64_t number = -1;
  EXPECT_TRUE(zolv_collections_Map_tryGetInt(hashed, text("text"), &number, 6));
  EXPECT_EQ(number, 0);
  EXPECT_EQ(takeError(), "ClassCastException: Invalid cast: String -> Int");
}

TEST_F(CollectionNativesTest, HashedMapsAnswerByKeyAfterRemovalsMoveEntries) {
  void *map = Zolv_allocObject("HashMap");
  zolv_collections_Map_put(map, text("a"), boxedInt(1));
  zolv_collections_Map_put(map, text("b"), boxedInt(2));
  zolv_collections_Map_put(map, boxedInt(3), boxedInt(3));
  zolv_collections_Map_put(map, text("c"), boxedInt(4));
  EXPECT_EQ(Zolv_getField_i64(zolv_collections_Map_operator_index(map, text("a")), "_value"), 1);
  EXPECT_TRUE(zolv_collections_Map_remove(map, text("a")));
  // "c" now fills the place "a" had.
  struct Case {
    const char *name;
    void *key;
    bool present;
    std::int64_t value;
  };
  const Case cases[] = {
      {"removed text key", text("a"), false, 0},   {"moved text key", text("c"), true, 4},
      {"text key kept in place", text("b"), true, 2}, {"raw small key of a boxed Int's entry", reinterpret_cast<void *>(3), true, 3},
      {"absent raw small key", reinterpret_cast<void *>(7), false, 0},
      {"boxed Int key", boxedInt(3), true, 3},      {"longer text sharing a prefix", text("cc"), false, 0},
  };
  for (const Case &c : cases) {
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(zolv_collections_Map_operator_in(map, c.key), c.present) << c.name;
      void *found = zolv_collections_Map__get(map, c.key);
      if (c.present) {
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(Zolv_getField_i64(found, "_value"), c.value) << c.name;
      } else {
        EXPECT_EQ(found, nullptr) << c.name;
      }
    }
  }
  // Writing the entry just read replaces its value and key object.
  void *sameText = text("c");
  EXPECT_NE(zolv_collections_Map__get(map, sameText), nullptr);
  zolv_collections_Map_put(map, sameText, boxedInt(40));
  zolv_collections_Map_put(map, text("a"), boxedInt(10));
  EXPECT_EQ(Zolv_getField_i64(map, "size"), 4);
  EXPECT_EQ(Zolv_getField_i64(zolv_collections_Map__get(map, text("c")), "_value"), 40);
  EXPECT_EQ(Zolv_getField_i64(zolv_collections_Map__get(map, text("a")), "_value"), 10);
  void *keys = zolv_collections_Map_keys(map);
  bool sawSameText = false;
  for (std::int64_t i = 0; i < zolv_collections_ArrayList_size(keys); ++i)
    sawSameText = sawSameText || zolv_collections_ArrayList_operator_index(keys, i) == sameText;
  EXPECT_TRUE(sawSameText);
  // "a" was the last entry: removing it leaves nothing at the remembered place.
  EXPECT_TRUE(zolv_collections_Map_remove(map, text("a")));
  EXPECT_FALSE(zolv_collections_Map_operator_in(map, text("a")));
  EXPECT_EQ(zolv_collections_Map__get(map, text("a")), nullptr);
  EXPECT_EQ(Zolv_getField_i64(map, "size"), 3);
}

// Storing pairs or adding elements in groups ends as that many single
// stores or adds do: same entries in the same order, same key objects, same
// size, same error. Groups span several runs of plain keys, broken by keys
// that are stored on their own (objects, null).
TEST_F(CollectionNativesTest, GroupedStoresEndAsSingleStoresDo) {
  const char *longText = "a key text far longer than any inline room of a string";
  std::vector<void *> manyInts;  // 40 pairs over 13 keys: repeats replace
  for (int i = 0; i < 40; ++i) {
    manyInts.push_back(boxedInt(i % 13 * 1000));
    manyInts.push_back(boxedInt(i));
  }
  void *listKey = testing::listOf("ArrayList", {boxedInt(1), boxedInt(2)});
  struct Case {
    const char *name;
    const char *className;
    std::vector<void *> pairs;
    std::string error;
  };
  const Case cases[] = {
      {"no pairs", "HashMap", {}, ""},
      {"Int keys over several runs", "HashMap", manyInts, ""},
      {"texts, a long one, Doubles and Booleans", "HashMap",
       {text("a"), boxedInt(1), text(longText), boxedInt(2), boxedDouble(2.5), nullptr, boxedBool(true), text("t"),
        text("a"), boxedInt(3)},
       ""},
      {"an object key between plain ones", "HashMap",
       {boxedInt(1), boxedInt(1), listKey, boxedInt(2), boxedInt(3), boxedInt(3), listKey, boxedInt(4)}, ""},
      {"a null key stops the stores after it", "HashMap",
       {boxedInt(1), boxedInt(1), nullptr, boxedInt(2), boxedInt(70000), boxedInt(3), listKey, boxedInt(4)},
       "NullException: Map key cannot be null"},
      {"synchronised", "HashMapSync", manyInts, ""},
      {"Int and Long keys of one number, Long values", "HashMap",
       {boxedInt(70000), boxedAs("Long", 1), boxedAs("Long", 70000), boxedAs("Long", 2), boxedInt(70000),
        boxedInt(3)},
       ""},
      {"sorted: one by one", "SortedMap", {boxedInt(5), boxedInt(1), boxedInt(2), boxedInt(2)}, ""},
  };
  for (const Case &c : cases) {
    void *grouped = Zolv_allocObject(c.className);
    void *single = Zolv_allocObject(c.className);
    const auto count = static_cast<std::int64_t>(c.pairs.size() / 2);
    std::vector<void *> pairs = c.pairs;
    zolv_collections_Map_putPairsFast(grouped, pairs.data(), count);
    EXPECT_EQ(takeError(), c.error) << c.name;
    for (std::int64_t i = 0; i < count; ++i) zolv_collections_Map_operator_index_eq(single, pairs[2 * i], pairs[2 * i + 1]);
    EXPECT_EQ(takeError(), c.error) << c.name;
    EXPECT_EQ(rendered(grouped), rendered(single)) << c.name;
    EXPECT_EQ(Zolv_getField_i64(grouped, "size"), Zolv_getField_i64(single, "size")) << c.name;
    EXPECT_EQ(objectHasFlag(static_cast<RuntimeObject *>(grouped), kObjectFlagFinalizerRegistered),
              objectHasFlag(static_cast<RuntimeObject *>(single), kObjectFlagFinalizerRegistered))
        << c.name;
    // The recorded key and value types (items() names its tuples by them).
    if (count > 0) {
      const MapStorage *groupedStorage = sideRecordsOf(static_cast<RuntimeObject *>(grouped)).mapStorage;
      const MapStorage *singleStorage = sideRecordsOf(static_cast<RuntimeObject *>(single)).mapStorage;
      EXPECT_EQ(internedNameText(groupedStorage->keyTypeName), internedNameText(singleStorage->keyTypeName)) << c.name;
      EXPECT_EQ(internedNameText(groupedStorage->valueTypeName), internedNameText(singleStorage->valueTypeName))
          << c.name;
    }
    void *groupedKeys = zolv_collections_Map_keys(grouped);
    void *singleKeys = zolv_collections_Map_keys(single);
    ASSERT_EQ(zolv_collections_ArrayList_size(groupedKeys), zolv_collections_ArrayList_size(singleKeys)) << c.name;
    for (std::int64_t i = 0; i < zolv_collections_ArrayList_size(groupedKeys); ++i)
      EXPECT_EQ(zolv_collections_ArrayList_operator_index(groupedKeys, i),
                zolv_collections_ArrayList_operator_index(singleKeys, i))
          << c.name << " key " << i;
  }
  // Hand-counted: 13 distinct keys, the last value of key 0 is 39.
  void *map = Zolv_allocObject("HashMap");
  zolv_collections_Map_putPairsFast(map, manyInts.data(), 40);
  EXPECT_EQ(Zolv_getField_i64(map, "size"), 13);
  EXPECT_EQ(Zolv_getField_i64(zolv_collections_Map_operator_index(map, boxedInt(0)), "_value"), 39);
  // A null map raises as a store into it does.
  zolv_collections_Map_putPairsFast(nullptr, manyInts.data(), 1);
  EXPECT_EQ(takeError(), "NullException: Cannot call Map.operator[]=() on null");

  struct SetCase {
    const char *name;
    const char *className;
    std::vector<void *> elements;
  };
  std::vector<void *> manyElements;  // 50 elements over 17 values
  for (int i = 0; i < 50; ++i) manyElements.push_back(boxedInt(i % 17 - 3));
  const SetCase setCases[] = {
      {"no elements", "HashSet", {}},
      {"Ints over several runs", "HashSet", manyElements},
      {"null, texts, Doubles", "HashSet", {nullptr, text("a"), text(longText), boxedDouble(1.0), boxedInt(1), nullptr}},
      {"Int and Long of one number", "HashSet", {boxedInt(70000), boxedAs("Long", 70000), boxedInt(5), boxedAs("Long", 5)}},
      {"equal values in new boxes replace the old", "HashSet",
       {boxedInt(70000), boxedDouble(2.5), boxedInt(70000), boxedDouble(2.5)}},
      {"an object between plain ones", "HashSetSync", {boxedInt(1), listKey, boxedInt(2), listKey, boxedInt(1)}},
  };
  for (const SetCase &c : setCases) {
    void *grouped = Zolv_allocObject(c.className);
    void *single = Zolv_allocObject(c.className);
    std::vector<void *> elements = c.elements;
    zolv_collections_HashSet_addAllFast(grouped, elements.data(), static_cast<std::int64_t>(elements.size()));
    for (void *element : elements) zolv_collections_HashSet_add(single, element);
    EXPECT_EQ(rendered(grouped), rendered(single)) << c.name;
    EXPECT_EQ(Zolv_getField_i64(grouped, "size"), Zolv_getField_i64(single, "size")) << c.name;
    EXPECT_EQ(objectHasFlag(static_cast<RuntimeObject *>(grouped), kObjectFlagFinalizerRegistered),
              objectHasFlag(static_cast<RuntimeObject *>(single), kObjectFlagFinalizerRegistered))
        << c.name;
    void *groupedItems = zolv_collections_HashSet_items(grouped);
    void *singleItems = zolv_collections_HashSet_items(single);
    ASSERT_EQ(zolv_collections_ArrayList_size(groupedItems), zolv_collections_ArrayList_size(singleItems)) << c.name;
    for (std::int64_t i = 0; i < zolv_collections_ArrayList_size(groupedItems); ++i)
      EXPECT_TRUE(sameElement(zolv_collections_ArrayList_operator_index(groupedItems, i),
                              zolv_collections_ArrayList_operator_index(singleItems, i)))
          << c.name << " element " << i;
  }
  void *set = Zolv_allocObject("HashSet");
  zolv_collections_HashSet_addAllFast(set, manyElements.data(), 50);
  EXPECT_EQ(Zolv_getField_i64(set, "size"), 17);
}

// Int elements added as numbers (the set comprehension's grouped add) end
// in the state that adding their boxes one by one gives, after whatever the
// set held before: the same size, text, elements in order and membership,
// and every reader (items, indexing, equality, copies, hashing, sums) sees
// Int boxes of the right numbers, never a missing box.
TEST_F(CollectionNativesTest, IntsAddedAsNumbersEndAsAddedBoxesDo) {
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> repeats;  // 200 numbers over 37 values, several groups of 64
  for (int i = 0; i < 200; ++i) repeats.push_back((i * 7) % 37 * 100003 - 1800000);
  struct Case {
    const char *name;
    const char *className;
    std::vector<void *> before;  // added one by one first
    std::vector<std::int64_t> numbers;
    std::int64_t size;  // counted by hand
  };
  const Case cases[] = {
      {"no numbers", "HashSet", {}, {}, 0},
      {"shared and new boxes, zero", "HashSet", {}, {0, 1, -1, 4096, 4097, -1024, -1025, 0, 4097}, 7},
      {"around the largest raw word", "HashSet", {}, {0xFFFF, 0x10000, 0x10001, 0x10000, -0x10000}, 4},
      {"the ends of Int", "HashSet", {}, {kMin, kMax, kMin + 1, kMax - 1, kMax, -5}, 5},
      {"repeats over several groups", "HashSet", {}, repeats, 37},
      {"after null, Longs, a text, a raw word and Int boxes", "HashSet",
       {nullptr, boxedAs("Long", 5), boxedAs("Long", 70000), text("a"), reinterpret_cast<void *>(5), boxedInt(70000),
        boxedDouble(2.0)},
       {5, 70000, 2, 70001, 5}, 9},
      {"synchronised", "HashSetSync", {boxedAs("Long", 0x10001)}, {0x10001, kMin, 3, 0x10001}, 4},
  };
  for (const Case &c : cases) {
    void *grouped = Zolv_allocObject(c.className);
    void *single = Zolv_allocObject(c.className);
    for (void *value : c.before) {
      zolv_collections_HashSet_add(grouped, value);
      zolv_collections_HashSet_add(single, value);
    }
    std::vector<std::int64_t> numbers = c.numbers;
    zolv_collections_HashSet_addIntsFast(grouped, numbers.data(), static_cast<std::int64_t>(numbers.size()));
    for (std::int64_t number : numbers) zolv_collections_HashSet_add(single, boxedInt(number));
    ASSERT_EQ(takeError(), "") << c.name;
    EXPECT_EQ(zolv_collections_HashSet_size(grouped), c.size) << c.name;
    EXPECT_EQ(Zolv_getField_i64(grouped, "size"), c.size) << c.name;
    EXPECT_EQ(rendered(grouped), rendered(single)) << c.name;
    void *groupedItems = zolv_collections_HashSet_items(grouped);
    void *singleItems = zolv_collections_HashSet_items(single);
    ASSERT_EQ(zolv_collections_ArrayList_size(groupedItems), c.size) << c.name;
    ASSERT_EQ(zolv_collections_ArrayList_size(singleItems), c.size) << c.name;
    for (std::int64_t i = 0; i < c.size; ++i) {
      void *element = zolv_collections_ArrayList_operator_index(groupedItems, i);
      EXPECT_TRUE(sameElement(element, zolv_collections_ArrayList_operator_index(singleItems, i)))
          << c.name << " element " << i;
      EXPECT_TRUE(sameElement(zolv_collections_HashSet_operator_index(grouped, i), element)) << c.name << " index " << i;
    }
    for (std::int64_t number : numbers) {
      std::int64_t read = 0;
      EXPECT_TRUE(zolv_collections_HashSet_operator_in(grouped, boxedInt(number))) << c.name << " " << number;
      EXPECT_EQ(zolv_collections_HashSet_operator_in(grouped, boxedAs("Long", number)),
                zolv_collections_HashSet_operator_in(single, boxedAs("Long", number)))
          << c.name << " Long " << number;
      // An element read back is an Int box of its number.
      bool found = false;
      for (std::int64_t i = 0; i < c.size && !found; ++i)
        found = intBoxValue(zolv_collections_HashSet_operator_index(grouped, i), read) && read == number;
      EXPECT_TRUE(found) << c.name << " " << number;
    }
    EXPECT_EQ(Zolv_deepEquals(grouped, single), 1) << c.name;
    EXPECT_EQ(Zolv_deepEquals(single, grouped), 1) << c.name;
    void *copy = zolv_Object_deepCopy(grouped);
    EXPECT_EQ(rendered(copy), rendered(single)) << c.name;
    EXPECT_EQ(zolv_Object_hash(grouped), zolv_Object_hash(single)) << c.name;
    if (c.before.empty() && c.size > 0) {
      EXPECT_EQ(rendered(zolv_Application__sumNative(grouped)), rendered(zolv_Application__sumNative(single)))
          << c.name;
    }
    EXPECT_EQ(takeError(), "") << c.name;
  }
  // One number more makes the sets differ; a null set and an empty group change nothing.
  void *grouped = Zolv_allocObject("HashSet");
  void *single = Zolv_allocObject("HashSet");
  std::int64_t numbers[] = {70000, 70001};
  zolv_collections_HashSet_addIntsFast(grouped, numbers, 2);
  zolv_collections_HashSet_add(single, boxedInt(70000));
  EXPECT_EQ(Zolv_deepEquals(grouped, single), 0);
  EXPECT_EQ(Zolv_deepEquals(single, grouped), 0);
  zolv_collections_HashSet_addIntsFast(grouped, numbers, 0);
  zolv_collections_HashSet_addIntsFast(nullptr, numbers, 2);
  EXPECT_EQ(zolv_collections_HashSet_size(grouped), 2);
  EXPECT_TRUE(zolv_collections_HashSet_remove(grouped, boxedInt(70001)));
  EXPECT_EQ(Zolv_deepEquals(grouped, single), 1);
}

// The numbers a set or map takes without boxes move the thread's
// recent-allocation ring on as their boxes would have (one per element, two
// per pair): what was made before them is let go of after as many numbers as
// boxes, so a loop that builds sets or maps of numbers does not keep its
// earlier ones alive.
TEST_F(CollectionNativesTest, NumbersStoredUnboxedMoveTheRecentAllocationRingOn) {
  std::vector<std::int64_t> numbers(200);
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = 1000000 + static_cast<std::int64_t>(i);
  struct Case {
    const char *name;
    const char *className;
    std::function<void(void *)> store100;  // 100 elements or pairs
    std::uint64_t boxes;                    // the boxes they stand for
  };
  const Case cases[] = {
      {"set elements", "HashSet", [&](void *set) { zolv_collections_HashSet_addIntsFast(set, numbers.data(), 100); },
       100},
      {"map pairs", "HashMap", [&](void *map) { zolv_collections_Map_putIntPairsFast(map, numbers.data(), 100); }, 200},
  };
  for (const Case &c : cases) {
    void *earlier = Zolv_allocObject(c.className);
    const std::uint64_t pinnedAt = recentAllocationCount() - 1;
    ASSERT_EQ(recentAllocationSlot(pinnedAt), earlier) << c.name;
    void *collection = Zolv_allocObject(c.className);
    const std::uint64_t before = recentAllocationCount();
    c.store100(collection);
    EXPECT_EQ(recentAllocationCount(), before + c.boxes) << c.name;
    EXPECT_EQ(recentAllocationSlot(pinnedAt), earlier) << c.name;
    for (std::uint64_t moved = c.boxes; moved < kRecentAllocationRingSize; moved += c.boxes) c.store100(collection);
    EXPECT_NE(recentAllocationSlot(pinnedAt), earlier) << c.name;
    EXPECT_EQ(Zolv_getField_i64(collection, "size"), 100) << c.name;
  }
}

// A map or set needs its finaliser only to release key texts kept on the
// heap (and the mutex of a synchronised one): numbers and short texts leave
// it without one, so the collector can free it, entries and all, at once.
// Text keys through every store and lookup of hashed maps and sets, each
// key text a runtime string of its own: equal bytes in another block find the
// entry (and replace it, keeping one), a text one byte longer or shorter does
// not, and removal by a third block empties the collection.
TEST_F(CollectionNativesTest, TextKeysMatchByBytesWhicheverBlockHoldsThem) {
  const std::string longText(300, 'w');
  const std::string texts[] = {"", "k1", "\xc3\xa9", longText};
  const char *classes[] = {"HashMap", "HashMapSync", "HashSet", "HashSetSync"};
  for (const char *className : classes) {
    const bool isSet = std::strstr(className, "Set") != nullptr;
    for (const std::string &bytes : texts) {
      for (const bool grouped : {false, true}) {
        const std::string name = std::string(className) + " '" + bytes.substr(0, 8) + "'" + (grouped ? " grouped" : "");
        const auto fresh = [&] { return text(bytes.c_str()); };
        void *collection = Zolv_allocObject(className);
        void *first = fresh();
        void *second = fresh();
        ASSERT_NE(first, second);
        if (isSet && grouped) {
          void *elements[] = {first, boxedInt(1), second};
          zolv_collections_HashSet_addAllFast(collection, elements, 3);
        } else if (isSet) {
          zolv_collections_HashSet_add(collection, first);
          zolv_collections_HashSet_add(collection, boxedInt(1));
          zolv_collections_HashSet_add(collection, second);
        } else if (grouped) {
          void *pairs[] = {first, boxedInt(10), boxedInt(1), boxedInt(0), second, boxedInt(20)};
          zolv_collections_Map_putPairsFast(collection, pairs, 3);
        } else {
          zolv_collections_Map_put(collection, first, boxedInt(10));
          zolv_collections_Map_put(collection, boxedInt(1), boxedInt(0));
          zolv_collections_Map_put(collection, second, boxedInt(20));
        }
        EXPECT_EQ(Zolv_getField_i64(collection, "size"), 2) << name;
        const std::string longer = bytes + "x";
        const std::string shorter = bytes.empty() ? std::string("-") : bytes.substr(0, bytes.size() - 1);
        if (isSet) {
          EXPECT_TRUE(zolv_collections_HashSet_operator_in(collection, fresh())) << name;
          EXPECT_FALSE(zolv_collections_HashSet_operator_in(collection, text(longer.c_str()))) << name;
          EXPECT_FALSE(zolv_collections_HashSet_operator_in(collection, text(shorter.c_str()))) << name;
          EXPECT_TRUE(zolv_collections_HashSet_remove(collection, fresh())) << name;
          EXPECT_FALSE(zolv_collections_HashSet_operator_in(collection, first)) << name;
        } else {
          EXPECT_TRUE(zolv_collections_Map_operator_in(collection, fresh())) << name;
          void *value = zolv_collections_Map__get(collection, fresh());
          ASSERT_NE(value, nullptr) << name;
          EXPECT_EQ(Zolv_getField_i64(value, "_value"), 20) << name;
          // The entry keeps the key object of the last store.
          EXPECT_EQ(zolv_collections_ArrayList_operator_index(zolv_collections_Map_keys(collection), 0), second)
              << name;
          EXPECT_FALSE(zolv_collections_Map_operator_in(collection, text(longer.c_str()))) << name;
          EXPECT_FALSE(zolv_collections_Map_operator_in(collection, text(shorter.c_str()))) << name;
          EXPECT_TRUE(zolv_collections_Map_remove(collection, fresh())) << name;
          EXPECT_FALSE(zolv_collections_Map_operator_in(collection, first)) << name;
        }
        EXPECT_EQ(Zolv_getField_i64(collection, "size"), 1) << name;
      }
    }
  }
}

// A sorted map's key records own their long texts and need the finaliser
// from the first such key; hashed maps and sets keep key texts in collected
// memory and take one only when synchronised (for their mutex).
TEST_F(CollectionNativesTest, OnlySortedMapsTakeAFinaliserForALongTextKey) {
  const char *longText = "a key text far longer than any inline room of a string";
  struct Case {
    const char *name;
    const char *className;
    std::vector<void *> keys;
    std::uint8_t finaliser;
  };
  const Case cases[] = {
      {"HashMap of Ints", "HashMap", {boxedInt(1), boxedInt(100000), reinterpret_cast<void *>(5)}, 0},
      {"HashMap of short texts", "HashMap", {text("ab"), text("fifteen chars!!")}, 0},
      {"HashMap with one long text", "HashMap", {boxedInt(1), text(longText), boxedInt(2)}, 0},
      {"HashMap with a text one past the inline room", "HashMap", {text("sixteen chars!!!")}, 0},
      {"SortedMap with one long text", "SortedMap", {text("b"), text(longText)}, 1},
      {"SortedMap of short texts", "SortedMap", {text("b"), text("a")}, 0},
      {"HashMapSync, whatever its keys", "HashMapSync", {boxedInt(1)}, 1},
      {"HashSet of Ints", "HashSet", {boxedInt(3), boxedInt(70000)}, 0},
      {"HashSet with one long text", "HashSet", {boxedInt(3), text(longText)}, 0},
      {"HashSetSync, whatever its elements", "HashSetSync", {boxedInt(3)}, 1},
  };
  for (const Case &c : cases) {
    void *collection = Zolv_allocObject(c.className);
    const bool isSet = std::strstr(c.className, "Set") != nullptr;
    for (void *key : c.keys) {
      if (isSet) zolv_collections_HashSet_add(collection, key);
      else zolv_collections_Map_put(collection, key, boxedInt(7));
    }
    EXPECT_EQ(Zolv_getField_i64(collection, "size"), static_cast<std::int64_t>(c.keys.size())) << c.name;
    EXPECT_EQ(objectHasFlag(static_cast<RuntimeObject *>(collection), kObjectFlagFinalizerRegistered), c.finaliser) << c.name;
  }
}

TEST_F(CollectionNativesTest, SetsHoldOneElementPerKey) {
  void *set = Zolv_allocObject("HashSet");
  zolv_collections_HashSet_add(set, boxedInt(1));
  zolv_collections_HashSet_add(set, boxedDouble(1.0));
  zolv_collections_HashSet_add(set, text("s"));
  void *second = text("s");
  zolv_collections_HashSet_add(set, second);
  zolv_collections_HashSet_add(set, nullptr);
  EXPECT_EQ(zolv_collections_HashSet_size(set), 4);
  EXPECT_EQ(Zolv_getField_i64(set, "size"), 4);
  EXPECT_TRUE(zolv_collections_HashSet_operator_in(set, nullptr));
  EXPECT_EQ(zolv_collections_HashSet_count(set, text("s")), 1);
  void *items = zolv_collections_HashSet_items(set);
  EXPECT_EQ(zolv_collections_ArrayList_size(items), 4);
  EXPECT_GE(zolv_collections_ArrayList_indexOf(items, second, 0), 0);
  EXPECT_EQ(zolv_collections_HashSet_operator_index(set, -1), zolv_collections_ArrayList_operator_index(items, 3));
  zolv_collections_HashSet_operator_index(set, 4);
  EXPECT_EQ(takeError(), "IndexException: Index out of bounds: index 4, size 4");
  zolv_collections_HashSet_operator_index(set, -5);
  EXPECT_EQ(takeError(), "IndexException: Index out of bounds: index -5, size 4");
  EXPECT_TRUE(zolv_collections_HashSet_remove(set, nullptr));
  EXPECT_FALSE(zolv_collections_HashSet_remove(set, nullptr));
  EXPECT_EQ(zolv_collections_ArrayList_size(zolv_collections_HashSet_items(nullptr)), 0);
  EXPECT_EQ(rendered(Zolv_allocObject("HashSet")), "{}");
  EXPECT_EQ(rendered(Zolv_allocObject("HashSetSync")), "s:{}");
  void *self = Zolv_allocObject("HashSet");
  zolv_collections_HashSet_add(self, self);
  EXPECT_EQ(rendered(self), "{{...}}");
  zolv_collections_HashSet_clear(set);
  EXPECT_EQ(Zolv_getField_i64(set, "size"), 0);
}

TEST_F(CollectionNativesTest, ImmutableListsAndTuples) {
  void *source = zolv_collections_ArrayList_intLiteral(2, 2LL, 1LL);
  void *frozen = Zolv_allocObject("ImmutableList");
  zolv_collections_ImmutableList_ctor(frozen, source);
  EXPECT_EQ(testing::kindOf(frozen), 5);
  EXPECT_EQ(zolv_collections_ImmutableList_indexOf(frozen, boxedDouble(1.5), 0), -1);
  EXPECT_EQ(zolv_collections_ImmutableList_lastIndexOf(frozen, boxedInt(2), -1), 0);
  void *sorted = zolv_collections_ImmutableList_sortNew(frozen);
  EXPECT_EQ(rendered(sorted), "i:[1, 2]");
  EXPECT_EQ(rendered(frozen), "i:[2, 1]");
  EXPECT_EQ(std::string(Zolv_objectTypeName(sorted)), "ImmutableList");
  void *mixed = Zolv_allocObject("ImmutableList");
  zolv_collections_ImmutableList_ctor(mixed, testing::listOf("ArrayList", {boxedInt(1), nullptr}));
  EXPECT_EQ(rendered(mixed), "i:[1, null]");
  EXPECT_EQ(zolv_collections_ImmutableList_toString(nullptr), std::string("i:[]"));
  zolv_collections_ImmutableList_ctor(mixed, Zolv_allocObject("HashSet"));
  EXPECT_EQ(takeError(), "TypeError: argument 1 of ImmutableList must be a IList");
  EXPECT_EQ(zolv_collections_ImmutableList_size(mixed), 0);
  void *tuple = Zolv_allocObject("Tuple");
  zolv_collections_Tuple_ctor(tuple, testing::literalOf({boxedInt(1)}));
  EXPECT_EQ(rendered(tuple), "(1,)");
  zolv_collections_Tuple_ctor(tuple, zolv_collections_ArrayList_intLiteral(2, 1LL, 2LL));
  EXPECT_EQ(rendered(tuple), "(1, 2)");
  EXPECT_EQ(Zolv_getField_i64(zolv_collections_Tuple_operator_index(tuple, -1), "_value"), 2);
  zolv_collections_Tuple_operator_index(tuple, 2);
  EXPECT_EQ(takeError(), "IndexException: Index out of bounds: index 2, size 2");
  zolv_collections_Tuple_operator_index_eq(tuple, 0, nullptr);
  EXPECT_EQ(takeError(), "ReadOnlyException: Tuple is read-only");
  void *empty = Zolv_allocObject("Tuple");
  zolv_collections_Tuple_ctor(empty, Zolv_allocObject("ArrayList"));
  EXPECT_EQ(rendered(empty), "()");
  zolv_collections_Tuple_ctor(Zolv_allocObject("Tuple"), nullptr);
  EXPECT_EQ(takeError(), "TypeError: argument 1 of Tuple must be a packed variadic list");
  EXPECT_EQ(zolv_collections_Tuple_toString(nullptr), std::string("()"));
}

TEST_F(CollectionNativesTest, ListTextForms) {
  void *self = Zolv_allocObject("ArrayList");
  zolv_collections_ArrayList_add(self, boxedInt(1));
  zolv_collections_ArrayList_add(self, self);
  EXPECT_EQ(listText(self), "[1, [...]]");
  EXPECT_EQ(listText(zolv_collections_ArrayListSync_literal0()), "[]");
  EXPECT_EQ(listText(zolv_collections_ArrayListSync_literal(1, boxedInt(1))), "s:[1]");
  EXPECT_EQ(listText(Zolv_allocObject("LinkedListSync")), "ls:[]");
  EXPECT_EQ(listText(testing::listOf("ArrayList", {nullptr, text("a\"b\\\n")})), "[null, \"a\\\"b\\\\\\n\"]");
  void *values = testing::listOf("ArrayList", {boxedDouble(3.0), boxedFloat(0.1), boxedInt(-5),
                                               boxedAs("ULong", -1), boxedBool(false)});
  EXPECT_EQ(listText(values), "[3.0, 0.1, -5, 18446744073709551615, false]");
  void *letter = boxedAs("Char", 65);
  char expected[64];
  std::snprintf(expected, sizeof expected, "[Char @ 0x%llx]",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(letter)));
  EXPECT_EQ(listText(testing::listOf("ArrayList", {letter})), expected);
  void *inner = Zolv_allocObject("Outer$Inner");
  std::snprintf(expected, sizeof expected, "[Inner @ 0x%llx]",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(inner)));
  EXPECT_EQ(listText(testing::listOf("ArrayList", {inner})), expected);
}

// The product's runtime installs the natives as the core's library services
// while the program starts: the core's sums, copies and formatted fields reach
// the real natives.
TEST_F(CollectionNativesTest, TheCoreReachesTheNativesThroughTheInstalledServices) {
  ASSERT_TRUE(librarySeam().isInstalled());
  LibraryServices &services = libraryServices();
  void *list = testing::listOf("ArrayList", {boxedInt(4), boxedInt(-9), text("x")});
  EXPECT_EQ(services.listSize(list), 3);
  EXPECT_EQ(rendered(services.listElement(list, -1)), "x");
  EXPECT_EQ(services.formatCollectionElement(list), "[4, -9, \"x\"]");
  void *map = Zolv_allocObject("HashMap");
  services.putMapEntry(map, text("k"), boxedInt(1));
  EXPECT_EQ(zolv_collections_Map_size(map), 1);
  EXPECT_EQ(std::string(services.formatInt(42, 5, 1)), "00042");
  EXPECT_EQ(services.textSize("h\xC3\xA9"), 2);
}

// Doubles in collections: printf's "%g" with ".0" for a finite text without
// '.', 'e' or 'E'; python3 writes the same conversion.
TEST_F(CollectionNativesTest, DoublesRenderAsPythonsPercentG) {
  const std::vector<double> values = {2.0,    0.5,    1234567.0, 1e20,   -0.0,    0.1,     123456.0, 1e-5,
                                      1e-4,   0.0001234, 999999.5, 1e16, 3.14159265, -2.5e-300, 1e300, 65536.0};
  std::vector<std::string> input;
  for (double value : values) {
    char line[40];
    std::snprintf(line, sizeof line, "%a", value);
    input.push_back(line);
  }
  const std::vector<std::string> expected = testing::pythonOracle(
      "percent_g",
      "import sys\n"
      "for line in sys.stdin:\n"
      "    t = '%g' % float.fromhex(line.strip())\n"
      "    print(t if any(c in t for c in '.eE') else t + '.0')\n",
      input);
  ASSERT_EQ(expected.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(listText(testing::literalOf({boxedDouble(values[i])})), "[" + expected[i] + "]") << input[i];
}

TEST_F(CollectionNativesTest, StringsFromCharacterArrays) {
  const auto unitsArray = [](std::vector<std::int64_t> units) {
    void *array = testing::arrayOf("Array<CodeUnit>", static_cast<std::int64_t>(units.size()));
    for (std::size_t i = 0; i < units.size(); ++i)
      zolv_collections_Array_setInt(array, static_cast<std::int64_t>(i), units[i]);
    return array;
  };
  // Surrogate pairs against python's UTF-16 decoder.
  const std::vector<std::vector<std::int64_t>> good = {
      {0xD83D, 0xDE00, 0x41}, {0x41, 0xE9, 0x20AC}, {0xDBFF, 0xDFFF}, {0xD800, 0xDC00, 0xFFFF}, {}};
  std::vector<std::string> input;
  for (const auto &units : good) {
    std::string line;
    for (std::int64_t unit : units) line += std::to_string(unit) + " ";
    input.push_back(line.empty() ? "-" : line);
  }
  const std::vector<std::string> expected = testing::pythonOracle(
      "utf16",
      "import sys, struct\n"
      "for line in sys.stdin:\n"
      "    units = [int(x) for x in line.split() if x != '-']\n"
      "    text = struct.pack('<%dH' % len(units), *units).decode('utf-16-le')\n"
      "    print(text.encode('utf-8').hex())\n",
      input);
  ASSERT_EQ(expected.size(), good.size());
  for (std::size_t i = 0; i < good.size(); ++i) {
    const char *made = Zolv_stringFromCodeUnitArray(unitsArray(good[i]));
    std::string hex;
    for (const char *p = made; *p != '\0'; ++p) {
      char byte[3];
      std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(*p));
      hex += byte;
    }
    EXPECT_EQ(hex, expected[i]) << input[i];
  }
  struct Case {
    std::vector<std::int64_t> units;
    const char *error;
  };
  const Case bad[] = {
      {{0xD83D}, "ValueException: Unpaired high surrogate in CodeUnit[]"},
      {{0xD83D, 0x41}, "ValueException: Unpaired high surrogate in CodeUnit[]"},
      {{0xDE00, 0x41}, "ValueException: Unpaired low surrogate in CodeUnit[]"},
      {{0x41, 0}, "ValueException: U+0000 cannot be stored in a String"},
  };
  for (const Case &c : bad) {
    EXPECT_STREQ(Zolv_stringFromCodeUnitArray(unitsArray(c.units)), "");
    EXPECT_EQ(takeError(), c.error);
  }
  void *chars = testing::arrayOf("Array<UInt>", 2);
  zolv_collections_Array_setInt(chars, 0, 0x41);
  zolv_collections_Array_setInt(chars, 1, 0xD800);
  EXPECT_STREQ(Zolv_stringFromCharArray(chars), "");
  EXPECT_EQ(takeError(), "ValueException: Char value must be a Unicode scalar (0..0x10FFFF, excluding surrogates)");
  zolv_collections_Array_setInt(chars, 1, 0x1F600);
  EXPECT_STREQ(Zolv_stringFromCharArray(chars), "A\xF0\x9F\x98\x80");
  EXPECT_STREQ(Zolv_stringFromCharArray(nullptr), "");
  EXPECT_STREQ(Zolv_stringFromCodeUnitArray(nullptr), "");
}

TEST_F(CollectionNativesTest, ByteArrayCopies) {
  void *bytes = testing::arrayOf("Array<Byte>", 3);
  const unsigned char source[] = {1, 2, 3, 4};
  std::string error;
  EXPECT_TRUE(copyBytesIntoByteArray(bytes, source, 3, error));
  EXPECT_FALSE(copyBytesIntoByteArray(bytes, source, 4, error));
  EXPECT_EQ(error, "Destination Byte[] is too small");
  EXPECT_FALSE(copyBytesIntoByteArray(nullptr, source, 1, error));
  EXPECT_EQ(error, "Expected Byte[]");
  std::vector<unsigned char> out = {9};
  EXPECT_TRUE(copyByteArrayToVector(nullptr, out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(copyByteArrayToVector(bytes, out, error));
  EXPECT_EQ(out, (std::vector<unsigned char>{1, 2, 3}));
  EXPECT_FALSE(copyByteArrayToVector(testing::arrayOf("Array<Int>", 1), out, error));
  EXPECT_EQ(error, "Expected Byte[]");
}

// Sorted maps list their keys in the key order: integers by value across
// kinds (the smaller kind first on a tie), every integer before every
// floating key, strings by bytes.
TEST_F(CollectionNativesTest, SortedMapsOrderKeysAcrossKinds) {
  struct Case {
    const char *name;
    std::vector<void *> keys;
    const char *text;
  };
  const Case cases[] = {
      {"Long 3 and Int 5", {boxedInt(5), boxedAs("Long", 3)}, "t:{3: 0, 5: 0}"},
      {"UInt max and Int -1", {boxedAs("UInt", 4294967295LL), boxedInt(-1)}, "t:{-1: 0, 4294967295: 0}"},
      {"Int 2 and Double 1.5", {boxedDouble(1.5), boxedInt(2)}, "t:{2: 0, 1.5: 0}"},
      {"zeros and NaNs", {boxedDouble(std::nan("")), boxedDouble(-0.0), boxedDouble(0.0), boxedDouble(std::nan(""))},
       "t:{0.0: 0, nan: 0}"},
      {"Float NaN before Double NaN", {boxedDouble(std::nan("")), boxedFloat(std::nan(""))}, "t:{nan: 0, nan: 0}"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    void *map = Zolv_allocObject("SortedMap");
    for (void *key : c.keys) zolv_collections_Map_put(map, key, boxedInt(0));
    EXPECT_EQ(rendered(map), c.text);
  }
  // The first of two equal keys stays recorded; the later key object replaces it.
  void *map = Zolv_allocObject("SortedMap");
  zolv_collections_Map_put(map, boxedDouble(0.0), boxedInt(1));
  void *negativeZero = boxedDouble(-0.0);
  zolv_collections_Map_put(map, negativeZero, boxedInt(2));
  EXPECT_EQ(zolv_collections_ArrayList_operator_index(zolv_collections_Map_keys(map), 0), negativeZero);
}

// Linked lists keep their class through the bulk natives and lock a
// synchronised ring around each of them.
TEST_F(CollectionNativesTest, LinkedListsThroughTheBulkNatives) {
  void *linked = testing::listOf("LinkedListSync", {boxedInt(3), text("a"), boxedInt(1)});
  EXPECT_EQ(listText(linked), "ls:[3, \"a\", 1]");
  void *sorted = zolv_collections_ArrayList_sortNew(linked);
  EXPECT_EQ(listText(sorted), "ls:[\"a\", 1, 3]");
  zolv_collections_ArrayList_sort(linked);
  EXPECT_EQ(listText(linked), "ls:[\"a\", 1, 3]");
  EXPECT_EQ(listText(zolv_collections_ArrayList_slice(linked, 0, 0, -1, 0, 0)), "ls:[3, 1, \"a\"]");
  EXPECT_EQ(listText(zolv_collections_ArrayList_repeat(linked, 2)), "ls:[\"a\", 1, 3, \"a\", 1, 3]");
  void *ints = testing::listOf("LinkedList<Int>", {boxedInt(1), boxedInt(2)});
  EXPECT_EQ(listText(zolv_collections_ArrayList_concat(ints, zolv_collections_ArrayList_intLiteral(1, 3LL))),
            "l:[1, 2, 3]");
  zolv_collections_ArrayList_shuffle(ints);
  EXPECT_EQ(zolv_collections_ArrayList_sumInt(ints), 3);
  EXPECT_EQ(zolv_collections_ArrayList_lastIndexOf(ints, boxedInt(9), -1), -1);
  zolv_collections_ArrayList_sliceAssign(ints, 0, 1, 1, 1, 1, testing::literalOf({boxedInt(7), boxedInt(8)}));
  EXPECT_EQ(zolv_collections_ArrayList_size(ints), 3);
  EXPECT_EQ(zolv_collections_ArrayList_count(ints, boxedInt(7)), 1);
  void *frozen = Zolv_allocObject("ImmutableList");
  zolv_collections_ImmutableList_ctor(frozen, linked);
  EXPECT_EQ(rendered(frozen), "i:[\"a\", 1, 3]");
  void *tuple = Zolv_allocObject("Tuple");
  zolv_collections_Tuple_ctor(tuple, linked);
  EXPECT_EQ(rendered(tuple), "(\"a\", 1, 3)");
}

// Maps filled through the stores that hold Int keys and values as numbers
// make no boxes, which used to turn the thread's ring of recent allocations
// over; they pin the map in their place. A loop that makes such a map again
// and again (a map comprehension in a loop) leaves the old maps collectable
// instead of keeping the last 8,192 of them, whatever their size.
std::atomic<int> mapsReclaimed{0};

[[gnu::noinline]] void fillDroppedIntMap(int form, std::int64_t entries) {
  void *map = Zolv_allocObject("HashMap<Int, Int>");
  GC_register_finalizer_no_order(map, [](void *, void *) { ++mapsReclaimed; }, nullptr, nullptr, nullptr);
  std::vector<std::int64_t> pairs;
  for (std::int64_t i = 0; i < entries; ++i) {
    const std::int64_t key = 100000 + i;
    if (form == 0) zolv_collections_Map_putIntKeyed(map, key, 2 * i);
    else if (form == 1) zolv_collections_Map_putInt(map, Zolv_boxInt(key), 2 * i);
    else pairs.insert(pairs.end(), {key, 2 * i});
  }
  if (form == 2) zolv_collections_Map_putIntPairsFast(map, pairs.data(), entries);
  ASSERT_EQ(zolv_collections_Map_size(map), entries);
}

[[gnu::noinline]] void clearStackArea() {
  volatile char area[64 * 1024];
  for (std::size_t i = 0; i < sizeof area; ++i) area[i] = 0;
}

// The maps are made on a thread of the test's own, whose ring is the one they
// pin, and which is parked while the collections run.
TEST_F(CollectionNativesTest, MapsOfIntNumbersMadeInALoopAreReclaimed) {
  constexpr int kMaps = 6;
  constexpr std::int64_t kEntries = 9000;  // more pins than the ring holds
  testing::ParkedThread thread;
  for (int form = 0; form < 3; ++form) {
    mapsReclaimed = 0;
    thread.run([form] {
      for (int i = 0; i < kMaps; ++i) fillDroppedIntMap(form, kEntries);
    });
    for (int round = 0; round < 3; ++round) {
      GC_gcollect();
      GC_invoke_finalizers();
    }
    // The last map is still in the ring.
    EXPECT_GE(mapsReclaimed, kMaps - 1 - testing::kBlocksTheCollectorMayKeep) << "form " << form;
  }
}

// The numbers blocks of new arrays of the class and size, as hidden keys;
// made on a thread of its own, which ends with every copy of an address it
// held.
std::vector<std::uint64_t> droppedArrayElements(const char *className, std::int64_t size, int count) {
  return testing::onThreadOfItsOwn([&] {
    std::vector<std::uint64_t> keys;
    for (int i = 0; i < count; ++i)
      keys.push_back(Zolv_gcHidePointerAsKey(arrayStorageOf(testing::arrayOf(className, size))->buffers.scalars.data));
    return keys;
  });
}

// Dropped arrays of numbers go, with their numbers, at the first collection
// that finds them unreachable (a loop of large arrays would otherwise hold one
// more generation of them at every collection); a synchronised one keeps its
// finaliser, which releases its lock.
TEST_F(CollectionNativesTest, ADroppedArrayGoesWithItsNumbersAtTheFirstCollection) {
  constexpr int kArrays = 4;
  constexpr std::int64_t kSize = 100000;
  for (const char *type : {"Array<Double>", "Array<Int>", "Array<Byte>"}) {
    SCOPED_TRACE(type);
    const std::vector<std::uint64_t> keys = droppedArrayElements(type, kSize, kArrays);
    ASSERT_EQ(testing::liveLargeBlocks(keys, kSize), kArrays);
    GC_gcollect();
    EXPECT_LE(testing::liveLargeBlocks(keys, kSize), testing::kBlocksTheCollectorMayKeep);
  }
  void *sync = testing::arrayOf("ArraySync<Double>", 4);
  EXPECT_NE(objectHasFlag(asRuntimeObject(sync), kObjectFlagFinalizerRegistered), 0);
}

// The element type name of an array, read in a frame of its own so that no
// address of its bytes stays behind.
[[gnu::noinline]] std::string elementTypeNameOfArray(void *array) {
  const CollectedText &name = arrayStorageOf(array)->elementTypeName;
  return std::string(name.data(), name.size());
}

// An element type name too long to sit in the storage itself lives in a
// collected block of its own, which the array keeps while it lives.
TEST_F(CollectionNativesTest, AnArrayKeepsALongElementTypeNameAcrossCollections) {
  void *array = testing::arrayOf("Array<zolv.collections.ArrayList<zolv.Int>>", 3);
  GcRootSlotGuard rooted(array);
  const std::string name = elementTypeNameOfArray(array);
  ASSERT_EQ(name, "zolv.collections.ArrayList<zolv.Int>");
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 20000; ++i) std::memset(Zolv_gcAlloc(name.size() + 1), 'x', name.size() + 1);
    clearStackArea();
    GC_gcollect();
  }
  EXPECT_EQ(elementTypeNameOfArray(array), name);
  EXPECT_EQ(objectHasFlag(asRuntimeObject(array), kObjectFlagFinalizerRegistered), 0);
}

} // namespace
} // namespace zolv::runtime
