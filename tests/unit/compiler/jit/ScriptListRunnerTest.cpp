// The run-list runner's loop through a double of its back end: sessions made
// and destroyed, caches emptied when the compiler ABI stamp changes between
// scripts, failures counted and the console texts of a list.
#include "compiler/base/CompilerException.h"
#include "driver/ScriptListRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace zolv {
namespace {

using compiler::CompilerAbiStampState;
using compiler::CompilerException;

// Each script's outcome: the entry's result, or an exception thrown while it
// compiles.
struct Outcome {
  int result = 0;
  enum { None, Compile, Standard, Foreign } thrown = None;
};

// Each hook appends a line to events, so a test compares the whole order of calls at once.
// readAbiStamp alone leaves no line, because its answers are steered through stamps.
class RecordingBackend final : public ScriptListBackend {
public:
  std::vector<std::string> events;
  std::deque<CompilerAbiStampState> stamps;  // one per read; the last one repeats
  std::deque<Outcome> outcomes;

  // Needs at least one stamp queued, since front() on an empty deque is undefined. With 5, 5, 6
  // queued the reads give 5, 5, 6, 6 and so on, so a test need not queue a stamp for every read.
  CompilerAbiStampState readAbiStamp() override {
    CompilerAbiStampState stamp = stamps.front();
    if (stamps.size() > 1) stamps.pop_front();
    return stamp;
  }
  void invalidateCaches() override { events.push_back("invalidate"); }
  // The number counts the sessions ever made and does not go down, so run and destroy lines name
  // the newest one: after two calls here the teardown reads "destroy 2".
  void createSession() override { events.push_back("session " + std::to_string(++sessions)); }
  void destroySessions() override { events.push_back("destroy " + std::to_string(sessions)); }
  void initializeRuntime(int, char **, const std::string &path) override { events.push_back("runtime " + path); }
  int compileAndRun(const std::string &path, bool rebuild) override {
    events.push_back("run " + path + (rebuild ? " rebuild" : "") + " in " + std::to_string(sessions));
    // Copied before the pop, which would leave a reference dangling. An exhausted queue means
    // success with result 0, so scripts after the last interesting one need no entry.
    const Outcome outcome = outcomes.empty() ? Outcome{} : outcomes.front();
    if (!outcomes.empty()) outcomes.pop_front();
    if (outcome.thrown == Outcome::Compile)
      throw CompilerException(nullptr, "Unexpected token", CompilerException::SyntaxErrorKind);
    if (outcome.thrown == Outcome::Standard) throw std::runtime_error("Missing source file: " + path);
    if (outcome.thrown == Outcome::Foreign) throw 7;
    return outcome.result;
  }
  // Throws so that a non-zero result leaves the runner with an exception as well; its text is the
  // one expected on stderr for d.zv.
  void throwScriptFailure() override {
    events.push_back("failure");
    throw CompilerException(nullptr, "Script execution failed", CompilerException::GeneralErrorKind);
  }
  void clearPendingError() override { events.push_back("clear"); }

private:
  int sessions = 0;
};

struct ListRun {
  // Starts at a value no test expects, so it cannot be mistaken for the runner's 0 or 1.
  int result = -1;
  std::string out;
  std::string err;
};

ListRun runList(const std::vector<std::string> &paths, RecordingBackend &backend, bool rebuild = false) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  ListRun run;
  char program[] = "zolvw";
  char *argv[] = {program, nullptr};
  // Nothing ends the two captures if this throws, so the helper suits only lists whose failures
  // the runner handles itself.
  run.result = runScriptList(paths, rebuild, 1, argv, backend);
  run.out = ::testing::internal::GetCapturedStdout();
  run.err = ::testing::internal::GetCapturedStderr();
  return run;
}

TEST(ScriptListRunnerTest, AnEmptyListPassesWithASummary) {
  RecordingBackend backend;
  backend.stamps = {{true, 5}};
  const ListRun run = runList({}, backend);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, "Test summary: 0/0 passed.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(backend.events, (std::vector<std::string>{"session 1", "destroy 1"}));
}

TEST(ScriptListRunnerTest, AFailingScriptIsCountedAndTheRestRun) {
  RecordingBackend backend;
  backend.stamps = {{true, 5}};
  // In list order: a returns 0, b fails to compile, c returns 0, d returns 3 and e throws a
  // standard exception. So a and c pass, 2 of 5, and the three failures make the runner's result
  // 1.
  backend.outcomes = {{}, {0, Outcome::Compile}, {}, {3, Outcome::None}, {0, Outcome::Standard}};
  const ListRun run = runList({"a.zv", "b.zv", "c.zv", "d.zv", "e.zv"}, backend, true);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.out,
            "Running a.zv...\nRunning b.zv...\nRunning c.zv...\nRunning d.zv...\nRunning e.zv...\n"
            "Test summary: 2/5 passed.\n");
  EXPECT_EQ(run.err,
            "Exception in thread \"main\" SyntaxError: Unexpected token\nFAILED: b.zv\n"
            "Exception in thread \"main\" Exception: Script execution failed\nFAILED: d.zv\n"
            "Exception in thread \"main\" Exception: Missing source file: e.zv\nFAILED: e.zv\n"
            "3 test file(s) failed.\n");
  // Every failure clears the pending error; a non-zero entry result is a
  // failure of its own.
  EXPECT_EQ(backend.events,
            (std::vector<std::string>{"session 1", "runtime a.zv", "run a.zv rebuild in 1", "runtime b.zv",
                                      "run b.zv rebuild in 1", "clear", "runtime c.zv", "run c.zv rebuild in 1",
                                      "runtime d.zv", "run d.zv rebuild in 1", "failure", "clear", "runtime e.zv",
                                      "run e.zv rebuild in 1", "clear", "destroy 1"}));
}

TEST(ScriptListRunnerTest, AChangedAbiStampEmptiesTheCachesAndStartsANewSession) {
  struct Case {
    const char *name;
    std::deque<CompilerAbiStampState> stamps;  // the first is read before the first script
    std::vector<std::string> events;
  };
  // The runner reads the stamp once up front and once ahead of each script. So 5, 5, 6 changes
  // before b, while absent then 5 changes before a, and the new session's number shows in the run
  // lines that follow.
  const std::vector<Case> cases = {
      {"unchanged", {{true, 5}}, {"session 1", "run a in 1", "run b in 1", "destroy 1"}},
      {"rewritten", {{true, 5}, {true, 5}, {true, 6}},
       {"session 1", "run a in 1", "invalidate", "session 2", "run b in 2", "destroy 2"}},
      {"appeared", {{false, INT64_MIN}, {true, 5}},
       {"session 1", "invalidate", "session 2", "run a in 2", "run b in 2", "destroy 2"}},
      {"removed", {{true, 5}, {true, 5}, {false, INT64_MIN}},
       {"session 1", "run a in 1", "invalidate", "session 2", "run b in 2", "destroy 2"}},
  };
  for (const Case &c : cases) {
    RecordingBackend backend;
    backend.stamps = c.stamps;
    (void)runList({"a", "b"}, backend);
    std::vector<std::string> runs;
    for (const std::string &event : backend.events)
      if (!event.starts_with("runtime ")) runs.push_back(event);
    EXPECT_EQ(runs, c.events) << c.name;
  }
}

TEST(ScriptListRunnerTest, AnExceptionOfNoStandardTypeEndsTheRunnerAfterTheSessionsGo) {
  RecordingBackend backend;
  backend.stamps = {{true, 5}};
  backend.outcomes = {{0, Outcome::Foreign}};
  ::testing::internal::CaptureStdout();
  char program[] = "zolvw";
  char *argv[] = {program, nullptr};
  // Called directly rather than through runList, so that the throw is caught here and the stdout
  // capture is still ended below.
  EXPECT_THROW(runScriptList({"a.zv", "b.zv"}, false, 1, argv, backend), int);
  (void)::testing::internal::GetCapturedStdout();
  // The destroy line being last shows that the sessions went before the int reached the caller.
  EXPECT_EQ(backend.events.back(), "destroy 1");
  EXPECT_EQ(std::count(backend.events.begin(), backend.events.end(), "runtime b.zv"), 0);
}

} // namespace
} // namespace zolv
