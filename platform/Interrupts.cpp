#include "platform/Interrupts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <vector>

namespace zolv::platform {

namespace {

// Set once by installInterruptHandler, read by the handler and by every
// wait: what the first interrupt calls, how many arrived, whether the
// program took the first one, and the thread it is for (the address of that
// thread's marker below).
std::atomic<void (*)()> firstInterrupt{nullptr};
std::atomic<int> interruptsSeen{0};
std::atomic<bool> interruptArrived{false};
std::atomic<bool> interruptTaken{false};
std::atomic<const void *> interruptThread{nullptr};
thread_local const char threadMarker = 0;

// The pipe the handler writes one byte to on the first interrupt; never
// read, so it stays readable. Made once, before the handler is installed;
// -1 when it could not be made (the waits then look at the interrupt in
// slices instead).
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
std::once_flag wakePipeOnce;

// A pipe end that took the number of a standard stream the process was
// started without (a program run with its standard input closed) moves to
// the lowest free number above them: otherwise the program's reads of its
// standard input would read this pipe and wait forever.
int aboveStandardStreams(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return lifted;
}

void makeWakePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  const int readEnd = aboveStandardStreams(ends[0]);
  const int writeEnd = aboveStandardStreams(ends[1]);
  if (readEnd < 0 || writeEnd < 0) {
    if (readEnd >= 0) ::close(readEnd);
    if (writeEnd >= 0) ::close(writeEnd);
    return;
  }
  wakeRead.store(readEnd);
  wakeWrite.store(writeEnd);
}

void onInterrupt(int signalNumber) {
  if (interruptsSeen.fetch_add(1) > 0) {
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    return;
  }
  const int savedErrno = errno;
  // What the woken wait reads is stored before the byte that wakes it.
  interruptArrived.store(true);
  if (void (*first)() = firstInterrupt.load()) first();
  if (const int fd = wakeWrite.load(); fd >= 0) {
    const char byte = 1;
    (void)!::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

bool isInterruptThread() { return interruptThread.load() == &threadMarker; }

} // namespace

void installInterruptHandler(void (*first)()) {
  std::call_once(wakePipeOnce, makeWakePipe);
  firstInterrupt.store(first);
  interruptThread.store(&threadMarker);
  // A process started with the signal ignored (a background job) keeps it so.
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // Calls that no wait here covers are restarted as before: the waits that an
  // interrupt ends poll the wake pipe instead of relying on EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
}

bool interruptEndsWaitsHere() {
  return interruptArrived.load() && !interruptTaken.load() && isInterruptThread();
}

bool interruptCanEndWaitsHere() { return !interruptTaken.load() && isInterruptThread(); }

void takeArrivedInterrupt() {
  if (interruptArrived.load()) interruptTaken.store(true);
}

bool interruptHasArrived() { return interruptArrived.load(); }

bool interruptArrivedHere() { return interruptArrived.load() && isInterruptThread(); }

int interruptWaitDescriptor() { return interruptCanEndWaitsHere() ? wakeRead.load() : -1; }

int interruptArrivalDescriptor() { return wakeRead.load(); }

PollOutcome pollUnlessInterrupted(pollfd *entries, std::size_t count, std::int64_t timeoutMillis) {
  using Clock = std::chrono::steady_clock;
  const bool bounded = timeoutMillis >= 0;
  const Clock::time_point deadline =
      bounded ? Clock::now() + std::chrono::milliseconds(std::min<std::int64_t>(timeoutMillis, INT64_MAX / 2000000))
              : Clock::time_point::max();
  // The caller's entries and, last, the wake pipe's.
  pollfd inline_[8];
  std::vector<pollfd> spilled;
  pollfd *all = inline_;
  if (count + 1 > std::size(inline_)) {
    spilled.resize(count + 1);
    all = spilled.data();
  }
  for (;;) {
    const bool watching = interruptCanEndWaitsHere();
    if (watching && interruptEndsWaitsHere()) return PollOutcome::Interrupted;
    const int wake = watching ? wakeRead.load() : -1;
    std::int64_t wait = -1;
    if (bounded) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = std::max<std::int64_t>(left, 0);
    }
    // Without the pipe the interrupt is looked at between slices.
    if (watching && wake < 0 && (wait < 0 || wait > kInterruptWaitSliceMillis)) wait = kInterruptWaitSliceMillis;
    std::copy(entries, entries + count, all);
    nfds_t watched = static_cast<nfds_t>(count);
    if (wake >= 0) all[watched++] = pollfd{wake, POLLIN, 0};
    const int ready = ::poll(all, watched, static_cast<int>(std::min<std::int64_t>(wait, INT_MAX)));
    if (ready < 0 && errno != EINTR) {
      const int savedErrno = errno;
      std::copy(all, all + count, entries);
      errno = savedErrno;
      return PollOutcome::Failed;
    }
    std::copy(all, all + count, entries);
    if (watching && interruptEndsWaitsHere()) return PollOutcome::Interrupted;
    if (ready > 0 && std::any_of(entries, entries + count, [](const pollfd &entry) { return entry.revents != 0; }))
      return PollOutcome::Ready;
    if (bounded && Clock::now() >= deadline) return PollOutcome::TimedOut;
  }
}

bool sleepUnlessInterrupted(std::int64_t millis) {
  if (millis <= 0) return !interruptEndsWaitsHere();
  return pollUnlessInterrupted(nullptr, 0, millis) != PollOutcome::Interrupted;
}

} // namespace zolv::platform
