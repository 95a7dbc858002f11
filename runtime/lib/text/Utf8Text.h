// The language's text model over UTF-8, built on the floor's decoder
// (compiler/base/Utf8.h), which also writes the text (utf8::appendUtf8).
//
// - utf8CharLengthAt: the well-formed sequence table; each byte of a malformed
//   sequence is a character of its own. It defines characters and character
//   indices (size, indexing, slicing, search, splitting, widths).
// - decodeLenientAt: the value of the character at a position; a malformed
//   sequence reads as the value of its lead byte (U+0080..U+00FF).
// - leadByteStep: the bytes a lead byte announces, cut to the bytes left; the
//   step of the case-mapping walks.
#pragma once

#include "compiler/base/Utf8.h"

#include <cstdint>
#include <string_view>

namespace zolv::runtime {

inline std::uint64_t utf8CharLengthAt(const char *text, std::uint64_t position, std::uint64_t byteLength) {
  if (position >= byteLength) return 0;
  const auto lead = static_cast<unsigned char>(text[position]);
  if (lead < 0x80) return lead == 0 ? 0 : 1;
  const std::size_t length = utf8::wellFormedLengthAt(std::string_view(text, byteLength), position);
  return length == 0 ? 1 : length;
}

inline std::uint32_t decodeLenientAt(const char *text, std::uint64_t position, std::uint64_t byteLength) {
  if (position >= byteLength) return 0;
  const utf8::Character character = utf8::decodeAt(std::string_view(text, byteLength), position);
  return character.wellFormed ? character.codePoint : static_cast<unsigned char>(text[position]);
}

inline std::uint64_t leadByteStep(const char *text, std::uint64_t position, std::uint64_t byteLength) {
  if (position >= byteLength) return 0;
  const std::uint64_t step = utf8::announcedLength(static_cast<unsigned char>(text[position]));
  const std::uint64_t left = byteLength - position;
  return step == 0 ? 1 : step < left ? step : left;
}

// Characters of a text counted from the start, without the index cache; 0 for null.
std::int64_t countCodePoints(const char *text);

} // namespace zolv::runtime
