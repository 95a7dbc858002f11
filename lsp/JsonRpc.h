// JSON values on the wire: the compact text of a value (object members in
// ascending byte order of their keys) and the framed responses of JSON-RPC.
#pragma once

#include <llvm/Support/JSON.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zolv::lsp {

class Transport;

// The error codes the server answers with.
inline constexpr int parseErrorCode = -32700;
inline constexpr int invalidRequestCode = -32600;
inline constexpr int methodNotFoundCode = -32601;
inline constexpr int internalErrorCode = -32603;

namespace rpc_messages {
inline constexpr std::string_view invalidJson = "Invalid JSON payload";
inline constexpr std::string_view notAnObject = "LSP message must be a JSON object";
inline constexpr std::string_view unsupportedMethod = "Unsupported LSP method: ";
inline constexpr std::string_view internalError = "Internal error";
} // namespace rpc_messages

// Arrays and objects nested deeper than this are refused before they are
// parsed: the parser descends once per level and would run out of stack.
inline constexpr std::size_t maxJsonNesting = 512;

// The value of a message body; nothing for malformed JSON, text after the
// value, invalid UTF-8 and nesting beyond maxJsonNesting.
std::optional<llvm::json::Value> parseMessageBody(std::string_view body);

// Compact JSON text: no blanks or line breaks, members sorted by key.
std::string serializeJson(const llvm::json::Value &value);

// A string value for any bytes: invalid UTF-8 sequences become U+FFFD.
llvm::json::Value jsonText(std::string text);

bool sendMessage(Transport &transport, const llvm::json::Value &value);
bool sendResultResponse(Transport &transport, const llvm::json::Value &id, llvm::json::Value result);
bool sendErrorResponse(Transport &transport, const llvm::json::Value &id, int code, std::string message);

} // namespace zolv::lsp
