// The natives of zolv.net.ssl.SSLSocket: client TLS over a new TCP
// connection or over a connected socket (an upgrade), through the libssl
// table of TlsLibrary.h. A connection is a handle 1, 2, 3 ... (never reused;
// -1 for a failure) in a process-wide table; one mutex per connection
// serialises its operations. Failures raise "zolv.net.ssl.SSLException" (or
// the qualified UnknownHost/Connect exceptions, "TypeError") and return -1
// or "".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/lib/net/TlsLibrary.h"

extern "C" {
std::int64_t zolv_net_ssl_SSLSocket__connectNative(void *host, std::int64_t port, bool verifyPeer, void *caFile,
                                                    void *caPath, void *certFile, void *keyFile, void *minVersion,
                                                    void *maxVersion, void *serverName);
std::int64_t zolv_net_ssl_SSLSocket__upgradeNative(void *socket, bool verifyPeer, void *caFile, void *caPath,
                                                    void *certFile, void *keyFile, void *minVersion, void *maxVersion,
                                                    void *serverName);
std::int64_t zolv_net_ssl_SSLSocket__sendNative(std::int64_t handle, void *text);
std::int64_t zolv_net_ssl_SSLSocket__sendBytesNative(std::int64_t handle, void *data);
void *zolv_net_ssl_SSLSocket__receiveNative(std::int64_t handle, std::int64_t maxBytes);
std::int64_t zolv_net_ssl_SSLSocket__receiveBytesNative(std::int64_t handle, void *destination, std::int64_t maxBytes);
void *zolv_net_ssl_SSLSocket__readLineNative(std::int64_t handle);
void *zolv_net_ssl_SSLSocket__readAllTextNative(std::int64_t handle);
void zolv_net_ssl_SSLSocket__closeNative(std::int64_t handle);
void *zolv_net_ssl_SSLSocket__protocolNative(std::int64_t handle);
void *zolv_net_ssl_SSLSocket__cipherSuiteNative(std::int64_t handle);
}

namespace zolv::runtime::net {

struct TlsSettings {
  bool verifyPeer = true;
  std::string caFile, caPath, certFile, keyFile, minVersion, maxVersion, serverName;
};

struct TlsConnection;

// TLS set up over a connected OS socket with the api's entry points: the
// connection, or none with the error text (the socket is then closed).
std::shared_ptr<TlsConnection> establishTls(LibsslApi &api, std::int64_t socket, const std::string &host, int port,
                                            const TlsSettings &settings, std::string &error);
// Ends a connection that establishTls made and no table holds.
void endTlsConnection(LibsslApi &api, TlsConnection &connection);

} // namespace zolv::runtime::net
