// The gzip container (RFC 1952) of gzip-TAR archives: the writer wraps bytes
// in one member of stored DEFLATE blocks (nothing is compressed); the reader
// unwraps one member whose payload the DEFLATE decoder accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zolv::runtime::archives {

// Where written bytes go; false is a failed write.
class ByteSink {
public:
  virtual ~ByteSink() = default;
  virtual bool write(const void *data, std::size_t size) = 0;
};

class VectorByteSink final : public ByteSink {
public:
  explicit VectorByteSink(std::vector<unsigned char> &bytes) : bytes_(bytes) {}
  bool write(const void *data, std::size_t size) override {
    const auto *from = static_cast<const unsigned char *>(data);
    bytes_.insert(bytes_.end(), from, from + size);
    return true;
  }

private:
  std::vector<unsigned char> &bytes_;
};

// Writes one gzip member as its bytes arrive: the ten header bytes, stored
// blocks of 65,535 bytes (all full but the last, which may be empty) and the
// trailer (CRC-32, size modulo 2^32).
class GzipStoredWriter final : public ByteSink {
public:
  explicit GzipStoredWriter(ByteSink &out);
  bool write(const void *data, std::size_t size) override;
  // Writes the last block and the trailer.
  bool finish();

private:
  bool emitBlock(bool final);
  ByteSink &out_;
  bool good_ = true;
  std::vector<unsigned char> block_;
  std::uint32_t crc_ = 0xFFFFFFFFu;
  std::uint64_t size_ = 0;
};

// The member of the bytes, whole.
std::vector<unsigned char> encodeGzipStored(const std::vector<unsigned char> &input);

// The decoder's size messages as a gzip member gives them: its expected size
// is the one in the trailer (ISIZE).
inline constexpr const char *kGzipOutputExceedsSize = "DEFLATE output exceeds the size in the gzip trailer";
inline constexpr const char *kGzipSizeMismatch = "DEFLATE output size does not match the size in the gzip trailer";

// Unwraps a single member; on failure the output stays empty and the error
// holds the message. ISIZE is checked against the limit before decoding
// ("Archive expands beyond its extraction limit").
bool decodeGzipMember(const std::vector<unsigned char> &member, std::vector<unsigned char> &output,
                      std::uint64_t maxExtractedBytes, std::string &error);

void appendUint32LittleEndian(std::vector<unsigned char> &bytes, std::uint32_t value);
// 0 when the four bytes are not all inside the vector.
std::uint32_t readUint32LittleEndianAt(const std::vector<unsigned char> &bytes, std::size_t offset);

} // namespace zolv::runtime::archives
