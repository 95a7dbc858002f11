// TLS clients against `openssl s_server` and python3 `ssl` peers with the
// test PKI: trusted and untrusted peers, names, client certificates,
// protocol bounds, a peer cut mid-stream, a close that wakes a reader, a
// write to a gone peer (no SIGPIPE), upgrades of plain sockets, and the
// libssl loader through stand-in loaders.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/SharedLibrary.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/net/NetNatives.h"
#include "runtime/lib/net/TlsNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"
#include "tests/unit/runtime/lib/net/SentBytes.h"
#include "tests/unit/runtime/lib/net/TlsPeer.h"

namespace zolv::runtime::testing {
namespace {

// Path of a file in the test PKI directory. Certificates and keys are named by their stem, so
// "leaf" stands for the pair leaf.pem and leaf.key.
std::string pki(const std::string &name) { return std::string(ZOLV_TEST_PKI) + "/" + name; }

// Null becomes "<null>", which keeps a null answer apart from the empty text that the failing
// reads below are expected to give.
std::string tlsText(void *value) { return value == nullptr ? "<null>" : static_cast<const char *>(value); }

// Words of an s_server command that presents the named leaf. "{port}" stays a placeholder here,
// and the peer's port() tells a test where to connect. The extra words go last, so a test adds
// only what its server needs. The stem picks certificate and key together, as s_server needs a
// matching pair.
std::vector<std::string> server(const std::vector<std::string> &extra, const std::string &leaf = "leaf") {
  std::vector<std::string> words = {ZOLV_TEST_OPENSSL, "s_server", "-quiet", "-accept", "127.0.0.1:{port}",
                                    "-cert", pki(leaf + ".pem"), "-key", pki(leaf + ".key")};
  words.insert(words.end(), extra.begin(), extra.end());
  return words;
}

// The defaults describe a connection that succeeds against the plain "leaf" server: verified, by
// the name localhost, under the test CA. A test changes only the field it is about, so a refusal
// can be put down to that field. Empty strings mean the setting is not given.
struct Options {
  std::string host = "localhost";
  bool verify = true;
  std::string caFile = pki("ca.pem"), certFile, keyFile, minVersion, maxVersion, serverName;
};

Options hostOnly(const std::string &host) {
  Options options;
  options.host = host;
  return options;
}

// Answers a handle above 0, or -1 with an error left raised. Nothing is checked here, since many
// callers expect the failure: they read it with takeError before the next native call whose error
// they want to tell apart. The fixed empty text after the CA file is a setting these tests do not
// use.
std::int64_t connectTls(int port, const Options &o) {
  return zolv_net_ssl_SSLSocket__connectNative(text(o.host.c_str()), port, o.verify, text(o.caFile.c_str()), text(""),
                                               text(o.certFile.c_str()), text(o.keyFile.c_str()),
                                               text(o.minVersion.c_str()), text(o.maxVersion.c_str()),
                                               text(o.serverName.c_str()));
}

// The status line of the -www page, or the error the exchange raised.
std::string fetchStatus(std::int64_t handle) {
  // The count sent is not looked at: if the send fails, its error is still there for the takeError
  // after the read. The empty line ends the request, without which the server would go on waiting
  // for headers.
  zolv_net_ssl_SSLSocket__sendNative(handle, text("GET / HTTP/1.0\r\n\r\n"));
  const std::string line = tlsText(zolv_net_ssl_SSLSocket__readLineNative(handle));
  const std::string error = takeError();
  // The error goes first because a failed read answers an empty line, which would hide the cause
  // in a failed comparison.
  return error.empty() ? line : error;
}

// Why `openssl s_client` refuses the peer under the same trust and name: the
// text of its "verify error:num=N:TEXT" line.
std::string verifierReason(int port, const std::string &caFile, const std::string &name) {
  // popen runs the line through a shell, which makes the redirections work: the empty input lets
  // s_client end after the handshake instead of waiting for typing, and 2>&1 brings its error
  // output into the pipe. The timeout bounds a run against a peer that never answers.
  const std::string command = "timeout 60 " + std::string(ZOLV_TEST_OPENSSL) + " s_client -brief -connect 127.0.0.1:" +
                              std::to_string(port) + " -CAfile " + caFile + " -verify_hostname " + name +
                              " -verify_return_error < /dev/null 2>&1";
  std::string output;
  if (FILE *pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    // fread answers 0 at the end of the output, which ends the loop. The length is passed to
    // append because the buffer has no terminator.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
  }
  const std::size_t line = output.find("verify error:num=");
  // The whole output goes into the answer, so that the caller's comparison fails and shows what
  // s_client said instead.
  if (line == std::string::npos) return "<no verify error in: " + output + ">";
  // 17 is the length of "verify error:num=", so the search starts at the number and finds the
  // colon after it. With the line "verify error:num=20:unable to get local issuer certificate" at
  // offset 0, that colon is at 19 and the text starts at 20.
  const std::size_t start = output.find(':', line + 17) + 1;
  // If no newline follows, find gives npos and the count becomes huge, which substr cuts to the
  // end of the output.
  return output.substr(start, output.find('\n', start) - start);
}

// Each row makes one connection. A row that connects must also carry a request and report its
// protocol and cipher, and one that is refused must give -1 and the exact reason. The four servers
// differ only in the certificate they present.
TEST(TlsNatives, PeersTrustedOrNotByCertificateAndName) {
  CommandPeer trusted(server({"-www"}));
  CommandPeer selfSigned(server({"-www"}, "self"));
  CommandPeer expired(server({"-www"}, "expired"));
  CommandPeer other(server({"-www"}, "other"));
  struct Case {
    const char *what;
    int port;
    Options options;
    bool connects;
    // The refusal's reason; empty: the one openssl s_client reports.
    std::string reason;
  };
  Options foreign;
  foreign.caFile = pki("foreign-ca.pem");
  Options byAddress;
  // The leaf is issued for this address as well as for localhost, as the mismatch text in the rows
  // below shows, so verification by address must pass.
  byAddress.host = "127.0.0.1";
  Options wrongName;
  // The host stays localhost, so the TCP connection is made as usual and only the name checked
  // against the certificate changes.
  wrongName.serverName = "wrong.example";
  Options unverified;
  unverified.verify = false;
  // Two faults at once: this goes to the self-signed peer with a name its certificate is not
  // expected to carry. With verification off neither may stop the connection.
  unverified.serverName = "wrong.example";
  // Name mismatches carry their text here because the expected message lists the names in the
  // certificate. For the other refusals the empty reason makes the test ask s_client, so the
  // expectation follows the wording of the OpenSSL in use.
  const Case cases[] = {
      {"the CA file", trusted.port(), Options{}, true, ""},
      {"an address in the certificate", trusted.port(), byAddress, true, ""},
      {"a foreign CA", trusted.port(), foreign, false, ""},
      {"a wrong server name", trusted.port(), wrongName, false,
       "host name mismatch: certificate is for localhost, 127.0.0.1"},
      {"a certificate for another host", other.port(), Options{}, false,
       "host name mismatch: certificate is for other.example"},
      {"a self-signed leaf", selfSigned.port(), Options{}, false, ""},
      {"an expired leaf", expired.port(), Options{}, false, ""},
      {"no verification", selfSigned.port(), unverified, true, ""},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.what);
    const std::int64_t handle = connectTls(row.port, row.options);
    // Taken before anything else is called on the handle, so that an error from the connect is not
    // mistaken for one from the exchange below.
    const std::string error = takeError();
    if (row.connects) {
      EXPECT_GT(handle, 0);
      EXPECT_EQ(error, "");
      EXPECT_EQ(fetchStatus(handle), "HTTP/1.0 200 ok\r\n");
      EXPECT_EQ(tlsText(zolv_net_ssl_SSLSocket__protocolNative(handle)), "TLSv1.3");
      EXPECT_NE(tlsText(zolv_net_ssl_SSLSocket__cipherSuiteNative(handle)), "");
      zolv_net_ssl_SSLSocket__closeNative(handle);
    } else {
      // The host is passed as the name to verify. That holds because the refused rows without a
      // reason of their own leave serverName empty; a new row that sets serverName needs its
      // reason written out, or this line must pass that name.
      const std::string reason =
          row.reason.empty() ? verifierReason(row.port, row.options.caFile, row.options.host) : row.reason;
      EXPECT_EQ(handle, -1);
      EXPECT_EQ(error, "zolv.net.ssl.SSLException: TLS certificate verification failed: " + reason);
    }
  }
}

// One server demands a client certificate, one takes any protocol and one speaks only TLS 1.3.
// Where the text of a refusal may vary with the library or the stage that failed, only the
// exception type at its start is compared.
TEST(TlsNatives, ClientCertificatesAndProtocolBounds) {
  // With the capital -Verify the server insists on a client certificate; the lower-case form would
  // only ask for one. The CA file is what it checks that certificate against.
  CommandPeer demanding(server({"-www", "-Verify", "1", "-CAfile", pki("ca.pem")}));
  Options withCertificate;
  withCertificate.certFile = pki("client.pem");
  withCertificate.keyFile = pki("client.key");
  std::int64_t handle = connectTls(demanding.port(), withCertificate);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(fetchStatus(handle), "HTTP/1.0 200 ok\r\n");
  zolv_net_ssl_SSLSocket__closeNative(handle);
  // Without one the server refuses: at the handshake, or (TLS 1.3) at the
  // first exchange after it.
  handle = connectTls(demanding.port(), Options{});
  // A handle of -1 means the refusal is already raised. Otherwise the handshake seemed to succeed
  // on this side, and fetchStatus brings the refusal out with its first request. Both paths end in
  // one text to compare.
  const std::string refused = handle == -1 ? takeError() : fetchStatus(handle);
  EXPECT_EQ(refused.rfind("zolv.net.ssl.SSLException: ", 0), 0u) << refused;
  zolv_net_ssl_SSLSocket__closeNative(handle);
  // A key that is not the certificate's.
  Options mismatched = withCertificate;
  // A valid key, but the server's: the refusal comes from the pair not matching, not from a file
  // that is missing or cannot be read.
  mismatched.keyFile = pki("leaf.key");
  EXPECT_EQ(connectTls(demanding.port(), mismatched), -1);
  EXPECT_EQ(takeError().rfind("zolv.net.ssl.SSLException: ", 0), 0u);

  CommandPeer any(server({"-www"}));
  Options upToTwelve;
  // The white space is part of the test: it must be trimmed before the version is understood. The
  // server sets no bound, so the two sides must settle on the client's maximum, 1.2.
  upToTwelve.maxVersion = " TLSv1.2\n";
  handle = connectTls(any.port(), upToTwelve);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(tlsText(zolv_net_ssl_SSLSocket__protocolNative(handle)), "TLSv1.2");
  zolv_net_ssl_SSLSocket__closeNative(handle);

  CommandPeer onlyThirteen(server({"-www", "-tls1_3"}));
  Options onlyTen;
  // Minimum and maximum both mean 1.0, in two spellings, so the client offers that version alone.
  // The server takes only 1.3, and with no version in common the handshake must fail.
  onlyTen.minVersion = "1.0";
  onlyTen.maxVersion = "tlsv1";
  EXPECT_EQ(connectTls(onlyThirteen.port(), onlyTen), -1);
  EXPECT_EQ(takeError().rfind("zolv.net.ssl.SSLException: ", 0), 0u);
  Options unknownMinimum;
  unknownMinimum.minVersion = "SSLv3";
  // The port belongs to a running server without bounds, so the refusal comes from the spelling
  // and not from the connection.
  EXPECT_EQ(connectTls(any.port(), unknownMinimum), -1);
  EXPECT_EQ(takeError(), "zolv.net.ssl.SSLException: Unsupported minimum TLS version");
  Options unknownMaximum;
  unknownMaximum.maxVersion = "1.4";
  EXPECT_EQ(connectTls(any.port(), unknownMaximum), -1);
  EXPECT_EQ(takeError(), "zolv.net.ssl.SSLException: Unsupported maximum TLS version");
}

// The table gives the rules: case and surrounding white space are ignored, and the number may
// stand alone or after "tls" or "tlsv". A bare 1 after the prefix means 1.0. Anything else gives
// an empty string, such as a space inside ("TLS 1.2") or a "v" without "tls" ("v1.2").
TEST(TlsNatives, VersionSpellings) {
  const std::map<std::string, std::string> cases = {
      {"1.0", "1.0"},     {"tlsv1", "1.0"},     {"TLS1", "1.0"},     {"TlSv1.0", "1.0"}, {"1.1", "1.1"},
      {"tls1.1", "1.1"},  {"TLSV1.2", "1.2"},   {" tls1.2\t", "1.2"}, {"1.3", "1.3"},     {"\nTLS1.3 \r\n", "1.3"},
      {"SSLv3", ""},      {"1.4", ""},          {"", ""},            {"TLS 1.2", ""},    {"v1.2", ""}};
  for (const auto &[spelled, version] : cases) EXPECT_EQ(net::normalizeTlsVersion(spelled), version) << spelled;
}

TEST(TlsNatives, ArgumentsHostsAndClosedHandles) {
  // A host of blanks counts as empty and is refused as such, not handed to the resolver.
  EXPECT_EQ(connectTls(443, hostOnly("  ")), -1);
  EXPECT_EQ(takeError(), "zolv.net.UnknownHostException: Host cannot be empty");
  // The values just outside both ends, and a negative one. 65536 would turn into 0 if it were cut
  // to 16 bits before the check.
  for (const int port : {0, 65536, -1}) {
    EXPECT_EQ(connectTls(port, Options{}), -1);
    EXPECT_EQ(takeError(), "zolv.net.ConnectException: Port must be in 1..65535");
  }
  EXPECT_EQ(connectTls(443, hostOnly("no-such-host.invalid")), -1);
  // As the socket natives report it.
  EXPECT_EQ(takeError(), "zolv.net.UnknownHostException: Unable to resolve host: no-such-host.invalid");
  // Nothing listens on the port, so the failure belongs to TCP and is raised as a
  // ConnectException, not as an SSLException.
  EXPECT_EQ(connectTls(freeLoopbackPort(), hostOnly("127.0.0.1")), -1);
  EXPECT_EQ(takeError(), "zolv.net.ConnectException: Connection refused");

  CommandPeer peer(server({"-www"}));
  const std::int64_t first = connectTls(peer.port(), Options{});
  zolv_net_ssl_SSLSocket__closeNative(first);
  const std::int64_t second = connectTls(peer.port(), Options{});
  // The first connection is closed by now, yet its handle is not given out again. A caller that
  // still holds an old handle therefore cannot reach a newer connection with it.
  EXPECT_GT(second, first);
  zolv_net_ssl_SSLSocket__closeNative(second);
  // Closing twice is allowed and raises nothing, which the takeError below confirms.
  zolv_net_ssl_SSLSocket__closeNative(second);
  // On a closed handle the two queries answer an empty text without an error, while sending and
  // reading raise. The takeError between the two groups keeps them apart.
  EXPECT_EQ(tlsText(zolv_net_ssl_SSLSocket__protocolNative(second)), "");
  EXPECT_EQ(tlsText(zolv_net_ssl_SSLSocket__cipherSuiteNative(second)), "");
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(zolv_net_ssl_SSLSocket__sendNative(second, text("x")), -1);
  EXPECT_EQ(takeError(), "zolv.net.ssl.SSLException: TLS socket is not connected");
  EXPECT_EQ(tlsText(zolv_net_ssl_SSLSocket__readAllTextNative(second)), "");
  EXPECT_EQ(takeError(), "zolv.net.ssl.SSLException: TLS socket is not connected");
}

// A python3 TLS server with the leaf: each connection gets the body run
// with the TLS connection as `t` (after the handshake).
// `setup` runs once, after the context is made.
std::vector<std::string> pythonTls(const std::string &body, const std::string &setup = "") {
  // The body stands inside the try at eight spaces, so further lines of a longer body must bring
  // that indent themselves. The setup stands at the top level and must end with a newline. Each
  // connection has its own daemon thread, so a body that sleeps does not hold up the next accept.
  // The last word becomes sys.argv[1], the port to bind.
  return {ZOLV_TEST_PYTHON, "-c",
          "import os, socket, ssl, sys, threading, time\n"
          "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
          "context.load_cert_chain('" + pki("leaf.pem") + "', '" + pki("leaf.key") + "')\n" + setup +
          "s = socket.socket()\n"
          "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
          "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
          "s.listen(8)\n"
          "def serve(c):\n"
          "    try:\n"
          "        t = context.wrap_socket(c, server_side=True)\n"
          "        " + body + "\n"
          "    except (OSError, ssl.SSLError):\n"
          "        pass\n"
          "while True:\n"
          "    c, _ = s.accept()\n"
          "    threading.Thread(target=serve, args=(c,), daemon=True).start()\n",
          "{port}"};
}

TEST(TlsNatives, ACutConnectionIsNoCompleteText) {
  // The peer sends part of a text and ends without a TLS close.
  CommandPeer cutting(pythonTls("t.sendall(b'partial text'); time.sleep(0.2); c.shutdown(socket.SHUT_RDWR)"));
  std::int64_t handle = connectTls(cutting.port(), Options{});
  ASSERT_GT(handle, 0) << takeError();
  // The part that did arrive is not answered: a caller must not take a cut text for a complete
  // one.
  EXPECT_EQ(tlsText(zolv_net_ssl_SSLSocket__readAllTextNative(handle)), "");
  // Kept, because the second cut below must report exactly the same text.
  const std::string error = takeError();
  EXPECT_EQ(error, "zolv.net.ssl.SSLException: error:0A000126:SSL routines::unexpected eof while reading");
  zolv_net_ssl_SSLSocket__closeNative(handle);
  // A peer refused meanwhile leaves errors in the thread's queue: the cut
  // still reports its own error, not one of those. (TLS 1.2: no session
  // ticket arrives after the handshake, whose reading would empty it.)
  CommandPeer selfSigned(server({"-www"}, "self"));
  Options twelve;
  twelve.maxVersion = "1.2";
  handle = connectTls(cutting.port(), twelve);
  ASSERT_GT(handle, 0) << takeError();
  // The refused connection has to fall between the handshake of the open handle and its read, on
  // the same thread; otherwise there are no foreign errors in the queue when the read fails.
  EXPECT_EQ(connectTls(selfSigned.port(), Options{}), -1);
  // This also takes the refusal's error away, so the one compared below can only come from the
  // read.
  EXPECT_NE(takeError(), "");
  EXPECT_EQ(tlsText(zolv_net_ssl_SSLSocket__readAllTextNative(handle)), "");
  EXPECT_EQ(takeError(), error);
  zolv_net_ssl_SSLSocket__closeNative(handle);
  // A clean close ends the text.
  CommandPeer clean(pythonTls("t.sendall(b'whole text'); t.unwrap(); c.close()"));
  handle = connectTls(clean.port(), Options{});
  EXPECT_EQ(tlsText(zolv_net_ssl_SSLSocket__readAllTextNative(handle)), "whole text");
  EXPECT_EQ(takeError(), "");
  zolv_net_ssl_SSLSocket__closeNative(handle);
}

// Sends of several MiB go out in blocks of at most 1 MiB, each after the
// last: the python3 ssl peer's digest of what arrived is that of the file
// of the bytes sent, as bytes and as text.
TEST(TlsNatives, ASendOfSeveralMebibytesArrivesWhole) {
  // 5,255,225 bytes: at blocks of at most 1 MiB that takes at least six, and the total is no
  // multiple of the block size, so a short last block is covered too.
  const SentBytes bytes(5 * 1024 * 1024 + 12345, 1229);
  std::string letters = SentBytes::randomBytes(4 * 1024 * 1024 + 999, 1230);
  // The text must be free of NUL bytes and valid UTF-8, so each random byte is mapped to a letter.
  // The cast to unsigned keeps the remainder from being negative: byte 0xFF is 255, 255 % 26 is
  // 21, which gives 'v'.
  for (char &c : letters) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
  const SentBytes lettersSent(letters);
  // The eight spaces passed to judge match the indent at which pythonTls places its body. The
  // unwrap is added at the same depth and closes the TLS stream after the verdict is sent.
  CommandPeer bytesPeer(pythonTls(bytes.judge("t.recv(65536)", "t.sendall", "        ", 0.2) + "\n        t.unwrap()"));
  CommandPeer textPeer(pythonTls(lettersSent.judge("t.recv(65536)", "t.sendall", "        ", 0.2) + "\n        t.unwrap()"));
  struct Case {
    const char *what;
    // A reference, so that the rows share the two large objects above, and so that the loop can
    // tell the rows apart by address.
    const SentBytes &sent;
    int port;
  };
  for (const Case &row : {Case{"bytes", bytes, bytesPeer.port()}, Case{"text", lettersSent, textPeer.port()}}) {
    SCOPED_TRACE(row.what);
    const std::int64_t handle = connectTls(row.port, Options{});
    ASSERT_GT(handle, 0) << takeError();
    const std::string &sent = row.sent.bytes();
    std::int64_t count = 0;
    // The address decides which native is tested: the random bytes go out from a Byte array, the
    // letters as a text.
    if (&row.sent == &bytes) {
      void *data = arrayOf("Array<Byte>", static_cast<std::int64_t>(sent.size()));
      std::string error;
      ASSERT_TRUE(copyBytesIntoByteArray(data, reinterpret_cast<const unsigned char *>(sent.data()), sent.size(), error));
      count = zolv_net_ssl_SSLSocket__sendBytesNative(handle, data);
    } else {
      count = zolv_net_ssl_SSLSocket__sendNative(handle, text(sent.c_str()));
    }
    EXPECT_EQ(takeError(), "");
    // The count must be that of the whole send, not of its last block.
    EXPECT_EQ(count, static_cast<std::int64_t>(sent.size()));
    const std::string verdict = tlsText(zolv_net_ssl_SSLSocket__readLineNative(handle));
    EXPECT_TRUE(row.sent.whole(verdict)) << verdict;
    zolv_net_ssl_SSLSocket__closeNative(handle);
  }
}

TEST(TlsNatives, TextReadsOfDataThatCannotBeTextRaiseAndLeaveTheBytes) {
  CommandPeer binary(pythonTls("t.sendall(b'\\x00\\x01\\x02\\xff\\x00AB\\x80\\n'); t.unwrap(); c.close()"));
  // Offsets count from 0: "caf" takes 0 to 2, and 0xE9 at 3 opens a three-byte character. The
  // newline at 4 cannot continue it, so the expected error names byte 4.
  CommandPeer latin(pythonTls("t.sendall(b'caf\\xe9\\n'); t.unwrap(); c.close()"));
  // The length is given because the data starts with a NUL; without it the string would end there
  // and be empty.
  const std::string nine("\x00\x01\x02\xff\x00\x41\x42\x80\x0a", 9);
  const std::string nul = "zolv.net.ssl.SSLException: TLS data contains a NUL byte (read it with receiveBytes)";
  struct Case {
    int port;
    // A plain function pointer, so that the natives can be named directly. The receive needs a
    // second argument and comes in through a lambda, which converts to this type only as long as
    // it captures nothing.
    void *(*read)(std::int64_t);
    std::string error, bytes;
  };
  const Case cases[] = {
      {binary.port(), zolv_net_ssl_SSLSocket__readAllTextNative, nul, nine},
      {binary.port(), zolv_net_ssl_SSLSocket__readLineNative, nul, nine},
      {binary.port(), [](std::int64_t handle) { return zolv_net_ssl_SSLSocket__receiveNative(handle, 100); }, nul, nine},
      {latin.port(), zolv_net_ssl_SSLSocket__readLineNative,
       "zolv.net.ssl.SSLException: TLS data is not valid UTF-8 at byte 4 (read it with receiveBytes)", "caf\xe9\n"},
  };
  for (const Case &row : cases) {
    const std::int64_t handle = connectTls(row.port, Options{});
    ASSERT_GT(handle, 0) << takeError();
    EXPECT_EQ(tlsText(row.read(handle)), "");
    EXPECT_EQ(takeError(), row.error);
    // Nothing was taken: the bytes come whole, then the end of the stream.
    std::string arrived;
    void *block = arrayOf("Array<Byte>", 64);
    // 0 marks the end of the stream and a negative count an error. Both end the loop, and the
    // takeError after it tells them apart.
    for (std::int64_t got; (got = zolv_net_ssl_SSLSocket__receiveBytesNative(handle, block, 64)) > 0;) {
      std::vector<unsigned char> bytes;
      std::string error;
      ASSERT_TRUE(copyByteArrayToVector(block, bytes, error));
      // Only the first bytes of the block, as many as were received, are new. The copy holds all
      // 64, so appending it whole would add what the array held before.
      arrived.append(bytes.begin(), bytes.begin() + got);
    }
    EXPECT_EQ(takeError(), "");
    EXPECT_TRUE(arrived == row.bytes) << arrived.size() << " bytes";
    zolv_net_ssl_SSLSocket__closeNative(handle);
  }
}

// The name a connection sends as server name indication is the one it
// checks: the host, or the server name given instead; an upgrade sends its
// server name too. The python3 peer answers with the name it was sent.
TEST(TlsNatives, TheServerNameIsSent) {
  // The callback runs during the handshake, on the thread that serves the connection, so the
  // thread-local value the body reads is that of its own connection. If no name was recorded or
  // sent, the answer is "None", which matches no row.
  CommandPeer peer(pythonTls("t.sendall((str(getattr(seen, 'name', None)) + '\\n').encode()); t.unwrap(); c.close()",
                             "seen = threading.local()\n"
                             "def pick(connection, name, ctx):\n"
                             "    seen.name = name\n"
                             "context.sni_callback = pick\n"));
  Options unverified;
  unverified.verify = false;
  // The blanks must be trimmed before the name is sent. The leaf is not issued for this name, so
  // the row needs verification turned off.
  unverified.serverName = " zolv.example ";
  Options byAddress;
  byAddress.host = "127.0.0.1";
  // Server name indication carries host names and not IP addresses, so for such a host the name
  // has to come from here.
  byAddress.serverName = "localhost";
  struct Case {
    const char *what;
    Options options;
    std::string name;
  };
  const Case cases[] = {
      {"the host", Options{}, "localhost\n"},
      {"a server name, unverified", unverified, "zolv.example\n"},
      {"a server name for an address", byAddress, "localhost\n"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.what);
    const std::int64_t handle = connectTls(peer.port(), row.options);
    ASSERT_GT(handle, 0) << takeError();
    EXPECT_EQ(tlsText(zolv_net_ssl_SSLSocket__readAllTextNative(handle)), row.name);
    EXPECT_EQ(takeError(), "");
    zolv_net_ssl_SSLSocket__closeNative(handle);
  }
  // This peer speaks TLS from the first byte, so there is no plain line to read before the
  // upgrade. The upgrade takes a Socket object, not a handle, which is why the connection is
  // wrapped first.
  void *socket = zolv_net_ServerSocket__wrapAccepted(zolv_net_Socket__connect(text("127.0.0.1"), peer.port()));
  const std::int64_t upgraded = zolv_net_ssl_SSLSocket__upgradeNative(
      socket, true, text(pki("ca.pem").c_str()), text(""), text(""), text(""), text(""), text(""), text("localhost"));
  ASSERT_GT(upgraded, 0) << takeError();
  EXPECT_EQ(tlsText(zolv_net_ssl_SSLSocket__readAllTextNative(upgraded)), "localhost\n");
  zolv_net_ssl_SSLSocket__closeNative(upgraded);
}

TEST(TlsNatives, ACloseWakesABlockedReadAndAGonePeerRaisesNoSignal) {
  CommandPeer silent(pythonTls("time.sleep(30)"));
  const std::int64_t handle = connectTls(silent.port(), Options{});
  ASSERT_GT(handle, 0) << takeError();
  std::string error;
  // Called before the second thread starts. That thread then registers itself with
  // CollectorThreadScope for as long as it uses the runtime.
  markRuntimeThreadsStarted();
  std::thread reader([&] {
    CollectorThreadScope registered;
    (void)zolv_net_ssl_SSLSocket__readLineNative(handle);
    // Taken on the thread whose read raised it. The test looks at the variable only after the
    // join, so the two threads do not touch it at the same time.
    error = takeError();
  });
  // Gives the reader time to enter its read, so that the close finds it blocked there.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  zolv_net_ssl_SSLSocket__closeNative(handle);
  reader.join();
  EXPECT_EQ(error.rfind("zolv.net.ssl.SSLException: ", 0), 0u) << error;

  CommandPeer leaving(pythonTls("c.close()"));
  const std::int64_t writer = connectTls(leaving.port(), Options{});
  ASSERT_GT(writer, 0) << takeError();
  const std::string block(65536, 'z');
  std::string failure;
  // The first sends may succeed, since the system can take data before it learns that the peer is
  // gone. The test goes on until one fails, with pauses that add up to about one second over 200
  // tries. A SIGPIPE with its default action would end the whole test program here.
  for (int i = 0; i < 200 && failure.empty(); ++i) {
    (void)zolv_net_ssl_SSLSocket__sendNative(writer, text(block.c_str()));
    failure = takeError();
    if (failure.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(failure.rfind("zolv.net.ssl.SSLException: ", 0), 0u) << failure;
  zolv_net_ssl_SSLSocket__closeNative(writer);
}

// A plain line, then TLS on the same connection, answering one line.
std::vector<std::string> startTlsServer(const std::string &greeting, const std::string &leaf = "leaf") {
  // The greeting is pasted into a Python bytes literal, so a line end must reach it as a backslash
  // and an n, written "\\n" in C++. It goes out in plain before wrap_socket waits for the client's
  // handshake. The unwrap at the end closes TLS properly, which lets a client's readAllText finish
  // without an error.
  return {ZOLV_TEST_PYTHON, "-c",
          "import socket, ssl, sys, threading\n"
          "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
          "context.load_cert_chain('" + pki(leaf + ".pem") + "', '" + pki(leaf + ".key") + "')\n"
          "s = socket.socket()\n"
          "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
          "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
          "s.listen(8)\n"
          "def serve(c):\n"
          "    try:\n"
          "        c.sendall(b'" + greeting + "')\n"
          "        t = context.wrap_socket(c, server_side=True)\n"
          "        line = t.makefile('rb').readline()\n"
          "        t.sendall(b'secure ' + line)\n"
          "        t.unwrap()\n"
          "    except (OSError, ssl.SSLError):\n"
          "        pass\n"
          "while True:\n"
          "    c, _ = s.accept()\n"
          "    threading.Thread(target=serve, args=(c,), daemon=True).start()\n",
          "{port}"};
}

TEST(TlsNatives, UpgradesOfPlainSockets) {
  CommandPeer peer(startTlsServer("220 ready\\n"));
  std::int64_t plain = zolv_net_Socket__connect(text("127.0.0.1"), peer.port());
  void *socket = zolv_net_ServerSocket__wrapAccepted(plain);
  ASSERT_NE(socket, nullptr);
  // The plain line has to be read before the upgrade; left unread, its bytes would stand where the
  // handshake expects the server's first TLS record.
  EXPECT_EQ(tlsText(zolv_net_Socket__readLineNative(plain)), "220 ready\n");
  const std::int64_t secure = zolv_net_ssl_SSLSocket__upgradeNative(socket, true, text(pki("ca.pem").c_str()), text(""),
                                                                    text(""), text(""), text(""), text(""),
                                                                    text(" localhost "));
  EXPECT_EQ(takeError(), "");
  // The connection has passed to the TLS handle, and the Socket object no longer refers to it.
  // From here on it is used and closed through the TLS handle alone.
  EXPECT_EQ(Zolv_getField_i64(socket, "_handle"), -1);
  zolv_net_ssl_SSLSocket__sendNative(secure, text("hello\n"));
  EXPECT_EQ(tlsText(zolv_net_ssl_SSLSocket__readAllTextNative(secure)), "secure hello\n");
  zolv_net_ssl_SSLSocket__closeNative(secure);

  // Bytes a line read took ahead: refused, and the plain socket still works.
  CommandPeer eager(startTlsServer("220 ready\\nextra"));
  plain = zolv_net_Socket__connect(text("127.0.0.1"), eager.port());
  socket = zolv_net_ServerSocket__wrapAccepted(plain);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the whole greeting has arrived
  EXPECT_EQ(tlsText(zolv_net_Socket__readLineNative(plain)), "220 ready\n");
  // "extra" was taken from the system together with the line and is held for the plain socket. TLS
  // reading from the descriptor would never see those bytes, so the upgrade must refuse.
  const std::int64_t refused = zolv_net_ssl_SSLSocket__upgradeNative(socket, true, text(pki("ca.pem").c_str()), text(""),
                                                                     text(""), text(""), text(""), text(""),
                                                                     text("localhost"));
  if (refused == -1) {
    EXPECT_EQ(takeError(), "zolv.net.ssl.SSLException: Cannot upgrade a TCP socket with unread buffered data");
    // This refusal comes before the connection changes hands: the object keeps its handle, and the
    // pending bytes can still be received.
    EXPECT_EQ(Zolv_getField_i64(socket, "_handle"), plain);
    EXPECT_EQ(tlsText(zolv_net_Socket__receive(plain, 100)), "extra");
    zolv_net_Socket__closeHandle(plain);
    Zolv_setField_i64(socket, "_handle", -1);  // as Socket.close leaves it
  } else {
    ADD_FAILURE() << "the line read left nothing pending";
    zolv_net_ssl_SSLSocket__closeNative(refused);
  }

  EXPECT_EQ(zolv_net_ssl_SSLSocket__upgradeNative(nullptr, true, text(""), text(""), text(""), text(""), text(""),
                                                  text(""), text("x")),
            -1);
  EXPECT_EQ(takeError(), "zolv.net.ssl.SSLException: TCP socket is required");
  // The same object, whose handle is -1 by now. It is a valid Socket without a connection, and so
  // gets another message than the null above.
  EXPECT_EQ(zolv_net_ssl_SSLSocket__upgradeNative(socket, true, text(""), text(""), text(""), text(""), text(""),
                                                  text(""), text("x")),
            -1);
  EXPECT_EQ(takeError(), "zolv.net.ssl.SSLException: TCP socket is not connected");
}

// An upgrade verifies the peer as a new connection does: untrusted
// certificates and wrong names are refused with the verifier's reason, and
// reached only when the program turns verification off.
TEST(TlsNatives, UpgradesVerifyThePeer) {
  CommandPeer trusted(startTlsServer("220 ready\\n"));
  CommandPeer selfSigned(startTlsServer("220 ready\\n", "self"));
  CommandPeer expired(startTlsServer("220 ready\\n", "expired"));
  struct Case {
    const char *what;
    int port;
    bool verify;
    std::string caFile, serverName, error;
  };
  const std::string refused = "zolv.net.ssl.SSLException: TLS certificate verification failed: ";
  // The reasons are written out here because these peers greet in plain text before TLS, while
  // verifierReason starts its handshake at once. An empty CA file leaves the choice to the
  // system's authorities, which do not know the test CA.
  const Case cases[] = {
      {"a foreign CA", trusted.port(), true, pki("foreign-ca.pem"), "localhost",
       refused + "unable to get local issuer certificate"},
      {"the system's authorities", trusted.port(), true, "", "localhost",
       refused + "unable to get local issuer certificate"},
      {"a wrong name", trusted.port(), true, pki("ca.pem"), "wrong.example",
       refused + "host name mismatch: certificate is for localhost, 127.0.0.1"},
      {"a self-signed leaf", selfSigned.port(), true, pki("ca.pem"), "localhost", refused + "self-signed certificate"},
      {"an expired leaf", expired.port(), true, pki("ca.pem"), "localhost", refused + "certificate has expired"},
      {"no verification", selfSigned.port(), false, "", "wrong.example", ""},
      {"the trusted peer", trusted.port(), true, pki("ca.pem"), "localhost", ""},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.what);
    const std::int64_t plain = zolv_net_Socket__connect(text("127.0.0.1"), row.port);
    void *socket = zolv_net_ServerSocket__wrapAccepted(plain);
    ASSERT_NE(socket, nullptr);
    // Takes exactly the greeting, so nothing is pending and the upgrade gets as far as the
    // handshake.
    EXPECT_EQ(tlsText(zolv_net_Socket__readLineNative(plain)), "220 ready\n");
    const std::int64_t secure =
        zolv_net_ssl_SSLSocket__upgradeNative(socket, row.verify, text(row.caFile.c_str()), text(""), text(""),
                                              text(""), text(""), text(""), text(row.serverName.c_str()));
    EXPECT_EQ(takeError(), row.error);
    // Holds for the refused rows too: once the handshake is tried, the plain socket is given up
    // whatever the outcome, unlike in the refusal for unread data.
    EXPECT_EQ(Zolv_getField_i64(socket, "_handle"), -1);
    if (row.error.empty()) {
      ASSERT_GT(secure, 0);
      zolv_net_ssl_SSLSocket__sendNative(secure, text("hello\n"));
      EXPECT_EQ(tlsText(zolv_net_ssl_SSLSocket__readAllTextNative(secure)), "secure hello\n");
      EXPECT_EQ(takeError(), "");
      zolv_net_ssl_SSLSocket__closeNative(secure);
    } else {
      EXPECT_EQ(secure, -1);
    }
  }
}

TEST(TlsNatives, AnUpgradeThatVerifiesNeedsAName) {
  CommandPeer peer(startTlsServer("220 ready\\n"));
  const std::int64_t plain = zolv_net_Socket__connect(text("127.0.0.1"), peer.port());
  void *socket = zolv_net_ServerSocket__wrapAccepted(plain);
  // The name is blank and counts as none. A new connection can fall back on its host, but an
  // upgrade has only this name to check the certificate against.
  EXPECT_EQ(zolv_net_ssl_SSLSocket__upgradeNative(socket, true, text(""), text(""), text(""), text(""), text(""),
                                                  text(""), text("  ")),
            -1);
  EXPECT_EQ(takeError(), "zolv.net.ssl.SSLException: TLS peer verification requires a server name");
  // The socket went to TLS and was closed with it.
  EXPECT_EQ(Zolv_getField_i64(socket, "_handle"), -1);
}

// A loader over the real libraries that hides some names and counts opens.
class HidingLoader final : public platform::SharedLibraryLoader {
public:
  // With opens false, open answers null without touching a real library, as on a system that has
  // no libssl.
  HidingLoader(std::set<std::string> hidden, bool opens = true) : hidden_(std::move(hidden)), opens_(opens) {}
  void *open(const std::vector<std::string> &fileNames) override {
    // Counted before the outcome is known, so failed opens count as well; the test uses this to
    // see whether a second load tries again.
    ++openCalls;
    return opens_ ? platform::openSharedLibrary(fileNames) : nullptr;
  }
  void *symbol(void *library, const char *name) override {
    // A hidden name looks like one the library does not export, while the other names resolve to
    // the real functions.
    return hidden_.count(name) != 0 ? nullptr : platform::sharedLibrarySymbol(library, name);
  }
  int openCalls = 0;

private:
  std::set<std::string> hidden_;
  bool opens_;
};

TEST(TlsLibrary, StandInsReportTheirFaultOnceAndForAll) {
  struct Case {
    std::set<std::string> hidden;
    bool opens;
    std::string error;
  };
  const Case cases[] = {
      {{"SSL_get_verify_result"}, true, "Unable to load libssl: no symbol SSL_get_verify_result"},
      {{}, false, "Unable to load libssl (libssl.so.3, libssl.so.1.1, libssl.so)"},
  };
  for (const Case &row : cases) {
    // Declared before the api that is built on it, so it is destroyed after it.
    HidingLoader loader(row.hidden, row.opens);
    net::LibsslApi api(loader);
    std::string error;
    EXPECT_FALSE(api.load(error));
    EXPECT_EQ(error, row.error);
    // The number itself does not matter. It is compared after the second load, which must repeat
    // the first fault without opening anything again.
    const int opened = loader.openCalls;
    // Emptied so that the second comparison sees a message written by the second load and not what
    // the first one left.
    error.clear();
    EXPECT_FALSE(api.load(error));
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(loader.openCalls, opened);
  }
  // Without SSL_set1_host the library loads; a verified connection then
  // cannot check the name, an unverified one gets as far as its handshake.
  HidingLoader loader({"SSL_set1_host"});
  net::LibsslApi api(loader);
  std::string error;
  ASSERT_TRUE(api.load(error)) << error;
  // Two connected ends with nobody answering on the other one. That is enough because the missing
  // name check must be reported before the handshake, which would otherwise wait for a reply that
  // never comes.
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  // Left at its defaults, under which the peer is verified, as the expected error shows.
  net::TlsSettings settings;
  EXPECT_EQ(net::establishTls(api, ends[0], "localhost", 443, settings, error), nullptr);
  EXPECT_EQ(error, "TLS hostname verification is unavailable in the loaded OpenSSL library");
  ::close(ends[1]);
}

} // namespace
} // namespace zolv::runtime::testing
