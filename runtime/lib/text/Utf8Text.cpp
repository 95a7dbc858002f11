/*
 * Counts characters by stepping through the bytes; each malformed byte counts as one, and null
 * text gives 0.
 */
#include "runtime/lib/text/Utf8Text.h"

#include <cstring>

namespace zolv::runtime {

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
