// Client TLS connections. tlsConnectionTable: handle -> shared connection,
// under a mutex held only to insert, find or remove; an operation keeps its
// own reference and works under the connection's mutex. libssl calls that
// can write run with SIGPIPE blocked on the calling thread (PipeSignalBlock):
// the process's disposition is never changed.
#include "runtime/lib/net/TlsNatives.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Interrupts.h"
#include "platform/Sockets.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/net/NetNatives.h"
#include "runtime/lib/net/StreamText.h"
#include "runtime/core/objects/NativeFields.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime::net {

// One TLS session and what it owns: the socket, the SSL_CTX and the SSL. A null ssl marks it
// closed. There is no destructor that frees them, so dropping the last reference is not enough:
// releaseConnection must run. pending holds decrypted bytes that were read but not yet handed out,
// and every reader serves them before it asks libssl for more.
struct TlsConnection {
  std::mutex mutex;
  LibsslApi *api = nullptr;
  std::int64_t socket = -1;
  void *context = nullptr;
  void *ssl = nullptr;
  std::string host;
  int port = 0;
  std::string pending;
};

namespace tls_natives_detail {

constexpr const char *kNotConnected = "TLS socket is not connected";
constexpr std::size_t kReadStep = 4096;
// The limit for one receive and also for one SSL_write block. It keeps both counts within the int
// that libssl takes.
constexpr std::int64_t kReceiveCap = 1048576;
// These values belong to OpenSSL's ABI and must match its headers. The two "want" codes are the
// ones that runWaitingCall retries; the zero return is the peer's close_notify, which the readers
// treat as the end of the stream.
constexpr int kErrorWantRead = 2, kErrorWantWrite = 3, kErrorZeroReturn = 6;
constexpr int kCtrlSetMinProtocol = 123, kCtrlSetMaxProtocol = 124, kCtrlSetHostName = 55;
constexpr int kFileTypePem = 1;
constexpr long kVerifyOk = 0, kVerifyHostNameMismatch = 62;
constexpr int kNidCommonName = 13, kNidSubjectAltName = 85;
constexpr int kGeneralNameDns = 2, kGeneralNameAddress = 7;
// Limits on what a peer's certificate can add to an error message: eight names of at most 255
// characters.
constexpr std::size_t kShownNames = 8, kLongestShownName = 255;

// Handles count up from 1 and are not reused, so a handle kept after its close finds nothing
// instead of someone else's connection. The natives return -1 for failure, which is never a
// handle.
struct TlsConnectionTable {
  std::mutex mutex;
  std::unordered_map<std::int64_t, std::shared_ptr<TlsConnection>> connections;
  std::atomic<std::int64_t> nextHandle{1};
};

// Never deleted, so a thread that is still in a native during process exit keeps a valid table and
// mutex.
TlsConnectionTable &tlsConnectionTable() {
  static auto *table = new TlsConnectionTable();
  return *table;
}

// Null becomes the empty string, which the settings below read as "not given".
std::string textArgument(const void *text) { return text == nullptr ? std::string() : static_cast<const char *>(text); }

std::string trimmed(const std::string &text) {
  std::size_t start = 0, end = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// Turns "[::1]" into "::1", the form needed for connecting and for the certificate check. A lone
// "[" is too short to be a pair and stays as it is.
std::string withoutBrackets(const std::string &name) {
  return name.size() >= 2 && name.front() == '[' && name.back() == ']' ? name.substr(1, name.size() - 2) : name;
}

// On false, number is left as it was. The last case needs no test of its own, because
// normalizeTlsVersion gives only four versions or "": "TLSv1.2" becomes 0x0303, and what remains
// is 1.3.
bool tlsProtocolVersion(const std::string &text, long &number) {
  const std::string version = normalizeTlsVersion(text);
  if (version.empty()) return false;
  number = version == "1.0" ? 0x0301 : version == "1.1" ? 0x0302 : version == "1.2" ? 0x0303 : 0x0304;
  return true;
}

// Codes other than these three are described by the oldest entry in the thread's error queue. That
// entry belongs to the failed call only because runWaitingCall empties the queue before each
// attempt, so no other libssl call may come between the failure and this text.
std::string tlsErrorText(LibsslApi &api, int code) {
  switch (code) {
  case kErrorWantRead:
    return "TLS operation requires more read data";
  case kErrorWantWrite:
    return "TLS operation requires more write data";
  case kErrorZeroReturn:
    return "TLS connection closed cleanly";
  default:
    return api.errorText();
  }
}

// A name out of the peer's certificate as a message may show it: bytes
// outside printable ASCII become '?', and a long name is cut.
std::string shownName(const unsigned char *bytes, int length) {
  std::string name;
  // The lower bound leaves out the space as well, so "My Host" is shown as "My?Host".
  for (int i = 0; i < length && name.size() < kLongestShownName; ++i)
    name.push_back(bytes[i] > 0x20 && bytes[i] < 0x7f ? static_cast<char>(bytes[i]) : '?');
  return name;
}

// Four bytes give dotted decimal. Sixteen give eight hexadecimal groups, with no "::" shortening,
// so the loopback address reads 0:0:0:0:0:0:0:1. Any other length gives an empty string.
std::string addressText(const unsigned char *bytes, int length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  if (length == 4) {
    for (int i = 0; i < 4; ++i) text += (i == 0 ? "" : ".") + std::to_string(bytes[i]);
  } else if (length == 16) {
    for (int i = 0; i < 16; i += 2) {
      if (i != 0) text += ':';
      // Two bytes form a group, high byte first: 0x0d and 0xb8 give 0x0db8. The loop then skips
      // the leading zero and writes "db8". The last digit is always written, so a zero group
      // becomes "0" and not nothing.
      const unsigned group = static_cast<unsigned>(bytes[i]) << 8 | bytes[i + 1];
      bool started = false;
      for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = (group >> shift) & 0xF;
        if (digit == 0 && !started && shift != 0) continue;
        started = true;
        text += kDigits[digit];
      }
    }
  }
  return text;
}

// The names the peer's certificate is for, as sent in the handshake (the
// chain is there even when verification refused it): its DNS and IP
// alternative names, else its common name. Empty when the library lacks a
// call this needs.
std::vector<std::string> certificateNames(LibsslApi &api, const void *ssl) {
  std::vector<std::string> names;
  if (api.SSL_get_peer_cert_chain == nullptr || api.OPENSSL_sk_num == nullptr || api.OPENSSL_sk_value == nullptr ||
      api.ASN1_STRING_get0_data == nullptr || api.ASN1_STRING_length == nullptr)
    return names;
  // The chain still belongs to the SSL, so it is not freed here and must not be used after
  // SSL_free. On the client side its first entry is the server's own certificate.
  void *chain = api.SSL_get_peer_cert_chain(ssl);
  if (chain == nullptr || api.OPENSSL_sk_num(chain) < 1) return names;
  const void *leaf = api.OPENSSL_sk_value(chain, 0);
  if (leaf == nullptr) return names;
  if (api.X509_get_ext_d2i != nullptr && api.GENERAL_NAMES_free != nullptr) {
    // A GENERAL_NAME is its type, then a pointer to its value.
    struct GeneralName {
      int type;
      const void *value;
    };
    // This call decodes the extension into a new object, so it has to be released with
    // GENERAL_NAMES_free below, after the names were copied out. It is null when the certificate
    // has no such extension.
    if (void *alternatives = api.X509_get_ext_d2i(leaf, kNidSubjectAltName, nullptr, nullptr)) {
      const int count = api.OPENSSL_sk_num(alternatives);
      for (int i = 0; i < count; ++i) {
        const auto *entry = static_cast<const GeneralName *>(api.OPENSSL_sk_value(alternatives, i));
        if (entry == nullptr || entry->value == nullptr) continue;
        const unsigned char *bytes = api.ASN1_STRING_get0_data(entry->value);
        const int length = api.ASN1_STRING_length(entry->value);
        // Entries of other types may pass this check too, but only DNS names and addresses are
        // added below.
        if (bytes == nullptr || length <= 0) continue;
        if (entry->type == kGeneralNameDns) names.push_back(shownName(bytes, length));
        if (entry->type == kGeneralNameAddress) names.push_back(addressText(bytes, length));
      }
      api.GENERAL_NAMES_free(alternatives);
    }
  }
  // The common name is a fallback only: it is read when no alternative name was collected. A
  // missing common name gives a negative length and leaves the list empty.
  if (names.empty() && api.X509_get_subject_name != nullptr && api.X509_NAME_get_text_by_NID != nullptr) {
    char common[256] = {0};
    const int length = api.X509_NAME_get_text_by_NID(api.X509_get_subject_name(leaf), kNidCommonName, common,
                                                     static_cast<int>(sizeof common));
    if (length > 0) names.push_back(shownName(reinterpret_cast<const unsigned char *>(common), length));
  }
  return names;
}

// Why the verifier refused the peer, in its words; a host name that the
// certificate does not carry names the ones it does.
std::string verificationFailure(LibsslApi &api, const void *ssl, long result) {
  std::string reason;
  if (result == kVerifyHostNameMismatch) {
    reason = "host name mismatch";
    const std::vector<std::string> names = certificateNames(api, ssl);
    // With two names the message ends in "host name mismatch: certificate is for a, b". With nine,
    // eight are listed and ", ..." follows. With none, the reason stays "host name mismatch".
    for (std::size_t i = 0; i < names.size() && i < kShownNames; ++i)
      reason += (i == 0 ? ": certificate is for " : ", ") + names[i];
    if (names.size() > kShownNames) reason += ", ...";
  } else if (const char *text = api.X509_verify_cert_error_string == nullptr
                                    ? nullptr
                                    : api.X509_verify_cert_error_string(result)) {
    reason = text;
  } else {
    // Reached when the library lacks the text call or has no text; the number still tells the
    // cases apart.
    reason = "verification error " + std::to_string(result);
  }
  return "TLS certificate verification failed: " + reason;
}

// What the text natives return beside a raised error. Since the end of the stream gives the same
// value, the caller can tell the two apart only by the pending error.
void *emptyText() { return newRuntimeString(std::string_view()); }

// Under the connection's lock: the bytes as text, or (when they cannot be
// one) the empty string after raising, with the bytes put back in front of
// pending, so that receiveBytes still reads them.
void *textOrKept(TlsConnection &connection, std::string_view bytes, StreamTextUnit unit) {
  // bytes must not point into connection.pending, because the insert below changes that string;
  // the callers pass a local copy. Inserting at the front restores the stream order: if 4 of 10
  // pending bytes were taken and refused, they go back before the other 6.
  const std::string fault = streamTextFault("TLS", bytes, unit);
  if (fault.empty()) return newRuntimeString(bytes);
  connection.pending.insert(0, bytes);
  Zolv_raise(raised::SSLException, fault.c_str());
  return emptyText();
}

// The first `length` pending bytes as the line the reader returns (copied
// once, not pinned), or the empty string after raising when they cannot be
// text (they stay pending for receiveBytes).
void *takeLine(TlsConnection &connection, std::size_t length) {
  std::string fault;
  void *line = takeStreamText(connection.pending, length, "TLS", fault);
  // A refused line is still at the front of pending, so reading a line again raises the same error
  // until receiveBytes has taken those bytes. A null line without a fault is the pending
  // OutOfMemoryError and is passed on as it is.
  if (!fault.empty()) {
    Zolv_raise(raised::SSLException, fault.c_str());
    return emptyText();
  }
  return line;
}

// The returned reference keeps the object alive even if a close erases its entry right afterwards.
// The table's lock ends with this function, so nobody waits for a connection's mutex while holding
// it.
std::shared_ptr<TlsConnection> findTlsConnection(std::int64_t handle) {
  TlsConnectionTable &table = tlsConnectionTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.connections.find(handle);
  return found == table.connections.end() ? nullptr : found->second;
}

std::int64_t registerConnection(std::shared_ptr<TlsConnection> connection) {
  TlsConnectionTable &table = tlsConnectionTable();
  const std::int64_t handle = table.nextHandle.fetch_add(1);
  std::lock_guard<std::mutex> lock(table.mutex);
  table.connections.emplace(handle, std::move(connection));
  return handle;
}

// One libssl call that may wait on the socket (a handshake, a read, a
// write): its result, with the class of a failure in code (0 for success).
// On the thread an interrupt ends, the socket does not block during the
// call; each wait the call asks for is done in poll, where an interrupt ends
// it (the call then answers as failed with the wait it wanted) and reads keep
// the socket's own receive time-out.
template <typename Call> int runWaitingCall(LibsslApi &api, void *ssl, std::int64_t socket, Call call, int &code) {
  // One attempt. The queue is emptied first because SSL_get_error also looks at it, and an old
  // entry would turn a plain wait into an error. SSL_get_error must follow the call directly and
  // on the same thread.
  const auto once = [&] {
    api.clearErrors();
    const int result = call();
    code = result > 0 ? 0 : api.SSL_get_error(ssl, result);
    return result;
  };
  // The order matters: the socket is switched to non-blocking only on a thread where an interrupt
  // can end waits. If the switch fails, the call simply runs once on the socket as it is, and a
  // "want" code then goes to the caller as a failure.
  if (socket < 0 || !platform::interruptCanEndWaitsHere() || !platform::setSocketBlocking(socket, false))
    return once();
  // A receive time-out set on a socket has no effect on poll, so its value is read here and given
  // to each wait for reading. Waits for writing pass -1 instead.
  const std::int64_t receiveTimeout = platform::socketReceiveTimeoutMillis(socket);
  int result = once();
  while (code == kErrorWantRead || code == kErrorWantWrite) {
    std::string error;
    const bool forWriting = code == kErrorWantWrite;
    // Leaving the loop keeps the "want" code and the failed result, so a time-out or an interrupt
    // reaches the caller as an unfinished read or write.
    if (platform::waitSocket(socket, forWriting, forWriting ? -1 : receiveTimeout, error) != platform::SocketWait::Ready)
      break;
    // The same call is repeated with the same arguments, which libssl requires for an unfinished
    // SSL_write; the lambda must therefore not change its buffer or size between attempts.
    result = once();
  }
  (void)platform::setSocketBlocking(socket, true);
  return result;
}

// One SSL_read under a blocked SIGPIPE: the count, or <= 0 with the class
// of the failure in code.
int readOnce(TlsConnection &connection, char *buffer, std::size_t size, int &code) {
  LibsslApi &api = *connection.api;
  // A read can also write, for instance to answer a key update, so it needs the signal block as
  // much as SSL_write does.
  platform::PipeSignalBlock noPipeSignal;
  return runWaitingCall(
      api, connection.ssl, connection.socket,
      [&] { return api.SSL_read(connection.ssl, buffer, static_cast<int>(size)); }, code);
}

// What an operation does when its handle is unknown or its connection closed.
enum class WhenClosed { Raise, Quiet };

// The connection of a handle, taken for one operation: found in the table
// and locked until the operation ends. False (after raising "TLS socket is
// not connected", unless quiet) when the handle is unknown or the connection
// is closed.
class HeldConnection {
public:
  explicit HeldConnection(std::int64_t handle, WhenClosed whenClosed = WhenClosed::Raise)
      : connection_(findTlsConnection(handle)) {
    // The wait for another operation happens here, with the table already unlocked, so a long read
    // on one connection does not hold up the others.
    if (connection_) lock_ = std::unique_lock<std::mutex>(connection_->mutex);
    // ssl is tested only after the lock is held: a close may have released the connection while
    // this thread was waiting for the mutex.
    open_ = connection_ && connection_->ssl != nullptr;
    if (!open_ && whenClosed == WhenClosed::Raise) Zolv_raise(raised::SSLException, kNotConnected);
  }
  explicit operator bool() const { return open_; }
  TlsConnection &operator*() const { return *connection_; }
  TlsConnection *operator->() const { return connection_.get(); }

private:
  // The order of these members matters. They are destroyed in reverse, so lock_ releases the mutex
  // before connection_ drops what may be the last reference to the object that contains it.
  std::shared_ptr<TlsConnection> connection_;
  std::unique_lock<std::mutex> lock_;
  bool open_ = false;
};

// Whether the handle names a connection, without waiting for its lock (a
// write of nothing); false after raising when it does not.
bool knownConnection(std::int64_t handle) {
  // Being in the table is enough here, because closeNative erases the entry before it releases the
  // connection.
  if (findTlsConnection(handle)) return true;
  Zolv_raise(raised::SSLException, kNotConnected);
  return false;
}

// libssl for a native that opens a connection: null after raising the load error.
LibsslApi *loadedLibssl() {
  LibsslApi &api = libsslApi();
  std::string error;
  if (api.load(error)) return &api;
  Zolv_raise(raised::SSLException, error.c_str());
  return nullptr;
}

// A connection that establishTls made, entered into the table: its handle,
// or -1 after raising the error that establishTls gave instead.
std::int64_t registeredOrRaised(std::shared_ptr<TlsConnection> connection, const std::string &error) {
  // There is nothing to release on this path: establishTls has already closed the socket.
  if (!connection) {
    Zolv_raise(raised::SSLException, error.c_str());
    return -1;
  }
  return registerConnection(std::move(connection));
}

// Sends everything or fails. The connection stays held for the whole loop, so the blocks of two
// writers do not mix. 2500000 bytes go out as 1048576, 1048576 and 402848. After a failure the
// result is -1 even if earlier blocks were sent. Callers answer empty input themselves and do not
// come here with it.
std::int64_t writeAll(std::int64_t handle, const char *bytes, std::size_t size) {
  HeldConnection connection(handle);
  if (!connection) return -1;
  LibsslApi &api = *connection->api;
  std::size_t written = 0;
  platform::PipeSignalBlock noPipeSignal;
  while (written < size) {
    const int block = static_cast<int>(std::min<std::size_t>(size - written, kReceiveCap));
    int code = 0;
    const int count = runWaitingCall(
        api, connection->ssl, connection->socket,
        [&] { return api.SSL_write(connection->ssl, bytes + written, block); }, code);
    if (count <= 0) {
      Zolv_raise(raised::SSLException, tlsErrorText(api, code).c_str());
      return -1;
    }
    // Advances by what libssl accepted, not by the block size, so a shorter count is continued
    // from the right byte.
    written += static_cast<std::size_t>(count);
  }
  return static_cast<std::int64_t>(written);
}

// The caller holds the connection's mutex, or is its only user. The close_notify needs both the
// SSL and an open socket, so it goes first. SSL_set_fd does not make the SSL own the descriptor,
// which is why it is closed separately.
void releaseConnection(LibsslApi &api, TlsConnection &connection, bool sendCloseNotify) {
  if (connection.ssl != nullptr) {
    if (sendCloseNotify) {
      platform::PipeSignalBlock noPipeSignal;
      (void)api.SSL_shutdown(connection.ssl);
    }
    api.SSL_free(connection.ssl);
  }
  if (connection.context != nullptr) api.SSL_CTX_free(connection.context);
  if (connection.socket != -1) platform::closeSocket(connection.socket);
  // Cleared fields make a second release do nothing, and the null ssl tells an operation still
  // waiting for the mutex that the connection is gone.
  connection.ssl = nullptr;
  connection.context = nullptr;
  connection.socket = -1;
}

TlsSettings settingsOf(bool verifyPeer, void *caFile, void *caPath, void *certFile, void *keyFile, void *minVersion,
                       void *maxVersion, void *serverName) {
  // The values are given by position, so this list must keep the order of the fields in
  // TlsSettings.
  return TlsSettings{verifyPeer,
                     textArgument(caFile),
                     textArgument(caPath),
                     textArgument(certFile),
                     textArgument(keyFile),
                     textArgument(minVersion),
                     textArgument(maxVersion),
                     textArgument(serverName)};
}

} // namespace tls_natives_detail

// Takes over the socket at the call: on success the connection owns it, on failure it is closed
// here and error says why. The context is fully set up before SSL_new, because a new SSL takes its
// settings from the context at that moment; the server name goes on the SSL before the handshake.
std::shared_ptr<TlsConnection> establishTls(LibsslApi &api, std::int64_t socket, const std::string &host, int port,
                                            const TlsSettings &settings, std::string &error) {
  namespace d = tls_natives_detail;
  void *context = nullptr;
  void *ssl = nullptr;
  // Usable at any step, since ssl and context are null until they are made. The message is built
  // as the argument, before anything is freed, so it may still read from ssl.
  auto fail = [&](std::string text) -> std::shared_ptr<TlsConnection> {
    if (ssl != nullptr) api.SSL_free(ssl);
    if (context != nullptr) api.SSL_CTX_free(context);
    if (socket != -1) platform::closeSocket(socket);
    error = std::move(text);
    return nullptr;
  };
  // Each failure below reports its own error, never one an earlier call left.
  api.clearErrors();
  context = api.SSL_CTX_new(api.TLS_client_method());
  if (context == nullptr) return fail(api.errorText());
  // Zero means that no limit was given, and the library's own limit then stays. An unknown
  // spelling is an error rather than being ignored, so a mistyped minimum cannot quietly allow
  // older versions.
  long minimum = 0, maximum = 0;
  if (!settings.minVersion.empty() && !d::tlsProtocolVersion(settings.minVersion, minimum)) {
    return fail("Unsupported minimum TLS version");
  }
  if (!settings.maxVersion.empty() && !d::tlsProtocolVersion(settings.maxVersion, maximum)) {
    return fail("Unsupported maximum TLS version");
  }
  if (minimum != 0 && api.SSL_CTX_ctrl(context, d::kCtrlSetMinProtocol, minimum, nullptr) != 1) {
    return fail(api.errorText());
  }
  if (maximum != 0 && api.SSL_CTX_ctrl(context, d::kCtrlSetMaxProtocol, maximum, nullptr) != 1) {
    return fail(api.errorText());
  }
  // With 1 the handshake itself fails on a refused certificate; with 0 it goes on whatever the
  // certificate is.
  api.SSL_CTX_set_verify(context, settings.verifyPeer ? 1 : 0, nullptr);
  if (settings.verifyPeer) {
    // The system's default locations are used only when neither a file nor a directory is given.
    // Naming either one replaces the defaults instead of adding to them.
    const int loaded = settings.caFile.empty() && settings.caPath.empty()
                           ? api.SSL_CTX_set_default_verify_paths(context)
                           : api.SSL_CTX_load_verify_locations(context,
                                                               settings.caFile.empty() ? nullptr : settings.caFile.c_str(),
                                                               settings.caPath.empty() ? nullptr : settings.caPath.c_str());
    if (loaded != 1) return fail(api.errorText());
  }
  if (!settings.certFile.empty() &&
      api.SSL_CTX_use_certificate_file(context, settings.certFile.c_str(), d::kFileTypePem) != 1) {
    return fail(api.errorText());
  }
  if (!settings.keyFile.empty() &&
      api.SSL_CTX_use_PrivateKey_file(context, settings.keyFile.c_str(), d::kFileTypePem) != 1) {
    return fail(api.errorText());
  }
  // Runs when either file is given, so a certificate without its key, or a key without its
  // certificate, fails here and not during the handshake.
  if ((!settings.certFile.empty() || !settings.keyFile.empty()) && api.SSL_CTX_check_private_key(context) != 1) {
    return fail(api.errorText());
  }
  ssl = api.SSL_new(context);
  if (ssl == nullptr) return fail(api.errorText());
  if (api.SSL_set_fd(ssl, static_cast<int>(socket)) != 1) return fail(api.errorText());
  // An explicit server name wins over the host, and the brackets of an IPv6 literal are removed
  // from either. The result serves both as the name sent to the server and as the name the
  // certificate must carry.
  std::string name = d::trimmed(settings.serverName);
  if (name.empty()) name = host;
  name = d::withoutBrackets(name);
  // Without a name, verification could only show that some trusted authority signed the
  // certificate, not that it belongs to this server. The same holds when the library cannot check
  // names, so both cases end the attempt.
  if (settings.verifyPeer && name.empty()) return fail("TLS peer verification requires a server name");
  if (settings.verifyPeer && api.SSL_set1_host == nullptr) {
    return fail("TLS hostname verification is unavailable in the loaded OpenSSL library");
  }
  if (!name.empty()) {
    // The name is sent even when the peer is not verified, because a server with several hosts may
    // choose its certificate by it.
    if (api.SSL_ctrl(ssl, d::kCtrlSetHostName, 0, const_cast<char *>(name.c_str())) != 1) return fail(api.errorText());
    if (settings.verifyPeer && api.SSL_set1_host(ssl, name.c_str()) != 1) return fail(api.errorText());
  }
  {
    platform::PipeSignalBlock noPipeSignal;
    int code = 0;
    const int result = d::runWaitingCall(api, ssl, socket, [&] { return api.SSL_connect(ssl); }, code);
    if (result != 1) {
      // A refused peer: the verifier's reason, not the handshake's summary.
      const long verified = settings.verifyPeer ? api.SSL_get_verify_result(ssl) : d::kVerifyOk;
      const std::string text = verified != d::kVerifyOk ? d::verificationFailure(api, ssl, verified)
                                                        : d::tlsErrorText(api, code);
      // The text is complete by now; what the handshake left in the queue must not be taken for
      // the error of a later call on this thread.
      api.clearErrors();
      return fail(text);
    }
  }
  if (settings.verifyPeer) {
    // A completed handshake is not taken as proof: the verifier's stored result must be good as
    // well.
    if (const long verified = api.SSL_get_verify_result(ssl); verified != d::kVerifyOk)
      return fail(d::verificationFailure(api, ssl, verified));
  }
  // Until the function returns, the local variables still own everything. If copying the host
  // throws, the half-filled TlsConnection frees nothing itself, so fail releases each resource
  // exactly once.
  try {
    auto connection = std::make_shared<TlsConnection>();
    connection->api = &api;
    connection->socket = socket;
    connection->context = context;
    connection->ssl = ssl;
    connection->host = host;
    connection->port = port;
    return connection;
  } catch (const std::bad_alloc &) {
    return fail("Out of memory");
  }
}

// Waits for a running operation to finish, unlike closeNative, which wakes it. The table is not
// touched.
void endTlsConnection(LibsslApi &api, TlsConnection &connection) {
  std::lock_guard<std::mutex> lock(connection.mutex);
  tls_natives_detail::releaseConnection(api, connection, true);
}

} // namespace zolv::runtime::net

namespace ztls = zolv::runtime::net::tls_natives_detail;
using zolv::runtime::newRuntimeString;
namespace zrn = zolv::runtime::net;

extern "C" {

std::int64_t zolv_net_ssl_SSLSocket__connectNative(void *host, std::int64_t port, bool verifyPeer, void *caFile,
                                                    void *caPath, void *certFile, void *keyFile, void *minVersion,
                                                    void *maxVersion, void *serverName) {
  // Loading comes before connecting, so a missing library is reported without a socket having been
  // opened.
  zrn::LibsslApi *api = ztls::loadedLibssl();
  if (api == nullptr) return -1;
  const std::string name = ztls::trimmed(ztls::textArgument(host));
  if (name.empty()) {
    Zolv_raise(raised::UnknownHostException, zrn::kEmptyHostMessage);
    return -1;
  }
  if (port < 1 || port > 65535) {
    Zolv_raise(raised::ConnectException, "Port must be in 1..65535");
    return -1;
  }
  // Only the address to connect to loses its brackets here; the failure message keeps the name as
  // it was given, and establishTls strips it again for its own use.
  const zolv::platform::SocketConnectResult tcp =
      zolv::platform::connectTcpSocket(ztls::withoutBrackets(name), static_cast<int>(port), 0);
  if (tcp.failure != zolv::platform::SocketConnectFailure::None) {
    zrn::raiseConnectFailure(tcp, name);
    return -1;
  }
  std::string error;
  std::shared_ptr<zrn::TlsConnection> connection =
      zrn::establishTls(*api, tcp.socket, name, static_cast<int>(port),
                        ztls::settingsOf(verifyPeer, caFile, caPath, certFile, keyFile, minVersion, maxVersion, serverName),
                        error);
  return ztls::registeredOrRaised(std::move(connection), error);
}

std::int64_t zolv_net_ssl_SSLSocket__upgradeNative(void *socket, bool verifyPeer, void *caFile, void *caPath,
                                                    void *certFile, void *keyFile, void *minVersion, void *maxVersion,
                                                    void *serverName) {
  if (socket == nullptr) {
    Zolv_raise(raised::SSLException, "TCP socket is required");
    return -1;
  }
  // The library is loaded before the socket is detached, so a failed load leaves the TCP
  // connection with its object.
  zrn::LibsslApi *api = ztls::loadedLibssl();
  if (api == nullptr) return -1;
  const std::int64_t handle = zolv::runtime::nf::readInt<zolv::runtime::NativeField::NetHandle>(socket);
  if (handle < 0) {
    Zolv_raise(raised::SSLException, "TCP socket is not connected");
    return -1;
  }
  // libssl reads from the descriptor itself, so bytes already sitting in the TCP reader's buffer
  // would never reach the handshake. That is why unread data stops the upgrade.
  if (!zrn::detachSocketForTls(handle)) {
    Zolv_raise(raised::SSLException, "Cannot upgrade a TCP socket with unread buffered data");
    return -1;
  }
  // From here on the descriptor belongs to TLS.
  zolv::runtime::nf::writeInt<zolv::runtime::NativeField::NetHandle>(socket, -1);
  // The TCP object now holds -1 and can no longer use or close the descriptor. This is final even
  // if the handshake fails, because establishTls then closes it.
  const zrn::TlsSettings settings =
      ztls::settingsOf(verifyPeer, caFile, caPath, certFile, keyFile, minVersion, maxVersion, serverName);
  std::string error;
  // No host name is known here, so the server name stands in for it and the port is 0. A verifying
  // upgrade without a server name therefore fails.
  std::shared_ptr<zrn::TlsConnection> connection =
      zrn::establishTls(*api, handle, ztls::trimmed(settings.serverName), 0, settings, error);
  return ztls::registeredOrRaised(std::move(connection), error);
}

std::int64_t zolv_net_ssl_SSLSocket__sendNative(std::int64_t handle, void *text) {
  const char *bytes = text == nullptr ? "" : static_cast<const char *>(text);
  // The length ends at the first NUL byte; data that may contain one has to go through
  // sendBytesNative.
  const std::size_t size = std::strlen(bytes);
  if (size == 0) {
    // Nothing to write; an unknown handle still says so.
    return ztls::knownConnection(handle) ? 0 : -1;
  }
  return ztls::writeAll(handle, bytes, size);
}

std::int64_t zolv_net_ssl_SSLSocket__sendBytesNative(std::int64_t handle, void *data) {
  std::vector<unsigned char> bytes;
  std::string error;
  // The array is copied before the connection is looked up, so a wrong argument raises TypeError
  // even on a closed handle, and the write works on its own copy.
  if (!zolv::runtime::copyByteArrayToVector(data, bytes, error)) {
    Zolv_raise(raised::TypeError, error.empty() ? "Expected Byte[]" : error.c_str());
    return -1;
  }
  if (bytes.empty()) return ztls::knownConnection(handle) ? 0 : -1;
  return ztls::writeAll(handle, reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

void *zolv_net_ssl_SSLSocket__receiveNative(std::int64_t handle, std::int64_t maxBytes) {
  ztls::HeldConnection connection(handle);
  if (!connection) return ztls::emptyText();
  // Zero and negative sizes mean 4096, and larger ones are cut to the cap: a request for 2000000
  // allocates 1048576.
  const std::size_t count = static_cast<std::size_t>(maxBytes <= 0 ? 4096 : std::min(maxBytes, ztls::kReceiveCap));
  // Pending bytes are handed out without touching the socket, so the call does not block while
  // there are some, even if they are fewer than asked for.
  if (!connection->pending.empty()) {
    const std::size_t n = std::min(connection->pending.size(), count);
    std::string taken = connection->pending.substr(0, n);
    connection->pending.erase(0, n);
    return ztls::textOrKept(*connection, taken, zrn::StreamTextUnit::Block);
  }
  std::string buffer(count, '\0');
  int code = 0;
  const int got = ztls::readOnce(*connection, buffer.data(), buffer.size(), code);
  if (got > 0) {
    return ztls::textOrKept(*connection, std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                            zrn::StreamTextUnit::Block);
  }
  // The peer's close_notify is a normal end and gives the empty string without an error; every
  // other failure raises.
  if (code != ztls::kErrorZeroReturn) Zolv_raise(raised::SSLException, ztls::tlsErrorText(*connection->api, code).c_str());
  return ztls::emptyText();
}

std::int64_t zolv_net_ssl_SSLSocket__receiveBytesNative(std::int64_t handle, void *destination, std::int64_t maxBytes) {
  ztls::HeldConnection connection(handle);
  if (!connection) return -1;
  if (destination == nullptr) {
    Zolv_raise(raised::TypeError, "Destination Byte[] cannot be null");
    return -1;
  }
  const std::size_t count = static_cast<std::size_t>(maxBytes <= 0 ? 4096 : std::min(maxBytes, ztls::kReceiveCap));
  std::string error;
  if (!connection->pending.empty()) {
    const std::size_t n = std::min(connection->pending.size(), count);
    // Copied first and erased afterwards, so a destination that cannot take the bytes leaves them
    // pending for the next call.
    if (!zolv::runtime::copyBytesIntoByteArray(
            destination, reinterpret_cast<const unsigned char *>(connection->pending.data()), n, error)) {
      Zolv_raise(raised::TypeError, error.empty() ? "Expected Byte[]" : error.c_str());
      return -1;
    }
    connection->pending.erase(0, n);
    return static_cast<std::int64_t>(n);
  }
  std::vector<char> buffer(count);
  int code = 0;
  const int got = ztls::readOnce(*connection, buffer.data(), buffer.size(), code);
  if (got <= 0) {
    // Zero is the end of the stream and -1 a raised error, so the caller can tell them apart by
    // the value alone.
    if (code == ztls::kErrorZeroReturn) return 0;
    Zolv_raise(raised::SSLException, ztls::tlsErrorText(*connection->api, code).c_str());
    return -1;
  }
  if (!zolv::runtime::copyBytesIntoByteArray(destination, reinterpret_cast<const unsigned char *>(buffer.data()),
                                             static_cast<std::uint64_t>(got), error)) {
    Zolv_raise(raised::TypeError, error.empty() ? "Expected Byte[]" : error.c_str());
    return -1;
  }
  return got;
}

void *zolv_net_ssl_SSLSocket__readLineNative(std::int64_t handle) {
  ztls::HeldConnection connection(handle);
  if (!connection) return ztls::emptyText();
  char buffer[ztls::kReadStep];
  // Bytes of pending already searched for the line end.
  std::size_t searched = 0;
  // Each round looks only at new bytes. With "ab" pending, searched becomes 2; reading "c\nd"
  // makes it "abc\nd", the newline is found at 3, and four bytes are returned with the newline
  // included. The "d" stays for the next reader.
  for (;;) {
    const std::size_t newline = connection->pending.find('\n', searched);
    if (newline != std::string::npos) return ztls::takeLine(*connection, newline + 1);
    searched = connection->pending.size();
    int code = 0;
    const int got = ztls::readOnce(*connection, buffer, sizeof buffer, code);
    if (got > 0) {
      connection->pending.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    // At the end of the stream the rest counts as a last line without a newline. If nothing is
    // pending, the result is the empty string.
    if (code == ztls::kErrorZeroReturn) return ztls::takeLine(*connection, connection->pending.size());
    // What was read before the failure stays in pending, so a later read can still get it.
    Zolv_raise(raised::SSLException, ztls::tlsErrorText(*connection->api, code).c_str());
    return ztls::emptyText();
  }
}

void *zolv_net_ssl_SSLSocket__readAllTextNative(std::int64_t handle) {
  ztls::HeldConnection connection(handle);
  if (!connection) return ztls::emptyText();
  std::string all = std::move(connection->pending);
  // A moved-from string has an unspecified value, so it is cleared explicitly; textOrKept may
  // later put the bytes back into it.
  connection->pending.clear();
  char buffer[ztls::kReadStep];
  for (;;) {
    int code = 0;
    const int got = ztls::readOnce(*connection, buffer, sizeof buffer, code);
    if (got > 0) {
      all.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    // Only the peer's close_notify ends the text: a cut connection is no
    // complete text.
    if (code == ztls::kErrorZeroReturn) return ztls::textOrKept(*connection, all, zrn::StreamTextUnit::Whole);
    Zolv_raise(raised::SSLException, ztls::tlsErrorText(*connection->api, code).c_str());
    return ztls::emptyText();
  }
}

void zolv_net_ssl_SSLSocket__closeNative(std::int64_t handle) {
  std::shared_ptr<zrn::TlsConnection> connection;
  {
    ztls::TlsConnectionTable &table = ztls::tlsConnectionTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.connections.find(handle);
    // An unknown handle is ignored, so closing twice does nothing.
    if (found == table.connections.end()) return;
    // Taking the entry out first means that no new operation can find the connection while it is
    // being closed.
    connection = std::move(found->second);
    table.connections.erase(found);
  }
  std::unique_lock<std::mutex> lock(connection->mutex, std::try_to_lock);
  if (lock.owns_lock()) {
    // Nobody is using it: a clean close, close_notify included.
    ztls::releaseConnection(*connection->api, *connection, true);
    return;
  }
  // An operation is blocked on it: ending the socket wakes it; the TLS
  // state goes once it has returned.
  if (connection->socket != -1) zolv::platform::shutdownSocket(connection->socket);
  lock.lock();
  // No close_notify this time, since the socket has already been shut down.
  ztls::releaseConnection(*connection->api, *connection, false);
}

void *zolv_net_ssl_SSLSocket__protocolNative(std::int64_t handle) {
  // Quiet lets a closed connection answer with an empty string. The query still takes the
  // connection's mutex, so it waits while a read or write is running.
  ztls::HeldConnection connection(handle, ztls::WhenClosed::Quiet);
  if (!connection) return ztls::emptyText();
  const char *version = connection->api->SSL_get_version(connection->ssl);
  return newRuntimeString(std::string_view(version == nullptr ? "" : version));
}

void *zolv_net_ssl_SSLSocket__cipherSuiteNative(std::int64_t handle) {
  ztls::HeldConnection connection(handle, ztls::WhenClosed::Quiet);
  if (!connection) return ztls::emptyText();
  const void *cipher = connection->api->SSL_get_current_cipher(connection->ssl);
  // No cipher is in use before one is negotiated, so null is tested here, and again below, where a
  // string_view cannot be made from a null pointer.
  const char *name = cipher == nullptr ? nullptr : connection->api->SSL_CIPHER_get_name(cipher);
  return newRuntimeString(std::string_view(name == nullptr ? "" : name));
}

} // extern "C"
