/*
 * Drives the runtime's pending-error record through its entry points: errors are raised by name,
 * kind, object or signal, read back, cleared, captured or restored, and finally matched against
 * the type a handler names. The record belongs to the calling thread and holds one error at a
 * time, so a test that raises repeatedly must clear in between. The fixture unwinds calls and
 * clears the record after each of its tests, while the interrupt tests run in child processes.
 * Types registered for matching are not removed by the fixture, hence the unique names given to
 * most of them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime {
namespace {

class PendingErrorsTest : public ::testing::Test {
protected:
  // A failed ASSERT returns from the test body at once and may leave calls entered, so the stack
  // is unwound by its actual depth.
  void TearDown() override {
    while (callDepth() > 0) Zolv_exitCall();
    Zolv_clearLastErrorState();
  }
};

TEST_F(PendingErrorsTest, TheFirstErrorWins) {
  Zolv_raise("ValueException", "first");
  Zolv_raise("KeyException", "second");
  // Raising an object is dropped like raising a name. The object getter below stays null because
  // the error that won was raised by name and has no object.
  Zolv_raiseObject(Zolv_allocObject("Other"));
  EXPECT_EQ(Zolv_hasPendingError(), 1);
  // The flag read through its address must agree with the function's answer, both while an error
  // is pending and after the clear.
  EXPECT_EQ(*Zolv_pendingErrorFlagAddress(), 1);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "ValueException");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "first");
  EXPECT_EQ(Zolv_lastErrorObject(), nullptr);
  Zolv_clearLastErrorState();
  EXPECT_EQ(*Zolv_pendingErrorFlagAddress(), 0);
  // With nothing pending the text getters return "None" and empty strings, not null, so callers
  // can compare them directly.
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "None");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "");
  EXPECT_STREQ(Zolv_lastErrorStackTrace(), "");
  EXPECT_EQ(Zolv_lastErrorObject(), nullptr);
}

// In a child process: the handler stays installed and the second signal ends
// the process. Each failed expectation ends the child with its own status.
TEST(InterruptsTest, TheFirstInterruptWaitsBehindAPendingErrorAndASecondEndsTheProcess) {
  // In this style gtest runs the test binary again for the child, so the child does not inherit
  // threads or runtime state from tests that ran earlier.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The earlier error hides the interrupt until the first clear, which makes InterruptedError
  // pending instead of leaving the record empty; the second clear empties it. InterruptedError
  // does not match "Exception", so a general handler lets it pass. Status 18 is reached only if
  // the second SIGINT fails to end the process, and then the KilledBySignal check fails.
  EXPECT_EXIT(
      {
        installInterruptHandler();
        Zolv_raise("ValueException", "earlier");
        ::raise(SIGINT);
        if (std::string(Zolv_lastErrorTypeName()) != "ValueException") ::_exit(11);
        // Cleared, the earlier error lets the interrupt through.
        Zolv_clearLastErrorState();
        if (Zolv_hasPendingError() != 1) ::_exit(12);
        if (std::string(Zolv_lastErrorTypeName()) != "InterruptedError") ::_exit(13);
        if (std::string(Zolv_lastErrorMessage()) != "Interrupted") ::_exit(14);
        if (Zolv_errorTypeMatches("InterruptedError", "Exception") != 0) ::_exit(15);
        // A raise while it is pending changes nothing; once cleared it is gone.
        Zolv_raise("KeyException", "later");
        if (std::string(Zolv_lastErrorTypeName()) != "InterruptedError") ::_exit(16);
        Zolv_clearLastErrorState();
        if (Zolv_hasPendingError() != 0) ::_exit(17);
        ::raise(SIGINT);
        ::_exit(18);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

// Without a waiting error, the interrupt is the pending error at once.
TEST(InterruptsTest, AnInterruptIsTheNextPendingError) {
  // gtest restores its flags after each test, so the style has to be set again here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The flag is read through its address straight after the signal, so code that polls the flag
  // sees an interrupt without first calling Zolv_hasPendingError.
  EXPECT_EXIT(
      {
        installInterruptHandler();
        ::raise(SIGINT);
        if (*Zolv_pendingErrorFlagAddress() != 1) ::_exit(11);
        if (std::string(Zolv_lastErrorTypeName()) != "InterruptedError") ::_exit(12);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PendingErrorsTest, RaisedByNameWithDefaults) {
  struct Case {
    const char *type;
    const char *message;
    const char *shownType;
    const char *shownMessage;
  };
  // A null or empty type becomes "Exception". A null message becomes the resulting type name, so
  // two nulls give "Exception" twice, but an empty message is kept: "TypeError" with "" shows "".
  const Case cases[] = {
      {nullptr, nullptr, "Exception", "Exception"},
      {"IndexException", nullptr, "IndexException", "IndexException"},
      {"TypeError", "", "TypeError", ""},
      {"", "m", "Exception", "m"},
  };
  for (const Case &c : cases) {
    Zolv_raise(c.type, c.message);
    EXPECT_STREQ(Zolv_lastErrorTypeName(), c.shownType) << c.shownType;
    EXPECT_STREQ(Zolv_lastErrorMessage(), c.shownMessage) << c.shownType;
    // Without this clear the next raise would be ignored and its case would read this one's texts.
    Zolv_clearLastErrorState();
  }
  struct KindCase {
    std::int32_t kind;
    const char *shownType;
  };
  // The kind selects the type name: 0 gives SyntaxError, 1 gives TypeError, and 2 gives the
  // general Exception.
  for (const KindCase &c : {KindCase{0, "SyntaxError"}, KindCase{1, "TypeError"}, KindCase{2, "Exception"}}) {
    setPendingRuntimeError(c.kind, "runtime");
    EXPECT_STREQ(Zolv_lastErrorTypeName(), c.shownType);
    Zolv_clearLastErrorState();
  }
}

TEST_F(PendingErrorsTest, ErrorObjectsGiveTypeAndMessage) {
  // Raising null still leaves an error pending, with the text "null" as its message. A null error
  // object therefore does not mean that there is no error.
  Zolv_raiseObject(nullptr);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "Exception");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "null");
  EXPECT_EQ(Zolv_lastErrorObject(), nullptr);
  Zolv_clearLastErrorState();

  struct Case {
    const char *className;
    const char *message;        // pointer field "message", or null for none
    bool integerMessage;        // "message" holds an integer instead
    const char *fallback;       // "_message"
    const char *shownType;
    const char *shownMessage;
  };
  // The message comes from "message", then "_message", then the type name. In the third case
  // "message" exists but holds the integer 3: the fallback is not consulted, and the class name is
  // shown. An object without a class name is reported as "Exception".
  const Case cases[] = {
      {"app.Failure", "went wrong", false, nullptr, "app.Failure", "went wrong"},
      {"app.Failure", nullptr, false, "from fallback", "app.Failure", "from fallback"},
      {"app.Failure", nullptr, true, "not read", "app.Failure", "app.Failure"},
      {nullptr, nullptr, false, nullptr, "Exception", "Exception"},
  };
  for (const Case &c : cases) {
    void *error = Zolv_allocObject(c.className);
    if (c.message != nullptr) Zolv_setField_ptr(error, "message", Zolv_gcDuplicateCString(c.message));
    if (c.integerMessage) Zolv_setField_i64(error, "message", 3);
    if (c.fallback != nullptr) Zolv_setField_ptr(error, "_message", Zolv_gcDuplicateCString(c.fallback));
    Zolv_raiseObject(error);
    EXPECT_STREQ(Zolv_lastErrorTypeName(), c.shownType);
    EXPECT_STREQ(Zolv_lastErrorMessage(), c.shownMessage);
    // The record keeps the very object that was raised, not only the texts taken from it.
    EXPECT_EQ(Zolv_lastErrorObject(), error);
    Zolv_clearLastErrorState();
  }
}

// Kept out of line so that the local pointer goes away with this frame. Inlined, it could linger
// in the caller's frame and keep the object reachable without the pending record.
[[gnu::noinline]] void raiseWatchedObject(testing::ReclaimCounter &counter) {
  void *error = Zolv_allocObject("app.Kept");
  counter.attach(error);
  Zolv_raiseObject(error);
}

// Each error is pending on a thread of the test's own, which is parked while
// the collections run.
TEST_F(PendingErrorsTest, ThePendingErrorObjectStaysReachable) {
  constexpr int kThreads = 4;
  testing::ReclaimCounter counter;
  std::vector<std::unique_ptr<testing::ParkedThread>> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(std::make_unique<testing::ParkedThread>());
    threads.back()->run([&] {
      raiseWatchedObject(counter);
      // Push it out of the recent-allocation ring.
      for (std::uint64_t pin = 0; pin < kRecentAllocationRingSize; ++pin)
        pinRecentAllocation(reinterpret_cast<void *>(0x20000));
    });
  }
  testing::collectAndFinalize();
  // The helper has returned and the ring has been overwritten, so the pending records are what
  // should still hold the objects. A reclaimed object here would mean that the collector does not
  // see them.
  EXPECT_EQ(counter.reclaimed(), 0);
  for (auto &thread : threads) {
    // Both the read and the clear must run on the thread that raised, because the test's own
    // thread has a different record.
    EXPECT_EQ(thread->run([] { return std::string(Zolv_lastErrorTypeName()); }), "app.Kept");
    thread->run([] { Zolv_clearLastErrorState(); });
  }
  testing::collectAndFinalize();
  // Shows that clearing releases the objects, and that the earlier zero was not just a collector
  // that reclaims nothing. It is a lower bound because the collector may keep a few blocks.
  EXPECT_GE(counter.reclaimed(), kThreads - testing::kBlocksTheCollectorMayKeep);
}

TEST_F(PendingErrorsTest, SaveClearAndRestoreKeepTheOriginalTrace) {
  ASSERT_EQ(Zolv_enterCall("thrower", "/t.zv", 3, 4), 1);
  Zolv_raise("KeyException", "missing");
  // Copied into a string because the record is rewritten before the later comparison.
  const std::string trace = Zolv_lastErrorStackTrace();
  EXPECT_EQ(trace, "    at thrower(/t.zv [column 4, line 3])\n");
  // The call is left before restoring, so a trace built afresh would lack the thrower frame.
  // Equality below shows that the saved text was used.
  Zolv_exitCall();
  // Restoring from the record's own texts still restores them.
  Zolv_restoreLastErrorState(Zolv_lastErrorTypeName(), Zolv_lastErrorMessage(), Zolv_lastErrorStackTrace(), nullptr);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "KeyException");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "missing");
  EXPECT_EQ(Zolv_lastErrorStackTrace(), trace);
  // Restoring replaces an error that is still pending, unlike raising. A null type becomes
  // "Exception", but a null message becomes empty, where Zolv_raise would use the type name.
  Zolv_restoreLastErrorState(nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "Exception");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "");
  EXPECT_STREQ(Zolv_lastErrorStackTrace(), "");
}

TEST_F(PendingErrorsTest, ResourceCleanupKeepsOnlyTheFirstUnsuppressedError) {
  char *type = nullptr;
  char *message = nullptr;
  char *trace = nullptr;
  void *object = reinterpret_cast<void *>(1);
  std::uint8_t captured = 0;
  // With nothing pending the captured flag stays 0, which leaves room for the first real error.
  Zolv_captureResourceCleanupError(&type, &message, &trace, &object, &captured, 0);  // nothing pending
  EXPECT_EQ(captured, 0);

  void *error = Zolv_allocObject("app.CloseFailed");
  Zolv_raiseObject(error);
  Zolv_captureResourceCleanupError(&type, &message, &trace, &object, &captured, 0);
  EXPECT_EQ(captured, 1);
  EXPECT_STREQ(type, "app.CloseFailed");
  // The object has no message field, so its class name serves as the message.
  EXPECT_STREQ(message, "app.CloseFailed");
  EXPECT_EQ(object, error);
  EXPECT_EQ(Zolv_hasPendingError(), 0);

  // The captured flag is already 1, so this error is dropped and the stored type stays, yet the
  // pending record is cleared all the same.
  Zolv_raise("ValueException", "second");
  Zolv_captureResourceCleanupError(&type, &message, &trace, &object, &captured, 0);
  EXPECT_STREQ(type, "app.CloseFailed");
  EXPECT_EQ(Zolv_hasPendingError(), 0);

  std::uint8_t fresh = 0;
  Zolv_raise("ValueException", "suppressed");
  // The last argument, 1, suppresses the error: it is cleared without being captured, so the flag
  // stays 0. Outputs that are not wanted are passed as null.
  Zolv_captureResourceCleanupError(&type, nullptr, nullptr, nullptr, &fresh, 1);
  EXPECT_EQ(fresh, 0);
  EXPECT_EQ(Zolv_hasPendingError(), 0);
}

TEST_F(PendingErrorsTest, ExpectedErrorScopesNeverGoBelowZero) {
  // This pop on an empty count must be ignored. Had it gone to -1, the two pushes and one pop
  // below would give 0 instead of 1.
  Zolv_popExpectedErrorScope();
  EXPECT_EQ(expectedErrorScopeDepth(), 0);
  Zolv_pushExpectedErrorScope();
  Zolv_pushExpectedErrorScope();
  Zolv_popExpectedErrorScope();
  EXPECT_EQ(expectedErrorScopeDepth(), 1);
  // Brings the depth back to 0 for later tests, since TearDown does not reset it.
  Zolv_popExpectedErrorScope();
}

TEST_F(PendingErrorsTest, HandlersMatchThroughTheBuiltinHierarchy) {
  struct Case {
    const char *thrown;
    const char *expected;
    bool matches;
  };
  // Matching goes from the thrown type up to its supers, so IndexException reaches
  // UncheckedException, but UncheckedException does not reach ValueException. Names are compared
  // after trimming spaces and resolving aliases, as " Bool " and "zolv.Boolean" show. The two
  // cancellation types match nothing, not even their own name, so no handler can stop them. An
  // empty name on either side matches nothing.
  const Case cases[] = {
      {"IndexException", "Exception", true},
      {"IndexException", "UncheckedException", true},
      {"ClassNotFoundException", "Exception", true},
      {"ClassNotFoundException", "TypeError", true},
      {"ZeroDivisionSyntaxError", "SyntaxError", true},
      {"NullReferenceException", "NullException", true},
      {"NullReferenceException", "UncheckedException", true},
      {"ValueException", "TypeError", false},
      {"UncheckedException", "ValueException", false},
      {"zolv.IndexException", "IndexException", true},
      {"a.Problem", "b.Problem", true},
      // Nested error classes of different outer classes differ; a package
      // in front still counts for nothing.
      {"app$Left.Fault", "Right.Fault", false},
      {"app$Left.Fault", "Left.Fault", true},
      {"app.Left.Fault", "other.Left.Fault", true},
      {"app$Left.Fault", "Fault", true},
      {" Bool ", "zolv.Boolean", true},
      {"None", "Exception", false},
      {"__ZolvTestTimeoutCancellation", "Exception", false},
      {"__ZolvTestTimeoutCancellation", "__ZolvTestTimeoutCancellation", false},
      {"__ZolvTestClassTimeoutCancellation", "Exception", false},
      {"__ZolvTestClassTimeoutCancellation", "zolv.Exception", false},
      {"__ZolvTestClassTimeoutCancellation", "__ZolvTestClassTimeoutCancellation", false},
      {"", "Exception", false},
      {"IndexException", "", false},
      {"app.Unknown", "app.Other", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Zolv_errorTypeMatches(c.thrown, c.expected), c.matches ? 1 : 0) << c.thrown << " / " << c.expected;
  EXPECT_EQ(Zolv_errorTypeMatches(nullptr, "Exception"), 0);
}

// An error that a native raises by name is caught by each of its library
// superclasses, though no unit of those classes registered them; a program's
// classes of the same simple names change nothing.
TEST_F(PendingErrorsTest, HandlersMatchTheChainsOfRaisedTypesWhoseClassesAreNotLoaded) {
  const std::string problem = testing::uniqueName("Problem");
  Reflection_registerType(problem.c_str(), nullptr, 0, "Exception");
  // Shares its simple name with the library's zolv.net.ConnectException but has a different super.
  // If the library error were looked up by simple name, it would wrongly match this super.
  Reflection_registerType("ConnectException", nullptr, 0, problem.c_str());
  struct Case {
    std::string thrown;
    std::string expected;
    bool matches;
  };
  // The first rows walk one chain: ConnectException, SocketException, IOException, Exception.
  // Siblings such as BindException do not match. Here the package counts: other.IOException is not
  // the library's class, and app.KeyException does not inherit the supers of zolv.KeyException.
  const Case cases[] = {
      {"zolv.net.ConnectException", "zolv.net.SocketException", true},
      {"zolv.net.ConnectException", "zolv.io.IOException", true},
      {"zolv.net.ConnectException", "IOException", true},
      {"zolv.net.ConnectException", "Exception", true},
      {"zolv.net.ConnectException", "zolv.net.BindException", false},
      {"zolv.net.ConnectException", "zolv.net.UnknownHostException", false},
      {"zolv.net.ConnectException", problem, false},
      {"zolv.net.ConnectException", "other.IOException", false},
      {"zolv.net.SocketTimeoutException", "zolv.net.SocketException", true},
      {"zolv.net.BindException", "zolv.io.IOException", true},
      {"zolv.net.UnknownHostException", "zolv.io.IOException", true},
      {"zolv.net.UnknownHostException", "zolv.net.SocketException", false},
      {"zolv.net.ssl.SSLException", "zolv.io.IOException", true},
      {"zolv.net.ssl.SSLException", "zolv.net.SocketException", false},
      {"zolv.io.IOException", "zolv.net.SocketException", false},
      {"zolv.databases.sql.SQLFeatureNotSupportedException", "zolv.databases.sql.SQLException", true},
      {"zolv.databases.sql.SQLException", "zolv.io.IOException", false},
      {"zolv.data.ProviderExecutionException", "UncheckedException", true},
      {"zolv.data.QueryTranslationException", "zolv.UncheckedException", true},
      {"zolv.data.UnloadedRelationshipException", "UncheckedException", false},
      {"zolv.io.json.JSONParseException", "zolv.io.IOException", false},
      {"zolv.cryptography.CryptoException", "UncheckedException", false},
      {"StackOverflowError", "UncheckedException", true},
      {"zolv.KeyException", "zolv.UncheckedException", true},
      // The program's own ConnectException is its class, not the library's.
      {"ConnectException", problem, true},
      {"ConnectException", "zolv.io.IOException", false},
      {"app.KeyException", "UncheckedException", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Zolv_errorTypeMatches(c.thrown.c_str(), c.expected.c_str()), c.matches ? 1 : 0)
        << c.thrown << " / " << c.expected;
}

TEST_F(PendingErrorsTest, HandlersMatchRegisteredSupersAndAncestors) {
  const std::string base = testing::uniqueName("app.BaseFailure");
  const std::string middle = testing::uniqueName("app.MiddleFailure");
  const std::string leaf = testing::uniqueName("app.LeafFailure");
  const std::string marker = testing::uniqueName("app.Retryable");
  Reflection_registerType(base.c_str(), nullptr, 0, "ValueException");
  Reflection_registerType(middle.c_str(), nullptr, 0, base.c_str());
  // The super is registered with type arguments, which must be dropped to find middle's own entry;
  // otherwise the chain from leaf would stop before base and ValueException.
  Reflection_registerType(leaf.c_str(), nullptr, 0, (middle + "<Int>").c_str());
  // The ancestor is added to leaf alone, so leaf matches marker while middle, its super, does not.
  Reflection_registerTypeAncestor(leaf.c_str(), marker.c_str());
  // Two classes whose super chain loops.
  const std::string loopA = testing::uniqueName("app.LoopA");
  const std::string loopB = testing::uniqueName("app.LoopB");
  // Each class names the other as its super, so a search for a name outside the loop must notice
  // the repetition and answer no. Without that it would never return.
  Reflection_registerType(loopA.c_str(), nullptr, 0, loopB.c_str());
  Reflection_registerType(loopB.c_str(), nullptr, 0, loopA.c_str());

  struct Case {
    std::string thrown;
    std::string expected;
    bool matches;
  };
  const Case cases[] = {
      {leaf, middle, true},      {leaf, base, true},       {leaf, "ValueException", true},
      {leaf, marker, true},      {middle, marker, false},  {leaf, "KeyException", false},
      {loopA, "app.Nowhere", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Zolv_errorTypeMatches(c.thrown.c_str(), c.expected.c_str()), c.matches ? 1 : 0)
        << c.thrown << " / " << c.expected;
}

TEST_F(PendingErrorsTest, TypeReferencesMatchByBaseArgumentsAndDepth) {
  struct Case {
    const char *a;
    const char *b;
    bool matches;
  };
  // Array depth and the number of arguments must agree: "List<Int>[]" differs from "List<Int>",
  // and two arguments differ from one. Unlike the handler matching of a.Problem and b.Problem, two
  // different packages do not match here, though a name without a package matches one that has it.
  // An empty argument list is rejected even against itself.
  const Case cases[] = {
      {"List<Int>", "zolv.collections.List<zolv.Int>", true},
      {"List<Int>[]", "List<Int>", false},
      {"List<Int>", "List<String>", false},
      {"Map<K, V>", "Map<K>", false},
      {"a.Point", "b.Point", false},
      {"a.Point", "Point", true},
      {"Bool", "zolv.Boolean", true},
      {"List<>", "List<>", false},
  };
  for (const Case &c : cases) EXPECT_EQ(runtimeTypeRefsMatch(c.a, c.b), c.matches) << c.a << " / " << c.b;
}

} // namespace
} // namespace zolv::runtime
