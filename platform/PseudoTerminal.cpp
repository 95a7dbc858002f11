#include "platform/PseudoTerminal.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace zolv::platform {

namespace pseudo_terminal_detail {

void setWindowSize(int master, std::uint16_t columns, std::uint16_t rows) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  (void)::ioctl(master, TIOCSWINSZ, &size);
}

} // namespace pseudo_terminal_detail

PseudoTerminalFailure startPseudoTerminal(const std::string &command, const std::string &workingDirectory,
                                          std::uint16_t columns, std::uint16_t rows, PseudoTerminalChild &out) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return PseudoTerminalFailure::Terminal;
  char slave[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slave, sizeof slave) != 0) {
    ::close(master);
    return PseudoTerminalFailure::Terminal;
  }
  pseudo_terminal_detail::setWindowSize(master, columns, rows);

  // The child: a new session; opening the slave makes it the controlling
  // terminal, and it becomes the three standard streams.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 0);
  posix_spawn_file_actions_addopen(&actions, 0, slave, O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  posix_spawn_file_actions_adddup2(&actions, 0, 2);
  if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string text = command;
  std::vector<char *> argv{const_cast<char *>("/bin/sh"), const_cast<char *>("-c"), text.data(), nullptr};
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    ::close(master);
    return PseudoTerminalFailure::Child;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  out.master = master;
  out.pid = pid;
  return PseudoTerminalFailure::None;
}

std::string readPseudoTerminal(int master) {
  std::string bytes;
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(master, block, sizeof block);
    if (got > 0) {
      bytes.append(block, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;  // nothing now (EAGAIN), the slave side closed (EIO), or an error
  }
  return bytes;
}

void writePseudoTerminal(int master, const std::string &bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(master, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd ready{master, POLLOUT, 0};
      (void)::poll(&ready, 1, static_cast<int>(left.count()));
      continue;
    }
    break;
  }
}

void resizePseudoTerminal(int master, std::uint16_t columns, std::uint16_t rows) {
  pseudo_terminal_detail::setWindowSize(master, columns, rows);
}

bool pseudoTerminalChildEnded(std::int64_t pid) {
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    if (done < 0 && errno == EINTR) continue;
    return done != 0;  // reaped now, or not a child of ours any more
  }
}

void closePseudoTerminal(int master, std::int64_t pid, bool reaped) {
  if (master >= 0) ::close(master);
  if (pid <= 0) return;
  ::killpg(static_cast<pid_t>(pid), SIGKILL);
  if (reaped) return;
  int status = 0;
  while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
  }
}

} // namespace zolv::platform
