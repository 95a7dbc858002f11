#include "platform/display/WakeEvent.h"

#include "platform/Interrupts.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zolv::platform::display {

WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) close(fd_);
}

void WakeEvent::signal() {
  if (fd_ < 0) return;
  std::uint64_t one = 1;
  // A full counter already wakes the reader; nothing else can fail here.
  while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void WakeEvent::drain() {
  if (fd_ < 0) return;
  std::uint64_t count = 0;
  while (read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

WaitResult waitForDisplayOrWake(int displayFd, const WakeEvent &wake, std::int64_t timeoutMilliseconds) {
  // An interrupt of a loop's thread ends the wait; the loop then finds the
  // program's pending interrupt and stops.
  if (interruptEndsWaitsHere()) return WaitResult{};
  pollfd fds[3];
  nfds_t count = 0;
  int displayIndex = -1;
  int wakeIndex = -1;
  if (displayFd >= 0) {
    displayIndex = static_cast<int>(count);
    fds[count++] = pollfd{displayFd, POLLIN, 0};
  }
  if (wake.fileDescriptor() >= 0) {
    wakeIndex = static_cast<int>(count);
    fds[count++] = pollfd{wake.fileDescriptor(), POLLIN, 0};
  }
  if (const int interrupt = interruptWaitDescriptor(); interrupt >= 0) fds[count++] = pollfd{interrupt, POLLIN, 0};
  int timeout = timeoutMilliseconds < 0 ? -1
                : timeoutMilliseconds > INT_MAX ? INT_MAX
                                                : static_cast<int>(timeoutMilliseconds);
  WaitResult result;
  int ready = poll(fds, count, timeout);
  if (ready <= 0) return result;
  if (displayIndex >= 0 && fds[displayIndex].revents != 0) result.display = true;
  if (wakeIndex >= 0 && fds[wakeIndex].revents != 0) result.wake = true;
  return result;
}

} // namespace zolv::platform::display
