// Arguments of out parameters: the caller passes the address of its
// variable's storage, and the callee writes through it.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class CallableExpressionNode;
class Context;
class ExpressionNode;
struct CallArgument;

// Checks the argument of parameter `index` (passing mode 1, "out") of the
// callee ("Class.method" or the function's name) and yields {storage type +
// "*", the variable's storage pointer}. TypeErrors: an argument that is not a
// plain declared variable (at the argument, else the call token), a read-only
// variable, a type other than the parameter's, a variable without local or
// global storage, a storage type other than the parameter's.
ILValue checkReferenceArgument(const std::shared_ptr<Context> &context, const TokenPtr &callToken,
                               const std::shared_ptr<ExpressionNode> &argument, const std::string &parameterType,
                               std::uint8_t passingMode, const std::string &callee, std::size_t index);

// Resolves the call as call lowering does: the callee's passing modes and
// the parameter bound to each argument (a method's receiver of the given
// type when it is not empty, else as its name is declared in the call's
// Context). False when it does not resolve.
bool resolveCallPassingModes(const CallableExpressionNode &call, const std::vector<CallArgument> &arguments,
                             const std::string &receiverType, std::vector<char> &passingModes,
                             std::vector<std::int32_t> &argumentParameters);

} // namespace zolv::compiler
