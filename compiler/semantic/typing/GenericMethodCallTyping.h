// The result type of a call of a generic method, from the method's generic
// declarations on the receiver type and its ancestors: the arguments are
// bound to each declaration, the type arguments taken from the call or
// inferred from the argument types, and substituted into the return type.
// Typing only; the specialisation of the call is generic specialisation's.
#pragma once

#include "compiler/codegen/expressions/CallArguments.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
struct GenericMethodDeclaration;

// The binding of one call's arguments to one declaration.
using GenericCallBinding = ArgumentBinding;

// The call's result type; "" when no declaration fits or the fitting ones
// disagree.
std::string genericMethodCallResultType(const std::shared_ptr<Context> &context, const std::string &receiverType,
                                        const std::string &methodName, bool isStatic,
                                        const std::vector<std::string> &explicitTypeArguments,
                                        const std::vector<std::string> &argumentNames,
                                        const std::vector<std::string> &argumentTypes);

bool bindGenericCallArguments(const GenericMethodDeclaration &declaration,
                              const std::vector<std::string> &argumentNames, GenericCallBinding &binding);
// One type per declared parameter: its argument's type, the collected
// arguments as one list or map type for the variadic parameters.
std::vector<std::string> boundParameterTypes(const GenericMethodDeclaration &declaration,
                                             const GenericCallBinding &binding,
                                             const std::vector<std::string> &argumentTypes);
// The one type all indexed arguments have, else "Object" (also for none).
std::string commonTypeOfArguments(const std::vector<std::string> &argumentTypes,
                                  const std::vector<std::size_t> &indices);
// Binds the type parameters that the pattern mentions to the parts of the
// argument type (the first binding of a parameter wins).
void inferTypeArgumentsFromPattern(const std::string &pattern, const std::string &argumentType,
                                   const std::vector<std::string> &typeParameterNames,
                                   std::vector<std::string> &typeArguments);

}  // namespace zolv::compiler
