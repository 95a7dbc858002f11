// TCP sockets of the operating system for the network natives: resolving,
// connecting (optionally bounded in time), IPv4 listening, accepting, waiting
// for data, receiving and sending. A socket is its descriptor as a 64-bit
// number, -1 for none. Failures come back as the system's error text; no call
// raises or changes a signal disposition (sends use MSG_NOSIGNAL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zolv::platform {

// The system's text for an error number.
std::string socketErrorText(int code);

// The first IPv4 or IPv6 address of the host as text; empty when nothing
// resolves.
std::string resolveHostAddress(const std::string &host);

enum class SocketConnectFailure { None, Resolve, Connect };

struct SocketConnectResult {
  std::int64_t socket = -1;
  SocketConnectFailure failure = SocketConnectFailure::None;
  int resolveCode = 0;  // getaddrinfo's code when resolving failed
  std::string error;    // the last attempt's text, "Unable to connect" when none ran
};

// Tries the host's addresses in order; a positive time-out bounds each
// attempt ("Connection timed out").
SocketConnectResult connectTcpSocket(const std::string &host, int port, std::int64_t timeoutMillis);

// A new IPv4 stream socket with address reuse, or -1.
std::int64_t openListeningSocket();

enum class ListenFailure { None, Host, Bind, Listen };

// Binds to the IPv4 address text (empty or "0.0.0.0": any; "localhost":
// 127.0.0.1; names are not resolved) and listens; boundPort is the port the
// socket got.
ListenFailure bindAndListenSocket(std::int64_t socket, const std::string &host, int port, int backlog,
                                  int &boundPort, std::string &error);

// Every wait below (connecting, accepting, waiting for data, receiving and
// sending when the socket's buffers make it wait) ends early, failing with
// kSocketWaitInterrupted as its error text, when an interrupt ends the
// calling thread's waits (Interrupts.h).
inline constexpr const char *kSocketWaitInterrupted = "Interrupted";

// The next connection of a listening socket (one that bindAndListenSocket
// set up: it does not block, the wait is in poll), or -1 with the error text.
std::int64_t acceptSocket(std::int64_t listener, std::string &error);

enum class SocketWait { Ready, TimedOut, Interrupted, Failed };

// Waits until the socket has data, its peer closed or it failed, at most
// timeoutMillis (negative: no limit).
SocketWait waitSocketReadable(std::int64_t socket, std::int64_t timeoutMillis, std::string &error);

// Waits until the socket can be read (or written), at most timeoutMillis
// (negative: no limit).
SocketWait waitSocket(std::int64_t socket, bool forWriting, std::int64_t timeoutMillis, std::string &error);

// The socket's receive time-out (SO_RCVTIMEO) in milliseconds, -1 for none.
std::int64_t socketReceiveTimeoutMillis(std::int64_t socket);

// Makes the socket's calls block, or return at once with EAGAIN.
bool setSocketBlocking(std::int64_t socket, bool blocking);

// One receive of at most size bytes: the count, 0 at end of stream, -1 with
// the error text.
std::int64_t receiveSocket(std::int64_t socket, char *buffer, std::size_t size, std::string &error);

// Sends all bytes (MSG_NOSIGNAL: a closed peer gives "Broken pipe", never a
// signal): the count sent, -1 with the error text.
std::int64_t sendSocket(std::int64_t socket, const char *bytes, std::size_t size, std::string &error);

// The receive and send time-outs of the socket (0: none).
bool setSocketTimeouts(std::int64_t socket, std::uint32_t millis, std::string &error);

// Ends both directions (waking a thread blocked on the socket) without
// releasing the descriptor.
void shutdownSocket(std::int64_t socket);
void closeSocket(std::int64_t socket);

// Makes a connected TCP socket acknowledge what it receives next at once
// (TCP_QUICKACK), not after the delayed-acknowledgement timer: a peer that
// writes its answer in two pieces with Nagle's algorithm on otherwise waits
// about 40 ms between them on a connection that is kept. The kernel falls
// back to delaying by itself, so this is set again after each request.
void acknowledgeAtOnce(std::int64_t socket);

// Blocks SIGPIPE on this thread for its lifetime, then consumes a SIGPIPE
// that the guarded calls raised on the thread before restoring the mask:
// for library calls that write to a socket without MSG_NOSIGNAL.
class PipeSignalBlock {
public:
  PipeSignalBlock();
  ~PipeSignalBlock();
  PipeSignalBlock(const PipeSignalBlock &) = delete;
  PipeSignalBlock &operator=(const PipeSignalBlock &) = delete;

private:
  bool wasBlocked_ = false;
  bool wasPending_ = false;
};

} // namespace zolv::platform
