// libFuzzer target of the language server's framing and dispatch: the input
// is read once as the raw byte stream of a client, and once cut at NUL bytes
// into bodies that are framed correctly (so that JSON-RPC and the document
// handlers see arbitrary messages). The server must end with 0 or 1, never
// crash or hang, and every byte it writes must be well-framed JSON objects.
#include "lsp/LanguageServer.h"
#include "lsp/Transport.h"

#include <llvm/Support/JSON.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

class MemoryTransport final : public zolv::lsp::Transport {
public:
  explicit MemoryTransport(std::string input) : input_(std::move(input)) {}
  std::int64_t read(char *buffer, std::uint64_t size) override {
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(size), input_.size() - at_);
    std::memcpy(buffer, input_.data() + at_, take);
    at_ += take;
    return static_cast<std::int64_t>(take);
  }
  std::int64_t write(const char *bytes, std::uint64_t size) override {
    output.append(bytes, static_cast<std::size_t>(size));
    return static_cast<std::int64_t>(size);
  }
  std::string output;

private:
  std::string input_;
  std::size_t at_ = 0;
};

void require(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "language server fuzzer: %s\n", what);
  std::abort();
}

void serveAndCheck(std::string input) {
  MemoryTransport transport(std::move(input));
  int code = 0;
  {
    zolv::lsp::LanguageServer server(transport, "0.0.0");
    code = server.run();
  }
  require(code == 0 || code == 1, "exit code other than 0 or 1");
  // What the server wrote reads back as framed JSON-RPC objects.
  MemoryTransport written(transport.output);
  std::string body;
  std::string fault;
  zolv::lsp::FrameRead read;
  while ((read = zolv::lsp::readFramedMessage(written, body, fault)) == zolv::lsp::FrameRead::Message) {
    llvm::Expected<llvm::json::Value> value = llvm::json::parse(body);
    require(static_cast<bool>(value), "a response that is no JSON");
    const llvm::json::Object *object = value->getAsObject();
    require(object != nullptr && object->getString("jsonrpc") == llvm::StringRef("2.0"), "a response without jsonrpc");
    require(object->get("id") != nullptr, "a response without id");
  }
  require(read == zolv::lsp::FrameRead::EndOfInput, "badly framed output");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  serveAndCheck(std::string(bytes));
  std::string framed;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find('\0', start);
    const std::string_view body = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    framed += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed.append(body);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  serveAndCheck(std::move(framed));
  return 0;
}
