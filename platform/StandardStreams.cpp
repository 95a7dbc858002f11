#include "platform/StandardStreams.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zolv::platform {

namespace {

// The descriptor writeStandardOutput writes to: 1 until reserveStandardOutput
// moves the stream to a descriptor of its own; set once, read by any thread.
std::atomic<int> protocolOutput{STDOUT_FILENO};

} // namespace

std::int64_t readStandardInput(char *buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, buffer, size);
    if (count >= 0) return count;
    if (errno != EINTR) return -1;
  }
}

bool waitStandardInput(std::int64_t timeoutMillis) {
  struct pollfd input {};
  input.fd = STDIN_FILENO;
  input.events = POLLIN;
  const int timeout = static_cast<int>(std::clamp<std::int64_t>(timeoutMillis, 0, 2147483647));
  for (;;) {
    const int ready = ::poll(&input, 1, timeout);
    if (ready >= 0) return ready > 0;
    // A failed wait leaves it to the read to report the failure.
    if (errno != EINTR) return true;
  }
}

std::int64_t writeStandardOutput(const char *bytes, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t count = ::write(protocolOutput.load(std::memory_order_relaxed), bytes + written, size - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  return static_cast<std::int64_t>(written);
}

bool reserveStandardOutput() {
  const int kept = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (kept < 0) return false;
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    ::close(kept);
    return false;
  }
  protocolOutput.store(kept, std::memory_order_relaxed);
  return true;
}

void ignoreBrokenPipeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace zolv::platform
