// Methods called through reflection descriptors: the order of the checks and
// their messages, argument containers, the signature a descriptor's parameter
// types give, and static methods reached without a receiver.
#include <gtest/gtest.h>

#include <functional>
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
#include "tests/unit/runtime/core/RuntimeTestSupport.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// Holds -1 until staticWrapper runs, then the number of arguments it got (0 for a null list), or
// -2 if it was handed a receiver. Two rows of ChecksInOrder reach that wrapper, and the value is
// read after the last row.
std::int64_t seenArguments = -1;
void *staticWrapper(void *receiver, void *list) {
  seenArguments = receiver == nullptr ? (list == nullptr ? 0 : libraryServices().listSize(list)) : -2;
  return text("static ran");
}
// Ignores both inputs. The returned text is how a test tells which registered wrapper was reached,
// so the wrappers here return texts that differ from one another.
void *instanceWrapper(void *, void *) { return text("instance ran"); }

// Builds a method descriptor field by field, without looking at the registry, so a test can give
// it flags or parameter types that disagree with the registered method. In the flag values used
// here, 1 lets a call pass without the accessible mark and 8 means static, so 9 is both.
void *descriptor(const std::string &declaring, const char *name, std::int64_t flags, bool accessible,
                 std::vector<const char *> parameterTypes = {}) {
  void *method = Zolv_allocObject("zolv.reflection.Method");
  Zolv_setField_ptr(method, "_name", text(name));
  Zolv_setField_ptr(method, "_declaringClass", text(declaring.c_str()));
  Zolv_setField_i64(method, "_flags", flags);
  Zolv_setField_i1(method, "_isAccessible", accessible ? 1 : 0);
  // The list is present even when there are no parameters. The tests that need a null list set the
  // field afterwards.
  void *parameters = list("ArrayList", {});
  for (const char *type : parameterTypes) {
    void *parameter = Zolv_allocObject("zolv.reflection.Parameter");
    void *typeObject = Zolv_allocObject("Type");
    // Only _name is filled in and _fullName stays unset, which lets a later test add a full name
    // and see which of the two wins.
    Zolv_setField_ptr(typeObject, "_name", text(type));
    Zolv_setField_ptr(parameter, "_type", typeObject);
    // Elements are appended in declaration order, and the signature derived from the list depends
    // on that order.
    listStorageOf(parameters)->pushBack(parameter);
  }
  Zolv_setField_ptr(method, "_parameters", parameters);
  return method;
}

// Turns a call into one comparable string. The pending error is looked at first because a failed
// call is judged by its error, not by what it returned. The final cast holds only for string
// results, which is what the wrappers in the tests using this helper return; boxed results need
// entryResultText.
std::string outcome(void *result) {
  if (hasPendingError()) return std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  return result == nullptr ? "<null>" : static_cast<const char *>(result);
}

// Each row is one call with one expected outcome. Rows that break two rules at once fix the order
// of the checks, since only the first broken rule is reported.
TEST(MethodDescriptorsTest, ChecksInOrder) {
  // The registrations are looked up by name, so a unique type name keeps them apart from those of
  // the other tests.
  const std::string type = uniqueName("Described");
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  // Registered as static with one Int parameter. Rows whose descriptor lists "Int" match this
  // signature, while the one listing "String" ends in "Unknown method" although the argument
  // passed is an Int.
  Reflection_registerMethod(type.c_str(), "make", "String", 0x8);
  Reflection_registerMethodParameter(type.c_str(), "make", "a", "Int");
  Reflection_registerMethodArity(type.c_str(), "make", 1, 1);
  Reflection_registerMethodInvokeAddress(type.c_str(), "make", reinterpret_cast<void *>(&staticWrapper));
  // Registered with flags 0, yet rows whose descriptor carries flags 1 may call it: access is
  // judged by the descriptor's own flags, not by the registered ones.
  Reflection_registerMethod(type.c_str(), "run", "String", 0);
  Reflection_registerMethodArity(type.c_str(), "run", 0, 0);
  Reflection_registerMethodInvokeAddress(type.c_str(), "run", reinterpret_cast<void *>(&instanceWrapper));
  // Gets no invoke address on purpose. Its row passes the lookup and the static check and then
  // fails for want of anything to call, which gives an Exception where the other failures give a
  // TypeError.
  Reflection_registerMethod(type.c_str(), "plainRun", "String", 0x8);
  Reflection_registerMethodArity(type.c_str(), "plainRun", 0, 0);
  void *receiver = Zolv_allocObject(type.c_str());
  void *oneInt = list("ArrayList", {boxed("Int", 4)});
  const std::string prefix = "TypeError: Method " + type + ".";

  // One call: instanceForm picks invokeOn over invoke, and target is passed on only in that form.
  struct Case {
    void *method;
    bool instanceForm;
    void *target;
    void *arguments;
    std::string expected;
  };
  // The row with an inaccessible "run" also passes a string as its arguments and reports the
  // access error, so access comes before the container. Where the descriptor says static but "run"
  // was registered as an instance method, the answer is "is not static", so the flag is compared
  // with the registration too.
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
    // An error left over from the previous row would be reported by outcome() in place of this
    // row's result.
    clearPendingError();
    void *result = c.instanceForm ? zolv_reflection_Method_invokeOn(c.method, c.target, c.arguments)
                                  : zolv_reflection_Method_invoke(c.method, c.arguments);
    EXPECT_EQ(outcome(result), c.expected);
  }
  clearPendingError();
  // A value of 1 needs both a null receiver and a list of one element, so it shows that oneInt
  // arrived as a list and that the wrapper got no receiver.
  EXPECT_EQ(seenArguments, 1);
}

// Stands behind a second parameterless method, so that renaming a descriptor from "run" to "other"
// shows in the returned text.
void *otherWrapper(void *, void *) { return text("other ran"); }
void *pickWrapper(void *, void *) { return text("picked"); }

// Makes a type object that carries only a short name, the same form that descriptor() gives its
// parameter types.
void *typeNamed(const char *name) {
  void *typeObject = Zolv_allocObject("Type");
  Zolv_setField_ptr(typeObject, "_name", text(name));
  return typeObject;
}

void *parameterOf(const char *typeName) {
  void *parameter = Zolv_allocObject("zolv.reflection.Parameter");
  Zolv_setField_ptr(parameter, "_type", typeNamed(typeName));
  return parameter;
}

// Returns the object held in slot 0 of the list itself, not a copy, so a field set on the result
// changes the descriptor in place. The descriptor must have a non-null list with at least one
// element.
void *firstParameter(void *method) {
  return reinterpret_cast<void *>(listStorageOf(Zolv_getField_ptr(method, "_parameters"))->buffers.slots.data[0]);
}

// A descriptor is read again after any of the fields a call read changes,
// however deep: each row calls once (the call succeeds), changes the
// descriptor, and calls again.
TEST(MethodDescriptorsTest, ChangedDescriptorsAreReadAgain) {
  const std::string type = uniqueName("Watched");
  // Registered but not related to the first type, so a descriptor moved to it still finds its
  // declaring class and fails on the receiver instead.
  const std::string otherType = uniqueName("Unrelated");
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  Reflection_registerType(otherType.c_str(), otherType.c_str(), 0, nullptr);
  // Registers a method with flags 1 and either no parameter or one. The count serves as both the
  // lower and the upper arity, so no argument is optional.
  const auto method = [&](const char *name, void *wrapper, const char *parameterType) {
    Reflection_registerMethod(type.c_str(), name, "String", 1);
    const std::int32_t count = parameterType == nullptr ? 0 : 1;
    if (parameterType != nullptr) Reflection_registerMethodParameter(type.c_str(), name, "a", parameterType);
    Reflection_registerMethodArity(type.c_str(), name, count, count);
    Reflection_registerMethodInvokeAddress(type.c_str(), name, wrapper);
  };
  method("run", reinterpret_cast<void *>(&instanceWrapper), nullptr);
  method("other", reinterpret_cast<void *>(&otherWrapper), nullptr);
  method("pick", reinterpret_cast<void *>(&pickWrapper), "Int");
  void *receiver = Zolv_allocObject(type.c_str());
  const std::string prefix = "TypeError: Method " + type + ".";
  // Shared by the rows that alter the parameter type of "pick": once the descriptor no longer says
  // Int, its signature matches no registered method.
  const std::string unknownPick = "TypeError: Unknown method " + type + ".pick";

  struct Case {
    const char *what;
    bool pick; // the one-parameter method, called with one Int
    // Runs between the two calls on the descriptor the first call has already used. It is a
    // std::function because one of the rows captures otherType.
    std::function<void(void *)> change;
    std::string expected;
  };
  // The first row is the control: with no change, the second call must answer like the first. In
  // the full name row the type keeps _name "Int" and still fails as "String", so _fullName takes
  // precedence. Dropping the list fails because a missing parameter counts as Object, as the
  // signature test below shows, and that does not match Int.
  const Case cases[] = {
      {"nothing changes", false, [](void *) {}, "instance ran"},
      {"renamed", false, [](void *m) { Zolv_setField_ptr(m, "_name", text("other")); }, "other ran"},
      {"made private", false, [](void *m) { Zolv_setField_i64(m, "_flags", 0); }, prefix + "run is not accessible"},
      {"made private, accessible", false,
       [](void *m) {
         // Flags 0 alone would refuse the call, as the row before shows. The accessible mark
         // overrides that, so both fields have to be read again.
         Zolv_setField_i64(m, "_flags", 0);
         Zolv_setField_i1(m, "_isAccessible", 1);
       },
       "instance ran"},
      {"made static", false, [](void *m) { Zolv_setField_i64(m, "_flags", 9); }, prefix + "run is not static"},
      {"declared elsewhere", false,
       [&](void *m) { Zolv_setField_ptr(m, "_declaringClass", text(otherType.c_str())); },
       "TypeError: Method " + otherType + ".run cannot be invoked on " + type},
      {"parameter type replaced", true, [](void *m) { Zolv_setField_ptr(firstParameter(m), "_type", typeNamed("String")); },
       unknownPick},
      {"type renamed in place", true,
       [](void *m) { Zolv_setField_ptr(Zolv_getField_ptr(firstParameter(m), "_type"), "_name", text("String")); },
       unknownPick},
      {"type given a full name", true,
       [](void *m) { Zolv_setField_ptr(Zolv_getField_ptr(firstParameter(m), "_type"), "_fullName", text("String")); },
       unknownPick},
      {"parameter list replaced", true,
       [](void *m) { Zolv_setField_ptr(m, "_parameters", list("ArrayList", {parameterOf("String")})); }, unknownPick},
      {"list element replaced", true,
       [](void *m) {
         // assign takes an array of pointers and a length, so the single pointer needs a variable
         // whose address can be passed. The list object and its length of 1 stay the same; only
         // the element differs, so comparing the list pointer or its size would not reveal the
         // change.
         void *replacement = parameterOf("String");
         listStorageOf(Zolv_getField_ptr(m, "_parameters"))->assign(&replacement, 1);
       },
       unknownPick},
      {"parameter list dropped", true, [](void *m) { Zolv_setField_ptr(m, "_parameters", nullptr); }, unknownPick},
  };
  for (const Case &c : cases) {
    // Each row gets a fresh descriptor, because the changes are permanent and would otherwise
    // carry over to the next row.
    void *m = c.pick ? descriptor(type, "pick", 1, false, {"Int"}) : descriptor(type, "run", 1, false);
    void *arguments = c.pick ? list("ArrayList", {boxed("Int", 4)}) : nullptr;
    clearPendingError();
    // This call has to succeed first. It gives the runtime the chance to keep what it read from
    // the descriptor, and without it the second call would be a first read and prove nothing about
    // reading again.
    EXPECT_EQ(outcome(zolv_reflection_Method_invokeOn(m, receiver, arguments)), c.pick ? "picked" : "instance ran")
        << c.what;
    c.change(m);
    clearPendingError();
    // Same descriptor object, receiver and arguments as before, so a different outcome can come
    // only from the change.
    EXPECT_EQ(outcome(zolv_reflection_Method_invokeOn(m, receiver, arguments)), c.expected) << c.what;
  }
  clearPendingError();
}

void *baseWrapper(void *, void *) { return text("base"); }
void *subWrapper(void *, void *) { return text("sub"); }
void *renewedWrapper(void *, void *) { return text("renewed"); }

// One descriptor called on receivers of different classes runs each class's
// own method, and a method registered again is called in its new form.
TEST(MethodDescriptorsTest, OneDescriptorFollowsItsReceivers) {
  // The second type names the first as its base when it is registered, which is what lets a
  // descriptor declared on the base accept receivers of both.
  const std::string base = uniqueName("Shape");
  const std::string sub = uniqueName("Square");
  Reflection_registerType(base.c_str(), base.c_str(), 0, nullptr);
  Reflection_registerType(sub.c_str(), sub.c_str(), 0, base.c_str());
  // Both classes register their own "who" with the same arity. The two pairs share one type
  // because the wrappers have the same signature, which the braced list needs in order to be
  // iterated.
  for (const auto &[type, wrapper] : {std::pair{base, &baseWrapper}, std::pair{sub, &subWrapper}}) {
    Reflection_registerMethod(type.c_str(), "who", "String", 1);
    Reflection_registerMethodArity(type.c_str(), "who", 0, 0);
    Reflection_registerMethodInvokeAddress(type.c_str(), "who", reinterpret_cast<void *>(wrapper));
  }
  void *baseObject = Zolv_allocObject(base.c_str());
  void *subObject = Zolv_allocObject(sub.c_str());
  // One descriptor naming the base as declaring class serves the whole test. That a Square
  // receiver answers "sub" shows the method is looked up from the receiver's class, not from the
  // declaring class.
  void *m = descriptor(base, "who", 1, true);
  struct Step {
    void *receiver;
    // When set, the new address is registered just before this step's call, after earlier steps
    // have already run the old one.
    bool renew; // the base method's entry registered again first
    const char *expected;
  };
  // Going base, sub, base shows that a change of receiver is noticed in both directions. After the
  // renewal the sub step still gives "sub", because only the base entry was replaced, and the last
  // base step gives "renewed" without registering again, so the new entry stays.
  const Step steps[] = {{baseObject, false, "base"}, {subObject, false, "sub"},     {baseObject, false, "base"},
                        {baseObject, true, "renewed"}, {subObject, false, "sub"}, {baseObject, false, "renewed"}};
  for (const Step &step : steps) {
    if (step.renew)
      Reflection_registerMethodInvokeAddress(base.c_str(), "who", reinterpret_cast<void *>(&renewedWrapper));
    clearPendingError();
    EXPECT_EQ(outcome(zolv_reflection_Method_invokeOn(m, step.receiver, nullptr)), step.expected);
  }
  clearPendingError();
}

// Which entry ran last: the invoke wrapper or the typed entry.
std::string enteredBy;
// Returns a plain string where the typed entries return numbers, so both the result and enteredBy
// show which path was taken.
void *wrapperEntry(void *, void *) {
  enteredBy = "wrapper";
  return text("from wrapper");
}
// A typed entry takes the receiver and then its Int arguments unboxed as 64-bit integers. It
// returns a bare number, which the caller has to box as the declared return type.
std::int64_t sumEntry(void *, std::int64_t a, std::int64_t b) {
  enteredBy = "direct";
  return a + b;
}
// The cast comes before the division, so 5 gives 2.5 and not 2. This covers a result that comes
// back as a double.
double halfEntry(void *, std::int64_t a) {
  enteredBy = "direct";
  return static_cast<double>(a) / 2;
}
// Covers a typed entry whose result is already an object and must be handed on without boxing.
void *textEntry(void *, std::int64_t, std::int64_t) {
  enteredBy = "direct";
  return text("from entry");
}

// Like outcome(), but also able to show boxes. isRuntimeObject must be asked before the pointer is
// read either way: string results are plain characters, boxes are objects with a kind and a value.
// std::to_string prints six decimals, so a boxed 2.5 appears as "Double 2.500000".
std::string entryResultText(void *result) {
  if (hasPendingError()) return std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  if (result == nullptr) return "<null>";
  if (!isRuntimeObject(result)) return static_cast<const char *>(result);
  const std::string type = Zolv_objectTypeName(result);
  const RuntimeObject *box = asRuntimeObject(result);
  return type + " " +
         (box->primitiveKind == PrimitiveKind::Floating ? std::to_string(box->doubleValue) : std::to_string(box->intValue));
}

// A compiled method of Int parameters called again with Int arguments runs
// through its typed entry, its result boxed as its invoke wrapper boxes it;
// any other method or argument goes through the wrapper.
TEST(MethodDescriptorsTest, IntArgumentsReachTypedEntries) {
  const std::string type = uniqueName("Direct");
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  void *receiver = Zolv_allocObject(type.c_str());
  // One method with its registration, its arguments and the path expected of it. A null entry
  // means that no typed entry is registered.
  struct Case {
    const char *method;
    std::vector<const char *> parameters;
    const char *returnType;
    void *entry;
    void *arguments;
    std::string path;   // of the second call
    std::string result;
  };
  void *twoInts = list("ArrayList", {boxed("Int", 2), boxed("Int", 3)});
  // The "direct" rows have Int parameters, Int arguments and a result that is Int, Long, Double or
  // String, with or without the "zolv." prefix. Each "wrapper" row breaks one condition: a Long
  // argument, Long parameters, a Boolean result, or no typed entry. The same sumEntry gives "Int
  // 5" or "Long 5" by the declared return type alone.
  const Case cases[] = {
      {"sum", {"Int", "Int"}, "Int", reinterpret_cast<void *>(&sumEntry), twoInts, "direct", "Int 5"},
      {"sumQualified", {"zolv.Int", "Int"}, "zolv.Long", reinterpret_cast<void *>(&sumEntry), twoInts, "direct",
       "Long 5"},
      {"half", {"Int"}, "Double", reinterpret_cast<void *>(&halfEntry), list("ArrayList", {boxed("Int", 5)}), "direct",
       "Double 2.500000"},
      {"label", {"Int", "Int"}, "String", reinterpret_cast<void *>(&textEntry), twoInts, "direct", "from entry"},
      {"sumLong", {"Int", "Int"}, "Int", reinterpret_cast<void *>(&sumEntry),
       list("ArrayList", {boxed("Int", 2), boxed("Long", 3)}), "wrapper", "from wrapper"},
      {"sumOfLongs", {"Long", "Long"}, "Long", reinterpret_cast<void *>(&sumEntry), twoInts, "wrapper", "from wrapper"},
      {"flag", {"Int", "Int"}, "Boolean", reinterpret_cast<void *>(&sumEntry), twoInts, "wrapper", "from wrapper"},
      {"plain", {"Int", "Int"}, "Int", nullptr, twoInts, "wrapper", "from wrapper"},
  };
  for (const Case &c : cases) {
    Reflection_registerMethod(type.c_str(), c.method, c.returnType, 1);
    for (const char *parameter : c.parameters) Reflection_registerMethodParameter(type.c_str(), c.method, "p", parameter);
    const auto count = static_cast<std::int32_t>(c.parameters.size());
    Reflection_registerMethodArity(type.c_str(), c.method, count, count);
    Reflection_registerMethodInvokeAddress(type.c_str(), c.method, reinterpret_cast<void *>(&wrapperEntry));
    // The typed entry is registered in addition to the invoke wrapper, not in place of it, because
    // the first call still needs the wrapper.
    if (c.entry != nullptr) Reflection_registerMethodDirectAddress(type.c_str(), c.method, c.entry);
    void *m = descriptor(type, c.method, 1, true, c.parameters);
    clearPendingError();
    // The first call goes through the wrapper even for methods with a typed entry, so the direct
    // path can be seen no earlier than the second call.
    EXPECT_EQ(entryResultText(zolv_reflection_Method_invokeOn(m, receiver, c.arguments)), "from wrapper") << c.method;
    // The first call has left "wrapper" here. Without clearing it, a second call that entered
    // nothing would still match the rows that expect "wrapper".
    enteredBy.clear();
    EXPECT_EQ(entryResultText(zolv_reflection_Method_invokeOn(m, receiver, c.arguments)), c.result) << c.method;
    EXPECT_EQ(enteredBy, c.path) << c.method;
  }
  clearPendingError();
}

// Its text differs from that of wrapperEntry, so a call that reached the wrong class's wrapper
// would show.
void *subWrapperEntry(void *, void *) {
  enteredBy = "wrapper";
  return text("from sub wrapper");
}
// For the arguments 2 and 3 this gives 6 where sumEntry gives 5, so the result alone tells which
// typed entry ran.
std::int64_t productEntry(void *, std::int64_t a, std::int64_t b) {
  enteredBy = "direct";
  return a * b;
}

// Repeated calls of one descriptor with Int arguments reach the typed entry
// only while everything the first call found still holds: the receiver's
// class, the number and kinds of the arguments, the registered method, the
// descriptor; a functional object and an error already pending are answered
// as on the first call.
TEST(MethodDescriptorsTest, RepeatedIntCallsFollowTheirInputs) {
  const std::string base = uniqueName("Adder");
  const std::string sub = uniqueName("Multiplier");
  Reflection_registerType(base.c_str(), base.c_str(), 0, nullptr);
  Reflection_registerType(sub.c_str(), sub.c_str(), 0, base.c_str());
  // Gives both classes the same name, signature and return type, so the steps that switch
  // receivers differ in nothing but the class and the addresses behind it.
  const auto method = [](const std::string &type, void *wrapper, void *entry) {
    Reflection_registerMethod(type.c_str(), "sum", "Int", 1);
    Reflection_registerMethodParameter(type.c_str(), "sum", "a", "Int");
    Reflection_registerMethodParameter(type.c_str(), "sum", "b", "Int");
    Reflection_registerMethodArity(type.c_str(), "sum", 2, 2);
    Reflection_registerMethodInvokeAddress(type.c_str(), "sum", wrapper);
    Reflection_registerMethodDirectAddress(type.c_str(), "sum", entry);
  };
  method(base, reinterpret_cast<void *>(&wrapperEntry), reinterpret_cast<void *>(&sumEntry));
  method(sub, reinterpret_cast<void *>(&subWrapperEntry), reinterpret_cast<void *>(&productEntry));
  void *adder = Zolv_allocObject(base.c_str());
  void *multiplier = Zolv_allocObject(sub.c_str());
  // An object of the same class that is a functional object of "sum".
  void *functional = Zolv_allocObject(base.c_str());
  Zolv_setField_ptr(functional, "_functionalMethod", text("sum"));
  // Set to 3 while the call passes two arguments. The resulting callback message can come only
  // from the functional path, which shows that an object of an already seen class is still checked
  // for being functional.
  Zolv_setField_i64(functional, "_paramCount", 3);
  // One descriptor is shared by the whole sequence, and the last two steps modify it. The steps
  // therefore depend on their order and cannot be moved freely.
  void *m = descriptor(base, "sum", 1, true, {"Int", "Int"});
  void *twoInts = list("ArrayList", {boxed("Int", 2), boxed("Int", 3)});
  void *withLong = list("ArrayList", {boxed("Int", 2), boxed("Long", 3)});
  void *threeInts = list("ArrayList", {boxed("Int", 2), boxed("Int", 3), boxed("Int", 4)});
  // One call in the sequence. An empty path means that neither a wrapper nor a typed entry was
  // entered.
  struct Step {
    const char *what;
    void *receiver;
    void *arguments;
    std::function<void()> before;
    std::string result;
    std::string path;
  };
  const auto nothing = [] {};
  // Coming back to a class after another one goes through the wrapper once more before the direct
  // path resumes, so what was found for the first class is not kept beside the second. A Long
  // argument or a wrong argument count has the same effect, as "two again" shows. The final step
  // is refused for access although the parameter type is still wrong, so access is checked before
  // the signature.
  const Step steps[] = {
      {"first call", adder, twoInts, nothing, "from wrapper", "wrapper"},
      {"again", adder, twoInts, nothing, "Int 5", "direct"},
      {"a subclass receiver", multiplier, twoInts, nothing, "from sub wrapper", "wrapper"},
      {"the subclass again", multiplier, twoInts, nothing, "Int 6", "direct"},
      {"the first class again", adder, twoInts, nothing, "from wrapper", "wrapper"},
      {"and again", adder, twoInts, nothing, "Int 5", "direct"},
      {"a Long argument", adder, withLong, nothing, "from wrapper", "wrapper"},
      {"three arguments", adder, threeInts, nothing, "TypeError: Unknown method " + base + ".sum", ""},
      {"two again", adder, twoInts, nothing, "from wrapper", "wrapper"},
      {"two once more", adder, twoInts, nothing, "Int 5", "direct"},
      {"a functional object", functional, twoInts, nothing,
       "TypeError: Functional callback sum expects 3 argument(s), got 2", ""},
      {"an error pending", adder, twoInts, [] { Zolv_raise("Exception", "earlier"); }, "Exception: earlier", ""},
      {"the entry registered again", adder, twoInts,
       [&] { Reflection_registerMethodDirectAddress(base.c_str(), "sum", reinterpret_cast<void *>(&productEntry)); },
       "from wrapper", "wrapper"},
      {"the new entry", adder, twoInts, nothing, "Int 6", "direct"},
      {"a parameter's type replaced", adder, twoInts,
       [&] { Zolv_setField_ptr(firstParameter(m), "_type", typeNamed("String")); },
       "TypeError: Unknown method " + base + ".sum", ""},
      {"the descriptor made private", adder, twoInts,
       [&] {
         Zolv_setField_i64(m, "_flags", 0);
         Zolv_setField_i1(m, "_isAccessible", 0);
       },
       "TypeError: Method " + base + ".sum is not accessible", ""},
  };
  for (const Step &step : steps) {
    // Old errors are cleared before the step's own preparation runs. In the reverse order the
    // error raised by "an error pending" would be wiped out before the call could see it.
    clearPendingError();
    enteredBy.clear();
    step.before();
    EXPECT_EQ(entryResultText(zolv_reflection_Method_invokeOn(m, step.receiver, step.arguments)), step.result)
        << step.what;
    EXPECT_EQ(enteredBy, step.path) << step.what;
  }
  clearPendingError();
}

// The signature takes as many types as there are arguments, not as many as the descriptor lists: 0
// gives an empty string despite two parameters, and 3 fills the missing place with Object.
TEST(MethodDescriptorsTest, SignatureOfTheDescriptorsParameters) {
  void *method = descriptor("T", "m", 1, true, {"Int", "String"});
  // Held as a string because adding a single character to a literal such as "Int" would be pointer
  // arithmetic, not joining.
  const std::string sep(1, kSignatureSeparator);
  EXPECT_EQ(reflectedParameterSignature(method, 0), "");
  EXPECT_EQ(reflectedParameterSignature(method, 2), "Int" + sep + "String");
  EXPECT_EQ(reflectedParameterSignature(method, 3), "Int" + sep + "String" + sep + "Object");
  // With no list at all, each place falls back to Object, just as a place beyond the end of the
  // list does.
  Zolv_setField_ptr(method, "_parameters", nullptr);
  EXPECT_EQ(reflectedParameterSignature(method, 1), "Object");

  std::vector<void *> values;
  std::string message;
  // A null container is accepted and means no arguments, so callers of parameterless methods need
  // not build an empty list.
  EXPECT_TRUE(collectInvocationArguments(nullptr, values, message));
  EXPECT_TRUE(values.empty());
  EXPECT_TRUE(collectInvocationArguments(list("ArrayList", {text("a"), text("b")}), values, message));
  EXPECT_EQ(values.size(), 2u);
  // A map is a collection too, but it is refused, and the message names its class. The failure is
  // reported through the return value and the message.
  EXPECT_FALSE(collectInvocationArguments(Zolv_allocObject("HashMap"), values, message));
  EXPECT_EQ(message, "Invocable arguments must be provided as Object[] (got HashMap)");
}


// These signatures are repeated by hand. With C linkage the linker goes by the name alone, so a
// changed parameter list in the runtime would not be caught here when building.
extern "C" void *zolv_reflection_Property_getValue(void *property, void *target);
extern "C" void zolv_reflection_Property_setValue(void *property, void *target, void *value);
extern "C" void *zolv_reflection_Attribute_getValue(void *attribute, void *target);

// Builds a Property or Attribute descriptor. Its access mark is "_accessible", not the
// "_isAccessible" that methods use, and the type is given through _fullName. Without a typeName
// the _type field is left unset, and the value is then boxed by what the field holds.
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

TEST(MethodDescriptorsTest, PropertyAndAttributeValues) {
  // The four fields cover the storage kinds a read must tell apart: integer, double, truth and
  // pointer.
  void *target = Zolv_allocObject(uniqueName("Valued").c_str());
  Zolv_setField_i64(target, "count", 300);
  Zolv_setField_double(target, "ratio", 2.5);
  Zolv_setField_i1(target, "flag", 1);
  Zolv_setField_ptr(target, "label", text("l"));
  struct Case {
    void *result;
    std::string expected;
  };
  // Formats a read value together with the class of its box, because the class is part of what is
  // tested. The getter has to fit the box: double for Double and Float, i1 for Boolean, and 64-bit
  // integer for whatever is left. Called with null it serves setValue, which returns nothing, by
  // showing just the pending error.
  const auto shown = [](void *value) -> std::string {
    if (hasPendingError()) return std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
    if (value == nullptr) return "null";
    const std::string simple = objectSimpleTypeName(value);
    if (simple == "String") return "String " + std::string(static_cast<const char *>(value));
    if (simple == "Double" || simple == "Float") return simple + " " + std::to_string(Zolv_getField_double(value, "_value"));
    if (simple == "Boolean") return simple + " " + std::to_string(Zolv_getField_i1(value, "_value"));
    return simple + " " + std::to_string(Zolv_getField_i64(value, "_value"));
  };
  struct Read {
    void *descriptor;
    void *target;
    bool attribute;
    const char *expected;
  };
  // The declared type decides the box: the same stored 300 reads as "Int 300" through an untyped
  // property and as "Long 300" through an attribute of type zolv.Long. Flags 1 allow a read even
  // without the access mark. A null property descriptor gives the same message as a null target.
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
  // The field was created as an integer, so the written 7.9 is cut to 7 and the field keeps its
  // kind.
  zolv_reflection_Property_setValue(memberDescriptor("zolv.reflection.Property", "count", true, 0), target, real(7.9));
  EXPECT_EQ(Zolv_getField_i64(target, "count"), 7);
  zolv_reflection_Property_setValue(memberDescriptor("zolv.reflection.Property", "count", false, 0), target, real(1.0));
  EXPECT_EQ(shown(nullptr), "TypeError: Property count is not accessible");
  // The refused write carried 1.0, so a field still holding 7 shows that access is checked before
  // anything is stored.
  EXPECT_EQ(Zolv_getField_i64(target, "count"), 7);
  clearPendingError();
  zolv_reflection_Property_setValue(nullptr, target, real(1.0));
  EXPECT_EQ(shown(nullptr), "TypeError: Property.setValue expects a non-null target");
  clearPendingError();
}

} // namespace
} // namespace zolv::runtime::testing
