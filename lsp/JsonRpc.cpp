/*
 * Parses message bodies into JSON values and writes values back as framed messages. The send
 * functions for results and errors both build an envelope and pass it to sendMessage, which
 * serialises it and hands the text to the transport.
 */
#include "lsp/JsonRpc.h"

#include "compiler/base/Utf8.h"
#include "lsp/Transport.h"

#include <llvm/Support/raw_ostream.h>

#include <utility>

namespace zolv::lsp {

namespace {

// Whether no array or object lies deeper than the limit (strings skipped).
bool nestingWithin(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string.
      if (c == '\\') {
        ++at;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 2, "[[1]]" passes and "[[[" is refused at its third bracket.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The guard above keeps the unsigned depth from wrapping on a stray closing bracket; the
      // parser is left to reject such text.
      --depth;
    }
  }
  return true;
}

} // namespace

std::optional<llvm::json::Value> parseMessageBody(std::string_view body) {
  if (!nestingWithin(body, maxJsonNesting)) return std::nullopt;
  llvm::Expected<llvm::json::Value> parsed = llvm::json::parse(llvm::StringRef(body.data(), body.size()));
  if (!parsed) {
    // An llvm::Expected that holds an error must have it taken, or its destructor can abort the
    // program.
    llvm::consumeError(parsed.takeError());
    return std::nullopt;
  }
  return std::move(*parsed);
}

std::string serializeJson(const llvm::json::Value &value) {
  std::string text;
  llvm::raw_string_ostream stream(text);
  llvm::json::OStream writer(stream, 0);
  writer.value(value);
  stream.flush();
  return text;
}

llvm::json::Value jsonText(std::string text) {
  // llvm::json::Value expects valid UTF-8, so the repair comes before the value is built.
  if (!utf8::isWellFormed(text)) text = utf8::withReplacements(text);
  return llvm::json::Value(std::move(text));
}

bool sendMessage(Transport &transport, const llvm::json::Value &value) {
  return writeFramedMessage(transport, serializeJson(value));
}

bool sendResultResponse(Transport &transport, const llvm::json::Value &id, llvm::json::Value result) {
  return sendMessage(transport, llvm::json::Object{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}});
}

bool sendErrorResponse(Transport &transport, const llvm::json::Value &id, int code, std::string message) {
  llvm::json::Object error{{"code", code}, {"message", jsonText(std::move(message))}};
  return sendMessage(transport, llvm::json::Object{{"error", std::move(error)}, {"id", id}, {"jsonrpc", "2.0"}});
}

} // namespace zolv::lsp
