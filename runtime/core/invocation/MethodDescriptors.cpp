#include "runtime/core/invocation/MethodDescriptors.h"

#include <exception>
#include <new>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/MethodTargets.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/invocation/ReflectedNativeCalls.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/TypeObjects.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/values/InstanceTests.h"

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

// A mutable list of the library's own class (what a list literal makes).
bool isPlainArgumentList(void *arguments) {
  const RuntimeObject *object = asRuntimeObject(arguments);
  return object != nullptr && object->className != nullptr && *object->className == "ArrayList" &&
         object->listStorage != nullptr;
}

void *invokeDescriptor(void *method, void *target, void *arguments, bool staticForm) {
  // 1.-3. A bound, accessible descriptor.
  if (method == nullptr) {
    raiseIfQuiet("TypeError", "Method.invoke expects a non-null method descriptor");
    return nullptr;
  }
  const std::string name = textField(method, "_name");
  const std::string declaring = textField(method, "_declaringClass");
  if (name.empty() || declaring.empty()) {
    raiseIfQuiet("TypeError", "Method descriptor is not bound to runtime metadata");
    return nullptr;
  }
  const auto shown = [&] { return "Method " + declaring + "." + name; };
  const std::int64_t flags = Zolv_getField_i64(method, "_flags");
  if ((flags & kPublicBit) == 0 && Zolv_getField_i1(method, "_isAccessible") == 0) {
    raiseIfQuiet("TypeError", shown() + " is not accessible");
    return nullptr;
  }
  // 4.-6. The arguments as a list and the signature they select. An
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
      raiseIfQuiet("TypeError", message);
      return nullptr;
    }
    list = libraryServices().newList();
    for (void *value : values) libraryServices().appendListElement(list, value);
    count = static_cast<std::int64_t>(values.size());
  }
  if (hasPendingError()) return nullptr;
  const std::string signature = reflectedParameterSignature(method, count);
  // 7.-8. The static or the instance form.
  if ((flags & kStaticBit) != 0) return invokeStaticReflectedMethod(name, declaring, signature, list, values);
  if (staticForm) {
    raiseIfQuiet("TypeError", shown() + " is not static; use invokeOn(instance, args)");
    return nullptr;
  }
  if (target == nullptr) {
    raiseIfQuiet("TypeError", shown() + " requires a non-null target");
    return nullptr;
  }
  if (Zolv_isInstanceOf(target, declaring.c_str()) == 0) {
    std::string targetType = objectTypeNameText(target);
    if (targetType.empty()) targetType = "Object";
    raiseIfQuiet("TypeError", shown() + " cannot be invoked on " + targetType);
    return nullptr;
  }
  return Zolv_invokeReflectedMethodSig(target, name.c_str(), signature.c_str(), list);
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

bool collectInvocationArguments(void *arguments, std::vector<void *> &values, std::string &message) {
  values.clear();
  if (arguments == nullptr) return true;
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
  void *parameters = Zolv_getField_ptr(method, "_parameters");
  const std::int64_t size = parameters == nullptr ? 0 : libraryServices().listSize(parameters);
  std::string signature;
  for (std::int64_t i = 0; i < count; ++i) {
    if (i > 0) signature += kSignatureSeparator;
    std::string entry;
    if (i < size) {
      void *parameter = libraryServices().listElement(parameters, i);
      void *type = parameter == nullptr ? nullptr : Zolv_getField_ptr(parameter, "_type");
      if (type != nullptr) {
        entry = mdd::textField(type, "_fullName");
        if (entry.empty()) entry = mdd::textField(type, "_name");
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
      mdd::raiseIfQuiet("TypeError", "Unknown declaring class '" + declaringClass + "'");
      return nullptr;
    }
    std::uint64_t typeIndex = 0;
    std::uint64_t methodIndex = 0;
    if (!findReflectedMethod(type, name, static_cast<std::int32_t>(arguments.size()), normalizeSignatureText(signature),
                             typeIndex, methodIndex)) {
      mdd::raiseIfQuiet("TypeError", "Unknown method " + declaringClass + "." + name);
      return nullptr;
    }
    record = reflectionRegistry().records[typeIndex].methods[methodIndex];
    if ((record.flags & kDeclarationStaticFlag) == 0) {
      mdd::raiseIfQuiet("TypeError", "Method " + declaringClass + "." + name + " is not static");
      return nullptr;
    }
    dispatch = resolveMethodDispatch(typeIndex, methodIndex);
  }
  if (dispatch.entry == nullptr || dispatch.kind == 0) {
    mdd::raiseIfQuiet("Exception", "Unable to resolve reflected method " + declaringClass + "." + name);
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
        mdd::raiseIfQuiet("TypeError", message);
        return nullptr;
      }
      converted.push_back(argument);
    }
    if (!callCallbackNative(dispatch.entry, record.returnType, converted, result, message)) {
      if (!message.empty()) mdd::raiseIfQuiet("Exception", message);
      return nullptr;
    }
    return result;
  }
  if (!invokeReflectedDispatch(nullptr, dispatch, argumentList, result, message)) {
    if (!message.empty()) mdd::raiseIfQuiet("Exception", message);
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
    zolv::runtime::mdd::raiseIfQuiet("Exception", error.what());
  }
  return nullptr;
}

void *zolv_reflection_Method_invokeOn(void *method, void *target, void *arguments) {
  try {
    return zolv::runtime::mdd::invokeDescriptor(method, target, arguments, false);
  } catch (const std::bad_alloc &) {
    zolv::runtime::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    zolv::runtime::mdd::raiseIfQuiet("Exception", error.what());
  }
  return nullptr;
}

void *__zolv_propget_zolv_Type_methods(void *type) {
  namespace rt = zolv::runtime;
  namespace mdd = zolv::runtime::method_descriptor_detail;
  try {
    std::string name = type == nullptr ? std::string() : mdd::textField(type, "_fullName");
    if (name.empty() && type != nullptr) name = mdd::textField(type, "_name");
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
      Zolv_setField_ptr(method, "_name", Zolv_stringDuplicate(copy.name.c_str()));
      Zolv_setField_ptr(method, "_declaringClass", Zolv_stringDuplicate(declaring.c_str()));
      Zolv_setField_i64(method, "_flags", copy.flags);
      // Every method but a private one may be called through its descriptor.
      Zolv_setField_i1(method, "_isAccessible", (copy.flags & rt::kDeclarationPrivateFlag) == 0 ? 1 : 0);
      void *parameters = rt::libraryServices().newList();
      for (const auto &[parameterName, parameterType] : copy.parameters) {
        void *parameter = mdd::newObject("zolv.reflection.Parameter");
        Zolv_setField_ptr(parameter, "_name", Zolv_stringDuplicate(parameterName.c_str()));
        Zolv_setField_ptr(parameter, "_type", Zolv_typeByName(parameterType.c_str()));
        rt::libraryServices().appendListElement(parameters, parameter);
      }
      Zolv_setField_ptr(method, "_parameters", parameters);
      rt::libraryServices().appendListElement(list, method);
    }
    return list;
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    mdd::raiseIfQuiet("Exception", error.what());
  }
  return nullptr;
}

} // extern "C"
