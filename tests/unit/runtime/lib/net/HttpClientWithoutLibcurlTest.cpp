// The HTTP client where libcurl does not load (a loader of the test's own
// that opens nothing): every request runs the curl program, found on PATH
// (a wrapper that counts its runs, then runs the system's curl), and the
// library is looked for once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/SharedLibrary.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/net/CurlLibrary.h"
#include "runtime/lib/net/HttpClientNatives.h"
#include "tests/unit/runtime/lib/net/TlsPeer.h"

namespace zolv::runtime::testing {
namespace {

namespace fs = std::filesystem;

// open answers null for whatever list of names it is given, so the library counts as missing, and
// opens counts the calls, not the names in them.
class NoLibcurl final : public platform::SharedLibraryLoader {
public:
  void *open(const std::vector<std::string> &) override {
    ++opens;
    return nullptr;
  }
  void *symbol(void *, const char *) override { return nullptr; }
  int opens = 0;
};

// Gives "Type: message" and leaves no error pending, so a second call gives "". Both parts are
// copied into the string before the clear.
std::string takeError() {
  if (!hasPendingError()) return "";
  std::string text = std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  clearPendingError();
  return text;
}

TEST(HttpClientWithoutLibcurl, EveryRequestRunsTheCurlProgram) {
  // The loader is handed over by reference and not taken back at the end of the test, so it is
  // static to outlive the test body.
  static NoLibcurl loader;
  net::useLibcurlLoader(loader);
  char pattern[] = "/tmp/zolv-no-libcurl-XXXXXX";
  // mkdtemp writes the real name over the X characters in pattern, so folder can only be built
  // after this call.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  {
    // The inner block closes the stream, which puts the whole script on disk before the file is
    // run.
    std::ofstream wrapper(folder / "curl");
    // The script adds one line to the runs file, then exec replaces the shell with the real curl:
    // arguments, output and exit status pass through unchanged.
    wrapper << "#!/bin/sh\necho run >> '" << (folder / "runs").string() << "'\nexec '" << ZOLV_TEST_CURL
            << "' \"$@\"\n";
  }
  fs::permissions(folder / "curl", fs::perms::owner_all);
  // Copied into a string at once, because setenv may invalidate the pointer getenv returned.
  const std::string savedPath = std::getenv("PATH") == nullptr ? "" : std::getenv("PATH");
  ::setenv("PATH", (folder.string() + ":" + savedPath).c_str(), 1);
  ::unsetenv("ZOLV_HTTP_CURL_PROGRAM");

  CommandPeer peer({ZOLV_TEST_PYTHON, ZOLV_TEST_HTTP_PEER, "--port", "{port}"});
  auto text = [](const std::string &value) -> void * { return newRuntimeString(value); };
  const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
  // Two rounds tell work done per request from work done once: the program has to run twice while
  // the loader is asked once.
  for (int round = 0; round < 2; ++round) {
    void *response = zolv_net_HttpClient__requestNative(text("GET"), text(base + "/final"), text(""), text(""), 0,
                                                        true, true, text(""), text(""), text(""), text(""),
                                                        text(""), text(""));
    ASSERT_EQ(takeError(), "");
    ASSERT_NE(response, nullptr);
    EXPECT_STREQ(static_cast<const char *>(Zolv_getField_ptr(response, "body")), "final");
  }
  std::ifstream runs(folder / "runs");
  std::stringstream counted;
  counted << runs.rdbuf();
  EXPECT_EQ(counted.str(), "run\nrun\n");
  EXPECT_EQ(loader.opens, 1);

  ::setenv("PATH", savedPath.c_str(), 1);
  fs::remove_all(folder);
}

} // namespace
} // namespace zolv::runtime::testing
