// Lazy entity relationships. The state's flags are read and written through
// atomic references: the first reads of one unloaded relationship from
// several language threads race on `loading`, and the exchange lets one of
// them run the loader while the others wait for its end. A read from the
// loading thread itself (the loader reading the relationship) gets the
// backing field as it stands, which each thread tells by the states it is
// loading.
#include "runtime/lib/query/EntityRelationshipNatives.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/collections/CollectionNatives.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime::query {
namespace {

bool flagOf(std::uint8_t &flag) { return std::atomic_ref<std::uint8_t>(flag).load(std::memory_order_acquire) != 0; }
void setFlag(std::uint8_t &flag, bool value) {
  std::atomic_ref<std::uint8_t>(flag).store(value ? 1 : 0, std::memory_order_release);
}

// The states this thread is loading, innermost last.
std::vector<const EntityRelationshipState *> &statesLoadingHere() {
  thread_local std::vector<const EntityRelationshipState *> states;
  return states;
}

bool loadingOnThisThread(const EntityRelationshipState *state) {
  const auto &states = statesLoadingHere();
  return std::find(states.begin(), states.end(), state) != states.end();
}

std::string backingFieldOf(const char *name) { return std::string("_") + name; }

// Runs the loader once for this thread, which set `loading`; true when the
// relationship is loaded afterwards.
bool loadThroughLoader(EntityRelationshipState *state, void *owner, const char *name) {
  statesLoadingHere().push_back(state);
  void *arguments = Zolv_allocObject("ArrayList");
  bool called = false;
  if (arguments != nullptr && !Zolv_hasPendingError()) {
    zolv_collections_ArrayList_add(arguments, state->loaderOwner != nullptr ? state->loaderOwner : owner);
    zolv_collections_ArrayList_add(arguments,
                                   state->loaderName != nullptr ? static_cast<void *>(state->loaderName)
                                                                : static_cast<void *>(const_cast<char *>(name)));
    if (!Zolv_hasPendingError()) {
      Zolv_invokeReflectedMethod(state->loader, "loadRelationshipForAccess", arguments);
      called = true;
    }
  }
  statesLoadingHere().pop_back();
  const bool loaded = called && !Zolv_hasPendingError();
  if (loaded) setFlag(state->loaded, true);
  setFlag(state->loading, false);
  return loaded;
}

} // namespace

std::string relationshipStateKey(const char *name) {
  return std::string(1, kHiddenFieldMark) + "zolv.relationship." + (name == nullptr ? "" : name);
}

EntityRelationshipState *relationshipStateOf(void *owner, const char *name, bool create) {
  if (owner == nullptr || name == nullptr || *name == '\0') return nullptr;
  const std::string key = relationshipStateKey(name);
  auto *state = static_cast<EntityRelationshipState *>(Zolv_getField_ptr(owner, key.c_str()));
  if (state != nullptr || !create) return state;
  state = static_cast<EntityRelationshipState *>(Zolv_gcAlloc(sizeof(EntityRelationshipState)));
  if (state == nullptr) {
    Zolv_raise(raised::Exception, "Unable to allocate entity relationship state");
    return nullptr;
  }
  state->loaded = 1;
  state->loading = 0;
  state->identityHint = nullptr;
  state->loader = nullptr;
  state->loaderOwner = nullptr;
  state->loaderName = nullptr;
  Zolv_setField_ptr(owner, key.c_str(), state);
  return state;
}

void *relationshipRawValue(void *owner, const char *name) {
  if (owner == nullptr || name == nullptr || *name == '\0') return nullptr;
  return Zolv_getField_ptr(owner, backingFieldOf(name).c_str());
}

} // namespace zolv::runtime::query

namespace rq = zolv::runtime::query;

extern "C" {

void *Zolv_entityRelationshipRead(void *owner, const char *name, void *current) {
  rq::EntityRelationshipState *state = rq::relationshipStateOf(owner, name, false);
  if (state == nullptr) return current;
  for (;;) {
    // The field is read again: another thread's load may have stored it
    // after the getter read `current`.
    if (rq::flagOf(state->loaded)) return rq::relationshipRawValue(owner, name);
    if (rq::flagOf(state->loading)) {
      // The loader itself reads the relationship: the field as it stands.
      if (rq::loadingOnThisThread(state)) return rq::relationshipRawValue(owner, name);
      // Another thread loads it: wait for its end, then look again.
      std::this_thread::yield();
      continue;
    }
    if (state->loader == nullptr) {
      const std::string message = std::string("Cannot load detached relationship '") + name + "'";
      Zolv_raise(raised::UnloadedRelationshipException, message.c_str());
      return nullptr;
    }
    if (std::atomic_ref<std::uint8_t>(state->loading).exchange(1, std::memory_order_acq_rel) != 0) continue;
    // Another thread may have finished a load between the looks.
    if (rq::flagOf(state->loaded)) {
      rq::setFlag(state->loading, false);
      return rq::relationshipRawValue(owner, name);
    }
    if (!rq::loadThroughLoader(state, owner, name)) return nullptr;
    return rq::relationshipRawValue(owner, name);
  }
}

void Zolv_entityRelationshipWritten(void *owner, const char *name, void *) {
  rq::EntityRelationshipState *state = rq::relationshipStateOf(owner, name, false);
  if (state == nullptr) return;
  rq::setFlag(state->loaded, true);
  state->identityHint = nullptr;
}

void zolv_data_internal_EntityRelationshipRuntime_initialize(void *owner, const char *name, bool loaded,
                                                             void *identityHint, void *loader, void *loaderOwner,
                                                             const char *loaderName) {
  rq::EntityRelationshipState *state = rq::relationshipStateOf(owner, name, true);
  if (state == nullptr) return;
  rq::setFlag(state->loading, false);
  state->identityHint = identityHint;
  rq::setFlag(state->loaded, loaded);
  if (loader != nullptr) state->loader = loader;
  state->loaderOwner = loaderOwner != nullptr ? loaderOwner : owner;
  state->loaderName = zolv::runtime::newRuntimeString(
      std::string(loaderName != nullptr && *loaderName != '\0' ? loaderName : name));
}

void zolv_data_internal_EntityRelationshipRuntime_detach(void *owner, const char *name) {
  rq::EntityRelationshipState *state = rq::relationshipStateOf(owner, name, false);
  if (state == nullptr) return;
  state->loader = nullptr;
  rq::setFlag(state->loading, false);
}

void *zolv_data_internal_EntityRelationshipRuntime_identityHint(void *owner, const char *name) {
  rq::EntityRelationshipState *state = rq::relationshipStateOf(owner, name, false);
  return state == nullptr ? nullptr : state->identityHint;
}

bool zolv_data_internal_EntityRelationshipRuntime_loaded(void *owner, const char *name) {
  rq::EntityRelationshipState *state = rq::relationshipStateOf(owner, name, false);
  return state == nullptr || rq::flagOf(state->loaded);
}

void *zolv_data_internal_EntityRelationshipRuntime_rawValue(void *owner, const char *name) {
  return rq::relationshipRawValue(owner, name);
}

} // extern "C"
