// runScriptList: the run list's loop, its console texts and its report.
#include "driver/ScriptListRunner.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/TestReport.h"
#include "compiler/jit/ScriptFailure.h"
#include "compiler/jit/ScriptOutputCapture.h"
#include "compiler/jit/UncaughtErrorReport.h"

#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace zolv {

ScriptListBackend::~ScriptListBackend() = default;

namespace script_list_detail {

// Every session is destroyed when the runner ends, however it ends.
struct SessionsGuard {
  ScriptListBackend &backend;
  ~SessionsGuard() { backend.destroySessions(); }
};

} // namespace script_list_detail

int runScriptList(const std::vector<std::string> &paths, bool rebuild, int argc, char **argv,
                  ScriptListBackend &backend) {
  using namespace script_list_detail;
  // Counters, the mode, the first session and stamp.
  std::uint64_t count = 0;
  std::uint64_t failures = 0;
  const bool reportMode = isTestReportActive();
  // Made before the first createSession, so the sessions are destroyed even when that call or the
  // stamp read below throws.
  SessionsGuard sessions{backend};
  backend.createSession();
  compiler::CompilerAbiStampState stamp = backend.readAbiStamp();

  // Each script in turn.
  for (const std::string &path : paths) {
    std::size_t before = 0;
    if (reportMode) {
      before = testReportClassCount();
    } else {
      std::cout << "Running " << path << "..." << std::endl;
    }
    // Declared outside the try block, so that the output of a failed script can still be collected
    // after the catch blocks. It stays empty in console mode.
    std::optional<compiler::ScriptOutputCapture> capture;
    if (reportMode) capture.emplace().start();
    try {
      // A stamp rewritten meanwhile: fresh caches and a new session.
      const compiler::CompilerAbiStampState now = backend.readAbiStamp();
      // The caches are emptied before the new session is made. The stamp is taken over only after
      // both steps succeed: if one throws, this script counts as failed and the next one tries
      // again.
      if (!(now == stamp)) {
        backend.invalidateCaches();
        backend.createSession();
      }
      stamp = now;
      backend.initializeRuntime(argc, argv, path);
      // A non-zero result becomes an exception here, so run failures and compile failures are
      // counted and reported by the same catch blocks.
      if (backend.compileAndRun(path, rebuild) != 0) backend.throwScriptFailure();
    } catch (const compiler::CompilerException &error) {
      ++failures;
      if (reportMode) {
        compiler::recordScriptFailureInTestReport(path, compiler::errorTypeNameOf(error), error.message(),
                                                  compiler::formatUncaughtExceptionTrace(error));
      } else {
        std::cerr << compiler::printUncaughtCompilerException(error) << "FAILED: " << path << "\n" << std::flush;
      }
      // Drops the error the failed run left pending, so that it cannot carry over to the next
      // script.
      backend.clearPendingError();
    } catch (const std::exception &error) {
      ++failures;
      const char *what = error.what();
      const std::string message = what != nullptr ? what : "";
      if (reportMode) {
        compiler::recordScriptFailureInTestReport(path, "Exception", message, "");
      } else {
        std::cerr << compiler::printUncaughtException(message) << "FAILED: " << path << "\n" << std::flush;
      }
      backend.clearPendingError();
    }
    if (reportMode) {
      const auto [output, errorOutput] = capture->finish();
      // The file result is recorded only when the report gained a class during this script, for
      // example from 4 to 5.
      if (testReportClassCount() > before) recordRunListFileResult(output, errorOutput);
      // Stands outside the try block: a failed write ends the whole list instead of counting as a
      // script failure.
      if (!writeTestReportIncrementally())
        throw std::runtime_error("Unable to write incremental structured test report");
    }
    ++count;
  }

  // Summary and result.
  if (!reportMode) std::cout << "Test summary: " << (count - failures) << "/" << count << " passed." << std::endl;
  // With three scripts and one failure the summary reads 2/3 and the result is 1; an empty list
  // gives 0/0 and 0.
  if (failures == 0) return 0;
  if (!reportMode) std::cerr << failures << " test file(s) failed." << std::endl;
  return 1;
}

} // namespace zolv
