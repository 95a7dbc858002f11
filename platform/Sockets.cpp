// BSD sockets for the network natives. Descriptors are opened close-on-exec;
// waits use poll, so descriptors past FD_SETSIZE work.
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace zolv::platform {

namespace {

// strerror_r comes in two forms; both are read here.
[[maybe_unused]] const char *errorTextOf(int result, const char *buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char *errorTextOf(const char *result, const char *) { return result; }

int asDescriptor(std::int64_t socket) {
  return socket < 0 || socket > INT_MAX ? -1 : static_cast<int>(socket);
}

struct AddressList {
  addrinfo *head = nullptr;
  ~AddressList() {
    if (head != nullptr) ::freeaddrinfo(head);
  }
};

int resolve(const char *host, const char *service, AddressList &list) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  return ::getaddrinfo(host, service, &hints, &list.head);
}

bool setBlocking(int fd, bool blocking, std::string &error) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) < 0) {
    error = socketErrorText(errno);
    return false;
  }
  return true;
}

// Waits for the events, at most the time-out (counted down across signals).
int pollFor(int fd, short events, std::int64_t timeoutMillis, short &revents) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    revents = entry.revents;
    return ready;
  }
}

bool connectWithTimeout(int fd, const sockaddr *address, socklen_t length, std::int64_t timeoutMillis,
                        std::string &error) {
  if (timeoutMillis <= 0) {
    if (::connect(fd, address, length) == 0) return true;
    if (errno != EINTR) {
      error = socketErrorText(errno);
      return false;
    }
    // An interrupted connect goes on in the background: wait for it.
    short revents = 0;
    while (pollFor(fd, POLLOUT, INT_MAX, revents) == 0) {
    }
  } else {
    if (!setBlocking(fd, false, error)) return false;
    bool connected = ::connect(fd, address, length) == 0;
    if (!connected) {
      if (errno != EINPROGRESS && errno != EALREADY && errno != EWOULDBLOCK && errno != EINTR) {
        error = socketErrorText(errno);
        return false;
      }
      short revents = 0;
      const int ready = pollFor(fd, POLLOUT, timeoutMillis, revents);
      if (ready == 0) {
        error = "Connection timed out";
        return false;
      }
      if (ready < 0) {
        error = socketErrorText(errno);
        return false;
      }
    }
    if (!setBlocking(fd, true, error)) return false;
    if (connected) return true;
  }
  int pending = 0;
  socklen_t size = sizeof pending;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
    error = socketErrorText(errno);
    return false;
  }
  if (pending != 0) {
    error = socketErrorText(pending);
    return false;
  }
  return true;
}

} // namespace

std::string socketErrorText(int code) {
  char buffer[256] = {0};
  const char *text = errorTextOf(::strerror_r(code, buffer, sizeof buffer), buffer);
  std::string result = text != nullptr ? text : "";
  while (!result.empty() && std::strchr("\r\n \t", result.back()) != nullptr) result.pop_back();
  return result.empty() ? "Socket error " + std::to_string(code) : result;
}

std::string resolveHostAddress(const std::string &host) {
  if (host.empty()) return {};
  AddressList list;
  if (resolve(host.c_str(), nullptr, list) != 0) return {};
  for (const addrinfo *entry = list.head; entry != nullptr; entry = entry->ai_next) {
    char text[65] = {0};
    const void *address = nullptr;
    if (entry->ai_family == AF_INET) {
      address = &reinterpret_cast<const sockaddr_in *>(entry->ai_addr)->sin_addr;
    } else if (entry->ai_family == AF_INET6) {
      address = &reinterpret_cast<const sockaddr_in6 *>(entry->ai_addr)->sin6_addr;
    } else {
      continue;
    }
    if (::inet_ntop(entry->ai_family, address, text, sizeof text) != nullptr && text[0] != '\0') return text;
  }
  return {};
}

SocketConnectResult connectTcpSocket(const std::string &host, int port, std::int64_t timeoutMillis) {
  SocketConnectResult result;
  AddressList list;
  const std::string service = std::to_string(port);
  if (const int code = resolve(host.c_str(), service.c_str(), list); code != 0) {
    result.failure = SocketConnectFailure::Resolve;
    result.resolveCode = code;
    result.error = ::gai_strerror(code);
    return result;
  }
  result.error = "Unable to connect";
  for (const addrinfo *entry = list.head; entry != nullptr; entry = entry->ai_next) {
    const int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    if (fd < 0) {
      result.error = socketErrorText(errno);
      continue;
    }
    if (connectWithTimeout(fd, entry->ai_addr, entry->ai_addrlen, timeoutMillis, result.error)) {
      result.socket = fd;
      result.error.clear();
      return result;
    }
    ::close(fd);
  }
  result.failure = SocketConnectFailure::Connect;
  return result;
}

std::int64_t openListeningSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return -1;
  const int on = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return fd;
}

ListenFailure bindAndListenSocket(std::int64_t socket, const std::string &host, int port, int backlog,
                                  int &boundPort, std::string &error) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (host.empty() || host == "0.0.0.0") {
    address.sin_addr.s_addr = htonl(INADDR_ANY);
  } else if (host == "localhost") {
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    return ListenFailure::Host;
  }
  const int fd = asDescriptor(socket);
  if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    error = socketErrorText(errno);
    return ListenFailure::Bind;
  }
  if (::listen(fd, backlog) != 0) {
    error = socketErrorText(errno);
    return ListenFailure::Listen;
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length) != 0) {
    error = socketErrorText(errno);
    return ListenFailure::Listen;
  }
  boundPort = ntohs(bound.sin_port);
  return ListenFailure::None;
}

std::int64_t acceptSocket(std::int64_t listener, std::string &error) {
  for (;;) {
    const int fd = ::accept4(asDescriptor(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    // A connection that went away before it was taken is not this caller's failure.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    error = socketErrorText(errno);
    return -1;
  }
}

SocketWait waitSocketReadable(std::int64_t socket, std::int64_t timeoutMillis, std::string &error) {
  short revents = 0;
  const int ready = pollFor(asDescriptor(socket), POLLIN, timeoutMillis, revents);
  if (ready > 0) return SocketWait::Ready;
  if (ready == 0) return SocketWait::TimedOut;
  error = socketErrorText(errno);
  return SocketWait::Failed;
}

std::int64_t receiveSocket(std::int64_t socket, char *buffer, std::size_t size, std::string &error) {
  for (;;) {
    const ssize_t count = ::recv(asDescriptor(socket), buffer, size, 0);
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    error = errno == EAGAIN || errno == EWOULDBLOCK ? "Socket receive timed out" : socketErrorText(errno);
    return -1;
  }
}

std::int64_t sendSocket(std::int64_t socket, const char *bytes, std::size_t size, std::string &error) {
  std::size_t sent = 0;
  while (sent < size) {
    const std::size_t block = std::min<std::size_t>(size - sent, INT_MAX);
    const ssize_t count = ::send(asDescriptor(socket), bytes + sent, block, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      error = socketErrorText(errno);
      return -1;
    }
    if (count == 0) break;
    sent += static_cast<std::size_t>(count);
  }
  return static_cast<std::int64_t>(sent);
}

bool setSocketTimeouts(std::int64_t socket, std::uint32_t millis, std::string &error) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(millis / 1000);
  value.tv_usec = static_cast<suseconds_t>((millis % 1000) * 1000);
  const int fd = asDescriptor(socket);
  for (int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    if (::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) != 0) {
      error = socketErrorText(errno);
      return false;
    }
  }
  return true;
}

void shutdownSocket(std::int64_t socket) { (void)::shutdown(asDescriptor(socket), SHUT_RDWR); }

void closeSocket(std::int64_t socket) {
  const int fd = asDescriptor(socket);
  if (fd >= 0) (void)::close(fd);
}

namespace {
sigset_t pipeSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}
bool pipeSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}
} // namespace

PipeSignalBlock::PipeSignalBlock() {
  const sigset_t set = pipeSignalSet();
  sigset_t old;
  sigemptyset(&old);
  pthread_sigmask(SIG_BLOCK, &set, &old);
  wasBlocked_ = sigismember(&old, SIGPIPE) == 1;
  wasPending_ = pipeSignalPending();
}

PipeSignalBlock::~PipeSignalBlock() {
  if (wasBlocked_) return;
  const sigset_t set = pipeSignalSet();
  if (!wasPending_ && pipeSignalPending()) {
    const timespec now{0, 0};
    while (::sigtimedwait(&set, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace zolv::platform
