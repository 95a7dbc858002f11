// The reflective invocation natives over types registered through the
// registration natives: the order of their checks and the error each leaves,
// the indexer of built-in lists taken without a registry lookup, the first
// error winning, and the call site pushed for a call of an invocable value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// Set to -1 before a call that must not run its method; countArguments overwrites it with 0 or
// more.
std::int64_t seenCount = -1;
// Meaningful only while seenCallSiteStackEmpty is false; otherwise it still holds the value of an
// earlier call.
SourceLocation seenCallSite;
bool seenCallSiteStackEmpty = false;

// The count comes back as text and is also kept in seenCount, which still tells whether the method
// ran when an error hides the result.
void *countArguments(void *, void *list) {
  seenCount = list == nullptr ? 0 : libraryServices().listSize(list);
  return text(("count " + std::to_string(seenCount)).c_str());
}
void *noteCallSite(void *, void *) {
  // Asked first, since there is no top record to read on an empty stack. The record is copied
  // because it is popped once the call returns.
  seenCallSiteStackEmpty = callSiteStackEmpty();
  if (!seenCallSiteStackEmpty) seenCallSite = topCallSite();
  return text("noted");
}
// Returns null as a failing method does, leaving the error to be found as pending.
void *raiseInside(void *, void *) {
  Zolv_raise("ValueError", "raised inside");
  return nullptr;
}

void *wrapper(void *(*function)(void *, void *)) { return reinterpret_cast<void *>(function); }

// Parameters are named p0, p1 and so on, because these tests tell overloads apart by type and
// count. A method may be given an address, only the name of a wrapper symbol, or neither.
void defineMethod(const std::string &type, const char *name, std::vector<const char *> parameterTypes,
                  std::int32_t minArity, std::int32_t maxArity, void *invoke, const char *invokeSymbol = nullptr) {
  Reflection_registerMethod(type.c_str(), name, "String", 0);
  int index = 0;
  for (const char *parameterType : parameterTypes) {
    const std::string parameter = "p" + std::to_string(index++);
    Reflection_registerMethodParameter(type.c_str(), name, parameter.c_str(), parameterType);
  }
  Reflection_registerMethodArity(type.c_str(), name, minArity, maxArity);
  if (invoke != nullptr) Reflection_registerMethodInvokeAddress(type.c_str(), name, invoke);
  if (invokeSymbol != nullptr) Reflection_registerMethodInvokeSymbol(type.c_str(), name, invokeSymbol);
}

// A pending error outranks the result, so whatever an invocation returns beside an error is not
// looked at. The error stays pending, and the caller has to clear it before the next call.
std::string resultText(void *result) {
  if (hasPendingError()) return std::string("<") + Zolv_lastErrorTypeName() + ": " + Zolv_lastErrorMessage() + ">";
  return result == nullptr ? "<null>" : std::string(static_cast<const char *>(result));
}

TEST(ReflectiveInvocationTest, ChecksInOrderAndTheirErrors) {
  const std::string type = uniqueName("Invoked");
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  defineMethod(type, "count", {}, 0, 0, wrapper(countArguments));
  defineMethod(type, "count", {"Int", "Int"}, 2, 2, wrapper(countArguments));
  // The symbol is a name with no function behind it, so resolution fails and the error can quote
  // the name. "bare" has no symbol either, and its error shows a made-up "<direct:bare>" instead.
  defineMethod(type, "symbolOnly", {}, 0, 0, nullptr, "__zolv_invoke_symbolOnly");
  defineMethod(type, "bare", {}, 0, 0, nullptr);
  defineMethod(type, "fails", {}, 0, 0, wrapper(raiseInside));
  void *receiver = Zolv_allocObject(type.c_str());
  void *two = list("ArrayList", {boxed("Int", 1), boxed("Int", 2)});

  struct Case {
    void *target;
    const char *name;
    void *arguments;
    std::string expected;
  };
  // The row with both target and name null reports the target, which fixes the order of the two
  // checks. One argument fits neither overload of "count", and that is reported as an unknown
  // method rather than as a wrong count.
  const Case cases[] = {
      {nullptr, "count", nullptr, "<TypeError: Invalid reflected method invocation: null target>"},
      {receiver, nullptr, nullptr, "<TypeError: Invalid reflected method invocation: null method name>"},
      {nullptr, nullptr, nullptr, "<TypeError: Invalid reflected method invocation: null target>"},
      // A null list counts as no arguments; the count picks the overload.
      {receiver, "count", nullptr, "count 0"},
      {receiver, "count", list("ArrayList", {}), "count 0"},
      {receiver, "count", two, "count 2"},
      {receiver, "count", list("ArrayList", {boxed("Int", 1)}), "<TypeError: Unknown method " + type + ".count>"},
      {receiver, "missing", nullptr, "<TypeError: Unknown method " + type + ".missing>"},
      // A method that exists without a callable entry.
      {receiver, "symbolOnly", nullptr, "<Exception: Unresolved reflected method wrapper: __zolv_invoke_symbolOnly>"},
      {receiver, "bare", nullptr, "<Exception: Unresolved reflected method wrapper: <direct:bare>>"},
      // An error raised by the called method comes back unchanged.
      {receiver, "fails", nullptr, "<ValueError: raised inside>"},
  };
  // Each row runs through both natives; a null signature has to act just like the native that
  // takes none.
  for (const Case &c : cases) {
    clearPendingError();
    EXPECT_EQ(resultText(Zolv_invokeReflectedMethod(c.target, c.name, c.arguments)), c.expected)
        << (c.name == nullptr ? "(null)" : c.name);
    // The error of the first call would otherwise win over that of the second.
    clearPendingError();
    EXPECT_EQ(resultText(Zolv_invokeReflectedMethodSig(c.target, c.name, nullptr, c.arguments)), c.expected);
  }
  clearPendingError();

  // A signature picks among overloads of one count.
  defineMethod(type, "pick", {"Int"}, 1, 1, wrapper(countArguments));
  defineMethod(type, "pick", {"String"}, 1, 1, wrapper(noteCallSite));
  void *one = list("ArrayList", {text("x")});
  EXPECT_EQ(resultText(Zolv_invokeReflectedMethodSig(receiver, "pick", "String", one)), "noted");
  // The argument is a text, yet the Int overload runs: the signature alone selects the method and
  // an invoke wrapper's arguments are not checked against it.
  EXPECT_EQ(resultText(Zolv_invokeReflectedMethodSig(receiver, "pick", "Int", one)), "count 1");
  EXPECT_EQ(resultText(Zolv_invokeReflectedMethodSig(receiver, "pick", "Double", one)),
            "<TypeError: Unknown method " + type + ".pick>");
  clearPendingError();

  // A pending error runs nothing and stays the error.
  Zolv_raise("Exception", "already failing");
  seenCount = -1;
  EXPECT_EQ(resultText(Zolv_invokeReflectedMethod(receiver, "count", nullptr)), "<Exception: already failing>");
  // A null target would raise a TypeError of its own, but the earlier error has to stay.
  EXPECT_EQ(resultText(Zolv_invokeReflectedMethod(nullptr, "count", nullptr)), "<Exception: already failing>");
  // Still -1, so the method itself was not run.
  EXPECT_EQ(seenCount, -1);
  clearPendingError();

  // A generic instance is named by its display text.
  Reflection_registerTypeDisplay(type.c_str(), "Box<Int>", "Box<Int>");
  EXPECT_EQ(resultText(Zolv_invokeReflectedMethod(receiver, "nothing", nullptr)),
            "<TypeError: Unknown method Box<Int>.nothing>");
  clearPendingError();
}

TEST(ReflectiveInvocationTest, ListIndexerWithoutRegistryLookup) {
  void *elements = list("ArrayList", {text("a"), text("b"), text("c")});
  void *index = list("ArrayList", {boxed("Int", 2)});
  clearPendingError();
  EXPECT_EQ(resultText(Zolv_invokeReflectedMethodSig(elements, "operator[]", nullptr, index)), "c");
  // A null index element is read as 0 and gives the first element.
  EXPECT_EQ(resultText(Zolv_invokeReflectedMethodSig(elements, "operator[]", nullptr, list("ArrayList", {nullptr}))),
            "a");
  // Without a signature text the call goes through the registry, where the
  // test's list class has no methods.
  EXPECT_EQ(resultText(Zolv_invokeReflectedMethod(elements, "operator[]", index)),
            "<TypeError: Unknown method ArrayList.operator[]>");
  clearPendingError();

  struct Case {
    const char *className;
    std::int32_t kind;
  };
  // Package prefix and type arguments are dropped before the name is compared, so
  // "zolv.collections.ArrayList<Int>" counts as ArrayList. What is left has to match as a whole:
  // "ArrayListView" and "Arrays" only begin like known names and give -1.
  const Case cases[] = {
      {"ArrayList", 0},          {"zolv.collections.ArrayList<Int>", 0}, {"ArrayListSync", 0},
      {"LinkedList", 0},         {"LinkedListSync", 0},                  {"Generator<String>", 0},
      {"ImmutableList<Int>", 1}, {"Int[]", 2},                           {"zolv.collections.Array<Int>", 2},
      {"ArraySync", 2},          {"IntArray", 2},                        {"Tuple", 3},
      {"Map<Int, Int>", -1},     {"ArrayListView", -1},                  {"Arrays", -1},
      {"", -1},                  {"pkg.Tuple2", -1},
  };
  for (const Case &c : cases) EXPECT_EQ(directIndexerKind(c.className), c.kind) << c.className;
}

TEST(ReflectiveInvocationTest, CallSiteOfAnInvocableCall) {
  const std::string type = uniqueName("Invocable");
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  defineMethod(type, "note", {}, 0, 0, wrapper(noteCallSite));
  void *receiver = Zolv_allocObject(type.c_str());
  // The checks below read the stack from inside the call, so it has to be empty at the start.
  ASSERT_TRUE(callSiteStackEmpty());
  clearPendingError();

  // Without a path, given empty here and null below, no call site is pushed, whatever the line and
  // column are.
  EXPECT_EQ(resultText(Zolv_invokeReflectedMethodAt(receiver, "note", nullptr, "", 3, 4)), "noted");
  EXPECT_TRUE(seenCallSiteStackEmpty);
  EXPECT_EQ(resultText(Zolv_invokeReflectedMethodAt(receiver, "note", nullptr, nullptr, 3, 4)), "noted");
  EXPECT_TRUE(seenCallSiteStackEmpty);

  EXPECT_EQ(resultText(Zolv_invokeReflectedMethodAt(receiver, "note", nullptr, "/no/such/dir/../calls.zv", 7,
                                                    (std::int64_t{1} << 32) + 9)),
            "noted");
  ASSERT_FALSE(seenCallSiteStackEmpty);
  // The path is shortened as text, "dir/.." falling away, although no such directory exists.
  EXPECT_EQ(seenCallSite.path, "/no/such/calls.zv");
  EXPECT_EQ(seenCallSite.line, 7);
  // The column keeps its low 32 bits, so 2^32 + 9 arrives as 9.
  EXPECT_EQ(seenCallSite.column, 9);
  EXPECT_EQ(seenCallSite.functionName, "");
  // The record seen inside the call is gone again once it has returned.
  EXPECT_TRUE(callSiteStackEmpty());

  // A failed call pops its record too.
  EXPECT_EQ(resultText(Zolv_invokeReflectedMethodAt(receiver, "gone", nullptr, "calls.zv", 1, 1)),
            "<TypeError: Unknown method " + type + ".gone>");
  EXPECT_TRUE(callSiteStackEmpty());
  clearPendingError();
}

} // namespace
} // namespace zolv::runtime::testing
