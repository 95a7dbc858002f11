/*
 * Reports failed assertions in three ways: as a raised error object, as an entry in the test
 * report, or as text on standard error followed by exit status 1. The paths that name an earlier
 * error first copy the pending one into a FailureCause and work from that copy. A null message is
 * replaced by kAssertionFailedText wherever the text is built here.
 */
#include "runtime/core/frames/Assertions.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/base/TestReport.h"
#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace assertions_detail {

void writeToStderr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// The pending error as a failure's cause.
struct FailureCause {
  // The texts below are filled in either case, so this flag decides whether they count as a cause.
  bool wasPending = false;
  std::string type;
  std::string message;
  std::string trace;
};

FailureCause pendingCause() {
  FailureCause cause;
  cause.wasPending = Zolv_hasPendingError() != 0;
  cause.type = Zolv_lastErrorTypeName();
  cause.message = Zolv_lastErrorMessage();
  cause.trace = Zolv_lastErrorStackTrace();
  return cause;
}

void writeCausedBy(const FailureCause &cause) {
  writeToStderr("Caused by " + cause.type + ": " + cause.message + "\n");
}

} // namespace assertions_detail

void writeTraceToStderr(std::string_view text) {
  if (text.empty()) return;
  assertions_detail::writeToStderr(text);
  if (text.back() != '\n') std::fputc('\n', stderr);
}

} // namespace zolv::runtime

namespace asserts = zolv::runtime::assertions_detail;
namespace rt = zolv::runtime;

extern "C" {

void Zolv_raiseAssertionAt(const char *message, const char *sourcePath, std::int64_t line, std::int64_t column) {
  void *error = Zolv_allocObject(raised::AssertionError);
  Zolv_setField_ptr(error, "message", const_cast<char *>(message));
  Zolv_setField_ptr(error, "_message", const_cast<char *>(message));
  // The extra frame puts the assert's own position innermost in a trace captured during the raise.
  // When the push is refused (0), there is nothing to pop: an exit would remove the caller's
  // frame.
  const bool pushed = Zolv_enterCall("assert", sourcePath, line, column) != 0;
  Zolv_raiseObject(error);
  if (pushed) Zolv_exitCall();
}

void Zolv_recordTestFailureWithLastError(const char *message) {
  const std::string text = message == nullptr ? rt::kAssertionFailedText : message;
  const asserts::FailureCause cause = asserts::pendingCause();
  const std::string currentTrace = rt::captureStackTrace();
  // The earlier error's type, message and trace take precedence. With none pending and a null
  // message, the entry holds "Assertion failed" as both texts, the AssertionError type and the
  // current trace.
  zolv::recordTestFailure(text, cause.wasPending ? cause.type : raised::AssertionError, cause.wasPending ? cause.message : text,
                          cause.wasPending ? cause.trace : currentTrace);
  asserts::writeToStderr("AssertionError: " + text + "\n");
  if (cause.wasPending) {
    asserts::writeCausedBy(cause);
    rt::writeTraceToStderr(cause.trace);
  } else {
    rt::writeTraceToStderr(currentTrace);
  }
  std::fflush(stderr);
}

void Zolv_raiseTestRunFailure(std::int64_t failedCount) {
  // A negative count is shown as 0: -2 gives "0 test(s) failed", 3 gives "3 test(s) failed".
  const std::string message = std::to_string(failedCount < 0 ? 0 : failedCount) + " test(s) failed";
  rt::setPendingError(raised::AssertionError, message, nullptr);
}

void Zolv_assertFail(const char *message) {
  const std::string text = message == nullptr ? rt::kAssertionFailedText : message;
  rt::setPendingRuntimeError(rt::kOtherErrorKind, "AssertionError: " + text);
  const std::string trace = rt::captureStackTrace();
  rt::replacePendingStackTrace(trace);
  asserts::writeToStderr("AssertionError: " + text + "\n");
  rt::writeTraceToStderr(trace);
  std::fflush(stderr);
  std::exit(1);
}

void Zolv_assertFailWithLastError(const char *message) {
  const std::string text = message == nullptr ? rt::kAssertionFailedText : message;
  const asserts::FailureCause cause = asserts::pendingCause();
  const std::string currentTrace = rt::captureStackTrace();
  // Must follow pendingCause(), which reads the state cleared here.
  rt::clearPendingError();
  rt::setPendingRuntimeError(rt::kOtherErrorKind, "AssertionError: " + text);
  // Equal traces would only repeat the same frames, so the cause's trace is added just when it
  // differs.
  const bool distinctCause = cause.wasPending && !cause.trace.empty() && cause.trace != currentTrace;
  std::string trace = currentTrace;
  if (distinctCause) {
    if (!trace.empty() && trace.back() != '\n') trace += '\n';
    trace += cause.trace;
  }
  rt::replacePendingStackTrace(trace);
  asserts::writeToStderr("AssertionError: " + text + "\n");
  // Prints the current trace, not the joined one, because the cause's frames follow under their
  // own "Caused by" line.
  rt::writeTraceToStderr(currentTrace);
  if (cause.wasPending) {
    asserts::writeCausedBy(cause);
    if (distinctCause) rt::writeTraceToStderr(cause.trace);
  }
  std::fflush(stderr);
  std::exit(1);
}

} // extern "C"
