// Child processes run to completion with their output captured.
//
// spawnProcess starts the program with posix_spawnp (the arguments as given:
// no shell, no quoting; PATH searched for a name without '/'), the child
// leading a process group of its own, with three pipes as its standard
// streams and no other descriptor. A request for extra descriptors or for a
// child that ends with its parent is started by fork and exec instead (the
// child sets itself up with async-signal-safe calls only; a failed exec is
// reported back through a pipe), with the same streams and signals. The calling thread reads standard output
// and standard error to their end (one poll over both; one pipe for both when
// the request joins them) while a thread of its own writes the input (SIGPIPE
// blocked on it); without input the child's standard input is at end of file
// at once. A time-out kills the whole group. Every child is reaped before the
// call returns; nothing outlives it. An interrupt that ends the waits of
// the calling thread (Interrupts.h) kills the group like a time-out.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zolv::platform {

// Starts a thread as pthread_create does: 0, or the error number. Tests pass
// one that fails; null means pthread_create.
using ThreadStartFunction = int (*)(pthread_t *thread, void *(*body)(void *), void *argument);

struct ChildProcessRequest {
  std::vector<std::string> arguments;  // the program first; must not be empty
  std::optional<std::string> input;    // written to standard input, then end of file
  std::uint64_t timeoutMilliseconds = 0;  // 0: wait without limit
  // The child's standard error goes into the output pipe, so the output
  // holds both streams in the order the child wrote them (error stays empty).
  bool errorIntoOutput = false;
  // Descriptors the child gets as 3, 4, 5 ... in this order (the caller's
  // own stay as they are), e.g. memory files it opens as /dev/fd/3.
  std::vector<int> extraDescriptors;
  // The child is killed (SIGKILL) when the thread that started it ends, so
  // an end of this process of any kind, kill -9 included, takes it along:
  // it never runs on as an orphan. (The starting thread waits for the
  // child, so only the process's end can come first.)
  bool endWithParent = false;
  // An interrupt (Interrupts.h) ends the run on the thread whose waits it
  // ends; with this set, one that arrives while the child runs ends it on
  // any thread (a run on a helper thread of that thread's).
  bool endOnAnyInterrupt = false;
  ThreadStartFunction startThread = nullptr;
};

struct ChildProcessOutcome {
  std::int64_t pid = 0;        // 0 when no process was started
  std::uint32_t exitCode = 0;  // the status; 128 + N for a death by signal N; 124 after a time-out
  std::string output;          // every byte the child wrote, as written
  std::string error;
  bool timedOut = false;
  // An interrupt ended the wait: the child's group was killed (exit code
  // 128 + 9) and reaped.
  bool interrupted = false;
  // Set when the run failed before or around the child: the text names the
  // call and its error number ("posix_spawnp failed with code 2").
  std::string failure;
};

// Exit codes of the failures: a failed start, a failed pipe or thread.
inline constexpr std::uint32_t kChildStartFailedExitCode = 127;
inline constexpr std::uint32_t kChildSetupFailedExitCode = 1;
inline constexpr std::uint32_t kChildTimedOutExitCode = 124;

ChildProcessOutcome spawnProcess(const ChildProcessRequest &request);

// The path under which the child opens the extra descriptor at index
// (0 for the first of ChildProcessRequest::extraDescriptors): "/dev/fd/3" ...
std::string childDescriptorPath(std::size_t index);

} // namespace zolv::platform
