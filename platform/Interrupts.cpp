#include "platform/Interrupts.h"

#include <signal.h>

#include <atomic>

namespace zolv::platform {

namespace {

std::atomic<void (*)()> firstInterrupt{nullptr};
std::atomic<int> interruptsSeen{0};

void onInterrupt(int signalNumber) {
  if (interruptsSeen.fetch_add(1) > 0) {
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    return;
  }
  if (void (*first)() = firstInterrupt.load()) first();
}

} // namespace

void installInterruptHandler(void (*first)()) {
  firstInterrupt.store(first);
  // A process started with the signal ignored (a background job) keeps it so.
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
}

} // namespace zolv::platform
