// The HTTP client: in process over libcurl, each thread keeping one easy
// handle (and so its open connections) from request to request; or over the
// curl program, each call owning its memory files and its child process and
// keeping nothing afterwards. No lock is taken.
#include "runtime/lib/net/HttpClientNatives.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <memory>

#include "compiler/base/Utf8.h"
#include "platform/ChildProcess.h"
#include "platform/Interrupts.h"
#include "platform/Sockets.h"
#include "platform/MemoryFile.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/net/CurlLibrary.h"
#include "runtime/lib/net/NetNatives.h"
#include "runtime/lib/net/TlsLibrary.h"
#include "runtime/core/objects/NativeFields.h"

namespace zolv::runtime::net {

namespace http_client_detail {

// The descriptors curl gets the request's memory files as.
// The memory files, in the order the child gets them (config, headers, payload).
constexpr std::size_t kConfigFile = 0, kHeaderDumpFile = 1, kPayloadFile = 2;
constexpr const char *kAllowedProtocols = "=http,https";

std::string textArgument(const void *text) { return text == nullptr ? std::string() : static_cast<const char *>(text); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// RFC 9110's tchar.
bool isTokenCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!isTokenCharacter(c)) return false;
  }
  return true;
}

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

void raiseIo(const std::string &message) { Zolv_raise(raised::IOException, message.c_str()); }

void raiseWithDetail(const char *message, const std::string &detail) {
  raiseIo(detail.empty() ? std::string(message) : std::string(message) + ": " + detail);
}

// The header lines as curl takes them: trimmed, empty ones left out.
std::vector<std::string> headerLines(std::string_view headers) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= headers.size()) {
    std::size_t end = headers.find('\n', start);
    if (end == std::string_view::npos) end = headers.size();
    std::string line = trimBlanks(headers.substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The status code after the marker, read as strtoll reads a decimal number;
// 0 without digits or out of range.
std::int64_t statusCodeOf(std::string_view text) {
  const std::string trimmed = trimBlanks(text);
  errno = 0;
  char *end = nullptr;
  const long long value = std::strtoll(trimmed.c_str(), &end, 10);
  if (end == trimmed.c_str() || errno == ERANGE) return 0;
  return static_cast<std::int64_t>(value);
}

void *runtimeText(std::string_view text) { return newRuntimeStringFromBytes(text.data(), text.size()); }

struct Request {
  std::string method, url, headers, body;
  std::uint64_t timeoutMillis = 0;
  bool followRedirects = false;
  CurlTlsSettings tls;
};

// A failed transfer (curl's exit status, or libcurl's result, which is the
// same number), raised from what curl would print before its status line.
// A redirect to another scheme is refused by curl.
void raiseTransferFailure(std::string_view output, std::uint32_t exitCode) {
  constexpr std::uint32_t kUnsupportedProtocol = 1;
  const std::string diagnostic = curlDiagnostic(output);
  if (exitCode == kUnsupportedProtocol && diagnostic.find("Protocol \"") != std::string::npos) {
    raiseIo("HttpClient: a redirect to a URL that is not http or https was refused: " + diagnostic);
    return;
  }
  raiseCurlFailure(output, exitCode);
}

// The response object of a completed transfer.
void *makeResponse(const Request &request, const std::string &method, std::int64_t statusCode,
                   std::string_view headerText, std::string_view body) {
  if (body.find('\0') != std::string_view::npos) {
    raiseIo("HttpClient: response body contains a NUL byte");
    return nullptr;
  }
  // A String holds UTF-8 only: other bytes would be read as characters they
  // are not.
  if (const std::size_t bad = utf8::reportedErrorOffset(body); bad != std::string_view::npos) {
    raiseIo("HttpClient: response body is not valid UTF-8 at byte " + std::to_string(bad));
    return nullptr;
  }
  void *map = Zolv_allocObject("SortedMap");
  if (map == nullptr) return nullptr;
  parseResponseHeaders(headerText, map);
  void *response = Zolv_allocObject("zolv.net.HttpResponse");
  if (response == nullptr) return nullptr;
  nf::writeInt<NativeField::NetStatusCode>(response, statusCode);
  nf::writeReference<NativeField::NetHeaders>(response, map);
  nf::writeText<NativeField::NetBody>(response, runtimeText(body));
  nf::writeText<NativeField::NetUrl>(response, runtimeText(request.url));
  nf::writeText<NativeField::NetHttpMethod>(response, runtimeText(method));
  return response;
}

void *performWithProgram(const Request &request, const std::string &method, const std::vector<std::string> &headers) {
  // The memory files: the config (header lines, then the URL), the
  // response headers and the body.
  std::string config;
  for (const std::string &line : headers) config += "header = " + quoteCurlConfigValue(line) + "\n";
  config += "url = " + quoteCurlConfigValue(request.url) + "\n";
  std::string error;
  platform::MemoryFile configFile, headerFile, payloadFile;
  if (!headerFile.create("zolv-http-headers", {}, error)) {
    raiseWithDetail("HttpClient: unable to create temporary response header file", error);
    return nullptr;
  }
  if (!configFile.create("zolv-http-request", config, error)) {
    raiseWithDetail("HttpClient: unable to write temporary request options", error);
    return nullptr;
  }
  const bool withBody = !request.body.empty();
  if (withBody && !payloadFile.create("zolv-http-body", request.body, error)) {
    raiseWithDetail("HttpClient: unable to write temporary request payload", error);
    return nullptr;
  }

  // The arguments: no default config file (-q comes first), http and
  // https only; the header lines and the URL are in the config file, the
  // URL taken as it stands ([] and {} are no patterns of URLs to fetch).
  std::vector<std::string> arguments = {"curl", "-q", "-sS", "-D", platform::childDescriptorPath(kHeaderDumpFile),
                                        "-X", method};
  if (request.timeoutMillis != 0) {
    const std::string seconds = formatTimeoutSeconds(request.timeoutMillis);
    arguments.insert(arguments.end(), {"--connect-timeout", seconds, "--max-time", seconds});
  }
  if (request.followRedirects) arguments.emplace_back("-L");
  appendCurlTlsOptions(arguments, request.tls);
  arguments.insert(arguments.end(),
                   {"--proto", kAllowedProtocols, "--proto-redir", kAllowedProtocols, "--globoff", "-K",
                    platform::childDescriptorPath(kConfigFile)});
  if (withBody) arguments.insert(arguments.end(), {"--data-binary", "@" + platform::childDescriptorPath(kPayloadFile)});
  arguments.insert(arguments.end(), {"-w", "\\n__ZOLV_HTTP_STATUS__:%{http_code}\\n"});

  // Curl, its output (the body) and its error read apart as bytes to the
  // end; it ends with this process. A failed transfer is named by its error
  // alone, never by the part of the body that came before it.
  platform::ChildProcessRequest run;
  run.arguments = std::move(arguments);
  run.endWithParent = true;
  run.extraDescriptors = {configFile.descriptor(), headerFile.descriptor()};
  if (withBody) run.extraDescriptors.push_back(payloadFile.descriptor());
  const platform::ChildProcessOutcome outcome = platform::spawnProcess(run);
  if (outcome.pid == 0) {
    raiseIo("HttpClient: unable to start curl");
    return nullptr;
  }
  if (outcome.exitCode != 0) {
    raiseTransferFailure(outcome.error, outcome.exitCode);
    return nullptr;
  }

  // The response headers.
  std::string headerText;
  if (!headerFile.readAll(headerText, error)) {
    raiseWithDetail("HttpClient: unable to read response headers", error);
    return nullptr;
  }

  // The body before the last status marker, the status after it.
  std::string_view output = outcome.output;
  std::string_view body = output;
  std::int64_t statusCode = 0;
  if (const std::size_t marker = output.rfind(kStatusMarker); marker != std::string_view::npos) {
    body = output.substr(0, marker);
    statusCode = statusCodeOf(output.substr(marker + kStatusMarker.size()));
  }
  return makeResponse(request, method, statusCode, headerText, body);
}

// ---- In process, through libcurl ----------------------------------------------------------

// Set (to anything but empty) in the environment, every request runs the
// curl program even where libcurl loads.
constexpr const char *kCurlProgramVariable = "ZOLV_HTTP_CURL_PROGRAM";

// The exit status of a curl program that an interrupt killed (128 + SIGKILL):
// an interrupted transfer in process fails as that run does.
constexpr std::uint32_t kInterruptedCurlExitCode = 128 + 9;

// What the curl program adds after its error line when it cannot verify the
// peer.
constexpr std::string_view kPeerNotVerifiedAdvice =
    "More details here: https://curl.se/docs/sslcerts.html\n\n"
    "curl failed to verify the legitimacy of the server and therefore could not\n"
    "establish a secure connection to it. To learn more about this situation and\n"
    "how to fix it, please visit the web page mentioned above.\n";
constexpr int kPeerFailedVerification = 60;

// The easy handle of a thread, kept between its requests: its connections
// to the hosts it talked to stay open for the next request (a reset keeps
// them, the DNS cache and the TLS sessions). It knows the sockets of its
// connections, libcurl telling it of each one it opens and letting it close
// them.
class ThreadTransfer {
public:
  explicit ThreadTransfer(LibcurlApi &api) : api_(api), handle_(api.curl_easy_init()) {}
  ~ThreadTransfer() {
    // Closing a TLS connection writes to it.
    platform::PipeSignalBlock pipeSignals;
    if (handle_ != nullptr) api_.curl_easy_cleanup(handle_);
  }
  ThreadTransfer(const ThreadTransfer &) = delete;
  ThreadTransfer &operator=(const ThreadTransfer &) = delete;
  void *handle() const { return handle_; }

  // The callbacks (a connection keeps the ones it was opened with).
  static int opened(void *self, int socket, int) {
    static_cast<ThreadTransfer *>(self)->sockets_.push_back(socket);
    return 0;
  }
  static int closing(void *self, int socket) {
    std::vector<int> &sockets = static_cast<ThreadTransfer *>(self)->sockets_;
    sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
    platform::closeSocket(socket);
    return 0;
  }
  // Called for what libcurl logs: once a request (its headers, its body)
  // has gone out, its answer is acknowledged at once, so that a kept
  // connection is as quick as a new one with a peer that writes its answer
  // in two pieces.
  static int logged(void *, int type, char *, std::size_t, void *self) {
    if (type != curl_abi::kDebugHeaderOut && type != curl_abi::kDebugDataOut) return 0;
    for (const int socket : static_cast<ThreadTransfer *>(self)->sockets_) platform::acknowledgeAtOnce(socket);
    return 0;
  }

private:
  LibcurlApi &api_;
  void *handle_;
  std::vector<int> sockets_;
};

// A header list that frees itself.
class HeaderList {
public:
  explicit HeaderList(LibcurlApi &api) : api_(api) {}
  ~HeaderList() {
    if (list_ != nullptr) api_.curl_slist_free_all(list_);
  }
  HeaderList(const HeaderList &) = delete;
  HeaderList &operator=(const HeaderList &) = delete;
  bool add(const std::string &line) {
    void *grown = api_.curl_slist_append(list_, line.c_str());
    if (grown == nullptr) return false;
    list_ = grown;
    return true;
  }
  void *list() const { return list_; }

private:
  LibcurlApi &api_;
  void *list_ = nullptr;
};

std::size_t appendReceived(char *data, std::size_t size, std::size_t count, void *target) {
  static_cast<std::string *>(target)->append(data, size * count);
  return size * count;
}

// Called by libcurl during a transfer (also while it waits, at least once a
// second): an interrupt of the program ends the transfer.
int watchInterrupt(void *interrupted, std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
  if (!platform::interruptEndsWaitsHere()) return 0;
  *static_cast<bool *>(interrupted) = true;
  return 1;
}

// The milliseconds the curl program takes from "--max-time SECONDS": the
// seconds text read as a double, times 1000, cut to a whole number.
long programMilliseconds(std::uint64_t milliseconds) {
  const std::string seconds = formatTimeoutSeconds(milliseconds);
  return static_cast<long>(std::strtod(seconds.c_str(), nullptr) * 1000);
}

// The settings the curl program reads in a way of its own (a certificate
// "file:password", a PKCS#11 URI, a time-out past its range): such a request
// runs the program, so that it reads them as it always did.
bool programOnly(const Request &request) {
  constexpr std::uint64_t kLargestTimeoutMillis = 1000000000000000ULL;
  if (request.timeoutMillis > kLargestTimeoutMillis) return true;
  if (request.tls.certFile.find(':') != std::string::npos) return true;
  return request.tls.keyFile.rfind("pkcs11:", 0) == 0;
}

// The certificate authorities the curl program takes from the environment
// when the program names none and verifies the peer: CURL_CA_BUNDLE, else
// SSL_CERT_DIR and SSL_CERT_FILE.
void environmentAuthorities(const CurlTlsSettings &tls, std::string &caFile, std::string &caPath) {
  caFile = tls.caFile;
  caPath = tls.caPath;
  if (!caFile.empty() || !caPath.empty() || !tls.verifyPeer) return;
  if (const char *bundle = std::getenv("CURL_CA_BUNDLE")) {
    caFile = bundle;
    return;
  }
  if (const char *folder = std::getenv("SSL_CERT_DIR")) caPath = folder;
  if (const char *file = std::getenv("SSL_CERT_FILE")) caFile = file;
}

long tlsVersionCode(const std::string &version) {
  if (version == "1.0") return curl_abi::kTlsV1_0;
  if (version == "1.1") return curl_abi::kTlsV1_1;
  if (version == "1.2") return curl_abi::kTlsV1_2;
  if (version == "1.3") return curl_abi::kTlsV1_3;
  return 0;
}

// The options of the curl program's run, set on the handle: false when
// libcurl refuses one (the request then runs the program).
bool setTransferOptions(LibcurlApi &api, void *handle, const Request &request, const std::string &method,
                        const HeaderList &headers, const std::string &caFile, const std::string &caPath) {
  using namespace curl_abi;
  bool good = true;
  auto number = [&](int option, long value) { good = good && api.curl_easy_setopt(handle, option, value) == kOk; };
  auto text = [&](int option, const char *value) {
    good = good && api.curl_easy_setopt(handle, option, value) == kOk;
  };
  text(kUrl, request.url.c_str());
  text(kUserAgent, api.userAgent().c_str());
  text(kCustomRequest, method.c_str());
  number(kNoSignal, 1);
  number(kMaxRedirs, 50);
  number(kTcpKeepAlive, 1);
  number(kBufferSize, 100 * 1024);
  if (request.timeoutMillis != 0) {
    const long milliseconds = programMilliseconds(request.timeoutMillis);
    number(kConnectTimeoutMs, milliseconds);
    number(kTimeoutMs, milliseconds);
  }
  if (request.followRedirects) number(kFollowLocation, 1);
  if (!request.tls.verifyPeer) {
    number(kSslVerifyPeer, 0);
    number(kSslVerifyHost, 0);
  }
  if (!caFile.empty()) text(kCaInfo, caFile.c_str());
  if (!caPath.empty()) text(kCaPath, caPath.c_str());
  if (!request.tls.certFile.empty()) text(kSslCert, request.tls.certFile.c_str());
  if (!request.tls.keyFile.empty()) text(kSslKey, request.tls.keyFile.c_str());
  const long lowest = tlsVersionCode(normalizeTlsVersion(request.tls.minTlsVersion));
  const long highest = tlsVersionCode(normalizeTlsVersion(request.tls.maxTlsVersion));
  if (lowest != 0 || highest != 0) number(kSslVersion, lowest | (highest << kTlsMaxShift));
  // http and https only, redirects included: by name where the library
  // takes names, else by its protocol bits.
  if (good && api.curl_easy_setopt(handle, kProtocolsText, "http,https") == kUnknownOption) {
    number(kProtocols, kProtocolHttp | kProtocolHttps);
    number(kRedirProtocols, kProtocolHttp | kProtocolHttps);
  } else {
    text(kRedirProtocolsText, "http,https");
  }
  if (headers.list() != nullptr) good = good && api.curl_easy_setopt(handle, kHttpHeader, headers.list()) == kOk;
  if (!request.body.empty()) {
    text(kPostFields, request.body.data());
    good = good && api.curl_easy_setopt(handle, kPostFieldSizeLarge,
                                        static_cast<std::int64_t>(request.body.size())) == kOk;
  }
  return good;
}

// A transfer in process: nullptr with handled set when it ran (a response,
// or an error raised); handled false when it could not be set up, so the
// caller runs the curl program instead.
void *performInProcess(LibcurlApi &api, const Request &request, const std::string &method,
                       const std::vector<std::string> &headerLines, bool &handled) {
  using namespace curl_abi;
  handled = false;
  thread_local std::unique_ptr<ThreadTransfer> transfer;
  if (transfer == nullptr || transfer->handle() == nullptr) transfer = std::make_unique<ThreadTransfer>(api);
  void *handle = transfer->handle();
  if (handle == nullptr) return nullptr;
  api.curl_easy_reset(handle);

  HeaderList headers(api);
  for (const std::string &line : headerLines) {
    if (!headers.add(line)) return nullptr;
  }
  std::string caFile, caPath;
  environmentAuthorities(request.tls, caFile, caPath);
  std::string body, headerText;
  char errorText[kErrorBufferSize] = {0};
  bool interrupted = false;
  bool good = setTransferOptions(api, handle, request, method, headers, caFile, caPath);
  good = good && api.curl_easy_setopt(handle, kErrorBuffer, errorText) == kOk;
  good = good && api.curl_easy_setopt(handle, kWriteFunction, &appendReceived) == kOk;
  good = good && api.curl_easy_setopt(handle, kWriteData, &body) == kOk;
  good = good && api.curl_easy_setopt(handle, kHeaderFunction, &appendReceived) == kOk;
  good = good && api.curl_easy_setopt(handle, kHeaderData, &headerText) == kOk;
  good = good && api.curl_easy_setopt(handle, kNoProgress, 0L) == kOk;
  good = good && api.curl_easy_setopt(handle, kXferInfoFunction, &watchInterrupt) == kOk;
  good = good && api.curl_easy_setopt(handle, kXferInfoData, &interrupted) == kOk;
  good = good && api.curl_easy_setopt(handle, kSocketOptionFunction, &ThreadTransfer::opened) == kOk;
  good = good && api.curl_easy_setopt(handle, kSocketOptionData, transfer.get()) == kOk;
  good = good && api.curl_easy_setopt(handle, kCloseSocketFunction, &ThreadTransfer::closing) == kOk;
  good = good && api.curl_easy_setopt(handle, kCloseSocketData, transfer.get()) == kOk;
  good = good && api.curl_easy_setopt(handle, kDebugFunction, &ThreadTransfer::logged) == kOk;
  good = good && api.curl_easy_setopt(handle, kDebugData, transfer.get()) == kOk;
  good = good && api.curl_easy_setopt(handle, kVerbose, 1L) == kOk;
  if (!good) {
    api.curl_easy_reset(handle);
    return nullptr;
  }
  handled = true;

  int result;
  {
    // TLS writes may go through calls without MSG_NOSIGNAL.
    platform::PipeSignalBlock pipeSignals;
    result = api.curl_easy_perform(handle);
  }
  long statusCode = 0;
  if (api.curl_easy_getinfo(handle, kInfoResponseCode, &statusCode) != kOk) statusCode = 0;
  // Nothing of this request stays on the handle (the buffers are this
  // frame's); its connections do.
  api.curl_easy_reset(handle);

  // After a failed transfer (a host it could not resolve, a redirect it
  // refused, ...) libcurl reuses none of the handle's connections again: the
  // thread's next request gets a new handle.
  if (interrupted || result != kOk) transfer.reset();
  if (interrupted) {
    raiseTransferFailure("", kInterruptedCurlExitCode);
    return nullptr;
  }
  if (result != kOk) {
    // The curl program's error line, and its advice after a peer it could
    // not verify.
    std::string output = "curl: (" + std::to_string(result) + ") " +
                         (errorText[0] != '\0' ? std::string(errorText) : std::string(api.curl_easy_strerror(result))) +
                         "\n";
    if (result == kPeerFailedVerification) output += kPeerNotVerifiedAdvice;
    raiseTransferFailure(output, static_cast<std::uint32_t>(result));
    return nullptr;
  }
  return makeResponse(request, method, statusCode, headerText, body);
}

// Whether this request runs in process: libcurl loads and the environment
// does not ask for the program.
bool inProcess(const Request &request) {
  if (const char *forced = std::getenv(kCurlProgramVariable); forced != nullptr && *forced != '\0') return false;
  if (programOnly(request)) return false;
  std::string error;
  return libcurlApi().load(error);
}

void *performRequest(const Request &request) {
  // The method and the URL, and the header lines: nothing of them may
  // add to the request curl sends.
  const std::string method = request.method.empty() ? std::string("GET") : request.method;
  if (request.url.empty()) {
    raiseIo("HttpClient: URL cannot be empty");
    return nullptr;
  }
  const std::vector<std::string> headers = headerLines(request.headers);
  std::string fault = requestMethodFault(method);
  if (fault.empty()) fault = requestUrlFault(request.url);
  for (std::size_t i = 0; fault.empty() && i < headers.size(); ++i) fault = requestHeaderLineFault(headers[i]);
  if (!fault.empty()) {
    raiseIo(fault);
    return nullptr;
  }
  if (inProcess(request)) {
    bool handled = false;
    void *response = performInProcess(libcurlApi(), request, method, headers, handled);
    if (handled) return response;
  }
  return performWithProgram(request, method, headers);
}

} // namespace http_client_detail

std::string formatTimeoutSeconds(std::uint64_t milliseconds) {
  std::string text = std::to_string(milliseconds / 1000);
  const std::uint64_t remainder = milliseconds % 1000;
  if (remainder == 0) return text;
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(remainder));
  std::string fraction(digits);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return text + "." + fraction;
}

std::string trimBlanks(std::string_view text) {
  std::size_t start = 0, end = text.size();
  while (start < end && http_client_detail::isBlank(text[start])) ++start;
  while (end > start && http_client_detail::isBlank(text[end - 1])) --end;
  return std::string(text.substr(start, end - start));
}

void appendCurlTlsOptions(std::vector<std::string> &arguments, const CurlTlsSettings &settings) {
  if (!settings.verifyPeer) arguments.emplace_back("-k");
  const std::pair<const char *, const std::string *> files[] = {
      {"--cacert", &settings.caFile}, {"--capath", &settings.caPath},
      {"--cert", &settings.certFile}, {"--key", &settings.keyFile}};
  for (const auto &[option, value] : files) {
    if (!value->empty()) arguments.insert(arguments.end(), {option, *value});
  }
  if (const std::string minimum = normalizeTlsVersion(settings.minTlsVersion); !minimum.empty())
    arguments.push_back("--tlsv" + minimum);
  if (const std::string maximum = normalizeTlsVersion(settings.maxTlsVersion); !maximum.empty())
    arguments.insert(arguments.end(), {"--tls-max", maximum});
}

std::string headerValueText(std::string_view value) {
  if (utf8::isWellFormed(value)) return std::string(value);
  std::string text;
  for (const char c : value) utf8::appendUtf8(text, static_cast<unsigned char>(c));
  return text;
}

void parseResponseHeaders(std::string_view text, void *map) {
  if (map == nullptr || text.empty()) return;
  // The last block only: cut after the last blank line's first line break,
  // then drop everything up to the last status line.
  if (text.size() > 3) {
    if (const std::size_t end = text.rfind("\r\n\r\n"); end != std::string_view::npos) text = text.substr(0, end + 2);
  }
  if (text.size() > 5) {
    if (const std::size_t status = text.rfind("\nHTTP/"); status != std::string_view::npos)
      text = text.substr(status + 1);
  }
  bool statusLineSeen = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // A runtime text ends at its first NUL: so does a line.
    line = line.substr(0, line.find('\0'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (!statusLineSeen) {
      statusLineSeen = true;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = trimBlanks(line.substr(0, colon));
    if (name.empty()) continue;
    const std::string value = headerValueText(trimBlanks(line.substr(colon + 1)));
    void *key = newRuntimeString(name);
    void *entry = newRuntimeString(value);
    if (key == nullptr || entry == nullptr) return;
    zolv_collections_Map_put(map, key, entry);
  }
}

const char *curlFailureType(std::string_view diagnostic) {
  struct Row {
    std::string_view contained;
    const char *type;
  };
  static constexpr Row kRows[] = {
      {"Could not resolve host", raised::UnknownHostException},
      {"Connection refused", raised::ConnectException},
      {"Failed to connect", raised::ConnectException},
      {"Connection timed out", raised::ConnectException},
      {"SSL", raised::SSLException},
      {"certificate", raised::SSLException},
  };
  for (const Row &row : kRows) {
    if (diagnostic.find(row.contained) != std::string_view::npos) return row.type;
  }
  return raised::IOException;
}

std::string curlUnresolvedHost(std::string_view diagnostic) {
  constexpr std::string_view marker = "Could not resolve host: ";
  const std::size_t at = diagnostic.find(marker);
  if (at == std::string_view::npos) return {};
  std::string_view host = diagnostic.substr(at + marker.size());
  std::size_t end = 0;
  while (end < host.size() && !http_client_detail::isBlank(host[end])) ++end;
  return std::string(host.substr(0, end));
}

std::string curlDiagnostic(std::string_view output) {
  if (const std::size_t marker = output.rfind(kStatusMarker); marker != std::string_view::npos)
    output = output.substr(0, marker);
  // A runtime message ends at its first NUL.
  std::string diagnostic = trimBlanks(output);
  diagnostic.resize(std::strlen(diagnostic.c_str()));
  return diagnostic;
}

void raiseCurlFailure(std::string_view output, std::uint32_t exitStatus) {
  const std::string diagnostic = curlDiagnostic(output);
  if (diagnostic.empty()) {
    Zolv_raise(raised::IOException,
               ("curl failed without diagnostic output (exit code " + std::to_string(exitStatus) + ")").c_str());
    return;
  }
  const char *type = curlFailureType(diagnostic);
  // A host that does not resolve reads as it does for a socket.
  if (std::string_view(type) == raised::UnknownHostException) {
    if (const std::string host = curlUnresolvedHost(diagnostic); !host.empty()) {
      Zolv_raise(type, unresolvedHostMessage(host).c_str());
      return;
    }
  }
  Zolv_raise(type, diagnostic.c_str());
}

std::string requestMethodFault(std::string_view method) {
  if (http_client_detail::isToken(method)) return {};
  return "HttpClient: the method must be an HTTP token (letters, digits and !#$%&'*+-.^_`|~)";
}

std::string requestUrlFault(std::string_view url) {
  for (const char c : url) {
    if (c == ' ' || http_client_detail::isControl(c)) return "HttpClient: URL must not contain blanks or control characters";
  }
  const std::size_t separator = url.find("://");
  std::string scheme(url.substr(0, separator == std::string_view::npos ? 0 : separator));
  bool wellFormed = !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme[0]));
  for (char &c : scheme) {
    wellFormed = wellFormed && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (!wellFormed) return "HttpClient: URL must start with http:// or https://";
  if (scheme == "http" || scheme == "https") return {};
  return "HttpClient: URL scheme \"" + scheme + "\" is not supported (only http and https)";
}

std::string requestHeaderLineFault(std::string_view line) {
  if (!line.empty() && line.front() == '@') return "HttpClient: header lines must not start with '@'";
  for (const char c : line) {
    if (c != '\t' && http_client_detail::isControl(c))
      return "HttpClient: header lines must not contain line breaks or control characters";
  }
  // "Name: value", or curl's "Name;" for a header without a value.
  const std::size_t colon = line.find(':');
  std::string_view name = line.substr(0, colon);
  if (colon == std::string_view::npos && !line.empty() && line.back() == ';') name = line.substr(0, line.size() - 1);
  if (colon == std::string_view::npos && (line.empty() || line.back() != ';'))
    return "HttpClient: header lines must be \"Name: value\"";
  if (!http_client_detail::isToken(name)) return "HttpClient: header names must be HTTP tokens";
  return {};
}

std::string quoteCurlConfigValue(std::string_view value) {
  std::string quoted = "\"";
  for (const char c : value) {
    switch (c) {
    case '\\':
      quoted += "\\\\";
      break;
    case '"':
      quoted += "\\\"";
      break;
    case '\t':
      quoted += "\\t";
      break;
    case '\r':
      quoted += "\\r";
      break;
    case '\n':
      quoted += "\\n";
      break;
    default:
      quoted += c;
    }
  }
  return quoted + "\"";
}

} // namespace zolv::runtime::net

extern "C" {

void *zolv_net_HttpClient__requestNative(void *method, void *url, void *headers, void *body,
                                         std::int64_t timeoutMillis, bool followRedirects, bool verifyPeer,
                                         void *caFile, void *caPath, void *certFile, void *keyFile,
                                         void *minTlsVersion, void *maxTlsVersion) {
  namespace detail = zolv::runtime::net::http_client_detail;
  return zolv::runtime::runGuardedNative(
      [&]() -> void * {
        detail::Request request;
        request.method = detail::textArgument(method);
        request.url = detail::textArgument(url);
        request.headers = detail::textArgument(headers);
        request.body = detail::textArgument(body);
        request.timeoutMillis = static_cast<std::uint64_t>(timeoutMillis);
        request.followRedirects = followRedirects;
        request.tls = {verifyPeer,
                       detail::textArgument(caFile),
                       detail::textArgument(caPath),
                       detail::textArgument(certFile),
                       detail::textArgument(keyFile),
                       detail::textArgument(minTlsVersion),
                       detail::textArgument(maxTlsVersion)};
        return detail::performRequest(request);
      },
      nullptr);
}

} // extern "C"
