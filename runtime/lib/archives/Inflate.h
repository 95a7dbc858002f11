// The decoder of raw DEFLATE data (RFC 1951): ZIP entries of method 8 and the
// payload of a gzip member. Nothing in the system compresses; this is the one
// decoder. A run reads at most the compressed size it is given, writes at
// most the expected size, insists on exactly that size and answers the
// CRC-32 of what it wrote. Every failure is one fixed message (below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace zolv::runtime::archives {

// Where a run takes its compressed bytes: each call hands out the next bytes
// (up to maxBytes) and answers how many; 0 is the end of the input.
class InflateSource {
public:
  virtual ~InflateSource() = default;
  virtual std::size_t read(unsigned char *buffer, std::size_t maxBytes) = 0;
};

// Where a run writes: blocks of 65,536 bytes and one shorter last block.
// False is a failed write ("Cannot write inflated ZIP entry").
class InflateSink {
public:
  virtual ~InflateSink() = default;
  virtual bool write(const unsigned char *data, std::size_t size) = 0;
};

// The messages of a run, one for each way it fails.
namespace inflate_messages {
inline constexpr const char *kTruncatedBlockHeader = "Truncated DEFLATE block header";
inline constexpr const char *kReservedBlockType = "Reserved DEFLATE block type";
inline constexpr const char *kInvalidStoredBlock = "Invalid DEFLATE stored block";
inline constexpr const char *kTruncatedStoredBlock = "Truncated DEFLATE stored block";
inline constexpr const char *kTruncatedDynamicHeader = "Truncated DEFLATE dynamic header";
inline constexpr const char *kInvalidDynamicTableSize = "Invalid DEFLATE dynamic table size";
inline constexpr const char *kTruncatedCodeLengthTable = "Truncated DEFLATE code-length table";
inline constexpr const char *kInvalidCodeLengthSymbol = "Invalid DEFLATE code-length symbol";
inline constexpr const char *kInvalidRepeatedCodeLength = "Invalid DEFLATE repeated code length";
inline constexpr const char *kTruncatedZeroRepeat = "Truncated DEFLATE zero-length repeat";
inline constexpr const char *kTruncatedLongZeroRepeat = "Truncated DEFLATE long zero-length repeat";
inline constexpr const char *kRepeatExceedsTable = "DEFLATE code-length repeat exceeds its table";
inline constexpr const char *kNoEndMarker = "DEFLATE literal table has no end marker";
inline constexpr const char *kCodeTooLong = "DEFLATE Huffman code is too long";
inline constexpr const char *kTableEmpty = "DEFLATE Huffman table is empty";
inline constexpr const char *kTableOversubscribed = "DEFLATE Huffman table is oversubscribed";
inline constexpr const char *kInvalidLiteralLengthCode = "Invalid DEFLATE literal/length code";
inline constexpr const char *kReservedLengthCode = "Reserved DEFLATE length code";
inline constexpr const char *kTruncatedLength = "Truncated DEFLATE length";
inline constexpr const char *kInvalidDistanceCode = "Invalid DEFLATE distance code";
inline constexpr const char *kTruncatedDistance = "Truncated DEFLATE distance";
inline constexpr const char *kInvalidDistance = "Invalid DEFLATE back-reference distance";
inline constexpr const char *kOutputExceedsSize = "DEFLATE output exceeds the ZIP entry size";
inline constexpr const char *kCannotWrite = "Cannot write inflated ZIP entry";
inline constexpr const char *kTrailingData = "DEFLATE stream contains trailing compressed data";
inline constexpr const char *kSizeMismatch = "DEFLATE output size does not match the ZIP directory";
} // namespace inflate_messages

// Decodes one complete DEFLATE stream of compressedSize bytes into exactly
// expectedSize bytes. On success everything has reached the sink, crc holds
// the CRC-32 of the output and the answer is true. On failure the answer is
// false, error holds the message, crc is untouched and the sink holds what
// was written before the failure (the caller discards it). The source is
// asked for no byte past the compressed size.
bool inflateDeflate(InflateSource &source, std::uint64_t compressedSize, std::uint64_t expectedSize,
                    InflateSink &sink, std::uint32_t &crc, std::string &error);

// The same over standard streams: the input is read from its current
// position (at most compressedSize bytes, taken in blocks), the output is
// written in blocks; a stream in a failed state after a write is
// "Cannot write inflated ZIP entry".
bool inflateDeflateStream(std::istream &input, std::uint64_t compressedSize, std::uint64_t expectedSize,
                          std::ostream &output, std::uint32_t &crc, std::string &error);

// The same over bytes in memory.
bool inflateDeflateBytes(const unsigned char *data, std::size_t size, std::uint64_t expectedSize,
                         InflateSink &sink, std::uint32_t &crc, std::string &error);

} // namespace zolv::runtime::archives
