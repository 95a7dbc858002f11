// Child processes run to completion: output, exit codes, time-outs that end
// the whole group, input, failures, and what the child inherits.
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zolv::platform {
namespace {

using Clock = std::chrono::steady_clock;

ChildProcessOutcome run(std::vector<std::string> arguments, std::uint64_t timeout = 0,
                        std::optional<std::string> input = std::nullopt) {
  ChildProcessRequest request;
  request.arguments = std::move(arguments);
  request.timeoutMilliseconds = timeout;
  request.input = std::move(input);
  return spawnProcess(request);
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// No child of this process is left unreaped.
void expectNoChildren() {
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcess, OutputAndExitCodes) {
  struct Case {
    std::vector<std::string> arguments;
    std::uint32_t exitCode;
    std::string output;
    std::string error;
  };
  const Case cases[] = {
      {{"printf", "hello\r\n"}, 0, "hello\r\n", ""},
      {{"sh", "-c", "echo out; echo err >&2; exit 3"}, 3, "out\n", "err\n"},
      {{"sh", "-c", "kill -9 $$"}, 137, "", ""},
      {{"sh", "-c", "kill -TERM $$"}, 143, "", ""},
      // Blanks, quotes and empty arguments reach the program as given.
      {{"printf", "%s|", "a b", "\"q\" 'r'", "", "$HOME", "*"}, 0, "a b|\"q\" 'r'||$HOME|*|", ""},
      {{"/bin/sh", "-c", "exit 255"}, 255, "", ""},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.arguments.back());
    const ChildProcessOutcome outcome = run(row.arguments);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_GT(outcome.pid, 0);
    EXPECT_EQ(outcome.exitCode, row.exitCode);
    EXPECT_EQ(outcome.output, row.output);
    EXPECT_EQ(outcome.error, row.error);
    EXPECT_FALSE(outcome.timedOut);
  }
  expectNoChildren();
}

// Joined, both streams arrive in one text in the order the child wrote them,
// NUL bytes and all.
TEST(ChildProcess, ErrorJoinedIntoOutput) {
  ChildProcessRequest request;
  request.arguments = {"sh", "-c", "printf 'a\\n'; printf 'b\\000\\n' >&2; printf 'c\\n'; printf 'd\\n' >&2; exit 5"};
  request.errorIntoOutput = true;
  const ChildProcessOutcome outcome = spawnProcess(request);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(outcome.exitCode, 5u);
  EXPECT_EQ(outcome.output, std::string("a\nb\0\nc\nd\n", 9));
  EXPECT_EQ(outcome.error, "");
  expectNoChildren();
}

TEST(ChildProcess, AMissingProgramIsAFailedStart) {
  for (const char *program : {"zolv-no-such-program", "/nonexistent/tool"}) {
    const ChildProcessOutcome outcome = run({program, "x"});
    EXPECT_EQ(outcome.pid, 0);
    EXPECT_EQ(outcome.exitCode, 127u);
    EXPECT_EQ(outcome.failure, "posix_spawnp failed with code 2");
    EXPECT_EQ(outcome.output, "");
  }
  expectNoChildren();
}

TEST(ChildProcess, TimeOutEndsTheGroup) {
  auto start = Clock::now();
  // A deadline that leaves the shell time to write, also on a loaded machine.
  ChildProcessOutcome outcome = run({"sh", "-c", "printf x >&2; sleep 30"}, 1000);
  EXPECT_LT(secondsSince(start), 4.0);
  EXPECT_TRUE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 124u);
  EXPECT_EQ(outcome.error, "x");
  EXPECT_GT(outcome.pid, 0);
  // The same with a grandchild: it dies with the group.
  start = Clock::now();
  outcome = run({"sh", "-c", "sh -c 'sleep 5' & wait"}, 100);
  EXPECT_LT(secondsSince(start), 2.0);
  EXPECT_TRUE(outcome.timedOut);
  // A child that finishes in time is no time-out.
  outcome = run({"sh", "-c", "echo done"}, 5000);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(outcome.output, "done\n");
  expectNoChildren();
}

TEST(ChildProcess, ADescendantHoldingTheOutput) {
  // The child ends at once; its background descendant keeps standard
  // output open. With a time-out the call ends at the deadline and the
  // descendant is killed with the group.
  auto start = Clock::now();
  ChildProcessOutcome outcome = run({"sh", "-c", "sleep 30 & echo started"}, 1000);
  EXPECT_LT(secondsSince(start), 4.0);
  EXPECT_GE(secondsSince(start), 0.95);
  EXPECT_TRUE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 124u);
  EXPECT_EQ(outcome.output, "started\n");
  // Without one it waits for the descendant.
  start = Clock::now();
  outcome = run({"sh", "-c", "sleep 0.3 & echo started"});
  EXPECT_GE(secondsSince(start), 0.25);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(outcome.output, "started\n");
}

TEST(ChildProcess, LargeOutputAndInput) {
  ChildProcessOutcome outcome = run({"head", "-c", "20000000", "/dev/zero"});
  EXPECT_EQ(outcome.output.size(), 20000000u);
  EXPECT_EQ(outcome.exitCode, 0u);
  const std::string input(3'000'000, 'z');
  outcome = run({"wc", "-c"}, 0, input);
  EXPECT_EQ(outcome.output, "3000000\n");
  outcome = run({"cat"}, 0, std::string("a\n    b\n"));
  EXPECT_EQ(outcome.output, "a\n    b\n");
  // Without input the child reads end of file; with an empty input too.
  EXPECT_EQ(run({"cat"}).output, "");
  EXPECT_EQ(run({"cat"}, 0, std::string()).output, "");
  // A child that reads nothing does not end this process with SIGPIPE.
  outcome = run({"true"}, 0, std::string(1'000'000, 'q'));
  EXPECT_EQ(outcome.exitCode, 0u);
  expectNoChildren();
}

TEST(ChildProcess, OnlyTheStandardStreamsAreInherited) {
  const int open = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(open, 3);
  const ChildProcessOutcome outcome =
      run({"sh", "-c", "for f in $(seq 0 " + std::to_string(open + 3) + "); do [ -e /proc/$$/fd/$f ] && printf \"$f \"; done; true"});
  ::close(open);
  EXPECT_EQ(outcome.output, "0 1 2 ");
}

int failingThreadStart(pthread_t *, void *(*)(void *), void *) { return EAGAIN; }

// An input writer that cannot start: the child's group is killed and
// reaped, and the run reports the failure.
TEST(ChildProcess, AThreadThatCannotStart) {
  for (ThreadStartFunction start : {failingThreadStart}) {
    ChildProcessRequest request;
    request.arguments = {"sh", "-c", "sleep 5"};
    request.input = "x";
    request.startThread = start;
    const auto began = Clock::now();
    const ChildProcessOutcome outcome = spawnProcess(request);
    EXPECT_LT(secondsSince(began), 2.0);
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(outcome.failure, "pthread_create failed with code 11");
    EXPECT_GT(outcome.pid, 0);
    expectNoChildren();
  }
}

} // namespace
} // namespace zolv::platform
