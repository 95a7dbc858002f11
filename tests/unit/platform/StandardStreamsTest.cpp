/*
 * Forks a child whose output streams are pipes, then compares in the parent what arrived on each.
 * The child reports its own return values through its exit status.
 */
#include "platform/StandardStreams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace zolv::platform {
namespace {

// Collects bytes until read returns 0 or an error. End of file comes only once no process holds
// the pipe's write end open, so the parent closes its own copies first.
std::string readAll(int fd) {
  std::string text;
  char buffer[256];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

// In a child whose standard output and error are pipes: after the
// reservation, what the process prints goes to standard error and only
// writeStandardOutput reaches standard output.
TEST(StandardStreams, ReservedOutputCarriesOnlyItsOwnWrites) {
  int out[2];
  int err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::close(err[0]);
    ::close(err[1]);
    std::fputs("before;", stdout);
    // A piped stdout is normally buffered, so without this flush "before;" could leave after the
    // reservation and land on standard error.
    std::fflush(stdout);
    const bool reserved = reserveStandardOutput();
    std::fputs("stray print;", stdout);
    std::fflush(stdout);
    const char frame[] = "Content-Length: 2\r\n\r\n{}";
    // Subtracting 1 drops the literal's terminating NUL: 17 + 4 + 2 = 23 bytes.
    const bool written = writeStandardOutput(frame, sizeof frame - 1) == static_cast<std::int64_t>(sizeof frame - 1);
    ::_exit(reserved && written ? 0 : 3);
  }
  ::close(out[1]);
  ::close(err[1]);
  const std::string output = readAll(out[0]);
  const std::string error = readAll(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(output, "before;Content-Length: 2\r\n\r\n{}");
  EXPECT_EQ(error, "stray print;");
}

} // namespace
} // namespace zolv::platform
