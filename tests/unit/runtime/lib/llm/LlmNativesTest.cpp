// The model-client natives over classes registered as compiled code
// registers them: handles and their texts, tool names bound and bound again,
// the errors of unknown tools and handles, annotation argument values, a
// stored object that lives on after collections, a tool that runs another,
// and completion dispatch through an exported entry or reflection.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/lib/llm/LlmNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

// Dispatch entries as the compiler exports them for a class's "complete".
extern "C" [[gnu::visibility("default")]] void *__zolv_dyninvoke_LlmEntrySession_complete(void *, void *arguments) {
  // The size of the argument list is part of the answer, so "entry 1" also shows that the single
  // request arrived wrapped in a list.
  return zolv::runtime::newRuntimeString("entry " + std::to_string(zolv::runtime::libraryServices().listSize(arguments)));
}
// The test registers this class as llmpkg.LlmGenericSession but exports the simple name alone, so
// the lookup by full name finds nothing and has to fall back to this entry.
extern "C" [[gnu::visibility("default")]] void *__zolv_dyninvoke_LlmGenericSession_complete(void *, void *) {
  return zolv::runtime::newRuntimeString(std::string_view("simple-name entry"));
}
// LlmBothSession has an entry under each of its two names, with different texts, so the answer
// tells which name was tried first.
extern "C" [[gnu::visibility("default")]] void *__zolv_dyninvoke_llmpkg_LlmBothSession_complete(void *, void *) {
  return zolv::runtime::newRuntimeString(std::string_view("full-name entry"));
}
// No row expects this text: seeing it means that the simple name was preferred to the full one.
extern "C" [[gnu::visibility("default")]] void *__zolv_dyninvoke_LlmBothSession_complete(void *, void *) {
  return zolv::runtime::newRuntimeString(std::string_view("simple-name entry of the other"));
}

namespace zolv::runtime::testing {
namespace {

using zolv::runtime::llm::completeEntryCandidates;
using zolv::runtime::llm::parseHandleText;

// Folds the three outcomes into one text: an error as "<Type: message>", null as "<null>", else
// the string itself. The error is looked at first and taken, so a result that comes along with an
// error is not shown, and the next call starts without one.
std::string resultText(void *result) {
  const std::string error = takeError();
  if (!error.empty()) return "<" + error + ">";
  return result == nullptr ? "<null>" : static_cast<const char *>(result);
}

// A registered class whose methods answer by a C++ wrapper.
void defineMethod(const std::string &type, const char *name, std::vector<const char *> parameters,
                  void *(*invoke)(void *, void *)) {
  // The method is registered before its parameters, arity and address, since those calls refer to
  // it by type and name.
  Reflection_registerMethod(type.c_str(), name, "String", 0);
  for (const char *parameter : parameters) Reflection_registerMethodParameter(type.c_str(), name, parameter, "String");
  const auto count = static_cast<std::int32_t>(parameters.size());
  Reflection_registerMethodArity(type.c_str(), name, count, count);
  // The cast drops the function's type, so the compiler checks nothing from here on. The signature
  // of defineMethod's last parameter is what holds every wrapper to (self, arguments).
  Reflection_registerMethodInvokeAddress(type.c_str(), name, reinterpret_cast<void *>(invoke));
}

// Reads the first list element as text; a null element becomes an empty text, so the wrappers can
// join it without a check of their own.
std::string firstArgument(void *arguments) {
  void *value = libraryServices().listElement(arguments, 0);
  return value == nullptr ? "" : static_cast<const char *>(value);
}

// The answer joins the receiver's name with the argument, so it proves both which object ran and
// what it was given: Ada with "you" gives "Ada greets you". An object without a name shows as "?".
void *greet(void *self, void *arguments) {
  const std::string name = Zolv_getField_ptr(self, "name") == nullptr
                               ? "?"
                               : static_cast<const char *>(Zolv_getField_ptr(self, "name"));
  return text((name + " greets " + firstArgument(arguments)).c_str());
}
// Leaves the receiver out of its answer; the prefix alone tells this method from greet after a
// name is bound again.
void *shout(void *, void *arguments) { return text(("SHOUT " + firstArgument(arguments)).c_str()); }
// The raise returns to this function, which then answers null. If the error were lost on its way
// to the caller, resultText would show "<null>" instead of the ValueException.
void *fail(void *, void *) {
  Zolv_raise("ValueException", "tool failed");
  return nullptr;
}

// The class is registered once, by the initializer of a function-local static, and later calls get
// the same name back. C++ runs such an initializer once even when threads race for it, which
// matters because storeWatchedTool comes here from other threads.
std::string toolType() {
  static const std::string type = [] {
    const std::string name = uniqueName("LlmTools");
    Reflection_registerType(name.c_str(), name.c_str(), 0, nullptr);
    defineMethod(name, "greet", {"who"}, greet);
    defineMethod(name, "shout", {"what"}, shout);
    defineMethod(name, "fail", {}, fail);
    return name;
  }();
  return type;
}

void *newTool(const char *name) {
  void *tool = Zolv_allocObject(toolType().c_str());
  Zolv_setField_ptr(tool, "name", text(name));
  return tool;
}

void *oneArgument(const char *value) { return zolv_collections_ArrayList_literal1(text(value)); }

TEST(LlmHandles, HandleTexts) {
  // Leading blanks are skipped, then one sign and decimal digits are read up to the first other
  // character: "0x10" stops at the x and gives 0, "007" gives 7, "- 3" has no digit right after
  // its sign and gives 0. A number outside the 64-bit range gives 0 and is not clamped, as the
  // rows on both sides of each limit show.
  const std::pair<const char *, std::int64_t> cases[] = {
      {" 42abc", 42},
      {"abc", 0},
      {"99999999999999999999", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", 0},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775809", 0},
      {"\t\n -17 apples", -17},
      {"+5", 5},
      {"", 0},
      {"-", 0},
      {"- 3", 0},
      {"0x10", 0},
      {"007", 7},
  };
  for (const auto &[value, expected] : cases) EXPECT_EQ(parseHandleText(value), expected) << value;
}

TEST(LlmHandles, CoercedValues) {
  struct Case {
    void *value;
    std::int64_t expected;
  };
  // Text goes by the rules of parseHandleText. A box that is read by its text follows them too:
  // 2.75 reads as "2.75", stops at the point and gives 2.
  const Case cases[] = {
      {nullptr, 0},
      {text(" 42abc"), 42},
      {text("letters"), 0},
      {text("99999999999999999999"), 0},
      {boxedAs("Long", 7), 7},
      {boxedInt(-3), -3},
      // Other boxes by their text.
      {boxedDouble(2.75), 2},
      {boxedAs("Short", 12), 12},
  };
  for (const Case &row : cases) {
    EXPECT_EQ(zolv_llm_ToolRegistry_coerceHandle(row.value), row.expected);
    // A value that holds no handle is answered with 0 and raises nothing, so the caller learns of
    // it when the handle is used.
    EXPECT_EQ(takeError(), "");
  }
}

TEST(LlmHandles, StoredObjectsAndBoundNames) {
  // Takes away an error that an earlier test may have left, which the first resultText below would
  // otherwise report as its own.
  takeError();
  void *ada = newTool("Ada");
  const std::int64_t first = zolv_llm_ToolRegistry__storeHandle(ada);
  // Storing the same object again issues another handle and does not look up the first. The exact
  // + 1 holds only while no other thread stores objects during this test.
  const std::int64_t second = zolv_llm_ToolRegistry__storeHandle(ada);
  EXPECT_GT(first, 0);
  EXPECT_EQ(second, first + 1);
  // Null answers 0 and uses up no number: the handle for Bob on the next line directly follows
  // Ada's second one.
  EXPECT_EQ(zolv_llm_ToolRegistry__storeHandle(nullptr), 0);
  EXPECT_EQ(zolv_llm_ToolRegistry__storeHandle(newTool("Bob")), second + 1);

  // The second handle reaches the same Ada as the first would; the next line runs a method on the
  // object itself, with no handle at all.
  EXPECT_EQ(resultText(zolv_llm_ToolRegistry__invokeHandle(second, "greet", oneArgument("you"))), "Ada greets you");
  EXPECT_EQ(resultText(zolv_llm_ToolRegistry__invokeMethod(ada, "shout", oneArgument("hi"))), "SHOUT hi");

  const std::string tool = uniqueName("say");
  zolv_llm_ToolRegistry_registerBinding(nullptr, tool.c_str(), first, "greet");
  EXPECT_EQ(resultText(zolv_llm_ToolRegistry_invokeRegistered(nullptr, tool.c_str(), oneArgument("Lin"))),
            "Ada greets Lin");
  // Bound again, the name runs the new method; empty names bind nothing.
  zolv_llm_ToolRegistry_registerBinding(nullptr, tool.c_str(), first, "shout");
  // These three calls must leave the binding to shout untouched. Had the empty or null method
  // replaced it, the next check could not read "SHOUT Lin".
  zolv_llm_ToolRegistry_registerBinding(nullptr, tool.c_str(), first, "");
  zolv_llm_ToolRegistry_registerBinding(nullptr, tool.c_str(), first, nullptr);
  zolv_llm_ToolRegistry_registerBinding(nullptr, "", first, "greet");
  EXPECT_EQ(resultText(zolv_llm_ToolRegistry_invokeRegistered(nullptr, tool.c_str(), oneArgument("Lin"))),
            "SHOUT Lin");
  EXPECT_EQ(resultText(zolv_llm_ToolRegistry_invokeRegistered(nullptr, "", nullptr)), "<TypeError: Tool name is empty>");

  // Three ways for a call to go wrong: a name that is never bound, a name bound to a method that
  // raises, and a name bound to handle 0. The last is accepted when bound; the error comes when
  // the tool runs and names the handle, not the tool.
  const std::string unbound = uniqueName("never");
  const std::string failing = uniqueName("failing");
  const std::string dangling = uniqueName("dangling");
  zolv_llm_ToolRegistry_registerBinding(nullptr, failing.c_str(), first, "fail");
  zolv_llm_ToolRegistry_registerBinding(nullptr, dangling.c_str(), 0, "greet");
  // Returns the call instead of making it, so that each error is raised and taken within its own
  // row of the loop. The name is captured by value because the returned function lives longer than
  // the reference passed in.
  const auto call = [](const std::string &name) {
    return [name] { return zolv_llm_ToolRegistry_invokeRegistered(nullptr, name.c_str(), nullptr); };
  };
  const auto byHandle = [](std::int64_t handle, const char *method) {
    return [handle, method] { return zolv_llm_ToolRegistry__invokeHandle(handle, method, nullptr); };
  };
  struct Case {
    std::function<void *()> run;
    std::string expected;
  };
  const Case cases[] = {
      {call(unbound), "<TypeError: Unknown tool: " + unbound + ">"},
      {[] { return zolv_llm_ToolRegistry_invokeRegistered(nullptr, nullptr, nullptr); },
       "<TypeError: Tool name is empty>"},
      {call(dangling), "<TypeError: Unknown tool handle: 0>"},
      {byHandle(0, "greet"), "<TypeError: Unknown tool handle: 0>"},
      {byHandle(-5, "greet"), "<TypeError: Unknown tool handle: -5>"},
      // The invoked method's own error and the reflective call's stay as raised.
      {call(failing), "<ValueException: tool failed>"},
      {byHandle(first, "missing"), "<TypeError: Unknown method " + toolType() + ".missing>"},
  };
  // Running and reading happen in one expression, so no row sees the error of the row before.
  for (const Case &row : cases) EXPECT_EQ(resultText(row.run()), row.expected);
}

// The handle of a new tool, made on a thread of its own so that nothing but
// the store keeps the object.
std::int64_t storeWatchedTool(ReclaimCounter &counter, bool store) {
  return testing::onThreadOfItsOwn([&counter, store]() -> std::int64_t {
    void *tool = newTool("Kept");
    // The counter is attached while this thread still holds the object; once the thread has ended,
    // only a handle can lead to it.
    counter.attach(tool);
    return store ? zolv_llm_ToolRegistry__storeHandle(tool) : 0;
  });
}

TEST(LlmHandles, AStoredObjectOutlivesCollections) {
  constexpr int kDropped = 4;
  takeError();
  ReclaimCounter stored, dropped;
  // One stored object and four dropped ones are made the same way, so the store is the only
  // difference between what the two counters see.
  const std::int64_t handle = storeWatchedTool(stored, true);
  for (int i = 0; i < kDropped; ++i) (void)storeWatchedTool(dropped, false);
  collectAndFinalize();
  Zolv_gcCollect();
  // Shows that the collections did reclaim objects; without it the check on the stored object
  // would also pass if nothing had been collected. A few may survive, because a conservative
  // collector can take a stray word for a pointer.
  EXPECT_GE(dropped.reclaimed(), kDropped - testing::kBlocksTheCollectorMayKeep);
  EXPECT_EQ(stored.reclaimed(), 0);
  // Needs the name text as well as the tool, so what the stored object refers to must have
  // survived with it.
  EXPECT_EQ(resultText(zolv_llm_ToolRegistry__invokeHandle(handle, "greet", oneArgument("later"))), "Kept greets later");
}

// A tool that binds and runs another tool while it runs.
std::string relayTarget;
// Stores, binds and invokes while the outer invocation is still on the stack. A registry that held
// a plain lock during the method call would block here for good.
void *relay(void *, void *arguments) {
  const std::int64_t inner = zolv_llm_ToolRegistry__storeHandle(newTool("Inner"));
  zolv_llm_ToolRegistry_registerBinding(nullptr, relayTarget.c_str(), inner, "greet");
  void *answer = zolv_llm_ToolRegistry_invokeRegistered(nullptr, relayTarget.c_str(), arguments);
  // resultText takes an error of the inner call, so a failure would show inside the relayed text
  // and not stay pending for the outer caller.
  return text(("relayed " + resultText(answer)).c_str());
}

TEST(LlmHandles, AToolRunsAnotherTool) {
  takeError();
  const std::string type = uniqueName("LlmRelay");
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  defineMethod(type, "relay", {"who"}, relay);
  // Has to be set before the outer tool runs, since relay reads it. "Sam" is passed through: the
  // inner tool answers "Inner greets Sam" and relay puts "relayed " before it.
  relayTarget = uniqueName("inner");
  const std::string outer = uniqueName("outer");
  const std::int64_t handle = zolv_llm_ToolRegistry__storeHandle(Zolv_allocObject(type.c_str()));
  zolv_llm_ToolRegistry_registerBinding(nullptr, outer.c_str(), handle, "relay");
  EXPECT_EQ(resultText(zolv_llm_ToolRegistry_invokeRegistered(nullptr, outer.c_str(), oneArgument("Sam"))),
            "relayed Inner greets Sam");
}

TEST(LlmMetadata, AnnotationArgumentValues) {
  takeError();
  const std::string type = uniqueName("LlmAnnotated");
  const char *t = type.c_str();
  Reflection_registerType(t, t, 0, nullptr);
  defineMethod(type, "forecast", {"city", "days"}, greet);
  // Annotations are asked for by their place in registration order: Tool is 0 and Cached,
  // registered further down without arguments, is 1.
  Reflection_registerAnnotation("method", t, "forecast", "Tool");
  Reflection_registerAnnotationArgument("method", t, "forecast", "Tool", "description", "Weather of a city", "String");
  Reflection_registerAnnotationArgument("method", t, "forecast", "Tool", "cost", "3", "Int");
  Reflection_registerAnnotation("method", t, "forecast", "Cached");
  // Only city gets a parameter annotation, so the same question about days has to come back empty.
  Reflection_registerMethodParameterAnnotation(t, "forecast", "city", "Param");
  Reflection_registerMethodParameterAnnotationArgument(t, "forecast", "city", "Param", "description", "City name",
                                                       "String");
  struct Case {
    const char *value;
    std::string expected;
  };
  const auto method = [t](std::int64_t annotation, const char *argument) {
    return zolv_llm_ToolRegistry_getMethodAnnotationArgumentValue(t, "forecast", annotation, argument);
  };
  const auto parameter = [t](const char *name, std::int64_t annotation, const char *argument) {
    return zolv_llm_ToolRegistry_getMethodParameterAnnotationArgumentValue(t, "forecast", name, annotation, argument);
  };
  // Whatever is not there, be it the argument, annotation number, method, type or parameter,
  // answers an empty text. All calls are made while the table is built, so each answer must stay
  // readable through the later ones.
  const Case cases[] = {
      {method(0, "description"), "Weather of a city"},
      {method(0, "cost"), "3"},
      {method(0, "missing"), ""},
      {method(0, ""), ""},
      {method(0, nullptr), ""},
      {method(1, "description"), ""},
      {method(7, "description"), ""},
      {zolv_llm_ToolRegistry_getMethodAnnotationArgumentValue(t, "nothing", 0, "description"), ""},
      {zolv_llm_ToolRegistry_getMethodAnnotationArgumentValue("NoSuchLlmType", "forecast", 0, "description"), ""},
      {parameter("city", 0, "description"), "City name"},
      {parameter("city", 0, "other"), ""},
      {parameter("days", 0, "description"), ""},
      {parameter("city", 1, "description"), ""},
  };
  // Building a std::string from a null pointer is undefined, so this line also relies on a missing
  // value being "" and not null.
  for (const Case &row : cases) EXPECT_EQ(std::string(row.value), row.expected);
  EXPECT_EQ(takeError(), "");
}

TEST(LlmDispatch, EntryCandidates) {
  struct Case {
    const char *type;
    const char *full;
    const char *simple;
  };
  // In the full name each byte that cannot stand in a symbol becomes "_": "Cache<Int, String>"
  // gives Cache_Int__String_ before "_complete". The simple name drops the type arguments first
  // and the package second, so the dot inside "<a.K, V>" does not count and Map is left. When both
  // names would be equal, the simple one is empty.
  const Case cases[] = {
      {"ChatSession", "__zolv_dyninvoke_ChatSession_complete", ""},
      {"my.app.ChatSession", "__zolv_dyninvoke_my_app_ChatSession_complete", "__zolv_dyninvoke_ChatSession_complete"},
      {"Cache<Int, String>", "__zolv_dyninvoke_Cache_Int__String__complete", "__zolv_dyninvoke_Cache_complete"},
      {"a.b.Map<a.K, V>", "__zolv_dyninvoke_a_b_Map_a_K__V__complete", "__zolv_dyninvoke_Map_complete"},
      // Every byte of a multi-byte character becomes one "_".
      {"Caf\xc3\xa9", "__zolv_dyninvoke_Caf___complete", ""},
      {"app$Session", "__zolv_dyninvoke_app_Session_complete", ""},
  };
  for (const Case &row : cases) {
    // New strings for each row, so an expected empty simple name cannot be confused with text from
    // the row before.
    std::string full, simple;
    completeEntryCandidates(row.type, full, simple);
    EXPECT_EQ(full, row.full) << row.type;
    EXPECT_EQ(simple, row.simple) << row.type;
  }
}

void *reflectedComplete(void *, void *arguments) {
  return text(("reflected " + rendered(libraryServices().listElement(arguments, 0))).c_str());
}

// A compiled complete's typed entry and its invoke wrapper.
void *typedComplete(void *, void *request) { return text(("typed " + rendered(request)).c_str()); }
// Takes the request out of the argument list, while typedComplete gets it directly. Both render 5
// the same way, so only the prefix tells which road was taken.
void *wrappedComplete(void *, void *arguments) {
  return text(("wrapped " + rendered(libraryServices().listElement(arguments, 0))).c_str());
}

// Registers a new class on each call, so every row has its own parameter and return type and
// nothing remembered for another class can answer for it.
std::string sessionWithTypedEntry(const char *parameterType, const char *returnType) {
  const std::string type = uniqueName("LlmTypedSession");
  const char *t = type.c_str();
  Reflection_registerType(t, t, 0, nullptr);
  Reflection_registerMethod(t, "complete", returnType, 0);
  Reflection_registerMethodParameter(t, "complete", "request", parameterType);
  Reflection_registerMethodArity(t, "complete", 1, 1);
  Reflection_registerMethodInvokeAddress(t, "complete", reinterpret_cast<void *>(wrappedComplete));
  // Both addresses are registered for the same method, which leaves the declared types as the only
  // ground for choosing between them.
  Reflection_registerMethodDirectAddress(t, "complete", reinterpret_cast<void *>(typedComplete));
  return type;
}

// The typed entry takes the request as it is when complete takes an Object
// and answers a reference; any other shape goes through the wrapper, which
// converts.
TEST(LlmDispatch, TypedEntryOnlyForObjectRequests) {
  takeError();
  struct Case {
    const char *parameterType;
    const char *returnType;
    std::string expected;
  };
  const Case cases[] = {
      {"Object", "Object", "typed 5"},
      {"zolv.Object", "String", "typed 5"},
      {"String", "Object", "wrapped 5"},
      {"Int", "Object", "wrapped 5"},
      {"Object", "Int", "wrapped 5"},
  };
  for (const Case &row : cases) {
    void *session = Zolv_allocObject(sessionWithTypedEntry(row.parameterType, row.returnType).c_str());
    // The second round comes after the class has been dispatched once, so a choice that was
    // remembered must be the same as the one first worked out.
    for (int round = 0; round < 2; ++round)
      EXPECT_EQ(resultText(zolv_llm_LLMChatSession__complete(session, boxedInt(5))), row.expected)
          << row.parameterType << " " << row.returnType;
  }
}

TEST(LlmDispatch, CompleteReachesTheSessionClass) {
  takeError();
  const std::string reflectedType = uniqueName("LlmReflectedSession");
  Reflection_registerType(reflectedType.c_str(), reflectedType.c_str(), 0, nullptr);
  Reflection_registerMethod(reflectedType.c_str(), "complete", "Object", 0);
  Reflection_registerMethodParameter(reflectedType.c_str(), "complete", "request", "Object");
  Reflection_registerMethodArity(reflectedType.c_str(), "complete", 1, 1);
  Reflection_registerMethodInvokeAddress(reflectedType.c_str(), "complete", reinterpret_cast<void *>(reflectedComplete));
  // These classes are registered without any complete method, so only an exported entry can answer
  // for them.
  for (const char *type : {"LlmEntrySession", "llmpkg.LlmGenericSession", "llmpkg.LlmBothSession"})
    Reflection_registerType(type, type, 0, nullptr);

  void *reflected = Zolv_allocObject(reflectedType.c_str());
  struct Case {
    void *session;
    std::string expected;
  };
  // Entries are found by class name and need no method; the reflected class has a method and no
  // entry. A null session and a class with neither must end in an error that resultText can show.
  const Case cases[] = {
      {Zolv_allocObject("LlmEntrySession"), "entry 1"},
      // The simple name when the full one has no entry; the full one first.
      {Zolv_allocObject("llmpkg.LlmGenericSession"), "simple-name entry"},
      {Zolv_allocObject("llmpkg.LlmBothSession"), "full-name entry"},
      {reflected, "reflected 5"},
      // Again, from what this thread remembers.
      {reflected, "reflected 5"},
      {Zolv_allocObject("LlmEntrySession"), "entry 1"},
      {nullptr, "<TypeError: Invalid reflected method invocation: null target>"},
      {newTool("NoComplete"), "<TypeError: Unknown method " + toolType() + ".complete>"},
  };
  for (const Case &row : cases) EXPECT_EQ(resultText(zolv_llm_LLMChatSession__complete(row.session, boxedInt(5))), row.expected);
}

} // namespace
} // namespace zolv::runtime::testing
