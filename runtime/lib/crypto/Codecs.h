// The encodings that carry bytes in text for the cryptography natives:
// "utf8", "hex", "base64" and "base64url", with strict decoders (each byte
// string has one accepted form apart from whitespace and optional padding).
// Bytes are held in std::string; failures return false with the message in
// the error text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::runtime::crypto {

// The ASCII letters and digits of a name, upper-cased ("base-64 url" gives
// "BASE64URL"); the key of encoding, digest, mode and padding names.
std::string alphanumericKey(std::string_view name);
// "utf8", "hex", "base64", "base64url" for their synonyms; the default for an
// empty name; any other name lower-cased (which matches none).
std::string normalizeEncodingName(std::string_view name, std::string_view defaultName);

bool decodeText(std::string_view text, std::string_view encodingName, std::string &bytes, std::string &error,
                bool allowEmpty);
bool encodeBytes(std::string_view bytes, std::string_view encodingName, std::string &text, std::string &error);
// encodeBytes with "utf8": the bytes as text, refused when one is 0 or when
// they are not UTF-8 (decoding to bytes checks neither).
bool bytesToText(std::string_view bytes, std::string &text, std::string &error);

bool decodeBase64(std::string_view text, bool urlSafe, std::string &bytes, std::string &error);
std::string encodeBase64(std::string_view bytes, bool urlSafe);
bool decodeHex(std::string_view text, std::string &bytes, std::string &error);
std::string encodeHex(std::string_view bytes);
// The encoders writing into a buffer of their text's length: base64Length
// characters, twice the bytes' size for hex (no terminator).
std::size_t base64Length(std::size_t size, bool urlSafe);
void encodeBase64Into(std::string_view bytes, bool urlSafe, char *text);
void encodeHexInto(std::string_view bytes, char *text);

inline constexpr const char *kNulByteMessage =
    "Binary data contains a NUL byte and cannot be represented as a Zolv String";
// "Binary data is not valid UTF-8 at byte N and cannot be represented as a
// Zolv String".
inline std::string invalidUtf8Message(std::int64_t offset) {
  return "Binary data is not valid UTF-8 at byte " + std::to_string(offset) +
         " and cannot be represented as a Zolv String";
}

} // namespace zolv::runtime::crypto
