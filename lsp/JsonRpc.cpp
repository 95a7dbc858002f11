#include "lsp/JsonRpc.h"

#include "lsp/Transport.h"

#include <llvm/Support/raw_ostream.h>

#include <utility>

namespace zolv::lsp {

std::string serializeJson(const llvm::json::Value &value) {
  std::string text;
  llvm::raw_string_ostream stream(text);
  llvm::json::OStream writer(stream, 0);
  writer.value(value);
  stream.flush();
  return text;
}

llvm::json::Value jsonText(std::string text) {
  if (!llvm::json::isUTF8(text)) text = llvm::json::fixUTF8(text);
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
