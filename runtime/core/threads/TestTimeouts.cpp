/*
 * Runs a test body under a time limit and keeps the deadlines of test classes. A timed body runs
 * on a worker thread while the caller waits on a state kept on its own stack, so the caller joins
 * the worker before it returns, in time or not. Stopping is cooperative: the caller sets a flag,
 * and a poll on the worker finds it and raises a cancellation error. Class deadlines form a
 * per-thread chain whose innermost scope the worker takes over from its caller. Zero milliseconds
 * means no limit for either kind.
 */
#include "runtime/core/threads/TestTimeouts.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/threads/WorkerContext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace testtimeouts {

constexpr std::int64_t kNanosPerMilli = 1'000'000;
// Caps a single wait, so that adding it to the clock's current time cannot overflow even when the
// deadline is saturated.
constexpr std::int64_t kLongestWaitMillis = 86'400'000;

// Shared by the calling thread and its worker for one timed run; lives on
// the caller's stack, which the collector scans (errorObject stays reachable).
struct TimedTestState {
  std::mutex mutex;
  std::condition_variable stateChanged;
  // started, finished and startTime change under the mutex. The error fields are written without
  // it: the caller reads them only after joining the worker.
  bool started = false;
  bool finished = false;
  std::atomic<bool> cancelRequested{false};
  std::int64_t startTime = 0;
  std::string errorTypeName;
  std::string errorMessage;
  std::string errorStackTrace;
  void *errorObject = nullptr;
};

// A class deadline in steady-clock nanoseconds, linked to the scope that was current when it
// began. Checks look at the innermost scope only.
struct TestClassTimeoutScope {
  std::int64_t deadline = 0;
  TestClassTimeoutScope *enclosing = nullptr;
};

thread_local TestClassTimeoutScope *currentTestClassTimeoutScope = nullptr;
// Null except while a timed body runs on this thread; it then points into the caller's
// TimedTestState.
thread_local std::atomic<bool> *currentTestCancelFlag = nullptr;

bool reached(std::int64_t deadline) { return steadyNowNanos() >= deadline; }

// Copied into the worker, but state and classScope still point at what the caller owns. A run
// without a time-out leaves both null, as callTestBody uses neither.
struct TimedRun {
  TimedTestState *state;
  void *callback;
  void *userData;
  bool noArgument;
  bool expectsError;
  TestClassTimeoutScope *classScope;
};

void callTestBody(const TimedRun &run) {
  if (run.noArgument) reinterpret_cast<void (*)()>(run.callback)();
  else reinterpret_cast<void (*)(void *)>(run.callback)(run.userData);
}

void runTimedTestBody(const TimedRun &run) {
  TimedTestState &state = *run.state;
  Zolv_clearLastErrorState();
  if (run.expectsError) Zolv_pushExpectedErrorScope();
  // Polls on this thread see the cancel flag and the caller's class deadline.
  currentTestCancelFlag = &state.cancelRequested;
  TestClassTimeoutScope *const savedScope = currentTestClassTimeoutScope;
  currentTestClassTimeoutScope = run.classScope;
  {
    // The clock starts here, right before the body, so the time spent creating the thread does not
    // count against the test.
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.startTime = steadyNowNanos();
    state.started = true;
  }
  state.stateChanged.notify_all();
  callTestBody(run);
  currentTestClassTimeoutScope = savedScope;
  currentTestCancelFlag = nullptr;
  if (run.expectsError) Zolv_popExpectedErrorScope();
  // "None" when nothing is pending.
  const char *type = Zolv_lastErrorTypeName();
  if (type != nullptr && std::string_view(type) != "None") {
    // Copied before the error state is cleared below. An empty errorTypeName tells the caller that
    // the body left no error.
    state.errorTypeName = type;
    const char *message = Zolv_lastErrorMessage();
    const char *trace = Zolv_lastErrorStackTrace();
    state.errorMessage = message != nullptr ? message : "";
    state.errorStackTrace = trace != nullptr ? trace : "";
    state.errorObject = Zolv_lastErrorObject();
  }
  Zolv_clearLastErrorState();
}

void runTimedTestWorker(TimedRun run) {
  const bool registered = Zolv_gcRegisterCurrentThread() != 0;
  zolv_threading_Thread__enterWorkerContext();
  runTimedTestBody(run);
  zolv_threading_Thread__leaveWorkerContext();
  // Unregisters only if the registration succeeded, and before finished is set. The error object
  // stays reachable through the caller's stack.
  if (registered) Zolv_gcUnregisterCurrentThread();
  {
    const std::lock_guard<std::mutex> lock(run.state->mutex);
    run.state->finished = true;
  }
  // The caller joins this thread before the state goes away.
  run.state->stateChanged.notify_all();
}

// Waits, the lock held, until the run finished or the deadline is reached;
// each wait is for the remaining time rounded up to whole milliseconds, at
// most a day. True when it finished.
bool waitUntilFinishedOrDeadline(TimedTestState &state, std::unique_lock<std::mutex> &lock, std::int64_t deadline) {
  // Checking finished first means a body that is done counts as in time even if its deadline has
  // passed meanwhile. Early wake-ups just loop and compute the rest again.
  while (!state.finished) {
    const std::int64_t now = steadyNowNanos();
    if (now >= deadline) return false;
    const std::int64_t remaining = deadline - now;
    // With 1,500,000 ns left this gives 1 + 1 = 2 ms; rounding down would turn the last fraction
    // of a millisecond into a busy loop of zero waits.
    const std::int64_t millis = std::min(remaining / kNanosPerMilli + (remaining % kNanosPerMilli != 0 ? 1 : 0),
                                         kLongestWaitMillis);
    state.stateChanged.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(millis));
  }
  return true;
}

std::int32_t raiseAndReturn(const char *type, const std::string &message, std::int32_t status) {
  Zolv_raise(type, message.c_str());
  return status;
}

}  // namespace testtimeouts

std::int64_t steadyNowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Clamps instead of wrapping: 10^13 ms is 10^19 ns, beyond the 64-bit range, and becomes the
// latest deadline. Negative millis give a deadline before the start.
std::int64_t saturatedDeadline(std::int64_t startNanos, std::int64_t millis) {
  constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
  std::int64_t span = 0;
  if (__builtin_mul_overflow(millis, testtimeouts::kNanosPerMilli, &span)) return millis > 0 ? kLatest : kEarliest;
  std::int64_t deadline = 0;
  if (__builtin_add_overflow(startNanos, span, &deadline)) return span > 0 ? kLatest : kEarliest;
  return deadline;
}

} // namespace zolv::runtime

namespace tto = zolv::runtime::testtimeouts;

extern "C" {

// Returns 0 when the body ran to its end, even with an error pending; 1 when the test timed out; 2
// when it could not be started; 3 when the class deadline ended it.
std::int32_t Zolv_runTestWithTimeout(void *callback, void *userData, std::int64_t timeoutMillis,
                                     std::int32_t noArgument, std::int32_t expectsError) {
  namespace rt = zolv::runtime;
  if (callback == nullptr)
    return tto::raiseAndReturn(raised::AssertionError, "Unable to execute timed test: missing callback", 2);
  // No time-out: the body runs here, whatever the class deadline says.
  if (timeoutMillis == 0) {
    if (expectsError != 0) Zolv_pushExpectedErrorScope();
    tto::callTestBody({nullptr, callback, userData, noArgument != 0, false, nullptr});
    if (expectsError != 0) Zolv_popExpectedErrorScope();
    return 0;
  }
  // On a worker, with a deadline.
  tto::TestClassTimeoutScope *const classScope = tto::currentTestClassTimeoutScope;
  // Must come before the worker exists, since its first step is to register with the collector.
  Zolv_gcAllowThreads();
  rt::markRuntimeThreadsStarted();
  tto::TimedTestState state;
  std::thread worker;
  try {
    worker = std::thread(tto::runTimedTestWorker,
                         tto::TimedRun{&state, callback, userData, noArgument != 0, expectsError != 0, classScope});
  } catch (const std::exception &error) {
    return tto::raiseAndReturn(raised::AssertionError, std::string("Unable to start timed test: ") + error.what(), 2);
  }
  std::unique_lock<std::mutex> lock(state.mutex);
  // startTime is valid only once started is set, so the deadline cannot be computed earlier.
  state.stateChanged.wait(lock, [&state] { return state.started; });
  std::int64_t deadline = rt::saturatedDeadline(state.startTime, timeoutMillis);
  // The earlier deadline wins: a 5000 ms test in a class with 2000 ms left gets 2000 ms.
  if (classScope != nullptr && classScope->deadline < deadline) deadline = classScope->deadline;
  const bool finishedInTime = tto::waitUntilFinishedOrDeadline(state, lock, deadline);
  lock.unlock();
  if (finishedInTime) {
    // The body's error, re-installed here as it was left.
    worker.join();
    if (state.errorTypeName.empty()) return 0;
    Zolv_restoreLastErrorState(state.errorTypeName.c_str(), state.errorMessage.c_str(), state.errorStackTrace.c_str(),
                               state.errorObject);
    // A poll in the body may have raised the class cancellation and the body returned before this
    // thread saw the deadline; that still reports as class expiry.
    return state.errorTypeName == rt::kTestClassTimeoutCancellationType ? 3 : 0;
  }
  // Asked to stop; the worker's own error is dropped.
  const bool classExpired = classScope != nullptr && tto::reached(classScope->deadline);
  state.cancelRequested.store(true);
  lock.lock();
  // Has no deadline: the worker still uses the state on this stack, so the call lasts until the
  // body returns, however late it polls.
  state.stateChanged.wait(lock, [&state] { return state.finished; });
  lock.unlock();
  worker.join();
  if (classExpired)
    return tto::raiseAndReturn(std::string(rt::kTestClassTimeoutCancellationType).c_str(),
                               rt::kTestClassCancellationMessage, 3);
  return tto::raiseAndReturn(raised::AssertionError, "Test timed out after " + std::to_string(timeoutMillis) + " ms", 1);
}

// Null means no scope, either because there is no limit or because allocation failed, which also
// leaves an error pending. Finishing a null handle is a no-op that returns 0.
void *Zolv_testClassTimeoutStart(std::int64_t timeoutMillis) {
  if (timeoutMillis == 0) return nullptr;
  auto *scope = new (std::nothrow) tto::TestClassTimeoutScope;
  if (scope == nullptr) {
    Zolv_raise(raised::Exception, "Unable to allocate test class timeout scope");
    return nullptr;
  }
  scope->deadline = zolv::runtime::saturatedDeadline(zolv::runtime::steadyNowNanos(), timeoutMillis);
  scope->enclosing = tto::currentTestClassTimeoutScope;
  tto::currentTestClassTimeoutScope = scope;
  return scope;
}

std::int32_t Zolv_testClassTimeoutFinish(void *handle) {
  if (handle == nullptr) return 0;
  auto *scope = static_cast<tto::TestClassTimeoutScope *>(handle);
  // Taken before the loop below frees the scope.
  const std::int32_t expired = tto::reached(scope->deadline) ? 1 : 0;
  // Generated code finishes scopes innermost first; a scope finished out of
  // order is unlinked from the chain, so no freed scope stays reachable. One
  // that is not on this thread's chain at all is left alone.
  for (tto::TestClassTimeoutScope **link = &tto::currentTestClassTimeoutScope; *link != nullptr;
       link = &(*link)->enclosing) {
    if (*link != scope) continue;
    *link = scope->enclosing;
    delete scope;
    break;
  }
  return expired;
}

std::int32_t Zolv_testClassTimeoutExpired() {
  const tto::TestClassTimeoutScope *scope = tto::currentTestClassTimeoutScope;
  return scope != nullptr && tto::reached(scope->deadline) ? 1 : 0;
}

// Returns 1 with a cancellation error pending, which the running code must act on by returning.
// The class deadline is checked first, so it is the one reported when both apply.
std::int32_t Zolv_testTimeoutPoll() {
  namespace rt = zolv::runtime;
  if (const tto::TestClassTimeoutScope *scope = tto::currentTestClassTimeoutScope;
      scope != nullptr && tto::reached(scope->deadline)) {
    Zolv_raise(std::string(rt::kTestClassTimeoutCancellationType).c_str(), rt::kTestClassCancellationMessage);
    return 1;
  }
  if (tto::currentTestCancelFlag != nullptr && tto::currentTestCancelFlag->load()) {
    Zolv_raise(std::string(rt::kTestTimeoutCancellationType).c_str(), rt::kTimedTestCancellationMessage);
    return 1;
  }
  return 0;
}

} // extern "C"
