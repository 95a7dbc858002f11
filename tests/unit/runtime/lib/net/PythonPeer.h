// A python3 peer for the socket tests: a script that binds 127.0.0.1 on a
// free port, prints the port and serves; ended by its process id.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char **environ;

namespace zolv::runtime::testing {

class PythonPeer {
public:
  // The script's first line of output must be the port it listens on.
  explicit PythonPeer(const std::string &script) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    std::vector<std::string> words = {ZOLV_TEST_PYTHON, "-c", script};
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    output_ = ::fdopen(pipeEnds[0], "r");
    char line[64] = {0};
    if (output_ != nullptr && std::fgets(line, sizeof line, output_) != nullptr) port_ = std::atoi(line);
  }
  ~PythonPeer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ != nullptr) std::fclose(output_);
  }
  PythonPeer(const PythonPeer &) = delete;
  PythonPeer &operator=(const PythonPeer &) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // The next line the script prints after its port.
  std::string nextLine() {
    char line[256] = {0};
    return output_ != nullptr && std::fgets(line, sizeof line, output_) != nullptr ? line : "";
  }

private:
  pid_t pid_ = -1;
  int port_ = 0;
  FILE *output_ = nullptr;
};

// A server script: binds, prints its port, accepts one connection and runs
// the body with the connection as `c`.
inline std::string serveOnce(const std::string &body, int backlog = 5) {
  return "import socket, sys, time\n"
         "s = socket.socket()\n"
         "s.bind(('127.0.0.1', 0))\n"
         "s.listen(" + std::to_string(backlog) + ")\n"
         "print(s.getsockname()[1], flush=True)\n"
         "c, _ = s.accept()\n"
         "try:\n    " + body + "\nexcept OSError:\n    pass\n";
}

} // namespace zolv::runtime::testing
