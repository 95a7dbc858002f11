/*
 * Turns a receiver, a method name, an argument count and a signature text into a callable method,
 * and calls it. `resolveReflectedDispatch` normalises the signature and asks a per-thread cache
 * first; on a miss it takes the registry lock, finds the receiver's type record, searches that
 * type and its super types, and caches a callable result. `invokeReflectedDispatch` then runs the
 * entry, either as a wrapper taking an argument list or as a native whose arguments are converted
 * one by one. Lookup tables live in the registry and are built on demand, so the table and search
 * functions, which take no lock themselves, rely on the lock held by the resolver. Cached texts
 * and dispatches carry the registry generation and are ignored once it has moved on.
 */
#include "runtime/core/invocation/ReflectedDispatch.h"

#include "compiler/base/CollectionElementParameters.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/MethodTargets.h"
#include "runtime/core/invocation/ReflectedNativeCalls.h"
#include "runtime/core/invocation/VirtualResolution.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/core/services/LibraryServices.h"

namespace zolv::runtime {

namespace dispatch_detail {

constexpr std::uint64_t kGoldenGamma = 0x9e3779b97f4a7c15ULL;

// The bytes are cut out by shifts, lowest first, so the hash does not depend on the machine's byte
// order: 258 is hashed as 2, 1, 0, 0.
std::uint64_t fnvOfInt32(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                         static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
  return fnv1a64(std::string_view(bytes, 4));
}

// One way to call a method: a method with optional parameters has one key for each argument count
// it accepts. `signature` is the normalised text for that count, so lookups must pass normalised
// text too.
struct MemberKey {
  std::string name;
  std::int32_t count = 0;
  std::string signature;
  bool operator==(const MemberKey &other) const {
    return count == other.count && name == other.name && signature == other.signature;
  }
};

struct MemberKeyHash {
  std::size_t operator()(const MemberKey &key) const {
    // The parts are mixed one after the other, with the running hash shifted into each step, so
    // the order of the parts counts and an equal name and signature do not cancel out. Colliding
    // keys are told apart by `operator==`.
    std::uint64_t h = fnv1a64(key.name);
    const std::uint64_t hc = fnvOfInt32(key.count);
    const std::uint64_t hs = fnv1a64(key.signature);
    h ^= hc + kGoldenGamma + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ (hs + kGoldenGamma + (h << 6) + (h >> 2)));
  }
};

// Positions instead of pointers, because the record vectors may reallocate as they grow.
// `typeIndex` is the declaring type, which for an inherited method differs from the type whose
// table holds the entry.
struct MethodLocation {
  std::uint64_t typeIndex;
  std::uint64_t methodIndex;
};

using MethodLookupTable = std::unordered_map<MemberKey, MethodLocation, MemberKeyHash>;

// The type's table in the registry's member-table vector, made on first use.
MethodLookupTable &lookupTableOf(std::size_t typeIndex) {
  ReflectionRegistry &registry = reflectionRegistry();
  // Types may have been registered since the last call, so the vector is grown to cover the
  // current records before it is indexed. `typeIndex` itself is not checked here.
  if (registry.memberCacheTable.size() < registry.records.size())
    registry.memberCacheTable.resize(registry.records.size());
  std::shared_ptr<void> &slot = registry.memberCacheTable[typeIndex];
  // The table lives on the heap behind the slot, so a returned reference stays good when a later
  // call resizes the vector. `buildLookupTableOnChain` depends on this: it holds its table across
  // the recursion. The untyped pointer still destroys the table properly, since `make_shared`
  // recorded its type.
  if (slot == nullptr) slot = std::make_shared<MethodLookupTable>();
  return *static_cast<MethodLookupTable *>(slot.get());
}

// A negative `minArity` means that no parameter is optional: with three parameters, -1 gives 3,
// while a `minArity` of 1 gives 1.
std::int32_t minimumCountOf(const RuntimeMethodRecord &method) {
  return method.minArity < 0 ? static_cast<std::int32_t>(method.parameters.size()) : method.minArity;
}

// Builds the table of a type whose super types not yet on `chain` are built
// first; a super type met again on the chain (a cycle) is not copied.
void buildLookupTableOnChain(std::size_t typeIndex, std::unordered_set<std::size_t> &chain) {
  ReflectionRegistry &registry = reflectionRegistry();
  // A built table is kept as it is until the flag is reset, which also makes repeated calls from
  // `findReflectedMethod` cheap.
  if (typeIndex >= registry.records.size() || registry.records[typeIndex].memberTableBuilt) return;
  chain.insert(typeIndex);
  MethodLookupTable &table = lookupTableOf(typeIndex);
  table.clear();
  const std::string superName = registry.records[typeIndex].superName;
  if (!superName.empty()) {
    if (const RuntimeTypeRecord *super = findRuntimeType(superName)) {
      const std::size_t superIndex = recordIndexOf(*super);
      if (!chain.contains(superIndex)) {
        buildLookupTableOnChain(superIndex, chain);
        // The whole super table is copied first, with locations that still name the declaring
        // type. The type's own methods are written over it below, so an override replaces the
        // inherited entry with the same name, count and signature. If type 2 has `f(Int)` at {2,
        // 0} and type 5 overrides it as its second method, type 5's table ends with {5, 1}.
        // Copying after the loop would undo the overrides.
        table = lookupTableOf(superIndex);
      }
    }
  }
  RuntimeTypeRecord &type = registry.records[typeIndex];
  for (std::size_t m = 0; m < type.methods.size(); ++m) {
    const RuntimeMethodRecord &method = type.methods[m];
    // A negative `maxArity` sets no upper limit, so there is no finite set of counts to enter.
    // Such methods are found by the record scan in `findReflectedMethod`.
    if (method.maxArity < 0) continue;
    // A method with parameters Int and String, a minimum of 1 and a maximum of 2 gets two keys:
    // count 1 with the text for Int, and count 2 with the texts for Int and String joined by the
    // separator.
    for (std::int32_t count = minimumCountOf(method); count <= method.maxArity; ++count)
      table[MemberKey{method.name, count, methodSignatureText(method, count)}] = MethodLocation{typeIndex, m};
  }
  type.memberTableBuilt = true;
}

// A cached resolution with its full key, since different calls can share a slot. A cleared entry
// has type id 0, which `probeDispatchCache` refuses to look up, so it cannot match.
struct DispatchCacheEntry {
  std::uint64_t generation = 0;
  std::int32_t typeId = 0;
  std::string name;
  std::int32_t count = 0;
  std::string signature;
  ReflectedDispatch dispatch;
};

struct SignatureNameEntry {
  std::uint64_t generation = 0;
  std::string key;
  std::string normalized;
};

// Per thread; they hold no runtime values, only texts and code addresses.
thread_local std::array<DispatchCacheEntry, 512> dispatchCache;
// Indexed by the low seven bits of the text's hash. A text that lands on an occupied slot replaces
// what was there.
thread_local std::array<SignatureNameEntry, 128> signatureTypeNameCache;

std::size_t dispatchCacheSlot(std::int32_t typeId, std::string_view name, std::int32_t count,
                              std::string_view signature) {
  const std::uint64_t hT = fnvOfInt32(typeId);
  const std::uint64_t hN = fnv1a64(name);
  const std::uint64_t hC = fnvOfInt32(count);
  const std::uint64_t hS = fnv1a64(signature);
  // The mask keeps this part within 0 to 511, and the name's part is an even number of at most
  // 510. Both fit in nine bits, so their exclusive or also stays below 512 and needs no second
  // mask. A larger or smaller cache needs both parts changed.
  const std::uint64_t index = ((((hS << 1) ^ hC) << 2) ^ hT) & 0x1FF;
  return static_cast<std::size_t>(index ^ ((hN & 0xFF) << 1));
}

// The text is copied into a string, so it does not depend on how long the error's own buffer
// lives. No message gives an empty string.
std::string pendingMessage() {
  const char *message = Zolv_lastErrorMessage();
  return message == nullptr ? std::string() : std::string(message);
}

// What an invocation reads of the method record, copied under the registry
// lock so that a registration on another thread cannot move it mid-read.
struct InvokedMethodCopy {
  bool found = false;
  // Points to a string literal when `found` stays false, so nothing has to own it.
  const char *failure = nullptr;
  RuntimeMethodRecord method;
  // The name of the class that declares the method.
  std::string ownerName;
  // A method of Char or CodeUnit: its native takes the character itself in
  // the receiver's place.
  bool characterOwner = false;
};

InvokedMethodCopy copyInvokedMethod(const ReflectedDispatch &dispatch) {
  InvokedMethodCopy copy;
  RegistryLock lock;
  const ReflectionRegistry &registry = reflectionRegistry();
  // The dispatch holds plain positions and may have come from a cache, so both are checked against
  // the current records before use.
  if (dispatch.typeIndex >= registry.records.size()) {
    copy.failure = "invalid reflected dispatch owner";
    return copy;
  }
  const RuntimeTypeRecord &type = registry.records[dispatch.typeIndex];
  if (dispatch.methodIndex >= type.methods.size()) {
    copy.failure = "invalid reflected dispatch method";
    return copy;
  }
  const RuntimeMethodRecord &method = type.methods[dispatch.methodIndex];
  copy.ownerName = type.name;
  const std::string owner = runtimeSimpleTypeName(type.name);
  copy.characterOwner = owner == "Char" || owner == "CodeUnit";
  // Only the fields listed here are filled; the rest of the record keeps its defaults, and the
  // third member of a parameter is left empty. An invocation that needs another field has to have
  // it copied here as well.
  copy.method.name = method.name;
  copy.method.returnType = method.returnType;
  copy.method.flags = method.flags;
  copy.method.minArity = method.minArity;
  copy.method.maxArity = method.maxArity;
  copy.method.parameters.reserve(method.parameters.size());
  for (const RuntimeParameterRecord &parameter : method.parameters)
    copy.method.parameters.push_back(RuntimeParameterRecord{parameter.name, parameter.type, {}});
  copy.found = true;
  return copy;
}

} // namespace dispatch_detail

// Positions past the declared parameters count as Object, which covers methods without an upper
// limit: one Int parameter and a count of 3 give Int, Object, Object. A count of 0 gives the empty
// text.
std::string methodSignatureText(const RuntimeMethodRecord &method, std::int32_t count) {
  std::string text;
  for (std::int32_t i = 0; i < count; ++i) {
    if (i > 0) text += kSignatureSeparator;
    const auto index = static_cast<std::size_t>(i);
    text += index < method.parameters.size() ? normalizeSignatureTypeName(method.parameters[index].type)
                                             : std::string("Object");
  }
  return text;
}

// Records and call sites both pass their type names through here, so different spellings of one
// type end up as the same text and signatures can be compared as strings.
std::string normalizeSignatureTypeName(std::string_view text) {
  const bool cacheable = typeCachesUsable();
  dispatch_detail::SignatureNameEntry *slot = nullptr;
  // Read before the name is worked out. If the registry changes meanwhile, the entry is stored
  // under the older generation and is not used afterwards.
  const std::uint64_t generation = registryGeneration();
  if (cacheable) {
    slot = &dispatch_detail::signatureTypeNameCache[fnv1a64(text) & 0x7F];
    if (slot->generation == generation && slot->key == text) return slot->normalized;
  }
  const std::string canonical = runtimeCanonicalTypeName(text);
  if (canonical.empty()) return {};
  std::string result;
  // The preferred name of the canonical text comes first. Without one, the canonical text is
  // normalised, and if that changed it, the new text gets its own try at a preferred name.
  if (std::string preferred = preferredTypeNameFromSnapshot(canonical); !preferred.empty()) {
    result = normalizeRuntimeTypeNameCached(preferred);
  } else {
    result = normalizeRuntimeTypeNameCached(canonical);
    if (result != canonical)
      if (std::string preferredOfNormal = preferredTypeNameFromSnapshot(result); !preferredOfNormal.empty())
        result = normalizeRuntimeTypeNameCached(preferredOfNormal);
  }
  if (slot != nullptr) {
    slot->generation = generation;
    slot->key.assign(text);
    slot->normalized = result;
  }
  return result;
}

std::string normalizeSignatureText(std::string_view text) {
  // The last text this thread normalised: a call site repeats its signature.
  struct LastNormalized {
    std::uint64_t generation = 0;
    // Tells an unused memo from one that holds the result for an empty signature.
    bool filled = false;
    std::string text;
    std::string normalized;
  };
  thread_local LastNormalized last;
  const bool usable = typeCachesUsable();
  const std::uint64_t generation = registryGeneration();
  if (usable && last.filled && last.generation == generation && last.text == text) return last.normalized;
  std::string out = normalizeSignatureTextUncached(text);
  if (usable) {
    last.generation = generation;
    last.text.assign(text);
    last.normalized = out;
    last.filled = true;
  }
  return out;
}

std::string normalizeSignatureTextUncached(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  // The bound is inclusive so that an empty text, or an empty piece after a final separator, is
  // still handled once. For a text of 3 characters without a separator, `end` is 3 and `start`
  // becomes 4, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(kSignatureSeparator, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string piece = normalizeSignatureTypeName(text.substr(start, end - start));
    if (!out.empty()) out += kSignatureSeparator;
    out += piece;
    start = end + 1;
  }
  return out;
}

void buildMethodLookupTable(std::size_t typeIndex) {
  // The chain starts empty for each outer call, as it only has to catch cycles within one run of
  // the recursion.
  std::unordered_set<std::size_t> chain;
  dispatch_detail::buildLookupTableOnChain(typeIndex, chain);
}

// `signature` must already be normalised, or be empty when the caller knows no argument types. The
// outputs are written only on success, and a null `type` gives false.
bool findReflectedMethod(const RuntimeTypeRecord *type, std::string_view name, std::int32_t count,
                         std::string_view signature, std::uint64_t &typeIndex, std::uint64_t &methodIndex) {
  namespace detail = dispatch_detail;
  std::unordered_set<std::size_t> walked;
  while (type != nullptr) {
    const std::size_t current = recordIndexOf(*type);
    // A type met twice is a cycle in the super-type chain: the walk ends.
    if (!walked.insert(current).second) return false;
    buildMethodLookupTable(current);
    // An empty signature with arguments means that the types are unknown, so no table key could
    // match. With no arguments the empty text is the real key, and the table can be used.
    if (!signature.empty() || count == 0) {
      const detail::MethodLookupTable &table = detail::lookupTableOf(current);
      auto found = table.find(detail::MemberKey{std::string(name), count, std::string(signature)});
      if (found != table.end()) {
        typeIndex = found->second.typeIndex;
        methodIndex = found->second.methodIndex;
        return true;
      }
    }
    const RuntimeTypeRecord &record = reflectionRegistry().records[current];
    // The scan serves what the table cannot: calls without a signature, where the first declared
    // method that fits by name and count wins, and methods without an upper limit.
    for (std::size_t m = 0; m < record.methods.size(); ++m) {
      const RuntimeMethodRecord &method = record.methods[m];
      if (method.name != name) continue;
      if (!signature.empty() && methodSignatureText(method, count) != signature) continue;
      if (count < detail::minimumCountOf(method)) continue;
      // With a minimum of 1 and a `maxArity` of -1, a count of 5 passes and a count of 0 was
      // already refused above.
      if (method.maxArity >= 0 && count > method.maxArity) continue;
      typeIndex = current;
      methodIndex = m;
      return true;
    }
    // Tables already include inherited methods, but not those without an upper limit, and a scan
    // sees only the type's own records. Both make the walk to the super type necessary.
    type = record.superName.empty() ? nullptr : findRuntimeType(record.superName);
  }
  return false;
}

bool probeDispatchCache(std::int32_t typeId, std::string_view name, std::int32_t count, std::string_view signature,
                        ReflectedDispatch &dispatch) {
  // Id 0 stands for a receiver without a known type id, so a cached result could not be tied to
  // its type.
  if (typeId == 0) return false;
  const dispatch_detail::DispatchCacheEntry &entry =
      dispatch_detail::dispatchCache[dispatch_detail::dispatchCacheSlot(typeId, name, count, signature)];
  // The slot is only a hash, so all parts of the key are compared. On a miss `dispatch` is left
  // untouched.
  if (entry.generation != registryGeneration() || entry.typeId != typeId || entry.count != count ||
      entry.name != name || entry.signature != signature || entry.dispatch.entry == nullptr ||
      entry.dispatch.kind == 0)
    return false;
  dispatch = entry.dispatch;
  return true;
}

std::int32_t dispatchResultIrKind(const ReflectedDispatch &dispatch) {
  // Copied out so that the lock is released before the type name is classified. A position that is
  // out of range gives -1.
  std::string returnType;
  {
    RegistryLock lock;
    const ReflectionRegistry &registry = reflectionRegistry();
    if (dispatch.typeIndex >= registry.records.size()) return -1;
    const RuntimeTypeRecord &type = registry.records[dispatch.typeIndex];
    if (dispatch.methodIndex >= type.methods.size()) return -1;
    returnType = type.methods[dispatch.methodIndex].returnType;
  }
  switch (reflectedResultKindOf(returnType)) {
  case ReflectedResultKind::Void: return 0;
  case ReflectedResultKind::Integral: return 1;
  case ReflectedResultKind::Floating: return 2;
  case ReflectedResultKind::Boolean: return 3;
  case ReflectedResultKind::Object: return 4;
  }
  return -1;
}

// Reaches only the calling thread's caches; other threads drop their entries through the
// generation check.
void clearThreadDispatchCaches() {
  for (dispatch_detail::DispatchCacheEntry &entry : dispatch_detail::dispatchCache) entry = {};
  for (dispatch_detail::SignatureNameEntry &entry : dispatch_detail::signatureTypeNameCache) entry = {};
  clearThreadVirtualTargetCache();
}

RuntimeTypeRecord *receiverTypeRecord(const void *receiver, std::int32_t typeId) {
  RuntimeTypeRecord *type = typeId != 0 ? findRuntimeTypeById(typeId) : nullptr;
  if (type == nullptr) {
    const std::string typeName = objectTypeNameText(receiver);
    if (!typeName.empty()) type = findRuntimeType(typeName);
  }
  if (type == nullptr) {
    if (RuntimeObject *object = asRuntimeObject(receiver)) {
      type = findRuntimeType(classNameText(object));
      // Storing the id on the object lets its next lookup go by id and use the dispatch cache.
      if (type != nullptr) rememberObjectTypeId(object, type->typeId);
    }
  }
  return type;
}

bool resolveReflectedDispatch(const void *receiver, std::string_view name, std::int32_t count,
                              std::string_view signature, ReflectedDispatch &dispatch, std::string *className,
                              bool allowDirectOnly) {
  namespace detail = dispatch_detail;
  // A view without data is refused, while an empty name that does point somewhere is let through
  // and simply has to match a record.
  if (receiver == nullptr || name.data() == nullptr) return false;
  const std::string normalized = normalizeSignatureText(signature);
  const std::int32_t typeId = resolveObjectTypeId(receiver);
  auto simpleClassName = [&]() {
    const std::string typeName = objectTypeNameText(receiver);
    return typeName.empty() ? std::string("Object") : runtimeSimpleTypeName(typeName);
  };
  // A hit needs no registry lock, since the cache belongs to this thread. The class name then
  // comes from the receiver itself, while a miss prefers the record's display name.
  if (probeDispatchCache(typeId, name, count, normalized, dispatch)) {
    if (className != nullptr) *className = simpleClassName();
    return true;
  }
  RegistryLock lock;
  RuntimeTypeRecord *type = receiverTypeRecord(receiver, typeId);
  // A text, boxed number, Boolean or character whose class no loaded unit
  // registered (compiled code held it only as an Object) answers Object's
  // methods, as the call compiled for an Object receiver does.
  if (type == nullptr && isBuiltinValueTypeName(runtimeSimpleTypeNameView(objectTypeNameText(receiver))))
    type = findRuntimeType("zolv.Object");
  // Set before the method search, so a caller whose lookup fails still has a class name to report.
  if (className != nullptr) {
    if (type != nullptr && !type->displayName.empty()) *className = type->displayName;
    else *className = simpleClassName();
  }
  std::uint64_t typeIndex = 0;
  std::uint64_t methodIndex = 0;
  if (!findReflectedMethod(type, name, count, normalized, typeIndex, methodIndex)) return false;
  dispatch = resolveMethodDispatch(typeIndex, methodIndex);
  if (dispatch.entry != nullptr && dispatch.kind != 0) {
    // Only callable results are cached, and only under a real type id. The key uses the normalised
    // signature, the same text the probe above used; storing the raw text would make later probes
    // miss.
    if (typeId != 0) {
      detail::DispatchCacheEntry &entry = detail::dispatchCache[detail::dispatchCacheSlot(typeId, name, count, normalized)];
      entry.generation = registryGeneration();
      entry.typeId = typeId;
      entry.name.assign(name);
      entry.count = count;
      entry.signature = normalized;
      entry.dispatch = dispatch;
    }
    return true;
  }
  // Without a usable entry the caller may still accept a bare code address. `dispatch` has been
  // filled in by now even when this returns false.
  return allowDirectOnly && dispatch.directAddress != nullptr;
}

bool invokeReflectedDispatch(void *receiver, const ReflectedDispatch &dispatch, void *argumentList, void *&result,
                             std::string &message) {
  namespace detail = dispatch_detail;
  result = nullptr;
  message.clear();
  // An error that is already pending stops the call before any code runs, and its text is handed
  // back. Otherwise the check after the call could not tell an old error from a new one.
  if (hasPendingError()) {
    message = detail::pendingMessage();
    return false;
  }
  // Nothing to call: false with an empty message and no error raised.
  if (dispatch.entry == nullptr || dispatch.kind == 0) return false;
  if (dispatch.kind == 1) {
    using InvokeWrapper = void *(*)(void *, void *);
    result = reinterpret_cast<InvokeWrapper>(dispatch.entry)(receiver, argumentList);
    // The wrapper's pointer does not show whether it failed, as null can be a proper result, so
    // the pending error decides.
    if (!hasPendingError()) return true;
    message = detail::pendingMessage();
    return false;
  }
  const detail::InvokedMethodCopy copy = detail::copyInvokedMethod(dispatch);
  if (!copy.found) {
    message = copy.failure;
    return false;
  }
  const RuntimeMethodRecord &method = copy.method;
  // A null list means no arguments.
  const std::int64_t given = argumentList == nullptr ? 0 : libraryServices().listSize(argumentList);
  const auto declared = static_cast<std::int64_t>(method.parameters.size());
  // With two declared parameters and three arguments this raises a TypeError, leaving `message`
  // empty because the pending error carries the text. A negative `maxArity` lets extra arguments
  // through, and they are converted as Object below.
  if (given > declared && method.maxArity >= 0) {
    Zolv_raise(raised::TypeError, ("method " + method.name + " expects " + std::to_string(declared) + " arguments (got " +
                             std::to_string(given) + ")")
                                .c_str());
    return false;
  }
  std::vector<ReflectedArgument> arguments;
  // A negative size would become a huge number when made unsigned, so it reserves nothing. The
  // loop below then does not run either.
  arguments.reserve(static_cast<std::size_t>(given < 0 ? 0 : given));
  // A collection native takes its element boxed, as compiled calls pass it,
  // though an instance's record gives the element parameter its element type.
  const std::int32_t element =
      collection_elements::isElementMethodName(method.name) || collection_elements::isKeyMethodName(method.name)
          ? collectionNativeElementParameter(objectTypeNameText(receiver), method.name, method.parameters.size())
          : -1;
  for (std::int64_t i = 0; i < given; ++i) {
    void *value = libraryServices().listElement(argumentList, i);
    const auto index = static_cast<std::size_t>(i);
    // An `element` of -1 never equals an index, so the declared types then apply to all declared
    // positions.
    const std::string_view type = i == element ? std::string_view("Object")
                                  : index < method.parameters.size() ? std::string_view(method.parameters[index].type)
                                                                     : std::string_view("Object");
    ReflectedArgument argument;
    std::string failure;
    if (!convertReflectedArgument(value, type, method.name, index, argument, failure)) {
      // A conversion that raised its own error keeps it; the general text is raised only when none
      // is pending.
      if (!hasPendingError()) Zolv_raise(raised::TypeError, failure.c_str());
      return false;
    }
    arguments.push_back(argument);
  }
  // A boxed character goes to its class's natives as the character.
  if (copy.characterOwner && asRuntimeObject(receiver) != nullptr)
    receiver = reinterpret_cast<void *>(static_cast<std::intptr_t>(Zolv_getField_i64(receiver, "_value")));
  // The element read gives the runtime value, made the declared element type.
  if (method.returnType != "Object" && collectionNativeReturnsElement(copy.ownerName, method.name)) {
    // Changed in a copy so that `method.returnType` still names the declared type when the result
    // is reboxed. With the declared type left in, a number would be taken as a machine value
    // though the native returns a pointer.
    RuntimeMethodRecord asValue = method;
    asValue.returnType = "Object";
    if (!callReflectedNative(dispatch.entry, receiver, asValue, arguments, result, message)) return false;
    result = reboxAsDeclaredNumericType(result, method.returnType);
    return true;
  }
  return callReflectedNative(dispatch.entry, receiver, method, arguments, result, message);
}

// Finds whether a method can be called straight through its code address with plain integers,
// skipping the argument list and boxing. The early returns leave `address` unassigned, which marks
// the call as not possible this way.
DirectIntCall directIntCallOf(const ReflectedDispatch &dispatch) {
  DirectIntCall call;
  if (dispatch.kind != 1 || dispatch.directAddress == nullptr) return call;
  RegistryLock lock;
  const ReflectionRegistry &registry = reflectionRegistry();
  if (dispatch.typeIndex >= registry.records.size()) return call;
  const RuntimeTypeRecord &type = registry.records[dispatch.typeIndex];
  if (dispatch.methodIndex >= type.methods.size()) return call;
  const RuntimeMethodRecord &method = type.methods[dispatch.methodIndex];
  // An instance method (its entry takes the receiver first) of Int
  // parameters, each read by the wrapper as an Int.
  if ((method.flags & kDeclarationStaticFlag) != 0 || method.parameters.size() > kDirectIntParameters) return call;
  // The language's own types, named with or without their package.
  const auto builtIn = [](std::string_view name) { return name.starts_with("zolv.") ? name.substr(5) : name; };
  // `zolv.Int` and `Int` both pass, since the five characters of the prefix are cut off first. One
  // parameter of another type rules the method out.
  for (const RuntimeParameterRecord &parameter : method.parameters)
    if (builtIn(parameter.type) != "Int") return call;
  const std::string_view result = builtIn(method.returnType);
  static constexpr std::string_view integers[] = {"Int",   "UInt", "Long", "ULong", "Short",
                                                  "UShort", "Byte", "SByte"};
  // The code selects the machine result type in `callDirectInt`: 0 for nothing, 1 for integers, 2
  // for floating values, 3 for text. A missing return type counts as Void, and other types,
  // Boolean among them, are refused.
  if (result.empty() || result == "Void") call.result = 0;
  else if (std::find(std::begin(integers), std::end(integers), result) != std::end(integers)) call.result = 1;
  else if (result == "Double" || result == "Float") call.result = 2;
  else if (result == "String") call.result = 3;
  else return call;
  call.parameters = method.parameters.size();
  // `result` is a view into the registry's record, so it is interned while the lock is still held;
  // the call outlives that lock.
  call.resultType = internName(result);
  call.address = dispatch.directAddress;
  return call;
}

namespace dispatch_detail {

// The entry called with the receiver and `count` integers.
template <typename R> R callWithIntegers(void *entry, void *receiver, const std::int64_t *v, std::size_t count) {
  using I = std::int64_t;
  // The cast must match the entry's real parameters, as nothing checks it at run time. The default
  // case passes exactly four values, so `kDirectIntParameters` must not exceed four.
  switch (count) {
  case 0: return reinterpret_cast<R (*)(void *)>(entry)(receiver);
  case 1: return reinterpret_cast<R (*)(void *, I)>(entry)(receiver, v[0]);
  case 2: return reinterpret_cast<R (*)(void *, I, I)>(entry)(receiver, v[0], v[1]);
  case 3: return reinterpret_cast<R (*)(void *, I, I, I)>(entry)(receiver, v[0], v[1], v[2]);
  default: return reinterpret_cast<R (*)(void *, I, I, I, I)>(entry)(receiver, v[0], v[1], v[2], v[3]);
  }
}

} // namespace dispatch_detail

// `call` must come from a successful `directIntCallOf`, and `values` must hold at least
// `call.parameters` integers. Pending errors are not examined here; that is left to the caller.
void *callDirectInt(void *receiver, const DirectIntCall &call, const std::int64_t *values) {
  namespace detail = dispatch_detail;
  switch (call.result) {
  case 0: detail::callWithIntegers<void>(call.address, receiver, values, call.parameters); return nullptr;
  case 1: {
    const std::int64_t value = detail::callWithIntegers<std::int64_t>(call.address, receiver, values, call.parameters);
    // All integer types come back as 64 bits and get their declared type only in the box: a Byte
    // result of 200 arrives as 200 and is boxed under the name "Byte".
    return Zolv_boxIntegerAs(value, call.resultType->c_str());
  }
  case 2: {
    const double value = detail::callWithIntegers<double>(call.address, receiver, values, call.parameters);
    return Zolv_boxFloatingAs(value, call.resultType->c_str());
  }
  default: return detail::callWithIntegers<void *>(call.address, receiver, values, call.parameters);
  }
}

bool isFunctionTypeText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '(') return false;
  // Counting finds the bracket that closes the first one. In `(Int, (Int) -> Int) -> String` the
  // depth goes 1, 2, 1, 0, and only the arrow after the 0 is looked at. `(Int, Int)` has no arrow
  // there and gives false, as does a text whose brackets never close.
  int depth = 0;
  for (std::size_t i = first; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')' && --depth == 0) {
      // Only spaces and tabs may stand before the arrow, while line breaks are also skipped at the
      // start of the text.
      const std::size_t arrow = text.find_first_not_of(" \t", i + 1);
      return arrow != std::string_view::npos && text.substr(arrow).starts_with("->");
    }
  }
  return false;
}

} // namespace zolv::runtime
