#include "platform/ChildProcess.h"

#include <atomic>
#include <filesystem>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include "platform/Interrupts.h"
#include "platform/ProgramRun.h"

extern char **environ;

namespace zolv::platform {

namespace child_process_detail {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadBlock = 65536;
constexpr std::size_t kWriteBlock = 65536;

void closeDescriptor(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string failedWithCode(const char *call, int code) {
  return std::string(call) + " failed with code " + std::to_string(code);
}

// Whether an interrupt ends the run (Interrupts.h): on the thread whose
// waits an interrupt ends, or, for a request that asks so, on any thread
// when one arrives that had not when the run began.
struct RunInterruption {
  bool anyThread = false;

  // The descriptor that a wait polls beside its own; -1 for none.
  int descriptor() const { return anyThread ? interruptArrivalDescriptor() : interruptWaitDescriptor(); }
  bool arrived() const { return anyThread ? interruptHasArrived() : interruptEndsWaitsHere(); }
};

enum class RunWait { Ended, TimedOut, Interrupted };

// Reads standard output and standard error to their end, or until the
// deadline (when there is one) passes or an interrupt ends the run. The
// pipes are closed at their end.
RunWait readOutputs(int &outputFd, int &errorFd, std::string &output, std::string &error,
                    const std::optional<Clock::time_point> &deadline, const RunInterruption &interruption) {
  char block[kReadBlock];
  for (;;) {
    pollfd watched[3];
    std::string *sinks[2];
    int *owners[2];
    nfds_t count = 0;
    for (auto [fd, sink] : {std::pair<int *, std::string *>{&outputFd, &output}, {&errorFd, &error}}) {
      if (*fd < 0) continue;
      watched[count] = pollfd{*fd, POLLIN, 0};
      sinks[count] = sink;
      owners[count] = fd;
      ++count;
    }
    if (count == 0) return RunWait::Ended;
    if (interruption.arrived()) return RunWait::Interrupted;
    int wait = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left < 0) return RunWait::TimedOut;
      wait = static_cast<int>(std::min<long long>(left + 1, 1000));
    }
    nfds_t polled = count;
    if (const int wake = interruption.descriptor(); wake >= 0) watched[polled++] = pollfd{wake, POLLIN, 0};
    const int ready = ::poll(watched, polled, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return RunWait::Ended;
    if (interruption.arrived()) return RunWait::Interrupted;
    if (ready == 0) {
      if (deadline && Clock::now() >= *deadline) return RunWait::TimedOut;
      continue;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      const ssize_t got = ::read(watched[i].fd, block, sizeof block);
      if (got > 0) {
        sinks[i]->append(block, static_cast<std::size_t>(got));
      } else if (!(got < 0 && errno == EINTR)) {
        closeDescriptor(*owners[i]);
      }
    }
  }
}

struct InputWriter {
  int fd = -1;
  const std::string *text = nullptr;
};

void *writeAll(void *argument) {
  auto *writer = static_cast<InputWriter *>(argument);
  // A child that stops reading must not end this process: the write fails
  // with EPIPE instead.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  std::size_t written = 0;
  const std::string &text = *writer->text;
  while (written < text.size()) {
    const std::size_t block = std::min(kWriteBlock, text.size() - written);
    const ssize_t count = ::write(writer->fd, text.data() + written, block);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  closeDescriptor(writer->fd);
  return nullptr;
}

int startWithPthread(pthread_t *thread, void *(*body)(void *), void *argument) {
  return ::pthread_create(thread, nullptr, body, argument);
}

std::uint32_t exitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 1;
}

// Reaps the child, waiting without limit; the status, or -1.
int reapBlocking(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, 0);
    if (done == pid) return status;
    if (done < 0 && errno == EINTR) continue;
    return -1;
  }
}

// Waits for the child until the deadline (when there is one): Ended with
// the status once it has ended (and been reaped), TimedOut when the deadline
// passed first, Interrupted when an interrupt ended the run.
RunWait reapBefore(pid_t pid, const std::optional<Clock::time_point> &deadline, int &status,
                   const RunInterruption &interruption) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  RunWait outcome = RunWait::Ended;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      status = -1;
      break;
    }
    if (interruption.arrived()) {
      outcome = RunWait::Interrupted;
      break;
    }
    const auto now = Clock::now();
    if (deadline && now >= *deadline) {
      outcome = RunWait::TimedOut;
      break;
    }
    const long long left =
        deadline ? std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now).count() + 1 : 1000;
    if (pidfd >= 0) {
      pollfd ready[2] = {{pidfd, POLLIN, 0}, {interruption.descriptor(), POLLIN, 0}};
      (void)::poll(ready, ready[1].fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 2)));
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return outcome;
}

// The pipes of one run: [0] read end, [1] write end.
struct Pipes {
  int output[2] = {-1, -1};
  int error[2] = {-1, -1};
  int input[2] = {-1, -1};

  void closeAll() {
    for (int *pair : {output, error, input}) {
      closeDescriptor(pair[0]);
      closeDescriptor(pair[1]);
    }
  }
};

// The signals a child starts with at their default action, whatever this
// process does with them.
constexpr int kDefaultedSignals[] = {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU};

// Moves a descriptor to the lowest free number at or above `least`, closed
// on exec; -1 with errno.
int liftDescriptor(int fd, int least) { return ::fcntl(fd, F_DUPFD_CLOEXEC, least); }

// In the forked child: reports errno through the pipe and ends.
[[noreturn]] void failInChild(int report) {
  const int code = errno;
  (void)!::write(report, &code, sizeof code);
  ::_exit(127);
}

// Starts the child by fork and exec, for what posix_spawn cannot do: extra
// descriptors in place and a death signal bound to this thread. Its pid, or
// -1 with the error number.
pid_t forkChild(const ChildProcessRequest &request, const Pipes &pipes, int &spawnError) {
  // Everything the child uses is made before the fork. A name holding '/'
  // is the path itself (the exec says what is wrong with it).
  const std::string &command = request.arguments.front();
  const std::string path = command.find('/') != std::string::npos ? command : findProgram(command).string();
  if (path.empty()) {
    spawnError = ENOENT;
    return -1;
  }
  std::vector<char *> argv;
  argv.reserve(request.arguments.size() + 1);
  for (const std::string &argument : request.arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  // The extra descriptors and the report pipe go above the numbers the
  // extras take (3, 4 ...), so that placing one never overwrites another.
  const int firstFree = 3 + static_cast<int>(request.extraDescriptors.size());
  std::vector<int> lifted;
  int report[2] = {-1, -1};
  auto closeAll = [&] {
    for (int fd : lifted) closeDescriptor(fd);
    closeDescriptor(report[0]);
    closeDescriptor(report[1]);
  };
  for (const int fd : request.extraDescriptors) {
    const int high = liftDescriptor(fd, firstFree);
    if (high < 0) {
      spawnError = errno;
      closeAll();
      return -1;
    }
    lifted.push_back(high);
  }
  int raw[2];
  if (::pipe2(raw, O_CLOEXEC) != 0) {
    spawnError = errno;
    closeAll();
    return -1;
  }
  report[0] = liftDescriptor(raw[0], firstFree);
  report[1] = liftDescriptor(raw[1], firstFree);
  ::close(raw[0]);
  ::close(raw[1]);
  if (report[0] < 0 || report[1] < 0) {
    spawnError = errno;
    closeAll();
    return -1;
  }
  const int standard[3] = {pipes.input[0], pipes.output[1], request.errorIntoOutput ? pipes.output[1] : pipes.error[1]};
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child: async-signal-safe calls only, up to the exec.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (const int signal : kDefaultedSignals) ::sigaction(signal, &defaults, nullptr);
    if (request.endWithParent) {
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failInChild(report[1]);
      // The parent may have ended before the death signal was armed.
      if (::getppid() != parent) ::_exit(127);
    }
    if (::setpgid(0, 0) != 0) failInChild(report[1]);
    for (int target = 0; target < 3; ++target) {
      if (::dup2(standard[target], target) < 0) failInChild(report[1]);
    }
    for (std::size_t i = 0; i < lifted.size(); ++i) {
      if (::dup2(lifted[i], 3 + static_cast<int>(i)) < 0) failInChild(report[1]);
    }
    // Nothing else reaches the program: every other descriptor closes at
    // the exec (the report pipe with them, which tells the parent it ran).
    if (::syscall(SYS_close_range, static_cast<unsigned>(firstFree), ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) != 0) {
      for (int fd = firstFree; fd < 65536; ++fd) (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path.c_str(), argv.data(), environ);
    failInChild(report[1]);
  }
  const int forkError = errno;
  for (int &fd : lifted) closeDescriptor(fd);
  closeDescriptor(report[1]);
  if (pid < 0) {
    closeDescriptor(report[0]);
    spawnError = forkError;
    return -1;
  }
  // End of file: the exec happened; four bytes: the child's errno.
  int code = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  closeDescriptor(report[0]);
  if (got == static_cast<ssize_t>(sizeof code)) {
    (void)reapBlocking(pid);
    spawnError = code;
    return -1;
  }
  spawnError = 0;
  return pid;
}

// Starts the child; its pid, or -1 with the error number of the spawn.
pid_t startChild(const ChildProcessRequest &request, const Pipes &pipes, int &spawnError) {
  if (request.endWithParent || !request.extraDescriptors.empty()) return forkChild(request, pipes, spawnError);
  const std::vector<std::string> &arguments = request.arguments;
  const bool errorIntoOutput = request.errorIntoOutput;
  std::vector<char *> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes.input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, pipes.output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errorIntoOutput ? pipes.output[1] : pipes.error[1], 2);
  // Only the three standard streams reach the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : kDefaultedSignals) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  spawnError = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawnError == 0 ? pid : -1;
}

} // namespace child_process_detail

ChildProcessOutcome spawnProcess(const ChildProcessRequest &request) {
  namespace cpd = child_process_detail;
  ChildProcessOutcome outcome;
  const auto start = cpd::Clock::now();
  ThreadStartFunction startThread = request.startThread ? request.startThread : cpd::startWithPthread;

  // Pipes, then the child.
  cpd::Pipes pipes;
  for (int *pair : {pipes.output, pipes.error, pipes.input}) {
    if (::pipe2(pair, O_CLOEXEC) != 0) {
      const int code = errno;
      pipes.closeAll();
      outcome.exitCode = kChildSetupFailedExitCode;
      outcome.failure = cpd::failedWithCode("pipe2", code);
      return outcome;
    }
  }
  int spawnError = 0;
  const pid_t pid = cpd::startChild(request, pipes, spawnError);
  if (pid <= 0) {
    pipes.closeAll();
    outcome.exitCode = kChildStartFailedExitCode;
    const bool forked = request.endWithParent || !request.extraDescriptors.empty();
    outcome.failure = cpd::failedWithCode(forked ? "execve" : "posix_spawnp", spawnError);
    return outcome;
  }
  outcome.pid = pid;
  cpd::closeDescriptor(pipes.input[0]);
  cpd::closeDescriptor(pipes.output[1]);
  cpd::closeDescriptor(pipes.error[1]);

  // The input, on a thread of its own; without input the child reads end of
  // file at once.
  int outputFd = pipes.output[0];
  int errorFd = pipes.error[0];
  pipes.output[0] = pipes.error[0] = -1;
  cpd::InputWriter writer;
  pthread_t writerThread;
  bool writing = false;
  if (request.input) {
    writer.fd = pipes.input[1];
    writer.text = &*request.input;
    pipes.input[1] = -1;
    const int threadError = startThread(&writerThread, cpd::writeAll, &writer);
    if (threadError != 0) {
      // The run cannot be fed: end the child's group and reap it.
      ::killpg(pid, SIGKILL);
      (void)cpd::reapBlocking(pid);
      cpd::closeDescriptor(writer.fd);
      cpd::closeDescriptor(outputFd);
      cpd::closeDescriptor(errorFd);
      outcome.exitCode = kChildSetupFailedExitCode;
      outcome.failure = cpd::failedWithCode("pthread_create", threadError);
      return outcome;
    }
    writing = true;
  } else {
    cpd::closeDescriptor(pipes.input[1]);
  }

  // The outputs to their end and the child's exit, within the time-out. A
  // descendant that keeps an output pipe open holds the run until the
  // deadline (or, without one, until it ends).
  std::optional<cpd::Clock::time_point> deadline;
  if (request.timeoutMilliseconds != 0) {
    const auto limit = std::min<std::uint64_t>(request.timeoutMilliseconds, 1ULL << 40);
    deadline = start + std::chrono::milliseconds(static_cast<std::int64_t>(limit));
  }
  // An interrupt ends the wait as a time-out does, the whole group killed.
  const cpd::RunInterruption interruption{request.endOnAnyInterrupt && !interruptHasArrived()};
  int status = -1;
  cpd::RunWait waited = cpd::readOutputs(outputFd, errorFd, outcome.output, outcome.error, deadline, interruption);
  if (waited == cpd::RunWait::Ended) waited = cpd::reapBefore(pid, deadline, status, interruption);
  if (waited != cpd::RunWait::Ended) {
    outcome.timedOut = waited == cpd::RunWait::TimedOut;
    outcome.interrupted = waited == cpd::RunWait::Interrupted;
    ::killpg(pid, SIGKILL);
    status = cpd::reapBlocking(pid);
  }
  cpd::closeDescriptor(outputFd);
  cpd::closeDescriptor(errorFd);
  if (writing) ::pthread_join(writerThread, nullptr);
  pipes.closeAll();
  outcome.exitCode = outcome.timedOut ? kChildTimedOutExitCode : status < 0 ? 1u : cpd::exitCodeOf(status);
  return outcome;
}

std::string childDescriptorPath(std::size_t index) { return "/dev/fd/" + std::to_string(3 + index); }

} // namespace zolv::platform
