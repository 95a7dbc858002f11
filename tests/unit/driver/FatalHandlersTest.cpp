// The fatal handlers, provoked for real in forked children of this binary.
#include "driver/FatalHandlers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zolv {
namespace {

struct ChildResult {
  int signal = 0; // the signal that ended the child, 0 when it exited
  int exitCode = -1; // its exit status when it exited
  std::string err;
  std::string out;
};

// Runs `body` in a child that installed the handlers; returns how it ended and
// what it wrote to standard error.
ChildResult runInChild(const std::function<void()> &body) {
  int pipeEnds[2];
  int outEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  if (::pipe(outEnds) != 0) return {};
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::dup2(outEnds[1], STDOUT_FILENO);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ::close(outEnds[0]);
    ::close(outEnds[1]);
    installFatalHandlers();
    body();
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  ChildResult result;
  char buffer[1024];
  ssize_t count = 0;
  while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, static_cast<std::size_t>(count));
  ::close(pipeEnds[0]);
  ::close(outEnds[1]);
  while ((count = ::read(outEnds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<std::size_t>(count));
  ::close(outEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

[[gnu::noinline]] void dereferenceNull() {
  volatile int *pointer = nullptr;
  *pointer = 1;
}

// The hardware trap is the point: UBSan must not report the division first.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) void divideByZero() {
  volatile int zero = 0;
  volatile int dividend = 7;
  volatile int result = dividend / zero;
  (void)result;
}

volatile bool keepRecursing = true;

// Not a tail call: the frame is used after the call returns.
[[gnu::noinline]] int recurseDeeply(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  const int below = keepRecursing ? recurseDeeply(depth + 1) : 0;
  return below + frame[0];
}

void throwThrough() noexcept(false) { throw std::runtime_error("broken invariant"); }

TEST(FatalHandlers, NativeFaultsPrintTwoLinesAndEndByTheirSignal) {
  struct Case {
    const char *name;
    std::function<void()> body;
    int signal;
  };
  const Case cases[] = {
      {"null pointer", dereferenceNull, SIGSEGV},
      {"division by zero", divideByZero, SIGFPE},
      {"illegal instruction", [] { __builtin_trap(); }, SIGILL},
  };
  for (const Case &c : cases) {
    const ChildResult result = runInChild(c.body);
    EXPECT_EQ(result.signal, c.signal) << c.name;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08x", c.signal);
    const std::regex expected(std::string("Zolv fatal native exception on Linux: code=") + code +
                              " address=0x[0-9a-f]+\n"
                              "  module=/\\S*test_driver base=0x[0-9a-f]+ offset=0x[0-9a-f]+\n");
    EXPECT_TRUE(std::regex_match(result.err, expected)) << c.name << ": " << result.err;
  }
}

// Runaway recursion ends as the language's stack overflow, with status 1, and
// what was printed before it is not lost; a fault elsewhere is still native.
TEST(FatalHandlers, RunningOutOfStackIsAStackOverflowError) {
  const ChildResult overflow = runInChild([] {
    std::fputs("before\n", stdout);
    recurseDeeply(0);
  });
  EXPECT_EQ(overflow.signal, 0);
  EXPECT_EQ(overflow.exitCode, 1);
  EXPECT_EQ(overflow.err, "StackOverflowError: Stack overflow\n");
  EXPECT_EQ(overflow.out, "before\n");

  // A fault far from the stack's end is still a native one.
  const ChildResult elsewhere = runInChild(dereferenceNull);
  EXPECT_EQ(elsewhere.signal, SIGSEGV);
}

TEST(FatalHandlers, TerminationNamesTheCurrentException) {
  struct Case {
    const char *name;
    std::function<void()> body;
    std::string expected;
  };
  const Case cases[] = {
      {"standard exception", [] { std::thread([] { throwThrough(); }).join(); },
       "Zolv fatal termination on Linux: broken invariant\n"},
      {"foreign exception", [] { std::thread([] { throw 42; }).join(); },
       "Zolv fatal termination on Linux: unknown exception\n"},
      {"no exception", [] { std::terminate(); }, "Zolv fatal termination on Linux\n"},
  };
  for (const Case &c : cases) {
    const ChildResult result = runInChild(c.body);
    EXPECT_EQ(result.signal, SIGABRT) << c.name;
    EXPECT_EQ(result.err, c.expected) << c.name;
  }
}

} // namespace
} // namespace zolv
