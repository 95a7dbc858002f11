// Generic specialisation: every call of a generic function or generic method
// becomes a call of a concrete copy. Expression typing takes the return type
// of the answer, call lowering its symbol and parameter list; both ask with
// the same inputs and get the same symbol.
//
// A generic function is re-parsed from its declaring source for each call,
// specialised and registered with the calling unit, which defines it as a
// weak definition. A generic method is specialised from its declaration and
// defined by the calling unit (native methods, the declaring unit, the
// owner's bundle) or by a generic method bundle of the cache.
//
// Both run on the compiling thread and take no lock of their own; their
// caches are per thread (GenericThreadState.h).
#pragma once

#include "compiler/codegen/calls/GenericSpecializationSeam.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/semantic/generics/GenericArgumentMatching.h"
#include "compiler/base/Token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
struct FunctionSignature;


// The typed view of one call's arguments.
struct GenericCallArguments {
  std::vector<CallArgument> arguments;   // normalised, in source order
  std::vector<std::string> names;        // "" for a positional argument
  std::vector<std::string> types;        // one per argument
  std::vector<std::string> signaturePieces;  // name "=" type, or "#:" type (a function value's type marked with its place or name)
};

// specializeGenericFunctionCall and specializeGenericMethodCall: the seam of
// compiler/codegen/calls/GenericSpecializationSeam.h, which this folder's
// implementation fills.
class SemanticGenericSpecialization final : public GenericSpecialization {
public:
  GenericFunctionSpec specializeGenericFunctionCall(const std::shared_ptr<Context> &context, const std::string &name,
                                                    const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                                    const TokenPtr &token,
                                                    const std::vector<std::string> &explicitTypeArguments,
                                                    const std::map<std::string, std::string> *lambdaParameterTypes) override;
  GenericFunctionSpec specializeGenericMethodCall(const std::shared_ptr<Context> &context,
                                                  const std::string &ownerType, const std::string &methodName,
                                                  const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                                  const TokenPtr &token, bool isStaticCall,
                                                  const std::vector<std::string> &explicitTypeArguments) override;
  std::string replaceThreadGenericOwner(const std::string &unitPath) override;
  void setThreadGenericOwner(const std::string &savedValue) override;
};

// ---- Shared with the generic method path ---------------------------------------------

// Explicit type arguments of a call name types: else the TypeError "Unknown
// type " + the first name that does not, at the token.
void refuseUnknownTypeArguments(const std::vector<std::string> &explicitTypeArguments,
                                const std::shared_ptr<Context> &context, const TokenPtr &token);

// Whether an argument is a function value that its parameter types: a
// lambda, or the name of a function of the program.
bool isFunctionValueArgument(const std::shared_ptr<ExpressionNode> &value);

// Each argument of a call with explicit type arguments fits its specialised
// parameter (an object parameter; primitives are converted or refused by
// the call's lowering): else the TypeError "argument N of f must be a P (not
// a A)" at the token. A call in a lambda body (everyParameter) is made
// when the lambda runs by the argument types given, so every parameter is
// checked, a primitive too ("argument N of f must be Int (not a String)", as
// the lowering of a call elsewhere words it).
void checkExplicitCallArguments(const std::string &name, const GenericCallArguments &call,
                                const ArgumentBinding &binding, const GenericCallableParameters &function,
                                const std::vector<std::string> &parameterTypes,
                                const std::vector<std::string> &argumentTypes, const std::shared_ptr<Context> &context,
                                const TokenPtr &token, bool everyParameter = false);
// (lambdaParameterTypes: as specializeGenericFunctionCall takes them)
GenericCallArguments collectGenericCallArguments(const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                                 const TokenPtr &token,
                                                 const std::map<std::string, std::string> *lambdaParameterTypes = nullptr);
// The argument's static type; never "" or "Void" (those throw).
std::string callArgumentType(const std::shared_ptr<AbstractNode> &argument, const TokenPtr &token,
                             const std::map<std::string, std::string> *lambdaParameterTypes = nullptr);
// The canonical path of the unit that contains the call: the unit whose IR
// this thread generates, else the Context's source path, else the token's
// source name; "" when none is known.
std::string genericCallerSourceUnit(const std::shared_ptr<Context> &context, const TokenPtr &token);
// The interactive loop's cache key of a generic function call.
std::string replSpecializationKey(const FunctionSignature &function, const std::string &name,
                                  const std::vector<std::string> &argumentTypes,
                                  const std::vector<std::string> &explicitTypeArguments);
// Context::setSourcePath on every scope of the tree; nothing for a null
// node or an empty path.
void setSourcePathInTree(const std::string &path, const std::shared_ptr<AbstractNode> &node);

}  // namespace zolv::compiler
