// Constructors called through their reflection descriptors: the arity rule
// (a negative maximum is unbounded when the minimum is not negative), the
// dynamic-invoke wrapper and the typed entry seen through recording entries,
// and the reflected String constructors routed to the library's conversions
// (seen through the recording library double).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/ConstructorDescriptors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "tests/unit/runtime/core/LibraryDoubles.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// What the recording entries saw of their last call.
struct ConstructorCall {
  // Still null after a call when no recording entry ran, which is how the tests see that a bad
  // argument count is refused before the entry is reached.
  void *self = nullptr;
  // Stays -1 for the typed entry, which gets no list; 0 or more means the wrapper ran.
  std::int64_t listSize = -1;
  std::int64_t number = 0;
  std::string label;
};
// The entries are registered as bare addresses and cannot capture anything, so what they see has
// to go through a global.
ConstructorCall lastConstructorCall;

void recordingWrapper(void *self, void *arguments) {
  lastConstructorCall = {self, libraryServices().listSize(arguments), 0, {}};
}
// Receives its arguments unpacked: the Int as a plain 64-bit number and the String as a character
// pointer. The label is copied, so the record does not depend on the argument's lifetime.
void recordingTypedEntry(void *self, std::int64_t number, void *label) {
  lastConstructorCall = {self, -1, number, label == nullptr ? std::string() : static_cast<const char *>(label)};
}

// Builds by hand the three fields these tests rely on. The descriptor names its class and an index
// into that class's constructors, in order of registration. It is marked accessible, which lets
// the tests call a private constructor too.
void *constructorDescriptor(const std::string &type, std::int64_t index) {
  void *constructor = Zolv_allocObject("zolv.reflection.Constructor");
  Zolv_setField_ptr(constructor, "_declaringClass", text(type.c_str()));
  Zolv_setField_i64(constructor, "_index", index);
  Zolv_setField_i1(constructor, "_isAccessible", 1);
  return constructor;
}

// Folds a call into one string: "object", "<null>", or the error's type and message. The error
// state and the record are reset first, so nothing from an earlier call can pass for this one, and
// an error is cleared once it has been read.
std::string invokedOutcome(void *constructor, void *arguments, void **objectOut = nullptr) {
  clearPendingError();
  lastConstructorCall = {};
  void *object = zolv_reflection_Constructor_invoke(constructor, arguments);
  if (objectOut != nullptr) *objectOut = object;
  if (hasPendingError()) {
    std::string outcome = std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
    clearPendingError();
    return outcome;
  }
  return object == nullptr ? "<null>" : "object";
}

TEST(ConstructorDescriptorsTest, ArityWrapperAndTypedEntry) {
  const std::string type = uniqueName("ctor.Recorded");
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  // 0: a dynamic-invoke wrapper over (Int, Array<Int>), minimum 1, unbounded.
  Reflection_registerConstructor(type.c_str(), 1);
  // Registering a constructor takes no index, while its parameters, arity and entry are given one.
  // The first registered is 0 and the next is 1, so the order of these blocks matters.
  Reflection_registerConstructorParameter(type.c_str(), 0, "first", "Int");
  Reflection_registerConstructorParameter(type.c_str(), 0, "rest", "Array<Int>");
  Reflection_registerConstructorArity(type.c_str(), 0, 1, -1);
  Reflection_registerConstructorInvokeSymbol(type.c_str(), 0, "__zolv_dyninvoke_recorded_0");
  Reflection_registerConstructorInvokeAddress(type.c_str(), 0, reinterpret_cast<void *>(&recordingWrapper));
  // 1: a typed entry (Int, String) registered without arities.
  Reflection_registerConstructor(type.c_str(), 1);
  Reflection_registerConstructorParameter(type.c_str(), 1, "number", "Int");
  Reflection_registerConstructorParameter(type.c_str(), 1, "label", "String");
  // Both entries are registered by address in the same way, but this symbol lacks the
  // "__zolv_dyninvoke_" prefix of the wrapper's, and the entry is called with separate arguments
  // instead of a list.
  Reflection_registerConstructorInvokeSymbol(type.c_str(), 1, "recorded_typed_1");
  Reflection_registerConstructorInvokeAddress(type.c_str(), 1, reinterpret_cast<void *>(&recordingTypedEntry));
  void *variadic = constructorDescriptor(type, 0);
  void *typed = constructorDescriptor(type, 1);

  void *object = nullptr;
  // Four arguments pass although only two parameters are declared, because the maximum of -1 sets
  // no limit.
  EXPECT_EQ(invokedOutcome(variadic, list("ArrayList", {boxed("Int", 1), boxed("Int", 2), boxed("Int", 3),
                                                        boxed("Int", 4)}), &object),
            "object");
  // The object is made before the entry runs and handed to it as self, and the same object is what
  // the invocation returns.
  EXPECT_EQ(lastConstructorCall.self, object);
  EXPECT_EQ(lastConstructorCall.listSize, 4);
  EXPECT_EQ(invokedOutcome(variadic, list("ArrayList", {boxed("Int", 1)})), "object");
  EXPECT_EQ(lastConstructorCall.listSize, 1);
  // A null list counts as no arguments, below the minimum of 1. The message gives the parameter
  // count, 2, as its upper number.
  EXPECT_EQ(invokedOutcome(variadic, nullptr), "TypeError: Constructor " + type + " accepts 1..2 argument(s), got 0");
  EXPECT_EQ(lastConstructorCall.self, nullptr);

  EXPECT_EQ(invokedOutcome(typed, list("ArrayList", {boxed("Int", 42), text("answer")}), &object), "object");
  EXPECT_EQ(lastConstructorCall.self, object);
  EXPECT_EQ(lastConstructorCall.number, 42);
  EXPECT_EQ(lastConstructorCall.label, "answer");
  // Both arities negative: exactly the two parameters.
  EXPECT_EQ(invokedOutcome(typed, list("ArrayList", {boxed("Int", 1), text("a"), text("b")})),
            "TypeError: Constructor " + type + " accepts 2..2 argument(s), got 3");
  // One argument too few is refused as well: with no arities given, the two declared parameters
  // set both the minimum and the maximum.
  EXPECT_EQ(invokedOutcome(typed, list("ArrayList", {boxed("Int", 1)})),
            "TypeError: Constructor " + type + " accepts 2..2 argument(s), got 1");
  EXPECT_EQ(lastConstructorCall.self, nullptr);
}

// What the converting wrapper saw: the list it was given and its elements'
// type names.
void *convertedList = nullptr;
std::string convertedTypes;
void convertingWrapper(void *, void *arguments) {
  convertedList = arguments;
  // The names are appended one by one below, so the text of the previous call has to go first.
  convertedTypes.clear();
  for (std::int64_t i = 0; i < libraryServices().listSize(arguments); ++i) {
    void *element = libraryServices().listElement(arguments, i);
    convertedTypes += (i > 0 ? " " : "") + std::string(element == nullptr ? "null" : Zolv_objectTypeName(element));
  }
}

// A number of another kind than its parameter is converted into a new list;
// arguments that all fit their parameters reach the wrapper in the caller's
// own list.
TEST(ConstructorDescriptorsTest, WrapperArgumentsConvertedOnlyWhenNeeded) {
  const std::string type = uniqueName("ctor.Converted");
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  Reflection_registerConstructor(type.c_str(), 1);
  // Each type name also serves as the parameter's name. The Object parameter takes an Int, a
  // String or null as it is.
  const char *parameters[] = {"Long", "Double", "Object"};
  for (const char *parameter : parameters)
    Reflection_registerConstructorParameter(type.c_str(), 0, parameter, parameter);
  Reflection_registerConstructorArity(type.c_str(), 0, 3, 3);
  Reflection_registerConstructorInvokeSymbol(type.c_str(), 0, "__zolv_dyninvoke_converted_0");
  Reflection_registerConstructorInvokeAddress(type.c_str(), 0, reinterpret_cast<void *>(&convertingWrapper));
  // 1: (Int, Int, Object), for lists of Int values.
  Reflection_registerConstructor(type.c_str(), 1);
  for (const char *parameter : {"Int", "Int", "Object"})
    Reflection_registerConstructorParameter(type.c_str(), 1, parameter, parameter);
  Reflection_registerConstructorArity(type.c_str(), 1, 3, 3);
  Reflection_registerConstructorInvokeSymbol(type.c_str(), 1, "__zolv_dyninvoke_converted_1");
  Reflection_registerConstructorInvokeAddress(type.c_str(), 1, reinterpret_cast<void *>(&convertingWrapper));
  struct Case {
    std::int64_t index;
    void *arguments;
    bool sameList;
    const char *types;
  };
  // Used with both constructors, index 0 first. That call must convert into a list of its own: if
  // it changed this one, the later case with index 1 would no longer see "Int Int Int".
  void *threeInts = list("ArrayList", {boxed("Int", 1), boxed("Int", 2), boxed("Int", 3)});
  // One misfit is enough for a new list, in which the fitting elements keep their types: Int,
  // Double, null for (Long, Double, Object) arrives as Long, Double, null.
  const Case cases[] = {
      {0, list("ArrayList", {boxed("Long", 1), boxed("Double", 2), text("x")}), true, "Long Double String"},
      {0, list("ArrayList", {boxed("Long", 1), boxed("Double", 2), boxed("Int", 3)}), true, "Long Double Int"},
      {0, list("ArrayList", {boxed("Int", 1), boxed("Double", 2), nullptr}), false, "Long Double null"},
      {0, list("ArrayList", {boxed("Long", 1), boxed("Int", 2), nullptr}), false, "Long Double null"},
      {0, threeInts, false, "Long Double Int"},
      {1, threeInts, true, "Int Int Int"},
      {1, list("ArrayList", {boxed("Int", 1), boxed("Long", 2), text("x")}), false, "Int Int String"},
  };
  for (const Case &c : cases) {
    // Reset so that the pointer compared below can only come from this call.
    convertedList = nullptr;
    EXPECT_EQ(invokedOutcome(constructorDescriptor(type, c.index), c.arguments), "object") << c.types;
    EXPECT_EQ(convertedList == c.arguments, c.sameList) << c.types;
    EXPECT_EQ(convertedTypes, c.types);
  }
}

// Which recording wrapper ran last, on an object of which class.
std::string ranBy;
// Each tag makes a separate function with an address of its own, so the letter recorded tells
// which registered entry was called. The class name shows which descriptor class the object was
// made for.
template <char Tag> void labelledWrapper(void *self, void *) {
  ranBy = std::string(1, Tag) + " " + Zolv_objectTypeName(self);
}

// A descriptor called again after one thing changed, in the descriptor or in
// the registry, is read again: each call gives what a first call would.
TEST(ConstructorDescriptorsTest, RepeatedInvocationsFollowTheirDescriptors) {
  struct Types {
    std::string first;
    std::string second;
  };
  // Per case: `first` has (Int, Int) public at 0 (wrapper 'a') and (Int)
  // private at 1 (wrapper 'p'); `second` has (Int, Int) at 0 (wrapper 'b').
  const auto constructor = [](const std::string &type, std::int32_t index, std::int32_t flags, std::int32_t count,
                              void (*wrapper)(void *, void *)) {
    // The flags decide visibility: 1 registers a public constructor and 0 a private one. The
    // caller's index has to match the order of registration.
    Reflection_registerConstructor(type.c_str(), flags);
    for (std::int32_t i = 0; i < count; ++i) Reflection_registerConstructorParameter(type.c_str(), index, "v", "Int");
    Reflection_registerConstructorArity(type.c_str(), index, count, count);
    Reflection_registerConstructorInvokeSymbol(type.c_str(), index, "__zolv_dyninvoke_repeated");
    Reflection_registerConstructorInvokeAddress(type.c_str(), index, reinterpret_cast<void *>(wrapper));
  };
  // Makes a fresh pair of types per call, since some cases alter the registry and would otherwise
  // spoil the cases after them.
  const auto types = [&] {
    const Types made{uniqueName("ctor.First"), uniqueName("ctor.Second")};
    Reflection_registerType(made.first.c_str(), made.first.c_str(), 0, nullptr);
    Reflection_registerType(made.second.c_str(), made.second.c_str(), 0, nullptr);
    constructor(made.first, 0, 1, 2, &labelledWrapper<'a'>);
    constructor(made.first, 1, 0, 1, &labelledWrapper<'p'>);
    constructor(made.second, 0, 1, 2, &labelledWrapper<'b'>);
    return made;
  };
  struct Case {
    const char *what;
    std::int64_t index;
    // Gets the descriptor and the types, so that a case can alter either the object's fields or
    // the registered metadata.
    std::function<void(void *, const Types &)> change;
    std::function<std::string(const Types &)> expected;
  };
  // Builds the expected text of a successful call, such as 'a', a space and the first type's name.
  // The names are known only once the types are made, hence a function rather than a string.
  const auto ran = [](char tag, bool second = false) {
    return [tag, second](const Types &t) { return std::string(1, tag) + " " + (second ? t.second : t.first); };
  };
  // The arguments stay the same across the change. Moving to index 1 therefore fails with 2
  // arguments against 1..1, and moving to the second class succeeds because its constructor also
  // takes two.
  const Case cases[] = {
      {"nothing changes", 0, [](void *, const Types &) {}, ran('a')},
      {"another class", 0, [](void *c, const Types &t) { Zolv_setField_ptr(c, "_declaringClass", text(t.second.c_str())); },
       ran('b', true)},
      {"another index", 0, [](void *c, const Types &) { Zolv_setField_i64(c, "_index", 1); },
       [](const Types &t) { return "TypeError: Constructor " + t.first + " accepts 1..1 argument(s), got 2"; }},
      {"an index past the end", 0, [](void *c, const Types &) { Zolv_setField_i64(c, "_index", 2); },
       [](const Types &t) { return "TypeError: Unknown reflected constructor for " + t.first; }},
      {"the class dropped", 0, [](void *c, const Types &) { Zolv_setField_ptr(c, "_declaringClass", nullptr); },
       [](const Types &) { return std::string("TypeError: Constructor descriptor is not bound to runtime metadata"); }},
      {"made inaccessible", 1, [](void *c, const Types &) { Zolv_setField_i1(c, "_isAccessible", 0); },
       [](const Types &t) { return "TypeError: Constructor " + t.first + " is not accessible"; }},
      {"arities registered again", 0,
       [](void *, const Types &t) { Reflection_registerConstructorArity(t.first.c_str(), 0, 3, 3); },
       [](const Types &t) { return "TypeError: Constructor " + t.first + " accepts 3..3 argument(s), got 2"; }},
      {"an entry registered again", 0,
       [](void *, const Types &t) {
         // Only the address is replaced; parameters, arity and symbol stay registered, so the call
         // still passes its checks and reaches the new function.
         Reflection_registerConstructorInvokeAddress(t.first.c_str(), 0, reinterpret_cast<void *>(&labelledWrapper<'n'>));
       },
       ran('n')},
      {"the type registered again", 0,
       [](void *, const Types &t) { Reflection_registerType(t.first.c_str(), t.first.c_str(), 0, nullptr); },
       [](const Types &t) { return "TypeError: Unknown reflected constructor for " + t.first; }},
  };
  for (const Case &c : cases) {
    const Types t = types();
    void *descriptor = constructorDescriptor(t.first, c.index);
    // Matches the constructor the descriptor starts with: two Ints for index 0, one for index 1.
    void *arguments = c.index == 0 ? list("ArrayList", {boxed("Int", 1), boxed("Int", 2)})
                                   : list("ArrayList", {boxed("Int", 1)});
    // Twice unchanged, then once after the change.
    for (int call = 0; call < 2; ++call) {
      // Emptied before each call, so a label left by the previous one cannot satisfy the check.
      ranBy.clear();
      EXPECT_EQ(invokedOutcome(descriptor, arguments), "object") << c.what;
      EXPECT_EQ(ranBy, ran(c.index == 0 ? 'a' : 'p')(t)) << c.what;
    }
    // Comes after two successful calls, so anything remembered from them would show up as the old
    // result.
    c.change(descriptor, t);
    ranBy.clear();
    const std::string outcome = invokedOutcome(descriptor, arguments);
    // A successful call is judged by the wrapper that ran, a failed one by its error text, so one
    // expected string serves both.
    EXPECT_EQ(outcome == "object" ? ranBy : outcome, c.expected(t)) << c.what;
  }
}

TEST(ConstructorDescriptorsTest, StringConstructorsByParameterType) {
  // A String record of its own: its simple name is what selects the String path.
  const std::string type = uniqueName("ctor") + ".String";
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  // "Char[]" and "Array<Char>" lead to the character conversion and the qualified
  // "zolv.CodeUnit[]" to the code unit one. Object hands back the text it is given, and Int has no
  // String conversion.
  const char *parameterTypes[] = {"Char[]", "zolv.CodeUnit[]", "Array<Char>", "Int", "Object"};
  for (std::int32_t i = 0; i < 5; ++i) {
    Reflection_registerConstructor(type.c_str(), 1);
    Reflection_registerConstructorParameter(type.c_str(), i, "value", parameterTypes[i]);
    // No address is registered with the symbol, so the results below cannot come from a registered
    // entry.
    Reflection_registerConstructorInvokeSymbol(type.c_str(), i, "string_has_no_entry");
  }
  Reflection_registerConstructor(type.c_str(), 1);
  // Index 5 has no parameters and yields the empty string, even with a null argument list.
  Reflection_registerConstructorInvokeSymbol(type.c_str(), 5, "string_has_no_entry");

  // Only its identity matters: the library double records the pointer it receives, which is
  // compared with this one at the end.
  void *array = Zolv_allocObject("Array<Char>");
  void *arguments = list("ArrayList", {array});
  struct Case {
    std::int64_t index;
    void *arguments;
    std::string expected;
    bool passesTheArray;
  };
  const Case cases[] = {
      {0, arguments, "chars", true},
      {1, arguments, "units", true},
      {2, arguments, "chars", true},
      {3, list("ArrayList", {boxed("Int", 5)}), "TypeError: Unsupported reflected String constructor parameter: Int",
       false},
      {4, list("ArrayList", {text("kept")}), "kept", false},
      {5, nullptr, "", false},
  };
  for (const Case &c : cases) {
    clearPendingError();
    // Cleared for each case, so the cases that expect null cannot see the array of an earlier one.
    LibraryDoubles::lastCharacterArray = nullptr;
    // Called directly rather than through invokedOutcome, because the result here is a String
    // whose characters are compared, not just an object that exists.
    void *result = zolv_reflection_Constructor_invoke(constructorDescriptor(type, c.index), c.arguments);
    const std::string outcome = hasPendingError()
                                    ? std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage()
                                    : (result == nullptr ? "<null>" : static_cast<const char *>(result));
    // The table has five names and index 5 has no parameter, so its failure label falls back to
    // the first name instead of reading past the end.
    EXPECT_EQ(outcome, c.expected) << parameterTypes[c.index < 5 ? c.index : 0];
    EXPECT_EQ(LibraryDoubles::lastCharacterArray, c.passesTheArray ? array : nullptr) << c.index;
  }
  // The loop clears errors only before each call, so one left by the last case would otherwise
  // stay pending after the test.
  clearPendingError();
}

} // namespace
} // namespace zolv::runtime::testing
