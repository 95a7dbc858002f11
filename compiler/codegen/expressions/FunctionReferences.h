// Named functions used as values: the function wrapped in an
// EvalFunctionWrapper whose callback object (kind "functionCall") names the
// function's symbol, records its signature and the address the JIT gives
// for it; the runtime runs the callback in the wrapper's place.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/ir/ILValue.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class Context;

// The wrapper of the one overload of the function M. Errors at the token:
// "Unknown identifier 'M'" (kind 2) when M names no function,
// "Ambiguous function reference 'M'", "Variadic function references are not
// supported for 'M'", "Function references with default arguments are not
// supported for 'M'", "Failed to resolve eval function wrapper type for 'M'"
// (kind 1).
ILValue emitFunctionReferenceValue(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::string &name);

} // namespace zolv::compiler
