#include "driver/TopLevelErrorReport.h"

#include "compiler/jit/UncaughtErrorReport.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/TestReport.h"
#include "runtime/core/frames/PendingErrors.h"

#include <ostream>

namespace zolv {

void recordUncaughtErrorInTestReport(TopLevelReportState &state, std::string_view errorType,
                                     std::string_view message, std::string_view trace) {
  try {
    // No report requested.
    if (state.testReportPath.empty()) return;
    // Begin the report late when the error came first.
    if (!state.reportActive) {
      beginTestReport(state.testReportPath, state.reportSource);
      state.reportActive = true;
    }
    // Record the error unless the test records already tell of it, so a
    //    report never shows everything passed while the run failed.
    if (!testReportHasClasses() || !testReportHoldsFailure(errorType, message))
      recordInfrastructureError(errorType, message, trace);
    // End the report; a failed write is not reported further.
    writeTestReport();
    state.reportActive = false;
  } catch (...) {
    state.reportActive = false;
  }
}

int reportUncaughtError(const compiler::CompilerException &error, TopLevelReportState &state, std::ostream &err) {
  const std::string text = compiler::printUncaughtCompilerException(error);
  recordUncaughtErrorInTestReport(state, error.reportedTypeName(), error.message(),
                                  compiler::formatUncaughtExceptionTrace(error));
  err << text << std::flush;
  return error.reportedTypeName() == runtime::kInterruptedErrorType ? runtime::kInterruptedExitStatus : 1;
}

int reportUncaughtError(const std::exception &error, TopLevelReportState &state, std::ostream &err) {
  const char *what = error.what();
  const std::string_view message = what ? std::string_view(what) : std::string_view();
  recordUncaughtErrorInTestReport(state, "Exception", message, {});
  err << compiler::printUncaughtException(message) << std::flush;
  return 1;
}

} // namespace zolv
