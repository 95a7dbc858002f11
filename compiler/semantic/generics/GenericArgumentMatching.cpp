#include "compiler/semantic/generics/GenericArgumentMatching.h"

#include "compiler/semantic/generics/GenericMessages.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

GenericCallableParameters GenericCallableParameters::of(const FunctionSignature &function) {
  return {function.parameterNames,      function.parameterCount,     function.defaultValues,
          function.positionalVariadic,  function.positionalVariadicIndex, function.namedVariadic,
          function.namedVariadicIndex};
}

GenericCallableParameters GenericCallableParameters::of(const GenericMethodDeclaration &method) {
  return {method.parameterNames,     method.parameterTypes.size(),   method.defaultValues,
          method.positionalVariadic, method.positionalVariadicIndex, method.namedVariadic,
          method.namedVariadicIndex};
}

std::vector<CallArgument> callArgumentsFromNames(const std::vector<std::string> &argumentNames) {
  std::vector<CallArgument> records;
  records.reserve(argumentNames.size());
  for (const std::string &name : argumentNames) records.push_back({name, nullptr, nullptr});
  return records;
}

bool genericCallArgumentsFit(const std::vector<std::string> &argumentNames, const GenericCallableParameters &callable,
                             ArgumentBinding &binding) {
  // The binding of the names.
  if (!bindArgumentsToParameters(callArgumentsFromNames(argumentNames), callable.names, callable.count,
                                 callable.positionalVariadic, callable.positionalVariadicIndex,
                                 callable.namedVariadic, callable.namedVariadicIndex, binding)) {
    return false;
  }
  // Every parameter is variadic, bound, or has a default value.
  for (std::size_t p = 0; p < callable.count; ++p) {
    const auto position = static_cast<std::int32_t>(p);
    if (callable.positionalVariadic && callable.positionalVariadicIndex == position) continue;
    if (callable.namedVariadic && callable.namedVariadicIndex == position) continue;
    if (p < binding.parameterArguments.size() && binding.parameterArguments[p] >= 0) continue;
    if (p >= callable.defaultValues.size() || callable.defaultValues[p].empty()) return false;
  }
  return true;
}

std::vector<std::string> matchGenericCallArguments(const std::vector<std::string> &argumentTypes,
                                                   const std::vector<std::string> &argumentNames,
                                                   const GenericCallableParameters &callable, const TokenPtr &token) {
  // One name per type, and arguments that bind.
  if (argumentTypes.size() != argumentNames.size()) {
    throw CompilerException(token, GenericMessages::invalidGenericCallArguments, CompilerException::TypeErrorKind);
  }
  ArgumentBinding binding;
  if (!genericCallArgumentsFit(argumentNames, callable, binding)) {
    throw CompilerException(token, GenericMessages::argumentsDoNotMatchCallable, CompilerException::TypeErrorKind);
  }
  // The bound arguments' types.
  std::vector<std::string> types(callable.count);
  for (std::size_t p = 0; p < callable.count && p < binding.parameterArguments.size(); ++p) {
    const std::int32_t argument = binding.parameterArguments[p];
    if (argument >= 0) types[p] = argumentTypes[static_cast<std::size_t>(argument)];
  }
  // A positional variadic parameter: one element type for all its arguments.
  const auto inRange = [&](std::int32_t index) { return index >= 0 && static_cast<std::size_t>(index) < types.size(); };
  if (callable.positionalVariadic && inRange(callable.positionalVariadicIndex)) {
    std::string element = "Object";
    if (!binding.variadicArguments.empty()) {
      element = argumentTypes[binding.variadicArguments.front()];
      for (std::size_t gathered : binding.variadicArguments) {
        if (argumentTypes[gathered] != element) {
          throw CompilerException(token, GenericMessages::heterogeneousVariadicArguments,
                                  CompilerException::TypeErrorKind);
        }
      }
    }
    types[static_cast<std::size_t>(callable.positionalVariadicIndex)] = "zolv.collections.ArrayList<" + element + ">";
  }
  // A named variadic parameter: the common value type, else Object.
  if (callable.namedVariadic && inRange(callable.namedVariadicIndex)) {
    std::string value = "Object";
    if (!binding.namedVariadicArguments.empty()) {
      value = argumentTypes[binding.namedVariadicArguments.front()];
      for (std::size_t gathered : binding.namedVariadicArguments) {
        if (argumentTypes[gathered] != value) value = "Object";
      }
    }
    types[static_cast<std::size_t>(callable.namedVariadicIndex)] = "zolv.collections.Map<String," + value + ">";
  }
  // Everything else keeps "": its default applies.
  return types;
}

}  // namespace zolv::compiler
