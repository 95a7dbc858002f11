// Equality of short byte ranges (field names, map key texts) without the C
// library's memcmp. On some processors the library's small-size path loads
// 32 bytes under a mask, and such a load that reaches past the end of a page
// costs about 180 ns even though nothing past the range is read: a field
// name stored in the last bytes of a page made every read of that field
// nearly a hundred times slower than one elsewhere. This compares in 8-byte
// words, then bytes, and never reads outside either range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zolv::runtime {

inline bool sameBytes(const void *first, const void *second, std::size_t length) {
  const auto *a = static_cast<const unsigned char *>(first);
  const auto *b = static_cast<const unsigned char *>(second);
  for (; length >= 8; a += 8, b += 8, length -= 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a, 8);  // a fixed-size copy: one load, no call
    std::memcpy(&y, b, 8);
    if (x != y) return false;
  }
  for (; length > 0; ++a, ++b, --length) {
    if (*a != *b) return false;
  }
  return true;
}

// Whether a NUL-terminated text equals a range without a NUL, its length not
// measured first: it is read no further than the first difference, or the
// range's length and one byte more.
inline bool sameAsTerminated(const char *range, std::size_t length, const char *text) {
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] != range[i]) return false;
  return text[length] == '\0';
}

} // namespace zolv::runtime
