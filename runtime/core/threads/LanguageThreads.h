// Language threads: the natives behind the library's `Thread` class. Every
// language thread is one detached OS thread, registered with the collector
// while it runs, running the compiled `run` of its Thread object (found by
// symbol name) inside the starter's JIT root scope and session. Joins wait
// on the thread's native state; `joinUserThreadsAtShutdown` waits for every
// language thread before a JIT goes away.
//
// Process-wide state (LanguageThreads.cpp): the map of started, not yet
// retired threads under its own mutex; the set of Thread objects whose
// bodies still run (collector-visible, so a running Thread object stays
// alive) under another; the active-thread count and the id source (atomic).
// No two of these locks are held together.
#pragma once

#include <cstdint>
#include <memory>

#include "compiler/base/Seam.h"

namespace zolv::runtime {

// What a new thread takes over from its starter besides the JIT root scope:
// the session the pipeline keeps per thread. The JIT installs it at start-up;
// while nothing is installed, threads run without one.
class ThreadSessionCarrier {
public:
  virtual ~ThreadSessionCarrier() = default;
  // The calling thread's session, kept alive by the result.
  virtual std::shared_ptr<void> captureSession() = 0;
  // Makes a captured session the calling thread's; returns the one it had.
  virtual std::shared_ptr<void> enterSession(const std::shared_ptr<void> &session) = 0;
  // Puts back what enterSession returned.
  virtual void leaveSession(const std::shared_ptr<void> &previous) = 0;
};

inline compiler::Seam<ThreadSessionCarrier> &threadSessionSeam() {
  static constinit compiler::Seam<ThreadSessionCarrier> seam("thread session carrier");
  return seam;
}

// Returns when every language thread of the process has finished, and at
// once on a thread inside a worker context (a language thread or a timed
// test body). When an interrupt ends the program (platform/Interrupts.h),
// the threads still running get a short grace; those that outlast it are
// abandoned (userThreadsAbandoned) and the join returns.
void joinUserThreadsAtShutdown();

// Whether a shutdown join gave up on threads that still run: what they run
// on (the JIT, the runtime's state) must then stay as it is.
bool userThreadsAbandoned();

// The exit code of a run that ends with it. With abandoned threads still
// running, the process ends here instead, with that code and without exit
// handlers or static destructors (they would race the threads).
int finishRun(int exitCode);

// The Thread object whose body runs on the calling thread; null elsewhere.
void *currentThreadObject();

} // namespace zolv::runtime

extern "C" {
void zolv_threading_Thread__startNative(void *thread) noexcept;
void zolv_threading_Thread__invokeRun(void *thread) noexcept;
bool zolv_threading_Thread__joinNative(void *thread, std::int64_t timeoutMillis) noexcept;
void zolv_threading_Thread__sleepMillis(std::int64_t millis) noexcept;
void zolv_threading_Thread__yieldNow() noexcept;
void *zolv_threading_Thread__currentNative() noexcept;
std::int64_t zolv_threading_Thread__allocateIdNative() noexcept;
std::int64_t zolv_threading_Thread__activeCountNative() noexcept;
void zolv_process_Process__throwReadOnlyPID() noexcept;
}
