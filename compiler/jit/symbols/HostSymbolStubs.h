// What the stub of a native that this build lacks does when generated code
// calls it.
#pragma once

namespace zolv::compiler {

// Raises UncheckedException "native function 'NAME' is not available in this
// build" as the pending runtime error and returns. While the runtime's error
// natives are not built either, prints that error as an uncaught one on
// standard error and ends the process with exit code 1.
void reportUnavailableNative(const char *name);

} // namespace zolv::compiler
