// Last-resort reporting of native faults: a segmentation fault, bus error,
// illegal instruction or arithmetic fault prints where it happened on standard
// error, then the process ends by that signal.
#pragma once

#include <string_view>

namespace zolv::platform {

// The platform word in fatal-error lines.
inline constexpr std::string_view fatalPlatformName = "Linux";

// What a segmentation fault in the last pages of the installing thread's
// stack (or its guard area) prints before the process exits with status 1.
inline constexpr std::string_view stackOverflowLine = "StackOverflowError: Stack overflow\n";

// Installs the fault handler for SIGSEGV, SIGBUS, SIGILL and SIGFPE on an
// alternate signal stack of the calling thread. A fault at the end of that
// thread's stack is a stack overflow (above). Otherwise the handler writes
//   "Zolv fatal native exception on Linux: code=0x%08lx address=%p"
// with the signal number and the faulting instruction's address, and, when
// the address lies in a loaded module,
//   "  module=%s base=%p offset=0x%llx"
// then re-raises the signal with its default action. Installing twice is harmless.
void installFatalSignalHandlers();

} // namespace zolv::platform
