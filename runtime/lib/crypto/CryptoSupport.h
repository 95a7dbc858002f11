// What the cryptography natives share: argument texts, the raise of
// CryptoException, result texts and maps, the digest-name table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/lib/crypto/CryptoLibrary.h"

namespace zolv::runtime::crypto {

// The largest size libcrypto takes (a 32-bit int).
inline constexpr std::int64_t kProviderLimit = 2147483647;

// The text of a runtime string argument; the fallback for null.
std::string_view textArgument(const void *text, std::string_view fallback = {});
// Raises CryptoException with the message.
void raiseCrypto(const std::string &message);
// A new runtime string of the bytes.
void *toRuntimeString(std::string_view bytes);
// A new empty runtime string (the failure value of text natives).
void *emptyText();
void *newResultMap();
void putStringEntry(void *map, const char *key, std::string_view text);
// A runtime string made by the caller.
void putTextEntry(void *map, const char *key, void *text);
void putIntEntry(void *map, const char *key, std::int64_t value);
// The bytes' Base64 (standard alphabet, padded) or hex text, written straight
// into its runtime string (an ASCII text: no copy, no character count).
void putBase64Entry(void *map, const char *key, std::string_view bytes);
void putHexEntry(void *map, const char *key, std::string_view bytes);

struct DigestNames {
  const char *display;
  const char *libcrypto;
  const char *lowerCase;
};
// The digest of a requested name (empty: SHA-256); false when unsupported.
bool normalizeDigestName(std::string_view name, DigestNames &names);

// Whether the text encoding named (null: "utf8") is UTF-8, the only one the
// AES and RSA natives take; false with the error set otherwise.
bool utf8TextEncoding(const void *textEncoding, std::string &error);
// Wipes a buffer that held key or plaintext bytes before it is released.
void wipe(std::string &bytes);

// libcrypto for a native: loaded (true) or the load error raised (false).
bool loadedLibcrypto(LibcryptoApi *&api);

} // namespace zolv::runtime::crypto
