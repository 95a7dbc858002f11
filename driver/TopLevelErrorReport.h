// The top-level error report: what main does with an error that escapes a
// mode. It prints the error in the runtime's uncaught-error format, records it
// in a requested test report, and makes the exit code 1.
#pragma once

#include <exception>
#include <iosfwd>
#include <string>
#include <string_view>

namespace zolv {

namespace compiler {
class CompilerException;
}

// The test-report state of main that the report hook works on.
struct TopLevelReportState {
  std::string testReportPath; // empty when no report was requested
  bool reportActive = false;  // begun and not yet written
  std::string reportSource;   // the script or run-list path; empty when not known yet
};

// Records an uncaught error in the requested test report and writes it: begins
// the report when none is active, adds an infrastructure error unless the
// report already tells of this failure, and ends the report. Never throws.
void recordUncaughtErrorInTestReport(TopLevelReportState &state, std::string_view errorType,
                                     std::string_view message, std::string_view trace);

// The two catch blocks of main: report the error on `err` and return 1.
int reportUncaughtError(const compiler::CompilerException &error, TopLevelReportState &state, std::ostream &err);
int reportUncaughtError(const std::exception &error, TopLevelReportState &state, std::ostream &err);

} // namespace zolv
