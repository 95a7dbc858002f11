// Peers of the TLS tests: a command started on a free loopback port (the
// port goes where "{port}" stands in its words), awaited until it accepts,
// ended by its process id.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Ties a child process to the lifetime of a CommandPeer object. The constructor takes a port from
// freeLoopbackPort, spawns the command and polls with acceptsOn. pid_ carries the state from
// there: while it is positive there is a child to kill and reap, otherwise end() does nothing.
extern char **environ;

namespace zolv::runtime::testing {

// Binds with port 0, left by the zeroed address, so the kernel picks a port, which getsockname
// then reads back.
inline int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline bool acceptsOn(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

class CommandPeer {
public:
  explicit CommandPeer(std::vector<std::string> words) : port_(freeLoopbackPort()) {
    for (std::string &word : words) {
      // Replaces the first "{port}" in each word, 6 characters long: with port 40123,
      // "localhost:{port}" becomes "localhost:40123".
      if (const auto at = word.find("{port}"); at != std::string::npos) word.replace(at, 6, std::to_string(port_));
    }
    std::vector<char *> argv;
    // These pointers reach into the strings of words, so the port must be filled in before and
    // words left unchanged until the spawn.
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // On a failed spawn, -1 skips the wait below and makes end() a no-op.
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Returns after 20 seconds even if nothing accepts yet.
    while (pid_ > 0 && !acceptsOn(port_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~CommandPeer() { end(); }
  CommandPeer(const CommandPeer &) = delete;
  CommandPeer &operator=(const CommandPeer &) = delete;

  int port() const { return port_; }
  void end() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      // Makes a second call harmless, such as the destructor's after an explicit end(), since the
      // reaped id may be reused.
      pid_ = -1;
    }
  }

private:
  int port_;
  pid_t pid_ = -1;
};

} // namespace zolv::runtime::testing
