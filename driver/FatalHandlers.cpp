/*
 * Hands native faults to the platform's handler and turns std::terminate into one line on standard
 * error, then an abort.
 */
#include "driver/FatalHandlers.h"

#include "platform/FatalSignals.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace zolv {

void installFatalHandlers() {
  platform::installFatalSignalHandlers();
  std::set_terminate(reportFatalTermination);
}

void reportFatalTermination() {
  std::fprintf(stderr, "Zolv fatal termination on %.*s", static_cast<int>(platform::fatalPlatformName.size()),
               platform::fatalPlatformName.data());
  // Null when terminate ran without an exception being handled; the line then ends after the
  // platform name.
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      // An exception_ptr hides its type, so rethrowing lets the catch clauses sort it.
      std::rethrow_exception(current);
    } catch (const std::exception &error) {
      std::fprintf(stderr, ": %s", error.what() ? error.what() : "");
    } catch (...) {
      std::fputs(": unknown exception", stderr);
    }
  }
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

} // namespace zolv
