/*
 * Reads and writes object members through binding references, calls back the watchers of a member,
 * and keeps and calls the handlers of events. The binding natives first split a reference into
 * target and member; watchers then live in one process-wide table under that pair, guarded by a
 * mutex that is released before any callback runs. Event handlers sit in a list stored in the
 * owner object instead, so the event natives use neither the table nor its mutex. Each native runs
 * its body under runGuardedNative, which turns a std::exception into the pending error.
 */
#include "runtime/core/invocation/BindingsAndEvents.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/core/eval/CallbackObjects.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/invocation/PropertyAccess.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/objects/NativeFields.h"

namespace zolv::runtime {

namespace binding_detail {

// One watching callback, a collector root while the handler lives. The
// callback sits in a rooted cell of its own: a registered root slot roots the
// whole page around it, which would keep the watch table's targets (ordinary
// heap memory nearby) alive as well.
struct BindingWatchHandler {
  void **cell;
  explicit BindingWatchHandler(void *value) : cell(static_cast<void **>(gcAllocRooted(sizeof(void *)))) {
    // Thrown from the constructor, so the destructor does not run and no null cell is freed; the
    // guard around the watch native makes it the pending OutOfMemoryError.
    if (cell == nullptr) throw std::bad_alloc();
    *cell = value;
  }
  ~BindingWatchHandler() { gcFreeRooted(cell); }
  void *callback() const { return *cell; }
  // A copy would free the same cell twice. The table and a running notification share a handler
  // through shared_ptr instead, and the last holder frees the cell.
  BindingWatchHandler(const BindingWatchHandler &) = delete;
  BindingWatchHandler &operator=(const BindingWatchHandler &) = delete;
};

// The handlers of one (target, member). `target` is a disappearing link: the
// collector clears it when the target is collected, and the entry is then
// dropped when its key is met or by the next sweep.
struct BindingWatchEntry {
  void *target;
  // Stays false when the registration answers 0. dead() then answers false as well, because a
  // target counts as collected only if a link was there to clear it.
  bool linked = false;
  std::vector<std::shared_ptr<BindingWatchHandler>> handlers;
  explicit BindingWatchEntry(void *object) : target(object) {
    linked = Zolv_gcRegisterDisappearingLink(&target) != 0;
  }
  ~BindingWatchEntry() {
    // A link that still stands must be taken back before this memory is freed, or the collector
    // would later write its null into memory that belongs to something else. A null target shows
    // that the link has already been cleared.
    if (linked && target != nullptr) Zolv_gcUnregisterDisappearingLink(&target);
  }
  // The collector holds the address of `target` inside this very object, so an entry must stay
  // where it was built; the table therefore owns it through a unique_ptr.
  BindingWatchEntry(const BindingWatchEntry &) = delete;
  BindingWatchEntry &operator=(const BindingWatchEntry &) = delete;
  bool dead() const { return linked && target == nullptr; }
};

struct WatchKey {
  // A plain number, which goes on comparing equal after the target is collected and its address is
  // used again. A key that is found is therefore no proof of a live target: findLiveEntry also
  // asks dead().
  std::uint64_t hiddenTarget;
  std::string member;
  bool operator==(const WatchKey &) const = default;
};
struct WatchKeyHash {
  std::size_t operator()(const WatchKey &key) const {
    return std::hash<std::uint64_t>()(key.hiddenTarget) ^ (std::hash<std::string>()(key.member) * 31U);
  }
};

using BindingWatchTable = std::unordered_map<WatchKey, std::unique_ptr<BindingWatchEntry>, WatchKeyHash>;

// Never destroyed: handlers may still be released while the process ends.
std::mutex &watchMutex() {
  static auto *mutex = new std::mutex();
  return *mutex;
}
// Callers hold watchMutex for as long as they use the table or an iterator into it.
BindingWatchTable &watchTable() {
  static auto *table = new BindingWatchTable();
  return *table;
}

// Drops the entries of collected targets once the table has doubled since
// the last sweep, so a watch costs the same however many entries exist; the
// caller holds the watch mutex and is about to insert.
void sweepDeadEntriesIfGrown(BindingWatchTable &table) {
  static std::size_t sweepAt = 64;
  if (table.size() < sweepAt) return;
  std::erase_if(table, [](const auto &entry) { return entry.second->dead(); });
  // The limit follows the survivors: if 40 of 64 entries were dead, 24 remain and the next sweep
  // waits for 64 again; if all 64 were alive, it waits for 128. The static limit is guarded by the
  // same mutex as the table.
  sweepAt = std::max<std::size_t>(64, 2 * table.size());
}

// The entry of a key while its target lives, else end(): an entry whose target
// was collected is dropped when met, so a new object at that address never
// inherits its watchers. The caller holds the watch mutex.
BindingWatchTable::iterator findLiveEntry(BindingWatchTable &table, const WatchKey &key) {
  const auto found = table.find(key);
  if (found == table.end() || !found->second->dead()) return found;
  table.erase(found);
  return table.end();
}

WatchKey watchKeyOf(void *target, const std::string &member) { return {Zolv_gcHidePointerAsKey(target), member}; }

std::string textOf(const void *text) { return text == nullptr ? std::string() : std::string(static_cast<const char *>(text)); }

// The target and member of a usable reference (a target and a member text).
bool referenceParts(void *reference, void *&target, std::string &member) {
  // A null reference leaves both outputs untouched; any other fills them, even when the answer is
  // false because one of them is empty.
  if (reference == nullptr) return false;
  target = nf::readReference<NativeField::BindingTarget>(reference);
  member = textOf(nf::readTextPointer<NativeField::BindingMember>(reference));
  return target != nullptr && !member.empty();
}

bool isBindingRef(const void *value) {
  if (!isRuntimeObject(value)) return false;
  const char *typeName = Zolv_objectTypeName(value);
  return typeName != nullptr && runtimeSimpleTypeNameView(typeName) == "BindingRef";
}

void invokeWithOne(void *callback, void *argument) {
  LambdaArguments arguments;
  arguments.push_back(argument);
  invokeCallbackObject(callback, arguments);
}

} // namespace binding_detail

namespace bnd = binding_detail;

// Tries a property's getter, then its backing field, then a plain field of that name, then the
// field with a leading underscore, and last the value of a declared but unwritten field. The
// answer is null when none of them gives a value.
void *readBoundMember(void *target, const std::string &member) {
  if (target == nullptr || member.empty()) return nullptr;
  ResolvedPropertyInfo info;
  bool property = false;
  {
    // The registry lock covers only the lookup. It is released before the getter below runs, since
    // a getter is program code and may take any time or need the registry itself.
    RegistryLock lock;
    property = resolvePropertyInfo(target, member, info) && info.found != 0;
  }
  if (property) {
    // The first candidate symbol that resolves decides: its result is returned even when it is
    // null, and no field is consulted after it.
    for (const std::string &candidate : accessorSymbolCandidates(info.ownerNames, member, false))
      if (void *getter = resolveNativeSymbol(candidate.c_str())) return callPropertyGetter(getter, target, info);
    void *value = nullptr;
    if (readPropertyBackingField(target, member, info, info.native != 0, info.isAuto != 0, value)) return value;
  }
  if (!isRuntimeObject(target)) return nullptr;
  if (void *value = readFieldByKind(target, member)) return value;
  // A null from the first read also leads here, so for member "name" a null in "name" still gives
  // "_name" its turn.
  if (void *value = readFieldByKind(target, "_" + member)) return value;
  // A declared field that nothing wrote yet reads as the program reads it.
  void *zero = nullptr;
  (void)readUnwrittenDeclaredField(target, member, zero);
  return zero;
}

std::string boundValueText(void *value) {
  if (value == nullptr) return std::string();
  const char *typeName = Zolv_objectTypeName(value);
  // A String object's pointer is used directly as its zero-terminated text, so it needs no
  // conversion call.
  if (typeName != nullptr && runtimeSimpleTypeNameView(typeName) == "String") return static_cast<const char *>(value);
  return bnd::textOf(Zolv_objectToString(value));
}

// Two callbacks are the same when they are one object, or when both are binding references with
// the same target and equal member text. A program can thus unwatch or disconnect with a newly
// made reference to the same method, while any other callback must be the very object that was
// registered.
bool sameCallback(void *a, void *b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr || !bnd::isBindingRef(a) || !bnd::isBindingRef(b)) return false;
  if (nf::readReference<NativeField::BindingTarget>(a) != nf::readReference<NativeField::BindingTarget>(b)) return false;
  const void *left = nf::readTextPointer<NativeField::BindingMember>(a);
  const void *right = nf::readTextPointer<NativeField::BindingMember>(b);
  if (left == nullptr || right == nullptr) return left == right;
  return std::string_view(static_cast<const char *>(left)) == std::string_view(static_cast<const char *>(right));
}

// The answer says whether the callback was a binding reference, not whether the call succeeded:
// true with a pending error means that it was taken on and failed. False leaves the callback to
// the caller, with nothing called.
bool invokeBindingRefCallback(const void *callback, const LambdaArguments &arguments) {
  if (callback == nullptr || !bnd::isBindingRef(callback)) return false;
  void *target = nullptr;
  std::string member;
  if (!bnd::referenceParts(const_cast<void *>(callback), target, member)) {
    if (!hasPendingError()) Zolv_raise(raised::TypeError, "Invalid method reference callback");
    return true;
  }
  void *list = libraryServices().newList();
  for (void *argument : arguments) libraryServices().appendListElement(list, argument);
  // Building the list can itself leave an error; the method must not start with one pending.
  if (hasPendingError()) return true;
  Zolv_invokeReflectedMethod(target, member.c_str(), list);
  // A method without parameters named as a callback of one argument: called
  // once more without arguments.
  if (!arguments.empty() && hasPendingError() && std::string_view(Zolv_lastErrorTypeName()) == raised::TypeError &&
      std::string_view(Zolv_lastErrorMessage()).starts_with("Unknown method ")) {
    // The first error wins while it is pending, so without this the "Unknown method" error would
    // outlast a second call that succeeds.
    clearPendingError();
    Zolv_invokeReflectedMethod(target, member.c_str(), nullptr);
  }
  return true;
}

// Counts entries, not handlers, and includes those of collected targets that no lookup or sweep
// has dropped yet.
std::size_t bindingWatchEntryCount() {
  std::lock_guard<std::mutex> lock(bnd::watchMutex());
  return bnd::watchTable().size();
}

std::size_t bindingWatchCount(void *target, const std::string &member) {
  std::lock_guard<std::mutex> lock(bnd::watchMutex());
  bnd::BindingWatchTable &table = bnd::watchTable();
  // The lookup drops the entry if its target was collected, so even this count can shrink the
  // table.
  const auto found = bnd::findLiveEntry(table, bnd::watchKeyOf(target, member));
  return found == table.end() ? 0 : found->second->handlers.size();
}

} // namespace zolv::runtime

extern "C" {

void *zolv_binding_BindingRef_read(void *reference) {
  namespace rt = zolv::runtime;
  return rt::runGuardedNative([&]() -> void * {
    void *target = nullptr;
    std::string member;
    return rt::bnd::referenceParts(reference, target, member) ? rt::readBoundMember(target, member) : nullptr;
  }, nullptr);
}

char *zolv_binding_BindingRef_readText(void *reference) {
  namespace rt = zolv::runtime;
  return rt::runGuardedNative([&]() -> char * {
    void *target = nullptr;
    std::string member;
    // An unusable reference reads as an empty text, as a null value does; a null pointer comes
    // back only after an exception.
    if (!rt::bnd::referenceParts(reference, target, member)) return rt::newRuntimeString(std::string_view());
    return rt::newRuntimeString(rt::boundValueText(rt::readBoundMember(target, member)));
  }, nullptr);
}

void zolv_binding_BindingRef_write(void *reference, void *value) {
  namespace rt = zolv::runtime;
  rt::runGuardedNative([&] {
    void *target = nullptr;
    std::string member;
    // An unusable reference makes the write do nothing, without raising an error.
    if (rt::bnd::referenceParts(reference, target, member)) Zolv_setMemberDynamic(target, member.c_str(), value);
  });
}

void zolv_binding_BindingRef_writeText(void *reference, const char *text) {
  namespace rt = zolv::runtime;
  rt::runGuardedNative([&] {
    // The text is copied before the reference is examined; a numeric member's
    // setter conversion decides what a text means.
    char *copy = rt::newRuntimeString(std::string_view(text == nullptr ? "" : text));
    void *target = nullptr;
    std::string member;
    if (rt::bnd::referenceParts(reference, target, member)) Zolv_setMemberDynamic(target, member.c_str(), copy);
  });
}

void zolv_binding_Binding_watchRaw(void *reference, void *callback) {
  namespace rt = zolv::runtime;
  rt::runGuardedNative([&] {
    void *target = nullptr;
    std::string member;
    if (callback == nullptr || !rt::bnd::referenceParts(reference, target, member)) return;
    // Built before the mutex is taken, so the rooted allocation and its possible failure stay
    // outside the lock.
    auto handler = std::make_shared<rt::bnd::BindingWatchHandler>(callback);
    std::lock_guard<std::mutex> lock(rt::bnd::watchMutex());
    rt::bnd::BindingWatchTable &table = rt::bnd::watchTable();
    rt::bnd::sweepDeadEntriesIfGrown(table);
    const rt::bnd::WatchKey key = rt::bnd::watchKeyOf(target, member);
    // Called for its effect alone: it drops an entry left by a collected target at the same
    // address, so that the indexing below starts a new one instead of adding to the old object's
    // watchers.
    rt::bnd::findLiveEntry(table, key);
    auto &entry = table[key];
    if (entry == nullptr) entry = std::make_unique<rt::bnd::BindingWatchEntry>(target);
    // Duplicates are kept: a callback watched twice is called twice for each notification, in the
    // order of registration.
    entry->handlers.push_back(std::move(handler));
  });
}

void zolv_binding_Binding_unwatchRaw(void *reference, void *callback) {
  namespace rt = zolv::runtime;
  rt::runGuardedNative([&] {
    void *target = nullptr;
    std::string member;
    if (callback == nullptr || !rt::bnd::referenceParts(reference, target, member)) return;
    // Handlers released here run their destructors after the mutex is left.
    std::vector<std::shared_ptr<rt::bnd::BindingWatchHandler>> removed;
    std::lock_guard<std::mutex> lock(rt::bnd::watchMutex());
    rt::bnd::BindingWatchTable &table = rt::bnd::watchTable();
    const auto found = rt::bnd::findLiveEntry(table, rt::bnd::watchKeyOf(target, member));
    if (found == table.end()) return;
    auto &handlers = found->second->handlers;
    std::vector<std::shared_ptr<rt::bnd::BindingWatchHandler>> kept;
    for (auto &handler : handlers) {
      // Every matching registration goes, so one unwatch undoes two watches of the same callback.
      // The handlers that stay keep their order.
      if (rt::sameCallback(handler->callback(), callback)) removed.push_back(std::move(handler));
      else kept.push_back(std::move(handler));
    }
    handlers = std::move(kept);
    // An entry without handlers is removed at once, which also takes back its link to the target.
    if (handlers.empty()) table.erase(found);
  });
}

void zolv_binding_Binding_notifyMemberRaw(void *target, const char *member) {
  namespace rt = zolv::runtime;
  rt::runGuardedNative([&] {
    if (target == nullptr || member == nullptr || *member == '\0') return;
    const std::string name(member);
    // Read before the mutex is taken, because a getter may itself watch, unwatch or notify, and
    // locking a std::mutex again on the same thread is not allowed. The getter therefore runs even
    // when nobody watches the member.
    void *value = rt::readBoundMember(target, name);
    // The value stays reachable from this frame while the callbacks run.
    rt::LambdaArguments arguments;
    arguments.push_back(value);
    // These shared pointers keep each handler's rooted cell alive if a callback unwatches itself
    // or a later one while the loop below runs.
    std::vector<std::shared_ptr<rt::bnd::BindingWatchHandler>> handlers;
    {
      std::lock_guard<std::mutex> lock(rt::bnd::watchMutex());
      rt::bnd::BindingWatchTable &table = rt::bnd::watchTable();
      const auto found = rt::bnd::findLiveEntry(table, rt::bnd::watchKeyOf(target, name));
      if (found == table.end()) return;
      for (const auto &handler : found->second->handlers)
        if (handler->callback() != nullptr) handlers.push_back(handler);
    }
    // With the mutex released, callbacks may change the table freely. This round still calls all
    // the handlers copied above, with the one value read at the start; changes count from the next
    // notification.
    for (const auto &handler : handlers) rt::invokeCallbackObject(handler->callback(), arguments);
  });
}

void *zolv_events_EventSupport_connectRaw(void *owner, void *handler) {
  namespace rt = zolv::runtime;
  return rt::runGuardedNative([&]() -> void * {
    // The owner is the result on every path, including after an exception, so a caller learns of a
    // failure only from the pending error.
    if (owner == nullptr || handler == nullptr) return owner;
    void *handlers = zolv::runtime::nf::readReference<zolv::runtime::NativeField::EventHandlers>(owner);
    if (handlers == nullptr) {
      handlers = rt::libraryServices().newList();
      if (handlers == nullptr) return owner;
      // The list is made on the first connection and stored in the owner, where emission and
      // disconnection look for it.
      zolv::runtime::nf::writeReference<zolv::runtime::NativeField::EventHandlers>(owner, handlers);
    }
    rt::libraryServices().appendListElement(handlers, handler);
    return owner;
  }, owner);
}

void *zolv_events_EventSupport_disconnectRaw(void *owner, void *handler) {
  namespace rt = zolv::runtime;
  return rt::runGuardedNative([&]() -> void * {
    if (owner == nullptr || handler == nullptr) return owner;
    void *handlers = zolv::runtime::nf::readReference<zolv::runtime::NativeField::EventHandlers>(owner);
    if (handlers == nullptr) return owner;
    const std::int64_t size = rt::libraryServices().listSize(handlers);
    for (std::int64_t i = 0; i < size; ++i) {
      // Only the first match is removed: with handlers A, B, A, disconnecting A leaves B, A.
      // Leaving the loop straight away also matters because the removal makes `size` and the later
      // indexes stale.
      if (!rt::sameCallback(rt::libraryServices().listElement(handlers, i), handler)) continue;
      rt::libraryServices().removeListElementAt(handlers, i);
      break;
    }
    return owner;
  }, owner);
}

void zolv_events_EventSupport_emitRaw(void *owner, void *event) {
  namespace rt = zolv::runtime;
  rt::runGuardedNative([&] {
    if (owner == nullptr) return;
    void *handlers = zolv::runtime::nf::readReference<zolv::runtime::NativeField::EventHandlers>(owner);
    if (handlers == nullptr) return;
    // A snapshot: handlers connected or disconnected by a handler take effect
    // from the next emission.
    rt::LambdaArguments snapshot;
    const std::int64_t size = rt::libraryServices().listSize(handlers);
    for (std::int64_t i = 0; i < size; ++i) snapshot.push_back(rt::libraryServices().listElement(handlers, i));
    // Handlers run in the order they were connected, and each receives the same event object.
    for (void *handler : snapshot) rt::bnd::invokeWithOne(handler, event);
  });
}

void zolv_events_EventSupport_invokeCallback(void *callback, void *argument) {
  namespace rt = zolv::runtime;
  // Makes the same call as one step of an emission, for a callback that is in no owner's list.
  rt::runGuardedNative([&] { rt::bnd::invokeWithOne(callback, argument); });
}

} // extern "C"
