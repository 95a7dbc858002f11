/*
 * Runs one child from construction to destruction: the constructor spawns it and keeps the pipe's
 * read end, and the owner then polls finished and readAvailable in turn. The two are independent:
 * the pipe can still hold output after the child has ended, and a child that fills the pipe stalls
 * until some is read.
 */
#include "platform/OutputChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zolv::platform {

OutputChildProcess::OutputChildProcess(const std::string &program, const std::vector<std::string> &arguments) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  // The child's descriptors 0 and 2 are the null device and 1 the pipe; every
  // other descriptor of this process is close-on-exec or not the child's.
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number itself and leaves pid_ at -1 here, so started() stays
  // false.
  const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (failed != 0) {
    ::close(ends[0]);
    return;
  }
  ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  outputPipe_ = ends[0];
}

OutputChildProcess::~OutputChildProcess() {
  // Once reaped, the process id may belong to another process, so it must not be signalled again.
  if (pid_ > 0 && !reaped_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (outputPipe_ >= 0) ::close(outputPipe_);
}

bool OutputChildProcess::finished(int &exitCode) {
  if (pid_ <= 0) return false;
  if (!reaped_) {
    int status = 0;
    // The kernel gives the status out only once; it is kept in exitCode_ for later calls. While
    // the child runs, exitCode is left untouched.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done != pid_) return false;
    reaped_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  exitCode = exitCode_;
  return true;
}

// One call reads at most 256 bytes, even with a maxBytes of 1000; an empty pipe and a closed one
// both append nothing, so callers repeat it.
void OutputChildProcess::readAvailable(std::string &output, std::size_t maxBytes) {
  if (outputPipe_ < 0 || maxBytes == 0) return;
  char buffer[256];
  const std::size_t wanted = maxBytes < sizeof buffer ? maxBytes : sizeof buffer;
  const ssize_t count = ::read(outputPipe_, buffer, wanted);
  if (count > 0) output.append(buffer, static_cast<std::size_t>(count));
}

} // namespace zolv::platform
