#include <gtest/gtest.h>

#include <gc.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "compiler/base/AllocationSiteLayout.h"
#include "compiler/base/ObjectFieldLayout.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

namespace zolv::runtime {
namespace {

using testing::newObject;

TEST(ObjectsTest, TheRecordLayoutAsWritten) {
  EXPECT_EQ(sizeof(RuntimeObject), 32u);
  EXPECT_EQ(sizeof(ObjectSideRecords), 64u);
  EXPECT_EQ(kRuntimeObjectTag, 0xFF4FC131u);  // the bytes 31 C1 4F FF from the first
  struct Offset {
    std::size_t actual;
    std::size_t expected;
  };
  // The Int and the Double payload of a box and the storage of any other
  // object share one word.
  const Offset offsets[] = {
      {offsetof(RuntimeObject, tag), 0},           {offsetof(RuntimeObject, classWord), 4},
      {offsetof(RuntimeObject, primitiveKind), 8}, {offsetof(RuntimeObject, storageKind), 9},
      {offsetof(RuntimeObject, fixedFieldBytes), 10}, {offsetof(RuntimeObject, fixedLayoutHash), 12},
      {offsetof(RuntimeObject, intValue), 16},     {offsetof(RuntimeObject, doubleValue), 16},
      {offsetof(RuntimeObject, storage), 16},      {offsetof(RuntimeObject, sideWord), 24},
      {offsetof(ObjectSideRecords, fields), 0},    {offsetof(ObjectSideRecords, listStorage), 8},
      {offsetof(ObjectSideRecords, arrayStorage), 16}, {offsetof(ObjectSideRecords, setStorage), 56},
  };
  for (const Offset &offset : offsets) EXPECT_EQ(offset.actual, offset.expected);
  EXPECT_EQ(static_cast<int>(PrimitiveKind::None), 0);
  EXPECT_EQ(static_cast<int>(PrimitiveKind::Integer), 1);
  EXPECT_EQ(static_cast<int>(PrimitiveKind::Floating), 2);
  EXPECT_EQ(static_cast<int>(PrimitiveKind::Boolean), 3);
  EXPECT_EQ(static_cast<int>(RecordStorageKind::List), 1);
  EXPECT_EQ(static_cast<int>(RecordStorageKind::Array), 2);
}

// Generated code reads two type names one after the other and compares them
// (Assert.assertEquals): the first must still hold its own name.
TEST(ObjectsTest, TypeNamesStayValidAfterTheNextQuery) {
  const char *first = Zolv_objectTypeName(newObject("Apple"));
  const char *second = Zolv_objectTypeName(newObject("Pear"));
  EXPECT_STREQ(first, "Apple");
  EXPECT_STREQ(second, "Pear");
  EXPECT_STREQ(Zolv_objectTypeName(nullptr), "null");
}

TEST(ObjectsTest, ObjectsWithoutAClassNameHaveNothing) {
  // A registered type without source names must not lend them its id.
  Reflection_registerType(testing::uniqueName("app.Any").c_str(), nullptr, 0, nullptr);
  for (const char *name : {static_cast<const char *>(nullptr), ""}) {
    RuntimeObject *object = newObject(name);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->tag, kRuntimeObjectTag);
    EXPECT_EQ(object->className(), nullptr);
    EXPECT_EQ(object->typeId(), 0);
    EXPECT_EQ(object->primitiveKind, PrimitiveKind::None);
    EXPECT_EQ(listStorageIn(object), nullptr);
    EXPECT_EQ(sideRecordsOf(object).mapStorage, nullptr);
    EXPECT_EQ(objectHasFlag(object, kObjectFlagFinalizerRegistered), 0);
    EXPECT_STREQ(Zolv_objectTypeName(object), "Object");
  }
}

TEST(ObjectsTest, ThePrimitiveKindFollowsTheSimpleNameAlone) {
  struct Case {
    const char *className;
    PrimitiveKind kind;
  };
  const Case cases[] = {
      {"Int", PrimitiveKind::Integer},        {"zolv.Int", PrimitiveKind::Integer},
      {"my.pkg.Int", PrimitiveKind::Integer}, {"UInt", PrimitiveKind::Integer},
      {"Long", PrimitiveKind::Integer},       {"ULong", PrimitiveKind::Integer},
      {"Short", PrimitiveKind::Integer},      {"UShort", PrimitiveKind::Integer},
      {"Byte", PrimitiveKind::Integer},       {"SByte", PrimitiveKind::Integer},
      {"CodeUnit", PrimitiveKind::Integer},   {"Char", PrimitiveKind::Integer},
      {"Double", PrimitiveKind::Floating},    {"zolv.Float", PrimitiveKind::Floating},
      {"Boolean", PrimitiveKind::Boolean},    {" Bool ", PrimitiveKind::Boolean},
      {"List<Int>", PrimitiveKind::None},     {"Integer", PrimitiveKind::None},
      {"String", PrimitiveKind::None},
  };
  for (const Case &c : cases) EXPECT_EQ(newObject(c.className)->primitiveKind, c.kind) << c.className;
}

// Only an unsynchronised array list of packed Int values has a packed Int
// size; every other value, list form or element type answers -1.
TEST(ObjectsTest, PackedIntListSizes) {
  using testing::boxed;
  using testing::list;
  using testing::packedList;
  void *linked = packedList("LinkedList", "Int", {1, 2});
  struct Case {
    const char *label;
    void *value;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"null", nullptr, -1},
      {"a small raw value", reinterpret_cast<void *>(std::uintptr_t{7}), -1},
      {"a text", Zolv_stringDuplicate("ArrayList"), -1},
      {"a plain object", Zolv_allocObject("Point"), -1},
      {"an empty packed Int list", packedList("ArrayList", "Int", {}), 0},
      {"two Int values", packedList("ArrayList", "Int", {7, -1}), 2},
      {"nine Int values", packedList("ArrayList", "Int", {1, 2, 3, 4, 5, 6, 7, 8, 9}), 9},
      {"Long values", packedList("ArrayList", "Long", {7, 1}), -1},
      {"UInt values (another kind of width 4)", packedList("ArrayList", "UInt", {7, 1}), -1},
      {"Double-kind storage", packedList("ArrayList", "Double", {0}), -1},
      {"Int boxes", list("ArrayList", {boxed("Int", 7), boxed("Int", 1)}), -1},
      {"a synchronised list", packedList("ArrayListSync", "Int", {7, 1}), -1},
      {"a linked list", linked, -1},
  };
  for (const Case &c : cases) EXPECT_EQ(packedIntListSize(c.value), c.expected) << c.label;
}

TEST(ObjectsTest, SynchronisedClassesGetTheirStorageMutexAndFinalizerAtOnce) {
  RuntimeObject *hashed = newObject("HashMapSync");
  ASSERT_NE(sideRecordsOf(hashed).mapStorage, nullptr);
  EXPECT_EQ(sideRecordsOf(hashed).mapStorage->hashed, 1);
  EXPECT_EQ(sideRecordsOf(hashed).mapStorage->synchronised, 1);
  EXPECT_NE(sideRecordsOf(hashed).mapStorage->mutex, nullptr);
  EXPECT_EQ(objectHasFlag(hashed, kObjectFlagFinalizerRegistered), 1);

  RuntimeObject *sorted = newObject("zolv.collections.SortedMapSync");
  ASSERT_NE(sideRecordsOf(sorted).mapStorage, nullptr);
  EXPECT_EQ(sideRecordsOf(sorted).mapStorage->hashed, 0);

  RuntimeObject *plain = newObject("HashMap");
  EXPECT_EQ(sideRecordsOf(plain).mapStorage, nullptr);
  EXPECT_EQ(objectHasFlag(plain, kObjectFlagFinalizerRegistered), 0);

  RuntimeObject *linked = newObject("LinkedListSync<zolv.String>");
  ASSERT_NE(listStorageIn(linked), nullptr);
  EXPECT_EQ(listStorageIn(linked)->linked, 1);
  EXPECT_EQ(listStorageIn(linked)->synchronised, 1);
  EXPECT_NE(listStorageIn(linked)->mutex, nullptr);
  EXPECT_EQ(listStorageIn(linked)->elementTypeName, internName("String"));

  EXPECT_NE(arrayStorageIn(newObject("ArraySync")), nullptr);
  EXPECT_NE(sideRecordsOf(newObject("HashSetSync")).setStorage, nullptr);
  // The right simple name in another package is no synchronised collection.
  EXPECT_EQ(listStorageIn(newObject("other.ArrayListSync")), nullptr);
}

TEST(ObjectsTest, ARegistrationInvalidatesTheClassCacheOfEveryThread) {
  const std::string name = testing::uniqueName("app.Late");
  EXPECT_EQ(newObject(name.c_str())->typeId(), 0);
  Reflection_registerType(name.c_str(), nullptr, 0, nullptr);
  RuntimeObject *after = newObject(name.c_str());
  EXPECT_NE(after->typeId(), 0);
  EXPECT_EQ(Zolv_objectTypeName(after), name);
}

// A construction site makes the object that the class name alone makes: the
// same record and fixed slots, in a block of the size class of the two, for
// classes of no field to more fields than the largest fixed region holds
// (48 fields fill the largest block of the thread's lists, 512 bytes, 49 go
// past it),
// of a subclass, and of a synchronised collection class (which gets its
// storage). The site's first object fills what it knows of the class, the
// later ones are made from that; a class registered after the site's first
// object gives the site's next object its type id. The record the site's
// word names, read at the offsets compiled code reads it at: a class whose
// image carries a layout word is of the size that word's fixed region gives
// and of that size's list (laid sites take both from the word alone); a
// class of no list carries none.
TEST(ObjectsTest, ASiteMakesTheObjectItsClassNameMakes) {
  struct Case {
    int fields;
    int baseFields;         // of a base class the class extends (0: none)
    std::size_t fixedBytes; // the fixed region, by hand: value words of 8
                            // bytes from 32, a meta word before each group
                            // of four after the first (at 64, 104, ...)
    std::uint32_t list;     // the block list, by hand: list n holds blocks of
                            // (n + 1) * 16 bytes; kNone: none, every object
                            // made by the runtime's general road
  };
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  const Case cases[] = {{0, 0, 0, 1},          {1, 0, 8, 2},           {7, 0, 96 - 32, 5},
                        {8, 0, 104 - 32, 6},   {9, 0, 120 - 32, 7},    {48, 0, 512 - 8 - 32, 31},
                        {49, 0, 520 - 32, kNone}, {130, 0, 1304 - 32, kNone}, {2, 3, 80 - 32, 4},
                        {0, 9, 120 - 32, 7}};
  const auto fieldName = [](int i) {
    std::string name = std::to_string(i);
    return "f" + std::string(3 - name.size(), '0') + name;
  };
  const auto registerClass = [&](const std::string &name, const char *superName, int from, int count) {
    Reflection_registerType(name.c_str(), name.c_str(), 0, superName);
    if (superName != nullptr) Reflection_registerTypeAncestor(name.c_str(), superName);
    for (int i = from; i < from + count; ++i)
      Reflection_registerField(name.c_str(), fieldName(i).c_str(), i % 2 == 0 ? "Int" : "String", 0);
  };
  for (const Case &c : cases) {
    const std::string name = testing::uniqueName("app.Sized" + std::to_string(c.fields));
    const std::string base = name + "Base";
    if (c.baseFields > 0) registerClass(base, nullptr, 500, c.baseFields);
    registerClass(name, c.baseFields > 0 ? base.c_str() : nullptr, 0, c.fields);
    const std::string label = name + " (" + std::to_string(c.fields) + " + " + std::to_string(c.baseFields) + " fields)";
    const std::size_t fixedBytes = c.fixedBytes;
    // The block: whole granules of 16 bytes.
    const std::size_t recordBytes = (sizeof(RuntimeObject) + fixedBytes + 15) / 16 * 16;
    void *site = nullptr;
    for (int round = 0; round < 3; ++round) {
      auto *object = static_cast<RuntimeObject *>(Zolv_allocObjectAtSite(name.c_str(), &site));
      RuntimeObject *reference = newObject(name.c_str());
      ASSERT_NE(object, nullptr) << label;
      EXPECT_NE(site, nullptr) << label;
      EXPECT_TRUE(isRuntimeObject(object)) << label;
      EXPECT_EQ(object->fixedFieldBytes, fixedBytes) << label;
      ASSERT_EQ(reference->fixedFieldBytes, fixedBytes) << label;
      if (recordBytes <= 512) EXPECT_EQ(GC_size(object), recordBytes) << label;
      else EXPECT_GE(GC_size(object), recordBytes) << label;
      EXPECT_EQ(std::memcmp(object, reference, recordBytes), 0) << label << ", round " << round;
      EXPECT_EQ(Zolv_objectTypeName(object), name) << label;
      {
        namespace site_layout = zolv::allocation_site_layout;
        const auto *record = static_cast<const unsigned char *>(site);
        std::uint32_t bytes = 0;
        std::uint32_t list = 0;
        std::uint64_t layoutWord = 0;
        std::memcpy(&bytes, record + site_layout::kRecordBytesOffset, sizeof(bytes));
        std::memcpy(&list, record + site_layout::kRecordListOffset, sizeof(list));
        std::memcpy(&layoutWord, record + site_layout::kRecordImageOffset + object_field_layout::kObjectLayoutWordOffset,
                    sizeof(layoutWord));
        EXPECT_EQ(bytes, recordBytes) << label;
        EXPECT_EQ(list < site_layout::kListCount ? list : kNone, c.list) << label;
        // The word at 8: the primitive and storage kinds, then the fixed
        // region's size (16 bits) and the layout hash.
        EXPECT_EQ(layoutWord >> 16 & 0xFFFF, c.list == kNone ? 0 : fixedBytes) << label;
        if (layoutWord != 0) EXPECT_EQ((c.list + 1) * site_layout::kListStepBytes, recordBytes) << label;
      }
      // Every field reads as unset and takes a value.
      for (int i = 0; i < c.fields; i += std::max(1, c.fields - 1)) {
        const std::string field = fieldName(i);
        if (i % 2 == 0) {
          EXPECT_EQ(Zolv_getField_i64(object, field.c_str()), 0) << label << " " << field;
          Zolv_setField_i64(object, field.c_str(), 1000 + i);
          EXPECT_EQ(Zolv_getField_i64(object, field.c_str()), 1000 + i) << label << " " << field;
        } else {
          EXPECT_EQ(Zolv_getField_ptr(object, field.c_str()), nullptr) << label << " " << field;
        }
      }
    }
  }
  // A class registered after the site made its first object: the site's
  // next object has its type id.
  const std::string late = testing::uniqueName("app.SitedLate");
  void *site = nullptr;
  EXPECT_EQ(static_cast<RuntimeObject *>(Zolv_allocObjectAtSite(late.c_str(), &site))->typeId(), 0);
  Reflection_registerType(late.c_str(), nullptr, 0, nullptr);
  auto *registered = static_cast<RuntimeObject *>(Zolv_allocObjectAtSite(late.c_str(), &site));
  EXPECT_NE(registered->typeId(), 0);
  EXPECT_EQ(registered->typeId(), newObject(late.c_str())->typeId());
  void *listSite = nullptr;
  for (int round = 0; round < 2; ++round) {
    auto *list = static_cast<RuntimeObject *>(Zolv_allocObjectAtSite("ArraySync", &listSite));
    EXPECT_NE(arrayStorageIn(list), nullptr);
    EXPECT_EQ(std::string(Zolv_objectTypeName(list)), std::string(Zolv_objectTypeName(newObject("ArraySync"))));
  }
}

TEST(ObjectsTest, TypeNamesOfValues) {
  const std::string registered = testing::uniqueName("app.Shown");
  const std::string shownAs = registered + "Display";
  Reflection_registerType(registered.c_str(), shownAs.c_str(), 0, nullptr);

  RuntimeObject *typedList = newObject("ArrayList");
  listStorageOf(typedList)->elementTypeName = internName("zolv.Int");
  RuntimeObject *untypedList = newObject("ArrayList");
  listStorageOf(untypedList);

  struct Case {
    const void *value;
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, "null"},
      {Zolv_stringDuplicate("text"), "String"},
      {reinterpret_cast<const void *>(std::uintptr_t{5}), "String"},
      {typedList, "zolv.collections.ArrayList<zolv.Int>"},
      {untypedList, "ArrayList"},
      {newObject("Unregistered.Thing"), "Unregistered.Thing"},
      {newObject("HashMap<String, List<Int>>"), "zolv.collections.HashMap<zolv.String, zolv.collections.List<zolv.Int>>"},
      {newObject(registered.c_str()), shownAs},
  };
  for (const Case &c : cases) EXPECT_EQ(Zolv_objectTypeName(c.value), c.expected);
}

// The record holds a class number, not the name: every object reads back
// the exact interned name and the type id it was made with, whether names
// share a type id (a generic display name and its base, a simple and a full
// name), have none yet, or have none at all; equal pairs share a number.
TEST(ObjectsTest, EveryObjectKeepsItsOwnClassNameAndTypeId) {
  const std::string known = testing::uniqueName("app.Known");
  Reflection_registerType(known.c_str(), known.c_str(), 0, nullptr);
  const std::string generic = known + "<Int>";
  const std::string unknown = testing::uniqueName("app.Unknown");
  const char *names[] = {known.c_str(), generic.c_str(), unknown.c_str(), "ArrayList", "zolv.collections.ArrayList",
                         "zolv.collections.ArrayList<Int>", "Int", "zolv.Int", "HashMap"};
  std::vector<RuntimeObject *> made;
  for (const char *name : names) {
    RuntimeObject *object = newObject(name);
    ASSERT_NE(object, nullptr) << name;
    EXPECT_EQ(object->className(), internName(name)) << name;
    EXPECT_EQ(classNameText(object), name) << name;
    EXPECT_EQ(objectClassId(newObject(name)), objectClassId(object)) << name;
    made.push_back(object);
  }
  // The generic name finds the type id of its base and keeps its own text.
  EXPECT_NE(made[0]->typeId(), 0);
  EXPECT_EQ(made[1]->typeId(), made[0]->typeId());
  EXPECT_NE(objectClassId(made[1]), objectClassId(made[0]));
  EXPECT_EQ(made[2]->typeId(), 0);
  EXPECT_EQ(objectClassIdOf(nullptr, 0), 0u);
  EXPECT_EQ(objectClassById(0).className, nullptr);
  EXPECT_EQ(objectClassIdOf(internName(known), made[0]->typeId()), objectClassId(made[0]));

  // A type id found later changes the class, never the name nor the flags;
  // flags change neither.
  RuntimeObject *later = made[2];
  setObjectFlags(later, kObjectFlagNDArrayTypeTested, kObjectFlagNDArrayTypeTested);
  setObjectTypeId(later, made[0]->typeId());
  EXPECT_EQ(later->className(), internName(unknown));
  EXPECT_EQ(later->typeId(), made[0]->typeId());
  EXPECT_TRUE(objectHasFlag(later, kObjectFlagNDArrayTypeTested));
  EXPECT_FALSE(objectHasFlag(later, kObjectFlagNDArrayIsDouble));
  setObjectFlags(later, kObjectFlagNDArrayTypeTested | kObjectFlagNDArrayIsDouble, kObjectFlagNDArrayIsDouble);
  EXPECT_FALSE(objectHasFlag(later, kObjectFlagNDArrayTypeTested));
  EXPECT_TRUE(objectHasFlag(later, kObjectFlagNDArrayIsDouble));
  EXPECT_EQ(later->typeId(), made[0]->typeId());
  EXPECT_EQ(later->className(), internName(unknown));
  EXPECT_EQ(std::string(Zolv_objectTypeName(later)), known);
}

// Threads that number the same pairs at once get one number a pair.
TEST(ObjectsTest, ThreadsShareTheNumberOfAClass) {
  std::vector<InternedName> names;
  for (int i = 0; i < 64; ++i) names.push_back(internName(testing::uniqueName("app.Shared")));
  constexpr int kThreads = 4;
  std::vector<std::vector<std::uint32_t>> numbers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round)
        for (std::size_t i = 0; i < names.size(); ++i) {
          const std::uint32_t id = objectClassIdOf(names[i], static_cast<std::int32_t>(i % 3));
          if (round == 0) numbers[t].push_back(id);
          else if (numbers[t][i] != id) numbers[t][i] = 0;
        }
    });
  for (std::thread &thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(numbers[t], numbers[0]) << t;
  std::vector<std::uint32_t> sorted = numbers[0];
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_NE(numbers[0][i], 0u);
    EXPECT_EQ(objectClassById(numbers[0][i]).className, names[i]);
    EXPECT_EQ(objectClassById(numbers[0][i]).typeId, static_cast<std::int32_t>(i % 3));
  }
}

// The count of fixed writes is the record's last byte, the top byte of the
// side records word: side records attached after writes keep it, and a
// count keeps the side records.
TEST(ObjectsTest, TheCountOfFixedWritesSharesTheSideRecordsWord) {
  const std::string name = testing::uniqueName("app.Counted");
  Reflection_registerType(name.c_str(), name.c_str(), 0, nullptr);
  Reflection_registerField(name.c_str(), "a", "Int", 0);
  Reflection_registerField(name.c_str(), "b", "Int", 0);
  RuntimeObject *object = newObject(name.c_str());
  ASSERT_EQ(object->fixedFieldBytes, 16);
  Zolv_setField_i64(object, "b", 2);
  Zolv_setField_i64(object, "a", 1);
  const auto lastByte = [](RuntimeObject *o) { return reinterpret_cast<const unsigned char *>(o)[31]; };
  EXPECT_EQ(fixedWritesOf(object), 2);
  EXPECT_EQ(lastByte(object), 2);
  EXPECT_EQ(sideRecordsAddress(object), nullptr);
  Zolv_setField_i64(object, "undeclared", 3);
  ASSERT_NE(sideRecordsAddress(object), nullptr);
  EXPECT_NE(existingFieldMap(object), nullptr);
  EXPECT_EQ(fixedWritesOf(object), 2);
  EXPECT_EQ(lastByte(object), 2);
  const ObjectSideRecords *side = sideRecordsAddress(object);
  setFixedWrites(object, 200);
  EXPECT_EQ(sideRecordsAddress(object), side);
  EXPECT_EQ(lastByte(object), 200);
  setFixedWrites(object, 2);
  EXPECT_EQ(Zolv_getField_i64(object, "a"), 1);
  EXPECT_EQ(Zolv_getField_i64(object, "b"), 2);
  EXPECT_EQ(Zolv_getField_i64(object, "undeclared"), 3);
  EXPECT_EQ(writtenFieldCount(object), 3u);
}

} // namespace
} // namespace zolv::runtime
