#include "runtime/core/invocation/ConstructorDescriptors.h"

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/ConstructorSelection.h"
#include "runtime/core/invocation/MethodDescriptors.h"
#include "runtime/core/invocation/ReflectedNativeCalls.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/values/ValueDisplay.h"

namespace zolv::runtime {

namespace constructor_descriptor_detail {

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
    raiseIfQuiet("TypeError", "String constructors accept zero or one argument");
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
  raiseIfQuiet("TypeError", "Unsupported reflected String constructor parameter: " + simple);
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

void *invokeConstructor(void *constructor, void *argumentContainer) {
  // 1.-3. No error pending; a bound descriptor.
  if (hasPendingError()) return nullptr;
  if (constructor == nullptr) {
    raiseIfQuiet("TypeError", "Constructor.invoke expects a non-null constructor descriptor");
    return nullptr;
  }
  const void *classText = Zolv_getField_ptr(constructor, "_declaringClass");
  const std::string className = classText == nullptr ? std::string() : static_cast<const char *>(classText);
  const std::int64_t index = Zolv_getField_i64(constructor, "_index");
  if (className.empty() || index < 0) {
    raiseIfQuiet("TypeError", "Constructor descriptor is not bound to runtime metadata");
    return nullptr;
  }
  // 4. The arguments. A list literal of Int values is read without boxing
  // its elements; they are boxed only for a step that takes them one by one.
  std::vector<void *> arguments;
  std::string message;
  std::int64_t ints[kUnboxedIntArguments];
  std::size_t intCount = 0;
  const bool intList = isPlainArgumentList(argumentContainer) &&
                       libraryServices().intListElements(argumentContainer, ints, kUnboxedIntArguments, intCount);
  if (!intList && !collectInvocationArguments(argumentContainer, arguments, message)) {
    raiseIfQuiet("TypeError", message);
    return nullptr;
  }
  const auto boxArguments = [&] {
    if (intList) (void)collectInvocationArguments(argumentContainer, arguments, message);
  };
  const auto count = static_cast<std::int64_t>(intList ? intCount : arguments.size());
  // 5.-6. The constructor record, copied under the registry lock.
  RuntimeConstructorRecord record;
  {
    RegistryLock lock;
    const RuntimeTypeRecord *type = findRuntimeType(className);
    if (type == nullptr || static_cast<std::uint64_t>(index) >= type->constructors.size()) {
      raiseIfQuiet("TypeError", "Unknown reflected constructor for " + className);
      return nullptr;
    }
    record = type->constructors[static_cast<std::size_t>(index)];
  }
  // 7.-9. Access, an entry to call, the argument count.
  if ((record.flags & kPublicFlag) == 0 && Zolv_getField_i1(constructor, "_isAccessible") == 0) {
    raiseIfQuiet("TypeError", "Constructor " + className + " is not accessible");
    return nullptr;
  }
  if (record.invokeSymbol.empty()) {
    raiseIfQuiet("Exception", "Constructor " + className + " has no runtime invocation symbol");
    return nullptr;
  }
  const auto parameterCount = static_cast<std::int64_t>(record.parameters.size());
  const std::int64_t minimum = record.minArity < 0 ? parameterCount : record.minArity;
  // A negative maximum with a minimum of 0 or more has no upper bound (a
  // variadic last parameter); both negative mean exactly the parameters.
  const bool unbounded = record.maxArity < 0 && record.minArity >= 0;
  const std::int64_t maximum = record.maxArity < 0 ? parameterCount : record.maxArity;
  if (count < minimum || (!unbounded && count > maximum)) {
    raiseIfQuiet("TypeError", "Constructor " + className + " accepts " + std::to_string(minimum) + ".." +
                                  std::to_string(maximum) + " argument(s), got " + std::to_string(count));
    return nullptr;
  }
  // 10. A String.
  if (runtimeSimpleTypeName(className) == "String") {
    boxArguments();
    return constructString(record, arguments);
  }
  // 11.-12. The entry and the new object.
  void *entry = record.invokeAddress != nullptr ? record.invokeAddress : resolveNativeSymbol(record.invokeSymbol.c_str());
  if (entry == nullptr) {
    raiseIfQuiet("Exception", "Constructor symbol not found: " + record.invokeSymbol);
    return nullptr;
  }
  void *object = Zolv_allocObject(className.c_str());
  if (object == nullptr) {
    if (!hasPendingError()) raiseOutOfMemoryError();
    return nullptr;
  }
  // 13. A dynamic-invoke wrapper takes the arguments as a list.
  if (std::string_view(record.invokeSymbol).starts_with(kDynamicInvokePrefix)) {
    using Wrapper = void (*)(void *, void *);
    // Arguments that are all of their parameters' own kinds go in as they
    // came, in the caller's list literal, which the wrapper only reads.
    if (intList ? intsNeedNoConversion(record, intCount)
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
          raiseIfQuiet("TypeError", message);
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
  // 14.-16. A typed entry takes the arguments converted.
  boxArguments();
  if (count != parameterCount) {
    raiseIfQuiet("TypeError", "Constructor " + className + " expects " + std::to_string(parameterCount) + " argument(s)");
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
      raiseIfQuiet("TypeError", message);
      return nullptr;
    }
    converted.push_back(argument);
  }
  void *ignored = nullptr;
  if (!callReflectedNative(entry, object, method, converted, ignored, message)) {
    if (!hasPendingError() && !message.empty()) Zolv_raise("Exception", message.c_str());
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
    cdd::raiseIfQuiet("Exception", error.what());
  }
  return nullptr;
}

void *__zolv_propget_zolv_Type_constructors(void *type) {
  namespace rt = zolv::runtime;
  namespace cdd = zolv::runtime::constructor_descriptor_detail;
  try {
    const auto textOf = [&](const char *field) {
      const void *value = type == nullptr ? nullptr : Zolv_getField_ptr(type, field);
      return value == nullptr ? std::string() : std::string(static_cast<const char *>(value));
    };
    std::string name = textOf("_fullName");
    if (name.empty()) name = textOf("_name");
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
      Zolv_setField_ptr(constructor, "_declaringClass", Zolv_stringDuplicate(declaring.c_str()));
      Zolv_setField_i64(constructor, "_index", static_cast<std::int64_t>(i));
      Zolv_setField_i1(constructor, "_isAccessible", (flags[i] & rt::kDeclarationPrivateFlag) == 0 ? 1 : 0);
      rt::libraryServices().appendListElement(list, constructor);
    }
    return list;
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    cdd::raiseIfQuiet("Exception", error.what());
  }
  return nullptr;
}

} // extern "C"
