// The interrupt signal (SIGINT, Ctrl+C) of a running program: the first one
// is handed to the program to end it in order; a second one ends the
// process at once.
#pragma once

namespace zolv::platform {

// Installs the handler of SIGINT: the first signal calls `first` from the
// handler (it may only store to memory: no lock, no allocation, no stdio);
// any later one restores the default action and raises the signal again, so
// the process ends by it. Installing again replaces `first`. A signal that
// the process was started with ignored stays ignored.
void installInterruptHandler(void (*first)());

} // namespace zolv::platform
