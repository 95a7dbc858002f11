/*
 * Runs a LanguageServer over bytes in memory and checks its exit status together with the exact
 * bytes it wrote. Each run gets its whole input up front as framed JSON-RPC messages, and run()
 * returns before the output is compared. The token comparison is also tested by itself.
 */
#include "MemoryTransport.h"

#include "compiler/base/Settings.h"
#include "lsp/LanguageServer.h"

#include <gtest/gtest.h>

#include <string>

namespace zolv::lsp {
namespace {

using testing::MemoryTransport;

// The length counts the bytes of the body alone: "{}" becomes "Content-Length: 2", a blank line,
// then "{}".
std::string framed(const std::string &body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

// A handler that fails (here: initialize reaches for settings that nothing
// installed) answers its request with the internal error; the server serves
// the next message.
TEST(LspServer, AFailingHandlerAnswersInternalError) {
  // With settings installed, initialize would have no reason to fail here, so the test stops at
  // once.
  ASSERT_FALSE(compiler::settingsSeam().isInstalled());
  MemoryTransport transport(
      framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"rootPath":"/tmp"}})") +
      framed(R"({"jsonrpc":"2.0","method":"initialize","params":{"rootPath":"/tmp"}})") +
      framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})") + framed(R"({"jsonrpc":"2.0","method":"exit"})"));
  LanguageServer server(transport, "9.9.9");
  EXPECT_EQ(server.run(), 0);
  // The second initialize has no id, so its failure gets no answer.
  EXPECT_EQ(transport.output,
            framed(R"({"error":{"code":-32603,"message":"Internal error"},"id":1,"jsonrpc":"2.0"})") +
                framed(R"({"id":2,"jsonrpc":"2.0","result":null})"));
}

TEST(LspServer, TokensCompareWholly) {
  EXPECT_TRUE(tokensMatch("0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(tokensMatch("0123456789abcdef0123456789abcdeF", "0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(tokensMatch("0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(tokensMatch("0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdef"));
  // The explicit length 33 keeps the trailing NUL; built from the bare literal, the string would
  // end at 32 characters and match.
  EXPECT_FALSE(tokensMatch(std::string("0123456789abcdef0123456789abcdef\0", 33), "0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(tokensMatch("", "x"));
}

// With a token required, the first message must be initialize carrying it.
TEST(LspServer, TheFirstMessageMustCarryTheToken) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  const std::string shutdown = framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  MemoryTransport refused(shutdown + shutdown);
  LanguageServer first(refused, "1", token);
  EXPECT_EQ(first.run(), 1);
  EXPECT_EQ(refused.output, "");
}

} // namespace
} // namespace zolv::lsp
