#include "runtime/core/invocation/ReflectiveInvocation.h"

#include <algorithm>
#include <cstdarg>

#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "runtime/core/eval/CallbackObjects.h"
#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/core/objects/TypeNames.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace reflective_detail {

// The argument vector of one direct call of a callback value, taken from the
// thread's kept vectors and given back emptied, so a call allocates none.
struct PooledArguments {
  static constexpr std::size_t kKeptCapacity = 64;
  LambdaArguments &values;
  PooledArguments();
  ~PooledArguments();
  PooledArguments(const PooledArguments &) = delete;
  PooledArguments &operator=(const PooledArguments &) = delete;
  static std::vector<LambdaArguments *> &pool();
  static LambdaArguments &take();
};

// Every raise of these natives leaves an error that is already pending alone:
// the first error wins, and one raised inside the called method comes back
// unchanged.
void raiseIfQuiet(const char *typeName, const std::string &message) {
  if (!hasPendingError()) Zolv_raise(typeName, message.c_str());
}

// The integer of a boxed integer argument: its i64 "_value" (0 for null).
std::int64_t integerArgument(void *arguments, std::int64_t position) {
  void *boxed = libraryServices().listElement(arguments, position);
  return boxed == nullptr ? 0 : Zolv_getField_i64(boxed, "_value");
}

// A collection native by its symbol; null when the library does not provide it.
template <typename Native> Native collectionNative(const char *symbol) {
  return reinterpret_cast<Native>(resolveNativeSymbol(symbol));
}

// Built-in collections answered by their own natives without a registry
// lookup: membership of maps, hash sets, lists and arrays, a map's get with a
// default, the list appends and the counts and positions of lists and
// arrays. False when the receiver
// and the operation are none of these (nothing was run).
// The classes whose operations tryCollectionMethodFastPath answers.
bool isAnsweredCollectionClass(const std::string &className) {
  return isMapType(className) || isHashSetType(className) || isArrayType(className) || isMutableListType(className) ||
         isImmutableListType(className);
}

bool tryCollectionMethodFastPath(void *target, std::string_view method, void *arguments, std::int64_t count,
                                 void *&result) {
  using Membership = bool (*)(void *, void *);
  using Counter = std::int64_t (*)(void *, void *);
  using Position = std::int64_t (*)(void *, void *, std::int64_t);
  if (target == nullptr) return false;
  // A text's lastIndexOf without its start searches from the end, as the
  // declared default start -1 says (a reflected native call would pass 0).
  if (method == "lastIndexOf" && count == 1 && isRuntimeText(target)) {
    void *needle = libraryServices().listElement(arguments, 0);
    if (!isRuntimeText(needle)) return false;
    const auto native = collectionNative<std::int64_t (*)(const char *, const char *, std::int64_t)>(
        "zolv_String_lastIndexOf");
    if (native == nullptr) return false;
    result = Zolv_boxInt(native(static_cast<const char *>(target), static_cast<const char *>(needle), -1));
    return true;
  }
  if (!isRuntimeObject(target)) return false;
  // Only these operations are answered here: any other name needs no class.
  if (method != "operatorin" && method != "add" && method != "count" && method != "indexOf" && method != "lastIndexOf" &&
      method != "get")
    return false;
  const std::string className = objectTypeNameText(target);
  // A map's get with a default, which compiled code lowers inline: the value
  // stored under the key, else the default.
  if (method == "get" && count == 2 && isMapType(className)) {
    const auto tryGet = collectionNative<bool (*)(void *, void *, void **)>("zolv_collections_Map_tryGet");
    if (tryGet == nullptr) return false;
    void *found = nullptr;
    result = tryGet(target, libraryServices().listElement(arguments, 0), &found)
                 ? found
                 : libraryServices().listElement(arguments, 1);
    return true;
  }
  // Membership of a map or a hash set.
  if (method == "operatorin" && count == 1 && (isMapType(className) || isHashSetType(className))) {
    const auto native = collectionNative<Membership>(isMapType(className) ? "zolv_collections_Map_operator_in"
                                                                          : "zolv_collections_HashSet_operator_in");
    if (native == nullptr) return false;
    result = Zolv_boxBool(native(target, libraryServices().listElement(arguments, 0)) ? 1 : 0);
    return true;
  }
  // Arrays, mutable lists and immutable lists only.
  const bool array = isArrayType(className);
  const bool mutableList = isMutableListType(className);
  const bool immutableList = isImmutableListType(className);
  if (!array && !mutableList && !immutableList) return false;
  // Appends to a mutable list.
  if (method == "add" && mutableList && (count == 1 || count == 2)) {
    if (count == 1) {
      const auto add = collectionNative<void (*)(void *, void *)>("zolv_collections_ArrayList_add");
      if (add == nullptr) return false;
      add(target, libraryServices().listElement(arguments, 0));
    } else {
      const auto addAt = collectionNative<void (*)(void *, std::int64_t, void *)>("zolv_collections_ArrayList_addAt");
      if (addAt == nullptr) return false;
      addAt(target, integerArgument(arguments, 0), libraryServices().listElement(arguments, 1));
    }
    result = nullptr;
    return true;
  }
  // Counts.
  if (method == "count" && count == 1) {
    const auto native =
        collectionNative<Counter>(array ? "zolv_collections_Array_count" : "zolv_collections_ArrayList_count");
    if (native == nullptr) return false;
    result = Zolv_boxInt(native(target, libraryServices().listElement(arguments, 0)));
    return true;
  }
  // Positions from a start.
  if ((method == "indexOf" || method == "lastIndexOf") && (count == 1 || count == 2)) {
    const bool first = method == "indexOf";
    const char *symbol = array          ? (first ? "zolv_collections_Array_indexOf" : "zolv_collections_Array_lastIndexOf")
                         : mutableList ? (first ? "zolv_collections_ArrayList_indexOf"
                                                : "zolv_collections_ArrayList_lastIndexOf")
                                       : (first ? "zolv_collections_ImmutableList_indexOf"
                                                : "zolv_collections_ImmutableList_lastIndexOf");
    const auto native = collectionNative<Position>(symbol);
    if (native == nullptr) return false;
    const std::int64_t start = count == 2 ? integerArgument(arguments, 1) : (first ? 0 : -1);
    result = Zolv_boxInt(native(target, libraryServices().listElement(arguments, 0), start));
    return true;
  }
  // Membership of a list or an array.
  if (method == "operatorin" && count == 1) {
    const auto native = collectionNative<Membership>(array ? "zolv_collections_Array_operator_in"
                                                           : "zolv_collections_ArrayList_operator_in");
    if (native == nullptr) return false;
    result = Zolv_boxBool(native(target, libraryServices().listElement(arguments, 0)) ? 1 : 0);
    return true;
  }
  return false;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The failure after no callable method was resolved: a method that exists
// without a callable entry, else an unknown method.
void raiseUnresolvedMethod(void *target, std::string_view name, std::int64_t count, std::string_view signature,
                           std::string className) {
  if (className.empty()) className = "Object";
  std::string unresolved;
  {
    RegistryLock lock;
    const RuntimeTypeRecord *type = receiverTypeRecord(target, resolveObjectTypeId(target));
    std::uint64_t typeIndex = 0;
    std::uint64_t methodIndex = 0;
    if (type != nullptr && findReflectedMethod(type, name, static_cast<std::int32_t>(count),
                                               normalizeSignatureText(signature), typeIndex, methodIndex)) {
      const RuntimeMethodRecord &method = reflectionRegistry().records[typeIndex].methods[methodIndex];
      unresolved = method.invokeSymbol.empty() ? "<direct:" + method.name + ">" : method.invokeSymbol;
    }
  }
  if (!unresolved.empty()) {
    raiseIfQuiet(raised::Exception, "Unresolved reflected method wrapper: " + unresolved);
    return;
  }
  raiseIfQuiet(raised::TypeError, "Unknown method " + shownRuntimeTypeName(className) + "." + std::string(name));
}

// The path of a call site as stack traces show it: weakly canonical, else as
// given.
std::string callSitePathUncached(const char *path);

const std::string &callSitePath(const char *path) {
  // A call site passes the same constant text every time: its canonical form
  // is kept per thread, so a call makes no system call for it.
  thread_local std::string lastPath;
  thread_local std::string lastCanonical;
  if (!lastPath.empty() && lastPath == path) return lastCanonical;
  lastPath = path;
  lastCanonical = callSitePathUncached(path);
  return lastCanonical;
}

std::string callSitePathUncached(const char *path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
  if (error) return path;
  std::string text = canonical.string();
  return text.empty() ? std::string(path) : text;
}

PooledArguments::PooledArguments() : values(take()) {}

PooledArguments::~PooledArguments() {
  // Nothing of this call stays reachable from the kept vector.
  std::fill(values.begin(), values.end(), nullptr);
  values.clear();
  if (values.capacity() > kKeptCapacity) {
    delete &values;
    return;
  }
  try {
    pool().push_back(&values);
  } catch (const std::bad_alloc &) {
    delete &values;
  }
}

std::vector<LambdaArguments *> &PooledArguments::pool() {
  // The vectors outlive the pool's own destruction at a thread's end only as
  // leaks: each is freed with the pool.
  struct Pool {
    std::vector<LambdaArguments *> free;
    ~Pool() {
      for (LambdaArguments *vector : free) delete vector;
    }
  };
  thread_local Pool kept;
  return kept.free;
}

LambdaArguments &PooledArguments::take() {
  std::vector<LambdaArguments *> &free = pool();
  if (free.empty()) return *new LambdaArguments();
  LambdaArguments *vector = free.back();
  free.pop_back();
  return *vector;
}

// A variadic call's arguments, where the collector sees them; false, with
// OutOfMemoryError raised, when they do not fit.
bool collectVariadicArguments(LambdaArguments &arguments, std::int64_t count, std::va_list list) {
  try {
    for (std::int64_t i = 0; i < count; ++i) arguments.push_back(va_arg(list, void *));
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
    return false;
  }
  return true;
}

// Runs a callback call with its site pushed; the call's failure text is
// raised as a TypeError unless the callee left an error of its own.
template <typename Call>
void *callAtSite(const char *sourcePath, std::int64_t line, std::int64_t column, Call &&call) {
  bool pushed = false;
  void *result = nullptr;
  try {
    if (sourcePath != nullptr && *sourcePath != '\0') {
      pushCallSite(callSitePath(sourcePath), static_cast<std::int32_t>(line), static_cast<std::int32_t>(column));
      pushed = true;
    }
    std::string message;
    call(result, message);
    if (!message.empty()) raiseIfQuiet(raised::TypeError, message);
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    raiseIfQuiet(raised::Exception, error.what());
  }
  if (pushed) popCallSite();
  return result;
}

} // namespace reflective_detail

std::int32_t directIndexerKind(std::string_view className) {
  // (an instance of a generic list is named "ArrayList__T_...")
  std::string_view simple = className.substr(0, std::min(className.find('<'), className.find("__T_")));
  if (const std::size_t dot = simple.rfind('.'); dot != std::string_view::npos) simple = simple.substr(dot + 1);
  if (simple == "ArrayList" || simple == "ArrayListSync" || simple == "LinkedList" || simple == "LinkedListSync" ||
      simple == "Generator")
    return 0;
  if (simple == "ImmutableList") return 1;
  if (reflective_detail::endsWith(simple, "[]") || reflective_detail::endsWith(simple, "Array") ||
      reflective_detail::endsWith(simple, "ArraySync"))
    return 2;
  if (simple == "Tuple") return 3;
  return -1;
}

void *invokeReflectedMethod(void *target, const char *name, std::string_view signature, void *arguments,
                            bool indexerFastPath, ResolvedMethodMemo *memo) {
  namespace detail = reflective_detail;
  // A target and a name.
  if (target == nullptr) {
    detail::raiseIfQuiet(raised::TypeError, kNullTargetMessage);
    return nullptr;
  }
  if (name == nullptr) {
    detail::raiseIfQuiet(raised::TypeError, kNullMethodNameMessage);
    return nullptr;
  }
  const std::string_view methodName(name);
  const std::int64_t count = arguments == nullptr ? 0 : libraryServices().listSize(arguments);
  void *result = nullptr;
  std::string message;
  // Callback objects invoked by "invoke" or "call".
  if (methodName == "invoke" || methodName == "call") {
    if (tryInvokeCallbackObject(target, arguments, result, message)) {
      if (!message.empty()) detail::raiseIfQuiet(raised::TypeError, message);
      return result;
    }
  }
  // Functional objects called by their functional method.
  if (tryInvokeFunctionalCallback(target, methodName, arguments, result, message)) {
    if (!message.empty()) {
      detail::raiseIfQuiet(raised::TypeError, message);
      return nullptr;
    }
    return result;
  }
  // The indexer of a built-in sequence, read without a registry lookup.
  if (indexerFastPath && count == 1 && methodName == "operator[]") {
    const std::int32_t kind = directIndexerKind(objectTypeNameText(target));
    if (kind >= 0) {
      std::int64_t index = 0;
      if (void *boxed = libraryServices().listElement(arguments, 0)) index = Zolv_getField_i64(boxed, "_value");
      return libraryServices().sequenceElement(target, kind, index);
    }
  }
  // A memo that holds for the receiver's class stands for the lookup.
  const std::int32_t typeId = memo != nullptr ? resolveObjectTypeId(target) : 0;
  const std::uint64_t generation = registryGeneration();
  const bool memoHolds = typeId != 0 && memo->typeId == typeId && memo->generation == generation &&
                         memo->dispatch.usable() && typeCachesUsable();
  // Operations the collection natives answer directly.
  if (!(memoHolds && memo->plainClass) &&
      detail::tryCollectionMethodFastPath(target, methodName, arguments, count, result))
    return result;
  // The reflected dispatch of the receiver's class.
  const auto count32 = static_cast<std::int32_t>(count);
  ReflectedDispatch dispatch;
  std::string className;
  bool resolved = false;
  if (memoHolds) {
    dispatch = memo->dispatch;
    resolved = true;
    // Int arguments go straight to the method's typed entry, as its invoke
    // wrapper would pass them.
    std::int64_t values[kDirectIntParameters];
    std::size_t given = 0;
    if (memo->direct.address != nullptr && arguments != nullptr && !hasPendingError() &&
        libraryServices().intListElements(arguments, values, kDirectIntParameters, given) &&
        given == memo->direct.parameters) {
      result = callDirectInt(target, memo->direct, values);
      return hasPendingError() ? nullptr : result;
    }
  } else if (resolveReflectedDispatch(target, methodName, count32, signature, dispatch, &className, false)) {
    resolved = true;
    if (typeId != 0 && typeCachesUsable())
      *memo = ResolvedMethodMemo{typeId, generation, dispatch, directIntCallOf(dispatch),
                                 !detail::isAnsweredCollectionClass(objectTypeNameText(target))};
  }
  if (resolved) {
    if (invokeReflectedDispatch(target, dispatch, arguments, result, message)) return result;
    if (!message.empty()) detail::raiseIfQuiet(raised::Exception, message);
    return nullptr;
  }
  // Why nothing was found.
  detail::raiseUnresolvedMethod(target, methodName, count, signature, className);
  return nullptr;
}

} // namespace zolv::runtime

extern "C" {

void *Zolv_invokeReflectedMethod(void *target, const char *name, void *arguments) {
  try {
    return zolv::runtime::invokeReflectedMethod(target, name, {}, arguments, false);
  } catch (const std::bad_alloc &) {
    zolv::runtime::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    zolv::runtime::reflective_detail::raiseIfQuiet(raised::Exception, error.what());
  }
  return nullptr;
}

void *Zolv_invokeReflectedMethodSig(void *target, const char *name, const char *signature, void *arguments) {
  try {
    const std::string_view signatureText = signature == nullptr ? std::string_view() : std::string_view(signature);
    return zolv::runtime::invokeReflectedMethod(target, name, signatureText, arguments, true);
  } catch (const std::bad_alloc &) {
    zolv::runtime::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    zolv::runtime::reflective_detail::raiseIfQuiet(raised::Exception, error.what());
  }
  return nullptr;
}

std::int32_t Zolv_isCallbackValue(void *target, const char *name) {
  if (name == nullptr || target == nullptr) return 0;
  const std::string_view method(name);
  if (method != "invoke" && method != "call") return 0;
  try {
    return zolv::runtime::isDirectCallbackObject(target) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

void *Zolv_invokeCallbackValueAt(void *target, const char *sourcePath, std::int64_t line, std::int64_t column,
                                 std::int64_t count, ...) {
  namespace rt = zolv::runtime;
  // The arguments, where the collector sees them, before anything allocates
  // (a vector of the thread's own, kept for the next call).
  rt::reflective_detail::PooledArguments pooled;
  rt::LambdaArguments &arguments = pooled.values;
  std::va_list list;
  va_start(list, count);
  const bool collected = rt::reflective_detail::collectVariadicArguments(arguments, count, list);
  va_end(list);
  if (!collected) return nullptr;
  // As the reflective "invoke" of a callback object.
  return rt::reflective_detail::callAtSite(sourcePath, line, column, [&](void *&result, std::string &message) {
    (void)rt::tryInvokeCallbackValues(target, arguments, result, message);
  });
}

void *Zolv_invokeCallbackValueAsAt(void *target, const char *resultType, const char *sourcePath, std::int64_t line,
                                   std::int64_t column, std::int64_t count, ...) {
  namespace rt = zolv::runtime;
  rt::reflective_detail::PooledArguments pooled;
  rt::LambdaArguments &arguments = pooled.values;
  std::va_list list;
  va_start(list, count);
  const bool collected = rt::reflective_detail::collectVariadicArguments(arguments, count, list);
  va_end(list);
  if (!collected) return nullptr;
  const std::string_view type = resultType == nullptr ? std::string_view() : std::string_view(resultType);
  return rt::reflective_detail::callAtSite(sourcePath, line, column, [&](void *&result, std::string &message) {
    if (!rt::invokeCallbackValuesAs(target, arguments, type, result, message)) {
      // Any other invocable: its own "invoke", the result checked the same.
      void *packed = rt::newValueList(arguments);
      result = packed == nullptr ? nullptr : Zolv_invokeReflectedMethod(target, "invoke", packed);
      if (!rt::hasPendingError()) (void)rt::checkCallResultType(result, type, message);
    }
  });
}

void *Zolv_invokeReflectedMethodAt(void *target, const char *name, void *arguments, const char *sourcePath,
                                   std::int64_t line, std::int64_t column) {
  namespace rt = zolv::runtime;
  bool pushed = false;
  try {
    if (sourcePath != nullptr && *sourcePath != '\0') {
      rt::pushCallSite(rt::reflective_detail::callSitePath(sourcePath), static_cast<std::int32_t>(line),
                       static_cast<std::int32_t>(column));
      pushed = true;
    }
    void *result = Zolv_invokeReflectedMethod(target, name, arguments);
    if (pushed) rt::popCallSite();
    return result;
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  }
  if (pushed) rt::popCallSite();
  return nullptr;
}

} // extern "C"
