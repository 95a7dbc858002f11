// Condition-variable waits of the natives that an interrupt of the program
// ends (platform/Interrupts.h). On the thread an interrupt is for, until the
// program has taken one, a wait runs in slices and looks at the interrupt
// between them; on every other thread it is the plain wait. A wait that an
// interrupt ended leaves the interrupt waiting: the native returns, and the
// program's next error test takes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/Interrupts.h"

namespace zolv::runtime {

enum class InterruptibleWaitEnd { Done, TimedOut, Interrupted };

// Waits until done() holds (Done), the deadline passes (TimedOut) or an
// interrupt ends the wait (Interrupted); done() is tested under the lock.
template <typename Clock, typename Duration, typename Predicate>
InterruptibleWaitEnd waitUntilUnlessInterrupted(std::condition_variable &condition, std::unique_lock<std::mutex> &lock,
                                                std::chrono::time_point<Clock, Duration> deadline, Predicate done) {
  const auto slice = std::chrono::milliseconds(platform::kInterruptWaitSliceMillis);
  while (!done()) {
    if (platform::interruptEndsWaitsHere()) return InterruptibleWaitEnd::Interrupted;
    const auto now = Clock::now();
    if (now >= deadline) return InterruptibleWaitEnd::TimedOut;
    if (!platform::interruptCanEndWaitsHere()) {
      return condition.wait_until(lock, deadline, done) ? InterruptibleWaitEnd::Done : InterruptibleWaitEnd::TimedOut;
    }
    // A deadline too far to add a slice to is as good as none.
    if (deadline - now > slice) {
      condition.wait_for(lock, slice);
    } else {
      condition.wait_until(lock, deadline);
    }
  }
  return InterruptibleWaitEnd::Done;
}

// Waits without a deadline: true once done() holds, false when an interrupt
// ended the wait.
template <typename Predicate>
bool waitUnlessInterrupted(std::condition_variable &condition, std::unique_lock<std::mutex> &lock, Predicate done) {
  const auto slice = std::chrono::milliseconds(platform::kInterruptWaitSliceMillis);
  while (!done()) {
    if (platform::interruptEndsWaitsHere()) return false;
    if (!platform::interruptCanEndWaitsHere()) {
      condition.wait(lock, done);
      return true;
    }
    condition.wait_for(lock, slice);
  }
  return true;
}

// One wait for a notification (a loop that tests its own condition after
// each): false when an interrupt ended it, or had ended it before it began.
inline bool waitOnceUnlessInterrupted(std::condition_variable &condition, std::unique_lock<std::mutex> &lock) {
  if (!platform::interruptCanEndWaitsHere()) {
    condition.wait(lock);
    return true;
  }
  if (platform::interruptEndsWaitsHere()) return false;
  condition.wait_for(lock, std::chrono::milliseconds(platform::kInterruptWaitSliceMillis));
  return !platform::interruptEndsWaitsHere();
}

} // namespace zolv::runtime
