#include "runtime/lib/text/Utf8Text.h"

#include <cstring>

namespace zolv::runtime {

namespace utf8_detail {

inline unsigned char byteAt(const char *text, std::uint64_t position) {
  return static_cast<unsigned char>(text[position]);
}

inline bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

} // namespace utf8_detail

std::uint64_t utf8CharLengthAt(const char *text, std::uint64_t position, std::uint64_t byteLength) {
  if (position >= byteLength) return 0;
  const unsigned char lead = utf8_detail::byteAt(text, position);
  if (lead == 0) return 0;
  if (lead < 0x80) return 1;
  const std::uint64_t left = byteLength - position;
  const auto continuation = [&](std::uint64_t offset) {
    return isUtf8ContinuationByte(utf8_detail::byteAt(text, position + offset));
  };
  if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && continuation(1) ? 2 : 1;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3) return 1;
    const unsigned char second = utf8_detail::byteAt(text, position + 1);
    const bool secondOk = lead == 0xE0   ? utf8_detail::inRange(second, 0xA0, 0xBF)
                          : lead == 0xED ? utf8_detail::inRange(second, 0x80, 0x9F)
                                         : isUtf8ContinuationByte(second);
    return secondOk && continuation(2) ? 3 : 1;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4) return 1;
    const unsigned char second = utf8_detail::byteAt(text, position + 1);
    const bool secondOk = lead == 0xF0   ? utf8_detail::inRange(second, 0x90, 0xBF)
                          : lead == 0xF4 ? utf8_detail::inRange(second, 0x80, 0x8F)
                                         : isUtf8ContinuationByte(second);
    return secondOk && continuation(2) && continuation(3) ? 4 : 1;
  }
  return 1;
}

std::uint32_t decodeLenientAt(const char *text, std::uint64_t position, std::uint64_t byteLength) {
  if (position >= byteLength) return 0;
  const unsigned char lead = utf8_detail::byteAt(text, position);
  if (lead < 0x80) return lead;
  // A continuation byte inside the text; the terminating NUL never is one.
  const auto continuationAt = [&](std::uint64_t offset) {
    return position + offset < byteLength && isUtf8ContinuationByte(utf8_detail::byteAt(text, position + offset));
  };
  const auto bits = [&](std::uint64_t offset) {
    return static_cast<std::uint32_t>(utf8_detail::byteAt(text, position + offset) & 0x3F);
  };
  if ((lead & 0xE0) == 0xC0 && continuationAt(1)) {
    const std::uint32_t value = (static_cast<std::uint32_t>(lead & 0x1F) << 6) | bits(1);
    if (value >= 0x80) return value;
  } else if ((lead & 0xF0) == 0xE0 && continuationAt(1) && continuationAt(2)) {
    const std::uint32_t value = (static_cast<std::uint32_t>(lead & 0x0F) << 12) | (bits(1) << 6) | bits(2);
    if (value >= 0x800 && !(value >= 0xD800 && value <= 0xDFFF)) return value;
  } else if ((lead & 0xF8) == 0xF0 && continuationAt(1) && continuationAt(2) && continuationAt(3)) {
    const std::uint32_t value =
        (static_cast<std::uint32_t>(lead & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
    if (value >= 0x10000 && value <= 0x10FFFF) return value;
  }
  return lead;
}

std::uint64_t leadByteStep(const char *text, std::uint64_t position, std::uint64_t byteLength) {
  if (position >= byteLength) return 0;
  const unsigned char lead = utf8_detail::byteAt(text, position);
  std::uint64_t step = 1;
  if ((lead & 0xE0) == 0xC0) step = 2;
  else if ((lead & 0xF0) == 0xE0) step = 3;
  else if ((lead & 0xF8) == 0xF0) step = 4;
  const std::uint64_t left = byteLength - position;
  return step < left ? step : left;
}

void appendUtf8(std::string &out, std::uint32_t codePoint) {
  codePoint &= 0x1FFFFF;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint <= 0xFFFF) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

std::int64_t countCodePoints(const char *text) {
  if (text == nullptr) return 0;
  const std::uint64_t byteLength = std::strlen(text);
  std::int64_t count = 0;
  std::uint64_t position = 0;
  while (position < byteLength) {
    position += utf8CharLengthAt(text, position, byteLength);
    ++count;
  }
  return count;
}

} // namespace zolv::runtime
