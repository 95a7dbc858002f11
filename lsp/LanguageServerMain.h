// The entry of --language-server: sets up the transport (standard input and
// output for port 0, else one authenticated connection on 127.0.0.1:port),
// runs one server until it stops and returns the process exit code.
#pragma once

#include <cstdint>
#include <string_view>

namespace zolv::lsp {

namespace start_messages {
// Followed by the port and a line feed.
inline constexpr std::string_view unableToBind = "Unable to bind Zolv language server to 127.0.0.1:";
inline constexpr std::string_view tokenVariable = "ZOLV_LSP_TOKEN";
inline constexpr std::string_view tokenTooShort =
    "The language server on a port needs ZOLV_LSP_TOKEN to hold an access token of at least 32 characters";
} // namespace start_messages

inline constexpr std::size_t minimumTokenLength = 32;

// serverVersion is what the initialize result names as the server's version.
int runLanguageServer(std::uint16_t port, std::string_view serverVersion);

} // namespace zolv::lsp
