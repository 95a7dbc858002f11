#include "runtime/core/invocation/ConstructorDescriptors.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ConstructorSelection.h"
#include "runtime/core/invocation/MethodDescriptors.h"
#include "runtime/core/invocation/ReflectedNativeCalls.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/TypeObjects.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/objects/NativeFields.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace constructor_descriptor_detail {

namespace mdd = method_descriptor_detail;

constexpr std::int32_t kPublicFlag = 0x1;
constexpr std::string_view kDynamicInvokePrefix = "__zolv_dyninvoke_";

void raiseIfQuiet(const char *type, const std::string &message) {
  if (!hasPendingError()) Zolv_raise(type, message.c_str());
}

// A String has no runtime constructor entry: its reflected constructors are
// carried out here.
void *constructString(const RuntimeConstructorRecord &record, const std::vector<void *> &arguments) {
  if (record.parameters.empty()) return newRuntimeString(std::string_view());
  if (record.parameters.size() != 1 || arguments.size() != 1) {
    raiseIfQuiet(raised::TypeError, "String constructors accept zero or one argument");
    return nullptr;
  }
  const std::string simple = runtimeSimpleTypeName(record.parameters.front().type);
  void *argument = arguments.front();
  if (simple == "Object") return Zolv_objectToString(argument);
  if (simple == "Char" || simple == "CodeUnit") {
    return libraryServices().characterText(argument == nullptr ? 0 : Zolv_getField_i64(argument, "_value"),
                                           simple == "CodeUnit");
  }
  std::string element;
  if (arrayElementTypeName(record.parameters.front().type, element)) {
    const std::string elementSimple = runtimeSimpleTypeName(element);
    if (elementSimple == "Char" || elementSimple == "CodeUnit") {
      // A null array gives the empty text; the library's own error (a lone
      // surrogate code unit) is passed on unchanged.
      char *text = libraryServices().textFromCharacterArray(argument, elementSimple == "CodeUnit");
      return hasPendingError() ? nullptr : text;
    }
  }
  raiseIfQuiet(raised::TypeError, "Unsupported reflected String constructor parameter: " + simple);
  return nullptr;
}

// Whether a number argument is converted for its parameter below: only when
// its own kind differs from the parameter's.
bool argumentsNeedNoConversion(const RuntimeConstructorRecord &record, const std::vector<void *> &arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const RuntimeObject *box = asRuntimeObject(arguments[i]);
    if (box == nullptr || box->primitiveKind == PrimitiveKind::None) continue;
    const std::string_view type =
        i < record.parameters.size() ? std::string_view(record.parameters[i].type) : std::string_view();
    if (!isFloatingSimpleName(type) && !isIntegralOrCharSimpleName(type)) continue;
    // A box's class is its value's type (Int, Double, ...).
    if (runtimeSimpleTypeNameView(classNameText(box)) != runtimeSimpleTypeNameView(type)) return false;
  }
  return true;
}

// The same for `count` Int arguments.
bool intsNeedNoConversion(const RuntimeConstructorRecord &record, std::size_t count) {
  for (std::size_t i = 0; i < count && i < record.parameters.size(); ++i) {
    const std::string_view type = record.parameters[i].type;
    if ((isFloatingSimpleName(type) || isIntegralOrCharSimpleName(type)) && runtimeSimpleTypeNameView(type) != "Int")
      return false;
  }
  return true;
}

// The most Int arguments read without boxing them.
constexpr std::size_t kUnboxedIntArguments = 8;

// What a call reads of the registry for one descriptor: the class and the
// constructor record at the index, with what follows from them alone.
struct ConstructorFacts {
  std::string className;
  RuntimeConstructorRecord record;
  InternedName internedClass = nullptr;
  bool isString = false;
  bool dynamicInvoke = false;
  // The leading parameters that take an Int argument as it is.
  std::size_t intParameters = 0;
};

std::shared_ptr<const ConstructorFacts> factsOf(std::string className, const RuntimeConstructorRecord &record) {
  auto facts = std::make_shared<ConstructorFacts>();
  facts->record = record;
  facts->internedClass = internName(className);
  facts->isString = runtimeSimpleTypeName(className) == "String";
  facts->dynamicInvoke = std::string_view(record.invokeSymbol).starts_with(kDynamicInvokePrefix);
  while (facts->intParameters < record.parameters.size() && intsNeedNoConversion(record, facts->intParameters + 1))
    ++facts->intParameters;
  facts->className = std::move(className);
  return facts;
}

// ---- Descriptors remembered per thread -----------------------------------
//
// An entry keeps the slots of the descriptor's three fields with what they
// held (MethodDescriptors.h) and the facts they led to, read when the
// registry had made the registrations it still counts. The descriptor and
// its class text are held in a rooted block while the entry exists, so
// neither can be collected and replaced at the same address. The facts are
// shared: a call keeps them while the constructor it runs fills the cache.
struct ConstructorEntry {
  void *constructor = nullptr;
  mdd::WatchedField declaring;
  mdd::WatchedField index;
  mdd::WatchedField accessible;
  std::uint64_t registrations = 0;
  std::uint64_t generation = 0;
  bool accessibleValue = false;
  std::shared_ptr<const ConstructorFacts> facts;
};

constexpr std::size_t kConstructorEntries = 16;
constexpr std::size_t kHeldPerConstructor = 2;

struct ConstructorCache {
  std::array<ConstructorEntry, kConstructorEntries> entries{};
  void **held = nullptr;
  ConstructorCache() = default;
  ConstructorCache(const ConstructorCache &) = delete;
  ConstructorCache &operator=(const ConstructorCache &) = delete;
  ~ConstructorCache() {
    if (held != nullptr && gcIsInitialized()) gcFreeRooted(held);
  }
};

ConstructorCache &constructorCache() {
  thread_local ConstructorCache cache;
  return cache;
}

std::size_t constructorSlot(const void *constructor) {
  const auto address = reinterpret_cast<std::uintptr_t>(constructor);
  return static_cast<std::size_t>((address >> 4) ^ (address >> 10)) % kConstructorEntries;
}

// The remembered facts and accessibility of the descriptor; null facts when
// it has no current entry.
std::shared_ptr<const ConstructorFacts> rememberedFacts(void *constructor, bool &accessible) {
  ConstructorEntry &entry = constructorCache().entries[constructorSlot(constructor)];
  if (entry.constructor != constructor || entry.registrations != registrationCount() ||
      entry.generation != registryGeneration() || !typeCachesUsable())
    return nullptr;
  auto lock = lockIfThreadsStarted();
  if (!mdd::unchanged(entry.declaring) || !mdd::unchanged(entry.index) || !mdd::unchanged(entry.accessible))
    return nullptr;
  accessible = entry.accessibleValue;
  return entry.facts;
}

// Remembers the facts found for the descriptor's class and index, read when
// the registry had counted `registrations`, while the fields still hold them.
void rememberFacts(void *constructor, std::uint64_t registrations, std::uint64_t generation, std::int64_t index,
                   const std::shared_ptr<const ConstructorFacts> &facts) {
  if (!typeCachesUsable()) return;
  ConstructorCache &cache = constructorCache();
  const std::size_t slot = constructorSlot(constructor);
  ConstructorEntry &entry = cache.entries[slot];
  entry = ConstructorEntry{};
  if (cache.held == nullptr) {
    cache.held = static_cast<void **>(gcAllocRooted(kConstructorEntries * kHeldPerConstructor * sizeof(void *)));
    if (cache.held == nullptr) return;
  }
  void **row = cache.held + slot * kHeldPerConstructor;
  row[0] = row[1] = nullptr;
  ConstructorEntry filled;
  {
    auto lock = lockIfThreadsStarted();
    if (!mdd::watchField(constructor, "_declaringClass", mdd::WatchedKind::Pointer, filled.declaring) ||
        !mdd::watchField(constructor, "_index", mdd::WatchedKind::Integer, filled.index) ||
        !mdd::watchField(constructor, "_isAccessible", mdd::WatchedKind::Boolean, filled.accessible))
      return;
  }
  if (mdd::watchedText(filled.declaring) != facts->className || mdd::watchedInteger(filled.index) != index) return;
  filled.constructor = constructor;
  filled.registrations = registrations;
  filled.generation = generation;
  filled.accessibleValue = mdd::watchedInteger(filled.accessible) != 0;
  filled.facts = facts;
  row[0] = constructor;
  row[1] = filled.declaring.seen.pointer;
  entry = std::move(filled);
}

void *invokeConstructor(void *constructor, void *argumentContainer) {
  // No error pending; a bound descriptor.
  if (hasPendingError()) return nullptr;
  if (constructor == nullptr) {
    raiseIfQuiet(raised::TypeError, "Constructor.invoke expects a non-null constructor descriptor");
    return nullptr;
  }
  // A descriptor met before, unchanged, in an unchanged registry: what the
  // steps below read of it and of the registry is remembered.
  bool accessible = false;
  std::shared_ptr<const ConstructorFacts> facts = rememberedFacts(constructor, accessible);
  std::string readClass;
  std::int64_t index = 0;
  if (facts == nullptr) {
    const void *classText = nf::readTextPointer<NativeField::ReflectDeclaringClass>(constructor);
    readClass = classText == nullptr ? std::string() : static_cast<const char *>(classText);
    index = nf::readInt<NativeField::ReflectIndex>(constructor);
    if (readClass.empty() || index < 0) {
      raiseIfQuiet(raised::TypeError, "Constructor descriptor is not bound to runtime metadata");
      return nullptr;
    }
  }
  // The arguments. A list literal of Int values is read without boxing
  // its elements; they are boxed only for a step that takes them one by one.
  std::vector<void *> arguments;
  std::string message;
  const std::int64_t packedInts = isPlainArgumentList(argumentContainer) ? packedIntListSize(argumentContainer) : -1;
  const bool intList = packedInts >= 0 && static_cast<std::uint64_t>(packedInts) <= kUnboxedIntArguments;
  const std::size_t intCount = intList ? static_cast<std::size_t>(packedInts) : 0;
  if (!intList && !collectInvocationArguments(argumentContainer, arguments, message)) {
    raiseIfQuiet(raised::TypeError, message);
    return nullptr;
  }
  const auto boxArguments = [&] {
    if (intList) (void)collectInvocationArguments(argumentContainer, arguments, message);
  };
  const auto count = static_cast<std::int64_t>(intList ? intCount : arguments.size());
  // The constructor record, copied under the registry lock.
  if (facts == nullptr) {
    const std::uint64_t registrations = registrationCount();
    const std::uint64_t generation = registryGeneration();
    RuntimeConstructorRecord found;
    {
      RegistryLock lock;
      const RuntimeTypeRecord *type = findRuntimeType(readClass);
      if (type == nullptr || static_cast<std::uint64_t>(index) >= type->constructors.size()) {
        raiseIfQuiet(raised::TypeError, "Unknown reflected constructor for " + readClass);
        return nullptr;
      }
      found = type->constructors[static_cast<std::size_t>(index)];
    }
    facts = factsOf(std::move(readClass), found);
    rememberFacts(constructor, registrations, generation, index, facts);
    accessible = (facts->record.flags & kPublicFlag) != 0 || nf::readBoolean<NativeField::ReflectIsAccessible>(constructor) != 0;
  }
  const std::string &className = facts->className;
  const RuntimeConstructorRecord &record = facts->record;
  // Access, an entry to call, the argument count.
  if ((record.flags & kPublicFlag) == 0 && !accessible) {
    raiseIfQuiet(raised::TypeError, "Constructor " + shownRuntimeTypeName(className) + " is not accessible");
    return nullptr;
  }
  if (record.invokeSymbol.empty()) {
    raiseIfQuiet(raised::Exception, "Constructor " + className + " has no runtime invocation symbol");
    return nullptr;
  }
  const auto parameterCount = static_cast<std::int64_t>(record.parameters.size());
  const std::int64_t minimum = record.minArity < 0 ? parameterCount : record.minArity;
  // A negative maximum with a minimum of 0 or more has no upper bound (a
  // variadic last parameter); both negative mean exactly the parameters.
  const bool unbounded = record.maxArity < 0 && record.minArity >= 0;
  const std::int64_t maximum = record.maxArity < 0 ? parameterCount : record.maxArity;
  if (count < minimum || (!unbounded && count > maximum)) {
    raiseIfQuiet(raised::TypeError, "Constructor " + shownRuntimeTypeName(className) + " accepts " + std::to_string(minimum) + ".." +
                                  std::to_string(maximum) + " argument(s), got " + std::to_string(count));
    return nullptr;
  }
  // A String.
  if (facts->isString) {
    boxArguments();
    return constructString(record, arguments);
  }
  // The entry and the new object.
  void *entry = record.invokeAddress != nullptr ? record.invokeAddress : resolveNativeSymbol(record.invokeSymbol.c_str());
  if (entry == nullptr) {
    raiseIfQuiet(raised::Exception, "Constructor symbol not found: " + record.invokeSymbol);
    return nullptr;
  }
  void *object = allocObjectOfInternedName(facts->internedClass);
  if (object == nullptr) {
    if (!hasPendingError()) raiseOutOfMemoryError();
    return nullptr;
  }
  // A dynamic-invoke wrapper takes the arguments as a list.
  if (facts->dynamicInvoke) {
    using Wrapper = void (*)(void *, void *);
    // Arguments that are all of their parameters' own kinds go in as they
    // came, in the caller's list literal, which the wrapper only reads.
    if (intList ? std::min(intCount, record.parameters.size()) <= facts->intParameters
                : isPlainArgumentList(argumentContainer) && argumentsNeedNoConversion(record, arguments)) {
      reinterpret_cast<Wrapper>(entry)(object, argumentContainer);
      return hasPendingError() ? nullptr : object;
    }
    boxArguments();
    ListStorage *storage = nullptr;
    void *list = newArrayListObject(false, &storage, true);
    if (list == nullptr) {
      if (!hasPendingError()) raiseOutOfMemoryError();
      return nullptr;
    }
    // A number for a numeric parameter goes in as the parameter's type,
    // converted as a typed entry converts it (an Int for a Long parameter
    // becomes a Long): the wrapper casts each element to the parameter's type
    // and takes no other kind. Anything else meets the wrapper's cast.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      void *argument = arguments[i];
      const std::string_view type =
          i < record.parameters.size() ? std::string_view(record.parameters[i].type) : std::string_view();
      const bool floating = isFloatingSimpleName(type);
      const std::string given = argument == nullptr ? std::string() : objectTypeNameText(argument);
      const bool number = isFloatingSimpleName(given) || isIntegralOrCharSimpleName(given);
      if (number && (floating || isIntegralOrCharSimpleName(type))) {
        ReflectedArgument numeric;
        if (!convertReflectedArgument(argument, type, "constructor", i, numeric, message)) {
          raiseIfQuiet(raised::TypeError, message);
          return nullptr;
        }
        const std::string simple = runtimeSimpleTypeName(type);
        argument = floating ? boxFloatingAsType(simple, numeric.real) : boxIntegerAsType(simple, numeric.integer);
        if (argument == nullptr) {
          if (!hasPendingError()) raiseOutOfMemoryError();
          return nullptr;
        }
      }
      libraryServices().appendListElement(list, argument);
    }
    reinterpret_cast<Wrapper>(entry)(object, list);
    return hasPendingError() ? nullptr : object;
  }
  // A typed entry takes the arguments converted.
  boxArguments();
  if (count != parameterCount) {
    raiseIfQuiet(raised::TypeError, "Constructor " + shownRuntimeTypeName(className) + " expects " + std::to_string(parameterCount) + " argument(s)");
    return nullptr;
  }
  RuntimeMethodRecord method;
  method.name = "constructor";
  method.returnType = "Void";
  method.flags = record.flags;
  method.minArity = static_cast<std::int32_t>(parameterCount);
  method.maxArity = static_cast<std::int32_t>(parameterCount);
  method.parameters = record.parameters;
  std::vector<ReflectedArgument> converted;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string &type = record.parameters[i].type;
    ReflectedArgument argument;
    if (!convertReflectedArgument(arguments[i], type.empty() ? std::string_view("Object") : std::string_view(type),
                                  "constructor", i, argument, message)) {
      raiseIfQuiet(raised::TypeError, message);
      return nullptr;
    }
    converted.push_back(argument);
  }
  void *ignored = nullptr;
  if (!callReflectedNative(entry, object, method, converted, ignored, message)) {
    if (!hasPendingError() && !message.empty()) Zolv_raise(raised::Exception, message.c_str());
    return nullptr;
  }
  return object;
}

} // namespace constructor_descriptor_detail

} // namespace zolv::runtime

extern "C" {

void *zolv_reflection_Constructor_invoke(void *constructor, void *arguments) {
  namespace cdd = zolv::runtime::constructor_descriptor_detail;
  try {
    return cdd::invokeConstructor(constructor, arguments);
  } catch (const std::bad_alloc &) {
    zolv::runtime::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    cdd::raiseIfQuiet(raised::Exception, error.what());
  }
  return nullptr;
}

void *__zolv_propget_zolv_Type_constructors(void *type) {
  namespace rt = zolv::runtime;
  namespace cdd = zolv::runtime::constructor_descriptor_detail;
  try {
    const std::string name = type == nullptr ? std::string() : rt::typeObjectRegisteredName(type);
    std::string declaring;
    std::vector<std::int32_t> flags;
    {
      rt::RegistryLock lock;
      const rt::RuntimeTypeRecord *record = name.empty() ? nullptr : rt::findRuntimeType(name);
      if (record != nullptr) {
        declaring = record->name;
        for (const rt::RuntimeConstructorRecord &constructor : record->constructors) flags.push_back(constructor.flags);
      }
    }
    void *list = rt::libraryServices().newList();
    for (std::size_t i = 0; i < flags.size(); ++i) {
      void *constructor = Zolv_allocObject("zolv.reflection.Constructor");
      zolv::runtime::nf::writeText<zolv::runtime::NativeField::ReflectDeclaringClass>(constructor, Zolv_stringDuplicate(declaring.c_str()));
      zolv::runtime::nf::writeInt<zolv::runtime::NativeField::ReflectIndex>(constructor, static_cast<std::int64_t>(i));
      zolv::runtime::nf::writeBoolean<zolv::runtime::NativeField::ReflectIsAccessible>(constructor, (flags[i] & rt::kDeclarationPrivateFlag) == 0 ? 1 : 0);
      rt::libraryServices().appendListElement(list, constructor);
    }
    return list;
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    cdd::raiseIfQuiet(raised::Exception, error.what());
  }
  return nullptr;
}

} // extern "C"
