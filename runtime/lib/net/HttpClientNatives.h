// The natives of zolv.net.HttpClient: one HTTP or HTTPS request a call, done
// in process by libcurl loaded at run time (CurlLibrary.h), or by the curl
// program (found on PATH, started without a shell) where libcurl does not
// load or the environment sets ZOLV_HTTP_CURL_PROGRAM, and turned into a
// zolv.net.HttpResponse. In process the transfer is set up as the program
// sets it up from the options below (its user agent, 50 redirects at most,
// the certificate authorities of CURL_CA_BUNDLE, SSL_CERT_DIR and
// SSL_CERT_FILE when none is named), and a failure reads as the program's
// error line ("curl: (N) ..." and, for a peer it cannot verify, its
// advice); a thread keeps its easy handle, and with it its connections,
// from request to request. Settings the program reads in a way of its own
// (a certificate "file:password", a PKCS#11 key, a time-out beyond its
// range) run the program. An interrupt of the program ends a transfer on
// either way.
//
// What curl is given is checked first: the method is an HTTP token, the URL
// an http or https URL without blanks or control characters, each header
// line "Name: value" with a token for its name and no control character, so
// that nothing a program passes can add a line to the request. curl starts
// without its default config file (-q: the user's .curlrc adds no header,
// proxy or "insecure"; the proxy variables still apply) and may use http
// and https only, redirects included.
//
// The request's URL and header lines never reach curl's command line, which
// every local user can read, and nothing of a request is ever written to a
// folder: the config (URL, headers), the body and the response headers are
// memory files that curl opens as /dev/fd/3, /dev/fd/5 and /dev/fd/4, gone
// with their last descriptor. curl is killed when this process ends, in
// whatever way. Its standard output and standard error come back through one
// pipe; the body is what precedes the status line that -w appends.
//
// Failures raise "zolv.io.IOException" (or, from curl's diagnostics,
// "zolv.net.UnknownHostException", "zolv.net.ConnectException",
// "zolv.net.ssl.SSLException") and return null. An HTTP error status is no
// failure: it comes back in statusCode with its body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
void *zolv_net_HttpClient__requestNative(void *method, void *url, void *headers, void *body,
                                         std::int64_t timeoutMillis, bool followRedirects, bool verifyPeer,
                                         void *caFile, void *caPath, void *certFile, void *keyFile,
                                         void *minTlsVersion, void *maxTlsVersion);
}

namespace zolv::runtime::net {

// What -w makes curl print after the body: a line feed, this marker, the
// status code and a line feed.
inline constexpr std::string_view kStatusMarker = "\n__ZOLV_HTTP_STATUS__:";

// Milliseconds as curl's seconds: 1500 is "1.5", 1005 "1.005", 2000 "2".
std::string formatTimeoutSeconds(std::uint64_t milliseconds);
// Spaces, tabs, carriage returns and line feeds off both ends.
std::string trimBlanks(std::string_view text);

struct CurlTlsSettings {
  bool verifyPeer = true;
  std::string caFile, caPath, certFile, keyFile, minTlsVersion, maxTlsVersion;
};
// -k, --cacert, --capath, --cert, --key, --tlsv1.x and --tls-max, in that
// order, as the settings ask; unknown versions add nothing.
void appendCurlTlsOptions(std::vector<std::string> &arguments, const CurlTlsSettings &settings);

// A response header value as a String: UTF-8 as it came, any other bytes
// read as ISO-8859-1 (the older charset of HTTP fields), one character each.
std::string headerValueText(std::string_view value);

// Fills a runtime map from a header dump: only the last response block of a
// redirect chain, its status line skipped, "Name: value" pairs trimmed (a
// repeated name keeps its last value; values by headerValueText). Nothing for a null map or no text.
void parseResponseHeaders(std::string_view text, void *map);

// The error type curl's diagnostic text stands for ("zolv.io.IOException"
// when it names none of the network failures).
const char *curlFailureType(std::string_view diagnostic);
// curl's diagnostic: its output before the status marker, trimmed, up to a
// NUL byte.
std::string curlDiagnostic(std::string_view output);
// The host of curl's "Could not resolve host: HOST" in a diagnostic, or "".
std::string curlUnresolvedHost(std::string_view diagnostic);
// Raises the failure of a curl run that exited with the status: its
// diagnostic (the output before the status marker, trimmed) as message, or
// "curl failed without diagnostic output (exit code N)" when there is none;
// a host that does not resolve is reported as the socket natives report it
// ("Unable to resolve host: HOST").
void raiseCurlFailure(std::string_view output, std::uint32_t exitStatus);

// What may go into a request: "" when the text may, else the message to
// raise. The method must be an HTTP token (RFC 9110: letters, digits and
// !#$%&'*+-.^_`|~); the URL must start with http:// or https:// (any letter
// case) and hold no blank or control character (it is taken as it stands:
// the program is told --globoff); a header line (trimmed)
// must not start with '@' (curl would send a file), must hold no control
// character but tab, and must be "Name: value" (or curl's "Name;" for an
// empty value) with a token for its name.
std::string requestMethodFault(std::string_view method);
std::string requestUrlFault(std::string_view url);
std::string requestHeaderLineFault(std::string_view line);

// One value in curl's config-file syntax: in double quotes, with backslash,
// double quote, tab, carriage return and line feed escaped.
std::string quoteCurlConfigValue(std::string_view value);

} // namespace zolv::runtime::net
