// A wake-up a thread waits on beside the display connection: any thread
// signals it, the waiting thread's poll returns (an eventfd).
#pragma once

#include <cstdint>

namespace zolv::platform::display {

class WakeEvent {
public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent &) = delete;
  WakeEvent &operator=(const WakeEvent &) = delete;

  // -1 when the event could not be made (then waits only time out).
  int fileDescriptor() const { return fd_; }
  void signal();
  // Takes every pending signal.
  void drain();

private:
  int fd_ = -1;
};

// What a wait saw.
struct WaitResult {
  bool display = false; // the connection has data (or broke)
  bool wake = false;    // the wake event was signalled
};

// Waits until the display connection (fd -1: none) is readable, the wake
// event is signalled, `timeoutMilliseconds` pass (-1: no time-out) or an
// interrupt ends the calling thread's waits (Interrupts.h; nothing is set in
// the result then).
WaitResult waitForDisplayOrWake(int displayFd, const WakeEvent &wake, std::int64_t timeoutMilliseconds);

} // namespace zolv::platform::display
