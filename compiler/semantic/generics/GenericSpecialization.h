// Generic specialisation: the concrete callee of a call of a generic
// function or generic method. Expression typing takes the return type of the
// answer, call lowering its symbol and parameter list; both ask with the
// same inputs.
//
// Specialisation is not built yet: both entries throw std::runtime_error
// "generic specialisation is not available in this build".
#pragma once

#include "compiler/syntax/Token.h"

#include <cstdint>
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

// A call of a generic function: the callee as written without type
// arguments, the call node's children, the call token and the explicit type
// arguments (empty when none were written).
GenericFunctionSpec specializeGenericFunctionCall(const std::shared_ptr<Context> &context, const std::string &name,
                                                  const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                                  const TokenPtr &token,
                                                  const std::vector<std::string> &explicitTypeArguments);

// A call of a generic method of the owner type, instance or static.
GenericFunctionSpec specializeGenericMethodCall(const std::shared_ptr<Context> &context, const std::string &ownerType,
                                                const std::string &methodName,
                                                const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                                const TokenPtr &token, bool isStaticCall,
                                                const std::vector<std::string> &explicitTypeArguments);

}  // namespace zolv::compiler
