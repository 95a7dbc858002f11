#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ByteCompare.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/NDArrayRecords.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime {
namespace {

using testing::collectAndFinalize;
using testing::newObject;
using testing::uniqueName;

struct PendingErrorGuard {
  ~PendingErrorGuard() { Zolv_clearLastErrorState(); }
};

// Names and key texts are compared without reading past either range: a
// range that ends where a page without access begins is compared, and so
// is every length and place of the first difference up to 20 bytes.
TEST(FieldsTest, ByteRangesCompareWithinTheirBounds) {
  const long page = ::sysconf(_SC_PAGESIZE);
  auto *pages = static_cast<unsigned char *>(
      ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(::mprotect(pages + page, page, PROT_NONE), 0);
  unsigned char other[32];
  for (std::size_t length = 0; length <= 20; ++length) {
    unsigned char *end = pages + page - length;  // the range's last byte is the page's last
    for (std::size_t i = 0; i < length; ++i) end[i] = other[i] = static_cast<unsigned char>('a' + i);
    EXPECT_TRUE(sameBytes(end, other, length)) << length;
    EXPECT_TRUE(sameBytes(other, end, length)) << length;
    for (std::size_t differing = 0; differing < length; ++differing) {
      other[differing] ^= 0x80;
      EXPECT_FALSE(sameBytes(end, other, length)) << length << " at " << differing;
      EXPECT_FALSE(sameBytes(other, end, length)) << length << " at " << differing;
      other[differing] ^= 0x80;
    }
  }
  ::munmap(pages, 2 * page);
}

// A NUL-terminated text is compared with a range without measuring it first,
// and without reading past its NUL: a text whose NUL is the last byte before
// a page without access is compared when it is equal, shorter, longer by
// one byte, or different at any place.
TEST(FieldsTest, TerminatedTextsCompareWithinTheirBounds) {
  const long page = ::sysconf(_SC_PAGESIZE);
  auto *pages = static_cast<char *>(
      ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(::mprotect(pages + page, page, PROT_NONE), 0);
  const auto placed = [&](const std::string &text) {
    char *start = pages + page - (text.size() + 1);
    std::memcpy(start, text.c_str(), text.size() + 1);
    return start;
  };
  for (std::size_t length = 0; length <= 12; ++length) {
    std::string range;
    for (std::size_t i = 0; i < length; ++i) range += static_cast<char>('a' + i);
    EXPECT_TRUE(sameAsTerminated(range.data(), length, placed(range))) << length;
    EXPECT_FALSE(sameAsTerminated(range.data(), length, placed(range + "x"))) << length;
    if (length > 0) EXPECT_FALSE(sameAsTerminated(range.data(), length, placed(range.substr(0, length - 1)))) << length;
    for (std::size_t differing = 0; differing < length; ++differing) {
      std::string other = range;
      other[differing] = 'Z';
      EXPECT_FALSE(sameAsTerminated(range.data(), length, placed(other))) << length << " at " << differing;
    }
  }
  ::munmap(pages, 2 * page);
}

TEST(FieldsTest, ReadsConvertWhatWasWritten) {
  static int target = 0;
  enum class Write { I64, Double, I1, Pointer };
  struct Case {
    Write write;
    std::int64_t integer;
    double number;
    std::int64_t asI64;
    double asDouble;
    std::int32_t asI1;
    void *asPointer;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
  const Case cases[] = {
      {Write::I64, 5, 0, 5, 5.0, 1, nullptr},
      {Write::I64, -7, 0, -7, -7.0, 1, nullptr},
      {Write::I64, 0, 0, 0, 0.0, 0, nullptr},
      {Write::Double, 0, 2.9, 2, 2.9, 1, nullptr},
      {Write::Double, 0, -2.9, -2, -2.9, 1, nullptr},
      {Write::Double, 0, 0.0, 0, 0.0, 0, nullptr},
      {Write::Double, 0, 1e30, smallest, 1e30, 1, nullptr},
      {Write::Double, 0, -9223372036854775808.0, smallest, -9223372036854775808.0, 1, nullptr},
      {Write::I1, 1, 0, 1, 1.0, 1, nullptr},
      {Write::I1, 0, 0, 0, 0.0, 0, nullptr},
      {Write::Pointer, 0, 0, 0, 0.0, 0, &target},
  };
  for (const Case &c : cases) {
    RuntimeObject *object = newObject("Plain");
    switch (c.write) {
    case Write::I64: Zolv_setField_i64(object, "f", c.integer); break;
    case Write::Double: Zolv_setField_double(object, "f", c.number); break;
    case Write::I1: Zolv_setField_i1(object, "f", static_cast<std::int32_t>(c.integer)); break;
    case Write::Pointer: Zolv_setField_ptr(object, "f", &target); break;
    }
    EXPECT_EQ(Zolv_getField_i64(object, "f"), c.asI64) << c.integer << " " << c.number;
    EXPECT_EQ(Zolv_getField_double(object, "f"), c.asDouble) << c.integer << " " << c.number;
    EXPECT_EQ(Zolv_getField_i1(object, "f"), c.asI1) << c.integer << " " << c.number;
    EXPECT_EQ(Zolv_getField_ptr(object, "f"), c.asPointer) << c.integer << " " << c.number;
  }
  RuntimeObject *notANumber = newObject("Plain");
  Zolv_setField_double(notANumber, "f", nan);
  EXPECT_EQ(Zolv_getField_i64(notANumber, "f"), smallest);
  EXPECT_EQ(Zolv_getField_i1(notANumber, "f"), 1);
}

TEST(FieldsTest, AWriteReplacesAFieldOfAnyKind) {
  static int target = 0;
  RuntimeObject *object = newObject("Plain");
  Zolv_setField_i64(object, "f", 42);
  Zolv_setField_ptr(object, "f", &target);
  EXPECT_EQ(Zolv_getField_i64(object, "f"), 0);
  EXPECT_EQ(Zolv_getField_ptr(object, "f"), &target);
  const FieldRef slot = findFieldSlot(object, "f");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->kind, FieldSlotKind::Pointer);
  EXPECT_EQ(slot->pointer, static_cast<void *>(&target));
  // And back: the one value word holds the new kind's value.
  Zolv_setField_double(object, "f", 2.5);
  EXPECT_EQ(slot->kind, FieldSlotKind::Double);
  EXPECT_EQ(Zolv_getField_ptr(object, "f"), nullptr);
  EXPECT_EQ(Zolv_getField_double(object, "f"), 2.5);
}

TEST(FieldsTest, ReservedNamesMatchWholeTextOnly) {
  RuntimeObject *box = newObject("Int");
  Zolv_setField_i64(box, "_value", 12);
  EXPECT_EQ(box->intValue, 12);
  EXPECT_EQ(existingFieldMap(box), nullptr);
  EXPECT_EQ(Zolv_getField_double(box, "_value"), 12.0);
  // An i1 write of "_value" on an Int is a map field, not the payload.
  Zolv_setField_i1(box, "_value", 1);
  EXPECT_EQ(box->intValue, 12);
  ASSERT_NE(findFieldSlot(box, "_value"), nullptr);
  EXPECT_EQ(Zolv_getField_i64(box, "_value"), 12);

  for (const char *name : {"_valu", "_value2", "sizes", "_ndimX"}) {
    RuntimeObject *object = newObject("Int");
    Zolv_setField_i64(object, name, 3);
    EXPECT_EQ(object->intValue, 0) << name;
    EXPECT_EQ(Zolv_getField_i64(object, name), 3) << name;
  }
  RuntimeObject *plain = newObject("Plain");
  Zolv_setField_i64(plain, "_value", 9);
  EXPECT_EQ(plain->intValue, 0);
  EXPECT_EQ(Zolv_getField_i64(plain, "_value"), 9);

  RuntimeObject *flag = newObject("Boolean");
  Zolv_setField_i1(flag, "_value", 1);
  EXPECT_EQ(flag->intValue, 1);
  RuntimeObject *number = newObject("Double");
  Zolv_setField_double(number, "_value", 2.5);
  EXPECT_EQ(number->doubleValue, 2.5);
  EXPECT_EQ(Zolv_getField_i64(number, "_value"), 2);
}

TEST(FieldsTest, CharacterPayloadsAreCheckedBeforeTheyAreStored) {
  PendingErrorGuard clearAtEnd;
  struct Case {
    const char *className;
    std::int64_t value;
    const char *errorType;  // null: stored
  };
  const Case cases[] = {
      {"Char", 0x10FFFF, nullptr},   {"Char", 0, nullptr},           {"Char", 0xD800, "ValueException"},
      {"Char", 0x110000, "ValueException"}, {"Char", -1, "ValueException"}, {"zolv.CodeUnit", 0xFFFF, nullptr},
      {"CodeUnit", 70000, "TypeError"},       {"CodeUnit", -1, "TypeError"},
  };
  const std::string charMessage = "Char value must be a Unicode scalar (0..0x10FFFF, excluding surrogates)";
  const std::string codeUnitMessage = "CodeUnit code unit out of range (0..0xFFFF)";
  for (const Case &c : cases) {
    RuntimeObject *object = newObject(c.className);
    object->intValue = 77;
    Zolv_setField_i64(object, "_value", c.value);
    if (c.errorType == nullptr) {
      EXPECT_EQ(Zolv_hasPendingError(), 0) << c.className << " " << c.value;
      EXPECT_EQ(object->intValue, c.value);
    } else {
      EXPECT_STREQ(Zolv_lastErrorTypeName(), c.errorType) << c.className << " " << c.value;
      EXPECT_EQ(Zolv_lastErrorMessage(), std::string(c.errorType) == "TypeError" ? codeUnitMessage : charMessage);
      EXPECT_EQ(object->intValue, 77);
      EXPECT_EQ(existingFieldMap(object), nullptr);
    }
    Zolv_clearLastErrorState();
  }
}

TEST(FieldsTest, SizeReadsTheStorageElseAnOrdinaryField) {
  RuntimeObject *list = newObject("ArrayListSync");
  listStorageIn(list)->pushBack(nullptr);
  listStorageIn(list)->pushBack(nullptr);
  EXPECT_EQ(Zolv_getField_i64(list, "size"), 2);

  RuntimeObject *plain = newObject("Plain");
  EXPECT_EQ(Zolv_getField_i64(plain, "size"), 0);
  Zolv_setField_i64(plain, "size", 5);
  EXPECT_EQ(Zolv_getField_i64(plain, "size"), 5);
  // Every null receiver shares one list storage through the side table.
  ListStorage *shared = listStorageOf(nullptr);
  EXPECT_EQ(listStorageOf(nullptr), shared);
  shared->pushBack(nullptr);
  EXPECT_EQ(Zolv_getField_i64(nullptr, "size"), static_cast<std::int64_t>(shared->size()));
}

TEST(FieldsTest, ReadsMakeNoMapAndUntaggedValuesAreIgnored) {
  RuntimeObject *object = newObject("Plain");
  EXPECT_EQ(Zolv_getField_i64(object, "missing"), 0);
  EXPECT_EQ(Zolv_getField_ptr(object, "missing"), nullptr);
  EXPECT_EQ(existingFieldMap(object), nullptr);
  EXPECT_EQ(sideRecordsAddress(object), nullptr);
  Zolv_setField_i64(object, nullptr, 1);
  EXPECT_EQ(existingFieldMap(object), nullptr);
  EXPECT_EQ(sideRecordsAddress(object), nullptr);
  Zolv_setField_i64(nullptr, "f", 1);
  auto *raw = reinterpret_cast<void *>(std::uintptr_t{0x100});
  Zolv_setField_i64(raw, "f", 1);
  EXPECT_EQ(Zolv_getField_i64(raw, "f"), 0);
}

TEST(FieldsTest, ManyFieldsAndLongNamesKeepTheirValues) {
  RuntimeObject *object = newObject("Wide");
  const std::string longPrefix = "a_field_name_longer_than_the_inline_buffer_";
  for (int i = 0; i < 40; ++i) Zolv_setField_i64(object, (longPrefix + std::to_string(i)).c_str(), i);
  for (int i = 0; i < 40; ++i) Zolv_setField_double(object, ("d" + std::to_string(i)).c_str(), i + 0.5);
  ASSERT_NE(existingFieldMap(object), nullptr);
  EXPECT_EQ(existingFieldMap(object)->count, 80u);
  for (int i = 39; i >= 0; --i) {
    EXPECT_EQ(Zolv_getField_i64(object, (longPrefix + std::to_string(i)).c_str()), i);
    EXPECT_EQ(Zolv_getField_double(object, ("d" + std::to_string(i)).c_str()), i + 0.5);
  }
  // Field names live in collected memory: no finaliser is needed to free them.
  EXPECT_EQ(objectHasFlag(object, kObjectFlagFinalizerRegistered), 0);
}

TEST(FieldsTest, NDArrayNamesRouteToTheRecord) {
  RuntimeObject *array = static_cast<RuntimeObject *>(newNDArrayObject(nullptr));
  ASSERT_NE(array, nullptr);
  RuntimeObject *shape = newObject("ArrayList");
  listStorageOf(shape)->pushBack(Zolv_boxInt(3));
  listStorageOf(shape)->pushBack(Zolv_boxInt(4));

  RuntimeObject *typed = newObject("zolv.math.NDArray<zolv.Double>");
  Zolv_setField_i64(typed, "_ndim", 2);
  Zolv_setField_ptr(typed, "_shape", shape);
  ASSERT_NE(sideRecordsOf(typed).ndarray, nullptr);
  EXPECT_EQ(existingFieldMap(typed), nullptr);
  EXPECT_EQ(Zolv_getField_i64(typed, "_ndim"), 2);
  EXPECT_EQ(Zolv_getField_ptr(typed, "_shape"), shape);
  EXPECT_EQ(sideRecordsOf(typed).ndarray->firstDimension, 3);
  EXPECT_EQ(sideRecordsOf(typed).ndarray->secondDimension, 4u);
  EXPECT_EQ(sideRecordsOf(typed).ndarray->dimensionsCached, 1);

  // A size that no longer matches the cache's length marks the cache stale.
  NDArrayDoubleCache *cache = ndarrayAuxRecordOf(array);
  cache->length = 6;
  cache->valid = 1;
  cache->sumValid = 1;
  Zolv_setField_i64(array, "_size", 6);
  EXPECT_EQ(cache->valid, 1);
  Zolv_setField_i64(array, "_size", 7);
  EXPECT_EQ(cache->valid, 0);
  EXPECT_EQ(cache->sumValid, 0);
  EXPECT_EQ(Zolv_getField_i64(array, "_size"), 7);

  // On an object of another class the names are ordinary fields.
  RuntimeObject *plain = newObject("Plain");
  Zolv_setField_i64(plain, "_ndim", 2);
  EXPECT_EQ(sideRecordsOf(plain).ndarray, nullptr);
  EXPECT_EQ(Zolv_getField_i64(plain, "_ndim"), 2);
}

// Whether the address lies inside the collector block that starts at `block`.
bool insideBlock(const void *block, const void *address) {
  const auto *start = static_cast<const char *>(block);
  const auto *at = static_cast<const char *>(address);
  return at >= start && at < start + GC_size(const_cast<void *>(block));
}

TEST(FieldsTest, AMapKeepsEveryFieldAcrossTheSwitchToBuckets) {
  // A small map searches its nodes in order; the ninth field builds the bucket
  // array, which must take every earlier node along.
  for (int total : {1, 8, 9, 10, 17, 33}) {
    RuntimeObject *object = newObject("Plain");
    for (int i = 0; i < total; ++i) {
      Zolv_setField_i64(object, ("f" + std::to_string(i)).c_str(), 100 + i);
      for (int j = 0; j <= i; ++j)
        ASSERT_EQ(Zolv_getField_i64(object, ("f" + std::to_string(j)).c_str()), 100 + j) << total << " " << i;
    }
    EXPECT_EQ(existingFieldMap(object)->count, static_cast<std::uint64_t>(total));
    EXPECT_EQ(existingFieldMap(object)->buckets == nullptr, total <= 8) << total;
    EXPECT_EQ(Zolv_getField_i64(object, "f"), 0);
    EXPECT_EQ(Zolv_getField_i64(object, ("f" + std::to_string(total)).c_str()), 0);
    // Found through a name that is not the node's own text.
    EXPECT_NE(findFieldSlot(object, std::string_view("f0")), nullptr);
  }
}

TEST(FieldsTest, AnObjectOfAClassWithDeclaredFieldsHoldsItsSlots) {
  const std::string base = uniqueName("FieldsBase");
  const std::string derived = uniqueName("FieldsDerived");
  Reflection_registerType(base.c_str(), base.c_str(), 0, nullptr);
  Reflection_registerField(base.c_str(), "inherited", "Int", 0);
  Reflection_registerType(derived.c_str(), derived.c_str(), 0, base.c_str());
  Reflection_registerTypeAncestor(derived.c_str(), base.c_str());
  Reflection_registerField(derived.c_str(), "x", "Int", 0);
  Reflection_registerField(derived.c_str(), "label", "String", 0);
  Reflection_registerField(derived.c_str(), "shared", "Int", 0x8);  // static: no room in objects

  RuntimeObject *object = newObject(derived.c_str());
  // The record and three value words of 8 bytes (their kinds and numbers
  // in the record's storage word), in a 64-byte block: no map until a field
  // no declaration holds is written.
  EXPECT_EQ(existingFieldMap(object), nullptr);
  EXPECT_EQ(sideRecordsAddress(object), nullptr);
  EXPECT_EQ(object->fixedFieldBytes, 3 * 8);
  EXPECT_EQ(GC_size(object), 64u);
  EXPECT_TRUE(isRuntimeObject(object));
  EXPECT_EQ(Zolv_getField_i64(object, "x"), 0);

  static int target = 0;
  Zolv_setField_i64(object, "x", 41);
  Zolv_setField_ptr(object, "label", &target);
  Zolv_setField_i64(object, "inherited", -5);
  EXPECT_EQ(existingFieldMap(object), nullptr);
  EXPECT_EQ(sideRecordsAddress(object), nullptr);
  // Beyond the declared fields: nodes of their own, in a map of its own.
  Zolv_setField_double(object, "undeclared", 2.5);
  Zolv_setField_i64(object, "shared", 9);
  for (const char *name : {"x", "label", "inherited"})
    EXPECT_TRUE(insideBlock(object, findFieldSlotText(object, name).address())) << name;
  for (const char *name : {"undeclared", "shared"})
    EXPECT_FALSE(insideBlock(object, findFieldSlotText(object, name).address())) << name;

  collectAndFinalize();
  EXPECT_EQ(Zolv_getField_i64(object, "x"), 41);
  EXPECT_EQ(Zolv_getField_ptr(object, "label"), &target);
  EXPECT_EQ(Zolv_getField_i64(object, "inherited"), -5);
  EXPECT_EQ(Zolv_getField_double(object, "undeclared"), 2.5);
  EXPECT_EQ(Zolv_getField_i64(object, "shared"), 9);
  ASSERT_NE(existingFieldMap(object), nullptr);
  EXPECT_EQ(existingFieldMap(object)->count, 2u);
  EXPECT_EQ(writtenFieldCount(object), 5u);

  // A class that declares no field, and an unregistered one, make the map on
  // the first write as before.
  const std::string bare = uniqueName("FieldsBare");
  Reflection_registerType(bare.c_str(), bare.c_str(), 0, nullptr);
  for (const std::string &name : {bare, uniqueName("FieldsUnregistered")}) {
    RuntimeObject *plain = newObject(name.c_str());
    EXPECT_EQ(existingFieldMap(plain), nullptr) << name;
    EXPECT_EQ(plain->fixedFieldBytes, 0) << name;
    Zolv_setField_i64(plain, "x", 3);
    EXPECT_EQ(Zolv_getField_i64(plain, "x"), 3) << name;
  }
}

namespace {

// The names of an object's fields in the order the walkers give them.
std::string fieldOrder(RuntimeObject *object) {
  std::string order;
  forEachObjectField(object, [&order](std::string_view name, FieldRef) {
    if (!order.empty()) order += ' ';
    order += name;
  });
  return order;
}

unsigned char *byteAt(RuntimeObject *holder, std::uint64_t offset) {
  return reinterpret_cast<unsigned char *>(holder) + offset;
}

// FNV-1a over each name, a NUL and the slot's declared kind (0 here: the
// fields are registered without one), folded to 32 bits: the prefix hash of
// the last of these names' slots, worked out here apart from the layout
// code.
std::uint32_t checkWordOf(std::initializer_list<std::string_view> names) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (std::string_view name : names) {
    for (char c : name) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ULL;
    }
    hash *= 1099511628211ULL;
    hash ^= 0;
    hash *= 1099511628211ULL;
  }
  const auto folded = static_cast<std::uint32_t>(hash ^ (hash >> 32));
  return folded == 0 ? 1 : folded;
}

} // namespace

// The declared fields' slots lie at offsets fixed per class, the root class
// first and each class's names in byte order, so a base-class field has one
// offset in the base and in every subclass, and the same prefix hash; a slot
// takes its place in the order of fields only when first written.
TEST(FieldsTest, DeclaredFieldSlotsSitAtTheirClassOffsetsAndJoinTheOrderWhenWritten) {
  const std::string base = uniqueName("FixedBase");
  const std::string derived = uniqueName("FixedDerived");
  Reflection_registerType(base.c_str(), base.c_str(), 0, nullptr);
  Reflection_registerField(base.c_str(), "x", "Double", 0);
  Reflection_registerField(base.c_str(), "n", "Int", 0);
  Reflection_registerType(derived.c_str(), derived.c_str(), 0, base.c_str());
  Reflection_registerTypeAncestor(derived.c_str(), base.c_str());
  Reflection_registerField(derived.c_str(), "vx", "Double", 0);
  Reflection_registerField(derived.c_str(), "shared", "Int", 0x8);  // static: no slot
  Reflection_registerField(derived.c_str(), "name", "String", 0);
  Reflection_registerField(derived.c_str(), "x", "Double", 0);  // the inherited name keeps its slot
  Reflection_registerField(derived.c_str(), "w", "Int", 0);
  Reflection_registerField(derived.c_str(), "u", "Int", 0);

  // The 32-byte record, then the slots n, x (the base's), name, u, vx, w:
  // group 0's kinds in the storage word's bytes 0-3 (16-19) and numbers in
  // 4-7 (20-23), its values at 32, 40, 48, 56; group 1's meta word at 64
  // (kinds 64-67, numbers 68-71), its values at 72, 80.
  struct Expected {
    const char *name;
    std::uint64_t value;
    std::uint64_t kind;
    std::uint32_t prefix;
  };
  const Expected layout[] = {{"n", 32, 16, checkWordOf({"n"})},
                             {"x", 40, 17, checkWordOf({"n", "x"})},
                             {"name", 48, 18, checkWordOf({"n", "x", "name"})},
                             {"u", 56, 19, checkWordOf({"n", "x", "name", "u"})},
                             {"vx", 72, 64, checkWordOf({"n", "x", "name", "u", "vx"})},
                             {"w", 80, 65, checkWordOf({"n", "x", "name", "u", "vx", "w"})}};
  RuntimeObject *object = newObject(derived.c_str());
  RuntimeObject *baseObject = newObject(base.c_str());
  EXPECT_EQ(object->fixedFieldBytes, 88 - 32);
  EXPECT_EQ(baseObject->fixedFieldBytes, 48 - 32);
  EXPECT_EQ(GC_size(object), 96u);
  EXPECT_EQ(GC_size(baseObject), 48u);
  EXPECT_EQ(object->fixedLayoutHash, checkWordOf({"n", "x", "name", "u", "vx", "w"}));
  EXPECT_EQ(baseObject->fixedLayoutHash, checkWordOf({"n", "x"}));
  for (std::size_t i = 0; i < std::size(layout); ++i) {
    const Expected &field = layout[i];
    for (RuntimeObject *holder : {object, baseObject}) {
      if (holder == baseObject && i >= 2) continue;
      const FixedFieldLayout *fixed = fixedFieldLayoutOf(holder);
      ASSERT_NE(fixed, nullptr);
      EXPECT_EQ(fixed->names[i], field.name);
      EXPECT_EQ(fixed->prefixHashes[i], field.prefix) << field.name;
      EXPECT_EQ(*byteAt(holder, field.kind), 0) << field.name;
      EXPECT_EQ(*byteAt(holder, field.kind + 4), 0) << field.name;
      EXPECT_EQ(Zolv_fixedSlotCompatible(holder, field.value, field.prefix), 1) << field.name;
      EXPECT_EQ(Zolv_fixedSlotCompatible(holder, field.value, field.prefix ^ 1), 0) << field.name;
    }
  }
  // A slot the base has not, or an offset that is no value word's.
  EXPECT_EQ(Zolv_fixedSlotCompatible(baseObject, 48, layout[2].prefix), 0);
  EXPECT_EQ(Zolv_fixedSlotCompatible(object, 64, layout[4].prefix), 0);
  EXPECT_EQ(writtenFieldCount(object), 0u);
  EXPECT_EQ(findFieldSlotText(object, "x"), nullptr);
  EXPECT_EQ(Zolv_getField_double(object, "x"), 0.0);

  Zolv_setField_double(object, "vx", 1.5);
  Zolv_setField_i64(object, "n", 4);
  Zolv_setField_i64(object, "undeclared", 8);
  Zolv_setField_ptr(object, "name", nullptr);
  Zolv_setField_i64(object, "w", -7);
  Zolv_setField_double(baseObject, "x", -2.0);
  EXPECT_EQ(findFieldSlotText(object, "vx").address(), byteAt(object, 72));
  EXPECT_EQ(findFieldSlotText(object, "n").address(), byteAt(object, 32));
  EXPECT_EQ(findFieldSlotText(object, "w").address(), byteAt(object, 80));
  EXPECT_EQ(findFieldSlotText(baseObject, "x").address(), byteAt(baseObject, 40));
  // The kinds and first-write numbers in their meta words.
  EXPECT_EQ(*byteAt(object, 64), 2);  // vx: Double, first
  EXPECT_EQ(*byteAt(object, 68), 1);
  EXPECT_EQ(*byteAt(object, 16), 1);  // n: Int, second
  EXPECT_EQ(*byteAt(object, 20), 2);
  EXPECT_EQ(*byteAt(object, 18), 4);  // name: Pointer, third
  EXPECT_EQ(*byteAt(object, 22), 3);
  EXPECT_EQ(*byteAt(object, 65), 1);  // w: Int, fourth
  EXPECT_EQ(*byteAt(object, 69), 4);
  EXPECT_EQ(*byteAt(baseObject, 17), 2);
  EXPECT_EQ(*byteAt(baseObject, 21), 1);
  double vx = 0.0;
  std::memcpy(&vx, byteAt(object, 72), sizeof vx);
  EXPECT_EQ(vx, 1.5);
  std::int64_t n = 0;
  std::memcpy(&n, byteAt(object, 32), sizeof n);
  EXPECT_EQ(n, 4);
  // A value stored in place is the field's value.
  const double stored = 3.25;
  std::memcpy(byteAt(object, 72), &stored, sizeof stored);
  EXPECT_EQ(Zolv_getField_double(object, "vx"), 3.25);
  EXPECT_EQ(fieldOrder(object), "vx n undeclared name w");
  EXPECT_EQ(writtenFieldCount(object), 5u);
  EXPECT_EQ(fieldOrder(baseObject), "x");
  EXPECT_EQ(Zolv_getField_i64(object, "undeclared"), 8);
  EXPECT_EQ(Zolv_getField_ptr(object, "name"), nullptr);
  EXPECT_EQ(Zolv_getField_i64(object, "w"), -7);
}

// The writes by slot offset that compiled code makes once it found the
// field's fixed slot: a first write numbers the slot in the order of first
// writes, however the earlier fields were written (by name or by offset); a
// later write by offset keeps the slot's number and may change its kind.
// Anything that is no object with that fixed slot is written by name.
// The kind each slot's declaration fixes is hashed after its name (the
// compiler hands it over in the registered flags, from bit 24: 1 an integer
// type, 2 Double, 3 Boolean, 0 any other type). A subclass that declares a
// base field again with another kind lays out the same names but has
// another prefix hash from that slot on; one that adds fields only keeps the
// base's. The hashes are worked out with python3 apart from the code.
TEST(FieldsTest, ARedeclaredFieldOfAnotherKindHasAnotherPrefixHashFromItsSlotOn) {
  constexpr std::int32_t kInt = 1 << 24, kDouble = 2 << 24, kBoolean = 3 << 24;
  const std::string base = uniqueName("KindBase");
  const std::string redeclaring = uniqueName("KindRedeclaring");
  const std::string adding = uniqueName("KindAdding");
  Reflection_registerType(base.c_str(), base.c_str(), 0, nullptr);
  Reflection_registerField(base.c_str(), "x", "Double", kDouble);
  Reflection_registerField(base.c_str(), "n", "Int", kInt);
  Reflection_registerType(redeclaring.c_str(), redeclaring.c_str(), 0, base.c_str());
  Reflection_registerTypeAncestor(redeclaring.c_str(), base.c_str());
  Reflection_registerField(redeclaring.c_str(), "x", "Int", kInt);
  Reflection_registerField(redeclaring.c_str(), "tag", "String", 0);
  Reflection_registerField(redeclaring.c_str(), "flag", "Boolean", kBoolean);
  Reflection_registerType(adding.c_str(), adding.c_str(), 0, base.c_str());
  Reflection_registerTypeAncestor(adding.c_str(), base.c_str());
  Reflection_registerField(adding.c_str(), "tag", "String", 0);
  Reflection_registerField(adding.c_str(), "flag", "Boolean", kBoolean);
  struct Case {
    const std::string *className;
    std::vector<std::uint32_t> prefixHashes;
    std::vector<FieldSlotKind> kinds;
    std::uint64_t layoutWord;
  };
  const Case cases[] = {
      {&base, {67872895u, 1117383643u}, {FieldSlotKind::I64, FieldSlotKind::Double}, 0x4299ebdb0010u},
      {&redeclaring,
       {67872895u, 1117330370u, 994043492u, 3272342768u},
       {FieldSlotKind::I64, FieldSlotKind::I64, FieldSlotKind::I1, FieldSlotKind::Unset},
       0xc30bfcf00020u},
      {&adding,
       {67872895u, 1117383643u, 3605903803u, 3849779720u},
       {FieldSlotKind::I64, FieldSlotKind::Double, FieldSlotKind::I1, FieldSlotKind::Unset},
       0xe576fa080020u},
  };
  for (const Case &expected : cases) {
    RuntimeObject *object = newObject(expected.className->c_str());
    const FixedFieldLayout *layout = fixedFieldLayoutOf(object);
    ASSERT_NE(layout, nullptr) << *expected.className;
    EXPECT_EQ(layout->prefixHashes, expected.prefixHashes) << *expected.className;
    EXPECT_EQ(layout->kinds, expected.kinds) << *expected.className;
    EXPECT_EQ(fixedLayoutWordOf(object), expected.layoutWord) << *expected.className;
    // The base's code finds n (at 32) where it put it in every one, and x
    // (at 40) only where its kind is the base's.
    EXPECT_EQ(Zolv_fixedSlotCompatible(object, 32, 67872895u), 1) << *expected.className;
    EXPECT_EQ(Zolv_fixedSlotCompatible(object, 40, 1117383643u), expected.className == &redeclaring ? 0 : 1)
        << *expected.className;
  }
  // The kind bits are the layout's alone: reflection sees the flags without
  // them.
  RegistryLock lock;
  const RuntimeTypeRecord *record = findRuntimeTypeByName(std::string_view(base));
  ASSERT_NE(record, nullptr);
  for (const RuntimeFieldRecord &field : record->fields) EXPECT_EQ(field.flags, 0) << field.name;
}

// A slot whose declaration fixes a kind holds that kind or is unset, on
// every road that writes it: the named writers and the writer by offset
// convert the value as the named reader of that kind reads it (a Double
// toward zero, a number as true when not zero, a boxed number as its value,
// any other reference as zero); a slot of a type that fixes no kind keeps
// what it is given.
TEST(FieldsTest, AWriteOfAnotherKindIsConvertedToTheSlotsDeclaredKind) {
  PendingErrorGuard guard;
  constexpr std::int32_t kInt = 1 << 24, kDouble = 2 << 24, kBoolean = 3 << 24;
  const std::string className = uniqueName("KindConverted");
  Reflection_registerType(className.c_str(), className.c_str(), 0, nullptr);
  Reflection_registerField(className.c_str(), "count", "Int", kInt);
  Reflection_registerField(className.c_str(), "flag", "Boolean", kBoolean);
  Reflection_registerField(className.c_str(), "weight", "Double", kDouble);
  Reflection_registerField(className.c_str(), "any", "Object", 0);
  static int text = 0;
  // Slots by name: any 32, count 40, flag 48, weight 56.
  struct Case {
    const char *field;
    std::uint64_t offset;
    std::function<void(void *object, bool byOffset)> write;
    FieldSlotKind kind;
    std::uint64_t word;
  };
  const auto bits = [](double value) {
    std::uint64_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
  };
  const Case cases[] = {
      {"count", 40, [](void *o, bool at) { at ? Zolv_setFixedField_double(o, "count", 40, -2.75) : Zolv_setField_double(o, "count", -2.75); },
       FieldSlotKind::I64, static_cast<std::uint64_t>(-2)},
      {"count", 40, [](void *o, bool at) { at ? Zolv_setFixedField_i1(o, "count", 40, 1) : Zolv_setField_i1(o, "count", 1); },
       FieldSlotKind::I64, 1},
      {"count", 40, [](void *o, bool at) { at ? Zolv_setFixedField_ptr(o, "count", 40, Zolv_boxDouble(7.9)) : Zolv_setField_ptr(o, "count", Zolv_boxDouble(7.9)); },
       FieldSlotKind::I64, 7},
      {"count", 40, [](void *o, bool at) { at ? Zolv_setFixedField_ptr(o, "count", 40, &text) : Zolv_setField_ptr(o, "count", &text); },
       FieldSlotKind::I64, 0},
      {"count", 40, [](void *o, bool at) { at ? Zolv_setFixedField_i64(o, "count", 40, 12) : Zolv_setField_i64(o, "count", 12); },
       FieldSlotKind::I64, 12},
      {"weight", 56, [](void *o, bool at) { at ? Zolv_setFixedField_i64(o, "weight", 56, 3) : Zolv_setField_i64(o, "weight", 3); },
       FieldSlotKind::Double, bits(3.0)},
      {"weight", 56, [](void *o, bool at) { at ? Zolv_setFixedField_ptr(o, "weight", 56, Zolv_boxInt(-4)) : Zolv_setField_ptr(o, "weight", Zolv_boxInt(-4)); },
       FieldSlotKind::Double, bits(-4.0)},
      {"weight", 56, [](void *o, bool at) { at ? Zolv_setFixedField_ptr(o, "weight", 56, nullptr) : Zolv_setField_ptr(o, "weight", nullptr); },
       FieldSlotKind::Double, bits(0.0)},
      {"flag", 48, [](void *o, bool at) { at ? Zolv_setFixedField_double(o, "flag", 48, 0.5) : Zolv_setField_double(o, "flag", 0.5); },
       FieldSlotKind::I1, 1},
      {"flag", 48, [](void *o, bool at) { at ? Zolv_setFixedField_i64(o, "flag", 48, 0) : Zolv_setField_i64(o, "flag", 0); },
       FieldSlotKind::I1, 0},
      {"flag", 48, [](void *o, bool at) { at ? Zolv_setFixedField_i64(o, "flag", 48, -9) : Zolv_setField_i64(o, "flag", -9); },
       FieldSlotKind::I1, 1},
      {"any", 32, [](void *o, bool at) { at ? Zolv_setFixedField_double(o, "any", 32, 2.5) : Zolv_setField_double(o, "any", 2.5); },
       FieldSlotKind::Double, bits(2.5)},
      {"any", 32, [](void *o, bool at) { at ? Zolv_setFixedField_ptr(o, "any", 32, &text) : Zolv_setField_ptr(o, "any", &text); },
       FieldSlotKind::Pointer, reinterpret_cast<std::uintptr_t>(&text)},
  };
  for (const bool byOffset : {false, true}) {
    for (const Case &expected : cases) {
      RuntimeObject *object = newObject(className.c_str());
      ASSERT_EQ(object->fixedFieldBytes, 4 * 8);
      expected.write(object, byOffset);
      const FieldRef slot = findFieldSlotText(object, expected.field);
      ASSERT_TRUE(slot) << expected.field;
      EXPECT_EQ(slot.address(), byteAt(object, expected.offset)) << expected.field;
      EXPECT_EQ(slot.kind(), expected.kind) << expected.field << " by offset " << byOffset;
      EXPECT_EQ(slot.word(), expected.word) << expected.field << " by offset " << byOffset;
      EXPECT_EQ(slot.order(), 1) << expected.field;
    }
  }
}

TEST(FieldsTest, WritesBySlotOffsetKeepTheOrderOfFirstWrites) {
  const std::string wide = uniqueName("FixedWide");
  Reflection_registerType(wide.c_str(), wide.c_str(), 0, nullptr);
  std::vector<std::string> names;
  for (char c = 'a'; c < 'm'; ++c) {
    names.emplace_back(1, c);
    Reflection_registerField(wide.c_str(), names.back().c_str(), "Int", 0);
  }
  // One-letter names in byte order: the value words of a-d at 32-56, e-h at
  // 72-96 (after the meta word at 64), i-l at 112-136 (after the one at
  // 104), m at 152.
  const auto offsetOf = [](char name) {
    static constexpr std::uint64_t offsets[] = {32, 40, 48, 56, 72, 80, 88, 96, 112, 120, 128, 136, 152};
    return offsets[name - 'a'];
  };
  const auto orderOf = [](RuntimeObject *object) {
    std::string order;
    forEachObjectField(object, [&order](std::string_view name, FieldRef) { order += name; });
    return order;
  };
  RuntimeObject *object = newObject(wide.c_str());
  ASSERT_EQ(object->fixedFieldBytes, 144 - 32);
  Zolv_setFixedField_i64(object, "c", offsetOf('c'), 3);
  Zolv_setField_i64(object, "a", 1);
  Zolv_setFixedField_ptr(object, "k", offsetOf('k'), object);
  Zolv_setFixedField_double(object, "b", offsetOf('b'), 2.5);
  Zolv_setFixedField_i1(object, "l", offsetOf('l'), 7);
  EXPECT_EQ(orderOf(object), "cakbl");
  EXPECT_EQ(Zolv_getField_i64(object, "c"), 3);
  EXPECT_EQ(Zolv_getField_ptr(object, "k"), object);
  EXPECT_EQ(Zolv_getField_double(object, "b"), 2.5);
  EXPECT_EQ(Zolv_getField_i1(object, "l"), 1);
  // Written again, by offset and by name: same place, the new kind.
  Zolv_setFixedField_double(object, "c", offsetOf('c'), -1.5);
  Zolv_setField_i64(object, "k", 11);
  Zolv_setFixedField_i64(object, "a", offsetOf('a'), 10);
  EXPECT_EQ(orderOf(object), "cakbl");
  EXPECT_EQ(writtenFieldCount(object), 5u);
  EXPECT_EQ(Zolv_getField_double(object, "c"), -1.5);
  EXPECT_EQ(Zolv_getField_i64(object, "c"), -1);
  EXPECT_EQ(Zolv_getField_ptr(object, "k"), nullptr);
  EXPECT_EQ(Zolv_getField_i64(object, "k"), 11);
  EXPECT_EQ(Zolv_getField_i64(object, "a"), 10);
  EXPECT_EQ(Zolv_getField_i64(object, "d"), 0);
  EXPECT_EQ(findFieldSlotText(object, "d"), nullptr);
  // The rest by offset, an undeclared field between them.
  for (char c : std::string("jih")) Zolv_setFixedField_i64(object, std::string(1, c).c_str(), offsetOf(c), c);
  Zolv_setField_i64(object, "zz", 26);
  for (char c : std::string("gfed")) Zolv_setFixedField_i64(object, std::string(1, c).c_str(), offsetOf(c), c);
  EXPECT_EQ(orderOf(object), "cakbljihzzgfed");
  EXPECT_EQ(existingFieldMap(object)->count, 1u);
  for (char c : std::string("defghij"))
    EXPECT_EQ(Zolv_getField_i64(object, std::string(1, c).c_str()), c) << c;
  EXPECT_EQ(Zolv_getField_i64(object, "a"), 10);
  EXPECT_EQ(findFieldSlotText(object, "e").address(), byteAt(object, offsetOf('e')));

  // No fixed slot there: the named setter writes the field.
  RuntimeObject *plain = newObject("Plain");
  Zolv_setFixedField_i64(plain, "a", offsetOf('a'), 5);
  EXPECT_EQ(Zolv_getField_i64(plain, "a"), 5);
  RuntimeObject *narrow = newObject(wide.c_str());
  Zolv_setFixedField_i64(narrow, "m", offsetOf('m'), 6);
  EXPECT_EQ(Zolv_getField_i64(narrow, "m"), 6);
  EXPECT_EQ(orderOf(narrow), "m");
  // An offset inside a value word, or a meta word's, is no slot's.
  Zolv_setFixedField_i64(narrow, "b", offsetOf('b') + 4, 7);
  EXPECT_EQ(Zolv_getField_i64(narrow, "b"), 7);
  EXPECT_EQ(orderOf(narrow), "mb");
  Zolv_setFixedField_i64(narrow, "i", 104, 8);
  EXPECT_EQ(Zolv_getField_i64(narrow, "i"), 8);
  EXPECT_EQ(orderOf(narrow), "mbi");
  EXPECT_EQ(findFieldSlotText(narrow, "i").address(), byteAt(narrow, offsetOf('i')));
  // A text that starts with the object tag's bytes is still a text.
  char *text = newRuntimeString(std::string("1JBOVLOZ") + std::string(400, 'x'));
  Zolv_setFixedField_i64(text, "a", offsetOf('a'), 5);
  EXPECT_EQ(std::string(text), std::string("1JBOVLOZ") + std::string(400, 'x'));
}

// Once the declared fields fill the room of the object's block, nothing in
// the block points at its end: that address is the start of the neighbouring
// block, which such a word would keep alive (and all it refers to). Names of
// several lengths fill the room exactly or leave some over.
TEST(FieldsTest, AFilledObjectHoldsNoPointerToTheBlockAfterIt) {
  const std::vector<std::vector<std::string>> fieldSets = {
      {"x", "y"}, {"x"}, {"count", "label", "z"}, {"aVeryLongFieldNameOfTheClass", "b"}};
  for (const std::vector<std::string> &names : fieldSets) {
    const std::string type = uniqueName("FieldsFilled");
    Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
    for (const std::string &name : names) Reflection_registerField(type.c_str(), name.c_str(), "Int", 0);
    for (int round = 0; round < 8; ++round) {
      RuntimeObject *object = newObject(type.c_str());
      ASSERT_EQ(object->fixedFieldBytes, 8 * names.size()) << type;
      for (const std::string &name : names) Zolv_setField_i64(object, name.c_str(), round);
      for (const std::string &name : names)
        EXPECT_TRUE(insideBlock(object, findFieldSlotText(object, name.c_str()).address()));
      const std::size_t size = GC_size(object);
      const auto end = reinterpret_cast<std::uintptr_t>(object) + size;
      const auto *words = reinterpret_cast<const std::uintptr_t *>(object);
      for (std::size_t i = 0; i < size / sizeof(std::uintptr_t); ++i)
        EXPECT_NE(words[i], end) << names.front() << " word " << i;
      // A field added later still finds room (its own node).
      Zolv_setField_i64(object, "added", 7);
      EXPECT_EQ(Zolv_getField_i64(object, "added"), 7);
      EXPECT_EQ(Zolv_getField_i64(object, names.back().c_str()), round);
    }
  }
}

TEST(FieldsDeathTest, AFieldMapThatCannotBeAllocatedLeavesAnOutOfMemoryError) {
  EXPECT_EXIT(
      {
        RuntimeObject *object = newObject("Plain");
        GC_set_max_heap_size(GC_get_heap_size());
        GC_set_warn_proc([](char *, GC_word) {});
        for (int i = 0; i < 1000000 && Zolv_hasPendingError() == 0; ++i)
          Zolv_setField_i64(object, ("field" + std::to_string(i)).c_str(), i);
        std::exit(std::string(Zolv_lastErrorTypeName()) == "OutOfMemoryError" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zolv::runtime
