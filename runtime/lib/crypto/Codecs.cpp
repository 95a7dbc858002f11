// Base64 (standard and URL alphabets), hex and the encoding names.
#include "runtime/lib/crypto/Codecs.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "runtime/lib/io/PathText.h"

namespace zolv::runtime::crypto {

namespace codecs_detail {

// Converts byte strings to and from utf8, hex and Base64 text. decodeText and encodeBytes reduce
// the encoding name with normalizeEncodingName and then pass the work to the matching codec.
// Encoding first sizes the output string exactly and then fills it from pair tables built at
// compile time, while decoding strips whitespace, checks the length and then checks character by
// character. A failing function returns false with a message in error, and its output string must
// then be ignored. The functions share no mutable state, only the constant tables.
constexpr const char *kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char *kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr const char *kHexDigits = "0123456789abcdef";
// Both markers are negative, so a single "< 0" test rejects either one where padding is not
// allowed either.
constexpr int kInvalid = -1, kPadding = -2;

// The set is fixed to these six ASCII characters and does not depend on the locale. Both decoders
// skip them anywhere in the input, even inside a group.
bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The value of a character of the standard alphabet, kPadding for "=",
// kInvalid for anything else.
constexpr std::array<int, 256> base64Values() {
  std::array<int, 256> values{};
  // Every entry must be overwritten, because the zero from the initialization is the valid value
  // of 'A'.
  for (int &value : values) value = kInvalid;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kStandardAlphabet[i])] = i;
  values['='] = kPadding;
  return values;
}
constexpr std::array<int, 256> kBase64Values = base64Values();

// Each 12-bit group of input as its two Base64 characters, in each alphabet,
// and each byte as its two hex digits: one load and one store a pair.
using PairTable12 = std::array<std::array<char, 2>, 4096>;
// The index is two 6-bit values side by side: the high six bits select the first character and the
// low six the second, which gives 64 * 64 = 4096 entries. Index 1238 is 19 and 22, so the standard
// table holds "TW" there.
constexpr PairTable12 base64Pairs(const char *alphabet) {
  PairTable12 pairs{};
  for (int i = 0; i < 4096; ++i) pairs[i] = {alphabet[i >> 6], alphabet[i & 63]};
  return pairs;
}
constexpr PairTable12 kStandardPairs = base64Pairs(kStandardAlphabet);
constexpr PairTable12 kUrlPairs = base64Pairs(kUrlAlphabet);
constexpr std::array<std::array<char, 2>, 256> hexPairs() {
  std::array<std::array<char, 2>, 256> pairs{};
  // The high nibble comes first, so byte 0xAF becomes "af".
  for (int i = 0; i < 256; ++i) pairs[i] = {kHexDigits[i >> 4], kHexDigits[i & 15]};
  return pairs;
}
constexpr std::array<std::array<char, 2>, 256> kHexPairs = hexPairs();

// Accepts both cases, although encoding writes lower case only. The result is 0 to 15, or -1 for
// any other character.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace codecs_detail

std::string alphanumericKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (const char c : name) {
    if (c >= 'a' && c <= 'z') key.push_back(static_cast<char>(c - 'a' + 'A'));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key.push_back(c);
  }
  return key;
}

// Comparing by key makes case and punctuation irrelevant: "UTF-8", "utf_8" and "Utf8" all give
// "utf8". The default is returned as given, without being normalized, so callers must pass a name
// that is already in its final form.
std::string normalizeEncodingName(std::string_view name, std::string_view defaultName) {
  if (name.empty()) return std::string(defaultName);
  const std::string key = alphanumericKey(name);
  if (key == "BASE64URL" || key == "URLBASE64" || key == "BASE64URI") return "base64url";
  if (key == "BASE64") return "base64";
  if (key == "HEX") return "hex";
  if (key == "UTF8" || key == "UTF" || key == "TEXT" || key == "RAW" || key == "STRING") return "utf8";
  // An unknown name keeps its punctuation here, since this copies the name and not the key.
  std::string lower(name);
  for (char &c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool decodeText(std::string_view text, std::string_view encodingName, std::string &bytes, std::string &error,
                bool allowEmpty) {
  const std::string encoding = normalizeEncodingName(encodingName, "utf8");
  // Empty text is settled before the encoding is compared, so no decoder sees it and allowEmpty
  // alone decides the outcome.
  if (text.empty()) {
    bytes.clear();
    if (allowEmpty) return true;
    error = "Missing encoded value";
    return false;
  }
  if (encoding == "utf8") {
    bytes.assign(text);
    return true;
  }
  if (encoding == "hex") return decodeHex(text, bytes, error);
  if (encoding == "base64") return decodeBase64(text, false, bytes, error);
  if (encoding == "base64url") return decodeBase64(text, true, bytes, error);
  // The message quotes the name as the caller wrote it, not the normalized form.
  error = "Unsupported encoding: " + std::string(encodingName);
  return false;
}

// An empty name means base64 here, whereas decodeText takes it as utf8. On failure text keeps its
// previous contents.
bool encodeBytes(std::string_view bytes, std::string_view encodingName, std::string &text, std::string &error) {
  const std::string encoding = normalizeEncodingName(encodingName, "base64");
  if (encoding == "hex") {
    text = encodeHex(bytes);
  } else if (encoding == "base64") {
    text = encodeBase64(bytes, false);
  } else if (encoding == "base64url") {
    text = encodeBase64(bytes, true);
  } else if (encoding == "utf8") {
    // NUL needs its own test because a zero byte is valid UTF-8 and would pass the check below.
    if (bytes.find('\0') != std::string_view::npos) {
      error = kNulByteMessage;
      return false;
    }
    // A String holds UTF-8 text: other bytes go out as hex or Base64.
    if (const std::int64_t offset = utf8ErrorOffset(bytes); offset >= 0) {
      error = invalidUtf8Message(offset);
      return false;
    }
    text.assign(bytes);
  } else {
    error = "Unsupported encoding: " + std::string(encodingName);
    return false;
  }
  return true;
}

bool bytesToText(std::string_view bytes, std::string &text, std::string &error) {
  return encodeBytes(bytes, "utf8", text, error);
}

// Three bytes make four characters. A remainder of 1 or 2 bytes takes a full padded group in the
// standard alphabet, but only 2 or 3 characters in the URL form: 4 bytes give 8 and 6. This must
// agree with what encodeBase64Into writes.
std::size_t base64Length(std::size_t size, bool urlSafe) {
  const std::size_t rest = size % 3;
  return size / 3 * 4 + (rest == 0 ? 0 : urlSafe ? rest + 1 : 4);
}

// Writes exactly base64Length characters and checks no bounds, so the buffer must be at least that
// long.
void encodeBase64Into(std::string_view bytes, bool urlSafe, char *text) {
  const char *alphabet = urlSafe ? codecs_detail::kUrlAlphabet : codecs_detail::kStandardAlphabet;
  const codecs_detail::PairTable12 &pairs = urlSafe ? codecs_detail::kUrlPairs : codecs_detail::kStandardPairs;
  const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3, text += 4) {
    // Three bytes form one 24-bit number whose halves index the pair table. "Man" is 0x4D616E:
    // 0x4D6 gives "TW" and 0x16E gives "Fu".
    const std::uint32_t group = std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
    std::memcpy(text, pairs[group >> 12].data(), 2);
    std::memcpy(text + 2, pairs[group & 0xfff].data(), 2);
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest == 0) return;
  // A missing byte counts as zero bits, which is the form decodeBase64 insists on. The single byte
  // 'M' gives "TQ==", or "TQ" in the URL alphabet.
  const std::uint32_t group = std::uint32_t{in[whole]} << 16 | (rest == 2 ? std::uint32_t{in[whole + 1]} << 8 : 0);
  *text++ = alphabet[group >> 18 & 63];
  *text++ = alphabet[group >> 12 & 63];
  if (rest == 2) *text++ = alphabet[group >> 6 & 63];
  if (!urlSafe) {
    if (rest == 1) *text++ = '=';
    *text = '=';
  }
}

std::string encodeBase64(std::string_view bytes, bool urlSafe) {
  std::string text(base64Length(bytes.size(), urlSafe), '\0');
  encodeBase64Into(bytes, urlSafe, text.data());
  return text;
}

bool decodeBase64(std::string_view text, bool urlSafe, std::string &bytes, std::string &error) {
  using codecs_detail::kBase64Values;
  using codecs_detail::kInvalid;
  using codecs_detail::kPadding;
  std::string work;
  // The two extra characters leave room for the padding appended below.
  work.reserve(text.size() + 2);
  for (char c : text) {
    if (codecs_detail::isWhitespace(c)) continue;
    if (urlSafe) {
      // '+' and '/' have to be refused before the mapping, since afterwards they could not be told
      // from a mapped '-' or '_'.
      if (c == '+' || c == '/') {
        error = "Invalid Base64URL input";
        return false;
      }
      if (c == '-') c = '+';
      else if (c == '_') c = '/';
    }
    work.push_back(c);
  }
  bytes.clear();
  if (work.empty()) return true;
  const std::size_t n = work.size();
  if (const std::size_t first = work.find('='); first != std::string::npos) {
    // Padding, once present, must be complete: total length a multiple of four, at most two '='
    // and nothing after them. "QUI=" passes, while "QQ=" fails on its length.
    if (n % 4 != 0 || first < 2 || n - first > 2 || work.find_first_not_of('=', first) != std::string::npos) {
      error = "Invalid Base64 padding";
      return false;
    }
  } else if (n % 4 == 1) {
    // One leftover character carries six bits, too few for a byte.
    error = "Invalid Base64 length";
    return false;
  } else if (n % 4 != 0) {
    // The remainder is 2 or 3 here, so one or two '=' complete the last group and the loop can
    // always read four characters.
    work.append(4 - n % 4, '=');
  }
  bytes.reserve(work.size() / 4 * 3);
  // Groups are appended as they are decoded, so an error in a later group leaves the earlier bytes
  // in the output.
  for (std::size_t i = 0; i < work.size(); i += 4) {
    const int c0 = kBase64Values[static_cast<unsigned char>(work[i])];
    // The cast keeps characters above 127 from becoming negative indexes where char is signed.
    const int c1 = kBase64Values[static_cast<unsigned char>(work[i + 1])];
    const int c2 = kBase64Values[static_cast<unsigned char>(work[i + 2])];
    const int c3 = kBase64Values[static_cast<unsigned char>(work[i + 3])];
    if (c0 < 0 || c1 < 0 || c2 == kInvalid || c3 == kInvalid) {
      error = "Invalid Base64 input";
      return false;
    }
    const bool pad2 = c2 == kPadding, pad3 = c3 == kPadding;
    if ((pad2 || pad3) && i + 4 != work.size()) {
      error = "Invalid Base64 padding";
      return false;
    }
    // Bits that the padding discards must be zero, or several texts would decode to the same
    // bytes. "QQ==" gives 'A' because Q is 16, whose low four bits are clear; "QR==" is refused
    // because R is 17.
    if ((pad2 && !pad3) || (pad2 && (c1 & 15) != 0) || (!pad2 && pad3 && (c2 & 3) != 0)) {
      error = "Non-canonical Base64 input";
      return false;
    }
    const std::uint32_t group = static_cast<std::uint32_t>(c0) << 18 | static_cast<std::uint32_t>(c1) << 12 |
                                static_cast<std::uint32_t>(pad2 ? 0 : c2) << 6 |
                                static_cast<std::uint32_t>(pad3 ? 0 : c3);
    bytes.push_back(static_cast<char>(group >> 16 & 255));
    if (!pad2) bytes.push_back(static_cast<char>(group >> 8 & 255));
    if (!pad3) bytes.push_back(static_cast<char>(group & 255));
  }
  return true;
}

bool decodeHex(std::string_view text, std::string &bytes, std::string &error) {
  std::string digits;
  digits.reserve(text.size());
  for (const char c : text) {
    if (!codecs_detail::isWhitespace(c)) digits.push_back(c);
  }
  // Counted after whitespace is removed, so "4 1" is a valid two-digit input.
  if (digits.size() % 2 != 0) {
    error = "Hex input must contain an even number of digits";
    return false;
  }
  bytes.clear();
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = codecs_detail::hexValue(digits[i]), low = codecs_detail::hexValue(digits[i + 1]);
    if (high < 0 || low < 0) {
      error = "Invalid hex digit";
      return false;
    }
    // "4a" gives 4 << 4 | 10, which is 74.
    bytes.push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

// Writes two characters for each byte without a bounds check, so text must have room for twice the
// size of bytes.
void encodeHexInto(std::string_view bytes, char *text) {
  const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
  for (std::size_t i = 0; i < bytes.size(); ++i) std::memcpy(text + 2 * i, codecs_detail::kHexPairs[in[i]].data(), 2);
}

std::string encodeHex(std::string_view bytes) {
  std::string text(bytes.size() * 2, '\0');
  encodeHexInto(bytes, text.data());
  return text;
}

} // namespace zolv::runtime::crypto
