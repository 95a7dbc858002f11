// Bindings and events: member reads of every field kind and their texts,
// callback equality, watches notified in order and removed through a second
// reference, BindingRef callbacks (the retry without arguments, the invalid
// reference), event handlers connected, disconnected during an emission and
// connected twice, and the watch of a collected target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/BindingsAndEvents.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/values/ValueDisplay.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// What the recorder's methods saw, in call order.
std::vector<std::string> bindingCalls;

std::string shownArgument(void *list) {
  const std::int64_t size = list == nullptr ? 0 : libraryServices().listSize(list);
  std::string shown;
  for (std::int64_t i = 0; i < size; ++i) {
    const char *text = Zolv_objectToString(libraryServices().listElement(list, i));
    shown += (i > 0 ? "," : "") + std::string(text == nullptr ? "null" : text);
  }
  return shown;
}

void *recordFirst(void *, void *list) {
  bindingCalls.push_back("first(" + shownArgument(list) + ")");
  return nullptr;
}
void *recordSecond(void *, void *list) {
  bindingCalls.push_back("second(" + shownArgument(list) + ")");
  return nullptr;
}
void *recordPing(void *, void *list) {
  bindingCalls.push_back("ping(" + shownArgument(list) + ")");
  return nullptr;
}
// A handler that disconnects itself from the event owner it is given.
void *bindingEventOwner = nullptr;
void *bindingSelfRemover = nullptr;
void *recordOnce(void *, void *list) {
  bindingCalls.push_back("once(" + shownArgument(list) + ")");
  zolv_events_EventSupport_disconnectRaw(bindingEventOwner, bindingSelfRemover);
  return nullptr;
}

// A recorder class whose methods take one Object (first, second, once) or
// nothing (ping), each through an invoke wrapper.
const std::string &recorderType() {
  static const std::string name = [] {
    const std::string type = uniqueName("bind.Recorder");
    Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
    const struct {
      const char *name;
      void *(*wrapper)(void *, void *);
      bool takesValue;
    } methods[] = {{"first", &recordFirst, true}, {"second", &recordSecond, true}, {"once", &recordOnce, true},
                   {"ping", &recordPing, false}};
    for (const auto &method : methods) {
      Reflection_registerMethod(type.c_str(), method.name, "Void", 1);
      if (method.takesValue) Reflection_registerMethodParameter(type.c_str(), method.name, "value", "Object");
      const std::int32_t count = method.takesValue ? 1 : 0;
      Reflection_registerMethodArity(type.c_str(), method.name, count, count);
      Reflection_registerMethodInvokeAddress(type.c_str(), method.name, reinterpret_cast<void *>(method.wrapper));
    }
    return type;
  }();
  return name;
}

void *bindingRef(void *target, const char *member) {
  void *reference = Zolv_allocObject("zolv.binding.BindingRef");
  Zolv_setField_ptr(reference, "_target", target);
  Zolv_setField_ptr(reference, "_member", member == nullptr ? nullptr : text(member));
  return reference;
}

std::string pendingOutcome() {
  if (!hasPendingError()) return "";
  std::string outcome = std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  clearPendingError();
  return outcome;
}

TEST(BindingsTest, MemberReadsAndTexts) {
  void *target = Zolv_allocObject(uniqueName("bind.Plain").c_str());
  Zolv_setField_i64(target, "count", 7);
  Zolv_setField_double(target, "ratio", 2.5);
  Zolv_setField_i1(target, "on", 1);
  Zolv_setField_ptr(target, "label", text("hello"));
  Zolv_setField_ptr(target, "_hidden", text("backing"));
  Zolv_setField_ptr(target, "empty", nullptr);
  Zolv_setField_ptr(target, "_empty", text("fallback"));
  struct Case {
    const char *member;
    std::string typeName;  // of the value read; empty for null
    std::string text;
  };
  const Case cases[] = {
      {"count", "Int", "7"},          {"ratio", "Double", "2.5"},       {"on", "Boolean", "true"},
      {"label", "String", "hello"},   {"hidden", "String", "backing"}, {"empty", "String", "fallback"},
      {"missing", "", ""},
  };
  for (const Case &c : cases) {
    void *reference = bindingRef(target, c.member);
    void *value = zolv_binding_BindingRef_read(reference);
    // By simple name: the shared Boolean boxes take the name the registry
    // holds when they are first made ("zolv.Boolean" once another test of
    // this process registered it).
    const char *typeName = value == nullptr ? nullptr : Zolv_objectTypeName(value);
    EXPECT_EQ(typeName == nullptr ? std::string() : runtimeSimpleTypeName(typeName), c.typeName) << c.member;
    const char *shown = zolv_binding_BindingRef_readText(reference);
    ASSERT_NE(shown, nullptr) << c.member;
    EXPECT_EQ(std::string(shown), c.text) << c.member;
    EXPECT_EQ(pendingOutcome(), "") << c.member;
  }
  // A String read as text is a copy.
  const char *label = zolv_binding_BindingRef_readText(bindingRef(target, "label"));
  EXPECT_NE(static_cast<const void *>(label), Zolv_getField_ptr(target, "label"));
  // Unusable references: no target, no member, an empty member.
  for (void *reference : {bindingRef(nullptr, "count"), bindingRef(target, nullptr), bindingRef(target, "")}) {
    EXPECT_EQ(zolv_binding_BindingRef_read(reference), nullptr);
    EXPECT_STREQ(zolv_binding_BindingRef_readText(reference), "");
    zolv_binding_BindingRef_write(reference, boxed("Int", 1));
    zolv_binding_BindingRef_writeText(reference, "x");
  }
  EXPECT_EQ(zolv_binding_BindingRef_read(nullptr), nullptr);
  // Writes go through the dynamic member write; a text write stores a copy.
  zolv_binding_BindingRef_write(bindingRef(target, "count"), boxed("Int", 12));
  EXPECT_EQ(Zolv_getField_i64(target, "count"), 12);
  const char *written = "written";
  zolv_binding_BindingRef_writeText(bindingRef(target, "label"), written);
  EXPECT_STREQ(static_cast<const char *>(Zolv_getField_ptr(target, "label")), "written");
  EXPECT_NE(Zolv_getField_ptr(target, "label"), static_cast<const void *>(written));
  EXPECT_EQ(pendingOutcome(), "");
}

TEST(BindingsTest, CallbackEquality) {
  void *target = Zolv_allocObject(recorderType().c_str());
  void *other = Zolv_allocObject(recorderType().c_str());
  void *reference = bindingRef(target, "first");
  void *plain = Zolv_allocObject("Plain");
  struct Case {
    void *a;
    void *b;
    bool expected;
  };
  const Case cases[] = {
      {reference, reference, true},
      {reference, bindingRef(target, "first"), true},
      {reference, bindingRef(target, "second"), false},
      {reference, bindingRef(other, "first"), false},
      {bindingRef(target, nullptr), bindingRef(target, nullptr), true},
      {bindingRef(target, nullptr), bindingRef(target, "first"), false},
      {plain, plain, true},
      {plain, Zolv_allocObject("Plain"), false},
      {reference, nullptr, false},
      {nullptr, nullptr, true},
  };
  for (const Case &c : cases) EXPECT_EQ(sameCallback(c.a, c.b), c.expected);
}

TEST(BindingsTest, WatchesNotifiedInOrderAndUnwatched) {
  const std::string member = "level";
  void *target = Zolv_allocObject(uniqueName("bind.Watched").c_str());
  Zolv_setField_double(target, member.c_str(), 1.5);
  void *recorder = Zolv_allocObject(recorderType().c_str());
  void *first = bindingRef(recorder, "first");
  void *second = bindingRef(recorder, "second");
  void *reference = bindingRef(target, member.c_str());
  bindingCalls.clear();
  zolv_binding_Binding_watchRaw(reference, first);
  zolv_binding_Binding_watchRaw(reference, second);
  zolv_binding_Binding_watchRaw(reference, nullptr);
  zolv_binding_Binding_watchRaw(bindingRef(target, ""), first);
  EXPECT_EQ(bindingWatchCount(target, member), 2U);
  zolv_binding_Binding_notifyMemberRaw(target, member.c_str());
  Zolv_setField_double(target, member.c_str(), 3.0);
  zolv_binding_Binding_notifyMemberRaw(target, member.c_str());
  zolv_binding_Binding_notifyMemberRaw(target, "");
  zolv_binding_Binding_notifyMemberRaw(nullptr, member.c_str());
  zolv_binding_Binding_notifyMemberRaw(target, "otherMember");
  EXPECT_EQ(pendingOutcome(), "");
  EXPECT_EQ(bindingCalls, (std::vector<std::string>{"first(1.5)", "second(1.5)", "first(3.0)", "second(3.0)"}));

  // A second reference to the same target and member removes the handlers
  // registered through the first; the same callback watched twice goes twice.
  bindingCalls.clear();
  zolv_binding_Binding_watchRaw(reference, second);
  zolv_binding_Binding_unwatchRaw(bindingRef(target, member.c_str()), bindingRef(recorder, "second"));
  EXPECT_EQ(bindingWatchCount(target, member), 1U);
  zolv_binding_Binding_notifyMemberRaw(target, member.c_str());
  EXPECT_EQ(bindingCalls, (std::vector<std::string>{"first(3.0)"}));
  zolv_binding_Binding_unwatchRaw(reference, first);
  EXPECT_EQ(bindingWatchCount(target, member), 0U);
  bindingCalls.clear();
  zolv_binding_Binding_notifyMemberRaw(target, member.c_str());
  EXPECT_TRUE(bindingCalls.empty());
}

TEST(BindingsTest, BindingRefCallbacks) {
  void *recorder = Zolv_allocObject(recorderType().c_str());
  bindingCalls.clear();
  // A method without parameters is called again without the argument.
  zolv_events_EventSupport_invokeCallback(bindingRef(recorder, "ping"), boxed("Int", 5));
  EXPECT_EQ(pendingOutcome(), "");
  zolv_events_EventSupport_invokeCallback(bindingRef(recorder, "first"), boxed("Int", 6));
  EXPECT_EQ(pendingOutcome(), "");
  EXPECT_EQ(bindingCalls, (std::vector<std::string>{"ping()", "first(6)"}));
  zolv_events_EventSupport_invokeCallback(bindingRef(recorder, ""), boxed("Int", 5));
  EXPECT_EQ(pendingOutcome(), "TypeError: Invalid method reference callback");
  // A method that does not exist under any count stays an error.
  zolv_events_EventSupport_invokeCallback(bindingRef(recorder, "absent"), boxed("Int", 5));
  EXPECT_TRUE(pendingOutcome().starts_with("TypeError: Unknown method "));
}

TEST(BindingsTest, EventHandlers) {
  void *owner = Zolv_allocObject("zolv.events.EventSupport");
  void *recorder = Zolv_allocObject(recorderType().c_str());
  void *first = bindingRef(recorder, "first");
  void *once = bindingRef(recorder, "once");
  bindingEventOwner = owner;
  bindingSelfRemover = once;
  EXPECT_EQ(zolv_events_EventSupport_connectRaw(owner, first), owner);
  EXPECT_EQ(zolv_events_EventSupport_connectRaw(owner, once), owner);
  EXPECT_EQ(zolv_events_EventSupport_connectRaw(owner, first), owner);
  EXPECT_EQ(zolv_events_EventSupport_connectRaw(owner, nullptr), owner);
  EXPECT_EQ(zolv_events_EventSupport_connectRaw(nullptr, first), nullptr);
  bindingCalls.clear();
  zolv_events_EventSupport_emitRaw(owner, boxed("Int", 1));
  zolv_events_EventSupport_emitRaw(owner, boxed("Int", 2));
  // Connected twice, disconnected once (through an equal reference): once per emission.
  zolv_events_EventSupport_disconnectRaw(owner, bindingRef(recorder, "first"));
  zolv_events_EventSupport_emitRaw(owner, boxed("Int", 3));
  zolv_events_EventSupport_disconnectRaw(owner, first);
  zolv_events_EventSupport_emitRaw(owner, boxed("Int", 4));
  zolv_events_EventSupport_emitRaw(nullptr, boxed("Int", 5));
  zolv_events_EventSupport_emitRaw(Zolv_allocObject("zolv.events.EventSupport"), boxed("Int", 6));
  void *withoutList = Zolv_allocObject("zolv.events.EventSupport");
  EXPECT_EQ(zolv_events_EventSupport_disconnectRaw(withoutList, first), withoutList);
  EXPECT_EQ(pendingOutcome(), "");
  EXPECT_EQ(bindingCalls, (std::vector<std::string>{"first(1)", "once(1)", "first(1)", "first(2)", "first(2)",
                                                    "first(3)"}));
}

// A target made and watched in a frame of its own, so that only its hidden
// key stays behind; the callback refers to another object. With a link, the
// target's address is also kept in that (unscanned) word, registered to be
// cleared when the collector reclaims the target.
[[gnu::noinline]] std::uint64_t watchDroppedTarget(const std::string &typeName, void *callback,
                                                   void **link = nullptr) {
  void *target = Zolv_allocObject(typeName.c_str());
  zolv_binding_Binding_watchRaw(bindingRef(target, "level"), callback);
  if (link != nullptr) {
    *link = target;
    Zolv_gcRegisterDisappearingLink(link);
  }
  return Zolv_gcHidePointerAsKey(target);
}

TEST(BindingsTest, CollectedTargetsLoseTheirWatches) {
  void *recorder = Zolv_allocObject(recorderType().c_str());
  void *callback = bindingRef(recorder, "first");
  const std::string typeName = uniqueName("bind.Dropped");
  constexpr int kTargets = 32;
  testing::UnscannedPage links;
  std::vector<std::uint64_t> keys;
  for (int i = 0; i < kTargets; ++i) keys.push_back(watchDroppedTarget(typeName, callback, links.words + i));
  // Push the targets out of this thread's ring of recent allocations.
  for (std::uint64_t i = 0; i < kRecentAllocationRingSize; ++i) pinRecentAllocation(reinterpret_cast<void *>(0x20000));
  collectAndFinalize();
  // Every target the collector reclaimed (its link cleared) has lost its
  // entry, so a new object at its address has no watcher. Which targets a
  // stale stack word keeps is the scan's business: only reclaimed ones are
  // judged, and the links of the others are withdrawn before the page goes.
  int reclaimed = 0;
  for (int i = 0; i < kTargets; ++i) {
    if (links.words[i] != nullptr) {
      Zolv_gcUnregisterDisappearingLink(links.words + i);
      continue;
    }
    ++reclaimed;
    EXPECT_EQ(bindingWatchCount(Zolv_gcRevealPointerFromKey(keys[i]), "level"), 0U) << "target " << i;
  }
  bindingCalls.clear();
  for (int i = 0; i < 64; ++i) {
    void *fresh = Zolv_allocObject(typeName.c_str());
    zolv_binding_Binding_notifyMemberRaw(fresh, "level");
  }
  EXPECT_TRUE(bindingCalls.empty());
  if (reclaimed == 0) GTEST_SKIP() << "the collector reclaimed none of the targets in this run";
}

TEST(BindingsTest, EntriesOfCollectedTargetsAreSweptOut) {
  void *recorder = Zolv_allocObject(recorderType().c_str());
  void *callback = bindingRef(recorder, "first");
  const std::string typeName = uniqueName("bind.Swept");
  // Live targets made first, so none of them takes a dropped one's address.
  constexpr int kLive = 2000;
  auto **live = static_cast<void **>(Zolv_gcAlloc(kLive * sizeof(void *)));
  ASSERT_NE(live, nullptr);
  for (int i = 0; i < kLive; ++i) live[i] = Zolv_allocObject(typeName.c_str());
  const std::size_t before = bindingWatchEntryCount();
  for (int i = 0; i < 2000; ++i) watchDroppedTarget(typeName, callback);
  for (std::uint64_t i = 0; i < kRecentAllocationRingSize; ++i) pinRecentAllocation(reinterpret_cast<void *>(0x20000));
  collectAndFinalize();
  for (int i = 0; i < kLive; ++i) zolv_binding_Binding_watchRaw(bindingRef(live[i], "level"), callback);
  // The live entries stay; most dropped ones are gone (a stale stack word may
  // keep a few). Without sweeping all 4000 would stay.
  const std::size_t entries = bindingWatchEntryCount();
  EXPECT_GE(entries, std::size_t{kLive});
  EXPECT_LT(entries, before + 3000);
  EXPECT_EQ(bindingWatchCount(live[0], "level"), 1U);
}

} // namespace
} // namespace zolv::runtime::testing
