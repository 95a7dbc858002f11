#include "runtime/core/invocation/ReflectedNativeCalls.h"

#include "compiler/base/CollectionElementParameters.h"

#include <type_traits>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/values/InstanceTests.h"

namespace zolv::runtime {

namespace native_call_detail {

// A Boolean result is read as 8 bits: natives return 0 or 1 in a 32-bit
// integer, compiled code an i1 whose upper register bits are undefined.
using TruthResult = std::uint8_t;

// Calls the entry with the arguments fixed so far followed by the remaining
// ones, each in its machine form: one switch on the kind per argument, so
// every pattern of kinds reaches the entry through a pointer of its exact
// type. `Limit` bounds the total parameter count (receiver included).
template <typename R, std::size_t Limit, typename... Passed>
bool callTyped(void *entry, const ReflectedArgument *next, std::size_t remaining, R *out, Passed... passed) {
  if (remaining == 0) {
    using Function = R (*)(Passed...);
    auto function = reinterpret_cast<Function>(entry);
    if constexpr (std::is_void_v<R>) {
      function(passed...);
    } else {
      *out = function(passed...);
    }
    return true;
  } else if constexpr (sizeof...(Passed) < Limit) {
    switch (next->kind) {
    case 0:
      return callTyped<R, Limit>(entry, next + 1, remaining - 1, out, passed..., next->pointer);
    case 1:
      return callTyped<R, Limit>(entry, next + 1, remaining - 1, out, passed..., next->integer);
    case 2:
      return callTyped<R, Limit>(entry, next + 1, remaining - 1, out, passed..., next->real);
    case 3:
      return callTyped<R, Limit>(entry, next + 1, remaining - 1, out, passed...,
                                 static_cast<std::int32_t>(next->truth != 0 ? 1 : 0));
    default:
      return false;
    }
  } else {
    return false;
  }
}

// Calls and boxes by the result kind; null without a call for an unknown kind.
template <std::size_t Limit, typename... Leading>
void *callAndBox(ReflectedResultKind kind, void *entry, const std::vector<ReflectedArgument> &arguments,
                 Leading... leading) {
  const ReflectedArgument *first = arguments.data();
  const std::size_t count = arguments.size();
  switch (kind) {
  case ReflectedResultKind::Void:
    callTyped<void, Limit>(entry, first, count, static_cast<void *>(nullptr), leading...);
    return nullptr;
  case ReflectedResultKind::Integral: {
    std::int64_t value = 0;
    if (!callTyped<std::int64_t, Limit>(entry, first, count, &value, leading...)) return nullptr;
    return Zolv_boxInt(value);
  }
  case ReflectedResultKind::Floating: {
    double value = 0.0;
    if (!callTyped<double, Limit>(entry, first, count, &value, leading...)) return nullptr;
    return Zolv_boxDouble(value);
  }
  case ReflectedResultKind::Boolean: {
    TruthResult value = 0;
    if (!callTyped<TruthResult, Limit>(entry, first, count, &value, leading...)) return nullptr;
    return Zolv_boxBool(value != 0 ? 1 : 0);
  }
  case ReflectedResultKind::Object: {
    void *value = nullptr;
    if (!callTyped<void *, Limit>(entry, first, count, &value, leading...)) return nullptr;
    return value;
  }
  }
  return nullptr;
}

std::string mustBe(std::size_t index, std::string_view methodName, std::string_view typeName) {
  std::string message = "argument ";
  message += std::to_string(index + 1);
  message += " of ";
  message += methodName;
  message += " must be a ";
  message += typeName;
  return message;
}

// The value as an instance of the declared type: itself, or the checked
// cast's result (null after a refused cast, whose error is then pending).
const void *asInstanceOf(const void *value, const std::string &declaredType) {
  if (Zolv_isInstanceOf(value, declaredType.c_str()) != 0) return value;
  return Zolv_checkedCast(const_cast<void *>(value), declaredType.c_str());
}

// A Double cut toward zero as an integer stands for it; false for a NaN or a
// number beyond a Long's range, which stands for no integer at all.
bool cutTowardZero(double number, std::int64_t &out) {
  if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) return false;
  out = static_cast<std::int64_t>(number);
  return true;
}

// A boxed number or Boolean read as an Int64 or a double: an integer, a
// floating value or a Boolean converted; any other class through the
// checked cast to the declared type and that instance's payload. False
// after a refused cast (its error then pending).
template <class Number>
bool readNumericArgument(const void *value, const std::string &valueClass, const std::string &declaredType,
                         Number &out) {
  if (isIntegerSimpleName(valueClass)) {
    out = static_cast<Number>(Zolv_getField_i64(value, "_value"));
  } else if (isFloatingSimpleName(valueClass)) {
    out = static_cast<Number>(Zolv_getField_double(value, "_value"));
  } else if (valueClass == "Boolean") {
    out = Zolv_getField_i1(value, "_value") != 0 ? Number(1) : Number(0);
  } else {
    const void *instance = asInstanceOf(value, declaredType);
    if (instance == nullptr) return false;
    if constexpr (std::is_same_v<Number, double>) out = Zolv_getField_double(instance, "_value");
    else out = Zolv_getField_i64(instance, "_value");
  }
  return true;
}

} // namespace native_call_detail

ReflectedResultKind reflectedResultKindOf(std::string_view returnTypeName) {
  const std::string_view simple = runtimeSimpleTypeNameView(returnTypeName);
  if (simple.empty() || simple == "Void") return ReflectedResultKind::Void;
  if (isIntegralOrCharSimpleName(returnTypeName)) return ReflectedResultKind::Integral;
  if (isFloatingSimpleName(returnTypeName)) return ReflectedResultKind::Floating;
  if (isBooleanSimpleName(returnTypeName)) return ReflectedResultKind::Boolean;
  return ReflectedResultKind::Object;
}

bool convertReflectedArgument(const void *value, std::string_view declaredType, std::string_view methodName,
                              std::size_t index, ReflectedArgument &out, std::string &message) {
  namespace detail = native_call_detail;
  out = ReflectedArgument{};
  const std::string_view simple = runtimeSimpleTypeNameView(declaredType);
  const bool isObject = isRuntimeObject(value);
  const std::string valueClass = isObject ? objectSimpleTypeName(value) : std::string();
  const std::string declared(declaredType);
  if (simple == "CodeUnit" || simple == "Char") {
    if (!isObject || valueClass != simple) {
      message = detail::mustBe(index, methodName, simple);
      return false;
    }
    out.kind = 1;
    out.integer = Zolv_getField_i64(value, "_value");
    return true;
  }
  if (isIntegerSimpleName(declaredType)) {
    if (!isObject) {
      message = detail::mustBe(index, methodName, simple);
      return false;
    }
    out.kind = 1;
    if (isFloatingSimpleName(valueClass)) {
      if (!detail::cutTowardZero(Zolv_getField_double(value, "_value"), out.integer)) {
        out = ReflectedArgument{};
        message = detail::mustBe(index, methodName, simple);
        return false;
      }
    } else if (!detail::readNumericArgument(value, valueClass, declared, out.integer)) {
      out = ReflectedArgument{};
      message.clear();
      return false;
    }
    // An integer outside a narrower parameter's type is no value of it.
    if ((isIntegerSimpleName(valueClass) || isFloatingSimpleName(valueClass)) &&
        !integerFitsSimpleType(simple, out.integer)) {
      out = ReflectedArgument{};
      message = detail::mustBe(index, methodName, simple);
      return false;
    }
    return true;
  }
  if (simple == "Double" || simple == "Float") {
    if (!isObject) {
      message = detail::mustBe(index, methodName, simple);
      return false;
    }
    out.kind = 2;
    if (!detail::readNumericArgument(value, valueClass, declared, out.real)) {
      out = ReflectedArgument{};
      message.clear();
      return false;
    }
    // A Float holds only single-precision values: the number is rounded as a
    // cast to Float rounds it.
    if (simple == "Float") out.real = roundToFloat(out.real);
    return true;
  }
  if (simple == "Boolean") {
    if (!isObject) {
      message = detail::mustBe(index, methodName, "Boolean");
      return false;
    }
    const void *instance = detail::asInstanceOf(value, declared);
    if (instance == nullptr) {
      message.clear();
      return false;
    }
    const std::string instanceClass = objectSimpleTypeName(instance);
    out.kind = 3;
    if (isFloatingSimpleName(instanceClass)) {
      out.truth = Zolv_getField_double(instance, "_value") != 0.0 ? 1 : 0;
    } else if (instanceClass == "Boolean") {
      out.truth = Zolv_getField_i1(instance, "_value") != 0 ? 1 : 0;
    } else {
      out.truth = Zolv_getField_i64(instance, "_value") != 0 ? 1 : 0;
    }
    return true;
  }
  // A String parameter takes null or a text: a box or any other object
  // would be read as the bytes of one.
  if (simple == "String" && value != nullptr && (isObject || isRawSmallValue(value))) {
    message = detail::mustBe(index, methodName, "String");
    return false;
  }
  out.kind = 0;
  out.pointer = const_cast<void *>(value);
  return true;
}

namespace {

// One of the classes named (ArrayList, HashSet, Array or ImmutableList; or
// HashMap or SortedMap), a Sync subclass of one, or a generic instance of
// either.
template <std::size_t N>
bool isCollectionClassOf(std::string_view className, const std::string_view (&classes)[N]) {
  const std::size_t dot = className.rfind('.', className.find('<'));
  const std::string_view simple = dot == std::string_view::npos ? className : className.substr(dot + 1);
  bool collection = false;
  for (std::string_view word : classes) {
    if (!simple.starts_with(word)) continue;
    std::string_view rest = simple.substr(word.size());
    if (rest.starts_with("Sync")) rest.remove_prefix(4);  // the synchronised subclass
    collection = collection || rest.empty() || rest.starts_with("<") || rest.starts_with("__T_");
  }
  return collection;
}

bool isElementCollectionClass(std::string_view className) {
  return isCollectionClassOf(className, collection_elements::kElementClasses);
}

} // namespace

std::int32_t collectionNativeElementParameter(std::string_view className, std::string_view methodName,
                                              std::size_t parameterCount) {
  namespace ce = collection_elements;
  if (parameterCount == 0) return -1;
  // A map's key or value, its first parameter.
  if (ce::isKeyMethodName(methodName) && isCollectionClassOf(className, ce::kKeyClasses)) return 0;
  if (!ce::isElementMethodName(methodName)) return -1;
  if (!isElementCollectionClass(className)) return -1;
  return ce::elementParameterIndex(methodName, parameterCount);
}

bool collectionNativeReturnsElement(std::string_view className, std::string_view methodName) {
  return methodName == "operator[]" && isElementCollectionClass(className);
}

void *reboxAsDeclaredNumericType(void *boxed, std::string_view declaredType) {
  if (boxed == nullptr) return nullptr;
  if (hasPendingError()) return boxed;
  const std::string simple = runtimeSimpleTypeName(declaredType);
  // A Char or CodeUnit result keeps its code as the caller's compiled code
  // would: one outside the scalars fails where it is shown or converted.
  if (simple == "Char" || simple == "CodeUnit") return boxCharacterCode(simple, Zolv_getField_i64(boxed, "_value"));
  if (isIntegralOrCharSimpleName(declaredType)) return boxIntegerAsType(simple, Zolv_getField_i64(boxed, "_value"));
  if (isFloatingSimpleName(declaredType)) return boxFloatingAsType(simple, Zolv_getField_double(boxed, "_value"));
  return boxed;
}

bool callReflectedNative(void *entry, void *receiver, const RuntimeMethodRecord &method,
                         const std::vector<ReflectedArgument> &arguments, void *&result, std::string &message) {
  result = nullptr;
  if (arguments.size() > 3) {
    message = "Unsupported reflected native method arity for " + method.name;
    return false;
  }
  const ReflectedResultKind kind = reflectedResultKindOf(method.returnType);
  // A static native takes its arguments alone: no receiver leads them.
  void *boxed = (method.flags & kDeclarationStaticFlag) != 0
                    ? native_call_detail::callAndBox<3>(kind, entry, arguments)
                    : native_call_detail::callAndBox<4>(kind, entry, arguments, receiver);
  if (kind == ReflectedResultKind::Integral || kind == ReflectedResultKind::Floating)
    boxed = reboxAsDeclaredNumericType(boxed, method.returnType);
  result = boxed;
  return true;
}

bool callCallbackNative(void *entry, std::string_view returnTypeName, const std::vector<ReflectedArgument> &arguments,
                        void *&result, std::string &message) {
  result = nullptr;
  // Up to four arguments, as many as a method call passes with its receiver
  // (a function called from a lambda body often takes more than two).
  if (arguments.size() > 4) {
    message = "Unsupported callback function arity";
    return false;
  }
  const ReflectedResultKind kind = reflectedResultKindOf(returnTypeName);
  void *boxed = native_call_detail::callAndBox<4>(kind, entry, arguments);
  if (kind == ReflectedResultKind::Integral || kind == ReflectedResultKind::Floating)
    boxed = reboxAsDeclaredNumericType(boxed, returnTypeName);
  result = boxed;
  return true;
}

} // namespace zolv::runtime

namespace zolv::runtime::native_call_detail {

// Whether a number box given for an integer parameter stands for a value of
// the parameter's type: a Double or Float cut toward zero, an integer as it
// is. A NaN or a number beyond a Long's range stands for none.
bool numberBoxFitsIntegerType(const void *value, bool floating, std::string_view declaredType) {
  const std::string_view simple = runtimeSimpleTypeNameView(declaredType);
  if (!isIntegerSimpleName(simple)) return true;
  std::int64_t integer = 0;
  if (floating) {
    if (!cutTowardZero(Zolv_getField_double(value, "_value"), integer)) return false;
  } else {
    integer = Zolv_getField_i64(value, "_value");
  }
  return integerFitsSimpleType(simple, integer);
}

} // namespace zolv::runtime::native_call_detail

extern "C" void *Zolv_reflectedNumberArgument(void *value, const char *declaredType) {
  namespace rt = zolv::runtime;
  const std::string_view declared = declaredType == nullptr ? std::string_view() : std::string_view(declaredType);
  if (const rt::RuntimeObject *object = rt::asRuntimeObject(value)) {
    // A box's kind follows from its class's simple name, so a Double, Float
    // or Boolean box, and an integer box other than a Char or CodeUnit, pass
    // without their type name being built. A number that no value of an
    // integer parameter's type stands for goes to the checked cast, which
    // refuses it as a cast in the program would.
    if (object->primitiveKind == rt::PrimitiveKind::Boolean) return value;
    if (object->primitiveKind == rt::PrimitiveKind::Floating)
      return rt::native_call_detail::numberBoxFitsIntegerType(value, true, declared)
                 ? value
                 : Zolv_checkedCast(value, declaredType);
    if (object->primitiveKind == rt::PrimitiveKind::Integer && object->className() != nullptr &&
        rt::isIntegerSimpleName(*object->className()))
      return rt::native_call_detail::numberBoxFitsIntegerType(value, false, declared)
                 ? value
                 : Zolv_checkedCast(value, declaredType);
    const std::string valueClass = rt::objectSimpleTypeName(value);
    if (valueClass == "Boolean") return value;
    if (rt::isIntegerSimpleName(valueClass) || rt::isFloatingSimpleName(valueClass))
      return rt::native_call_detail::numberBoxFitsIntegerType(value, rt::isFloatingSimpleName(valueClass), declared)
                 ? value
                 : Zolv_checkedCast(value, declaredType);
  }
  return Zolv_checkedCast(value, declaredType);
}
