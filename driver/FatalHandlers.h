// The last-resort handlers main installs first: the native fault handler and
// the terminate handler. Both stay for the life of the process.
#pragma once

namespace zolv {

// Installs the platform's fault handler and reportFatalTermination.
void installFatalHandlers();

// The terminate handler: writes "Zolv fatal termination on Linux", then ": " +
// the current exception's text (": unknown exception" for one that is not a
// standard exception) and a line end to standard error, and aborts.
[[noreturn]] void reportFatalTermination();

} // namespace zolv
