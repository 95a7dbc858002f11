// Test time-outs: a timed test on a worker thread, class deadlines on a
// per-thread stack, cancellation polls; also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/threads/TestTimeouts.h"
#include "runtime/core/threads/WorkerContext.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime {
namespace {

// What the bodies below saw, read by the test after the run has joined.
struct BodyObservations {
  std::thread::id thread;
  bool workerContext = false;
  std::int32_t expectedDepth = 0;
  int calls = 0;
};
BodyObservations observed;

void quietBody() {
  observed.thread = std::this_thread::get_id();
  observed.workerContext = zolv_threading_isWorkerContext();
  observed.expectedDepth = expectedErrorScopeDepth();
  ++observed.calls;
}

void failingBody() { Zolv_raise("AssertionError", "body failed"); }

// A loop compiled under a time-out: it polls until a poll raises.
void pollingBody() {
  while (Zolv_testTimeoutPoll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A body that allocates and collects on the worker: the worker is
// registered with the collector while it runs.
void collectingBody(void *userData) {
  for (int i = 0; i < 200; ++i) (void)testing::newObject("Scratch");
  Zolv_gcCollect();
  *static_cast<int *>(userData) = 7;
}

void *asCallback(void (*body)()) { return reinterpret_cast<void *>(body); }

std::string pendingType() { return Zolv_lastErrorTypeName(); }
std::string pendingMessage() { return Zolv_lastErrorMessage(); }

class TestTimeoutsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Zolv_clearLastErrorState();
    observed = {};
  }
  void TearDown() override { Zolv_clearLastErrorState(); }
};

TEST_F(TestTimeoutsTest, TimedRunsEndWithTheirStatusAndError) {
  struct Case {
    const char *name;
    void (*body)();
    std::int64_t timeoutMillis;
    std::int32_t status;
    const char *errorType;  // "None": nothing pending
    const char *message;
  };
  const Case cases[] = {
      {"returns in time", quietBody, 5'000, 0, "None", ""},
      {"raises in time", failingBody, 5'000, 0, "AssertionError", "body failed"},
      {"loops past 50 ms", pollingBody, 50, 1, "AssertionError", "Test timed out after 50 ms"},
      {"negative time-out", pollingBody, -5, 1, "AssertionError", "Test timed out after -5 ms"},
      // The largest time-out the compiler accepts is a deadline far away, not
      // one that wrapped into the past.
      {"largest time-out", quietBody, 9'223'372'036'854, 0, "None", ""},
      {"beyond the range", quietBody, std::numeric_limits<std::int64_t>::max(), 0, "None", ""},
  };
  for (const Case &c : cases) {
    Zolv_clearLastErrorState();
    EXPECT_EQ(Zolv_runTestWithTimeout(asCallback(c.body), nullptr, c.timeoutMillis, 1, 0), c.status) << c.name;
    EXPECT_EQ(pendingType(), c.errorType) << c.name;
    if (std::string(c.errorType) != "None") EXPECT_EQ(pendingMessage(), c.message) << c.name;
  }
}

TEST_F(TestTimeoutsTest, AnErrorRaisedInTimeKeepsItsTrace) {
  struct Raise {
    static void withTrace() {
      Zolv_raise("AssertionError", "with trace");
      replacePendingStackTrace("    at test(app.zv [column 1, line 3])");
    }
  };
  EXPECT_EQ(Zolv_runTestWithTimeout(asCallback(Raise::withTrace), nullptr, 1'000, 1, 0), 0);
  EXPECT_EQ(pendingType(), "AssertionError");
  EXPECT_EQ(std::string(Zolv_lastErrorStackTrace()), "    at test(app.zv [column 1, line 3])");
}

TEST_F(TestTimeoutsTest, TheBodyRunsOnAWorkerOnlyWithATimeOut) {
  EXPECT_EQ(Zolv_runTestWithTimeout(asCallback(quietBody), nullptr, 0, 1, 1), 0);
  EXPECT_EQ(observed.thread, std::this_thread::get_id());
  EXPECT_FALSE(observed.workerContext);
  EXPECT_EQ(observed.expectedDepth, 1) << "an expected error runs inside its scope";
  EXPECT_EQ(expectedErrorScopeDepth(), 0);

  observed = {};
  EXPECT_EQ(Zolv_runTestWithTimeout(asCallback(quietBody), nullptr, 1'000, 1, 1), 0);
  EXPECT_NE(observed.thread, std::this_thread::get_id());
  EXPECT_TRUE(observed.workerContext);
  EXPECT_EQ(observed.expectedDepth, 1);
  EXPECT_FALSE(zolv_threading_isWorkerContext());

  int result = 0;
  EXPECT_EQ(Zolv_runTestWithTimeout(reinterpret_cast<void *>(collectingBody), &result, 5'000, 0, 0), 0);
  EXPECT_EQ(result, 7) << "the user data is the only argument";
  EXPECT_EQ(pendingType(), "None");
}

TEST_F(TestTimeoutsTest, AMissingCallbackCannotRun) {
  EXPECT_EQ(Zolv_runTestWithTimeout(nullptr, nullptr, 10, 1, 0), 2);
  EXPECT_EQ(pendingType(), "AssertionError");
  EXPECT_EQ(pendingMessage(), "Unable to execute timed test: missing callback");
}

TEST_F(TestTimeoutsTest, ClassScopesNestAndExpire) {
  EXPECT_EQ(Zolv_testClassTimeoutStart(0), nullptr);
  EXPECT_EQ(Zolv_testClassTimeoutFinish(nullptr), 0);
  EXPECT_EQ(Zolv_testClassTimeoutExpired(), 0);
  EXPECT_EQ(Zolv_testTimeoutPoll(), 0) << "outside every scope and timed test";
  EXPECT_EQ(pendingType(), "None");

  void *outer = Zolv_testClassTimeoutStart(60'000);
  void *inner = Zolv_testClassTimeoutStart(-1);
  EXPECT_EQ(Zolv_testClassTimeoutExpired(), 1);
  EXPECT_EQ(Zolv_testTimeoutPoll(), 1);
  EXPECT_EQ(pendingType(), "__ZolvTestClassTimeoutCancellation");
  EXPECT_EQ(pendingMessage(), "Test class timeout cancellation requested");
  Zolv_clearLastErrorState();
  EXPECT_EQ(Zolv_testClassTimeoutFinish(inner), 1);
  EXPECT_EQ(Zolv_testClassTimeoutExpired(), 0) << "the outer scope is innermost again";
  EXPECT_EQ(Zolv_testTimeoutPoll(), 0);
  EXPECT_EQ(Zolv_testClassTimeoutFinish(outer), 0);

  // The largest time-out is no deadline at all.
  void *far = Zolv_testClassTimeoutStart(9'223'372'036'854);
  EXPECT_EQ(Zolv_testClassTimeoutExpired(), 0);
  EXPECT_EQ(Zolv_testClassTimeoutFinish(far), 0);

  // Finished out of order: the chain keeps only the scopes still open.
  void *first = Zolv_testClassTimeoutStart(60'000);
  void *second = Zolv_testClassTimeoutStart(-1);
  EXPECT_EQ(Zolv_testClassTimeoutFinish(first), 0);
  EXPECT_EQ(Zolv_testClassTimeoutExpired(), 1);
  EXPECT_EQ(Zolv_testClassTimeoutFinish(second), 1);
  EXPECT_EQ(Zolv_testClassTimeoutExpired(), 0);
}

TEST_F(TestTimeoutsTest, AnExpiredClassScopeStopsATimedTest) {
  // A time-out of 0 runs the body here even when the class has expired.
  void *expired = Zolv_testClassTimeoutStart(-1);
  EXPECT_EQ(Zolv_runTestWithTimeout(asCallback(quietBody), nullptr, 0, 1, 0), 0);
  EXPECT_EQ(observed.calls, 1);
  // The worker's poll sees the class deadline.
  EXPECT_EQ(Zolv_runTestWithTimeout(asCallback(pollingBody), nullptr, 60'000, 1, 0), 3);
  EXPECT_EQ(pendingType(), "__ZolvTestClassTimeoutCancellation");
  Zolv_clearLastErrorState();
  Zolv_testClassTimeoutFinish(expired);

  // A class deadline that passes while the body runs: the caller's wait ends
  // at it, or the worker's poll raises first; the status is 3 either way.
  void *soon = Zolv_testClassTimeoutStart(30);
  EXPECT_EQ(Zolv_runTestWithTimeout(asCallback(pollingBody), nullptr, 60'000, 1, 0), 3);
  EXPECT_EQ(pendingType(), "__ZolvTestClassTimeoutCancellation");
  EXPECT_EQ(Zolv_testClassTimeoutFinish(soon), 1);
}

// A catch-all in a polled loop takes neither cancellation: the run ends.
TEST_F(TestTimeoutsTest, NoHandlerTakesACancellation) {
  for (const char *cancellation : {"__ZolvTestTimeoutCancellation", "__ZolvTestClassTimeoutCancellation"}) {
    EXPECT_EQ(Zolv_errorTypeMatches(cancellation, "Exception"), 0) << cancellation;
    EXPECT_EQ(Zolv_errorTypeMatches(cancellation, "zolv.Exception"), 0) << cancellation;
  }
}

TEST_F(TestTimeoutsTest, DeadlinesSaturate) {
  constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t start;
    std::int64_t millis;
    std::int64_t deadline;
  };
  const Case cases[] = {
      {1'000, 5, 5'001'000},
      {1'000, -5, -4'999'000},
      {1'000'000'000'000, 9'223'372'036'854, kLatest},  // the sum passes the range
      {0, 9'223'372'036'854, 9'223'372'036'854'000'000},
      {0, 9'223'372'036'855, kLatest},  // the product passes it
      {0, kEarliest, kEarliest},
      {-1'000'000'000'000, -9'223'372'036'854, kEarliest},
  };
  for (const Case &c : cases)
    EXPECT_EQ(saturatedDeadline(c.start, c.millis), c.deadline) << c.start << " + " << c.millis << " ms";
}

} // namespace
} // namespace zolv::runtime
