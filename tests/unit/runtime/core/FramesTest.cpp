#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <algorithm>

#include <pthread.h>
#include <unistd.h>

#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "platform/StackSpace.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime {
namespace {

namespace fs = std::filesystem;

// Leaves every test with an empty stack, no pending error and its own directory.
class FramesTest : public ::testing::Test {
protected:
  void SetUp() override {
    start_ = fs::current_path();
    scratch_ = fs::temp_directory_path() / ("zolv_frames_" + std::to_string(::getpid()));
    fs::create_directories(scratch_);
    fs::current_path(scratch_);
  }
  void TearDown() override {
    while (callDepth() > 0) Zolv_exitCall();
    Zolv_clearLastErrorState();
    fs::current_path(start_);
    fs::remove_all(scratch_);
  }
  fs::path start_;
  fs::path scratch_;
};

TEST_F(FramesTest, FrameLinesAsWritten) {
  const std::string inside = (scratch_ / "app" / "Main.zv").string();
  struct Case {
    const char *name;
    std::string path;
    std::int32_t line;
    std::int32_t column;
    std::string expected;
  };
  const Case cases[] = {
      {"main", inside, 12, 5, "    at main(app/Main.zv [column 5, line 12])\n"},
      {"main", "/elsewhere/Lib.zv", 3, 1, "    at main(/elsewhere/Lib.zv [column 1, line 3])\n"},
      {nullptr, "/elsewhere/Lib.zv", 3, 1, "    at <anonymous>(/elsewhere/Lib.zv [column 1, line 3])\n"},
      {"", "", 7, 3, "    at <anonymous>(<unknown> [column 3, line 7])\n"},
      {"run", "/elsewhere/Lib.zv", 0, 4, "    while run(/elsewhere/Lib.zv)\n"},
      {"run", "", 0, 0, "    while run\n"},
      {"run", "/elsewhere/Lib.zv", 9, 0, "    while run(/elsewhere/Lib.zv)\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(formatStackFrameLine(c.name, c.path, c.line, c.column), c.expected) << c.expected;
}

TEST_F(FramesTest, TracesListFramesInnermostFirstWithEvalPositionsSubstituted) {
  EXPECT_EQ(captureStackTrace(), "");
  const std::string main = (scratch_ / "Main.zv").string();
  ASSERT_EQ(Zolv_enterCall("main", main.c_str(), 1, 1), 1);
  Zolv_updateCurrentCallSite(nullptr, 4, 9);
  ASSERT_EQ(Zolv_enterCall("evaluated", "/tmp/zolv_eval.zv", 2, 3), 1);
  ASSERT_EQ(Zolv_enterCall("snippet", "/var/x/zolv_eval_17.zv", 1, 2), 1);
  ASSERT_EQ(Zolv_enterCall("helper", "/lib/zolv/reflection/InvocationSupport.zv", 0, 0), 1);
  recordEvalUnitOrigin("/var/x/zolv_eval_17.zv", SourceLocation{"/src/Caller.zv", 30, 7, "caller"});

  // No call site pushed: eval units at their recorded origin, others at their own position.
  EXPECT_EQ(captureStackTrace(), "    while helper(/lib/zolv/reflection/InvocationSupport.zv)\n"
                                 "    at snippet(/src/Caller.zv [column 7, line 30])\n"
                                 "    at evaluated(/tmp/zolv_eval.zv [column 3, line 2])\n"
                                 "    at main(Main.zv [column 9, line 4])\n");
  // With a call site pushed, every eval and support frame shows it.
  pushCallSite(SourceLocation{"/src/Site.zv", 8, 2, "site"});
  EXPECT_EQ(captureStackTrace(), "    at helper(/src/Site.zv [column 2, line 8])\n"
                                 "    at snippet(/src/Site.zv [column 2, line 8])\n"
                                 "    at evaluated(/src/Site.zv [column 2, line 8])\n"
                                 "    at main(Main.zv [column 9, line 4])\n");
  popCallSite();
  EXPECT_EQ(prependCallSiteFrame("rest\n", SourceLocation{"/src/Eval.zv", 5, 6, ""}),
            "    at eval(/src/Eval.zv [column 6, line 5])\nrest\n");
  EXPECT_EQ(prependCallSiteFrame("rest\n", SourceLocation{}), "rest\n");
}

// The trace of a pending error is the stack at the raise, though its text is
// made only when read: after the frames are gone and the call site moved.
TEST_F(FramesTest, APendingTraceShowsTheStackOfItsRaise) {
  ASSERT_EQ(Zolv_enterCall("outer", "/src/Outer.zv", 3, 4), 1);
  ASSERT_EQ(Zolv_enterCall("inner", "/src/Inner.zv", 7, 8), 1);
  pushCallSite(SourceLocation{"/src/Site.zv", 8, 2, "site"});
  ASSERT_EQ(Zolv_enterCall("snippet", "/var/x/zolv_eval_3.zv", 1, 1), 1);
  Zolv_raise("ValueException", "bad");
  Zolv_exitCall();
  popCallSite();
  Zolv_exitCall();
  Zolv_updateCurrentCallSite(nullptr, 50, 60);
  Zolv_exitCall();
  const std::string expected = "    at snippet(/src/Site.zv [column 2, line 8])\n"
                               "    at inner(/src/Inner.zv [column 8, line 7])\n"
                               "    at outer(/src/Outer.zv [column 4, line 3])\n";
  EXPECT_EQ(std::string(Zolv_lastErrorStackTrace()), expected);
  EXPECT_EQ(pendingStackTrace(), expected) << "read twice";
  Zolv_clearLastErrorState();
  EXPECT_EQ(std::string(Zolv_lastErrorStackTrace()), "");
}

TEST_F(FramesTest, EvalAndSupportSources) {
  struct Case {
    const char *path;
    bool evalOrSupport;
  };
  const Case cases[] = {
      {"", true},
      {"/tmp/zolv_eval.zv", true},
      {"/home/u/zolv_eval.zv", true},
      {"/w/zolv_eval_3.zv", true},
      {"/w/zolv_eval_3.zvb", false},
      {"/w/my_zolv_eval.zv", false},
      {"/opt/zolv/lib/zolv/Application.zv", true},
      {"C:\\zolv\\lib\\zolv\\reflection\\EvalFunctionWrapper.zv", true},
      {"/opt/lib/zolv/reflection/InvocationSupport.zv", true},
      {"/opt/zolv/lib/zolv/Applications.zv", false},
      {"/src/Main.zv", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isEvalOrSupportSource(c.path), c.evalOrSupport) << c.path;
}

TEST_F(FramesTest, PositionUpdatesTakeEachPartOnItsOwn) {
  Zolv_updateCurrentCallSite("/ignored.zv", 5, 5);  // no frame: nothing
  ASSERT_EQ(Zolv_enterCall("f", "/a.zv", 10, 20), 1);
  Zolv_updateCurrentCallSite("", 0, -3);
  CallFrameView frame = callFrameAt(0);
  EXPECT_STREQ(frame.sourcePath, "/a.zv");
  EXPECT_EQ(frame.line, 10);
  EXPECT_EQ(frame.column, 20);
  Zolv_updateCurrentCallSite("/b.zv", 0, 7);
  frame = callFrameAt(0);
  EXPECT_STREQ(frame.sourcePath, "/b.zv");
  EXPECT_EQ(frame.line, 10);
  EXPECT_EQ(frame.column, 7);
  Zolv_exitCall();
  Zolv_exitCall();  // on an empty stack: ignored
  EXPECT_EQ(callDepth(), 0);
}

TEST_F(FramesTest, TheStackHolds1024FramesAndOverflowsOnce) {
  for (int i = 0; i < kCallStackCapacity; ++i) ASSERT_EQ(Zolv_enterCall("deep", "/d.zv", i + 1, 1), 1) << i;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Zolv_enterCall("deep", "/d.zv", 1, 1), 0);
  EXPECT_EQ(Zolv_enterCall("deep", "/d.zv", 1, 1), 0);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(callDepth(), kCallStackCapacity);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "Exception");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "StackOverflowError: Stack overflow");
  const std::string trace = Zolv_lastErrorStackTrace();
  EXPECT_TRUE(trace.starts_with("    at deep(/d.zv [column 1, line 1024])\n"));
  EXPECT_EQ(printed, "StackOverflowError: Stack overflow\n" + trace);
}

// A recursion that asks for stack room on each entry, as a function without a
// call frame does, with a frame of about a kilobyte.
struct StackProbe {
  int refusedAt = -1;
  std::size_t leftAtRefusal = 0;
};

[[gnu::noinline]] void descend(StackProbe &probe, int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (Zolv_checkStack() == 0) {
    probe.refusedAt = depth;
    probe.leftAtRefusal = platform::remainingStackBytes();
    return;
  }
  descend(probe, depth + 1);
  frame[1] = frame[0];
}

// Runs the recursion on a thread of its own with a stack of `stackBytes`;
// the thread's texts of the pending error come back in message and printed.
StackProbe descendOnThread(std::size_t stackBytes, std::string &message, std::string &printed) {
  struct Run {
    StackProbe probe;
    std::string message;
  } run;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  ::testing::internal::CaptureStderr();
  const int started = pthread_create(
      &thread, &attributes,
      [](void *argument) -> void * {
        Run &run = *static_cast<Run *>(argument);
        descend(run.probe, 0);
        run.message = Zolv_lastErrorMessage();
        Zolv_clearLastErrorState();
        // Near the top of the stack there is room again.
        if (Zolv_checkStack() != 1) run.message = "refused after the error was cleared";
        return nullptr;
      },
      &run);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(started, 0);
  if (started == 0) pthread_join(thread, nullptr);
  printed = ::testing::internal::GetCapturedStderr();
  message = run.message;
  return run.probe;
}

TEST_F(FramesTest, AThreadsMachineStackOverflowsWithRoomLeftForTheHandlers) {
  for (const std::size_t stackBytes : {std::size_t{1} << 20, std::size_t{4} << 20}) {
    std::string message;
    std::string printed;
    const StackProbe probe = descendOnThread(stackBytes, message, printed);
    EXPECT_EQ(message, "StackOverflowError: Stack overflow") << stackBytes;
    EXPECT_TRUE(printed.starts_with("StackOverflowError: Stack overflow\n")) << printed;
    // Most of the stack was usable, and a quarter of it (at most 256 KiB) was
    // kept below the floor.
    EXPECT_GT(probe.refusedAt * 1024, static_cast<int>(stackBytes / 2)) << stackBytes;
    EXPECT_GE(probe.leftAtRefusal, std::min<std::size_t>(256 * 1024, stackBytes / 4) - 4096) << stackBytes;
    EXPECT_LE(probe.leftAtRefusal, std::min<std::size_t>(256 * 1024, stackBytes / 4) + 8192) << stackBytes;
  }
  // This thread's own floor is untouched by the others'.
  EXPECT_EQ(Zolv_checkStack(), 1);
  EXPECT_EQ(Zolv_hasPendingError(), 0);
}

// Writes a marker into each word of a frame of its own, or counts the
// markers found there; two calls from one caller put the frame in one place.
constexpr std::uint64_t kDeadStackMarker = 0x5a5a'0123'4567'89abULL;
[[gnu::noinline]] int deadStackMarkers(bool write) {
  volatile std::uint64_t words[64];
  int found = 0;
  for (std::size_t i = 0; i < 64; ++i) {
    if (write) words[i] = kDeadStackMarker;
    else found += words[i] == kDeadStackMarker ? 1 : 0;
  }
  return found;
}

TEST_F(FramesTest, WhatFinishedCallsLeftBelowTheCallerIsCleared) {
  // The thread's stack floor is read (nothing is cleared before it is).
  ASSERT_EQ(Zolv_checkStack(), 1);
  // Left alone, a finished call's words are still there for the next frame.
  deadStackMarkers(true);
  const int kept = deadStackMarkers(false);
  deadStackMarkers(true);
  Zolv_clearDeadStack();
  const int afterClear = deadStackMarkers(false);
  EXPECT_EQ(kept, 64);
  EXPECT_EQ(afterClear, 0);
}

TEST_F(FramesTest, LocalsAreFoundInnermostFirst) {
  static int target = 0;
  Zolv_bindCallLocal_i64("x", "Int", 0, 1);  // no frame: ignored
  EXPECT_EQ(Zolv_getCallLocal_i64("x"), 0);
  ASSERT_EQ(Zolv_enterCall("outer", "/o.zv", 1, 1), 1);
  Zolv_bindCallLocal_i64("shared", "Int", 0, 1);
  Zolv_bindCallLocal_ptr("outerOnly", nullptr, 1, &target);
  Zolv_bindCallLocal_double("ratio", "Double", 0, 0.5);
  ASSERT_EQ(Zolv_enterCall("inner", "/i.zv", 1, 1), 1);
  Zolv_bindCallLocal_i64("shared", "Long", 0, 2);
  Zolv_bindCallLocal_i1("flag", "Boolean", 0, 1);
  Zolv_bindCallLocal_i1("flag", "Boolean", 1, 0);  // the second binding replaces the first
  Zolv_bindCallLocal_i64("", "Int", 0, 9);
  Zolv_bindCallLocal_i64(nullptr, "Int", 0, 9);

  EXPECT_EQ(Zolv_getCallLocal_i64("shared"), 2);
  EXPECT_EQ(Zolv_getCallLocal_ptr("outerOnly"), &target);
  EXPECT_EQ(Zolv_getCallLocal_i1("flag"), 0);
  EXPECT_EQ(Zolv_getCallLocal_i64("ratio"), 0);  // a double local read as i64
  EXPECT_EQ(Zolv_getCallLocal_double("ratio"), 0.5);
  EXPECT_EQ(Zolv_getCallLocal_ptr(nullptr), nullptr);
  const CallLocal *flag = findCallLocal("flag");
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(flag->readonly);
  EXPECT_EQ(flag->kind, 3);
  EXPECT_EQ(findCallLocal("outerOnly")->declaredType, "");

  Zolv_exitCall();
  EXPECT_EQ(Zolv_getCallLocal_i64("shared"), 1);
  EXPECT_EQ(findCallLocal("flag"), nullptr);
  // A reused slot starts without the locals of its previous frame.
  ASSERT_EQ(Zolv_enterCall("again", "/a.zv", 1, 1), 1);
  EXPECT_EQ(currentCallLocalTable() != nullptr, true);
  EXPECT_EQ(Zolv_getCallLocal_i64("shared"), 1);
  EXPECT_EQ(findCallLocal("flag"), nullptr);
  Zolv_touchCall();
  EXPECT_GE(callTouchCount(), 1);
}

[[gnu::noinline]] void bindWatchedLocal(testing::ReclaimCounter &counter, const std::string &name) {
  void *value = Zolv_gcAlloc(48);
  counter.attach(value);
  Zolv_bindCallLocal_ptr(name.c_str(), "Object", 0, value);
}

// The frame is that of a thread of the test's own, which is parked while the
// collections run.
TEST_F(FramesTest, PointerLocalsKeepTheirValuesAlive) {
  constexpr int kLocals = 16;
  testing::ReclaimCounter counter;
  testing::ParkedThread thread;
  thread.run([&] {
    ASSERT_EQ(Zolv_enterCall("f", "/f.zv", 1, 1), 1);
    for (int i = 0; i < kLocals; ++i) bindWatchedLocal(counter, "held" + std::to_string(i));
    for (std::uint64_t i = 0; i < kRecentAllocationRingSize; ++i)
      pinRecentAllocation(reinterpret_cast<void *>(0x20000));
  });
  testing::collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 0);
  thread.run([] { Zolv_exitCall(); });
  testing::collectAndFinalize();
  EXPECT_GE(counter.reclaimed(), kLocals - testing::kBlocksTheCollectorMayKeep);
}

} // namespace
} // namespace zolv::runtime
