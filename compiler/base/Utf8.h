// The one UTF-8 decoder and encoder of the system.
//
// Every layer that reads or writes UTF-8 uses these: the compiler's literals
// and diagnostics, the runtime's strings and natives, the display, the
// language server and the driver. A byte sequence is well formed as RFC 3629
// has it (no overlong form, no surrogate, nothing above U+10FFFF). Where text
// is repaired, each maximal ill-formed subpart (the longest start of a
// well-formed sequence found there, or one byte) becomes one U+FFFD, the rule
// of the Unicode standard that other decoders follow too, so the repaired
// text, its code points and its UTF-16 length are what a client or an editor
// that decodes the same bytes sees.
//
// The rules of the language's own text model (each byte of a malformed
// sequence is a character of its own, read as its byte value) are built on
// decodeAt in runtime/lib/text/Utf8Text.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::utf8 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";

constexpr bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// A Unicode scalar value: a code point that is not a surrogate.
constexpr bool isScalarValue(char32_t codePoint) {
  return codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
}

// The bytes a lead byte announces by its bit pattern alone (1 for 0xxxxxxx,
// 2 for 110xxxxx, 3 for 1110xxxx, 4 for 11110xxx; 0 for a continuation byte
// and F8..FF), whether or not a well-formed sequence can start with it.
constexpr std::size_t announcedLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The length of the well-formed sequences that start with `lead` (1 to 4);
// 0 when none does (80..C1 and F5..FF).
constexpr std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may stand at `index` (1 to 3) of a well-formed sequence
// that `lead` starts: the second byte's range rules out overlong forms
// (after E0 and F0), surrogates (after ED) and values above U+10FFFF
// (after F4).
constexpr bool fitsAt(unsigned char lead, std::size_t index, unsigned char byte) {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (index == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return byte >= low && byte <= high;
}

// One character read from UTF-8 bytes.
struct Character {
  char32_t codePoint = 0;   // U+FFFD when not well formed
  std::uint32_t length = 0; // bytes read: the sequence, or the maximal ill-formed subpart (at least 1)
  bool wellFormed = false;
};

// The character at text[at], for at < text.size().
constexpr Character decodeAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  const std::size_t length = sequenceLength(lead);
  if (length == 0) return {kReplacementCharacter, 1, false};
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return {kReplacementCharacter, static_cast<std::uint32_t>(i), false};
    const auto next = static_cast<unsigned char>(text[at + i]);
    if (!fitsAt(lead, i, next)) return {kReplacementCharacter, static_cast<std::uint32_t>(i), false};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, static_cast<std::uint32_t>(length), true};
}

// The length of the well-formed sequence at text[at]; 0 when there is none.
constexpr std::size_t wellFormedLengthAt(std::string_view text, std::size_t at) {
  const Character character = decodeAt(text, at);
  return character.wellFormed ? character.length : 0;
}

// The UTF-16 code units of a character: 2 above U+FFFF, else 1 (U+FFFD for
// an ill-formed subpart).
constexpr std::uint32_t utf16Units(const Character &character) {
  return character.wellFormed && character.codePoint > 0xFFFF ? 2 : 1;
}

// The offset of the first byte that is not part of a well-formed sequence
// (the start of the first ill-formed subpart); npos for well-formed text.
std::size_t firstInvalidOffset(std::string_view text);
inline bool isWellFormed(std::string_view text) { return firstInvalidOffset(text) == std::string_view::npos; }

// The offset an error message names for text that is not UTF-8 (npos for
// well-formed text): within the bytes the first ill-formed sequence's lead
// announces, the first byte that is no continuation byte; else (a sequence
// cut by the end, or a value not allowed) the lead itself.
std::size_t reportedErrorOffset(std::string_view text);

// The text with each maximal ill-formed subpart replaced by U+FFFD.
std::string withReplacements(std::string_view text);

// The text with each byte that is not part of a well-formed sequence written
// as a backslash, "x" and two upper-case hex digits ("\xE9"): what messages
// show of text that is not UTF-8, so the message stays UTF-8 and still names
// the bytes.
std::string withEscapedInvalidBytes(std::string_view text);

// Appends the UTF-8 form of a code point; a surrogate or a value above
// U+10FFFF, which has none, appends U+FFFD.
void appendUtf8(std::string &out, char32_t codePoint);

// The UTF-16 code units the text decodes to, each ill-formed subpart as one.
std::size_t utf16Length(std::string_view text);

// The UTF-8 form of UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view units);

// The length of the longest prefix of at most `limit` bytes that ends on a
// character boundary: a well-formed sequence that the limit would cut is
// left out whole. Cutting text for a message by this never splits a
// character.
std::size_t prefixLengthWithin(std::string_view text, std::size_t limit);

// The length of the text without a well-formed sequence that its end cuts
// short (a lead byte and fitting bytes that the end leaves incomplete): what
// a reader that gets the rest later has to keep back.
std::size_t lengthWithoutCutSequence(std::string_view text);

} // namespace zolv::utf8
