// The generic specialisation that code generation and typing ask for every
// call of a generic function or method (compiler/semantic/generics, above
// code generation): the seam named "generic specialisation". Generics
// install their implementation at start-up (installSemanticStage,
// compiler/semantic/SemanticStage.h); a test installs a double of its own.
// The free functions keep the names every caller uses.
#pragma once

#include "compiler/base/Seam.h"
#include "compiler/base/Token.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;

// The concrete callee of one generic call; a plain value owned by the caller.
struct GenericFunctionSpec {
  std::string symbolName;
  std::vector<std::string> parameterNames;
  std::vector<std::string> parameterTypes;
  std::vector<bool> notnullFlags;
  std::vector<std::uint8_t> passingModes;
  std::vector<std::vector<TokenPtr>> defaultValues;  // per parameter; empty: no default
  std::string returnType;
  bool isStatic = false;
  bool isNative = false;
  bool positionalVariadic = false;
  std::int32_t positionalVariadicIndex = -1;
  bool namedVariadic = false;
  std::int32_t namedVariadicIndex = -1;
};

class GenericSpecialization {
public:
  virtual ~GenericSpecialization();
  // A call of a generic function: the callee as written without type
  // arguments, the call node's children, the call token and the explicit
  // type arguments (empty when none were written). In a lambda body the
  // lambda's parameters by name with their types (no scope declares them):
  // the arguments are typed as the body types them. Throws CompilerException.
  virtual GenericFunctionSpec
  specializeGenericFunctionCall(const std::shared_ptr<Context> &context, const std::string &name,
                                const std::vector<std::shared_ptr<AbstractNode>> &arguments, const TokenPtr &token,
                                const std::vector<std::string> &explicitTypeArguments,
                                const std::map<std::string, std::string> *lambdaParameterTypes) = 0;
  // A call of a generic method of the owner type, instance or static.
  virtual GenericFunctionSpec specializeGenericMethodCall(const std::shared_ptr<Context> &context,
                                                          const std::string &ownerType, const std::string &methodName,
                                                          const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                                          const TokenPtr &token, bool isStaticCall,
                                                          const std::vector<std::string> &explicitTypeArguments) = 0;
  // Makes the unit the calling thread's generated unit, the owner of the
  // generic copies its specialisations make; returns the one before.
  virtual std::string replaceThreadGenericOwner(const std::string &unitPath) = 0;
  // Puts back what replaceThreadGenericOwner returned.
  virtual void setThreadGenericOwner(const std::string &savedValue) = 0;
};

Seam<GenericSpecialization> &genericSpecializationSeam();

inline GenericFunctionSpec specializeGenericFunctionCall(const std::shared_ptr<Context> &context,
                                                         const std::string &name,
                                                         const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                                         const TokenPtr &token,
                                                         const std::vector<std::string> &explicitTypeArguments,
                                                         const std::map<std::string, std::string> *lambdaParameterTypes =
                                                             nullptr) {
  return genericSpecializationSeam().get().specializeGenericFunctionCall(context, name, arguments, token,
                                                                         explicitTypeArguments, lambdaParameterTypes);
}
inline GenericFunctionSpec specializeGenericMethodCall(const std::shared_ptr<Context> &context,
                                                       const std::string &ownerType, const std::string &methodName,
                                                       const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                                       const TokenPtr &token, bool isStaticCall,
                                                       const std::vector<std::string> &explicitTypeArguments) {
  return genericSpecializationSeam().get().specializeGenericMethodCall(context, ownerType, methodName, arguments,
                                                                       token, isStaticCall, explicitTypeArguments);
}

// A call in a lambda body of a generic function by its bare name, with or
// without explicit type arguments (twice(p), twice<String>(p)): the copy
// specialised for the arguments typed with the lambda's parameters. False
// when the callee names no generic function (a parameter of the name hides
// it). Throws CompilerException.
bool specializeLambdaGenericFunctionCall(const std::shared_ptr<Context> &context, const std::string &callee,
                                         const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                         const TokenPtr &token,
                                         const std::map<std::string, std::string> &parameterTypes,
                                         GenericFunctionSpec &spec);

// Makes a unit the thread's generated unit for one scope, through the
// installed specialisation, and puts the one before back on every exit.
class GenericUnitOwnerScope {
public:
  explicit GenericUnitOwnerScope(const std::string &unitPath)
      : saved_(genericSpecializationSeam().get().replaceThreadGenericOwner(unitPath)) {}
  GenericUnitOwnerScope(const GenericUnitOwnerScope &) = delete;
  GenericUnitOwnerScope &operator=(const GenericUnitOwnerScope &) = delete;
  ~GenericUnitOwnerScope() { genericSpecializationSeam().get().setThreadGenericOwner(saved_); }

private:
  std::string saved_;
};

} // namespace zolv::compiler
