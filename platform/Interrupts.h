// The interrupt signal (SIGINT, Ctrl+C) of a running program: the first one
// is handed to the program to end it in order; a second one ends the
// process at once.
//
// The first interrupt also ends the blocking waits of the thread that
// installed the handler (the thread running the program's main code): its
// sleeps, polls, socket, process and console waits return early, and its
// condition-variable waits wait in slices that look at the interrupt between
// them. The handler makes a pipe readable (writing to it is all it does
// besides storing to memory), so a wait that polls the pipe beside its own
// descriptors wakes however the signal was delivered; the handler keeps
// SA_RESTART, so calls of every other thread (and of this one outside these
// waits) go on as they did. Once the program has taken the interrupt (made
// it its error) the thread's waits are ordinary again: the finally blocks it
// runs on its way out may sleep and read.
#pragma once

#include <cstddef>
#include <cstdint>

struct pollfd;

namespace zolv::platform {

// Installs the handler of SIGINT and makes the calling thread the one whose
// waits the first interrupt ends: the first signal calls `first` from the
// handler (it may only store to memory: no lock, no allocation, no stdio);
// any later one restores the default action and raises the signal again, so
// the process ends by it. Installing again replaces `first` and the thread.
// A signal that the process was started with ignored stays ignored.
void installInterruptHandler(void (*first)());

// True on the interrupt's thread while an interrupt has arrived that the
// program has not taken yet: every wait of the thread ends at once.
bool interruptEndsWaitsHere();

// True on the interrupt's thread while no interrupt has been taken: a wait
// of the thread must look at interrupts (poll interruptWaitDescriptor, or
// wait in slices of kInterruptWaitSliceMillis). False on every other thread,
// whose waits go on as before.
bool interruptCanEndWaitsHere();

// Marks the arrived interrupt taken (the program made it its error); from
// now on the thread's waits go on until they end by themselves.
void takeArrivedInterrupt();

// Whether an interrupt has arrived at all since the handler was installed.
bool interruptHasArrived();

// Whether one has arrived and the calling thread is the one it is for (taken
// or not): the program this thread runs is ending by it.
bool interruptArrivedHere();

// The descriptor a wait of the calling thread polls for reading beside its
// own, readable from the first interrupt on; -1 when interruptCanEndWaitsHere
// is false.
int interruptWaitDescriptor();

// The same descriptor for any thread (readable from the first interrupt on,
// whoever takes it); -1 before the handler is installed.
int interruptArrivalDescriptor();

// The longest slice of a condition-variable wait that looks at interrupts.
inline constexpr std::int64_t kInterruptWaitSliceMillis = 50;

enum class PollOutcome { Ready, TimedOut, Interrupted, Failed };

// poll(2) over the entries for at most timeoutMillis (negative: no limit),
// retried across signals with the time counted down, and ended early
// (Interrupted) when interruptEndsWaitsHere becomes true. The entries'
// revents are those of the last poll; errno is kept after Failed.
PollOutcome pollUnlessInterrupted(pollfd *entries, std::size_t count, std::int64_t timeoutMillis);

// Sleeps for the milliseconds; false when an interrupt ended the sleep early.
bool sleepUnlessInterrupted(std::int64_t millis);

} // namespace zolv::platform
