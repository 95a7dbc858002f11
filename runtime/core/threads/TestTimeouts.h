// Test time-outs. A timed test runs on a worker thread while the calling
// thread waits with a deadline on the steady clock; when the deadline passes
// the caller asks the test to stop and waits for it. Stopping is cooperative:
// loops compiled under a test time-out poll Zolv_testTimeoutPoll, which
// raises a cancellation error once the test was asked to stop or the class
// deadline has passed. A test class's deadline is a scope on a thread-local
// stack that polls and timed tests consult.
//
// Deadlines saturate: a time-out too large to be added to the clock means no
// deadline at all, a negative one a deadline already passed.
//
// Per-thread state: the innermost class scope and, while a timed test body
// runs on a worker, the pointer to its cancel flag. The state shared by a
// caller and its worker lives on the caller's stack for one timed run; its
// mutex guards the started and finished flags and the start time.
#pragma once

#include <cstdint>

extern "C" {
// (callback, user data, time-out in ms, no-argument flag, expects-error flag):
// 0 ran to its end (its error, if any, pending), 1 timed out, 2 could not be
// run, 3 the class time-out passed.
std::int32_t Zolv_runTestWithTimeout(void *callback, void *userData, std::int64_t timeoutMillis,
                                     std::int32_t noArgument, std::int32_t expectsError);
// A new innermost class scope, or null for 0 (and when out of memory).
void *Zolv_testClassTimeoutStart(std::int64_t timeoutMillis);
// 1 when the scope's deadline has passed; closes the scope.
std::int32_t Zolv_testClassTimeoutFinish(void *scope);
// 1 when the innermost scope's deadline has passed.
std::int32_t Zolv_testClassTimeoutExpired();
// 1 after raising a cancellation error, else 0.
std::int32_t Zolv_testTimeoutPoll();
}

namespace zolv::runtime {

inline constexpr const char *kTimedTestCancellationMessage = "Timed test cancellation requested";
inline constexpr const char *kTestClassCancellationMessage = "Test class timeout cancellation requested";

// The steady clock, in nanoseconds.
std::int64_t steadyNowNanos();
// start + millis x 1,000,000, saturated at the ends of the signed range.
std::int64_t saturatedDeadline(std::int64_t startNanos, std::int64_t millis);

} // namespace zolv::runtime
