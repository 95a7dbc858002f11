// The records of a ZIP archive as the reader and the writer hold them.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace zolv::runtime::archives {

inline constexpr std::uint32_t kZipEndSignature = 0x06054b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kZipCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kZipDigitalSignatureSignature = 0x05054b50;
inline constexpr std::uint32_t kZipLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kZipDataDescriptorSignature = 0x08074b50;

// One central directory entry, in central directory order.
struct ZipEntry {
  std::string rawName;               // the name exactly as stored
  std::string name;                  // as UTF-8 text (code page 437 decoded without flag 0x0800)
  std::filesystem::path relativePath; // the destination under the extraction root, normalised
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t localHeaderOffset = 0;
  std::uint64_t dataOffset = 0; // set by the local header check
  std::uint32_t externalAttributes = 0;
  bool isDirectory = false;
  // The modification time (POSIX seconds) the entry gives: its extended
  // timestamp (0x5455) when it has one, else its MS-DOS time and date read as
  // local time; none for a date that names no day (a date word of 0).
  std::optional<std::int64_t> modificationTime;
};

// The MS-DOS time and date words of a POSIX time, in local time: years before
// 1980 become 1980-01-01 00:00:00, odd seconds the even second before.
void dosTimeAndDate(std::int64_t seconds, std::uint16_t &time, std::uint16_t &date);
// The POSIX time of MS-DOS time and date words read as local time; none when
// the date names no month or day.
std::optional<std::int64_t> timeOfDosTimeAndDate(std::uint16_t time, std::uint16_t date);

// What the end records say.
struct ZipDirectoryInfo {
  std::uint64_t centralDirectoryOffset = 0;
  std::uint64_t centralDirectorySize = 0;
  std::uint64_t entryCount = 0;
  std::uint64_t endRecordOffset = 0;
  // Bytes before the archive proper (a script prefix, as a self-extracting
  // archive has one) that its offsets do not count; added to every offset.
  std::uint64_t prefixLength = 0;
};

inline std::uint16_t readLittle16(const unsigned char *p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t readLittle32(const unsigned char *p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t readLittle64(const unsigned char *p) {
  return static_cast<std::uint64_t>(readLittle32(p)) | (static_cast<std::uint64_t>(readLittle32(p + 4)) << 32);
}
inline void appendLittle16(std::string &out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}
inline void appendLittle32(std::string &out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace zolv::runtime::archives
