// The table steps of the CRC-32, eight bytes at a time: eight tables derived
// from the byte table give the same value as eight single steps.
#include "runtime/lib/archives/Crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace zolv::runtime::archives {

namespace {

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables makeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = tables[0][n];
    for (std::size_t t = 1; t < 8; ++t) {
      c = tables[0][c & 0xFFu] ^ (c >> 8);
      tables[t][n] = c;
    }
  }
  return tables;
}

// Constant data, shared by every thread.
constexpr CrcTables kCrcTables = makeCrcTables();

} // namespace

std::uint32_t crc32Update(std::uint32_t crc, const void *data, std::size_t length) {
  const auto *bytes = static_cast<const unsigned char *>(data);
  while (length >= 8) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + 4, 4);
    if constexpr (std::endian::native == std::endian::big) {
      low = __builtin_bswap32(low);
      high = __builtin_bswap32(high);
    }
    low ^= crc;
    crc = kCrcTables[7][low & 0xFFu] ^ kCrcTables[6][(low >> 8) & 0xFFu] ^ kCrcTables[5][(low >> 16) & 0xFFu] ^
          kCrcTables[4][low >> 24] ^ kCrcTables[3][high & 0xFFu] ^ kCrcTables[2][(high >> 8) & 0xFFu] ^
          kCrcTables[1][(high >> 16) & 0xFFu] ^ kCrcTables[0][high >> 24];
    bytes += 8;
    length -= 8;
  }
  while (length-- > 0) crc = kCrcTables[0][(crc ^ *bytes++) & 0xFFu] ^ (crc >> 8);
  return crc;
}

} // namespace zolv::runtime::archives
