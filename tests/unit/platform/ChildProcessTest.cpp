// Child processes run to completion: output, exit codes, time-outs that end
// the whole group, input, failures, and what the child inherits.
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/MemoryFile.h"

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

// The road of fork and exec (extra descriptors, a child that ends with its
// parent) gives what posix_spawn gives: arguments, codes, joined streams,
// input, the failure of a missing program, only the descriptors asked for.
TEST(ChildProcess, TheForkedRoadBehavesAlike) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> input;
    bool joined;
    std::uint32_t exitCode;
    std::string output, error;
  };
  const Case cases[] = {
      {{"printf", "%s|", "a b", "\"q\" 'r'", "", "$HOME", "*"}, std::nullopt, false, 0, "a b|\"q\" 'r'||$HOME|*|", ""},
      {{"sh", "-c", "echo out; echo err >&2; exit 3"}, std::nullopt, false, 3, "out\n", "err\n"},
      {{"sh", "-c", "echo out; echo err >&2; kill -9 $$"}, std::nullopt, true, 137, "out\nerr\n", ""},
      {{"wc", "-c"}, std::string(3'000'000, 'z'), false, 0, "3000000\n", ""},
      // Signals this process ignores are at their default in the child.
      {{"sh", "-c", "kill -PIPE $$; echo survived"}, std::nullopt, false, 141, "", ""},
  };
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  for (const Case &row : cases) {
    SCOPED_TRACE(row.arguments.back());
    ChildProcessRequest request;
    request.arguments = row.arguments;
    request.input = row.input;
    request.errorIntoOutput = row.joined;
    request.endWithParent = true;
    const ChildProcessOutcome outcome = spawnProcess(request);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_GT(outcome.pid, 0);
    EXPECT_EQ(outcome.exitCode, row.exitCode);
    EXPECT_EQ(outcome.output, row.output);
    EXPECT_EQ(outcome.error, row.error);
  }
  std::signal(SIGPIPE, previous);
  for (const char *program : {"zolv-no-such-program", "/nonexistent/tool"}) {
    ChildProcessRequest request;
    request.arguments = {program, "x"};
    request.endWithParent = true;
    const ChildProcessOutcome outcome = spawnProcess(request);
    EXPECT_EQ(outcome.pid, 0);
    EXPECT_EQ(outcome.exitCode, 127u);
    EXPECT_EQ(outcome.failure, "execve failed with code 2");
  }
  // A file that may not be run: the exec itself fails, and says so.
  char pattern[] = "/tmp/zolv-not-a-program-XXXXXX";
  const int made = ::mkstemp(pattern);
  ASSERT_GE(made, 0);
  ::close(made);
  ChildProcessRequest plain;
  plain.arguments = {pattern};
  plain.endWithParent = true;
  EXPECT_EQ(spawnProcess(plain).failure, "execve failed with code 13");
  std::remove(pattern);

  // Two memory files as descriptors 3 and 4: the child reads one and
  // writes the other; nothing else beyond the standard streams arrives.
  MemoryFile input, output;
  std::string error;
  ASSERT_TRUE(input.create("zolv-test-input", "from memory", error)) << error;
  ASSERT_TRUE(output.create("zolv-test-output", "", error)) << error;
  const int stray = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ChildProcessRequest request;
  request.arguments = {"sh", "-c",
                       "tr a-z A-Z < /dev/fd/3 > /dev/fd/4; for f in $(seq 0 " + std::to_string(stray + 8) +
                           "); do [ -e /proc/$$/fd/$f ] && printf \"$f \"; done; true"};
  request.extraDescriptors = {input.descriptor(), output.descriptor()};
  const ChildProcessOutcome outcome = spawnProcess(request);
  ::close(stray);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(outcome.output, "0 1 2 3 4 ");
  std::string written;
  ASSERT_TRUE(output.readAll(written, error)) << error;
  EXPECT_EQ(written, "FROM MEMORY");
  expectNoChildren();
}

// Whether a process that the given pid named has ended (a zombie counts:
// only its parent's wait is missing).
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A process started here runs a child through spawnProcess and is killed
// with SIGKILL while the child runs: a child asked to end with its parent
// ends too; any other runs on as an orphan.
TEST(ChildProcess, AChildThatEndsWithItsParent) {
  for (const bool endWithParent : {true, false}) {
    SCOPED_TRACE(endWithParent ? "ends with its parent" : "an orphan");
    char pattern[] = "/tmp/zolv-child-pid-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string pidFile = pattern;
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      ChildProcessRequest request;
      request.arguments = {"sh", "-c", "echo $$ > " + pidFile + ".new && mv " + pidFile + ".new " + pidFile +
                                           " && exec sleep 120"};
      request.endWithParent = endWithParent;
      (void)spawnProcess(request);
      ::_exit(0);
    }
    // The child's pid, once the shell has written it.
    pid_t child = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (child == 0 && Clock::now() < deadline) {
      std::ifstream in(pidFile);
      in >> child;
      if (child == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(child, 0);
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
    // The death signal comes at once; the orphan is given two seconds.
    const auto limit = Clock::now() + std::chrono::seconds(endWithParent ? 60 : 2);
    while (!ended(child) && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ended(child), endWithParent);
    if (!ended(child)) ::kill(child, SIGKILL);
    std::remove(pidFile.c_str());
  }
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
