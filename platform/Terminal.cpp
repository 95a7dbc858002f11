/*
 * Switches the terminal under standard input into raw mode and back, and answers questions about
 * terminal sizes and waiting input. The mode to go back to, the raw-mode flag and the earlier
 * signal actions are process-wide, because a signal handler can reach only such state. A
 * RawTerminalMode object fills them in on entry. Whichever of the object, an ending signal or the
 * fatal-signal path comes first then clears the flag and sets the mode back. The waits are built
 * on poll and differ in whether a signal ends them or is retried.
 */
#include "platform/Terminal.h"

#include "platform/Interrupts.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zolv::platform {

namespace {

// The mode saved when raw mode began. Written before rawModeActive is set and
// read by the signal handlers only while it is set.
struct termios savedTerminalMode {};
std::atomic<bool> rawModeActive{false};

// The signals that end the process by default, with what was installed for
// them before raw mode began.
constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
struct sigaction previousActions[sizeof endingSignals / sizeof endingSignals[0]];

// Input typed ahead stays readable across both switches (no flush).
void restoreSavedMode() {
  // The exchange lets one caller through: if a handler interrupts restore after the flag went from
  // true to false, it sees false and leaves the terminal alone.
  if (rawModeActive.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminalMode);
}

// Restores the terminal, then lets the signal do what it did before.
void restoreAndRaise(int signalNumber) {
  restoreSavedMode();
  for (std::size_t i = 0; i < sizeof endingSignals / sizeof endingSignals[0]; ++i) {
    // The signal being handled is blocked until this handler returns, so the one raised below is
    // delivered afterwards, to the action put back here.
    if (endingSignals[i] == signalNumber) ::sigaction(signalNumber, &previousActions[i], nullptr);
  }
  ::raise(signalNumber);
}

void installEndingSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = restoreAndRaise;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < sizeof endingSignals / sizeof endingSignals[0]; ++i) {
    ::sigaction(endingSignals[i], &action, &previousActions[i]);
  }
}

void removeEndingSignalHandlers() {
  for (std::size_t i = 0; i < sizeof endingSignals / sizeof endingSignals[0]; ++i) {
    ::sigaction(endingSignals[i], &previousActions[i], nullptr);
  }
}

} // namespace

bool isStandardInputTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool isStandardOutputTerminal() { return ::isatty(STDOUT_FILENO) == 1; }
bool isStandardErrorTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool isStandardInputForeground() {
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  // tcgetpgrp gives -1 when standard input is no terminal, which must not count as a match.
  return foreground != -1 && foreground == ::getpgrp();
}

bool standardTerminalSize(std::int64_t &columns, std::int64_t &rows) {
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 && ::ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

namespace {
// Does nothing, but has to exist: by default SIGWINCH is ignored and poll sleeps on, while a
// caught signal makes poll fail with EINTR.
void resizeEndsWait(int) {}
} // namespace

struct ResizeEndsWaits::Saved {
  struct sigaction previous {};
};

ResizeEndsWaits::ResizeEndsWaits() : saved_(new Saved) {
  struct sigaction resize {};
  resize.sa_handler = resizeEndsWait;
  sigemptyset(&resize.sa_mask);
  ::sigaction(SIGWINCH, &resize, &saved_->previous);
}

ResizeEndsWaits::~ResizeEndsWaits() {
  ::sigaction(SIGWINCH, &saved_->previous, nullptr);
  delete saved_;
}

StandardInputWait waitStandardInputOrInterrupt(int timeoutMillis) {
  pollfd input[2] = {{STDIN_FILENO, POLLIN, 0}, {interruptWaitDescriptor(), POLLIN, 0}};
  // With no interrupt descriptor (negative) only standard input is polled. Ready does not tell
  // which of the two became readable.
  const int ready = ::poll(input, input[1].fd >= 0 ? 2 : 1, timeoutMillis);
  if (ready > 0) return StandardInputWait::Ready;
  if (ready == 0) return StandardInputWait::TimedOut;
  return errno == EINTR ? StandardInputWait::Signal : StandardInputWait::Failed;
}

bool standardInputWithin(int timeoutMillis) {
  pollfd more{STDIN_FILENO, POLLIN, 0};
  return ::poll(&more, 1, timeoutMillis) > 0;
}

unsigned standardStreamColumns() {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    struct winsize size {};
    // A terminal reporting 0 columns is passed over, so a later descriptor can still supply a
    // width.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  }
  return 0;
}

unsigned standardErrorColumns() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

RawTerminalMode::RawTerminalMode() : RawTerminalMode(TerminalSignalKeys::AsBytes) {}

RawTerminalMode::RawTerminalMode(TerminalSignalKeys signalKeys) {
  // Raw mode does not nest: a second object stays inactive, so its end cannot undo the first one's
  // mode.
  if (rawModeActive.load() || !isStandardInputTerminal()) return;
  struct termios mode {};
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
  savedTerminalMode = mode;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  if (signalKeys == TerminalSignalKeys::AsBytes) mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  installEndingSignalHandlers();
  // Set before the mode changes, so that a signal arriving right after tcsetattr still finds
  // something to restore.
  rawModeActive.store(true);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) {
    rawModeActive.store(false);
    removeEndingSignalHandlers();
    return;
  }
  active_ = true;
}

RawTerminalMode::~RawTerminalMode() { restore(); }

void RawTerminalMode::restore() {
  if (!active_) return;
  active_ = false;
  // The mode goes back while the handlers are still installed; in the other order a signal in
  // between could end the process with the terminal raw.
  restoreSavedMode();
  removeEndingSignalHandlers();
}

void restoreTerminalAfterFatalSignal() { restoreSavedMode(); }

TerminalReadResult readTerminalByte(int timeoutMilliseconds, unsigned char &byte) {
  struct pollfd descriptor {};
  descriptor.fd = STDIN_FILENO;
  descriptor.events = POLLIN;
  for (;;) {
    const int ready = ::poll(&descriptor, 1, timeoutMilliseconds);
    if (ready == 0) return TerminalReadResult::Timeout;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return TerminalReadResult::EndOfInput;
    }
    // poll also reports a hang-up as ready; the read then returns 0, which becomes EndOfInput.
    const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
    if (count == 1) return TerminalReadResult::Byte;
    if (count < 0 && errno == EINTR) continue;
    return TerminalReadResult::EndOfInput;
  }
}

} // namespace zolv::platform
