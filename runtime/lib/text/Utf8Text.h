// The three ways the text natives read UTF-8 and the one way they write it.
//
// - utf8CharLengthAt: the well-formed sequence table; each byte of a malformed
//   sequence is a character of its own. It defines characters and character
//   indices (size, indexing, slicing, search, splitting, widths).
// - decodeLenientAt: the value of the character at a position; a malformed
//   sequence reads as the value of its lead byte (U+0080..U+00FF).
// - leadByteStep: the bytes a lead byte announces, cut to the bytes left; the
//   step of the case-mapping walks.
// - appendUtf8: 1 to 4 bytes of a code point (the low 21 bits; no surrogate
//   check: callers validate first).
#pragma once

#include <cstdint>
#include <string>

namespace zolv::runtime {

std::uint64_t utf8CharLengthAt(const char *text, std::uint64_t position, std::uint64_t byteLength);
std::uint32_t decodeLenientAt(const char *text, std::uint64_t position, std::uint64_t byteLength);
std::uint64_t leadByteStep(const char *text, std::uint64_t position, std::uint64_t byteLength);
void appendUtf8(std::string &out, std::uint32_t codePoint);
// Characters of a text counted from the start, without the index cache; 0 for null.
std::int64_t countCodePoints(const char *text);

inline bool isUtf8ContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

} // namespace zolv::runtime
