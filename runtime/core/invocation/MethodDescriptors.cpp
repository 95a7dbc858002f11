#include "runtime/core/invocation/MethodDescriptors.h"

#include <array>
#include <bit>
#include <exception>
#include <new>

#include "runtime/core/eval/CallbackObjects.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/MethodTargets.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/invocation/ReflectedNativeCalls.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/TypeObjects.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/core/objects/NativeFields.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace method_descriptor_detail {

constexpr std::int64_t kPublicBit = 0x1;
constexpr std::int64_t kStaticBit = 0x8;

std::string textField(const void *object, const char *name) {
  const void *value = Zolv_getField_ptr(object, name);
  return value == nullptr ? std::string() : std::string(static_cast<const char *>(value));
}

void raiseIfQuiet(const char *type, const std::string &message) {
  if (!hasPendingError()) Zolv_raise(type, message.c_str());
}

// What a call reads of a descriptor: its fields, and the signature for the
// number of arguments given.
struct DescriptorFields {
  std::string name;
  std::string declaring;
  std::int64_t flags = 0;
  bool accessible = false;
};

// ---- The per-thread descriptor cache -------------------------------------
//
// A descriptor's fields are ordinary fields that a script may write, so an
// entry keeps the slot of every field it was built from (a slot keeps its
// address for its object's life) with the contents it had, and is used only
// while each slot still holds them. The objects and texts an entry read are
// held in a rooted block, so none of them can be collected and replaced by
// another at the same address while the entry exists.

bool watchField(void *object, const char *name, WatchedKind kind, WatchedField &watch) {
  watch = WatchedField{};
  RuntimeObject *record = asRuntimeObject(object);
  if (record == nullptr || record->primitiveKind != PrimitiveKind::None || sideRecordsOf(record).ndarray != nullptr) return false;
  const FieldRef slot = findFieldSlotText(record, name);
  if (slot == nullptr) {
    watch.owner = record;
    watch.map = existingFieldMap(record);
    watch.mapCount = writtenFieldCount(record);
    return true;
  }
  if (slot->kind == FieldSlotKind::Double) return false;
  if (kind != WatchedKind::Pointer && slot->kind == FieldSlotKind::Pointer) return false;
  watch.slot = slot;
  watch.seen = *slot;
  return true;
}

// What the field reading natives give for the watched contents.
void *watchedPointer(const WatchedField &watch) {
  return watch.slot != nullptr && watch.seen.kind == FieldSlotKind::Pointer ? watch.seen.pointer : nullptr;
}
std::int64_t watchedInteger(const WatchedField &watch) {
  const bool number = watch.slot != nullptr &&
                      (watch.seen.kind == FieldSlotKind::I64 || watch.seen.kind == FieldSlotKind::I1);
  return number ? watch.seen.integer : 0;
}
std::string watchedText(const WatchedField &watch) {
  const void *value = watchedPointer(watch);
  return value == nullptr ? std::string() : std::string(static_cast<const char *>(value));
}

// The parameters a signature entry is read from; past these, no caching.
constexpr std::size_t kWatchedParameters = 6;

// What signature entry i was read from: the parameter (null: "Object"), its
// "_type" (null: "Object"), and that type's three names.
struct WatchedParameter {
  void *parameter = nullptr;
  WatchedField type;
  WatchedField registeredName;
  WatchedField fullName;
  WatchedField name;
};

struct DescriptorEntry {
  void *method = nullptr;
  // Moves whenever the entry is built again: a memo found before a call is
  // stored back only into the entry it came from.
  std::uint64_t stamp = 0;
  WatchedField name;
  WatchedField declaring;
  WatchedField flags;
  WatchedField accessible;
  WatchedField parameters;
  DescriptorFields fields;
  // A bound, callable instance method that no receiver answers by name
  // before its class's methods (see callRemembered).
  bool rememberable = false;
  // The signature, for `count` arguments; -1 when none is built.
  std::int64_t count = -1;
  ListStorage *parameterStorage = nullptr;
  std::uint64_t parameterCount = 0;
  std::size_t watchedCount = 0;
  std::array<WatchedParameter, kWatchedParameters> watched{};
  std::string signature;
  // The last receiver class the instance test passed for, in one registry
  // generation, and the method it resolved to.
  std::int32_t instanceTypeId = 0;
  std::uint64_t instanceGeneration = 0;
  ResolvedMethodMemo resolved;
};

constexpr std::size_t kDescriptorEntries = 32;
// Per entry: the descriptor, its two texts and parameter list, and per watched
// parameter the parameter, its type and the type's three texts.
constexpr std::size_t kHeldPerEntry = 4 + 5 * kWatchedParameters;

struct DescriptorCache {
  std::array<DescriptorEntry, kDescriptorEntries> entries{};
  void **held = nullptr;
  std::uint64_t stamps = 0;
  DescriptorCache() = default;
  DescriptorCache(const DescriptorCache &) = delete;
  DescriptorCache &operator=(const DescriptorCache &) = delete;
  ~DescriptorCache() {
    if (held != nullptr && gcIsInitialized()) gcFreeRooted(held);
  }
};

DescriptorCache &descriptorCache() {
  thread_local DescriptorCache cache;
  return cache;
}

std::size_t descriptorSlot(const void *method) {
  const auto address = reinterpret_cast<std::uintptr_t>(method);
  return static_cast<std::size_t>((address >> 4) ^ (address >> 10)) % kDescriptorEntries;
}

// Keeps what the entry read reachable while the entry exists.
void holdEntry(DescriptorCache &cache, std::size_t index) {
  if (cache.held == nullptr) return;
  const DescriptorEntry &entry = cache.entries[index];
  void **row = cache.held + index * kHeldPerEntry;
  std::size_t next = 0;
  row[next++] = entry.method;
  row[next++] = entry.name.seen.pointer;
  row[next++] = entry.declaring.seen.pointer;
  row[next++] = entry.parameters.seen.pointer;
  for (std::size_t i = 0; i < kWatchedParameters; ++i) {
    const bool used = i < entry.watchedCount;
    row[next++] = used ? entry.watched[i].parameter : nullptr;
    row[next++] = used ? entry.watched[i].type.seen.pointer : nullptr;
    row[next++] = used ? entry.watched[i].registeredName.seen.pointer : nullptr;
    row[next++] = used ? entry.watched[i].fullName.seen.pointer : nullptr;
    row[next++] = used ? entry.watched[i].name.seen.pointer : nullptr;
  }
}

void forgetEntry(DescriptorCache &cache, std::size_t index) {
  cache.entries[index] = DescriptorEntry{};
  if (cache.held != nullptr)
    for (std::size_t i = 0; i < kHeldPerEntry; ++i) cache.held[index * kHeldPerEntry + i] = nullptr;
}

// The descriptor's own five fields, watched; false for a descriptor whose
// fields are not all present with their declared kinds (it is read directly).
bool watchDescriptor(void *method, DescriptorEntry &entry) {
  entry = DescriptorEntry{};
  entry.method = method;
  if (!watchField(method, "_name", WatchedKind::Pointer, entry.name) ||
      !watchField(method, "_declaringClass", WatchedKind::Pointer, entry.declaring) ||
      !watchField(method, "_flags", WatchedKind::Integer, entry.flags) ||
      !watchField(method, "_isAccessible", WatchedKind::Boolean, entry.accessible) ||
      !watchField(method, "_parameters", WatchedKind::Pointer, entry.parameters))
    return false;
  entry.fields.name = watchedText(entry.name);
  entry.fields.declaring = watchedText(entry.declaring);
  entry.fields.flags = watchedInteger(entry.flags);
  entry.fields.accessible = watchedInteger(entry.accessible) != 0;
  const DescriptorFields &fields = entry.fields;
  entry.rememberable = !fields.name.empty() && !fields.declaring.empty() && (fields.flags & kStaticBit) == 0 &&
                       ((fields.flags & kPublicBit) != 0 || fields.accessible) && fields.name != "invoke" &&
                       fields.name != "call" && fields.name != "operator[]";
  return true;
}

bool descriptorUnchanged(const DescriptorEntry &entry) {
  return unchanged(entry.name) && unchanged(entry.declaring) && unchanged(entry.flags) &&
         unchanged(entry.accessible) && unchanged(entry.parameters);
}

// A parameter list read in place: a plain list of slots.
ListStorage *plainListStorage(void *list) {
  RuntimeObject *object = asRuntimeObject(list);
  ListStorage *storage = object == nullptr ? nullptr : listStorageIn(object);
  if (storage == nullptr || storage->synchronised != 0 || storage->linked != 0 || storage->scalarKind != 0)
    return nullptr;
  return storage;
}

// The signature for `count` arguments, read from the watched parameters and
// watched from now on; false when the parameters cannot be watched. The
// caller holds the object lock.
bool watchSignature(DescriptorEntry &entry, std::int64_t count) {
  entry.count = -1;
  entry.watchedCount = 0;
  entry.parameterStorage = nullptr;
  entry.parameterCount = 0;
  void *list = watchedPointer(entry.parameters);
  if (list != nullptr) {
    ListStorage *storage = plainListStorage(list);
    if (storage == nullptr) return false;
    entry.parameterStorage = storage;
    entry.parameterCount = storage->buffers.slots.count;
  }
  const auto size = static_cast<std::int64_t>(entry.parameterCount);
  const std::int64_t read = std::min(count, size);
  if (read > static_cast<std::int64_t>(kWatchedParameters)) return false;
  std::string signature;
  for (std::int64_t i = 0; i < count; ++i) {
    if (i > 0) signature += kSignatureSeparator;
    std::string text;
    if (i < read) {
      WatchedParameter &watched = entry.watched[static_cast<std::size_t>(i)];
      watched = WatchedParameter{};
      watched.parameter = reinterpret_cast<void *>(entry.parameterStorage->buffers.slots.data[i]);
      entry.watchedCount = static_cast<std::size_t>(i) + 1;
      if (watched.parameter != nullptr) {
        if (!watchField(watched.parameter, "_type", WatchedKind::Pointer, watched.type)) return false;
        if (void *type = watchedPointer(watched.type)) {
          if (!watchField(type, "_registeredName", WatchedKind::Pointer, watched.registeredName) ||
              !watchField(type, "_fullName", WatchedKind::Pointer, watched.fullName) ||
              !watchField(type, "_name", WatchedKind::Pointer, watched.name))
            return false;
          text = watchedText(watched.registeredName);
          if (text.empty()) text = watchedText(watched.fullName);
          if (text.empty()) text = watchedText(watched.name);
        }
      }
    }
    signature += text.empty() ? std::string("Object") : text;
  }
  entry.signature = std::move(signature);
  entry.count = count;
  return true;
}

bool signatureUnchanged(const DescriptorEntry &entry) {
  if (entry.parameterStorage != nullptr) {
    const RuntimeObject *list = static_cast<const RuntimeObject *>(watchedPointer(entry.parameters));
    if (listStorageIn(list) != entry.parameterStorage || plainListStorage(watchedPointer(entry.parameters)) == nullptr ||
        entry.parameterStorage->buffers.slots.count != entry.parameterCount)
      return false;
  }
  for (std::size_t i = 0; i < entry.watchedCount; ++i) {
    const WatchedParameter &watched = entry.watched[i];
    if (reinterpret_cast<void *>(entry.parameterStorage->buffers.slots.data[i]) != watched.parameter) return false;
    if (watched.parameter == nullptr) continue;
    if (!unchanged(watched.type)) return false;
    if (watchedPointer(watched.type) != nullptr &&
        (!unchanged(watched.registeredName) || !unchanged(watched.fullName) || !unchanged(watched.name)))
      return false;
  }
  return true;
}

// The cache entry of the descriptor, valid for its current fields; null when
// the descriptor cannot be cached (it is then read field by field).
DescriptorEntry *cachedDescriptor(void *method) {
  DescriptorCache &cache = descriptorCache();
  const std::size_t index = descriptorSlot(method);
  DescriptorEntry &entry = cache.entries[index];
  auto lock = lockIfThreadsStarted();
  if (entry.method == method && descriptorUnchanged(entry)) return &entry;
  if (cache.held == nullptr) {
    cache.held = static_cast<void **>(gcAllocRooted(kDescriptorEntries * kHeldPerEntry * sizeof(void *)));
    if (cache.held == nullptr) return nullptr;
  }
  if (!watchDescriptor(method, entry)) {
    forgetEntry(cache, index);
    return nullptr;
  }
  entry.stamp = ++cache.stamps;
  holdEntry(cache, index);
  return &entry;
}

// The entry's signature for `count` arguments, rebuilt when the parameters
// it was read from changed; null when they cannot be watched.
const std::string *cachedSignature(DescriptorEntry &entry, std::int64_t count) {
  DescriptorCache &cache = descriptorCache();
  const std::size_t index = static_cast<std::size_t>(&entry - cache.entries.data());
  auto lock = lockIfThreadsStarted();
  if (entry.count == count && signatureUnchanged(entry)) return &entry.signature;
  entry.instanceTypeId = 0;
  entry.resolved = ResolvedMethodMemo{};
  entry.stamp = ++cache.stamps;
  const bool watched = watchSignature(entry, count);
  holdEntry(cache, index);
  if (!watched) {
    entry.count = -1;
    return nullptr;
  }
  return &entry.signature;
}

// Whether the target passes the instance test of the declaring class,
// remembered for the entry's last receiver class as the test itself does.
bool targetIsInstance(DescriptorEntry *entry, void *target, const std::string &declaring) {
  if (entry == nullptr) return Zolv_isInstanceOf(target, declaring.c_str()) != 0;
  const std::int32_t typeId = isRuntimeObject(target) ? resolveObjectTypeId(target) : 0;
  const std::uint64_t generation = registryGeneration();
  if (typeId != 0 && entry->instanceTypeId == typeId && entry->instanceGeneration == generation) return true;
  if (Zolv_isInstanceOf(target, declaring.c_str()) == 0) return false;
  if (typeId != 0 && isInstanceOfCacheable(declaring) && typeCachesUsable()) {
    entry->instanceTypeId = typeId;
    entry->instanceGeneration = generation;
  }
  return true;
}

// A call that repeats one the descriptor's entry remembers: a bound, callable
// instance method, the same number of arguments (so the same signature), a
// receiver of the class whose instance test and method the entry holds, and
// a list literal of Int values for that method's typed entry. It does what
// the steps below do for such a call, without reading or building anything
// again; false, having done nothing, for any other call.
bool callRemembered(DescriptorEntry &entry, void *target, void *arguments, void *&result) {
  // (Callback objects and sequence indexers are answered by name first.)
  if (!entry.rememberable || target == nullptr || hasPendingError() || !isPlainArgumentList(arguments) ||
      !isRuntimeObject(target))
    return false;
  const std::int32_t typeId = resolveObjectTypeId(target);
  const std::uint64_t generation = registryGeneration();
  if (typeId == 0 || entry.instanceTypeId != typeId || entry.instanceGeneration != generation) return false;
  const ResolvedMethodMemo &memo = entry.resolved;
  if (memo.typeId != typeId || memo.generation != generation || !memo.dispatch.usable() || !memo.plainClass ||
      memo.direct.address == nullptr || !typeCachesUsable())
    return false;
  std::int64_t values[kDirectIntParameters];
  std::size_t given = 0;
  if (!libraryServices().intListElements(arguments, values, kDirectIntParameters, given) ||
      given != memo.direct.parameters)
    return false;
  {
    auto lock = lockIfThreadsStarted();
    if (entry.count != static_cast<std::int64_t>(given) || !signatureUnchanged(entry)) return false;
  }
  // A copy: the called method may fill this thread's cache again.
  const DirectIntCall call = memo.direct;
  // A functional object called by its functional method (an object without
  // fields is none; the name is read only before anything is called).
  std::string message;
  if (writtenFieldCount(static_cast<const RuntimeObject *>(target)) != 0 &&
      tryInvokeFunctionalCallback(target, entry.fields.name, arguments, result, message)) {
    if (!message.empty()) {
      raiseIfQuiet(raised::TypeError, message);
      result = nullptr;
    }
    return true;
  }
  result = callDirectInt(target, call, values);
  if (hasPendingError()) result = nullptr;
  return true;
}

DescriptorFields readDescriptorFields(void *method) {
  DescriptorFields fields;
  fields.name = textField(method, "_name");
  fields.declaring = textField(method, "_declaringClass");
  fields.flags = nf::readInt<NativeField::Flags>(method);
  fields.accessible = nf::readBoolean<NativeField::ReflectIsAccessible>(method) != 0;
  return fields;
}

void *invokeDescriptor(void *method, void *target, void *arguments, bool staticForm) {
  // A bound, accessible descriptor.
  if (method == nullptr) {
    raiseIfQuiet(raised::TypeError, "Method.invoke expects a non-null method descriptor");
    return nullptr;
  }
  // The texts are copies: a called method may fill this thread's cache again.
  DescriptorEntry *entry = cachedDescriptor(method);
  if (void *result = nullptr; entry != nullptr && !staticForm && callRemembered(*entry, target, arguments, result))
    return result;
  const DescriptorFields fields = entry != nullptr ? entry->fields : readDescriptorFields(method);
  const std::string &name = fields.name;
  const std::string &declaring = fields.declaring;
  if (name.empty() || declaring.empty()) {
    raiseIfQuiet(raised::TypeError, "Method descriptor is not bound to runtime metadata");
    return nullptr;
  }
  const auto shown = [&] { return "Method " + shownRuntimeTypeName(declaring) + "." + name; };
  const std::int64_t flags = fields.flags;
  if ((flags & kPublicBit) == 0 && !fields.accessible) {
    raiseIfQuiet(raised::TypeError, shown() + " is not accessible");
    return nullptr;
  }
  // The arguments as a list and the signature they select. An
  // instance call given a plain list passes it on as it is: the invoke
  // wrapper only reads its elements.
  std::vector<void *> values;
  std::string message;
  const bool passList = (flags & kStaticBit) == 0 && !staticForm && isPlainArgumentList(arguments);
  std::int64_t count = 0;
  void *list = arguments;
  if (passList) {
    count = libraryServices().listSize(arguments);
  } else {
    if (!collectInvocationArguments(arguments, values, message)) {
      raiseIfQuiet(raised::TypeError, message);
      return nullptr;
    }
    list = libraryServices().newList();
    for (void *value : values) libraryServices().appendListElement(list, value);
    count = static_cast<std::int64_t>(values.size());
  }
  if (hasPendingError()) return nullptr;
  const std::string *cached = entry != nullptr ? cachedSignature(*entry, count) : nullptr;
  if (cached == nullptr) entry = nullptr;
  const std::string signature = cached != nullptr ? *cached : reflectedParameterSignature(method, count);
  // The static or the instance form.
  if ((flags & kStaticBit) != 0) return invokeStaticReflectedMethod(name, declaring, signature, list, values);
  if (staticForm) {
    raiseIfQuiet(raised::TypeError, shown() + " is not static; use invokeOn(instance, args)");
    return nullptr;
  }
  if (target == nullptr) {
    raiseIfQuiet(raised::TypeError, shown() + " requires a non-null target");
    return nullptr;
  }
  if (!targetIsInstance(entry, target, declaring)) {
    std::string targetType = objectTypeNameText(target);
    if (targetType.empty()) targetType = "Object";
    raiseIfQuiet(raised::TypeError, shown() + " cannot be invoked on " + shownRuntimeTypeName(targetType));
    return nullptr;
  }
  if (entry == nullptr) return invokeReflectedMethod(target, name.c_str(), signature, list, true);
  // The memo goes back to the descriptor's entry after the call, when the
  // entry still belongs to it.
  ResolvedMethodMemo memo = entry->resolved;
  const std::uint64_t stamp = entry->stamp;
  void *result = invokeReflectedMethod(target, name.c_str(), signature, list, true, &memo);
  if (DescriptorEntry &after = descriptorCache().entries[descriptorSlot(method)]; after.stamp == stamp)
    after.resolved = memo;
  return result;
}

// What a descriptor of one method carries, copied under the registry lock.
struct MethodCopy {
  std::string name;
  std::int64_t flags = 0;
  std::vector<std::pair<std::string, std::string>> parameters;
};

void *newObject(const char *className) { return Zolv_allocObject(className); }

} // namespace method_descriptor_detail

namespace mdd = method_descriptor_detail;

bool isPlainArgumentList(const void *arguments) {
  const RuntimeObject *object = asRuntimeObject(arguments);
  if (object == nullptr || object->className() == nullptr || listStorageIn(object) == nullptr) return false;
  // A list literal's class name is the interned text itself.
  static const InternedName arrayList = internName("ArrayList");
  return object->className() == arrayList || *object->className() == "ArrayList";
}

bool collectInvocationArguments(void *arguments, std::vector<void *> &values, std::string &message) {
  values.clear();
  if (arguments == nullptr) return true;
  // A list literal's list is a mutable list whatever its element type.
  if (isPlainArgumentList(arguments)) {
    const std::int64_t size = libraryServices().collectionSize(arguments, 0);
    for (std::int64_t i = 0; i < size; ++i) values.push_back(libraryServices().sequenceElement(arguments, 0, i));
    return true;
  }
  const std::string typeName = objectTypeNameText(arguments);
  const std::string simple = runtimeSimpleTypeName(typeName);
  std::int32_t kind = -1;
  if (isArrayType(typeName) || isArrayType(simple)) kind = 2;
  else if (isMutableListType(typeName) || isMutableListType(simple) || isImmutableListType(typeName) ||
           isImmutableListType(simple))
    kind = isImmutableListType(simple) ? 1 : 0;
  if (kind < 0) {
    message = "Invocable arguments must be provided as Object[]";
    if (!typeName.empty()) message += " (got " + typeName + ")";
    return false;
  }
  const std::int64_t size = libraryServices().collectionSize(arguments, kind);
  for (std::int64_t i = 0; i < size; ++i) values.push_back(libraryServices().sequenceElement(arguments, kind, i));
  return true;
}

std::string reflectedParameterSignature(void *method, std::int64_t count) {
  void *parameters = nf::readReference<NativeField::ReflectParameters>(method);
  const std::int64_t size = parameters == nullptr ? 0 : libraryServices().listSize(parameters);
  std::string signature;
  for (std::int64_t i = 0; i < count; ++i) {
    if (i > 0) signature += kSignatureSeparator;
    std::string entry;
    if (i < size) {
      void *parameter = libraryServices().listElement(parameters, i);
      void *type = parameter == nullptr ? nullptr : nf::readReference<NativeField::ReflectType>(parameter);
      if (type != nullptr) {
        entry = typeObjectRegisteredName(type);
      }
    }
    signature += entry.empty() ? std::string("Object") : entry;
  }
  return signature;
}

void *invokeStaticReflectedMethod(const std::string &name, const std::string &declaringClass,
                                  const std::string &signature, void *argumentList,
                                  const std::vector<void *> &arguments) {
  ReflectedDispatch dispatch;
  RuntimeMethodRecord record;
  {
    RegistryLock lock;
    const RuntimeTypeRecord *type = findRuntimeType(declaringClass);
    if (type == nullptr) {
      mdd::raiseIfQuiet(raised::TypeError, "Unknown declaring class '" + declaringClass + "'");
      return nullptr;
    }
    std::uint64_t typeIndex = 0;
    std::uint64_t methodIndex = 0;
    if (!findReflectedMethod(type, name, static_cast<std::int32_t>(arguments.size()), normalizeSignatureText(signature),
                             typeIndex, methodIndex)) {
      mdd::raiseIfQuiet(raised::TypeError, "Unknown method " + shownRuntimeTypeName(declaringClass) + "." + name);
      return nullptr;
    }
    record = reflectionRegistry().records[typeIndex].methods[methodIndex];
    if ((record.flags & kDeclarationStaticFlag) == 0) {
      mdd::raiseIfQuiet(raised::TypeError, "Method " + declaringClass + "." + name + " is not static");
      return nullptr;
    }
    dispatch = resolveMethodDispatch(typeIndex, methodIndex);
  }
  if (dispatch.entry == nullptr || dispatch.kind == 0) {
    mdd::raiseIfQuiet(raised::Exception, "Unable to resolve reflected method " + declaringClass + "." + name);
    return nullptr;
  }
  void *result = nullptr;
  std::string message;
  if (dispatch.kind == 2) {
    std::vector<ReflectedArgument> converted;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const std::string type =
          i < record.parameters.size() && !record.parameters[i].type.empty() ? record.parameters[i].type : "Object";
      ReflectedArgument argument;
      if (!convertReflectedArgument(arguments[i], type, record.name, i, argument, message)) {
        mdd::raiseIfQuiet(raised::TypeError, message);
        return nullptr;
      }
      converted.push_back(argument);
    }
    if (!callCallbackNative(dispatch.entry, record.returnType, converted, result, message)) {
      if (!message.empty()) mdd::raiseIfQuiet(raised::Exception, message);
      return nullptr;
    }
    return result;
  }
  if (!invokeReflectedDispatch(nullptr, dispatch, argumentList, result, message)) {
    if (!message.empty()) mdd::raiseIfQuiet(raised::Exception, message);
    return nullptr;
  }
  return result;
}

} // namespace zolv::runtime

extern "C" {

void *zolv_reflection_Method_invoke(void *method, void *arguments) {
  try {
    return zolv::runtime::mdd::invokeDescriptor(method, nullptr, arguments, true);
  } catch (const std::bad_alloc &) {
    zolv::runtime::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    zolv::runtime::mdd::raiseIfQuiet(raised::Exception, error.what());
  }
  return nullptr;
}

void *zolv_reflection_Method_invokeOn(void *method, void *target, void *arguments) {
  try {
    return zolv::runtime::mdd::invokeDescriptor(method, target, arguments, false);
  } catch (const std::bad_alloc &) {
    zolv::runtime::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    zolv::runtime::mdd::raiseIfQuiet(raised::Exception, error.what());
  }
  return nullptr;
}

void *__zolv_propget_zolv_Type_methods(void *type) {
  namespace rt = zolv::runtime;
  namespace mdd = zolv::runtime::method_descriptor_detail;
  try {
    const std::string name = type == nullptr ? std::string() : rt::typeObjectRegisteredName(type);
    std::string declaring;
    std::vector<mdd::MethodCopy> methods;
    {
      rt::RegistryLock lock;
      const rt::RuntimeTypeRecord *record = name.empty() ? nullptr : rt::findRuntimeType(name);
      if (record != nullptr) {
        declaring = record->name;
        for (const rt::RuntimeMethodRecord &method : record->methods) {
          mdd::MethodCopy copy{method.name, method.flags, {}};
          for (const rt::RuntimeParameterRecord &parameter : method.parameters)
            copy.parameters.emplace_back(parameter.name, parameter.type);
          methods.push_back(std::move(copy));
        }
      }
    }
    void *list = rt::libraryServices().newList();
    for (const mdd::MethodCopy &copy : methods) {
      void *method = mdd::newObject("zolv.reflection.Method");
      zolv::runtime::nf::writeText<zolv::runtime::NativeField::Name>(method, Zolv_stringDuplicate(copy.name.c_str()));
      zolv::runtime::nf::writeText<zolv::runtime::NativeField::ReflectDeclaringClass>(method, Zolv_stringDuplicate(declaring.c_str()));
      zolv::runtime::nf::writeInt<zolv::runtime::NativeField::Flags>(method, copy.flags);
      // Every method but a private one may be called through its descriptor.
      zolv::runtime::nf::writeBoolean<zolv::runtime::NativeField::ReflectIsAccessible>(method, (copy.flags & rt::kDeclarationPrivateFlag) == 0 ? 1 : 0);
      void *parameters = rt::libraryServices().newList();
      for (const auto &[parameterName, parameterType] : copy.parameters) {
        void *parameter = mdd::newObject("zolv.reflection.Parameter");
        zolv::runtime::nf::writeText<zolv::runtime::NativeField::Name>(parameter, Zolv_stringDuplicate(parameterName.c_str()));
        zolv::runtime::nf::writeReference<zolv::runtime::NativeField::ReflectType>(parameter, Zolv_typeByName(parameterType.c_str()));
        rt::libraryServices().appendListElement(parameters, parameter);
      }
      zolv::runtime::nf::writeReference<zolv::runtime::NativeField::ReflectParameters>(method, parameters);
      rt::libraryServices().appendListElement(list, method);
    }
    return list;
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    mdd::raiseIfQuiet(raised::Exception, error.what());
  }
  return nullptr;
}

} // extern "C"
