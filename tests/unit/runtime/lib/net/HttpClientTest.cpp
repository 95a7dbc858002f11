// The HTTP client: its text helpers and failure mapping as tables; the
// request curl is given, checked by a stub curl first on PATH (its argument
// list, its config file, the files' modes and their removal); and real
// requests through the system's curl to a python3 HTTP peer, plain and over
// TLS with the test certificates.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "platform/SharedLibrary.h"
#include "runtime/lib/net/CurlLibrary.h"
#include "runtime/lib/net/HttpClientNatives.h"
#include "tests/unit/runtime/lib/net/TlsPeer.h"

namespace zolv::runtime::testing {
namespace {

namespace fs = std::filesystem;
using namespace zolv::runtime::net;

// Gives the pending error as "Type: message" and clears it, so each check sees only what happened
// since the last one. An empty text means that nothing was raised.
std::string takeError() {
  if (!hasPendingError()) return "";
  std::string text = std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  clearPendingError();
  return text;
}

// A file that cannot be opened reads as an empty text, so a missing file shows up as a failed
// comparison and not as an exception.
std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces what the file held. The stream is closed on return, so a program started right
// afterwards finds the whole text.
void writeFile(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string mapText(void *map) { return zolv_collections_Map_toString(map); }

// ---- Tables -------------------------------------------------------------------------------

TEST(HttpClientText, TimeoutSeconds) {
  // Whole seconds, then the milliseconds without trailing zeros: 1010 gives "1.01", 1005 keeps its
  // inner zeros as "1.005", and 2000 has no point at all. The largest 64-bit value must keep all
  // its digits, which a double with its 53-bit mantissa could not hold.
  const std::pair<std::uint64_t, const char *> cases[] = {
      {1500, "1.5"}, {1005, "1.005"}, {250, "0.25"}, {2000, "2"}, {0, "0"}, {1, "0.001"}, {999, "0.999"},
      {1010, "1.01"}, {1100, "1.1"}, {18446744073709551615ULL, "18446744073709551.615"},
  };
  for (const auto &[milliseconds, expected] : cases) EXPECT_EQ(formatTimeoutSeconds(milliseconds), expected);
}

TEST(HttpClientText, TrimBlanks) {
  // Only space, tab, carriage return and line feed are cut, and only at the ends. A vertical tab
  // stays, and so do the bytes of a UTF-8 no-break space.
  const std::pair<const char *, const char *> cases[] = {
      {"", ""},           {" \t\r\n", ""},          {"  a b  ", "a b"}, {"\tX: y\r\n", "X: y"},
      {"a", "a"},         {"\va\v", "\va\v"},       {"\n\na\n\n", "a"}, {" \xc2\xa0x", "\xc2\xa0x"},
  };
  for (const auto &[text, expected] : cases) EXPECT_EQ(trimBlanks(text), expected) << text;
}

TEST(HttpClientText, ConfigValuesAreQuoted) {
  // Inside quotes curl's config format reads backslash escapes, so the quote, the backslash, tab,
  // CR and LF are escaped; a raw line break would end the entry early. Dollar signs, backticks and
  // stars stay as they are, since no shell reads the file.
  const std::pair<const char *, const char *> cases[] = {
      {"http://h/a?b=1&c=%20", "\"http://h/a?b=1&c=%20\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"a\tb\rc\nd", "\"a\\tb\\rc\\nd\""},
      {"$HOME `x` 'q' *", "\"$HOME `x` 'q' *\""},
  };
  for (const auto &[value, expected] : cases) EXPECT_EQ(quoteCurlConfigValue(value), expected);
}

TEST(HttpClientText, TlsOptions) {
  struct Case {
    CurlTlsSettings settings;
    std::vector<std::string> expected;
  };
  // The options come out in the order of the settings' members, and an empty member adds nothing.
  // The lowest version turns into an option of its own, such as --tlsv1.2, while the highest is
  // the value after --tls-max, so "TLSv1.1" is cut down to "1.1".
  const Case cases[] = {
      {{true, "", "", "", "", "", ""}, {}},
      {{false, "", "", "", "", "", ""}, {"-k"}},
      {{false, "ca.pem", "cas", "c.pem", "c.key", "tls1.2", "1.3"},
       {"-k", "--cacert", "ca.pem", "--capath", "cas", "--cert", "c.pem", "--key", "c.key", "--tlsv1.2", "--tls-max",
        "1.3"}},
      {{true, "", "", "", "", "TLSv1.0", "TLSv1.1"}, {"--tlsv1.0", "--tls-max", "1.1"}},
      // Unknown versions add nothing.
      {{true, "", "", "", "", "SSLv3", "2.0"}, {}},
  };
  for (const Case &row : cases) {
    std::vector<std::string> arguments;
    appendCurlTlsOptions(arguments, row.settings);
    EXPECT_EQ(arguments, row.expected);
  }
}

TEST(HttpClientText, FailureMapping) {
  struct Case {
    std::string output;
    std::uint32_t status;
    std::string expected;
  };
  // The error type follows the words of the output more than the exit code: both timeout rows have
  // code 28, yet "Connection timed out" is a ConnectException and "Operation timed out" an
  // IOException. The code itself is shown only when trimming leaves no text to report.
  const Case cases[] = {
      // A host that does not resolve reads as it does for a socket.
      {"curl: (6) Could not resolve host: nonexistent.invalid\n", 6,
       "zolv.net.UnknownHostException: Unable to resolve host: nonexistent.invalid"},
      {"curl: (6) Could not resolve host: a.invalid\n\n__ZOLV_HTTP_STATUS__:000\n", 6,
       "zolv.net.UnknownHostException: Unable to resolve host: a.invalid"},
      {"curl: (7) Failed to connect to 127.0.0.1 port 1", 7,
       "zolv.net.ConnectException: curl: (7) Failed to connect to 127.0.0.1 port 1"},
      {"Connection refused", 7, "zolv.net.ConnectException: Connection refused"},
      {"Connection timed out", 28, "zolv.net.ConnectException: Connection timed out"},
      {"curl: (60) SSL certificate problem", 60, "zolv.net.ssl.SSLException: curl: (60) SSL certificate problem"},
      {"bad certificate", 58, "zolv.net.ssl.SSLException: bad certificate"},
      // Earlier rows win; the search is case-sensitive.
      {"SSL: Could not resolve host", 6, "zolv.net.UnknownHostException: SSL: Could not resolve host"},
      {"ssl handshake", 35, "zolv.io.IOException: ssl handshake"},
      {"curl: (28) Operation timed out", 28, "zolv.io.IOException: curl: (28) Operation timed out"},
      // The text before the status marker only.
      {"partial\n__ZOLV_HTTP_STATUS__:000\n", 18, "zolv.io.IOException: partial"},
      {"", 7, "zolv.io.IOException: curl failed without diagnostic output (exit code 7)"},
      {" \r\n\t", 52, "zolv.io.IOException: curl failed without diagnostic output (exit code 52)"},
      {"\n__ZOLV_HTTP_STATUS__:000\n", 56, "zolv.io.IOException: curl failed without diagnostic output (exit code 56)"},
  };
  for (const Case &row : cases) {
    // Makes sure that the error read below is the one raised for this row.
    clearPendingError();
    raiseCurlFailure(row.output, row.status);
    EXPECT_EQ(takeError(), row.expected) << row.output;
  }
}

TEST(HttpClientText, ResponseHeaders) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The row with NUL bytes passes its length, 40, by hand, because a std::string built from the
  // bare literal would end at the first NUL. In that row the first header line is cut to nothing,
  // "Y: 2" loses its tail, and W is cut before its colon, so only Y is left.
  const Case cases[] = {
      {"", "t:{}"},
      {"HTTP/1.1 200 OK\r\nA: 1\r\nB:  two words \r\n\r\n", "t:{\"A\": \"1\", \"B\": \"two words\"}"},
      // Only the last response of a redirect chain.
      {"HTTP/1.1 301 Moved\r\nLocation: /x\r\nX-Hop: first\r\n\r\nHTTP/1.1 200 OK\r\nX-Stage: final\r\n\r\n",
       "t:{\"X-Stage\": \"final\"}"},
      {"HTTP/1.1 302 Found\r\nX-Hop: one\r\n\r\nHTTP/1.1 301 Moved\r\nX-Hop: two\r\n\r\n"
       "HTTP/1.1 200 OK\r\nX-Stage: final\r\n\r\n",
       "t:{\"X-Stage\": \"final\"}"},
      // A repeated name keeps its last value; names keep their case.
      {"HTTP/1.1 200 OK\r\nX-R: one\r\nx-r: low\r\nX-R: two\r\n\r\n", "t:{\"X-R\": \"two\", \"x-r\": \"low\"}"},
      // Lines without a colon and empty names are left out; a value keeps
      // its later colons.
      {"HTTP/1.1 200 OK\nnocolon\n: empty\nUrl: http://h:1/p\n", "t:{\"Url\": \"http://h:1/p\"}"},
      // The status line is skipped whatever it says.
      {"Name: first\nOther: second\n", "t:{\"Other\": \"second\"}"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\nZ: z\r\n\r\n", "t:{\"Z\": \"z\"}"},
      // A line ends at a NUL byte.
      {std::string("HTTP/1.1 200 OK\r\n\0\0X: 1\r\nY: 2\0Z\r\nW\0: 3\r\n", 40), "t:{\"Y\": \"2\"}"},
      // A value that is not UTF-8 is read as ISO-8859-1; UTF-8 stays as it is.
      {"HTTP/1.1 200 OK\r\nL: caf\xe9 \xa3\xff\r\nU: caf\xc3\xa9\r\n", "t:{\"L\": \"caf\xc3\xa9 \xc2\xa3\xc3\xbf\", \"U\": \"caf\xc3\xa9\"}"},
  };
  for (const Case &row : cases) {
    // A sorted map gives its entries in a fixed order, so the expected text does not depend on the
    // order in which the headers arrived.
    void *map = Zolv_allocObject("SortedMap");
    parseResponseHeaders(row.text, map);
    EXPECT_EQ(mapText(map), row.expected) << row.text;
  }
  // A null map is accepted: nothing is stored and no error is raised.
  parseResponseHeaders("HTTP/1.1 200 OK\r\nA: 1\r\n", nullptr);
  EXPECT_FALSE(hasPendingError());
}

// What may reach curl: methods are RFC 9110 tokens, URLs http or https
// without blanks or control characters, header lines "Name: value" without
// control characters.
TEST(HttpClientText, RequestChecks) {
  // The check functions answer a fault text, and an empty text means that the value is accepted.
  const std::string method = "HttpClient: the method must be an HTTP token (letters, digits and !#$%&'*+-.^_`|~)";
  const std::pair<std::string, std::string> methods[] = {
      {"GET", ""}, {"PROPFIND", ""}, {"M-SEARCH", ""}, {"x!#$%&'*+-.^_`|~9", ""},
      {"GET /m2 HTTP/1.1\r\nHost: x\r\nX-Smuggled: 1\r\n\r\nGET", method},
      {"GET\n", method}, {"GET\r", method}, {"G T", method}, {"GET\t", method}, {"GE(T", method},
      {"\"GET\"", method}, {"GET:", method}, {"G\xc3\x89T", method}, {"", method},
  };
  // An empty method is a fault here, although a request made with an empty method goes out as GET,
  // as DefaultsAddNoOptions shows.
  for (const auto &[text, expected] : methods) EXPECT_EQ(requestMethodFault(text), expected) << text;
  const std::string blanks = "HttpClient: URL must not contain blanks or control characters";
  const std::string start = "HttpClient: URL must start with http:// or https://";
  const std::pair<std::string, std::string> urls[] = {
      {"http://127.0.0.1:8080/a?b=1&c=%20", ""}, {"https://example.test/", ""}, {"HTTP://example.test", ""},
      {"HttpS://example.test", ""},
      {"file:///etc/passwd", "HttpClient: URL scheme \"file\" is not supported (only http and https)"},
      {"dict://127.0.0.1:6379/info", "HttpClient: URL scheme \"dict\" is not supported (only http and https)"},
      {"GOPHER://127.0.0.1:70/_x", "HttpClient: URL scheme \"gopher\" is not supported (only http and https)"},
      {"ftp://h/f", "HttpClient: URL scheme \"ftp\" is not supported (only http and https)"},
      {"example.test/path", start}, {"dict.example.test:2628", start}, {"://h/", start}, {"1http://h/", start},
      {"ht_tp://h/", start}, {"http:/h", start},
      {"http://h/a b", blanks}, {"http://h/a\r\nX-Injected: 1", blanks}, {"http://h/\x7f", blanks},
      {"http://h/\t", blanks},
  };
  for (const auto &[text, expected] : urls) EXPECT_EQ(requestUrlFault(text), expected) << text;
  const std::string control = "HttpClient: header lines must not contain line breaks or control characters";
  // Two forms without a value are let through because curl gives them a meaning: "Accept:" takes a
  // default header away, and "X-Empty;" sends a header with an empty value. The semicolon has to
  // come last, so "X-A;b" is refused. A leading "@" would make curl read header lines from a file.
  const std::pair<std::string, std::string> lines[] = {
      {"X-Token: a \"b\" & c", ""}, {"Accept:", ""}, {"X-Empty;", ""}, {"X-Tab: a\tb", ""},
      {"Content-Type: text/plain; charset=utf-8", ""},
      {"X-A: 1\rGET /m3 HTTP/1.1", control}, {"X-A: 1\r", control}, {"X-A: \x01", control}, {"X-A: \x7f", control},
      {"@/etc/passwd", "HttpClient: header lines must not start with '@'"},
      {"no colon at all", "HttpClient: header lines must be \"Name: value\""},
      {"X-A;b", "HttpClient: header lines must be \"Name: value\""},
      {"X A: 1", "HttpClient: header names must be HTTP tokens"}, {": empty", "HttpClient: header names must be HTTP tokens"},
      {"X(A): 1", "HttpClient: header names must be HTTP tokens"},
  };
  for (const auto &[text, expected] : lines) EXPECT_EQ(requestHeaderLineFault(text), expected) << text;
}

// ---- A stub curl ----------------------------------------------------------------------------

// A curl of python3 first on PATH: it records its arguments, the texts of
// the files they name and what those files are (the target of their
// /proc/self/fd link: "/memfd:..." for a memory file), writes the header
// dump and prints the output it is told to, then exits with the status it
// is told.
constexpr const char *kStubCurl = R"(
import json, os, sys
folder = os.environ["ZOLV_STUB_CURL_DIR"]
args = sys.argv[1:]
def after(option):
    return args[args.index(option) + 1] if option in args else None
def describe(path):
    target = os.readlink("/proc/self/fd/" + path[len("/dev/fd/"):]) if path.startswith("/dev/fd/") else path
    return {"path": path, "target": target, "text": open(path, encoding="latin-1").read()}
record = {"argv": args}
for key, option in (("headerFile", "-D"), ("configFile", "-K")):
    if after(option):
        record[key] = describe(after(option))
if after("--data-binary"):
    record["payload"] = describe(after("--data-binary")[1:])
with open(os.path.join(folder, "record.json"), "w") as f:
    json.dump(record, f)
with open(os.path.join(folder, "behaviour.json")) as f:
    behaviour = json.load(f)
if after("-D") and "headers" in behaviour:
    with open(after("-D"), "w") as f:
        f.write(behaviour["headers"])
sys.stdout.buffer.write(behaviour.get("output", "").encode("latin-1"))
sys.stdout.flush()
sys.stderr.buffer.write(behaviour.get("error", "").encode("latin-1"))
sys.exit(behaviour.get("exit", 0))
)";

// Each test gets a folder of its own that holds the stub, its orders and its record. The usual
// course is behave, then request, then recorded, because the stub reads behaviour.json when it
// starts and writes record.json before it answers. PATH and TMPDIR belong to the whole process, so
// SetUp saves them and TearDown puts them back.
class StubCurl : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this must be an array that can be changed
    // and not a pointer to a literal.
    char pattern[] = "/tmp/zolv-stub-curl-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // The "#!" must be the very first bytes of the file for the system to start the interpreter,
    // which is why that line is put before the script text.
    writeFile(folder_ / "curl", std::string("#!") + ZOLV_TEST_PYTHON + "\n" + kStubCurl);
    // Without the execute permission the search along PATH would pass the stub over and could find
    // the system's curl.
    fs::permissions(folder_ / "curl", fs::perms::owner_all);
    // Becomes TMPDIR and starts empty, so any file that a request leaves in the temporary folder
    // can be seen.
    fs::create_directory(folder_ / "tmp");
    // Copied into a string at once, since the setenv calls below may make the pointer from getenv
    // invalid.
    savedPath_ = std::getenv("PATH") == nullptr ? "" : std::getenv("PATH");
    const char *tmp = std::getenv("TMPDIR");
    // Keeps "not set" apart from "set to an empty text", so that TearDown can restore either.
    hadTmp_ = tmp != nullptr;
    savedTmp_ = hadTmp_ ? tmp : "";
    ::setenv("PATH", (folder_.string() + ":" + savedPath_).c_str(), 1);
    ::setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
    ::setenv("ZOLV_STUB_CURL_DIR", folder_.c_str(), 1);
    // The stub is the curl program: no transfer runs in process.
    ::setenv("ZOLV_HTTP_CURL_PROGRAM", "1", 1);
    clearPendingError();
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    // An unset TMPDIR is unset again; setting it to an empty text would leave the process in a
    // different state from before.
    if (hadTmp_) {
      ::setenv("TMPDIR", savedTmp_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    ::unsetenv("ZOLV_STUB_CURL_DIR");
    ::unsetenv("ZOLV_HTTP_CURL_PROGRAM");
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // turn into a failure of the test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    clearPendingError();
  }

  // The stub's answer: JSON members output, error, headers, exit.
  void behave(const std::string &json) { writeFile(folder_ / "behaviour.json", json); }

  // The defaults make a plain GET, and a test changes just what it is about. A timeout of 0 and
  // empty texts add no option to curl's arguments. Nothing has to listen on the port in the URL,
  // since the stub opens no connection.
  struct Call {
    std::string method = "GET", url = "http://127.0.0.1:9/echo", headers, body;
    std::int64_t timeout = 0;
    bool follow = false, verify = true;
    std::string caFile, caPath, certFile, keyFile, minTls, maxTls;
  };
  // Turns the members into runtime strings and passes them in the native's fixed order; most are
  // texts, so the compiler would not notice two of them swapped.
  void *request(const Call &c) {
    auto text = [](const std::string &value) -> void * { return newRuntimeString(value); };
    return zolv_net_HttpClient__requestNative(text(c.method), text(c.url), text(c.headers), text(c.body), c.timeout,
                                              c.follow, c.verify, text(c.caFile), text(c.caPath), text(c.certFile),
                                              text(c.keyFile), text(c.minTls), text(c.maxTls));
  }

  // What the stub recorded, as python3 prints one member of it.
  std::string recorded(const std::string &expression) {
    // The expression goes into the script as it stands, with the record bound to r. Printing with
    // end='' adds no line break, so the result can be compared directly.
    const fs::path script = folder_ / "read.py";
    writeFile(script, "import json, sys\nr = json.load(open(sys.argv[1]))\nprint(" + expression + ", end='')\n");
    const std::string command = std::string(ZOLV_TEST_PYTHON) + " " + script.string() + " " +
                                (folder_ / "record.json").string() + " > " + (folder_ / "out.txt").string();
    // The script fails when there is no record to open or when the expression names a missing key;
    // both show as "<no record>" in the comparison.
    if (std::system(command.c_str()) != 0) return "<no record>";
    return readFile(folder_ / "out.txt");
  }

  // Looks at the folder that SetUp made for TMPDIR, also after a test has pointed TMPDIR
  // elsewhere.
  bool temporaryFolderEmpty() const { return fs::is_empty(folder_ / "tmp"); }

  fs::path folder_;
  std::string savedPath_, savedTmp_;
  bool hadTmp_ = false;
};

TEST_F(StubCurl, ArgumentsInOrderAndNoRequestTextInThem) {
  // The raw string leaves the backslash escapes to the JSON parser, which turns them into real
  // line breaks before the stub prints them.
  behave(R"({"output": "hello\n__ZOLV_HTTP_STATUS__:200\n", "headers": "HTTP/1.1 200 OK\r\nX-A: 1\r\n\r\n"})");
  Call call;
  call.method = "PATCH";
  call.url = "http://127.0.0.1:9/a?key=SECRET-URL&x=\"q\"";
  // Blanks around a line, empty lines, quotes and a dollar sign together: the config text checked
  // below shows which of them are dropped, escaped or kept.
  call.headers = "  Authorization: Bearer SECRET-TOKEN  \n\n\nX-Other: \"quoted\" $HOME\n";
  call.body = "payload SECRET-BODY";
  // One timeout feeds two options: 1500 ms appears as 1.5 for both --connect-timeout and
  // --max-time.
  call.timeout = 1500;
  call.follow = true;
  call.verify = false;
  call.caFile = "/ca.pem";
  call.minTls = "tls1.2";
  call.maxTls = "1.3";
  void *response = request(call);
  ASSERT_EQ(takeError(), "");
  ASSERT_NE(response, nullptr);
  // The status is read from the marker line that curl is told to write after the body; the body is
  // what stands before the line break that opens the marker, here "hello".
  EXPECT_EQ(Zolv_getField_i64(response, "statusCode"), 200);
  EXPECT_STREQ(static_cast<const char *>(Zolv_getField_ptr(response, "body")), "hello");
  EXPECT_STREQ(static_cast<const char *>(Zolv_getField_ptr(response, "httpMethod")), "PATCH");
  EXPECT_STREQ(static_cast<const char *>(Zolv_getField_ptr(response, "url")), call.url.c_str());
  EXPECT_EQ(mapText(Zolv_getField_ptr(response, "headers")), "t:{\"X-A\": \"1\"}");

  // The option order: no default config file first, http and https only;
  // the files are named by their recorded paths.
  EXPECT_EQ(recorded("' '.join(a if a not in (r['headerFile']['path'], r['configFile']['path'], '@' + "
                     "r['payload']['path']) else '<file>' for a in r['argv'])"),
            "-q -sS -D <file> -X PATCH --connect-timeout 1.5 --max-time 1.5 -L -k --cacert /ca.pem --tlsv1.2 "
            "--tls-max 1.3 --proto =http,https --proto-redir =http,https --globoff -K <file> --data-binary <file> "
            "-w \\n__ZOLV_HTTP_STATUS__:%{http_code}\\n");
  const std::string argv = recorded("' '.join(r['argv'])");
  for (const char *secret : {"SECRET", "Authorization", "X-Other", "127.0.0.1"}) {
    EXPECT_EQ(argv.find(secret), std::string::npos) << secret;
  }
  // The config file holds the header lines trimmed, then the URL, quoted.
  EXPECT_EQ(recorded("r['configFile']['text']"),
            "header = \"Authorization: Bearer SECRET-TOKEN\"\n"
            "header = \"X-Other: \\\"quoted\\\" $HOME\"\n"
            "url = \"http://127.0.0.1:9/a?key=SECRET-URL&x=\\\"q\\\"\"\n");
  // The body reaches curl byte for byte through --data-binary, with no quoting and no added line
  // break.
  EXPECT_EQ(recorded("r['payload']['text']"), "payload SECRET-BODY");
  // Memory files, never a file in a folder: nothing of the request is at
  // rest anywhere, before, during or after the call.
  EXPECT_EQ(recorded("' '.join(r[k]['path'] + '=' + r[k]['target'].split(' ')[0] for k in "
                     "('configFile', 'headerFile', 'payload'))"),
            "/dev/fd/3=/memfd:zolv-http-request /dev/fd/4=/memfd:zolv-http-headers /dev/fd/5=/memfd:zolv-http-body");
  EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(StubCurl, DefaultsAddNoOptions) {
  behave(R"({"output": "\n__ZOLV_HTTP_STATUS__:204\n"})");
  Call call;
  // An empty method is sent as GET, and the response reports GET too.
  call.method = "";
  // Lines that are empty after trimming give no header entry, so the config file below holds the
  // URL and nothing else.
  call.headers = "\n\n \n";
  void *response = request(call);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(Zolv_getField_i64(response, "statusCode"), 204);
  EXPECT_STREQ(static_cast<const char *>(Zolv_getField_ptr(response, "httpMethod")), "GET");
  EXPECT_STREQ(static_cast<const char *>(Zolv_getField_ptr(response, "body")), "");
  // Unlike the test above, this expression must not use r['payload']: without a body there is no
  // --data-binary, the record has no such key, and python3 would stop with an error.
  EXPECT_EQ(recorded("' '.join(a if a != r['headerFile']['path'] and a != r['configFile']['path'] else '<file>' "
                     "for a in r['argv'])"),
            "-q -sS -D <file> -X GET --proto =http,https --proto-redir =http,https --globoff -K <file> "
            "-w \\n__ZOLV_HTTP_STATUS__:%{http_code}\\n");
  EXPECT_EQ(recorded("r['configFile']['text']"), "url = \"http://127.0.0.1:9/echo\"\n");
  EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(StubCurl, BodiesAndStatusLines) {
  struct Case {
    std::string behaviour;
    std::int64_t status;
    std::string body;
    std::string error;
  };
  // In the first row the text up to the last marker is the body, so the 999 inside it stays and
  // 201 is the status. The status is read like a handle text: blanks are skipped, reading stops at
  // the first non-digit, and a missing or too large number gives 0.
  const Case cases[] = {
      // A body holding the marker is cut at the last one only.
      {R"({"output": "a\n__ZOLV_HTTP_STATUS__:999\nb\n__ZOLV_HTTP_STATUS__:201\n"})", 201,
       "a\n__ZOLV_HTTP_STATUS__:999\nb", ""},
      {R"({"output": "no marker"})", 0, "no marker", ""},
      {R"({"output": "x\n__ZOLV_HTTP_STATUS__:abc\n"})", 0, "x", ""},
      {R"({"output": "x\n__ZOLV_HTTP_STATUS__: 302trailing\n"})", 302, "x", ""},
      {R"({"output": "x\n__ZOLV_HTTP_STATUS__:99999999999999999999\n"})", 0, "x", ""},
      // Error output after the status line leaves the status as it is.
      {R"({"output": "\n__ZOLV_HTTP_STATUS__:200\n", "error": "warning"})", 200, "", ""},
      // A NUL is never cut away silently.
      {R"({"output": "before\u0000after\n__ZOLV_HTTP_STATUS__:200\n"})", 0, "",
       "zolv.io.IOException: HttpClient: response body contains a NUL byte"},
      // A long body whole (past any read block).
      {R"({"output": ")" + std::string(70000, 'b') + R"(\n__ZOLV_HTTP_STATUS__:200\n"})", 200,
       std::string(70000, 'b'), ""},
  };
  for (const Case &row : cases) {
    // The stub reads its orders anew on each run, so they have to be written before the request of
    // the same row.
    behave(row.behaviour);
    void *response = request(Call{});
    EXPECT_EQ(takeError(), row.error) << row.behaviour.substr(0, 80);
    EXPECT_TRUE(temporaryFolderEmpty());
    // The row with a NUL expects an error and therefore no response; the field checks below would
    // have nothing to read.
    if (!row.error.empty()) {
      EXPECT_EQ(response, nullptr);
      continue;
    }
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(Zolv_getField_i64(response, "statusCode"), row.status);
    // The body is compared as a C string turned into a std::string, so a text cut short at any
    // place shows as a difference in the long row.
    EXPECT_EQ(std::string(static_cast<const char *>(Zolv_getField_ptr(response, "body"))), row.body);
  }
}

TEST_F(StubCurl, FailuresRaiseAndLeaveNoFile) {
  struct Case {
    std::string behaviour;
    Call call;
    std::string error;
  };
  Call atHeader;
  // The "@" stands behind blanks on the second line, so the check has to look at each line, and
  // only after trimming it.
  atHeader.headers = "X-A: 1\n  @/etc/passwd\n";
  Call emptyUrl;
  emptyUrl.url = "";
  Call withBody;
  // Gives the failing call a body file as well, so the check for leftovers covers all three files
  // of a request.
  withBody.body = "data";
  Call smuggledMethod;
  smuggledMethod.method = "GET /m2 HTTP/1.1\r\nHost: x\r\nX-Smuggled: 1\r\n\r\nGET";
  Call crInHeader;
  // Only the line feed separates header lines; the carriage return stays inside the first line and
  // must be found there.
  crInHeader.headers = "X-A: 1\rGET /m3 HTTP/1.1\nX-B: 2";
  Call fileUrl;
  fileUrl.url = "file:///etc/passwd";
  Call gopherUrl;
  gopherUrl.url = "gopher://127.0.0.1:6379/_FLUSHALL";
  // The behaviour with exit 0 marks the rows that must be refused before curl starts, while the
  // other rows let the stub run and fail. The last check of the loop compares against exactly that
  // text, so a new row has to keep to it.
  const Case cases[] = {
      {R"({"exit": 0})", smuggledMethod,
       "zolv.io.IOException: HttpClient: the method must be an HTTP token (letters, digits and !#$%&'*+-.^_`|~)"},
      {R"({"exit": 0})", crInHeader,
       "zolv.io.IOException: HttpClient: header lines must not contain line breaks or control characters"},
      {R"({"exit": 0})", fileUrl,
       "zolv.io.IOException: HttpClient: URL scheme \"file\" is not supported (only http and https)"},
      {R"({"exit": 0})", gopherUrl,
       "zolv.io.IOException: HttpClient: URL scheme \"gopher\" is not supported (only http and https)"},
      {R"({"exit": 7})", Call{}, "zolv.io.IOException: curl failed without diagnostic output (exit code 7)"},
      {R"({"exit": 6, "error": "curl: (6) Could not resolve host: x.invalid\n"})", withBody,
       "zolv.net.UnknownHostException: Unable to resolve host: x.invalid"},
      {R"({"exit": 0})", atHeader, "zolv.io.IOException: HttpClient: header lines must not start with '@'"},
      {R"({"exit": 0})", emptyUrl, "zolv.io.IOException: HttpClient: URL cannot be empty"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.error);
    // Removes the record of the row before, which would otherwise look as if a refused request had
    // started the stub.
    fs::remove(folder_ / "record.json");
    behave(row.behaviour);
    EXPECT_EQ(request(row.call), nullptr);
    EXPECT_EQ(takeError(), row.error);
    EXPECT_TRUE(temporaryFolderEmpty());
    // Refused requests never start curl.
    EXPECT_EQ(fs::exists(folder_ / "record.json"), row.behaviour != R"({"exit": 0})");
  }
}

TEST_F(StubCurl, MissingCurlAndTemporaryFolder) {
  ::setenv("PATH", (folder_ / "tmp").c_str(), 1);
  // PATH now names only the empty tmp folder, so there is no curl to find and the request must end
  // in an error of the client itself.
  EXPECT_EQ(request(Call{}), nullptr);
  EXPECT_EQ(takeError(), "zolv.io.IOException: HttpClient: unable to start curl");
  EXPECT_TRUE(temporaryFolderEmpty());
  // The temporary folder is not used at all.
  ::setenv("PATH", (folder_.string() + ":" + savedPath_).c_str(), 1);
  ::setenv("TMPDIR", (folder_ / "missing").c_str(), 1);
  // From here the stub is on PATH again and TMPDIR names a folder that does not exist, so a client
  // that needed a temporary file would fail.
  behave(R"({"output": "fine\n__ZOLV_HTTP_STATUS__:200\n"})");
  void *response = request(Call{});
  EXPECT_EQ(takeError(), "");
  ASSERT_NE(response, nullptr);
  EXPECT_STREQ(static_cast<const char *>(Zolv_getField_ptr(response, "body")), "fine");
  // The folder must not have been created on the way either.
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

// ---- The real curl and a python3 peer -------------------------------------------------------

class HttpPeerBase : public ::testing::Test {
protected:
  // The two peers are started once for a whole suite and shared by its tests, which saves starting
  // python3 for each. Both derived suites use the same static pointers; that works because
  // GoogleTest finishes one suite before it sets up the next.
  static void SetUpTestSuite() {
    const std::string pki = ZOLV_TEST_PKI;
    plain_ = new CommandPeer({ZOLV_TEST_PYTHON, ZOLV_TEST_HTTP_PEER, "--port", "{port}"});
    secure_ = new CommandPeer({ZOLV_TEST_PYTHON, ZOLV_TEST_HTTP_PEER, "--port", "{port}", "--cert", pki + "/leaf.pem",
                               "--key", pki + "/leaf.key"});
  }
  static void TearDownTestSuite() {
    delete plain_;
    delete secure_;
    // Set back to null so that the next suite starts from the same state and a second delete would
    // do nothing.
    plain_ = secure_ = nullptr;
  }
  void SetUp() override { clearPendingError(); }
  // The variable belongs to the process, so it is taken away after each test; otherwise the next
  // suite would inherit the road last chosen.
  void TearDown() override { useCurlProgram(false); }

  // The curl program for every later request, or transfers in process.
  static void useCurlProgram(bool program) {
    // The choice travels in the environment and not in the request, so it applies to all threads
    // and stays until it is changed.
    if (program) {
      ::setenv("ZOLV_HTTP_CURL_PROGRAM", "1", 1);
    } else {
      ::unsetenv("ZOLV_HTTP_CURL_PROGRAM");
    }
  }

  // A smaller set than the native takes: get passes empty texts for the certificate folder and the
  // key file.
  struct Options {
    std::string method = "GET", headers, body;
    std::int64_t timeout = 0;
    bool follow = false, verify = true;
    std::string caFile, certFile, minTls, maxTls;
  };
  // An overload and not a default argument, because the default member values of Options cannot be
  // used inside the enclosing class before that class is complete.
  static void *get(const std::string &url) { return get(url, Options()); }
  static void *get(const std::string &url, const Options &o) {
    auto text = [](const std::string &value) -> void * { return newRuntimeString(value); };
    return zolv_net_HttpClient__requestNative(text(o.method), text(url), text(o.headers), text(o.body), o.timeout,
                                              o.follow, o.verify, text(o.caFile), text(""), text(o.certFile),
                                              text(""), text(o.minTls), text(o.maxTls));
  }
  static std::string plain(const std::string &path) {
    return "http://127.0.0.1:" + std::to_string(plain_->port()) + path;
  }
  // Uses the name localhost, because certificate checking compares the host in the URL with the
  // names in the certificate.
  static std::string secure(const std::string &path) {
    return "https://localhost:" + std::to_string(secure_->port()) + path;
  }
  // A failed request has no response, so it reads as "<null>" and the comparison fails with a text
  // one can understand.
  static std::string field(void *response, const char *name) {
    return response == nullptr ? "<null>" : static_cast<const char *>(Zolv_getField_ptr(response, name));
  }

  static CommandPeer *plain_;
  static CommandPeer *secure_;
};
CommandPeer *HttpPeerBase::plain_ = nullptr;
CommandPeer *HttpPeerBase::secure_ = nullptr;

// Every test of this suite runs in process and with the curl program.
class HttpPeer : public HttpPeerBase, public ::testing::WithParamInterface<bool> {
protected:
  // The base class clears the pending error first, then the parameter chooses the road: false in
  // process, true through the curl program.
  void SetUp() override {
    HttpPeerBase::SetUp();
    useCurlProgram(GetParam());
  }
};

TEST_P(HttpPeer, EchoRedirectsAndErrorStatuses) {
  Options post;
  post.method = "POST";
  post.headers = "X-Token: a \"b\" & c\nContent-Type: text/plain";
  post.body = "one & two = \"three\"";
  void *echoed = get(plain("/echo"), post);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(Zolv_getField_i64(echoed, "statusCode"), 200);
  // The echo page answers the method, the header lines and, after an empty line, the body. The
  // checks look for the line breaks too, so a header or body with something added before it would
  // not match.
  const std::string body = field(echoed, "body");
  EXPECT_EQ(body.substr(0, 5), "POST\n");
  EXPECT_NE(body.find("\nX-Token: a \"b\" & c\n"), std::string::npos) << body;
  EXPECT_NE(body.find("\n\none & two = \"three\""), std::string::npos) << body;

  Options follow;
  follow.follow = true;
  void *redirected = get(plain("/redirect"), follow);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(Zolv_getField_i64(redirected, "statusCode"), 200);
  EXPECT_EQ(field(redirected, "body"), "final");
  const std::string headers = mapText(Zolv_getField_ptr(redirected, "headers"));
  EXPECT_NE(headers.find("\"X-Stage\": \"final\""), std::string::npos) << headers;
  // X-Hop is sent with the redirect only; finding it would mean that headers of an earlier
  // response were mixed into the last one.
  EXPECT_EQ(headers.find("X-Hop"), std::string::npos) << headers;

  // Two hops: still only the last response's headers.
  void *twice = get(plain("/to?url=/redirect"), follow);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(field(twice, "body"), "final");
  const std::string lastHeaders = mapText(Zolv_getField_ptr(twice, "headers"));
  EXPECT_NE(lastHeaders.find("\"X-Stage\": \"final\""), std::string::npos) << lastHeaders;
  EXPECT_EQ(lastHeaders.find("X-Hop"), std::string::npos) << lastHeaders;

  // Without following, the redirect itself is the response: status 301 and no error.
  void *unfollowed = get(plain("/redirect"));
  EXPECT_EQ(Zolv_getField_i64(unfollowed, "statusCode"), 301);

  void *missing = get(plain("/missing"));
  ASSERT_EQ(takeError(), "");
  // A 404 is an answer and not a failure, so there is a response with status and body and nothing
  // is pending.
  EXPECT_EQ(Zolv_getField_i64(missing, "statusCode"), 404);
  EXPECT_EQ(field(missing, "body"), "no such page");

  void *repeated = get(plain("/repeat"));
  // The page sends the header more than once; the map keeps the last value.
  EXPECT_NE(mapText(Zolv_getField_ptr(repeated, "headers")).find("\"X-Repeat\": \"two\""), std::string::npos);
}

TEST_P(HttpPeer, NetworkFailures) {
  Options quick;
  // Half a second, shorter than the peer takes to answer /slow, so the timeout is what ends the
  // request.
  quick.timeout = 500;
  EXPECT_EQ(get(plain("/slow"), quick), nullptr);
  const std::string slow = takeError();
  // Only the start is compared, because the rest of curl's message contains the elapsed time.
  EXPECT_EQ(slow.rfind("zolv.io.IOException: curl: (28) ", 0), 0u) << slow;

  // A port that was just found free has no listener, so the connection is refused at once. This
  // relies on no other process taking the port in between.
  const int refused = freeLoopbackPort();
  EXPECT_EQ(get("http://127.0.0.1:" + std::to_string(refused) + "/"), nullptr);
  const std::string connect = takeError();
  EXPECT_EQ(connect.rfind("zolv.net.ConnectException: curl: (7) ", 0), 0u) << connect;

  // The top-level name "invalid" is reserved and never resolves, so the result does not depend on
  // the network the test runs in.
  EXPECT_EQ(get("http://nonexistent.invalid/"), nullptr);
  EXPECT_EQ(takeError(), "zolv.net.UnknownHostException: Unable to resolve host: nonexistent.invalid");
}

TEST_P(HttpPeer, Https) {
  Options trusted;
  // Trusts the authority of the test certificates for this request alone.
  trusted.caFile = std::string(ZOLV_TEST_PKI) + "/ca.pem";
  void *page = get(secure("/final"), trusted);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(field(page, "body"), "final");

  // The same page without that authority must fail, which shows that the success above came from
  // the check and not from its absence.
  EXPECT_EQ(get(secure("/final")), nullptr);
  const std::string untrusted = takeError();
  EXPECT_EQ(untrusted.rfind("zolv.net.ssl.SSLException: curl: (60) SSL certificate problem", 0), 0u) << untrusted;

  Options unverified;
  // With checking off the peer is accepted although no authority is given.
  unverified.verify = false;
  void *anyway = get(secure("/final"), unverified);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(Zolv_getField_i64(anyway, "statusCode"), 200);
}

// The number of requests for the path that the plain peer has read.
std::string peerHits(const std::string &plainBase, const std::string &path) {
  auto text = [](const std::string &value) -> void * { return newRuntimeString(value); };
  // The count is fetched with an ordinary request for /hits, which is not itself a request for the
  // path being counted.
  void *response = zolv_net_HttpClient__requestNative(text("GET"), text(plainBase + "/hits?path=" + path), text(""),
                                                      text(""), 0, false, true, text(""), text(""), text(""),
                                                      text(""), text(""), text(""));
  return response == nullptr ? "<failed>" : static_cast<const char *>(Zolv_getField_ptr(response, "body"));
}

// A method or header line that would put a second request on the wire, and
// URLs of other schemes, first-hand or by a redirect, are refused; the peer
// never sees the smuggled request.
TEST_P(HttpPeer, NothingButTheRequestReachesThePeer) {
  Options smuggling;
  // If this text were put on the request line as it is, the peer would read a complete request for
  // /m2 and after it the rest of the real one.
  smuggling.method = "GET /m2 HTTP/1.1\r\nHost: x\r\nX-Smuggled: 1\r\n\r\nGET";
  EXPECT_EQ(get(plain("/echo"), smuggling), nullptr);
  EXPECT_EQ(takeError(),
            "zolv.io.IOException: HttpClient: the method must be an HTTP token (letters, digits and !#$%&'*+-.^_`|~)");
  Options crHeader;
  crHeader.headers = "X-A: 1\rGET /m3 HTTP/1.1";
  EXPECT_EQ(get(plain("/echo"), crHeader), nullptr);
  EXPECT_EQ(takeError(),
            "zolv.io.IOException: HttpClient: header lines must not contain line breaks or control characters");
  const std::string base = plain("");
  // The error text alone would not show that nothing was sent; the peer's own count does, and it
  // must be zero for both paths.
  EXPECT_EQ(peerHits(base, "/m2"), "0");
  EXPECT_EQ(peerHits(base, "/m3"), "0");

  EXPECT_EQ(get("file:///etc/hostname"), nullptr);
  EXPECT_EQ(takeError(), "zolv.io.IOException: HttpClient: URL scheme \"file\" is not supported (only http and https)");
  Options follow;
  follow.follow = true;
  follow.timeout = 30000;  // a followed ftp redirect would wait for a greeting
  // (curl's own defaults follow ftp redirects.)
  for (const std::string &target : {std::string("file:///etc/hostname"),
                                    "dict://127.0.0.1:" + std::to_string(plain_->port()) + "/d:x",
                                    "gopher://127.0.0.1:" + std::to_string(plain_->port()) + "/_x",
                                    "ftp://127.0.0.1:" + std::to_string(plain_->port()) + "/f"}) {
    SCOPED_TRACE(target);
    // The first URL is plain http and passes the client's check, so it is the redirect that has to
    // be stopped. The dict, gopher and ftp targets name the peer's open port, so a followed
    // redirect would find a listener.
    EXPECT_EQ(get(plain("/to?url=" + target), follow), nullptr);
    const std::string refused = takeError();
    // The part before the first colon, such as "ftp", is the name that curl puts into its message.
    const std::string scheme = target.substr(0, target.find(':'));
    // curl's own words after ours.
    EXPECT_EQ(refused, "zolv.io.IOException: HttpClient: a redirect to a URL that is not http or https was refused: "
                       "curl: (1) Protocol \"" + scheme + "\" not supported or disabled in libcurl");
  }
  // A redirect to http is followed.
  void *followed = get(plain("/to?url=" + plain("/final")), follow);
  // The control case: the refusals above concern the scheme, since the same redirect page leads on
  // to an http target.
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(field(followed, "body"), "final");
}

// The user's own curl configuration (.curlrc in HOME, CURL_HOME or the XDG
// folder) adds no header, proxy or "insecure" to a request; the proxy
// variables of the environment are honoured.
TEST_P(HttpPeer, TheUsersCurlConfigIsNotReadButProxyVariablesAre) {
  char pattern[] = "/tmp/zolv-curlrc-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path home = pattern;
  // Every entry would be noticed if it were read: the header and user agent in the echo, the proxy
  // on port 1 as a failed connection, and "insecure" as an https request that succeeds.
  const std::string planted = "header = \"X-Planted: yes\"\nuser-agent = \"planted agent\"\n"
                              "proxy = \"http://127.0.0.1:1\"\ninsecure\n";
  writeFile(home / ".curlrc", planted);
  fs::create_directories(home / "curl");
  // curl looks for its file under more than one name, so the same text is planted with and without
  // the leading dot.
  writeFile(home / "curl" / ".curlrc", planted);
  writeFile(home / "curl" / "curlrc", planted);
  struct Saved {
    const char *name;
    // Empty when the variable was not set, which is different from a variable set to an empty
    // text.
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  // Names every variable changed below. A new setenv or unsetenv in this test needs its name here,
  // or the change stays for the tests that follow.
  for (const char *name : {"HOME", "CURL_HOME", "XDG_CONFIG_HOME", "http_proxy", "no_proxy", "NO_PROXY"}) {
    const char *value = std::getenv(name);
    saved.push_back({name, value == nullptr ? std::nullopt : std::optional<std::string>(value)});
  }
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("CURL_HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  ::unsetenv("http_proxy");

  void *echoed = get(plain("/echo"));
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(Zolv_getField_i64(echoed, "statusCode"), 200);
  const std::string body = field(echoed, "body");
  EXPECT_EQ(body.find("Planted"), std::string::npos) << body;
  EXPECT_EQ(body.find("planted agent"), std::string::npos) << body;
  // The default user agent is curl's own on both roads, not the planted one.
  EXPECT_NE(body.find("User-Agent: curl/"), std::string::npos) << body;
  // Without a trusted authority the peer is still refused.
  EXPECT_EQ(get(secure("/final")), nullptr);
  const std::string untrusted = takeError();
  EXPECT_EQ(untrusted.rfind("zolv.net.ssl.SSLException: curl: (60) SSL certificate problem", 0), 0u) << untrusted;

  // The peer as the proxy of a host that does not exist: it sees the
  // absolute URL as its path.
  ::setenv("http_proxy", plain("").c_str(), 1);
  // The host cannot be resolved, so any answer at all proves that the request went to the proxy,
  // which gets the name unresolved.
  void *proxied = get("http://proxied.invalid/echo");
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(Zolv_getField_i64(proxied, "statusCode"), 404);
  // The peer knows no route for the absolute URL; its message repeats what it received, so the 404
  // is the expected outcome.
  EXPECT_EQ(field(proxied, "body"), "unknown route http://proxied.invalid/echo");

  // All checks since the variables were changed are EXPECTs, which carry on after a failure, so
  // this loop is reached even when one of them fails.
  for (const Saved &entry : saved) {
    if (entry.value) {
      ::setenv(entry.name, entry.value->c_str(), 1);
    } else {
      ::unsetenv(entry.name);
    }
  }
  fs::remove_all(home);
}

// ---- Both ways of transferring, side by side -------------------------------------------------

// The same requests in process and through the curl program: the texts of
// the program's runs are the oracle.
class HttpRoads : public HttpPeerBase {
protected:
  // "TYPE: message" of a failed request, or the response's status, method,
  // headers (without Date) and body.
  static std::string outcome(const std::string &url, const Options &options) {
    // Everything is copied into one std::string, so the results of two runs can be compared whole,
    // failures included.
    void *response = get(url, options);
    if (response == nullptr) return normalized(takeError());
    std::string headers = mapText(Zolv_getField_ptr(response, "headers"));
    // The two runs may fall into different seconds, so Date is cut out together with the separator
    // that may follow it.
    headers = std::regex_replace(headers, std::regex("\"Date\": \"[^\"]*\"(, )?"), "");
    // For example "200 GET t:{...}", a line break and the body.
    return std::to_string(Zolv_getField_i64(response, "statusCode")) + " " + field(response, "httpMethod") + " " +
           headers + "\n" + field(response, "body");
  }
  // Elapsed times in curl's messages vary from run to run.
  static std::string normalized(const std::string &text) {
    // "after 12 ms" becomes "after N ms": the number goes and the unit stays, so a message that
    // changed its unit would still differ.
    return std::regex_replace(text, std::regex("[0-9]+ (ms|milliseconds)"), "N $1");
  }
  // The outcome in process and through the program.
  static std::pair<std::string, std::string> bothRoads(const std::string &url, const Options &options) {
    // The variable is set before each run and put back to in process at the end, so the order of
    // calls in a test does not matter.
    useCurlProgram(false);
    std::string inProcess = outcome(url, options);
    useCurlProgram(true);
    std::string program = outcome(url, options);
    useCurlProgram(false);
    return {inProcess, program};
  }
};

TEST_F(HttpRoads, FailuresReadAsTheCurlProgramsDo) {
  const std::string pki = ZOLV_TEST_PKI;
  struct Case {
    std::string url;
    Options options;
    // The equality check alone would pass if both roads were wrong in the same way; this fixed
    // start ties the program's text to the failure that is meant.
    std::string start;  // how the program's text starts
  };
  Options quick;
  quick.timeout = 300;
  Options trusted;
  trusted.caFile = pki + "/ca.pem";
  Options noAuthority;
  noAuthority.caFile = "/nonexistent/ca.pem";
  // A copy of the trusted options, so the missing client certificate is the only thing wrong with
  // the request.
  Options noClientCertificate = trusted;
  noClientCertificate.certFile = "/nonexistent/client.pem";
  Options contradictingVersions = trusted;
  // The lowest allowed version is above the highest, so no version is left to offer and the
  // handshake fails.
  contradictingVersions.minTls = "1.3";
  contradictingVersions.maxTls = "1.2";
  Options follow;
  follow.follow = true;
  follow.timeout = 30000;
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(plain_->port()) + "/f";
  // The https row on the plain peer's port reaches a server that answers without TLS, which ends
  // in code 35. The /loop row runs into curl's limit of 50 redirects, and the /nul and /latin1
  // rows fail after a complete transfer, when the body is examined.
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/", {}, "zolv.net.ConnectException: curl: (7) "},
      {"http://nonexistent.invalid/", {}, "zolv.net.UnknownHostException: Unable to resolve host: nonexistent.invalid"},
      {plain("/slow"), quick, "zolv.io.IOException: curl: (28) "},
      {secure("/final"), {}, "zolv.net.ssl.SSLException: curl: (60) SSL certificate problem"},
      {secure("/final"), noAuthority, "zolv.net.ssl.SSLException: curl: (77) error setting certificate file"},
      {secure("/final"), noClientCertificate, "zolv.net.ssl.SSLException: curl: (58) "},
      {secure("/final"), contradictingVersions, "zolv.net.ssl.SSLException: curl: (35) "},
      {"https://127.0.0.1:" + std::to_string(plain_->port()) + "/", trusted, "zolv.net.ssl.SSLException: curl: (35) "},
      {plain("/loop"), follow, "zolv.io.IOException: curl: (47) Maximum (50) redirects followed"},
      {plain("/to?url=" + ftp), follow,
       "zolv.io.IOException: HttpClient: a redirect to a URL that is not http or https was refused: curl: (1) "},
      {plain("/nul"), {}, "zolv.io.IOException: HttpClient: response body contains a NUL byte"},
      {plain("/latin1"), {}, "zolv.io.IOException: HttpClient: response body is not valid UTF-8 at byte 3"},
      // The part of the body that came before the failure is no part of its message.
      {plain("/cut"), {}, "zolv.io.IOException: curl: (18) transfer closed with 95 bytes remaining to read"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.url);
    const auto [inProcess, program] = bothRoads(row.url, row.options);
    // The program's text is checked first, since it is the measure for the comparison on the next
    // line.
    EXPECT_EQ(program.rfind(row.start, 0), 0u) << program;
    EXPECT_EQ(inProcess, program);
  }
}

TEST_F(HttpRoads, ResponsesAreTheCurlProgramsOwn) {
  struct Case {
    std::string path;
    Options options;
  };
  Options follow;
  follow.follow = true;
  Options post;
  post.method = "POST";
  // The last two entries use curl's special forms, a header with an empty value and the removal of
  // the default Accept, which the in-process road has to treat the same way.
  post.headers = "X-Token: a \"b\" & c\nContent-Type: text/plain\nX-Empty;\nAccept:";
  post.body = "one & two = \"three\"";
  // Copied after post is filled in, so it sends the same headers and body and differs only in the
  // method and in following redirects.
  Options put = post;
  put.method = "PUT";
  put.follow = true;
  Options head;
  // Despite the variable's name this row sends a DELETE, together with a User-Agent that replaces
  // the default one.
  head.method = "DELETE";
  head.headers = "User-Agent: mine";
  const Case cases[] = {
      {"/final", {}},          {"/redirect", {}}, {"/redirect", follow}, {"/to?url=/redirect", follow},
      {"/repeat", {}},         {"/missing", {}},  {"/marker", {}},       {"/echo", post},
      {"/echo", put},          {"/echo", head},   {"/echo", {}},         {"/to?url=/echo", follow},
      // Brackets and braces are part of the URL, no pattern of URLs.
      {"/final{x,y}", {}},     {"/echo?a[]=1&b[0]=2", {}}, {"/missing[1-2]", {}},
      {"/utf8", {}},           {"/latin1-name", {}},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.path + " " + row.options.method);
    const auto [inProcess, program] = bothRoads(plain(row.path), row.options);
    // Only a real response holds a map text. Without this check two equal failures would count as
    // agreement.
    EXPECT_NE(program.find(" t:{"), std::string::npos) << program;
    EXPECT_EQ(inProcess, program);
  }
  // The redirect's headers stay out of the followed response.
  const auto [redirected, unused] = bothRoads(plain("/to?url=/redirect"), follow);
  // The loop compares the roads with each other; these lines check the content itself, so a
  // mistake common to both would be found here.
  EXPECT_NE(redirected.find("\"X-Stage\": \"final\""), std::string::npos) << redirected;
  EXPECT_EQ(redirected.find("X-Hop"), std::string::npos) << redirected;
  EXPECT_EQ(redirected.find("Location"), std::string::npos) << redirected;
}

// In process, a thread's requests to one host share one connection, also
// after requests that failed (a host that does not resolve, a redirect that
// is refused); the curl program opens one for each.
TEST_F(HttpRoads, InProcessRequestsReuseTheirConnection) {
  // Asks the peer how many connections it has accepted. The question is a request too, and opens a
  // connection unless one can be reused. A failed request gives "<null>", on which stoi throws and
  // so fails the test.
  auto connections = [] { return std::stoi(field(get(plain("/connections")), "body")); };
  useCurlProgram(false);
  Options follow;
  follow.follow = true;
  for (const std::string &failing : {std::string("http://nonexistent.invalid/"),
                                     plain("/to?url=ftp://127.0.0.1:" + std::to_string(plain_->port()) + "/f")}) {
    SCOPED_TRACE(failing);
    EXPECT_EQ(get(failing, follow), nullptr);
    // The error is expected and its text is checked elsewhere; it is taken here so that it does
    // not stay pending.
    takeError();
    // Counted after the failing request, so a connection opened anew because of that failure is
    // already included.
    const int before = connections();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(field(get(plain("/final")), "body"), "final");
    // The number is unchanged only if the twenty requests and this question all went over the
    // connection that the first question used.
    EXPECT_EQ(connections(), before);
  }
  useCurlProgram(true);
  const int programBefore = connections();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(field(get(plain("/final")), "body"), "final");
  // Five requests and the count's own.
  EXPECT_EQ(connections(), programBefore + 6);
  useCurlProgram(false);
}

// A long body comes back whole: its SHA-256 (python3's, of the bytes
// received) is that of the pattern as python3 makes it.
TEST_F(HttpRoads, ALongBodyComesBackWhole) {
  // One byte more than 93750 blocks of 64, so the pattern ends inside a block and a body cut or
  // padded to a block size would give another hash.
  constexpr int kSize = 6000001;
  char pattern[] = "/tmp/zolv-http-body-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  // Writes the program to a file, runs it and returns what it printed, line break included. A run
  // that fails gives a text that cannot equal a hash.
  auto python = [&](const std::string &program) {
    writeFile(folder / "hash.py", program);
    const std::string command = std::string(ZOLV_TEST_PYTHON) + " " + (folder / "hash.py").string() + " > " +
                                (folder / "hash.txt").string();
    return std::system(command.c_str()) == 0 ? readFile(folder / "hash.txt") : "<python3 failed>";
  };
  // The pattern joins the 64 hex digits of the SHA-256 of 0, 1, 2 and so on. 6000001 // 64 + 1 =
  // 93751 blocks make 6000064 characters, which are then cut to the size asked for.
  const std::string expected =
      python("import hashlib\nsize = " + std::to_string(kSize) +
             "\ndata = b''.join(hashlib.sha256(str(i).encode()).hexdigest().encode() for i in range(size // 64 + 1))"
             "\nprint(hashlib.sha256(data[:size]).hexdigest())\n");
  // 64 hex digits and the line break from print. The failure text is shorter, so a broken python3
  // stops the test here instead of comparing two equal failure texts.
  ASSERT_EQ(expected.size(), 65u) << expected;
  for (const bool program : {false, true}) {
    SCOPED_TRACE(program ? "curl program" : "in process");
    useCurlProgram(program);
    void *response = get(plain("/pattern/" + std::to_string(kSize)));
    ASSERT_EQ(takeError(), "");
    const std::string body = field(response, "body");
    // Checked before the hash, because a wrong length says more about what went missing than two
    // different hashes do.
    EXPECT_EQ(body.size(), static_cast<std::size_t>(kSize));
    // The received bytes go through a binary file, so python3 hashes exactly what the client
    // returned.
    writeFile(folder / "body", body);
    EXPECT_EQ(python("import hashlib\nprint(hashlib.sha256(open('" + (folder / "body").string() +
                     "', 'rb').read()).hexdigest())\n"),
              expected);
  }
  useCurlProgram(false);
  fs::remove_all(folder);
}

// ---- The libcurl table ------------------------------------------------------------------------

class NoLibcurl final : public platform::SharedLibraryLoader {
public:
  // A null library makes the load fail at its first step, before any symbol matters.
  void *open(const std::vector<std::string> &) override { return nullptr; }
  void *symbol(void *, const char *) override { return nullptr; }
};

// The real libcurl with one entry hidden.
class HidingLoader final : public platform::SharedLibraryLoader {
public:
  // Takes the name of the one symbol that will look absent; everything else comes from the real
  // library.
  explicit HidingLoader(std::string hidden) : hidden_(std::move(hidden)) {}
  void *open(const std::vector<std::string> &fileNames) override { return platform::openSharedLibrary(fileNames); }
  void *symbol(void *library, const char *name) override {
    // The library opens as usual and a single lookup fails, so the load has to check its symbols
    // and name the one that is missing.
    return hidden_ == name ? nullptr : platform::sharedLibrarySymbol(library, name);
  }

private:
  std::string hidden_;
};

TEST(HttpLibcurl, LoadsOnceAndNamesWhatIsMissing) {
  // The loaders are declared before the tables that are built on them, and so are destroyed after
  // them.
  NoLibcurl none;
  LibcurlApi absent(none);
  std::string error;
  EXPECT_FALSE(absent.load(error));
  EXPECT_EQ(error, "Unable to load libcurl (libcurl.so.4)");
  HidingLoader hiding("curl_easy_perform");
  LibcurlApi partial(hiding);
  // Uses the same error variable again: the text of the failed load before must be replaced and
  // not added to.
  EXPECT_FALSE(partial.load(error));
  EXPECT_EQ(error, "Unable to load libcurl: no symbol curl_easy_perform");

  // The user agent is the curl program's: "curl/" and its version, as
  // "curl --version" prints it.
  LibcurlApi &api = libcurlApi();
  // An ASSERT, because the user agent below is of no use when the library did not load.
  ASSERT_TRUE(api.load(error)) << error;
  char folder[] = "/tmp/zolv-curl-version-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const fs::path out = fs::path(folder) / "version.txt";
  ASSERT_EQ(std::system(("curl --version > " + out.string()).c_str()), 0);
  const std::string version = readFile(out);
  fs::remove_all(folder);
  // The output starts with "curl " in five characters, so the version begins at index 5 and runs
  // to the next blank. With "curl A.B.C (" the blank is at 10, 10 - 5 = 5 characters are taken,
  // and the result is "curl/A.B.C".
  EXPECT_EQ("curl/" + version.substr(5, version.find(' ', 5) - 5), api.userAgent()) << version;
}

// Runs each HttpPeer test twice, and the name function makes the road part of the test's name, so
// a report shows on which of the two a failure happened.
INSTANTIATE_TEST_SUITE_P(Roads, HttpPeer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &road) { return road.param ? "CurlProgram" : "InProcess"; });

} // namespace
} // namespace zolv::runtime::testing
