// gzip members of stored blocks, and their reading.
#include "runtime/lib/archives/Gzip.h"

#include "runtime/lib/archives/ArchiveFailure.h"
#include "runtime/lib/archives/Crc32.h"
#include "runtime/lib/archives/Extraction.h"
#include "runtime/lib/archives/Inflate.h"

#include <algorithm>

namespace zolv::runtime::archives {

namespace {

// The length field of a stored block has 16 bits, so 65,535 is the most one block can hold.
constexpr std::size_t kStoredBlock = 65535;
// The fourth byte, which decodeGzipMember reads as the flags, is zero: no optional fields follow
// and the first block starts at offset 10.
constexpr unsigned char kGzipHeader[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 255};

// Appends decoded bytes to a vector it does not own, which must outlive the sink.
class VectorInflateSink final : public InflateSink {
public:
  explicit VectorInflateSink(std::vector<unsigned char> &bytes) : bytes_(bytes) {}
  bool write(const unsigned char *data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
    return true;
  }

private:
  std::vector<unsigned char> &bytes_;
};

} // namespace

void appendUint32LittleEndian(std::vector<unsigned char> &bytes, std::uint32_t value) {
  // The lowest byte goes first: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFFu));
}

std::uint32_t readUint32LittleEndianAt(const std::vector<unsigned char> &bytes, std::size_t offset) {
  // Subtracting after the first test avoids offset + 4, which could wrap around for a huge offset.
  if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
  return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

GzipStoredWriter::GzipStoredWriter(ByteSink &out) : out_(out) {
  block_.reserve(kStoredBlock);
  // The header goes out on construction. A failure here stays in good_ and shows in the result of
  // the next write() or finish().
  good_ = out_.write(kGzipHeader, sizeof kGzipHeader);
}

// Writes the five-byte block head, then the bytes. The length is followed by its complement, low
// bytes first: a final block of 5 bytes starts 01 05 00 FA FF.
bool GzipStoredWriter::emitBlock(bool final) {
  const auto length = static_cast<std::uint16_t>(block_.size());
  const unsigned char head[5] = {static_cast<unsigned char>(final ? 1 : 0), static_cast<unsigned char>(length & 0xFF),
                                 static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(~length & 0xFF),
                                 static_cast<unsigned char>((~length >> 8) & 0xFF)};
  // The && chain stops all output after the first failure, and an empty block consists of its head
  // alone.
  good_ = good_ && out_.write(head, sizeof head) && (block_.empty() || out_.write(block_.data(), block_.size()));
  block_.clear();
  return good_;
}

bool GzipStoredWriter::write(const void *data, std::size_t size) {
  const auto *bytes = static_cast<const unsigned char *>(data);
  // The checksum and size cover the uncompressed bytes; crc_ stays uninverted between calls so it
  // can run on.
  crc_ = crc32Update(crc_, bytes, size);
  size_ += size;
  while (size > 0 && good_) {
    // A full block is written once more bytes follow it, so the last block
    // is known when it is written.
    if (block_.size() == kStoredBlock && !emitBlock(false)) break;
    // A full block has just been emptied, so take is at least 1 and the loop advances.
    const std::size_t take = std::min(size, kStoredBlock - block_.size());
    block_.insert(block_.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
  }
  return good_;
}

// Call this once, after the last write(): another call would append a further block behind the
// trailer.
bool GzipStoredWriter::finish() {
  if (!emitBlock(true)) return false;
  std::vector<unsigned char> trailer;
  appendUint32LittleEndian(trailer, crc_ ^ 0xFFFFFFFFu);
  appendUint32LittleEndian(trailer, static_cast<std::uint32_t>(size_));
  good_ = out_.write(trailer.data(), trailer.size());
  return good_;
}

std::vector<unsigned char> encodeGzipStored(const std::vector<unsigned char> &input) {
  std::vector<unsigned char> member;
  // Five bytes per full block, and 32 for the header (10), the last block's head (5) and the
  // trailer (8). For 70,000 bytes this reserves 70,037, and the member takes 70,028.
  member.reserve(input.size() + 5 * (input.size() / kStoredBlock) + 32);
  VectorByteSink sink(member);
  GzipStoredWriter writer(sink);
  writer.write(input.data(), input.size());
  writer.finish();
  return member;
}

bool decodeGzipMember(const std::vector<unsigned char> &member, std::vector<unsigned char> &output,
                      std::uint64_t maxExtractedBytes, std::string &error) {
  output.clear();
  // 18 bytes are the fixed header of 10 plus the trailer of 8, which makes the fixed offsets read
  // below valid.
  if (member.size() < 18 || member[0] != 0x1F || member[1] != 0x8B || member[2] != 8)
    return failWith(error, "Invalid gzip stream");
  const unsigned flags = member[3];
  if (flags >= 32) return failWith(error, "Invalid gzip flags");
  const std::size_t payloadEnd = member.size() - 8;
  std::size_t position = 10;
  if ((flags & 0x04u) != 0) {
    const std::size_t extraLength = static_cast<std::size_t>(member[10]) | (static_cast<std::size_t>(member[11]) << 8);
    // 20 is the fixed header, the two length bytes and the trailer. The test keeps position at or
    // before payloadEnd, which the subtractions below rely on.
    if (member.size() < 20 || extraLength > member.size() - 20) return failWith(error, "Truncated gzip extra field");
    position = 12 + extraLength;
  }
  // The name precedes the comment in the member, so the order of this list matters. Each ends in a
  // zero byte, which must be found before the trailer starts.
  for (const auto &[bit, word] : {std::pair<unsigned, const char *>{0x08u, "file name"}, {0x10u, "comment"}}) {
    if ((flags & bit) == 0) continue;
    const auto end = std::find(member.begin() + static_cast<std::ptrdiff_t>(position),
                               member.begin() + static_cast<std::ptrdiff_t>(payloadEnd), 0);
    if (end == member.begin() + static_cast<std::ptrdiff_t>(payloadEnd))
      return failWith(error, std::string("Truncated gzip ") + word);
    position = static_cast<std::size_t>(end - member.begin()) + 1;
  }
  if ((flags & 0x02u) != 0) {
    if (payloadEnd - position < 2) return failWith(error, "Truncated gzip header checksum");
    // The header checksum is the low 16 bits of the CRC-32 of every header byte before it,
    // optional fields included.
    const std::uint32_t expected = crc32Of(member.data(), position) & 0xFFFFu;
    const std::uint32_t stored = static_cast<std::uint32_t>(member[position]) | (member[position + 1] << 8);
    if (stored != expected) return failWith(error, "Invalid gzip header checksum");
    position += 2;
  }
  if (position >= payloadEnd) return failWith(error, "Missing gzip DEFLATE payload");
  const std::uint32_t size = readUint32LittleEndianAt(member, member.size() - 4);
  if (size > maxExtractedBytes) return failWith(error, kExtractionLimitExceeded);
  // ISIZE is the member's word: room for no more than the payload can give.
  constexpr std::uint64_t kLargestExpansion = 1032;
  std::vector<unsigned char> decoded;
  // A 100-byte payload that claims 4 GB reserves at most 100 * 1032 + 64 = 103,264 bytes, so a
  // false size cannot force a huge allocation.
  decoded.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(size, static_cast<std::uint64_t>(payloadEnd - position) * kLargestExpansion + 64)));
  VectorInflateSink sink(decoded);
  std::uint32_t crc = 0;
  if (!inflateDeflateBytes(member.data() + position, payloadEnd - position, size, sink, crc, error)) {
    // The expected size is the trailer's here, not a ZIP directory's.
    if (error == inflate_messages::kOutputExceedsSize) error = kGzipOutputExceedsSize;
    else if (error == inflate_messages::kSizeMismatch) error = kGzipSizeMismatch;
    return false;
  }
  if (crc != readUint32LittleEndianAt(member, member.size() - 8)) return failWith(error, "Invalid gzip checksum");
  // Decoding went into a local vector, so output stays empty on each failure above and is filled
  // only after size and checksum have matched.
  output = std::move(decoded);
  return true;
}

} // namespace zolv::runtime::archives
