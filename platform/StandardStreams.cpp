#include "platform/StandardStreams.h"

#include "platform/Interrupts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zolv::platform {

namespace {

// The descriptor writeStandardOutput writes to: 1 until reserveStandardOutput
// moves the stream to a descriptor of its own; set once, read by any thread.
std::atomic<int> protocolOutput{STDOUT_FILENO};

// Whether the standard input stream's buffer holds bytes that the next read
// takes without asking the system. Unknown outside glibc: taken as yes, so
// the reads block there as they always did.
bool standardInputBuffered() {
#if defined(__GLIBC__)
  return stdin->_IO_read_ptr < stdin->_IO_read_end;
#else
  return true;
#endif
}

// Reads bytes of the locked standard input stream until `last` (inclusive;
// EOF: none) or its end; false when an interrupt ended a wait for input.
bool readStandardInputUntil(std::string &text, int last) {
  for (;;) {
    if (!standardInputBuffered()) {
      pollfd entry{STDIN_FILENO, POLLIN, 0};
      // A failed poll (a closed descriptor) is left to the read to report.
      if (pollUnlessInterrupted(&entry, 1, -1) == PollOutcome::Interrupted) return false;
    }
    const int c = getc_unlocked(stdin);
    if (c == EOF) return true;
    text.push_back(static_cast<char>(c));
    if (c == last) return true;
  }
}

// Runs the read under the stream's lock, or by the C library's own reading
// where no interrupt can end the calling thread's waits.
template <typename Plain> bool readStandardInputStream(std::string &text, int last, Plain plain) {
  text.clear();
  if (!interruptCanEndWaitsHere()) {
    plain();
    return true;
  }
  ::flockfile(stdin);
  const bool whole = readStandardInputUntil(text, last);
  ::funlockfile(stdin);
  return whole;
}

} // namespace

bool readStandardInputLine(std::string &line) {
  return readStandardInputStream(line, '\n', [&] {
    char *buffer = nullptr;
    std::size_t capacity = 0;
    const ssize_t length = ::getline(&buffer, &capacity, stdin);
    if (length > 0) line.assign(buffer, static_cast<std::size_t>(length));
    std::free(buffer);
  });
}

bool readStandardInputToEnd(std::string &text) {
  return readStandardInputStream(text, EOF, [&] {
    char buffer[4096];
    for (;;) {
      const std::size_t count = std::fread(buffer, 1, sizeof buffer, stdin);
      text.append(buffer, count);
      if (count < sizeof buffer) break;
    }
  });
}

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

bool StandardStreamsRedirection::redirect(std::FILE *output, std::FILE *error) {
  savedOutput_ = ::dup(::fileno(stdout));
  savedError_ = ::dup(::fileno(stderr));
  if (savedOutput_ != -1 && savedError_ != -1 && ::dup2(::fileno(output), ::fileno(stdout)) != -1 &&
      ::dup2(::fileno(error), ::fileno(stderr)) != -1)
    return true;
  restore();
  return false;
}

void StandardStreamsRedirection::restore() {
  if (savedOutput_ == -1 && savedError_ == -1) return;
  std::fflush(stdout);
  std::fflush(stderr);
  if (savedOutput_ != -1) {
    ::dup2(savedOutput_, ::fileno(stdout));
    ::close(savedOutput_);
    savedOutput_ = -1;
  }
  if (savedError_ != -1) {
    ::dup2(savedError_, ::fileno(stderr));
    ::close(savedError_);
    savedError_ = -1;
  }
}

} // namespace zolv::platform
