// The Logger calls the compiler removes: a call of a level method of
// zolv.logging.Logger whose level is below the compile-time threshold
// (LogCompileOptions::minimumLevel) is dropped with its arguments, and the
// unit being compiled is marked as holding code that depends on the level.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;

// The level of a Logger level method: "trace" 0, "debug" 1, "info" 2,
// "warning" 3, "error" 4, "fatal" 5; -1 for any other name.
std::int32_t logLevelOfMethod(std::string_view methodName);

// The method is a level method and its owner resolves to zolv.logging.Logger.
bool isLoggerReceiver(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &owner,
                      std::string_view methodName);

// A call of the level method is removed: its level L and the threshold T
// are both set and L < T (OFF removes every level).
bool isLogLevelSuppressed(std::string_view methodName);

// Sets the innermost flag of the stack, when it has one.
void markInnermostFlagTrue(std::vector<bool> &flags);

} // namespace zolv::compiler
