/*
 * Checks how failed assertions become errors, reports or process exits, and how a log call finds
 * the source position it belongs to. The tests push call frames by hand, trigger a native, and
 * compare the pending error, the text on stderr or the captured log position. Frames and the
 * pending error are runtime state shared by the tests, so the fixture unwinds both after each one.
 * Where a trace is expected, its lines come from the positions given when the frames were entered
 * or last updated.
 */
#include <gtest/gtest.h>

#include <string>

#include "compiler/base/TestReport.h"
#include "runtime/core/frames/Assertions.h"
#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/LogSource.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/RuntimeObject.h"

namespace zolv::runtime {
namespace {

// Cleans up in TearDown and not at the end of each test, because a failing ASSERT leaves the body
// early with frames still pushed.
class AssertionsTest : public ::testing::Test {
protected:
  void TearDown() override {
    while (callDepth() > 0) Zolv_exitCall();
    Zolv_clearLastErrorState();
  }
};

TEST_F(AssertionsTest, AnAssertRaisesACatchableErrorAtItsPosition) {
  ASSERT_EQ(Zolv_enterCall("check", "/src/Check.zv", 3, 1), 1);
  Zolv_raiseAssertionAt("values differ", "/src/Check.zv", 10, 5);
  // The assert line heads the trace below, yet its frame does not stay on the stack: only check
  // remains.
  EXPECT_EQ(callDepth(), 1);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "AssertionError");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "values differ");
  EXPECT_STREQ(Zolv_lastErrorStackTrace(), "    at assert(/src/Check.zv [column 5, line 10])\n"
                                           "    at check(/src/Check.zv [column 1, line 3])\n");
  EXPECT_STREQ(Zolv_objectTypeName(Zolv_lastErrorObject()), "AssertionError");
  // The type also matches UncheckedException, not just its own name.
  EXPECT_EQ(Zolv_errorTypeMatches(Zolv_lastErrorTypeName(), "UncheckedException"), 1);
  Zolv_clearLastErrorState();

  // Without a message, the type name takes its place.
  Zolv_raiseAssertionAt(nullptr, "/src/Check.zv", 1, 1);
  EXPECT_STREQ(Zolv_lastErrorMessage(), "AssertionError");
}

// With every frame in use there is no room for the assertion's own frame, so the overflow error is
// what stays pending and the message "unreached" is lost. Stderr is captured only to keep it out
// of the test output.
TEST_F(AssertionsTest, AnAssertOnAFullStackLeavesTheOverflow) {
  for (int i = 0; i < kCallStackCapacity; ++i) ASSERT_EQ(Zolv_enterCall("deep", "/d.zv", 1, 1), 1);
  ::testing::internal::CaptureStderr();
  Zolv_raiseAssertionAt("unreached", "/d.zv", 2, 2);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(callDepth(), kCallStackCapacity);
  EXPECT_STREQ(Zolv_lastErrorMessage(), "StackOverflowError: Stack overflow");
}

TEST_F(AssertionsTest, TestRunFailuresCountFailedTests) {
  Zolv_raiseTestRunFailure(3);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "AssertionError");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "3 test(s) failed");
  Zolv_clearLastErrorState();
  // A negative count is reported as 0.
  Zolv_raiseTestRunFailure(-2);
  EXPECT_STREQ(Zolv_lastErrorMessage(), "0 test(s) failed");
}

TEST_F(AssertionsTest, FailedTestsAreReportedWithTheirCause) {
  ASSERT_EQ(Zolv_enterCall("testIt", "/t/T.zv", 4, 2), 1);
  beginTestReport("", "/t/T.zv");
  ::testing::internal::CaptureStderr();
  // With no message and no pending error, a default text is printed with the current frame's
  // position, and recording the failure leaves no error pending.
  Zolv_recordTestFailureWithLastError(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "AssertionError: Assertion failed\n    at testIt(/t/T.zv [column 2, line 4])\n");
  EXPECT_EQ(Zolv_hasPendingError(), 0);

  Zolv_updateCurrentCallSite(nullptr, 6, 3);
  Zolv_raise("KeyException", "missing key");
  Zolv_updateCurrentCallSite(nullptr, 9, 3);
  ::testing::internal::CaptureStderr();
  Zolv_recordTestFailureWithLastError("lookup failed");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "AssertionError: lookup failed\n"
                                                      "Caused by KeyException: missing key\n"
                                                      "    at testIt(/t/T.zv [column 3, line 6])\n");
  // Recording reports the cause without clearing it.
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "KeyException");
}

// EXPECT_EXIT runs its block in a child process, so the exit and the frames entered there do not
// affect this one. The second pattern is anchored at both ends, which is what proves that no
// second trace follows the cause.
TEST_F(AssertionsTest, FatalAssertionsPrintAndExitWithOne) {
  EXPECT_EXIT(
      {
        Zolv_enterCall("main", "/m/Main.zv", 2, 1);
        Zolv_raise("ValueException", "bad");
        Zolv_assertFail("broken set-up");
      },
      ::testing::ExitedWithCode(1), "AssertionError: broken set-up\n    at main\\(/m/Main.zv \\[column 1, line 2\\]\\)");
  // A cause raised at the assertion's own position prints its trace once.
  EXPECT_EXIT(
      {
        Zolv_enterCall("main", "/m/Main.zv", 2, 1);
        Zolv_raise("ValueException", "bad");
        Zolv_assertFailWithLastError(nullptr);
      },
      ::testing::ExitedWithCode(1),
      "^AssertionError: Assertion failed\n    at main\\(/m/Main.zv \\[column 1, line 2\\]\\)\n"
      "Caused by ValueException: bad\n$");
}

// The two innermost frames lie in the logging library, one path with slashes and one with
// backslashes, and both are passed over. The frame found has its path turned to forward slashes,
// and Service.run is split into type and function.
TEST_F(AssertionsTest, LogSourcesSkipTheLoggingLibraryAndEvalUnits) {
  ASSERT_EQ(Zolv_enterCall("Service.run", "C:\\app\\Service.zv", 20, 9), 1);
  ASSERT_EQ(Zolv_enterCall("Logger.info", "/opt/zolv/lib/zolv/logging/Logger.zv", 5, 1), 1);
  ASSERT_EQ(Zolv_enterCall("Logger.write", "lib\\zolv\\logging\\Writer.zv", 7, 1), 1);
  zolv_logging_LogSource__capturePending();
  EXPECT_STREQ(zolv_logging_LogSource__pendingFile(), "C:/app/Service.zv");
  EXPECT_EQ(zolv_logging_LogSource__pendingLine(), 20);
  EXPECT_EQ(zolv_logging_LogSource__pendingColumn(), 9);
  EXPECT_STREQ(zolv_logging_LogSource__pendingFunction(), "run");
  EXPECT_STREQ(zolv_logging_LogSource__pendingTypeName(), "Service");

  while (callDepth() > 0) Zolv_exitCall();
  ASSERT_EQ(Zolv_enterCall("outer", "/src/Outer.zv", 3, 3), 1);
  ASSERT_EQ(Zolv_enterCall("snippet", "/var/zolv_eval_9.zv", 1, 1), 1);
  zolv_logging_LogSource__capturePending();
  EXPECT_STREQ(zolv_logging_LogSource__pendingFile(), "/src/Outer.zv");  // no origin recorded: the next frame out
  // The function name outer has no dot, so there is no type part.
  EXPECT_STREQ(zolv_logging_LogSource__pendingTypeName(), "");
  recordEvalUnitOrigin("/var/zolv_eval_9.zv", SourceLocation{"/src/Eval.zv", 12, 4, "caller"});
  zolv_logging_LogSource__capturePending();
  EXPECT_STREQ(zolv_logging_LogSource__pendingFile(), "/src/Eval.zv");
  EXPECT_EQ(zolv_logging_LogSource__pendingLine(), 12);

  while (callDepth() > 0) Zolv_exitCall();
  // Capturing with no frames must overwrite the earlier result, or the next log entry would carry
  // a stale position.
  zolv_logging_LogSource__capturePending();
  EXPECT_STREQ(zolv_logging_LogSource__pendingFile(), "");
  EXPECT_EQ(zolv_logging_LogSource__pendingLine(), 0);
}

} // namespace
} // namespace zolv::runtime
