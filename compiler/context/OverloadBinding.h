// Binding of call arguments to the parameters of one overload, and the
// specificity comparison of two equally scored overloads. Shared by method,
// constructor and function resolution.
#pragma once

#include "compiler/context/ContextRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;

struct ArgumentBinding {
  std::vector<std::int32_t> parameterArguments;  // per parameter: bound argument, -1 none
  std::vector<std::int32_t> argumentParameters;  // per argument: receiving parameter
  std::vector<std::size_t> variadicArguments;    // collected by the positional variadic parameter
  std::vector<std::size_t> namedVariadicArguments;  // collected by the named variadic parameter
};

// Binds argumentCount arguments (names beyond argumentNames count as empty)
// to the parameters of an overload; the variadic indices count only with
// their flags. False when they do not fit: a name given twice, or unknown
// without a named variadic parameter; a parameter bound twice; more
// positional arguments than parameters without a positional variadic one; a
// positional argument after a named one when positionalAfterNamedFails (call
// resolution and lowering; typing accepts it); with defaultValues, a
// parameter left unbound that has no default value.
bool bindArgumentsTo(const std::vector<std::string> &parameterNames, std::size_t parameterCount, bool positionalVariadic,
                     std::int32_t positionalVariadicIndex, bool namedVariadic, std::int32_t namedVariadicIndex,
                     const DefaultValueRuns *defaultValues, const std::vector<std::string> &argumentNames,
                     std::size_t argumentCount, ArgumentBinding &binding, bool positionalAfterNamedFails = true);

// The binding a call resolution needs for an overload record
// (ConstructorOverload, FunctionOverload or MethodOverload): unbound
// parameters need their default values.
template <class Overload>
bool bindArguments(const Overload &overload, const std::vector<std::string> &argumentNames,
                   std::size_t argumentCount, ArgumentBinding &binding) {
  return bindArgumentsTo(overload.parameterNames, overload.parameterTypes.size(), overload.positionalVariadic,
                         overload.positionalVariadicIndex, overload.namedVariadic, overload.namedVariadicIndex,
                         &overload.defaultValues, argumentNames, argumentCount, binding);
}

// 1 when the parameter types a are more specific for the arguments, -1 when
// b are, 0 otherwise.
int compareOverloadSpecificity(const Context &context, const std::vector<std::string> &a,
                               const std::vector<std::string> &b, const std::vector<std::string> &argumentTypes);

// The result of scoring one overload against a call.
struct OverloadScore {
  bool viable = false;
  std::int32_t nullCount = 0;
  std::int32_t score = 0;
};

// How the +2 rule accepts an argument.
enum class AcceptRule { Assignable, WideningOrAssignable };

// Scores an overload (any record kind) with its binding; the parameter
// types are those of the (specialised) overload.
OverloadScore scoreOverload(const Context &context, const std::vector<std::string> &parameterTypes,
                            const std::vector<bool> &notnullBits, bool positionalVariadic,
                            std::int32_t positionalVariadicIndex, bool namedVariadic,
                            std::int32_t namedVariadicIndex, const ArgumentBinding &binding,
                            const std::vector<std::string> &argumentTypes, AcceptRule rule);

// A named variadic parameter keyed by String (or none at all).
bool namedVariadicKeyedByString(const std::vector<std::string> &parameterTypes, bool namedVariadic,
                                std::int32_t namedVariadicIndex);

// The per-call key: name "(" [argName "="] type, ... ")".
std::string callArgumentsKey(std::string_view name, const std::vector<std::string> &argumentNames,
                             const std::vector<std::string> &argumentTypes);

} // namespace zolv::compiler
