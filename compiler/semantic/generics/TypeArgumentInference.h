// Type-argument inference and constraints: given a generic function or
// method and the argument type the call supplies for each parameter, decide
// the type arguments (explicit ones, or by unifying each parameter's declared
// type with its argument's type, through generic argument lists and through
// the argument type's interfaces and superclass), check them against the
// bounds, and apply them to the signature and, for a syntax node, the body.
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class ExpressionNode;
class FunctionNode;
class MethodNode;

// The concrete parameter types, one per parameter. Sets the node's parameter
// types, its return type when the substituted one is not empty, rewrites its
// body, and empties the thread's type-query caches. Throws CompilerException.
std::vector<std::string> applyTypeArgumentsToFunction(const std::shared_ptr<FunctionNode> &function,
                                                      const std::vector<std::string> &argumentTypes,
                                                      const std::vector<std::string> &explicitTypeArguments,
                                                      const std::shared_ptr<Context> &callerContext,
                                                      const TokenPtr &token,
                                                      std::vector<std::string> *typeArgumentsOut = nullptr);
std::vector<std::string> applyTypeArgumentsToMethod(const std::shared_ptr<MethodNode> &method,
                                                    const std::vector<std::string> &argumentTypes,
                                                    const std::vector<std::string> &explicitTypeArguments,
                                                    const std::shared_ptr<Context> &callerContext,
                                                    const TokenPtr &token,
                                                    std::vector<std::string> *typeArgumentsOut = nullptr);
// The same over a declaration record: nothing is written back; the result
// type, substituted, instantiated and normalised, goes to resultTypeOut.
std::vector<std::string> applyTypeArgumentsToMethodDeclaration(
    const GenericMethodDeclaration &declaration, const std::vector<std::string> &argumentTypes,
    const std::vector<std::string> &explicitTypeArguments, const std::shared_ptr<Context> &callerContext,
    const TokenPtr &token, std::vector<std::string> *typeArgumentsOut = nullptr,
    std::string *resultTypeOut = nullptr);

// Lambda arguments with a parameter of no declared type, each typed against
// its function-typed parameter once the other arguments have bound the
// generic parameters that the parameter's own types name: the argument type
// becomes the function type of those parameter types and the body's result
// (so that a result type parameter is inferred from it). A function named
// as the value takes its own signature. parameterTypes and argumentTypes
// are per parameter, lambdas per parameter too (the lambda or the name, null
// for any other argument). Leaves an argument it cannot type as it is.
void typeLambdaArgumentsAgainstParameters(const std::vector<std::string> &genericNames,
                                          const std::vector<std::string> &parameterTypes,
                                          std::vector<std::string> &argumentTypes,
                                          const std::vector<std::shared_ptr<ExpressionNode>> &lambdas,
                                          const std::shared_ptr<Context> &context, const TokenPtr &token);

// The form of a type argument used for comparisons and symbol keys.
std::string normalizeTypeArgument(const std::string &typeText, const std::shared_ptr<Context> &context,
                                  const TokenPtr &token);

}  // namespace zolv::compiler
