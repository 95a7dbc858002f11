// The natives of zolv.net: InetAddress, InetSocketAddress, Socket and
// ServerSocket. A socket is a 64-bit handle: -1 none, 0 and above an OS
// socket, below -999999 an in-process socket or listener (InProcessNetwork.h).
// Failures raise (SocketException and its kin) and return -1, "" or null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
void *zolv_net_InetAddress__resolve(void *host);
void *zolv_net_InetSocketAddress__toString(void *host, std::int64_t port);

std::int64_t zolv_net_Socket__connect(void *host, std::int64_t port);
std::int64_t zolv_net_Socket__connectTimeout(void *host, std::int64_t port, std::int64_t timeoutMillis);
std::int64_t zolv_net_Socket__send(std::int64_t handle, void *text);
std::int64_t zolv_net_Socket__sendBytes(std::int64_t handle, void *data);
void *zolv_net_Socket__receive(std::int64_t handle, std::int64_t maxBytes);
std::int64_t zolv_net_Socket__receiveBytes(std::int64_t handle, void *destination, std::int64_t maxBytes);
void *zolv_net_Socket__receiveAll(std::int64_t handle);
void *zolv_net_Socket__readLineNative(std::int64_t handle);
void zolv_net_Socket__setTimeoutMillis(std::int64_t handle, std::int64_t millis);
void zolv_net_Socket__closeHandle(std::int64_t handle);

std::int64_t zolv_net_ServerSocket__create();
std::int64_t zolv_net_ServerSocket__bindAndListen(std::int64_t handle, void *host, std::int64_t port,
                                                  std::int64_t backlog);
std::int64_t zolv_net_ServerSocket__accept(std::int64_t handle);
void *zolv_net_ServerSocket__acceptWrapped(std::int64_t handle);
void *zolv_net_ServerSocket__wrapAccepted(std::int64_t handle);
void zolv_net_ServerSocket__closeHandle(std::int64_t handle);
}

namespace zolv::platform {
struct SocketConnectResult;
} // namespace zolv::platform

namespace zolv::runtime::net {

// The failures of a connection to a host, with one type and one text each
// whichever of sockets, TLS and HTTP meets them.
inline constexpr const char *kEmptyHostMessage = "Host cannot be empty";
// "Unable to resolve host: " and the host.
std::string unresolvedHostMessage(std::string_view host);
// Raises what connectTcpSocket met: an UnknownHostException for a host that
// does not resolve, else a ConnectException with the last attempt's reason.
void raiseConnectFailure(const platform::SocketConnectResult &result, std::string_view host);

inline bool isInProcessHandle(std::int64_t handle) { return handle < -999999; }

// Hands an OS socket over to TLS: false (nothing changed) when line reading
// left bytes of it unread; otherwise its read state and receive time-out are
// dropped and the descriptor belongs to the caller.
bool detachSocketForTls(std::int64_t handle);

} // namespace zolv::runtime::net
