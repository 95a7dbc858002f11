#include "runtime/core/eval/CallbackObjects.h"
#include "runtime/core/eval/LambdaSpecFieldCache.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/base/LambdaSpecNames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/BindingsAndEvents.h"
#include "runtime/core/invocation/ConstructorSelection.h"
#include "runtime/core/invocation/ReflectedNativeCalls.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/core/values/ValueDisplay.h"

namespace zolv::runtime {

namespace callback_detail {

namespace ls = zolv::lambda_spec;

// Callback fields read through the thread's field cache (names of static
// storage only).
std::string_view textView(const void *object, const char *name) { return specTextField(object, name); }

std::string text(const void *object, const char *name) { return std::string(textView(object, name)); }

std::string parameterTypeField(std::size_t index) { return ls::kParamTypePrefix + std::to_string(index); }

// The text of the type of parameter `index`: the first parameters' field
// names are kept as constants so their reads go through the cache.
constexpr std::size_t kNamedParameterFields = 8;
constexpr const char *kParameterTypeNames[kNamedParameterFields] = {
    "_paramType0", "_paramType1", "_paramType2", "_paramType3",
    "_paramType4", "_paramType5", "_paramType6", "_paramType7"};

std::string_view parameterType(const void *callback, std::size_t index) {
  if (index < kNamedParameterFields) return textView(callback, kParameterTypeNames[index]);
  if (!isRuntimeObject(callback)) return {};
  const void *value = Zolv_getField_ptr(callback, parameterTypeField(index).c_str());
  if (value == nullptr || !isRuntimeText(value)) return {};
  return static_cast<const char *>(value);
}

std::string typeNameOrNull(const void *value) { return value == nullptr ? "null" : objectTypeNameText(value); }

// A number given for a parameter (or returned for a result) of a wider
// numeric type, boxed as that type as a compiled call converts it (an Int
// for a Long or a Double, a Float for a Double); null when the value's type
// does not widen to it.
void *widenedArgument(const void *argument, std::string_view declared) {
  if (argument == nullptr || !isRuntimeObject(argument)) return nullptr;
  const std::string given = objectSimpleTypeName(argument);
  const std::string simple = runtimeSimpleTypeName(declared);
  if (given == simple || numericConversionScore(simple, given) < 0) return nullptr;
  if (isFloatingSimpleName(given)) {
    double real = 0;
    if (!isFloatingSimpleName(simple) || !unboxFloating(argument, real)) return nullptr;
    return boxFloatingAsType(simple, real);
  }
  std::int64_t integer = 0;
  if (!unboxInteger(argument, integer)) return nullptr;
  if (!isFloatingSimpleName(simple)) return boxIntegerAsType(simple, integer);
  const double real = given == "ULong" ? static_cast<double>(static_cast<std::uint64_t>(integer))
                                       : static_cast<double>(integer);
  return boxFloatingAsType(simple, real);
}

// The address of a function symbol, as the JIT (or the host) resolved it
// last, per thread. A callback's stored address is called only when it is
// this one: the field belongs to an ordinary object a script can write.
void *verifiedFunctionAddress(const std::string &name, void *stored) {
  thread_local std::unordered_map<std::string, void *> resolved;
  const auto found = resolved.find(name);
  if (found != resolved.end() && stored != nullptr && found->second == stored) return stored;
  // A miss or a different address: resolve by name again (a new JIT session
  // may have moved the function) and remember the answer.
  void *address = resolveNativeSymbol(name.c_str());
  if (address != nullptr) resolved[name] = address;
  else resolved.erase(name);
  return address;
}

void raiseIfQuiet(const char *type, const std::string &error) {
  if (!error.empty() && !hasPendingError()) Zolv_raise(type, error.c_str());
}

void writeLine(const LambdaArguments &values) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ' ';
    const char *piece = values[i] == nullptr ? "null" : Zolv_objectToString(values[i]);
    if (piece != nullptr) line += piece;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string formatFunctionTypeText(const std::vector<std::string> &parameters, const std::string &result) {
  std::string out = "(";
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (i > 0) out += ", ";
    out += parameters[i];
  }
  return out + ") -> " + result;
}

} // namespace callback_detail

namespace cbd = callback_detail;

bool splitFunctionTypeText(std::string_view text, std::vector<std::string> &parameters, std::string &result) {
  parameters.clear();
  result.clear();
  text = cbd::trimmed(text);
  if (text.empty() || text.front() != '(') return false;
  int depth = 0;
  std::size_t pieceStart = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '<' || c == '[') {
      ++depth;
    } else if (c == '>' && i > 0 && text[i - 1] == '-') {
      continue;  // the arrow of a nested function type
    } else if (c == ')' || c == '>' || c == ']') {
      --depth;
      if (c != ')' || depth != 0) continue;
      const std::string_view last = cbd::trimmed(text.substr(pieceStart, i - pieceStart));
      if (!last.empty() || !parameters.empty()) parameters.emplace_back(last);
      const std::string_view rest = cbd::trimmed(text.substr(i + 1));
      if (!rest.starts_with("->")) return false;
      result = std::string(cbd::trimmed(rest.substr(2)));
      return !result.empty();
    } else if (c == ',' && depth == 1) {
      parameters.emplace_back(cbd::trimmed(text.substr(pieceStart, i - pieceStart)));
      pieceStart = i + 1;
    }
  }
  return false;
}

bool valueMatchesDeclaredType(const void *value, std::string_view declaredType) {
  // The value's own class named as declared: no type-name search.
  if (const RuntimeObject *object = value != nullptr ? asRuntimeObject(value) : nullptr;
      object != nullptr && object->className() != nullptr && *object->className() == declaredType && !declaredType.empty()) {
    return true;
  }
  const std::string simple = runtimeSimpleTypeName(declaredType);
  if (simple.empty() || simple == "Object") return true;
  if (value != nullptr) {
    return Zolv_isInstanceOf(value, std::string(declaredType).c_str()) != 0;
  }
  return !(isIntegerSimpleName(simple) || isFloatingSimpleName(simple) || isBooleanSimpleName(simple) ||
           simple == "CodeUnit" || simple == "Char");
}

namespace {

// A field read by name comes boxed by its slot: an Int for an integer of any
// width, a Double for a Float too. A lambda result of another number class
// than its declared one takes the declared class when its value is a value
// of that type; null otherwise.
void *numberInDeclaredClass(void *value, std::string_view declaredType) {
  if (value == nullptr || !isRuntimeObject(value)) return nullptr;
  const std::string target = runtimeSimpleTypeName(declaredType);
  const std::string source = objectSimpleTypeName(value);
  if (isIntegerSimpleName(target) && isIntegerSimpleName(source)) {
    std::int64_t number = 0;
    std::int64_t kept = 0;
    if (!unboxInteger(value, number)) return nullptr;
    void *box = boxWrappedInteger(target, number);
    return box != nullptr && unboxInteger(box, kept) && kept == number ? box : nullptr;
  }
  if (isFloatingSimpleName(target) && isFloatingSimpleName(source)) {
    double number = 0.0;
    if (!unboxFloating(value, number)) return nullptr;
    if (target == "Float" && number == number && static_cast<double>(static_cast<float>(number)) != number)
      return nullptr;
    return boxFloatingForType(target, number);
  }
  return nullptr;
}

} // namespace

namespace callback_detail {

// Whether a lambda has a parameter of no type (its own typing read it as an
// Int).
bool hasUntypedParameter(const void *callback) {
  const std::int64_t count = specIntegerField(callback, zolv::lambda_spec::kParamCount);
  for (std::int64_t i = 0; i < count; ++i) {
    if (parameterType(callback, static_cast<std::size_t>(i)).empty()) return true;
  }
  return false;
}

} // namespace callback_detail

bool checkCallResultType(void *&result, std::string_view type, std::string &error) {
  if (type.empty() || runtimeSimpleTypeName(type) == "Void" || valueMatchesDeclaredType(result, type)) return true;
  if (void *converted = cbd::widenedArgument(result, type)) {
    result = converted;
    return true;
  }
  error = "lambda return type must be " + std::string(type) + " (not " + cbd::typeNameOrNull(result) + ")";
  return false;
}

bool invokeLambdaExpressionAs(const void *callback, const LambdaArguments &arguments, std::string_view siteResultType,
                              void *&result, std::string &error);

bool invokeLambdaExpression(const void *callback, const LambdaArguments &arguments, void *&result,
                            std::string &error) {
  return invokeLambdaExpressionAs(callback, arguments, {}, result, error);
}

bool invokeLambdaExpressionAs(const void *callback, const LambdaArguments &arguments, std::string_view siteResultType,
                              void *&result, std::string &error) {
  namespace ls = zolv::lambda_spec;
  // The callback, the count and the declared parameter types.
  if (!specIsObject(callback)) {
    error = "Invalid lambda callback";
    return false;
  }
  const std::int64_t count = specIntegerField(callback, ls::kParamCount);
  const auto given = static_cast<std::int64_t>(arguments.size());
  if (count >= 0 && count != given) {
    error = "lambda expects " + std::to_string(count) + " arguments (got " + std::to_string(given) + ")";
    return false;
  }
  // A number of a narrower type is passed as the declared type.
  LambdaArguments widened;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string_view type = cbd::parameterType(callback, static_cast<std::size_t>(i));
    const void *argument = arguments[static_cast<std::size_t>(i)];
    if (type.empty() || valueMatchesDeclaredType(argument, type)) continue;
    void *converted = cbd::widenedArgument(argument, type);
    if (converted == nullptr) {
      error = "argument " + std::to_string(i + 1) + " of lambda must be a " + std::string(type) + " (not a " +
              cbd::typeNameOrNull(argument) + ")";
      return false;
    }
    if (widened.empty()) widened.assign(arguments.begin(), arguments.end());
    widened[static_cast<std::size_t>(i)] = converted;
  }
  const LambdaArguments &passed = widened.empty() ? arguments : widened;
  // The body, with a cache of its own for this call; a lambda made in
  // another lambda's body reads that call's arguments after its own.
  SingleEvaluationCache cache;
  if (void *bound = specPointerField(callback, ls::kBoundArgs); bound != nullptr) {
    LambdaArguments all(passed.begin(), passed.end());
    for (void *value : callbackArgumentsToVector(bound)) all.push_back(value);
    result = evaluateLambdaSpec(specPointerField(callback, ls::kExprSpec), all, error, cache);
  } else {
    result = evaluateLambdaSpec(specPointerField(callback, ls::kExprSpec), passed, error, cache);
  }
  if (!error.empty()) return false;
  // The result type the call site takes, in place of the one the lambda's
  // own typing gave when that read a parameter of no type as an Int.
  if (!siteResultType.empty() && cbd::hasUntypedParameter(callback)) {
    return checkCallResultType(result, siteResultType, error);
  }
  // The declared result type; a number of a narrower type is returned as
  // that type.
  const std::string_view returnType = cbd::textView(callback, ls::kReturnType);
  if (!returnType.empty() && !valueMatchesDeclaredType(result, returnType) &&
      runtimeSimpleTypeName(returnType) != "Void") {
    void *converted = cbd::widenedArgument(result, returnType);
    // A field read by name comes boxed by its slot's width: it takes the
    // declared class when its value fits.
    if (converted == nullptr) converted = numberInDeclaredClass(result, returnType);
    if (converted == nullptr) {
      error = "lambda return type must be " + std::string(returnType) + " (not " + cbd::typeNameOrNull(result) + ")";
      return false;
    }
    result = converted;
  }
  // A call site that takes the result as a type of its own.
  return siteResultType.empty() || checkCallResultType(result, siteResultType, error);
}

bool invokeFunctionCallback(const void *callback, const LambdaArguments &arguments, void *&result,
                            std::string &error, bool *isTypeError) {
  namespace ls = zolv::lambda_spec;
  bool typeError = false;
  const auto fail = [&](std::string message, bool asTypeError) {
    if (!message.empty()) error = std::move(message);
    if (isTypeError != nullptr) *isTypeError = asTypeError;
    return false;
  };
  if (isTypeError != nullptr) *isTypeError = typeError;
  // The reference and its signature.
  const std::string name = cbd::text(callback, ls::kFunctionName);
  if (name.empty()) return fail("Invalid callback function reference", true);
  const std::int64_t count = Zolv_getField_i64(callback, ls::kParamCount);
  if (count < 0) return fail("Invalid callback function signature metadata", true);
  const auto given = static_cast<std::int64_t>(arguments.size());
  if (count != given) {
    return fail("callback function " + name + " expects " + std::to_string(count) + " arguments (got " +
                    std::to_string(given) + ")",
                true);
  }
  // The address: the stored one only when it is the function's own.
  void *address = cbd::verifiedFunctionAddress(name, Zolv_getField_ptr(callback, ls::kFunctionSymbol));
  if (address == nullptr) return fail("Unresolved callback function: " + name, false);
  // The arguments in their machine forms.
  std::vector<ReflectedArgument> converted;
  converted.reserve(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string type(cbd::parameterType(callback, i));
    if (type.empty()) type = "Object";
    ReflectedArgument argument;
    std::string message;
    if (!convertReflectedArgument(arguments[i], type, name, i, argument, message)) {
      if (hasPendingError()) return fail({}, false);
      return fail(message, true);
    }
    converted.push_back(argument);
  }
  // The call.
  std::string returnType = cbd::text(callback, ls::kReturnType);
  if (returnType.empty()) returnType = "Void";
  return callCallbackNative(address, returnType, converted, result, error);
}

void invokeCallbackObject(const void *callback, const LambdaArguments &arguments) {
  namespace ls = zolv::lambda_spec;
  if (!isRuntimeObject(callback)) return;
  std::string error;
  void *result = nullptr;
  void *pointer = Zolv_getField_ptr(callback, ls::kFunctionPointer);
  if (isRuntimeObject(pointer)) {
    if (!invokeFunctionCallback(pointer, arguments, result, error, nullptr)) cbd::raiseIfQuiet(raised::Exception, error);
    return;
  }
  const std::string kind = cbd::text(callback, ls::kCallbackKind);
  if (kind == ls::kBuiltinPrint) {
    cbd::writeLine(collectLeafArguments(callback, arguments));
  } else if (kind == ls::kFunctionCall) {
    if (!invokeFunctionCallback(callback, arguments, result, error, nullptr)) cbd::raiseIfQuiet(raised::Exception, error);
  } else if (kind == ls::kLambdaExpr) {
    if (!invokeLambdaExpression(callback, arguments, result, error)) cbd::raiseIfQuiet(raised::TypeError, error);
  } else if (kind == ls::kMethodCall) {
    // A bound method call: the method named on the target its spec gives,
    // called reflectively with the leaf arguments.
    auto *object = const_cast<void *>(callback);
    void *target = evaluateLeafSpec(Zolv_getField_ptr(object, ls::kTargetSpec), arguments);
    const std::string method = cbd::text(callback, ls::kMethodName);
    if (target == nullptr || method.empty() || hasPendingError()) return;
    if (void *list = newValueList(collectLeafArguments(callback, arguments)))
      (void)Zolv_invokeReflectedMethod(target, method.c_str(), list);
  } else if (!invokeBindingRefCallback(callback, arguments)) {
    // Any other invocable object (a BindingRef calls the method its member
    // names on its target): its own invoke method, called reflectively.
    if (void *list = newValueList(arguments)) (void)Zolv_invokeReflectedMethod(const_cast<void *>(callback), "invoke", list);
  }
}

bool tryInvokeCallbackObject(const void *callback, void *argumentList, void *&result, std::string &error) {
  namespace ls = zolv::lambda_spec;
  result = nullptr;
  error.clear();
  if (cbd::text(callback, ls::kCallbackKind).empty()) return false;
  return tryInvokeCallbackValues(callback, callbackArgumentsToVector(argumentList, callback), result, error);
}

bool isDirectCallbackObject(const void *callback) {
  namespace ls = zolv::lambda_spec;
  const std::string_view kind = cbd::textView(callback, ls::kCallbackKind);
  return kind == ls::kLambdaExpr || kind == ls::kFunctionCall || kind == ls::kBuiltinPrint || kind == ls::kMethodCall;
}

bool isLambdaExpressionCallback(const void *callback) {
  return isRuntimeObject(callback) && cbd::textView(callback, zolv::lambda_spec::kCallbackKind) == zolv::lambda_spec::kLambdaExpr;
}

bool invokeCallbackValuesAs(const void *callback, const LambdaArguments &arguments, std::string_view siteResultType,
                            void *&result, std::string &error) {
  namespace ls = zolv::lambda_spec;
  result = nullptr;
  error.clear();
  if (cbd::textView(callback, ls::kCallbackKind) == ls::kLambdaExpr) {
    (void)invokeLambdaExpressionAs(callback, arguments, siteResultType, result, error);
    return true;
  }
  if (!tryInvokeCallbackValues(callback, arguments, result, error)) return false;
  if (error.empty() && !hasPendingError()) (void)checkCallResultType(result, siteResultType, error);
  return true;
}

bool tryInvokeCallbackValues(const void *callback, const LambdaArguments &arguments, void *&result,
                             std::string &error) {
  namespace ls = zolv::lambda_spec;
  result = nullptr;
  error.clear();
  const std::string_view kind = cbd::textView(callback, ls::kCallbackKind);
  if (kind == ls::kLambdaExpr) {
    (void)invokeLambdaExpression(callback, arguments, result, error);
    return true;
  }
  if (kind == ls::kFunctionCall) {
    (void)invokeFunctionCallback(callback, arguments, result, error, nullptr);
    return true;
  }
  if (kind == ls::kBuiltinPrint || kind == ls::kMethodCall) {
    invokeCallbackObject(callback, arguments);
    return true;
  }
  return false;
}

bool tryInvokeFunctionalCallback(const void *callback, std::string_view methodName, void *argumentList,
                                 void *&result, std::string &error) {
  namespace ls = zolv::lambda_spec;
  if (!isRuntimeObject(callback) || methodName.empty()) return false;
  if (cbd::textView(callback, ls::kFunctionalMethod) != methodName) return false;
  const std::int64_t count = Zolv_getField_i64(callback, ls::kParamCount);
  const std::int64_t given = argumentList == nullptr ? 0 : libraryServices().listSize(argumentList);
  if (count == given) return tryInvokeCallbackObject(callback, argumentList, result, error);
  error = "Functional callback " + std::string(methodName) + " expects " + std::to_string(count) +
          " argument(s), got " + std::to_string(given);
  result = nullptr;
  return true;
}

bool tryInvokeFunctionalCallbackValues(const void *callback, std::string_view methodName,
                                       const LambdaArguments &arguments, void *&result, std::string &error) {
  namespace ls = zolv::lambda_spec;
  if (!isRuntimeObject(callback) || methodName.empty()) return false;
  if (cbd::textView(callback, ls::kFunctionalMethod) != methodName) return false;
  const std::int64_t count = Zolv_getField_i64(callback, ls::kParamCount);
  const auto given = static_cast<std::int64_t>(arguments.size());
  if (count == given) {
    result = nullptr;
    error.clear();
    if (cbd::textView(callback, ls::kCallbackKind).empty()) return false;
    return tryInvokeCallbackValues(callback, arguments, result, error);
  }
  error = "Functional callback " + std::string(methodName) + " expects " + std::to_string(count) +
          " argument(s), got " + std::to_string(given);
  result = nullptr;
  return true;
}

LambdaArguments callbackArgumentsToVector(void *argumentList, const void *callback) {
  namespace ls = zolv::lambda_spec;
  LambdaArguments values;
  if (argumentList == nullptr) return values;
  const auto isArray = [](const void *value) {
    return value != nullptr && isArrayType(runtimeSimpleTypeName(Zolv_objectTypeName(value)));
  };
  const auto arrayElements = [&values](void *array) {
    ArrayStorage *storage = arrayStorageOf(array);
    if (storage == nullptr) return;
    std::unique_lock<std::mutex> lock = lockArrayStorage(storage);
    const RootedValueVector elements = storage->snapshotBoxed();
    values.assign(elements.begin(), elements.end());
  };
  if (isArray(argumentList)) {
    arrayElements(argumentList);
    return values;
  }
  const std::int64_t size = libraryServices().listSize(argumentList);
  if (size == 1) {
    void *only = libraryServices().listElement(argumentList, 0);
    // A callback whose one parameter is declared as an array takes the
    // array itself: f(xs) with f of type (Int[]) -> Int.
    const bool takesTheArray = callback != nullptr && specIntegerField(callback, ls::kParamCount) == 1 &&
                               isArrayType(runtimeSimpleTypeName(cbd::parameterType(callback, 0)));
    if (isArray(only) && !takesTheArray) {
      arrayElements(only);
      return values;
    }
  }
  for (std::int64_t i = 0; i < size; ++i) values.push_back(libraryServices().listElement(argumentList, i));
  return values;
}

LambdaArguments collectLeafArguments(const void *callback, const LambdaArguments &arguments) {
  LambdaArguments values;
  if (!isRuntimeObject(callback)) return values;
  void *list = Zolv_getField_ptr(callback, lambda_spec::kArgSpecs);
  if (!isRuntimeObject(list)) return values;
  const std::int64_t size = libraryServices().listSize(list);
  for (std::int64_t i = 0; i < size; ++i)
    values.push_back(evaluateLeafSpec(libraryServices().listElement(list, i), arguments));
  return values;
}

bool callbackMatchesFunctionType(const void *value, std::string_view functionType) {
  namespace ls = zolv::lambda_spec;
  // A callback object, or the one it runs in its place.
  // A chain of them is followed a few steps, never round a cycle.
  for (int hop = 0;; ++hop) {
    if (!isRuntimeObject(value) || hop > 8) return false;
    const void *pointer = Zolv_getField_ptr(value, ls::kFunctionPointer);
    if (!isRuntimeObject(pointer) || pointer == value) break;
    value = pointer;
  }
  // Its kind and count.
  std::vector<std::string> wantedParameters;
  std::string wantedResult;
  if (!splitFunctionTypeText(functionType, wantedParameters, wantedResult)) return false;
  const std::string kind = cbd::text(value, ls::kCallbackKind);
  if (kind != ls::kLambdaExpr && kind != ls::kFunctionCall) return false;
  const std::int64_t count = Zolv_getField_i64(value, ls::kParamCount);
  if (count < 0 || count != static_cast<std::int64_t>(wantedParameters.size())) return false;
  // Its signature against the wanted one.
  std::vector<std::string> parameters;
  for (std::int64_t i = 0; i < count; ++i) {
    std::string type(cbd::parameterType(value, static_cast<std::size_t>(i)));
    parameters.push_back(type.empty() ? "Object" : type);
  }
  std::string result = cbd::text(value, ls::kReturnType);
  if (result.empty()) result = "Void";
  return runtimeTypeAssignable(cbd::formatFunctionTypeText(wantedParameters, wantedResult),
                               cbd::formatFunctionTypeText(parameters, result));
}

bool runtimeTypeAssignable(std::string_view target, std::string_view source) {
  // Function types.
  std::vector<std::string> targetParameters;
  std::vector<std::string> sourceParameters;
  std::string targetResult;
  std::string sourceResult;
  const bool targetIsFunction = splitFunctionTypeText(target, targetParameters, targetResult);
  const bool sourceIsFunction = splitFunctionTypeText(source, sourceParameters, sourceResult);
  if (targetIsFunction && sourceIsFunction) {
    if (targetParameters.size() != sourceParameters.size()) return false;
    for (std::size_t i = 0; i < targetParameters.size(); ++i)
      if (!runtimeTypeAssignable(sourceParameters[i], targetParameters[i])) return false;
    return runtimeTypeAssignable(targetResult, sourceResult);
  }
  if (targetIsFunction || sourceIsFunction) return false;
  // Names.
  const std::string wanted = runtimeCanonicalTypeName(target);
  const std::string given = runtimeCanonicalTypeName(source);
  if (wanted.empty() || given.empty()) return false;
  if (runtimeTypeRefsMatch(given, wanted)) return true;
  const std::string wantedBase = baseTypeName(wanted);
  if (wantedBase == "Object" || wantedBase == "zolv.Object") return true;
  // The registered class of the source and its ancestors.
  RegistryLock lock;
  const RuntimeTypeRecord *record = findRuntimeType(given);
  if (record == nullptr) record = findRuntimeType(baseTypeName(given));
  if (record == nullptr) return false;
  if (typeRecordAncestorsMatch(*record, wanted)) return true;
  std::unordered_set<std::string> visited;
  return typeRecordConformsTo(record, wanted, visited);
}

} // namespace zolv::runtime
