// BSD sockets for the network natives. Descriptors are opened close-on-exec;
// waits use poll, so descriptors past FD_SETSIZE work.
#include "platform/Sockets.h"

#include "platform/Interrupts.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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

// Waits for the events, at most the time-out (negative: no limit; counted
// down across signals); an interrupt of the calling thread ends the wait.
SocketWait pollFor(int fd, short events, std::int64_t timeoutMillis, std::string &error) {
  pollfd entry{fd, events, 0};
  switch (pollUnlessInterrupted(&entry, 1, timeoutMillis)) {
  case PollOutcome::Ready:
    return SocketWait::Ready;
  case PollOutcome::TimedOut:
    return SocketWait::TimedOut;
  case PollOutcome::Interrupted:
    error = kSocketWaitInterrupted;
    return SocketWait::Interrupted;
  case PollOutcome::Failed:
    break;
  }
  error = socketErrorText(errno);
  return SocketWait::Failed;
}

// A time-out option of the socket in milliseconds; -1 for none.
std::int64_t socketTimeoutMillis(int fd, int option) {
  timeval value{};
  socklen_t size = sizeof value;
  if (::getsockopt(fd, SOL_SOCKET, option, &value, &size) != 0) return -1;
  const std::int64_t millis = static_cast<std::int64_t>(value.tv_sec) * 1000 + value.tv_usec / 1000;
  return millis > 0 ? millis : -1;
}

// The connect runs without blocking, its end waited for by poll, so that an
// interrupt ends the wait (without a time-out the system's own ends it).
bool connectWithTimeout(int fd, const sockaddr *address, socklen_t length, std::int64_t timeoutMillis,
                        std::string &error) {
  if (!setBlocking(fd, false, error)) return false;
  bool connected = ::connect(fd, address, length) == 0;
  if (!connected) {
    if (errno != EINPROGRESS && errno != EALREADY && errno != EWOULDBLOCK && errno != EINTR) {
      error = socketErrorText(errno);
      return false;
    }
    switch (pollFor(fd, POLLOUT, timeoutMillis > 0 ? timeoutMillis : -1, error)) {
    case SocketWait::Ready:
      break;
    case SocketWait::TimedOut:
      error = "Connection timed out";
      return false;
    case SocketWait::Interrupted:
    case SocketWait::Failed:
      return false;
    }
  }
  if (!setBlocking(fd, true, error)) return false;
  if (connected) return true;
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
  // Accepts wait in poll (acceptSocket), where an interrupt can end them.
  if (!setBlocking(fd, false, error)) return ListenFailure::Listen;
  return ListenFailure::None;
}

std::int64_t acceptSocket(std::int64_t listener, std::string &error) {
  const int fd = asDescriptor(listener);
  for (;;) {
    const int accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted >= 0) return accepted;
    // A connection that went away before it was taken is not this caller's failure.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error = socketErrorText(errno);
      return -1;
    }
    // Nothing waits yet: until a connection comes, the listener is closed or
    // an interrupt ends the wait.
    if (pollFor(fd, POLLIN, -1, error) != SocketWait::Ready) return -1;
  }
}

SocketWait waitSocketReadable(std::int64_t socket, std::int64_t timeoutMillis, std::string &error) {
  return pollFor(asDescriptor(socket), POLLIN, timeoutMillis, error);
}

SocketWait waitSocket(std::int64_t socket, bool forWriting, std::int64_t timeoutMillis, std::string &error) {
  return pollFor(asDescriptor(socket), forWriting ? POLLOUT : POLLIN, timeoutMillis, error);
}

std::int64_t socketReceiveTimeoutMillis(std::int64_t socket) {
  return socketTimeoutMillis(asDescriptor(socket), SO_RCVTIMEO);
}

bool setSocketBlocking(std::int64_t socket, bool blocking) {
  std::string error;
  return setBlocking(asDescriptor(socket), blocking, error);
}

std::int64_t receiveSocket(std::int64_t socket, char *buffer, std::size_t size, std::string &error) {
  const int fd = asDescriptor(socket);
  constexpr const char *kTimedOut = "Socket receive timed out";
  // On the thread an interrupt ends, the data is waited for in poll first
  // (within the socket's own receive time-out), so the receive finds it.
  if (interruptCanEndWaitsHere()) {
    switch (pollFor(fd, POLLIN, socketTimeoutMillis(fd, SO_RCVTIMEO), error)) {
    case SocketWait::Ready:
      break;
    case SocketWait::TimedOut:
      error = kTimedOut;
      return -1;
    case SocketWait::Interrupted:
    case SocketWait::Failed:
      return -1;
    }
  }
  for (;;) {
    const ssize_t count = ::recv(fd, buffer, size, 0);
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    error = errno == EAGAIN || errno == EWOULDBLOCK ? kTimedOut : socketErrorText(errno);
    return -1;
  }
}

std::int64_t sendSocket(std::int64_t socket, const char *bytes, std::size_t size, std::string &error) {
  const int fd = asDescriptor(socket);
  // On the thread an interrupt ends, a full send buffer is waited out in poll
  // (within the socket's own send time-out) instead of inside the send.
  const bool interruptible = interruptCanEndWaitsHere();
  const int flags = MSG_NOSIGNAL | (interruptible ? MSG_DONTWAIT : 0);
  std::size_t sent = 0;
  while (sent < size) {
    const std::size_t block = std::min<std::size_t>(size - sent, INT_MAX);
    const ssize_t count = ::send(fd, bytes + sent, block, flags);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && interruptible && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      switch (pollFor(fd, POLLOUT, socketTimeoutMillis(fd, SO_SNDTIMEO), error)) {
      case SocketWait::Ready:
        continue;
      case SocketWait::TimedOut:
        error = socketErrorText(EAGAIN);
        return -1;
      case SocketWait::Interrupted:
      case SocketWait::Failed:
        return -1;
      }
    }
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

void acknowledgeAtOnce(std::int64_t socket) {
  if (socket < 0) return;
  const int on = 1;
  (void)::setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

} // namespace zolv::platform
