// Completion dispatch and the tool registry. toolHandleStore and
// toolBindingRegistry are created on first use and never freed; each is
// guarded by its own mutex, taken only to read or change the map.
#include "runtime/lib/llm/LlmNatives.h"

#include <cctype>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/MethodTargets.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/QueryNatives.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/lib/collections/CollectionNatives.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime::llm {

namespace llm_natives_detail {

// An entry symbol is this prefix, the type's name as a symbol part, and the suffix below.
// completeEntryCandidates builds the names and findCompleteEntry resolves them.
constexpr std::string_view kEntryPrefix = "__zolv_dyninvoke_";
constexpr std::string_view kEntrySuffix = "_complete";

// Handle -> stored object. The map's nodes are rooted collector memory: the
// collector scans them (neither the malloc heap nor this map's owner is
// scanned) and never frees them.
struct ToolHandleStore {
  using Entry = std::pair<const std::int64_t, void *>;
  std::mutex mutex;
  std::unordered_map<std::int64_t, void *, std::hash<std::int64_t>, std::equal_to<std::int64_t>,
                     RootedAllocator<Entry>>
      objects;
  // Read and advanced under the mutex. Counting starts at 1 because 0 is what storeHandle answers
  // for a null target and what parseHandleText answers for unusable text.
  std::int64_t nextHandle = 1;
};

ToolHandleStore &toolHandleStore() {
  static auto *store = new ToolHandleStore();
  return *store;
}

// Names its target by handle and method instead of by pointer. Both are resolved when the tool is
// called, so a binding to an unknown handle is accepted at registration and raises an error on the
// call.
struct ToolBinding {
  std::int64_t handle = 0;
  std::string methodName;
};

// Tool name -> binding; no runtime value in it.
struct ToolBindingRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, ToolBinding> bindings;
};

ToolBindingRegistry &toolBindingRegistry() {
  static auto *registry = new ToolBindingRegistry();
  return *registry;
}

// Copies the pointer out under the lock and answers false for an unknown handle, leaving object as
// it was.
bool findStoredObject(std::int64_t handle, void *&object) {
  ToolHandleStore &store = toolHandleStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  const auto found = store.objects.find(handle);
  if (found == store.objects.end()) return false;
  object = found->second;
  return true;
}

void *invokeStored(std::int64_t handle, const char *methodName, void *arguments) {
  void *object = nullptr;
  if (!findStoredObject(handle, object)) {
    Zolv_raise(raised::TypeError, ("Unknown tool handle: " + std::to_string(handle)).c_str());
    return nullptr;
  }
  // The store's mutex is already released here. The invoked method may itself store an object,
  // which would deadlock on this non-recursive mutex if it were still held.
  return Zolv_invokeReflectedMethod(object, methodName, arguments);
}

// The argument counts the methods of that name of the object's class (and
// its super classes) take, as a phrase: "2 arguments", "1 argument", "no
// arguments", "1 to 3 arguments", "1, 2 or 4 arguments", "at least 1
// argument". Empty when the class has no method of the name on record.
std::string acceptedArgumentCounts(void *object, std::string_view name) {
  // An ordered set, so overloads and inherited methods that take the same count appear once and
  // the phrase lists the counts in rising order.
  std::set<std::int64_t> counts;
  // The smallest count from which some method takes any number of arguments; -1 while no such
  // method has been found.
  std::int64_t unboundedFrom = -1;
  {
    RegistryLock lock;
    // Remembers the records already visited, so a chain of super names that leads back to itself
    // ends the walk instead of looping for ever.
    std::unordered_set<const RuntimeTypeRecord *> walked;
    for (const RuntimeTypeRecord *type = receiverTypeRecord(object, resolveObjectTypeId(object));
         type != nullptr && walked.insert(type).second;
         type = type->superName.empty() ? nullptr : findRuntimeType(type->superName)) {
      for (const RuntimeMethodRecord &method : type->methods) {
        if (method.name != name) continue;
        const auto declared = static_cast<std::int64_t>(method.parameters.size());
        // A negative minimum means that the record gives none, and the number of declared
        // parameters is used instead.
        const std::int64_t least = method.minArity < 0 ? declared : method.minArity;
        // A missing maximum means "unbounded" only when a minimum is given. With both missing the
        // method takes exactly its declared count and is handled below.
        if (method.maxArity < 0 && method.minArity >= 0) {
          unboundedFrom = unboundedFrom < 0 ? least : std::min(unboundedFrom, least);
          continue;
        }
        const std::int64_t most = method.maxArity < 0 ? declared : method.maxArity;
        // A method with a minimum of 1 and a maximum of 3 adds 1, 2 and 3.
        for (std::int64_t count = least; count <= most; ++count) counts.insert(count);
      }
    }
  }
  auto noun = [](std::int64_t count) { return count == 1 ? std::string(" argument") : std::string(" arguments"); };
  // An unbounded method decides the wording, and the fixed counts can only lower the number:
  // unbounded from 2 together with a fixed count of 1 reads "at least 1 argument".
  if (unboundedFrom >= 0) {
    const std::int64_t least = counts.empty() ? unboundedFrom : std::min(unboundedFrom, *counts.begin());
    return "at least " + std::to_string(least) + noun(least);
  }
  if (counts.empty()) return {};
  if (counts.size() == 1) return *counts.begin() == 0 ? "no arguments" : std::to_string(*counts.begin()) + noun(*counts.begin());
  // True when the counts have no gap. For 1, 2 and 3 the sum is 3 - 1 + 1 = 3, equal to the set's
  // size, giving "1 to 3 arguments"; for 1, 2 and 4 it is 4 against a size of 3, so the counts are
  // listed.
  if (*counts.rbegin() - *counts.begin() + 1 == static_cast<std::int64_t>(counts.size()))
    return std::to_string(*counts.begin()) + " to " + std::to_string(*counts.rbegin()) + " arguments";
  std::string phrase;
  std::size_t index = 0;
  for (const std::int64_t count : counts) {
    // The separator goes before each count: none before the first, " or " before the last and a
    // comma otherwise, so 1, 2 and 4 become "1, 2 or 4".
    phrase += (index == 0 ? "" : index + 1 == counts.size() ? " or " : ", ") + std::to_string(count);
    ++index;
  }
  return phrase + " arguments";
}

// A tool the model asked for: a method of its class that takes another
// number of arguments than the model sent is refused with the counts,
// instead of reading as a method that does not exist.
void *invokeTool(std::int64_t handle, const std::string &methodName, void *arguments) {
  // The call is made first and the counts are worked out only after a failure, so a successful
  // call pays nothing for the better message.
  void *result = invokeStored(handle, methodName.c_str(), arguments);
  if (!hasPendingError() || std::string_view(Zolv_lastErrorTypeName()) != raised::TypeError) return result;
  // The invocation's own words: "Unknown method " + class + "." + method.
  const std::string_view message(Zolv_lastErrorMessage());
  constexpr std::string_view kUnknown = "Unknown method ";
  const std::string suffix = "." + methodName;
  // The message must have the exact form, with at least one character between the prefix and the
  // suffix. For method "add", "Unknown method Calc.add" has 23 characters against 15 + 4, which
  // leaves "Calc". Other type errors, such as those a tool raises with its own words, pass through
  // unchanged.
  if (!message.starts_with(kUnknown) || !message.ends_with(suffix) || message.size() <= kUnknown.size() + suffix.size())
    return result;
  void *object = nullptr;
  if (!findStoredObject(handle, object)) return result;
  const std::string accepted = acceptedArgumentCounts(object, methodName);
  // No method of that name is on record, so the original "Unknown method" error is the right one
  // and stays pending.
  if (accepted.empty()) return result;
  const std::string shown(message.substr(kUnknown.size(), message.size() - kUnknown.size() - suffix.size()));
  const std::int64_t sent = arguments == nullptr ? 0 : libraryServices().listSize(arguments);
  // Gives, for example, "Calc.add takes 2 arguments, the model sent 3". The text is complete
  // before the pending error is cleared because message is a view that does not own its
  // characters.
  const std::string refusal = shown + suffix + " takes " + accepted + ", the model sent " + std::to_string(sent);
  clearPendingError();
  Zolv_raise(raised::TypeError, refusal.c_str());
  return nullptr;
}

using CompleteEntry = void *(*)(void *session, void *arguments);

// What the last session class of this thread dispatched to, by its type id:
// its entry point, or the memo of its reflected "complete". It holds while
// the registry's generation (which moves with every class registered) is the
// one it was found at. No runtime value is kept.
struct CompleteDispatchMemo {
  // 0 marks an empty memo. A session whose type id is 0 is therefore not remembered.
  std::int32_t typeId = 0;
  std::uint64_t generation = 0;
  CompleteEntry entry = nullptr;
  // Looked for only when there is no entry, so at most one of the two pointers is set. With both
  // null the call goes through the reflected memo.
  CompleteEntry direct = nullptr;
  ResolvedMethodMemo reflected;
};

using DirectComplete = void *(*)(void *session, void *request);

// The typed entry of the session class's own "complete" when it is an
// instance method of one Object parameter answering a reference: the call
// its invoke wrapper makes, with the request as it is, so no argument list
// is built. Null for any other shape (the wrapper converts those).
DirectComplete directCompleteOf(void *session) {
  const ReflectedDispatch dispatch = reflectedDispatchOf(session, "complete", 1, {});
  if (dispatch.kind != 1 || dispatch.directAddress == nullptr) return nullptr;
  if (dispatchResultIrKind(dispatch) != 4) return nullptr;
  RegistryLock lock;
  const ReflectionRegistry &registry = reflectionRegistry();
  // The dispatch was resolved before this function took the registry's lock, so both of its
  // indexes are checked against the registry's present sizes before use.
  if (dispatch.typeIndex >= registry.records.size()) return nullptr;
  const RuntimeTypeRecord &type = registry.records[dispatch.typeIndex];
  if (dispatch.methodIndex >= type.methods.size()) return nullptr;
  const RuntimeMethodRecord &method = type.methods[dispatch.methodIndex];
  if ((method.flags & kDeclarationStaticFlag) != 0 || method.parameters.size() != 1) return nullptr;
  const std::string_view parameterType = method.parameters.front().type;
  if (parameterType != "Object" && parameterType != "zolv.Object") return nullptr;
  // The cast is sound because of the checks above: an instance method with one Object parameter
  // and a reference result has the signature of DirectComplete. Loosening one of them would call
  // the method with the wrong arguments or result.
  return reinterpret_cast<DirectComplete>(dispatch.directAddress);
}

// One memo for each thread, so it is read and replaced without a lock.
thread_local CompleteDispatchMemo completeMemo;

CompleteEntry findCompleteEntry(std::string_view typeName) {
  std::string full, simple;
  completeEntryCandidates(typeName, full, simple);
  // The full name is tried first, so an entry made for exactly this class wins over one that
  // shares only its simple name. The simple candidate is empty when it would repeat the full one.
  for (const std::string *candidate : {&full, &simple}) {
    if (candidate->empty()) continue;
    if (void *address = resolveNativeSymbol(candidate->c_str())) return reinterpret_cast<CompleteEntry>(address);
  }
  return nullptr;
}

const char *copyOut(std::string_view text) { return newRuntimeString(text); }

} // namespace llm_natives_detail

// Reads a decimal number after optional white space and a sign, and ignores what follows the
// digits: " 12abc" gives 12. No digits, or a number outside the 64-bit range, gives 0, which
// storeHandle does not hand out for a stored object.
std::int64_t parseHandleText(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // The magnitude, up to 2^63 for a negative number.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : std::uint64_t(std::numeric_limits<std::int64_t>::max());
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    // Tests value * 10 + digit against the limit without computing it, since the product could
    // overflow. For "9223372036854775808" the last digit allows at most 922337203685477579 but
    // value is 922337203685477580, so the answer is 0. With a minus sign the limit is one higher
    // and the same digits pass.
    if (value > (limit - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  if (digits == 0) return 0;
  if (!negative) return static_cast<std::int64_t>(value);
  // 2^63 has no positive counterpart in a signed 64-bit integer, so the minimum is returned
  // directly instead of by negation.
  return value == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(value);
}

void completeEntryCandidates(std::string_view typeName, std::string &full, std::string &simple) {
  namespace detail = llm_natives_detail;
  full = std::string(detail::kEntryPrefix) + symbolNamePart(typeName) + std::string(detail::kEntrySuffix);
  simple = std::string(detail::kEntryPrefix) + symbolNamePart(runtimeSimpleTypeNameView(typeName)) +
           std::string(detail::kEntrySuffix);
  // An empty simple name tells findCompleteEntry that there is no second symbol to try.
  if (simple == full) simple.clear();
}

} // namespace zolv::runtime::llm

extern "C" {

// Tries three ways in order: an entry symbol found by the class's name, a direct call of the typed
// "complete" method, and reflective invocation. The first two are looked up once for a type id and
// registry generation and then reused from the thread's memo, as long as sessions of the same
// class follow one another.
void *zolv_llm_LLMChatSession__complete(void *session, void *request) {
  namespace detail = zolv::runtime::llm::llm_natives_detail;
  namespace rt = zolv::runtime;
  return rt::runGuardedNative(
      [&]() -> void * {
        // The request as the one element of a new list (built empty, then
        // appended to: the request stays on this frame, which the collector
        // scans, so no root range is registered for it); null on a failure.
        const auto arguments = [request]() -> void * {
          void *list = zolv_collections_ArrayList_literal0();
          if (list != nullptr) zolv_collections_ArrayList_add(list, request);
          return list;
        };
        detail::CompleteDispatchMemo &memo = detail::completeMemo;
        const std::int32_t typeId = session == nullptr ? 0 : rt::resolveObjectTypeId(session);
        // Read before the lookups. If a class is registered while they run, the memo carries the
        // older number, no longer matches, and the next call looks again.
        const std::uint64_t generation = rt::registryGeneration();
        if (typeId == 0 || memo.typeId != typeId || memo.generation != generation) {
          // The entry of the session's class, looked up by its name.
          const char *typeName = session == nullptr ? nullptr : Zolv_objectTypeName(session);
          const detail::CompleteEntry entry =
              typeName == nullptr || *typeName == '\0' ? nullptr : detail::findCompleteEntry(typeName);
          // Without a type id there is no key to remember the result under, so the call is made at
          // once and the memo of the last real class is left alone. A null session also comes this
          // way.
          if (typeId == 0) {
            if (entry != nullptr) return entry(session, arguments());
            return Zolv_invokeReflectedMethod(session, "complete", arguments());
          }
          // The memo is replaced as a whole, so the reflected memo filled for the former class or
          // generation cannot be used for this one.
          memo = detail::CompleteDispatchMemo{typeId, generation, entry,
                                              entry == nullptr ? detail::directCompleteOf(session) : nullptr,
                                              rt::ResolvedMethodMemo{}};
        }
        // The entry takes an argument list, while the direct call below takes the request itself.
        // The list is therefore built by the branches that need it, not beforehand.
        if (memo.entry != nullptr) return memo.entry(session, arguments());
        if (memo.direct != nullptr) return memo.direct(session, request);
        return rt::invokeReflectedMethod(session, "complete", {}, arguments(), false, &memo.reflected);
      },
      nullptr);
}

// Puts the object in the store and answers its new handle, or 0 for a null target. Storing the
// same object twice gives two handles, both valid. The store's rooted nodes keep the object
// reachable for the collector from then on.
std::int64_t zolv_llm_ToolRegistry__storeHandle(void *target) {
  namespace detail = zolv::runtime::llm::llm_natives_detail;
  if (target == nullptr) return 0;
  return zolv::runtime::runGuardedNative(
      [&]() -> std::int64_t {
        detail::ToolHandleStore &store = detail::toolHandleStore();
        std::lock_guard<std::mutex> lock(store.mutex);
        const std::int64_t handle = store.nextHandle;
        store.objects.emplace(handle, target);
        // Advanced after the insertion, so an insertion that throws does not use up a number.
        ++store.nextHandle;
        return handle;
      },
      0);
}

// Calls a method by handle and passes the invocation's own error on unchanged; the refusal that
// names the accepted argument counts belongs to invokeRegistered.
void *zolv_llm_ToolRegistry__invokeHandle(std::int64_t handle, const char *methodName, void *arguments) {
  namespace detail = zolv::runtime::llm::llm_natives_detail;
  return zolv::runtime::runGuardedNative([&]() { return detail::invokeStored(handle, methodName, arguments); },
                                         nullptr);
}

void *zolv_llm_ToolRegistry__invokeMethod(void *target, const char *methodName, void *arguments) {
  return Zolv_invokeReflectedMethod(target, methodName, arguments);
}

// Turns what a script passed as a handle into a number: a plain runtime string is parsed, a boxed
// Long or Int is read from its field, and another object is parsed from its display text. Null and
// unusable text give 0.
std::int64_t zolv_llm_ToolRegistry_coerceHandle(void *value) {
  namespace rt = zolv::runtime;
  if (value == nullptr) return 0;
  return rt::runGuardedNative(
      [&]() -> std::int64_t {
        // A value that is not a runtime object is taken to be runtime text, so the caller must not
        // pass some other kind of pointer.
        if (!rt::isRuntimeObject(value)) return rt::llm::parseHandleText(static_cast<const char *>(value));
        const std::string_view type(Zolv_objectTypeName(value));
        if (type == "Long" || type == "Int") return Zolv_getField_i64(value, "_value");
        const char *text = Zolv_objectToString(value);
        // An error from the object's own text conversion is dropped and answered as 0, so a failed
        // coercion leaves nothing pending for the caller's next check.
        if (rt::hasPendingError()) {
          rt::clearPendingError();
          return 0;
        }
        return text == nullptr ? 0 : rt::llm::parseHandleText(text);
      },
      0);
}

// Binds a tool name to a method of a stored object. A name already bound gets the new binding in
// place of the old one. A null or empty tool or method name is ignored without an error.
void zolv_llm_ToolRegistry_registerBinding(void *, const char *toolName, std::int64_t handle,
                                           const char *methodName) {
  namespace detail = zolv::runtime::llm::llm_natives_detail;
  if (toolName == nullptr || *toolName == '\0' || methodName == nullptr || *methodName == '\0') return;
  zolv::runtime::runGuardedNative([&]() {
    detail::ToolBindingRegistry &registry = detail::toolBindingRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.bindings.insert_or_assign(std::string(toolName), detail::ToolBinding{handle, methodName});
  });
}

// Runs a tool by its registered name: the binding gives the handle and method, and invokeTool
// makes the call. An empty or unknown name raises a TypeError.
void *zolv_llm_ToolRegistry_invokeRegistered(void *, const char *toolName, void *arguments) {
  namespace detail = zolv::runtime::llm::llm_natives_detail;
  if (toolName == nullptr || *toolName == '\0') {
    Zolv_raise(raised::TypeError, "Tool name is empty");
    return nullptr;
  }
  return zolv::runtime::runGuardedNative(
      [&]() -> void * {
        detail::ToolBinding binding;
        {
          detail::ToolBindingRegistry &registry = detail::toolBindingRegistry();
          std::lock_guard<std::mutex> lock(registry.mutex);
          const auto found = registry.bindings.find(toolName);
          if (found == registry.bindings.end()) {
            Zolv_raise(raised::TypeError, (std::string("Unknown tool: ") + toolName).c_str());
            return nullptr;
          }
          // Copied, method name included, because once the lock is released another thread or the
          // tool itself may replace the entry, which would change the string under the running
          // call.
          binding = found->second;
        }
        // The store's mutex only after the registry's is released.
        return detail::invokeTool(binding.handle, binding.methodName, arguments);
      },
      nullptr);
}

// Scans the arguments of one annotation for the given name and answers the value of the first
// match. A missing argument and an empty argument name both give the empty text, so the result
// does not tell a missing argument from an empty value.
const char *zolv_llm_ToolRegistry_getMethodAnnotationArgumentValue(const char *typeName, const char *methodName,
                                                                   std::int64_t annotationIndex,
                                                                   const char *argumentName) {
  namespace detail = zolv::runtime::llm::llm_natives_detail;
  return zolv::runtime::runGuardedNative(
      [&]() -> const char * {
        if (argumentName == nullptr || *argumentName == '\0') return detail::copyOut({});
        const auto annotation = static_cast<std::int32_t>(annotationIndex);
        const std::int32_t count = TypeLoader_getMethodAnnotationArgumentCount(typeName, methodName, annotation);
        for (std::int32_t i = 0; i < count; ++i) {
          const char *name = TypeLoader_getMethodAnnotationArgumentName(typeName, methodName, annotation, i);
          if (name != nullptr && std::string_view(name) == argumentName)
            return TypeLoader_getMethodAnnotationArgumentValue(typeName, methodName, annotation, i);
        }
        return detail::copyOut({});
      },
      nullptr);
}

// The same scan for an annotation on a parameter: parameterName selects the parameter, and
// annotationIndex counts among that parameter's annotations. The same four values must go to the
// count, name and value calls, or the index i would refer to another annotation.
const char *zolv_llm_ToolRegistry_getMethodParameterAnnotationArgumentValue(const char *typeName,
                                                                            const char *methodName,
                                                                            const char *parameterName,
                                                                            std::int64_t annotationIndex,
                                                                            const char *argumentName) {
  namespace detail = zolv::runtime::llm::llm_natives_detail;
  return zolv::runtime::runGuardedNative(
      [&]() -> const char * {
        if (argumentName == nullptr || *argumentName == '\0') return detail::copyOut({});
        const auto annotation = static_cast<std::int32_t>(annotationIndex);
        const std::int32_t count =
            TypeLoader_getMethodParameterAnnotationArgumentCount(typeName, methodName, parameterName, annotation);
        for (std::int32_t i = 0; i < count; ++i) {
          const char *name =
              TypeLoader_getMethodParameterAnnotationArgumentName(typeName, methodName, parameterName, annotation, i);
          if (name != nullptr && std::string_view(name) == argumentName)
            return TypeLoader_getMethodParameterAnnotationArgumentValue(typeName, methodName, parameterName,
                                                                        annotation, i);
        }
        return detail::copyOut({});
      },
      nullptr);
}

} // extern "C"
