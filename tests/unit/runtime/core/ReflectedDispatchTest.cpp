// Reflected method lookup and dispatch, and virtual resolution by signature,
// over types registered through the registration natives: overrides,
// overloads told apart by signature, variadic methods, the argument-count
// check of direct natives, cache hits and their invalidation, super-type
// cycles, and the value services reaching a class's own methods.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/invocation/VirtualResolution.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/values/StructuralHash.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/values/ValueEquality.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

// A direct native found by its owner and method name, as natives are bound.
extern "C" std::int64_t ZvDispatchNativeOwner_twice(void *, std::int64_t a, std::int64_t b) { return 2 * (a + b); }

namespace zolv::runtime::testing {
namespace {

// Argument count noted by the wrappers that go through noteList. A test sets it to -1 before a
// call, so -1 afterwards means that no such wrapper ran, while 0 means one ran with no arguments.
std::int64_t lastListSize = -1;

// A null list is noted as 0 without asking the library services for its size. The null result is
// ignored by the wrappers, which return their own text.
void *noteList(void *list) {
  lastListSize = list == nullptr ? 0 : libraryServices().listSize(list);
  return nullptr;
}
// Invoke wrappers take the receiver and the argument list. Each of these six returns a text of its
// own, so the text that comes back from a call tells which registration the lookup picked.
void *baseArea(void *, void *list) { noteList(list); return text("base"); }
void *subArea(void *, void *list) { noteList(list); return text("sub"); }
void *laterArea(void *, void *list) { noteList(list); return text("later"); }
void *fOfInt(void *, void *list) { noteList(list); return text("f(Int)"); }
void *fOfString(void *, void *list) { noteList(list); return text("f(String)"); }
void *allOf(void *, void *list) { noteList(list); return text("all"); }
void *pointText(void *, void *) { return text("P(1)"); }
// Answers true whatever the operands are, so a test can tell this call from a comparison of
// fields.
void *alwaysEqual(void *, void *) { return Zolv_boxBool(1); }
void *fixedHash(void *, void *) { return Zolv_boxIntegerAs(4242, "Long"); }
// Stand as direct addresses only: the tests compare these pointers and never call through them, so
// the missing parameters and results do not matter.
void directOne() {}
void directTwo() {}
void directThree() {}

struct Parameter {
  const char *name;
  const char *type;
};

// Registers a method of a type with its parameters, counts and addresses.
void defineMethod(const std::string &type, const char *name, const char *returnType, std::vector<Parameter> parameters,
                  std::int32_t minArity, std::int32_t maxArity, void *invoke, void *direct = nullptr,
                  std::int32_t flags = 0) {
  // The method comes first because the calls below find it by type and name. With overloads they
  // reach the one registered last, so one overload has to be completed here before the next is
  // begun; f(Int) and f(String) rely on that.
  Reflection_registerMethod(type.c_str(), name, returnType, flags);
  for (const Parameter &parameter : parameters)
    Reflection_registerMethodParameter(type.c_str(), name, parameter.name, parameter.type);
  // A maximum of -1 sets no upper bound: "all" with 1 and -1 accepts five arguments and refuses
  // none.
  Reflection_registerMethodArity(type.c_str(), name, minArity, maxArity);
  // A null address is not registered at all, which leaves the method without that entry. The
  // "twice" method below has neither and is reached through its exported symbol.
  if (invoke != nullptr) Reflection_registerMethodInvokeAddress(type.c_str(), name, invoke);
  if (direct != nullptr) Reflection_registerMethodDirectAddress(type.c_str(), name, direct);
}

// Two overloads, chosen by the pointer's type, bring invoke wrappers and direct functions to the
// untyped form that registration takes.
void *fn(void *(*function)(void *, void *)) { return reinterpret_cast<void *>(function); }
void *fn(void (*function)()) { return reinterpret_cast<void *>(function); }

// The text a dispatch's invoke wrapper returns; "<none>" when nothing is found.
std::string callText(void *receiver, const char *name, std::int32_t count, std::string_view signature,
                     void *list = nullptr) {
  // Resolves and invokes in one go, and turns each outcome into text so that a table can compare
  // it. The result is read as characters, so only methods whose wrapper returns text may be called
  // through here. The count selects the method, while the list is passed on as it is; the two need
  // not agree.
  ReflectedDispatch dispatch;
  if (!resolveReflectedDispatch(receiver, name, count, signature, dispatch, nullptr, false)) return "<none>";
  void *result = nullptr;
  std::string message;
  if (!invokeReflectedDispatch(receiver, dispatch, list, result, message)) return "<failed: " + message + ">";
  return result == nullptr ? "<null>" : std::string(static_cast<const char *>(result));
}

// Held as a string rather than a character so that it can be joined to string literals with +.
const std::string kSep(1, kSignatureSeparator);

TEST(ReflectedDispatchTest, OverridesOverloadsAndVariadics) {
  const std::string base = uniqueName("DispatchBase");
  const std::string sub = uniqueName("DispatchSub");
  Reflection_registerType(base.c_str(), base.c_str(), 0, nullptr);
  Reflection_registerType(sub.c_str(), sub.c_str(), 0, base.c_str());
  // Both types have an "area" of their own, while "f" and "all" exist on the base alone, so calls
  // on the sub object cover overriding as well as inheritance.
  defineMethod(base, "area", "String", {}, 0, 0, fn(baseArea));
  defineMethod(base, "f", "String", {{"x", "Int"}}, 1, 1, fn(fOfInt));
  defineMethod(base, "f", "String", {{"x", "String"}}, 1, 1, fn(fOfString));
  defineMethod(base, "all", "String", {{"items", "Int"}}, 1, -1, fn(allOf));
  defineMethod(sub, "area", "String", {}, 0, 0, fn(subArea));
  void *baseObject = Zolv_allocObject(base.c_str());
  void *subObject = Zolv_allocObject(sub.c_str());

  struct Case {
    void *receiver;
    const char *name;
    std::int32_t count;
    std::string signature;
    const char *expected;
  };
  // An empty signature leaves the choice to the count, and the first match in registration order
  // is taken: "f" with one argument gives f(Int). A given signature has to match after
  // normalisation, so " zolv.Int " finds f(Int) while "Double" finds nothing instead of falling
  // back to the count. Five arguments fit the open range of "all", but zero lies below its minimum
  // of 1. A null receiver resolves to nothing.
  const Case cases[] = {
      {subObject, "area", 0, "", "sub"},
      {baseObject, "area", 0, "", "base"},
      {subObject, "f", 1, "Int", "f(Int)"},
      {subObject, "f", 1, " zolv.Int ", "f(Int)"},
      {subObject, "f", 1, "String", "f(String)"},
      {subObject, "f", 1, "", "f(Int)"},
      {subObject, "f", 1, "Double", "<none>"},
      {subObject, "f", 2, "", "<none>"},
      {subObject, "all", 5, "", "all"},
      {subObject, "all", 0, "", "<none>"},
      {subObject, "missing", 0, "", "<none>"},
      {nullptr, "area", 0, "", "<none>"},
  };
  for (const Case &c : cases) EXPECT_EQ(callText(c.receiver, c.name, c.count, c.signature), c.expected) << c.name;

  // The class name handed back: the registered source form, else the simple name.
  ReflectedDispatch dispatch;
  std::string className;
  ASSERT_TRUE(resolveReflectedDispatch(subObject, "area", 0, "", dispatch, &className, false));
  EXPECT_EQ(className, sub);
  // Registering a display text does not drop the entry this thread cached in the call above, so
  // the next resolution is still a hit.
  Reflection_registerTypeDisplay(sub.c_str(), "pkg.Shown", "pkg.Shown");
  // A cache hit names the receiver's simple class name; the slow path the source form.
  ASSERT_TRUE(resolveReflectedDispatch(subObject, "area", 0, "", dispatch, &className, false));
  EXPECT_EQ(className, sub);
  // Emptying this thread's caches forces the slow path, which reads the display text.
  clearThreadDispatchCaches();
  ASSERT_TRUE(resolveReflectedDispatch(subObject, "area", 0, "", dispatch, &className, false));
  EXPECT_EQ(className, "pkg.Shown");
}

TEST(ReflectedDispatchTest, SignatureTextsNormaliseEachPiece) {
  // The record is built by hand and never registered, because the signature text depends on
  // nothing but its parameters.
  RuntimeMethodRecord method;
  // The blanks around Int have to disappear, since the text is compared below with one made from
  // the plain name.
  method.parameters = {{"a", "Bool", {}}, {"b", " Int ", {}}};
  const std::string two = methodSignatureText(method, 2);
  // A count beyond the declared parameters is filled up with Object: two parameters and a count of
  // 3 give the two-piece text, a separator and "Object".
  EXPECT_EQ(methodSignatureText(method, 3), two + kSep + "Object");
  // Zero and negative counts both give the empty text, which a lookup takes as no signature.
  EXPECT_EQ(methodSignatureText(method, 0), "");
  EXPECT_EQ(methodSignatureText(method, -1), "");
  // Both routes have to give the same text, one from a method's parameters and the other from a
  // caller's signature, or a lookup by signature would miss its method.
  EXPECT_EQ(normalizeSignatureText("Bool" + kSep + "Int"), two);
  EXPECT_EQ(normalizeSignatureText(""), "");
  // Leading empty pieces leave no separator.
  EXPECT_EQ(normalizeSignatureText(kSep + kSep + "Bool"), normalizeSignatureTypeName("Boolean"));
}

TEST(ReflectedDispatchTest, RegistrationChangesInvalidateTheCaches) {
  const std::string base = uniqueName("CacheBase");
  const std::string sub = uniqueName("CacheSub");
  Reflection_registerType(base.c_str(), base.c_str(), 0, nullptr);
  Reflection_registerType(sub.c_str(), sub.c_str(), 0, base.c_str());
  defineMethod(base, "area", "String", {}, 0, 0, fn(baseArea));
  void *subObject = Zolv_allocObject(sub.c_str());
  // This call puts the inherited method into the cache. Without it the checks below would pass
  // even if registrations left old entries in place.
  EXPECT_EQ(callText(subObject, "area", 0, ""), "base");
  // Read before the override is registered, as the counter is shared and its absolute value says
  // nothing here.
  const std::uint64_t before = registryGeneration();
  defineMethod(sub, "area", "String", {}, 0, 0, fn(subArea));
  EXPECT_GT(registryGeneration(), before);
  // The entry cached for the sub type still names the base method, so it must be given up and the
  // walk repeated from the sub type.
  EXPECT_EQ(callText(subObject, "area", 0, ""), "sub");
  // Of two own methods with the same key the later one stays.
  defineMethod(sub, "area", "String", {}, 0, 0, fn(laterArea));
  // The second definition adds a record instead of replacing the first, so this also shows which
  // of the two wins.
  EXPECT_EQ(callText(subObject, "area", 0, ""), "later");
}

TEST(ReflectedDispatchTest, SuperTypeCyclesEndTheWalk) {
  const std::string a = uniqueName("CycleA");
  const std::string b = uniqueName("CycleB");
  // The super type is given as a name and need not be registered yet, which is what makes it
  // possible to close the cycle a, b, a.
  Reflection_registerType(a.c_str(), a.c_str(), 0, b.c_str());
  Reflection_registerType(b.c_str(), b.c_str(), 0, a.c_str());
  defineMethod(b, "area", "String", {}, 0, 0, fn(baseArea));
  defineMethod(b, "all", "String", {}, 0, -1, fn(allOf));
  void *object = Zolv_allocObject(a.c_str());
  // Found one step up, on b, before the walk comes round to a again.
  EXPECT_EQ(callText(object, "area", 0, ""), "base");
  EXPECT_EQ(callText(object, "all", 2, ""), "all");
  // A name found nowhere makes the walk go through a and b and back to a; it has to stop there or
  // this call would not return. The same holds with a signature.
  EXPECT_EQ(callText(object, "missing", 0, ""), "<none>");
  EXPECT_EQ(callText(object, "missing", 1, "Int"), "<none>");
  // Resolution of direct addresses is put through the same cycle and has to end with null.
  EXPECT_EQ(Zolv_resolveVirtualMethodSig(object, "missing", "", 0), nullptr);
}

TEST(ReflectedDispatchTest, DirectNativesCheckAndConvertTheirArguments) {
  // The name is fixed rather than unique because the native's symbol is the owner, an underscore
  // and the method name: ZvDispatchNativeOwner_twice. Another owner name would leave the method
  // without an entry.
  const std::string owner = "ZvDispatchNativeOwner";
  Reflection_registerType(owner.c_str(), owner.c_str(), 0, nullptr);
  defineMethod(owner, "twice", "Int", {{"a", "Int"}, {"b", "Int"}}, 2, 2, nullptr, nullptr, 0x80);
  const std::string wrapped = uniqueName("WrappedOwner");
  Reflection_registerType(wrapped.c_str(), wrapped.c_str(), 0, nullptr);
  // Has an invoke wrapper, to set its unchecked call against the checked one of "twice".
  defineMethod(wrapped, "pair", "String", {{"a", "Int"}, {"b", "Int"}}, 2, 2, fn(allOf));
  void *object = Zolv_allocObject(owner.c_str());

  ReflectedDispatch dispatch;
  // Resolved once and reused for the calls below, so these test the invocation alone.
  ASSERT_TRUE(resolveReflectedDispatch(object, "twice", 2, "", dispatch, nullptr, false));
  EXPECT_EQ(dispatch.kind, 2);
  // The entry is the exported function itself, so the invocation has to unbox the arguments and
  // box the result.
  EXPECT_EQ(dispatch.entry, reinterpret_cast<void *>(&ZvDispatchNativeOwner_twice));

  struct Case {
    void *arguments;
    bool succeeds;
    std::int64_t result;
    const char *error; // the TypeError raised, when the call fails
  };
  // Traced through twice, 3 and 4 give 2 * (3 + 4) = 14. The real 2.9 is cut to 2 and the Long 1
  // is accepted, giving 2 * (2 + 1) = 6. Three arguments fail on the count, and the text fails on
  // its type, with arguments numbered from 1 in the message.
  const Case cases[] = {
      {list("ArrayList", {boxed("Int", 3), boxed("Int", 4)}), true, 14, nullptr},
      {list("ArrayList", {real(2.9), boxed("Long", 1)}), true, 6, nullptr},
      {list("ArrayList", {boxed("Int", 1), boxed("Int", 2), boxed("Int", 3)}), false, 0,
       "method twice expects 2 arguments (got 3)"},
      {list("ArrayList", {text("x"), boxed("Int", 2)}), false, 0, "argument 1 of twice must be a Int"},
  };
  for (const Case &c : cases) {
    // An error left by the previous row would stop this call before it reached its arguments.
    clearPendingError();
    void *result = nullptr;
    // Starts with a text so that the emptiness check below shows the call cleared it.
    std::string message = "unset";
    const bool called = invokeReflectedDispatch(object, dispatch, c.arguments, result, message);
    ASSERT_EQ(called, c.succeeds) << message;
    if (c.succeeds) {
      // The native returns a bare integer; the declared return type Int decides the box it comes
      // back in.
      EXPECT_EQ(Zolv_getField_i64(result, "_value"), c.result);
      EXPECT_EQ(objectSimpleTypeName(result), "Int");
    } else {
      // Argument errors are left as the pending error and not repeated in the message.
      EXPECT_TRUE(message.empty());
      EXPECT_STREQ(Zolv_lastErrorTypeName(), "TypeError");
      EXPECT_STREQ(Zolv_lastErrorMessage(), c.error);
    }
  }
  clearPendingError();

  // A pending error calls nothing and hands its message back.
  Zolv_raise("Exception", "already failing");
  void *result = nullptr;
  std::string message;
  // The null list would also fail the count check of "twice"; getting the earlier error's message
  // shows that the pending error is looked at first.
  EXPECT_FALSE(invokeReflectedDispatch(object, dispatch, nullptr, result, message));
  EXPECT_EQ(message, "already failing");
  clearPendingError();

  // An invoke wrapper receives the whole list unchecked.
  lastListSize = -1;
  void *wrappedObject = Zolv_allocObject(wrapped.c_str());
  // The count of 2 finds "pair", but the list holds three elements and the last is a text. All
  // three reach the wrapper, where a direct native would have raised a TypeError.
  EXPECT_EQ(callText(wrappedObject, "pair", 2, "", list("ArrayList", {boxed("Int", 1), boxed("Int", 2), text("z")})),
            "all");
  EXPECT_EQ(lastListSize, 3);

  // Indexes that no longer name a record.
  ReflectedDispatch stale = dispatch;
  // The owner has a single method, so index 99 lies past its end while the type index is still
  // good.
  stale.methodIndex = 99;
  EXPECT_FALSE(invokeReflectedDispatch(object, stale, nullptr, result, message));
  EXPECT_EQ(message, "invalid reflected dispatch method");
  // The method index is still 99 here, so the owner message shows that the type index is checked
  // first.
  stale.typeIndex = 1u << 30;
  EXPECT_FALSE(invokeReflectedDispatch(object, stale, nullptr, result, message));
  EXPECT_EQ(message, "invalid reflected dispatch owner");
}

TEST(ReflectedDispatchTest, TextReceiversResolveThroughString) {
  bool registered = false;
  {
    // The lock covers the lookup alone and is released before the registration natives run.
    RegistryLock lock;
    registered = findRuntimeTypeByName("String") != nullptr;
  }
  // Registered only when absent, because registering a known type again empties its method list.
  if (!registered) Reflection_registerType("String", "zolv.String", 0, nullptr);
  defineMethod("String", "zvDispatchShout", "String", {}, 0, 0, fn(subArea));
  // The receiver is a runtime text and not an allocated object, and its methods are looked up
  // under the type name String.
  EXPECT_EQ(callText(text("hello"), "zvDispatchShout", 0, ""), "sub");
}

TEST(ReflectedDispatchTest, ValueServicesReachTheClassMethods) {
  const std::string point = uniqueName("DispatchPoint");
  Reflection_registerType(point.c_str(), point.c_str(), 0, nullptr);
  defineMethod(point, "toString", "String", {}, 0, 0, fn(pointText));
  defineMethod(point, "operator==", "Boolean", {{"other", point.c_str()}}, 1, 1, fn(alwaysEqual));
  defineMethod(point, "hash", "Long", {}, 0, 0, fn(fixedHash));
  // The two points differ in x, 1 against 2, so a comparison by fields would say unequal. A true
  // answer can only come from the registered operator==.
  void *first = object(point.c_str(), {{"x", 1}});
  void *second = object(point.c_str(), {{"x", 2}});
  EXPECT_STREQ(Zolv_objectToString(first), "P(1)");
  bool equal = false;
  // The return value tells whether an answer was reached; the answer itself is in the last
  // argument.
  ASSERT_TRUE(runtimeValuesEqual(first, second, equal));
  EXPECT_TRUE(equal);
  std::int64_t hash = 0;
  ASSERT_TRUE(runtimeValueHashCode(first, hash));
  // The wrapper returns a boxed Long, and the service hands back its plain value.
  EXPECT_EQ(hash, 4242);
}

TEST(VirtualResolutionTest, DirectAddressesOfOverridesAndInheritedMethods) {
  const std::string base = uniqueName("VirtualBase");
  const std::string heir = uniqueName("VirtualHeir");
  const std::string over = uniqueName("VirtualOver");
  Reflection_registerType(base.c_str(), base.c_str(), 0, nullptr);
  Reflection_registerType(heir.c_str(), heir.c_str(), 0, base.c_str());
  Reflection_registerType(over.c_str(), over.c_str(), 0, base.c_str());
  defineMethod(base, "area", "Double", {}, 0, 0, fn(baseArea), fn(directOne));
  defineMethod(base, "scale", "Double", {{"by", "Int"}}, 1, 1, fn(baseArea), fn(directOne));
  // Has an invoke wrapper but no direct address, so it can be found and still has nothing to offer
  // a direct call.
  defineMethod(base, "wrapperOnly", "Double", {}, 0, 0, fn(baseArea));
  defineMethod(over, "area", "Double", {}, 0, 0, fn(subArea), fn(directTwo));
  void *heirObject = Zolv_allocObject(heir.c_str());
  void *overObject = Zolv_allocObject(over.c_str());
  // Two arrays with equal text but different addresses. The literal resolver works from the
  // address of the name, so the second acts as another call site asking for the same method.
  static const char kArea[] = "area";
  static const char kAreaAgain[] = "area";
  static const char kEmpty[] = "";

  // A null signature and an empty one both mean that no signature is given.
  EXPECT_EQ(Zolv_resolveVirtualMethodSig(heirObject, "area", nullptr, 0), fn(directOne));
  EXPECT_EQ(Zolv_resolveVirtualMethodSig(overObject, "area", "", 0), fn(directTwo));
  EXPECT_EQ(Zolv_resolveVirtualMethodSig(overObject, "scale", "Int", 1), fn(directOne));
  EXPECT_EQ(Zolv_resolveVirtualMethodSig(overObject, "wrapperOnly", nullptr, 0), nullptr);
  EXPECT_EQ(Zolv_resolveVirtualMethodSig(overObject, "area", "", -1), nullptr);
  // One past the largest 32-bit count. Narrowed to 32 bits it would turn negative, so it is
  // refused before it can match anything.
  EXPECT_EQ(Zolv_resolveVirtualMethodSig(overObject, "area", "", 2147483648LL), nullptr);
  EXPECT_EQ(Zolv_resolveVirtualMethodSig(nullptr, "area", "", 0), nullptr);
  EXPECT_EQ(Zolv_resolveVirtualMethodLiteralSig(overObject, kArea, kEmpty, 0), fn(directTwo));
  EXPECT_EQ(Zolv_resolveVirtualMethodLiteralSig(overObject, kAreaAgain, kEmpty, 0), fn(directTwo));
  // The same name and signature constants as for the other object, but another receiver type: the
  // cached target must not be shared between types.
  EXPECT_EQ(Zolv_resolveVirtualMethodLiteralSig(heirObject, kArea, kEmpty, 0), fn(directOne));

  // A hit answers from the caches without looking at the records; a
  // registration change makes every entry stale.
  {
    RegistryLock lock;
    RuntimeTypeRecord *record = findRuntimeTypeByName(over);
    ASSERT_NE(record, nullptr);
    // Writes to the record directly, so the generation does not move and the caches cannot notice.
    // Index 0 is "area", the only method of this type.
    record->methods[0].directAddress = fn(directThree);
  }
  EXPECT_EQ(Zolv_resolveVirtualMethodLiteralSig(overObject, kArea, kEmpty, 0), fn(directTwo));
  EXPECT_EQ(Zolv_resolveVirtualMethodSig(overObject, "area", "", 0), fn(directTwo));
  {
    RegistryLock lock;
    invalidateMemberCachesNow();
  }
  // The same call as before the invalidation now reads the changed record.
  EXPECT_EQ(Zolv_resolveVirtualMethodLiteralSig(overObject, kArea, kEmpty, 0), fn(directThree));

  // A later override registered for the heir is found at the cached site.
  defineMethod(heir, "area", "Double", {}, 0, 0, fn(subArea), fn(directTwo));
  // This site has already answered directOne for the heir, through inheritance; the new
  // registration has to make that entry stale.
  EXPECT_EQ(Zolv_resolveVirtualMethodLiteralSig(heirObject, kArea, kEmpty, 0), fn(directTwo));
  clearThreadDispatchCaches();
  // Resolved afresh, the answer has to equal the one given before the caches were emptied.
  EXPECT_EQ(Zolv_resolveVirtualMethodLiteralSig(heirObject, kArea, kEmpty, 0), fn(directTwo));
}

TEST(VirtualResolutionTest, NearbyNameConstantsTakeSlotsOfTheirOwn) {
  // The method names of one module are constants a few bytes apart; calls
  // of one loop must not evict each other's cached targets.
  static const char kNames[] = "lock\0unlock\0get\0set\0";
  static const char kSignature[] = "";
  using virtual_detail::virtualTargetSlot;
  // The names start at offsets 0, 5, 12 and 16. The other three arguments stay equal within a
  // pair, so the distance of 5 or 4 bytes alone has to separate the slots.
  EXPECT_NE(virtualTargetSlot(7, kNames, kSignature, 0), virtualTargetSlot(7, kNames + 5, kSignature, 0));
  EXPECT_NE(virtualTargetSlot(7, kNames + 12, kSignature, 0), virtualTargetSlot(7, kNames + 16, kSignature, 0));
  // Any 64 consecutive name addresses fill the 64 slots one each.
  alignas(64) static char window[2 * virtual_detail::kVirtualTargetSlots];
  // One run starts at the aligned address and one at an odd offset. The highest address used is 13
  // + 63 = 76, inside the 128 bytes of the window.
  for (std::size_t start : {std::size_t{0}, std::size_t{13}}) {
    std::vector<bool> taken(virtual_detail::kVirtualTargetSlots, false);
    for (std::size_t offset = 0; offset < virtual_detail::kVirtualTargetSlots; ++offset) {
      const std::size_t slot = virtualTargetSlot(3, window + start + offset, kSignature, 2);
      // Asserted rather than expected, because the slot indexes the vector on the next line.
      ASSERT_LT(slot, virtual_detail::kVirtualTargetSlots);
      EXPECT_FALSE(taken[slot]) << "offset " << offset << " from " << start;
      taken[slot] = true;
    }
  }
}

TEST(VirtualResolutionTest, ResultCheckedAddressesNeedTheCallSitesResultKind) {
  // "get" is declared to return Object by the base; one override returns an
  // Int (read in i64), another a String (a pointer), a third a Double.
  const std::string base = uniqueName("ResultBase");
  const std::string ints = uniqueName("ResultInts");
  const std::string texts = uniqueName("ResultTexts");
  const std::string reals = uniqueName("ResultReals");
  Reflection_registerType(base.c_str(), base.c_str(), 0, nullptr);
  for (const std::string *type : {&ints, &texts, &reals})
    Reflection_registerType(type->c_str(), type->c_str(), 0, base.c_str());
  defineMethod(base, "get", "Object", {}, 0, 0, fn(baseArea), fn(directOne));
  // The package prefix must not hide that this is an Int, whose result is read as i64.
  defineMethod(ints, "get", "zolv.Int", {}, 0, 0, fn(subArea), fn(directTwo));
  defineMethod(texts, "get", "String", {}, 0, 0, fn(subArea), fn(directThree));
  // The same address as for the text type, so the differing answers for the two come from the
  // declared return type alone.
  defineMethod(reals, "get", "Double", {}, 0, 0, fn(subArea), fn(directThree));
  static const char kGet[] = "get";
  static const char kEmpty[] = "";
  struct Case {
    const std::string *type;
    std::int64_t kind;  // 0 none, 1 i64, 2 double, 3 i1, 4 pointer
    void *expected;
  };
  // The right address is withheld when the site would read the result in another way: the Int
  // override answers kind 1 and gives null for kind 4. Kinds 5 and -1 lie outside the known ones
  // and match nothing.
  const Case cases[] = {
      {&base, 4, fn(directOne)},  {&base, 1, nullptr},        {&ints, 1, fn(directTwo)}, {&ints, 4, nullptr},
      {&texts, 4, fn(directThree)}, {&texts, 1, nullptr},     {&reals, 2, fn(directThree)}, {&reals, 4, nullptr},
      {&ints, 5, nullptr},        {&ints, -1, nullptr},
  };
  for (int round = 0; round < 2; ++round) {  // the second round answers from the cache
    for (const Case &c : cases) {
      void *receiver = Zolv_allocObject(c.type->c_str());
      // The name and signature constants are the same in all rows, so in the second round a cached
      // answer for one type and kind must not serve another.
      EXPECT_EQ(Zolv_resolveVirtualMethodResultSig(receiver, kGet, kEmpty, 0, c.kind), c.expected)
          << *c.type << " kind " << c.kind << " round " << round;
    }
  }
  EXPECT_EQ(Zolv_resolveVirtualMethodResultSig(nullptr, kGet, kEmpty, 0, 4), nullptr);
}

} // namespace
} // namespace zolv::runtime::testing
