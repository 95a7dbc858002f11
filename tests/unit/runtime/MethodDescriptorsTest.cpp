// Methods called through reflection descriptors: the order of the checks and
// their messages, argument containers, the signature a descriptor's parameter
// types give, and static methods reached without a receiver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/MethodDescriptors.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "tests/unit/runtime/RuntimeTestSupport.h"
#include "tests/unit/runtime/ValuesTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// Records what staticWrapper last received: -1 before any call, -2 if a receiver was passed,
// otherwise the number of arguments, with a null list counting as 0.
std::int64_t seenArguments = -1;
void *staticWrapper(void *receiver, void *list) {
  seenArguments = receiver == nullptr ? (list == nullptr ? 0 : libraryServices().listSize(list)) : -2;
  return text("static ran");
}
void *instanceWrapper(void *, void *) { return text("instance ran"); }

// Builds a Method object field by field instead of asking reflection for it, so a test can make
// the descriptor's name, flags and parameter types disagree with what is registered. The cases
// below use flag 1 to let a method through without the accessible mark, and 8 to mark it static.
void *descriptor(const std::string &declaring, const char *name, std::int64_t flags, bool accessible,
                 std::vector<const char *> parameterTypes = {}) {
  void *method = Zolv_allocObject("zolv.reflection.Method");
  Zolv_setField_ptr(method, "_name", text(name));
  Zolv_setField_ptr(method, "_declaringClass", text(declaring.c_str()));
  Zolv_setField_i64(method, "_flags", flags);
  Zolv_setField_i1(method, "_isAccessible", accessible ? 1 : 0);
  void *parameters = list("ArrayList", {});
  // The signature is read through three levels, so each type name is wrapped in a Type inside a
  // Parameter inside the list.
  for (const char *type : parameterTypes) {
    void *parameter = Zolv_allocObject("zolv.reflection.Parameter");
    void *typeObject = Zolv_allocObject("Type");
    Zolv_setField_ptr(typeObject, "_name", text(type));
    Zolv_setField_ptr(parameter, "_type", typeObject);
    listStorageOf(parameters)->pushBack(parameter);
  }
  Zolv_setField_ptr(method, "_parameters", parameters);
  return method;
}

// Looks at the pending error first, because a failed call is judged by its error and not by the
// value it returned. The result is read as characters, which suits only methods that return text,
// as both wrappers do.
std::string outcome(void *result) {
  if (hasPendingError()) return std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  return result == nullptr ? "<null>" : static_cast<const char *>(result);
}

// Registers one type with three methods and runs a table of calls against it. The type name is
// unique so that registrations made by other tests cannot mix with these. The methods differ in
// what can go wrong: make is static and takes an Int, run needs an instance, and plainRun cannot
// be resolved.
TEST(MethodDescriptorsTest, ChecksInOrder) {
  const std::string type = uniqueName("Described");
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  Reflection_registerMethod(type.c_str(), "make", "String", 0x8);
  Reflection_registerMethodParameter(type.c_str(), "make", "a", "Int");
  Reflection_registerMethodArity(type.c_str(), "make", 1, 1);
  Reflection_registerMethodInvokeAddress(type.c_str(), "make", reinterpret_cast<void *>(&staticWrapper));
  Reflection_registerMethod(type.c_str(), "run", "String", 0);
  Reflection_registerMethodArity(type.c_str(), "run", 0, 0);
  Reflection_registerMethodInvokeAddress(type.c_str(), "run", reinterpret_cast<void *>(&instanceWrapper));
  // No invoke address is registered for plainRun, so it passes the earlier checks and fails only
  // when the call has to be resolved.
  Reflection_registerMethod(type.c_str(), "plainRun", "String", 0x8);
  Reflection_registerMethodArity(type.c_str(), "plainRun", 0, 0);
  void *receiver = Zolv_allocObject(type.c_str());
  void *oneInt = list("ArrayList", {boxed("Int", 4)});
  const std::string prefix = "TypeError: Method " + type + ".";

  // One call and its outcome. The target is used only when instanceForm is set, since the plain
  // form has no parameter for it.
  struct Case {
    void *method;
    bool instanceForm;
    void *target;
    void *arguments;
    std::string expected;
  };
  // Several rows carry two faults at once, and the expected message shows which check comes first.
  // The inaccessible run also gets a String as its container, yet reports the access error, so
  // access is checked before the container. The row with flags 0 and the accessible mark set gets
  // past access and fails on the form. The make row whose descriptor says String is unknown
  // although the name exists, because the parameter types take part in the lookup. With flags 9
  // the descriptor calls run static, but its registration does not, and the call is refused.
  const Case cases[] = {
      {nullptr, false, nullptr, nullptr, "TypeError: Method.invoke expects a non-null method descriptor"},
      {nullptr, true, receiver, nullptr, "TypeError: Method.invoke expects a non-null method descriptor"},
      {descriptor("", "run", 1, true), true, receiver, nullptr, "TypeError: Method descriptor is not bound to runtime metadata"},
      {descriptor(type, "", 1, true), true, receiver, nullptr, "TypeError: Method descriptor is not bound to runtime metadata"},
      {descriptor(type, "run", 0, false), true, receiver, text("x"), prefix + "run is not accessible"},
      // The container is checked before the form.
      {descriptor(type, "run", 1, false), false, nullptr, text("x"),
       "TypeError: Invocable arguments must be provided as Object[] (got String)"},
      {descriptor(type, "run", 0, true), false, nullptr, nullptr, prefix + "run is not static; use invokeOn(instance, args)"},
      {descriptor(type, "run", 1, false), true, nullptr, nullptr, prefix + "run requires a non-null target"},
      {descriptor(type, "run", 1, false), true, text("s"), nullptr, prefix + "run cannot be invoked on String"},
      {descriptor(type, "run", 1, false), true, receiver, nullptr, "instance ran"},
      // A static method: the target is ignored, in either form.
      {descriptor(type, "make", 9, false, {"Int"}), false, nullptr, oneInt, "static ran"},
      {descriptor(type, "make", 9, false, {"Int"}), true, nullptr, oneInt, "static ran"},
      {descriptor(type, "make", 9, false, {"String"}), false, nullptr, oneInt, "TypeError: Unknown method " + type + ".make"},
      {descriptor(type, "run", 9, false), false, nullptr, nullptr, prefix + "run is not static"},
      {descriptor(type, "plainRun", 9, false), false, nullptr, nullptr,
       "Exception: Unable to resolve reflected method " + type + ".plainRun"},
      {descriptor("NoSuchDeclaringType", "make", 9, false), false, nullptr, nullptr,
       "TypeError: Unknown declaring class 'NoSuchDeclaringType'"},
  };
  for (const Case &c : cases) {
    // An error left by the previous row would otherwise be reported as this row's outcome.
    clearPendingError();
    void *result = c.instanceForm ? zolv_reflection_Method_invokeOn(c.method, c.target, c.arguments)
                                  : zolv_reflection_Method_invoke(c.method, c.arguments);
    EXPECT_EQ(outcome(result), c.expected);
  }
  clearPendingError();
  // The last call that reached staticWrapper had a null receiver and one argument. The rows after
  // the two successful make calls all fail before any wrapper runs, so they leave this value
  // alone.
  EXPECT_EQ(seenArguments, 1);
}

// The requested argument count, not the descriptor, sets the length of the signature. Two declared
// types and a count of 3 give Int, String and a filling Object, while a count of 0 gives an empty
// signature.
TEST(MethodDescriptorsTest, SignatureOfTheDescriptorsParameters) {
  void *method = descriptor("T", "m", 1, true, {"Int", "String"});
  const std::string sep(1, kSignatureSeparator);
  EXPECT_EQ(reflectedParameterSignature(method, 0), "");
  EXPECT_EQ(reflectedParameterSignature(method, 2), "Int" + sep + "String");
  EXPECT_EQ(reflectedParameterSignature(method, 3), "Int" + sep + "String" + sep + "Object");
  // Without a parameter list, every position falls back to Object.
  Zolv_setField_ptr(method, "_parameters", nullptr);
  EXPECT_EQ(reflectedParameterSignature(method, 1), "Object");

  std::vector<void *> values;
  std::string message;
  // A null container is valid and means a call without arguments.
  EXPECT_TRUE(collectInvocationArguments(nullptr, values, message));
  EXPECT_TRUE(values.empty());
  EXPECT_TRUE(collectInvocationArguments(list("ArrayList", {text("a"), text("b")}), values, message));
  EXPECT_EQ(values.size(), 2u);
  // Being a collection is not enough: a map is refused, and the message names the type that was
  // passed.
  EXPECT_FALSE(collectInvocationArguments(Zolv_allocObject("HashMap"), values, message));
  EXPECT_EQ(message, "Invocable arguments must be provided as Object[] (got HashMap)");
}


// These natives are declared by hand, so the parameter lists must match the definitions exactly:
// names with C linkage carry no parameter types, and the linker would not notice a difference.
extern "C" void *zolv_reflection_Property_getValue(void *property, void *target);
extern "C" void zolv_reflection_Property_setValue(void *property, void *target, void *value);
extern "C" void *zolv_reflection_Attribute_getValue(void *attribute, void *target);

// Serves both Property and Attribute descriptors, which share these fields. They differ from a
// Method descriptor in two names: the mark is _accessible, and the type's name goes into
// _fullName. Without a type name, _type is left unset.
void *memberDescriptor(const char *className, const char *name, bool accessible, std::int64_t flags,
                       const char *typeName = nullptr) {
  void *descriptor = Zolv_allocObject(className);
  Zolv_setField_ptr(descriptor, "_name", text(name));
  Zolv_setField_i1(descriptor, "_accessible", accessible ? 1 : 0);
  Zolv_setField_i64(descriptor, "_flags", flags);
  if (typeName != nullptr) {
    void *type = Zolv_allocObject("Type");
    Zolv_setField_ptr(type, "_fullName", text(typeName));
    Zolv_setField_ptr(descriptor, "_type", type);
  }
  return descriptor;
}

// Reads fields of each storage kind through descriptors and then writes one. The target's type is
// never registered here, so the values come from the fields set on the object itself.
TEST(MethodDescriptorsTest, PropertyAndAttributeValues) {
  void *target = Zolv_allocObject(uniqueName("Valued").c_str());
  Zolv_setField_i64(target, "count", 300);
  Zolv_setField_double(target, "ratio", 2.5);
  Zolv_setField_i1(target, "flag", 1);
  Zolv_setField_ptr(target, "label", text("l"));
  struct Case {
    void *result;
    std::string expected;
  };
  // Renders a result as its type name and value, so one string comparison checks both the box type
  // and its content. A pending error takes precedence over the value. Boxes are read with the
  // getter for their type, and std::to_string prints six decimals, hence 2.500000 for 2.5.
  const auto shown = [](void *value) -> std::string {
    if (hasPendingError()) return std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
    if (value == nullptr) return "null";
    const std::string simple = objectSimpleTypeName(value);
    if (simple == "String") return "String " + std::string(static_cast<const char *>(value));
    if (simple == "Double" || simple == "Float") return simple + " " + std::to_string(Zolv_getField_double(value, "_value"));
    if (simple == "Boolean") return simple + " " + std::to_string(Zolv_getField_i1(value, "_value"));
    return simple + " " + std::to_string(Zolv_getField_i64(value, "_value"));
  };
  // One read and its expected text; the attribute flag chooses which of the two natives is called.
  struct Read {
    void *descriptor;
    void *target;
    bool attribute;
    const char *expected;
  };
  // The same field, count, comes back as Int 300 through an untyped property and as Long 300
  // through an attribute typed zolv.Long, so the declared type decides the box. Type names work
  // with or without the zolv prefix. Flag 1 again stands in for the accessible mark. A null
  // property descriptor gives the same message as a null target.
  const Read reads[] = {
      {memberDescriptor("zolv.reflection.Property", "count", true, 0), target, false, "Int 300"},
      {memberDescriptor("zolv.reflection.Property", "count", false, 1), target, false, "Int 300"},
      {memberDescriptor("zolv.reflection.Property", "count", false, 0), target, false, "TypeError: Property count is not accessible"},
      {nullptr, target, false, "TypeError: Property.getValue expects a non-null target"},
      {memberDescriptor("zolv.reflection.Property", "count", true, 0), nullptr, false, "TypeError: Property.getValue expects a non-null target"},
      {memberDescriptor("zolv.reflection.Attribute", "count", true, 0, "zolv.Long"), target, true, "Long 300"},
      {memberDescriptor("zolv.reflection.Attribute", "ratio", true, 0, "Float"), target, true, "Float 2.500000"},
      {memberDescriptor("zolv.reflection.Attribute", "flag", true, 0, "zolv.Bool"), target, true, "Boolean 1"},
      {memberDescriptor("zolv.reflection.Attribute", "label", true, 0), target, true, "String l"},
      {memberDescriptor("zolv.reflection.Attribute", "count", false, 0, "Int"), target, true, "TypeError: Attribute count is not accessible"},
      {memberDescriptor("zolv.reflection.Attribute", "count", true, 0, "Int"), nullptr, true, "TypeError: Attribute.getValue expects a non-null target"},
  };
  for (const Read &r : reads) {
    clearPendingError();
    void *value = r.attribute ? zolv_reflection_Attribute_getValue(r.descriptor, r.target)
                              : zolv_reflection_Property_getValue(r.descriptor, r.target);
    EXPECT_EQ(shown(value), r.expected);
  }
  clearPendingError();
  // The value is converted to the field's integer storage by dropping the fraction: 7.9 is stored
  // as 7, where rounding would give 8.
  zolv_reflection_Property_setValue(memberDescriptor("zolv.reflection.Property", "count", true, 0), target, real(7.9));
  EXPECT_EQ(Zolv_getField_i64(target, "count"), 7);
  zolv_reflection_Property_setValue(memberDescriptor("zolv.reflection.Property", "count", false, 0), target, real(1.0));
  // The setter returns nothing, so null is passed just to have the pending error rendered.
  EXPECT_EQ(shown(nullptr), "TypeError: Property count is not accessible");
  // Still 7 and not 1: the refused write must not have reached the field.
  EXPECT_EQ(Zolv_getField_i64(target, "count"), 7);
  clearPendingError();
  zolv_reflection_Property_setValue(nullptr, target, real(1.0));
  EXPECT_EQ(shown(nullptr), "TypeError: Property.setValue expects a non-null target");
  // The pending error outlives the test body, so it is cleared here to keep it from showing up in
  // the next test.
  clearPendingError();
}

} // namespace
} // namespace zolv::runtime::testing
