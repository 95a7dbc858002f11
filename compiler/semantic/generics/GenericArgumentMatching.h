// Generic call argument matching: which parameter each argument of a generic
// call goes to, and the argument type each parameter receives, variadic
// parameters typed with the collection that carries their arguments.
//
// The binding is the call-argument binder (bindArgumentsToParameters):
// positional arguments by position, named ones by name, surplus positional
// arguments to a positional variadic parameter, unknown names to a named
// variadic one; every other unbound parameter needs a default value.
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/base/Token.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zolv::compiler {

// The parameters of a generic callable as its function information or its
// generic method declaration holds them. Refers to the record it was made
// from, which must outlive it.
struct GenericCallableParameters {
  const std::vector<std::string> &names;
  std::size_t count;
  const DefaultValueRuns &defaultValues;
  bool positionalVariadic;
  std::int32_t positionalVariadicIndex;
  bool namedVariadic;
  std::int32_t namedVariadicIndex;

  static GenericCallableParameters of(const FunctionSignature &function);
  static GenericCallableParameters of(const GenericMethodDeclaration &method);
};

// One record per name, carrying only the name.
std::vector<CallArgument> callArgumentsFromNames(const std::vector<std::string> &argumentNames);

// The arguments, given by their names ("" for a positional one), fit the
// callable; the binding is filled either way.
bool genericCallArgumentsFit(const std::vector<std::string> &argumentNames, const GenericCallableParameters &callable,
                             ArgumentBinding &binding);

// One argument type per parameter: the bound argument's type, a collection
// type for a variadic parameter, "" for a parameter left to its default.
// Throws CompilerException (TypeError) at the token.
std::vector<std::string> matchGenericCallArguments(const std::vector<std::string> &argumentTypes,
                                                   const std::vector<std::string> &argumentNames,
                                                   const GenericCallableParameters &callable, const TokenPtr &token);

}  // namespace zolv::compiler
