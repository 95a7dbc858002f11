#include "platform/StandardStreams.h"

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace zolv::platform {

std::int64_t readStandardInput(char *buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, buffer, size);
    if (count >= 0) return count;
    if (errno != EINTR) return -1;
  }
}

std::int64_t writeStandardOutput(const char *bytes, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t count = ::write(STDOUT_FILENO, bytes + written, size - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  return static_cast<std::int64_t>(written);
}

void ignoreBrokenPipeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace zolv::platform
