// Members read and written by name at run time: the property search over
// interfaces and super types, accessor symbol names, getters by address and
// their result kinds, backing fields, the read order of Zolv_getMemberDynamic
// and the kind checks of its writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/invocation/PropertyAccess.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// Property flags, combined with | at registration. The write test shows their precedence:
// kReadonly refuses a write even where kSet is present.
constexpr std::int32_t kGet = 0x2000;
constexpr std::int32_t kSet = 0x4000;
constexpr std::int32_t kAuto = 0x1000;
constexpr std::int32_t kReadonly = 0x40;

// Returns a raw 64-bit number, not a box. The reader has to use the declared type, Byte, to make
// the right box from it.
std::int64_t byteGetter(void *) { return 100; }
void *textGetter(void *) { return text("from getter"); }
// Setters are registered as plain function addresses and cannot capture anything, so the value
// they receive is kept here for the test to inspect.
void *lastSetterValue = nullptr;
void textSetter(void *, void *value) { lastSetterValue = value; }

// Gives the pending error as "Type: message", or an empty text when there is none. It does not
// clear the error, so loops that call it do that themselves before the next row.
std::string pendingText() {
  if (!hasPendingError()) return "";
  return std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
}

// Where a member is found, as "<owner record name>" and "iface" when found on
// an interface; "<none>" when not found.
std::string foundOn(void *object, const std::string &member) {
  ResolvedPropertyInfo info;
  // Held across the search, because resolvePropertyInfo walks the shared type registry. It is
  // released when the function returns.
  RegistryLock lock;
  if (!resolvePropertyInfo(object, member, info)) return "<none>";
  // The text begins with the property's declared type. The search test gives each registration its
  // own type name, so this shows which one was found.
  return info.declaredType + (info.declaredOnInterface != 0 ? " iface" : "");
}

// Builds a class with a super type and two interfaces that share a third, plus two types that are
// each other's super type. Names come from uniqueName because the registrations are not undone
// afterwards.
TEST(DynamicMembersTest, PropertySearchOrder) {
  const std::string shared = uniqueName("SharedBase");
  const std::string left = uniqueName("LeftFace");
  const std::string right = uniqueName("RightFace");
  const std::string base = uniqueName("SearchBase");
  const std::string sub = uniqueName("SearchSub");
  const std::string loopA = uniqueName("LoopA");
  const std::string loopB = uniqueName("LoopB");
  Reflection_registerType(shared.c_str(), shared.c_str(), 0x200, nullptr);
  Reflection_registerType(left.c_str(), left.c_str(), 0x200, nullptr);
  Reflection_registerType(right.c_str(), right.c_str(), 0x200, nullptr);
  Reflection_registerType(base.c_str(), base.c_str(), 0, nullptr);
  // The super type is given as a name with type arguments, while the record is registered without
  // them. The search has to drop "<Int>" to find it.
  Reflection_registerType(sub.c_str(), sub.c_str(), 0, (base + "<Int>").c_str());
  // Refers to its super type by name before that type is registered, so the link can only be
  // followed at lookup time. The next registration closes the circle.
  Reflection_registerType(loopA.c_str(), loopA.c_str(), 0, loopB.c_str());
  Reflection_registerType(loopB.c_str(), loopB.c_str(), 0, loopA.c_str());
  // An interface is attached as an annotation on the type whose text is "__implements__:" and the
  // interface's name. The order of these calls is the order in which interfaces are searched.
  const auto implement = [](const std::string &type, const std::string &face) {
    Reflection_registerAnnotation("type", type.c_str(), type.c_str(), ("__implements__:" + face).c_str());
  };
  implement(left, shared);
  implement(right, shared);
  // Left comes before right here, which decides the "both" case below. The type arguments in the
  // name must be ignored, as with the super type.
  implement(sub, left + "<String>");
  implement(sub, right);
  // The declared type names tell the finds apart.
  Reflection_registerProperty(sub.c_str(), "own", "OwnType", kGet);
  Reflection_registerProperty(left.c_str(), "both", "LeftType", kGet);
  Reflection_registerProperty(right.c_str(), "both", "RightType", kGet);
  Reflection_registerProperty(right.c_str(), "rightOnly", "RightOnlyType", kGet);
  // "deep" can be reached through either interface and is also declared on the super type, so it
  // shows which of the two paths is taken first.
  Reflection_registerProperty(shared.c_str(), "deep", "SharedType", kGet);
  Reflection_registerProperty(base.c_str(), "deep", "BaseDeepType", kGet);
  Reflection_registerProperty(base.c_str(), "inherited", "BaseType", kGet);
  void *object = Zolv_allocObject(sub.c_str());
  void *looping = Zolv_allocObject(loopA.c_str());

  struct Case {
    void *object;
    const char *member;
    const char *expected;
  };
  // Following "deep": the object's own type lacks it, the super type has it, and the search stops
  // there with BaseDeepType, although the interfaces lead to SharedType. "rightOnly" is in neither
  // class, so the interfaces are tried, first left and then right.
  const Case cases[] = {
      {object, "own", "OwnType"},
      {object, "both", "LeftType iface"},        // interfaces in annotation order
      {object, "rightOnly", "RightOnlyType iface"},
      {object, "deep", "BaseDeepType"},          // a super type's own before an interface's
      {object, "inherited", "BaseType"},         // super type named with arguments
      {object, "Own", "<none>"},                 // exact names only
      {object, "nothing", "<none>"},
      {looping, "nothing", "<none>"},            // a super-type cycle ends
      {nullptr, "own", "<none>"},
  };
  for (const Case &c : cases) EXPECT_EQ(foundOn(c.object, c.member), c.expected) << c.member;

  // Owner names: the object's own type first, then its super types; no interfaces.
  ResolvedPropertyInfo info;
  {
    // The registry is locked only for the lookup. The result has been copied into info, so it can
    // be checked after the block.
    RegistryLock lock;
    ASSERT_TRUE(resolvePropertyInfo(object, "inherited", info));
  }
  // The super type appears under its registered name, without "<Int>". These names are the kind of
  // owner list that accessorSymbolCandidates takes.
  EXPECT_EQ(info.ownerNames, (std::vector<std::string>{sub, base}));
}

// Two registered types end in the same simple name, one with a package and one without. Each
// object must see only the properties of its own type, so a match on the last name part alone
// would be wrong in both directions.
TEST(DynamicMembersTest, ScriptAndLibraryClassOfOneSimpleName) {
  const std::string simple = uniqueName("Logger");
  const std::string library = "zolv.logging." + simple;
  Reflection_registerType(library.c_str(), library.c_str(), 0, nullptr);
  Reflection_registerType(simple.c_str(), simple.c_str(), 0, nullptr);
  Reflection_registerProperty(library.c_str(), "level", "LibraryLevel", kGet);
  Reflection_registerProperty(simple.c_str(), "mine", "ScriptMine", kGet);
  EXPECT_EQ(foundOn(Zolv_allocObject(simple.c_str()), "mine"), "ScriptMine");
  EXPECT_EQ(foundOn(Zolv_allocObject(simple.c_str()), "level"), "<none>");
  EXPECT_EQ(foundOn(Zolv_allocObject(library.c_str()), "level"), "LibraryLevel");
  EXPECT_EQ(foundOn(Zolv_allocObject(library.c_str()), "mine"), "<none>");
}

// An owner gives its full name first and then its shorter form, with characters that cannot stand
// in a symbol turned into underscores.
TEST(DynamicMembersTest, AccessorSymbolCandidates) {
  struct Case {
    std::vector<std::string> owners;
    const char *member;
    bool setter;
    std::vector<std::string> expected;
  };
  // "zolv.io.Path" gives a long and a short symbol, and the owner "Path" would repeat the short
  // one, so it is listed once. In "Box<Int, Str>" the brackets, the comma and the space each
  // become an underscore, which explains the double ones, and the second candidate drops the
  // arguments. No owners give no candidates.
  const Case cases[] = {
      {{"zolv.io.Path", "Path"}, "exists", false, {"__zolv_propget_zolv_io_Path_exists", "__zolv_propget_Path_exists"}},
      {{"Box<Int, Str>"}, "x", true, {"__zolv_propset_Box_Int__Str__x", "__zolv_propset_Box_x"}},
      {{"", "a_b.C"}, "v", false, {"__zolv_propget_a_b_C_v", "__zolv_propget_C_v"}},
      {{}, "v", false, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(accessorSymbolCandidates(c.owners, c.member, c.setter), c.expected);
}

// Covers three ways a property is served: through an accessor address, through an automatic
// backing field named "_" plus the property, and through a refusal based on its flags.
TEST(DynamicMembersTest, GettersBackingFieldsAndWrites) {
  const std::string type = uniqueName("Props");
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  Reflection_registerPropertyDescriptor(type.c_str(), "small", "Byte", kGet, reinterpret_cast<void *>(&byteGetter),
                                        nullptr);
  Reflection_registerPropertyDescriptor(type.c_str(), "shown", "String", kGet | kSet,
                                        reinterpret_cast<void *>(&textGetter), reinterpret_cast<void *>(&textSetter));
  Reflection_registerProperty(type.c_str(), "autoInt", "Int", kGet | kSet | kAuto);
  Reflection_registerProperty(type.c_str(), "autoReal", "Double", kGet | kAuto);
  Reflection_registerProperty(type.c_str(), "autoFlag", "Boolean", kGet | kAuto);
  Reflection_registerProperty(type.c_str(), "autoText", "String", kGet | kAuto);
  Reflection_registerProperty(type.c_str(), "truncated", "Int", kGet | kAuto);
  Reflection_registerProperty(type.c_str(), "nanFlag", "Boolean", kGet | kAuto);
  Reflection_registerProperty(type.c_str(), "locked", "Int", kGet | kSet | kReadonly);
  Reflection_registerProperty(type.c_str(), "getOnly", "Int", kGet);
  Reflection_registerProperty(type.c_str(), "setOnly", "Int", kSet);
  Reflection_registerProperty(type.c_str(), "stored", "Int", kGet | kSet);
  void *object = Zolv_allocObject(type.c_str());
  // Stores a double behind a property declared Int, so the read has to convert. -2.9 is cut toward
  // zero and gives -2, where rounding down would give -3.
  Zolv_setField_double(object, "_truncated", -2.9);
  // NaN is not equal to zero, so it counts as true when read as a Boolean.
  Zolv_setField_double(object, "_nanFlag", std::numeric_limits<double>::quiet_NaN());
  // Setup calls may have left an error, and the first row expects none.
  clearPendingError();

  struct Read {
    const char *member;
    const char *expected;
  };
  const Read reads[] = {
      {"small", "Byte 100"},         // re-made as the declared Byte
      {"shown", "String from getter"},
      {"autoInt", "Int 0"},          // auto with no field yet: the type's zero
      {"autoReal", "Double 0"},
      {"autoFlag", "Boolean 0"},
      {"autoText", "null"},
      {"truncated", "Int -2"},
      {"nanFlag", "Boolean 1"},
  };
  for (const Read &r : reads) {
    void *value = Zolv_getMemberDynamic(object, r.member);
    std::string shown = "null";
    if (value != nullptr) {
      // Boxes keep "_value" in different kinds of field, so the box's type selects the matching
      // accessor. A String has no box here: the value itself points to the characters.
      const std::string simple = objectSimpleTypeName(value);
      if (simple == "String") shown = "String " + std::string(static_cast<const char *>(value));
      else if (simple == "Double") shown = "Double " + std::to_string(static_cast<int>(Zolv_getField_double(value, "_value")));
      else if (simple == "Boolean") shown = "Boolean " + std::to_string(Zolv_getField_i1(value, "_value"));
      else shown = simple + " " + std::to_string(Zolv_getField_i64(value, "_value"));
    }
    EXPECT_EQ(shown, r.expected) << r.member;
    // A null result is valid for autoText, so the absence of an error is what separates it from a
    // failed read.
    EXPECT_EQ(pendingText(), "") << r.member;
    clearPendingError();
  }

  // Truth values: eight bits from a compiled getter, 32 from a native one.
  EXPECT_EQ(Zolv_getField_i1(boxAccessorResult("Boolean", false, 0x100), "_value"), 0);
  // 0x100 has a zero low byte. Reading eight bits gives false, and reading 32 bits gives true, so
  // using the wrong width would change the answer.
  EXPECT_EQ(Zolv_getField_i1(boxAccessorResult("Boolean", true, 0x100), "_value"), 1);

  struct Write {
    const char *member;
    void *value;
    const char *error;
  };
  // "stored" has neither an automatic flag nor a setter address, yet its first write succeeds by
  // going to the backing field. Its last write has the wrong type and is refused, which must leave
  // the 9 from the earlier row in place.
  const Write writes[] = {
      {"locked", boxed("Int", 1), "TypeError: Property locked is readonly"},
      {"getOnly", boxed("Int", 1), "TypeError: Property getOnly has no setter"},
      {"stored", boxed("Int", 9), ""},
      {"shown", text("to setter"), ""},
      {"stored", text("nine"), "TypeError: argument 1 of stored must be a Int"},
  };
  for (const Write &w : writes) {
    Zolv_setMemberDynamic(object, w.member, w.value);
    EXPECT_EQ(pendingText(), w.error) << w.member;
    clearPendingError();
  }
  EXPECT_EQ(Zolv_getField_i64(object, "_stored"), 9);  // created by the forced backing write
  // A refused write must not create the backing field as a side effect.
  EXPECT_EQ(findFieldSlot(asRuntimeObject(object), "_locked"), nullptr);
  EXPECT_STREQ(static_cast<const char *>(lastSetterValue), "to setter");
  // Null is also what an unset text property returns, so the caller needs the pending error to
  // tell the two apart.
  EXPECT_EQ(Zolv_getMemberDynamic(object, "setOnly"), nullptr);
  EXPECT_EQ(pendingText(), "TypeError: Property setOnly is write-only");
  clearPendingError();
}

// The type is not registered here, so its members can only be found through the object's fields.
// The descriptor and the list add members that are worked out from their contents.
TEST(DynamicMembersTest, ReadOrderAndFieldKinds) {
  const std::string type = uniqueName("Plain");
  void *object = Zolv_allocObject(type.c_str());
  Zolv_setField_i64(object, "count", 5);
  Zolv_setField_double(object, "ratio", 0.25);
  Zolv_setField_i1(object, "flag", 1);
  Zolv_setField_ptr(object, "label", text("shown"));
  Zolv_setField_ptr(object, "empty", nullptr);
  Zolv_setField_ptr(object, "_empty", text("private"));
  Zolv_setField_ptr(object, "_hidden", text("behind"));
  void *descriptor = Zolv_allocObject("Property");
  // Sets two separate bits, 262144 and 2, so reading "flags" must give their sum, 262146, while
  // the "is" members test bits and give Booleans.
  Zolv_setField_i64(descriptor, "_flags", (1 << 18) | (1 << 1));
  Zolv_setField_ptr(descriptor, "_name", text("width"));
  clearPendingError();

  struct Case {
    void *value;
    const char *member;
    const char *expected;  // simple type and value, "null", or the error
  };
  const std::string unknown = "TypeError: Unknown member " + type + ".";
  // Names are tried as written and then with a leading underscore, so "hidden" finds "_hidden". If
  // both fail, a name that itself begins with an underscore gives null quietly, and another name
  // raises the unknown-member error.
  const std::vector<std::pair<Case, std::string>> cases = {
      {{object, "count", ""}, "Int 5"},
      {{object, "ratio", ""}, "Double 0.250000"},
      {{object, "flag", ""}, "Boolean 1"},
      {{object, "label", ""}, "String shown"},
      {{object, "empty", ""}, "String private"},  // a null field falls through to "_" + name
      {{object, "hidden", ""}, "String behind"},
      {{object, "_absent", ""}, "null"},
      {{object, "absent", ""}, unknown + "absent"},
      {{list("ArrayList", {boxed("Int", 1), boxed("Int", 2)}), "size", ""}, "Int 2"},
      {{descriptor, "isWriteonly", ""}, "Boolean 1"},
      {{descriptor, "isPrivate", ""}, "Boolean 1"},
      {{descriptor, "isPublic", ""}, "Boolean 0"},
      {{descriptor, "flags", ""}, "Int 262146"},
      {{descriptor, "name", ""}, "String width"},
      {{descriptor, "isConst", ""}, "TypeError: Unknown member Property.isConst"},
  };
  for (const auto &[c, expected] : cases) {
    void *value = Zolv_getMemberDynamic(c.value, c.member);
    // The error is looked at first, because a failed read and a member that holds null both return
    // null.
    std::string shown = pendingText();
    if (shown.empty()) {
      if (value == nullptr) {
        shown = "null";
      } else {
        const std::string simple = objectSimpleTypeName(value);
        shown = simple + " ";
        if (simple == "String") shown += static_cast<const char *>(value);
        else if (simple == "Double") shown += std::to_string(Zolv_getField_double(value, "_value"));
        else if (simple == "Boolean") shown += std::to_string(Zolv_getField_i1(value, "_value"));
        else shown += std::to_string(Zolv_getField_i64(value, "_value"));
      }
    }
    EXPECT_EQ(shown, expected) << c.member;
    clearPendingError();
  }
  // The object has no field called "type", and the member is answered all the same.
  EXPECT_NE(Zolv_getMemberDynamic(object, "type"), nullptr);
  // A null object or a null name gives null without raising an error, unlike an unknown member.
  EXPECT_EQ(Zolv_getMemberDynamic(nullptr, "count"), nullptr);
  EXPECT_EQ(Zolv_getMemberDynamic(object, nullptr), nullptr);
  EXPECT_FALSE(hasPendingError());

  // Writes checked against the field's kind.
  struct Write {
    const char *field;
    void *value;
    const char *error;
    // The field's content after the write, whether it was accepted or refused. The rows build on
    // each other, so a refused write repeats the value of the row before.
    double stored;
  };
  // The field keeps its kind and the value is converted to it: 2.9 becomes 2, and true becomes 1.
  // A Char is refused for an integer field although its box holds the number 65. Writing 0.5 turns
  // the flag from 1 to 0, so a nonzero fraction does not count as true.
  const Write writes[] = {
      {"count", real(2.9), "", 2},
      {"count", Zolv_boxBool(1), "", 1},
      {"count", text("x"), "TypeError: Cannot assign non-integer value to count", 1},
      {"count", Zolv_boxIntegerAs(65, "Char"), "TypeError: Cannot assign non-integer value to count", 1},
      {"ratio", boxed("Int", 3), "", 3},
      {"ratio", text("x"), "TypeError: Cannot assign non-floating value to ratio", 3},
      {"flag", real(0.5), "", 0},
      {"flag", text("x"), "TypeError: Cannot assign non-boolean value to flag", 0},
  };
  for (const Write &w : writes) {
    Zolv_setMemberDynamic(object, w.field, w.value);
    EXPECT_EQ(pendingText(), w.error) << w.field;
    clearPendingError();
    const std::string field = w.field;
    // The getter has to match the field's kind. All three results fit a double exactly, so one
    // comparison serves the whole table.
    const double stored = field == "ratio"  ? Zolv_getField_double(object, w.field)
                          : field == "flag" ? Zolv_getField_i1(object, w.field)
                                            : static_cast<double>(Zolv_getField_i64(object, w.field));
    EXPECT_EQ(stored, w.stored) << w.field;
  }
  // A member without a field creates the private pointer field.
  Zolv_setMemberDynamic(object, "fresh", text("new"));
  // Writing to an unknown name creates the field with the underscore, where reading one raises an
  // error. A later read of "fresh" would find it through the underscore step.
  EXPECT_STREQ(static_cast<const char *>(Zolv_getField_ptr(object, "_fresh")), "new");
  EXPECT_EQ(findFieldSlot(asRuntimeObject(object), "fresh"), nullptr);
}

} // namespace
} // namespace zolv::runtime::testing
