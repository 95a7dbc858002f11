// The CRC-32 of ZIP and gzip (reflected polynomial 0xEDB88320).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolv::runtime::archives {

// One table step per byte: crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8). It
// neither presets nor inverts: start with 0xFFFFFFFF (or a running value) and
// invert the final value.
std::uint32_t crc32Update(std::uint32_t crc, const void *data, std::size_t length);

// The finished CRC-32 of one buffer (preset and inverted).
inline std::uint32_t crc32Of(const void *data, std::size_t length) {
  return crc32Update(0xFFFFFFFFu, data, length) ^ 0xFFFFFFFFu;
}

} // namespace zolv::runtime::archives
