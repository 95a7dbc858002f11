// Process-wide state that exists before main runs.
//
// Every process-wide table of the system is a function-local static of its
// owning subsystem, built once on first use (thread-safe) and destroyed at
// exit in reverse order; every per-thread cache is a thread_local of its
// owner, built empty on the thread's first use and destroyed with the thread.
// Nothing here depends on another object during construction. What remains
// shared by many stages is the one constant below.
#pragma once

#include <string_view>

namespace zolv::compiler {

// The declared type of a variable whose type is inferred from its initializer.
inline constexpr std::string_view autoTypedVariableMarker = "### auto typed var ###";

} // namespace zolv::compiler
