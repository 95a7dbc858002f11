// The keys through which natives read and write language fields
// (runtime/core/objects/NativeFields.h): they read and write what the named
// natives read and write, with one null rule, and resolve a name against a
// class once: objects of a class already met are read with no text compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/core/objects/NativeFields.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime {
namespace {

using testing::newObject;
using testing::uniqueName;
namespace nf = native_fields;
using F = NativeField;

// A class declaring a field of each kind under names of the key table, a
// sibling class whose other field puts the same names at other offsets, and
// a class that declares none.
struct KeyedClasses {
  std::string base = uniqueName("KeyedBase");
  std::string sibling = uniqueName("KeyedSibling");
  std::string bare = uniqueName("KeyedBare");
  KeyedClasses() {
    Reflection_registerType(base.c_str(), base.c_str(), 0, nullptr);
    Reflection_registerField(base.c_str(), "_x", "Int", 0);
    Reflection_registerField(base.c_str(), "_alpha", "Double", 0);
    Reflection_registerField(base.c_str(), "_isEnabled", "Boolean", 0);
    Reflection_registerField(base.c_str(), "_title", "String", 0);
    Reflection_registerField(base.c_str(), "_parent", "Object", 0);
    Reflection_registerType(sibling.c_str(), sibling.c_str(), 0, nullptr);
    Reflection_registerField(sibling.c_str(), "_a", "Int", 0);
    Reflection_registerField(sibling.c_str(), "_x", "Int", 0);
    Reflection_registerField(sibling.c_str(), "_title", "String", 0);
    Reflection_registerType(bare.c_str(), bare.c_str(), 0, nullptr);
  }
};

TEST(NativeFieldsTest, KeysReadAndWriteWhatTheNamedNativesDo) {
  const KeyedClasses classes;
  RuntimeObject *object = newObject(classes.base.c_str());
  ASSERT_NE(object, nullptr);
  ASSERT_GT(object->fixedFieldBytes, 0);
  // Never written: zero, false, null, the empty text.
  EXPECT_EQ(nf::readInt<F::GuiX>(object), 0);
  EXPECT_EQ(nf::readDouble<F::GuiAlpha>(object), 0.0);
  EXPECT_FALSE(nf::readBoolean<F::GuiIsEnabled>(object));
  EXPECT_EQ(nf::readText<F::GuiTitle>(object), "");
  EXPECT_EQ(nf::readTextPointer<F::GuiTitle>(object), nullptr);
  EXPECT_EQ(nf::readReference<F::GuiParent>(object), nullptr);

  nf::writeInt<F::GuiX>(object, -7);
  nf::writeDouble<F::GuiAlpha>(object, 0.25);
  nf::writeBoolean<F::GuiIsEnabled>(object, true);
  nf::writeText<F::GuiTitle>(object, newRuntimeString(std::string_view("title")));
  nf::writeReference<F::GuiParent>(object, object);
  EXPECT_EQ(Zolv_getField_i64(object, "_x"), -7);
  EXPECT_EQ(Zolv_getField_double(object, "_alpha"), 0.25);
  EXPECT_EQ(Zolv_getField_i1(object, "_isEnabled"), 1);
  EXPECT_STREQ(static_cast<const char *>(Zolv_getField_ptr(object, "_title")), "title");
  EXPECT_EQ(Zolv_getField_ptr(object, "_parent"), object);
  // The writes took their places in the order of fields, as named writes do.
  std::vector<std::string> order;
  forEachObjectField(object, [&order](std::string_view name, FieldRef) { order.emplace_back(name); });
  EXPECT_EQ(order, (std::vector<std::string>{"_x", "_alpha", "_isEnabled", "_title", "_parent"}));

  Zolv_setField_i64(object, "_x", 12);
  Zolv_setField_double(object, "_alpha", 2.5);
  EXPECT_EQ(nf::readInt<F::GuiX>(object), 12);
  EXPECT_EQ(nf::readDouble<F::GuiAlpha>(object), 2.5);
  // A slot of another kind converts as the named natives convert it.
  Zolv_setField_double(object, "_x", 3.75);
  EXPECT_EQ(nf::readInt<F::GuiX>(object), 3);
  EXPECT_EQ(readDoubleField(object, F::GuiX), 3.75);
}

// The null rule: null, a text, a small raw value and an object that never
// had the field read as zero; writes to what is no object do nothing.
TEST(NativeFieldsTest, WhatIsNoObjectOrHasNoSuchFieldReadsAsZero) {
  const KeyedClasses classes;
  void *text = newRuntimeString(std::string_view("not an object"));
  for (const void *value : {static_cast<const void *>(nullptr), static_cast<const void *>(text),
                            reinterpret_cast<const void *>(std::uintptr_t{8})}) {
    EXPECT_EQ(nf::readInt<F::GuiX>(value), 0);
    EXPECT_EQ(nf::readDouble<F::GuiAlpha>(value), 0.0);
    EXPECT_FALSE(nf::readBoolean<F::GuiIsEnabled>(value));
    EXPECT_EQ(nf::readText<F::GuiTitle>(value), "");
    EXPECT_EQ(nf::readReference<F::GuiParent>(value), nullptr);
  }
  nf::writeInt<F::GuiX>(nullptr, 1);
  nf::writeInt<F::GuiX>(text, 1);
  EXPECT_STREQ(static_cast<const char *>(text), "not an object");
  // A class that declares nothing: the named natives keep the field.
  RuntimeObject *bare = newObject(classes.bare.c_str());
  EXPECT_EQ(bare->fixedFieldBytes, 0);
  EXPECT_EQ(nf::readInt<F::GuiX>(bare), 0);
  nf::writeInt<F::GuiX>(bare, 41);
  EXPECT_EQ(nf::readInt<F::GuiX>(bare), 41);
  EXPECT_EQ(Zolv_getField_i64(bare, "_x"), 41);
}

// A name is resolved once per class: objects of two classes that keep the
// field at different offsets, met in turn, read their own values, and once
// both classes were met, a thousand more objects resolve nothing.
TEST(NativeFieldsTest, ANameResolvesOncePerClass) {
  const KeyedClasses classes;
  RuntimeObject *first = newObject(classes.base.c_str());
  RuntimeObject *second = newObject(classes.sibling.c_str());
  ASSERT_NE(first->fixedLayoutHash, second->fixedLayoutHash);
  nf::writeInt<F::GuiX>(first, 1);
  nf::writeInt<F::GuiX>(second, 2);
  EXPECT_EQ(Zolv_getField_i64(first, "_x"), 1);
  EXPECT_EQ(Zolv_getField_i64(second, "_x"), 2);
  std::vector<RuntimeObject *> objects;
  for (int i = 0; i < 1000; ++i) {
    RuntimeObject *object = newObject(i % 2 == 0 ? classes.base.c_str() : classes.sibling.c_str());
    Zolv_setField_i64(object, "_x", i);
    objects.push_back(object);
  }
  // One class at a time: after its first object, nothing is resolved.
  EXPECT_EQ(nf::readInt<F::GuiX>(objects[0]), 0);
  const std::uint64_t before = nativeFieldResolutions();
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < objects.size(); i += 2) sum += nf::readInt<F::GuiX>(objects[i]);
  EXPECT_EQ(nativeFieldResolutions(), before);
  EXPECT_EQ(sum, 249500);  // 0 + 2 + ... + 998
  // Classes met in turn read their own offsets.
  sum = 0;
  for (RuntimeObject *object : objects) sum += nf::readInt<F::GuiX>(object);
  EXPECT_EQ(sum, 499500);
}

// A site of a name known at run time answers as findFieldSlot does (null for
// a field never written, the map's slot once written), for objects of two
// layouts met in turn and of a class without fixed nodes, and resolves the
// name once per layout.
TEST(NativeFieldsTest, AFieldSiteFindsTheSlotFindFieldSlotFinds) {
  const KeyedClasses classes;
  RuntimeObject *first = newObject(classes.base.c_str());
  RuntimeObject *second = newObject(classes.sibling.c_str());
  RuntimeObject *bare = newObject(classes.bare.c_str());
  FieldSite site;
  for (RuntimeObject *object : {first, second, bare}) EXPECT_EQ(site.find(object, "_title"), nullptr);
  Zolv_setField_ptr(first, "_title", newRuntimeString(std::string_view("a")));
  Zolv_setField_ptr(second, "_title", newRuntimeString(std::string_view("b")));
  Zolv_setField_ptr(bare, "_title", newRuntimeString(std::string_view("c")));
  for (RuntimeObject *object : {first, second, bare, first}) {
    const FieldRef slot = site.find(object, "_title");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot, findFieldSlot(object, "_title"));
  }
  EXPECT_STREQ(static_cast<const char *>(site.find(second, "_title")->pointer), "b");
  // A name no class declares goes by name.
  FieldSite other;
  Zolv_setField_i64(first, "undeclared", 5);
  EXPECT_EQ(other.find(first, "undeclared"), findFieldSlot(first, "undeclared"));
  EXPECT_EQ(other.find(second, "undeclared"), nullptr);
  // Objects of a layout already met resolve nothing; a copy keeps the word.
  FieldSite copy = site;
  std::vector<RuntimeObject *> objects;
  for (int i = 0; i < 100; ++i) {
    objects.push_back(newObject(classes.sibling.c_str()));
    Zolv_setField_ptr(objects.back(), "_title", newRuntimeString(std::string_view("t")));
  }
  (void)copy.find(objects[0], "_title");
  const std::uint64_t before = nativeFieldResolutions();
  for (RuntimeObject *object : objects) EXPECT_EQ(copy.find(object, "_title"), findFieldSlot(object, "_title"));
  EXPECT_EQ(nativeFieldResolutions(), before);
}

} // namespace
} // namespace zolv::runtime
