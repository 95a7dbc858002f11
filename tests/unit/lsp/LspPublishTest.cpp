/*
 * Checks when the server sends diagnostics on its own and when it asks for file watching. One test
 * calls handleInitialize directly and reads the two flags it sets. The other runs the whole server
 * over an in-memory transport holding an initialize request and an opened document, then splits
 * the output back into message bodies and compares them as exact text.
 */
#include "MemoryTransport.h"

#include "lsp/JsonRpc.h"
#include "lsp/LanguageServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace zolv::lsp {
namespace {

namespace json = llvm::json;
using testing::MemoryTransport;

// The length is the string's size in bytes, which is what the header has to state.
std::string framed(const std::string &body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

// The bodies of the framed messages, in order.
std::vector<std::string> bodiesOf(std::string_view output) {
  std::vector<std::string> bodies;
  // Each round takes one frame off the front of the view; a rest without a complete header ends
  // the loop.
  while (!output.empty()) {
    const std::size_t colon = output.find(": ");
    const std::size_t blank = output.find("\r\n\r\n");
    if (colon == std::string_view::npos || blank == std::string_view::npos) break;
    // For "Content-Length: 2\r\n\r\n{}" colon is 14 and blank is 17, so the one character at 16 is
    // the length and the body starts at 21. Since the search begins at the frame's front, a colon
    // inside the body does no harm.
    const std::size_t length = std::stoul(std::string(output.substr(colon + 2, blank - colon - 2)));
    bodies.emplace_back(output.substr(blank + 4, length));
    output.remove_prefix(blank + 4 + length);
  }
  return bodies;
}

// Whether the client is sent diagnostics, and asked to watch files, follows
// from the capabilities it declares.
TEST(LspPublishing, TheClientsCapabilitiesDecide) {
  struct Case {
    std::string params;
    bool push;
    bool registerWatched;
  };
  // An object under diagnostic, even an empty one, means the client pulls and turns publishing
  // off; the bare value true does not. Watching files needs dynamicRegistration to be present and
  // true.
  const std::vector<Case> cases = {
      {R"({})", true, false},
      {R"({"capabilities":{}})", true, false},
      {R"({"capabilities":{"textDocument":{"publishDiagnostics":{}}}})", true, false},
      {R"({"capabilities":{"textDocument":{"diagnostic":{}}}})", false, false},
      {R"({"capabilities":{"textDocument":{"diagnostic":{"dynamicRegistration":true}}}})", false, false},
      {R"({"capabilities":{"textDocument":{"diagnostic":true}}})", true, false},  // no capability object
      {R"({"capabilities":{"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true}}}})", true, true},
      {R"({"capabilities":{"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":false}}}})", true, false},
      {R"({"capabilities":{"workspace":{"didChangeWatchedFiles":{}}}})", true, false},
  };
  for (const Case &c : cases) {
    MemoryTransport transport("");
    LanguageServer server(transport, "9.9.9");
    EXPECT_FALSE(server.pushDiagnostics);  // nothing is sent before initialize
    // Owns the parsed value. getAsObject returns a pointer into it, so it has to outlive the call
    // to handleInitialize.
    const std::optional<json::Value> params = parseMessageBody(c.params);
    ASSERT_TRUE(params) << c.params;
    server.handleInitialize(params->getAsObject());
    EXPECT_EQ(server.pushDiagnostics, c.push) << c.params;
    EXPECT_EQ(server.registerWatchedFiles, c.registerWatched) << c.params;
    // A second initialize without parameters keeps what the first declared.
    server.handleInitialize(nullptr);
    EXPECT_EQ(server.pushDiagnostics, c.push) << c.params;
    EXPECT_EQ(server.registerWatchedFiles, c.registerWatched) << c.params;
  }
  MemoryTransport transport("");
  // A new server is needed because those in the loop had already been given parameters by their
  // first initialize.
  LanguageServer server(transport, "9.9.9");
  server.handleInitialize(nullptr);  // the first declares nothing: published diagnostics
  EXPECT_TRUE(server.pushDiagnostics);
}

// A client that does not pull is sent a document's diagnostics once it has
// been quiet; one that pulls is sent none.
TEST(LspPublishing, DiagnosticsArePublishedWhenTheClientIsQuiet) {
  // The file is never created: the text comes from the didOpen message, and the process id only
  // makes the name unique.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zolv-lsp-publish-" + std::to_string(::getpid()) + ".zv")).string();
  const std::string open = framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file://)" +
                                  path + R"(","version":4,"text":"print(q)\n"}}})");
  for (const bool pull : {false, true}) {
    const std::string capabilities = pull ? R"({"textDocument":{"diagnostic":{}}})" : "{}";
    MemoryTransport transport(framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":)" +
                                     capabilities + "}}") + open);
    transport.quietWaits = 2;
    LanguageServer server(transport, "9.9.9");
    // The input stops after didOpen, without a shutdown request, and run still returns 0.
    EXPECT_EQ(server.run(), 0);
    const std::vector<std::string> bodies = bodiesOf(transport.output);
    // The first body answers initialize; the second, present only without pull, is the
    // notification. The assertion also guards the index 1 used below.
    ASSERT_EQ(bodies.size(), pull ? 1U : 2U) << transport.output;
    if (pull) continue;
    // In print(q) the name stands at character 6 and the range ends just past it, at 7. The
    // version and URI are those of didOpen. The text comparison relies on members being written in
    // sorted order.
    EXPECT_EQ(bodies[1], R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[{)"
                         R"("code":"TypeError","message":"Unknown identifier 'q'","range":{"end":{"character":7,"line":0},)"
                         R"("start":{"character":6,"line":0}},"severity":1,"source":"zolv"}],"uri":"file://)" +
                             path + R"(","version":4}})");
  }
}

} // namespace
} // namespace zolv::lsp
