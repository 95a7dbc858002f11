// Arguments of out parameters: the caller passes the address of its
// variable's storage, and the callee writes through it.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zolv::compiler {

class Context;
class ExpressionNode;

// Checks the argument of parameter `index` (passing mode 1, "out") of the
// callee ("Class.method" or the function's name) and yields {storage type +
// "*", the variable's storage pointer}. TypeErrors: an argument that is not a
// plain declared variable (at the argument, else the call token), a read-only
// variable, a type other than the parameter's, a variable without local or
// global storage, a storage type other than the parameter's.
ILValue checkReferenceArgument(const std::shared_ptr<Context> &context, const TokenPtr &callToken,
                               const std::shared_ptr<ExpressionNode> &argument, const std::string &parameterType,
                               std::uint8_t passingMode, const std::string &callee, std::size_t index);

} // namespace zolv::compiler
