// ZIP reading: validation, then parallel extraction into a staging folder.
#include "runtime/lib/archives/ZipReader.h"

#include "compiler/base/Utf8.h"
#include "platform/FileDescriptor.h"
#include "platform/FileStat.h"
#include "platform/HeldFolder.h"

#include "runtime/lib/archives/ArchiveFailure.h"
#include "runtime/lib/archives/ArchivePaths.h"
#include "runtime/lib/archives/Crc32.h"
#include "runtime/lib/archives/Extraction.h"
#include "runtime/lib/archives/Inflate.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace zolv::runtime::archives {

namespace fs = std::filesystem;

namespace {

// The largest offset a signed 64-bit file position can hold; readAt and the central directory
// reader refuse anything beyond it.
constexpr std::uint64_t kMaxSigned64 = 0x7FFFFFFFFFFFFFFFull;
// An end record is 22 bytes plus a comment whose length is a 16-bit field, so the record starts
// within the last 65,557 bytes of the archive.
constexpr std::size_t kEndWindow = 22 + 65535;
constexpr std::size_t kCopyChunk = 65536;

// The archive file, read with pread so that every worker shares one
// descriptor without sharing a position.
class FileZipSource final : public ZipByteSource {
public:
  explicit FileZipSource(platform::FileDescriptor file) : file_(std::move(file)) {}
  FileZipSource(const FileZipSource &) = delete;
  FileZipSource &operator=(const FileZipSource &) = delete;
  // All or nothing: a read may return fewer bytes than asked for, so the loop goes on until count
  // is met. Reaching the end of the file early fails just as a read error does.
  bool readAt(std::uint64_t offset, void *buffer, std::size_t count) const override {
    if (offset > kMaxSigned64 || count > kMaxSigned64) return false;
    auto *bytes = static_cast<char *>(buffer);
    while (count > 0) {
      const std::int64_t got = platform::readSomeAt(file_.get(), bytes, count, offset);
      if (got <= 0) return false;
      bytes += got;
      count -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  }
  // Up to count bytes at offset; how many were there (0 at the end or on an error).
  std::size_t readSomeAt(std::uint64_t offset, void *buffer, std::size_t count) const {
    const std::int64_t got = platform::readSomeAt(file_.get(), buffer, count, offset);
    // An error becomes 0 here, so the decoder sees it as the end of its input.
    return got < 0 ? 0 : static_cast<std::size_t>(got);
  }

private:
  platform::FileDescriptor file_;
};

// The compressed bytes of one entry, taken in blocks from its data offset.
class EntryInflateSource final : public InflateSource {
public:
  // Keeps a reference, so the file must outlive this source. The position is this object's own,
  // which lets several workers decode different entries from one descriptor.
  EntryInflateSource(const FileZipSource &file, std::uint64_t offset) : file_(file), offset_(offset) {}
  std::size_t read(unsigned char *buffer, std::size_t maxBytes) override {
    // Nothing here stops at the end of the entry's data; the compressed size goes to
    // inflateDeflate as its own argument.
    const std::size_t got = file_.readSomeAt(offset_, buffer, maxBytes);
    offset_ += got;
    return got;
  }

private:
  const FileZipSource &file_;
  std::uint64_t offset_;
};

// Borrows the descriptor: extractZipEntry opens it, and closes it after the decoder is done.
class DescriptorSink final : public InflateSink {
public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  bool write(const unsigned char *data, std::size_t size) override { return platform::writeAll(fd_, data, size); }

private:
  int fd_;
};

// Reads the central directory front to back through one buffer.
class CentralCursor {
public:
  // The end is exclusive. The buffer is never filled past it, so bytes of the end record cannot be
  // taken for an entry.
  CentralCursor(const ZipByteSource &source, std::uint64_t offset, std::uint64_t end)
      : source_(source), offset_(offset), end_(end) {}
  // Exactly count bytes (within the central directory's declared end).
  bool take(void *out, std::size_t count) {
    auto *bytes = static_cast<unsigned char *>(out);
    while (count > 0) {
      // A request may span fills: with 10 bytes left in the buffer, a 46-byte header takes those
      // 10, refills, then takes the other 36.
      if (position_ == filled_ && !fill()) return false;
      const std::size_t step = std::min(count, filled_ - position_);
      std::memcpy(bytes, buffer_.data() + position_, step);
      position_ += step;
      bytes += step;
      count -= step;
    }
    return true;
  }
  // Does not check the end itself; after a skip that reaches or passes it, the next take that
  // needs bytes fails in fill.
  void skip(std::uint64_t count) {
    const std::uint64_t buffered = filled_ - position_;
    if (count <= buffered) {
      position_ += static_cast<std::size_t>(count);
      return;
    }
    // offset_ already stands after the buffered bytes, so only the part beyond them is added. With
    // 10 bytes buffered, skip(25) moves offset_ by 15 and empties the buffer.
    offset_ += count - buffered;
    position_ = filled_ = 0;
  }

private:
  bool fill() {
    if (offset_ >= end_) return false;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end_ - offset_));
    if (!source_.readAt(offset_, buffer_.data(), want)) return false;
    offset_ += want;
    position_ = 0;
    filled_ = want;
    return true;
  }
  const ZipByteSource &source_;
  std::uint64_t offset_;
  std::uint64_t end_;
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(kCopyChunk);
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
};

// The ZIP64 extended information of a central entry: each value only where
// its central field is saturated.
bool readZip64Fields(const std::string &extra, ZipEntry &entry, std::uint32_t &diskStart, std::string &error) {
  // The disk number comes from a 16-bit field, so it is saturated at 0xFFFF, while the sizes and
  // the offset are saturated at 0xFFFFFFFF.
  const bool diskSaturated = diskStart == 0xFFFFu;
  const bool uncompressedSaturated = entry.uncompressedSize == 0xFFFFFFFFu;
  const bool compressedSaturated = entry.compressedSize == 0xFFFFFFFFu;
  const bool offsetSaturated = entry.localHeaderOffset == 0xFFFFFFFFu;
  const bool anySaturated = uncompressedSaturated || compressedSaturated || offsetSaturated || diskSaturated;
  const auto *bytes = reinterpret_cast<const unsigned char *>(extra.data());
  std::size_t position = 0;
  bool found = false;
  std::size_t blockStart = 0;
  std::size_t blockSize = 0;
  if (extra.size() >= 4) {
    // The size check below keeps position within the extra field, so this subtraction cannot wrap.
    // A tail shorter than a 4-byte block header is ignored.
    while (extra.size() - position >= 4) {
      const std::uint16_t id = readLittle16(bytes + position);
      const std::uint16_t size = readLittle16(bytes + position + 2);
      if (size > extra.size() - position - 4) return failWith(error, "Truncated ZIP extra field");
      if (id == 0x0001) {
        found = true;
        blockStart = position + 4;
        blockSize = size;
        break;
      }
      position += 4 + static_cast<std::size_t>(size);
    }
  }
  if (!found) {
    // A saturated value without its block has no usable meaning, so the entry is refused. The end
    // record is treated differently: there a missing locator leaves the values plain.
    if (anySaturated) return failWith(error, "Missing ZIP64 entry field");
    return true;
  }
  // The block stores its values in a fixed order and leaves no gap for one that is not saturated.
  // When only the uncompressed size and the offset are saturated, they sit at bytes 0 to 7 and 8
  // to 15, so the position moves only when a value is taken.
  std::size_t at = 0;
  auto take64 = [&](std::uint64_t &value) {
    if (blockSize - at < 8) return failWith(error, "Truncated ZIP64 entry field");
    value = readLittle64(bytes + blockStart + at);
    at += 8;
    return true;
  };
  // These three lines must keep this order: uncompressed size, compressed size, offset.
  if (uncompressedSaturated && !take64(entry.uncompressedSize)) return false;
  if (compressedSaturated && !take64(entry.compressedSize)) return false;
  if (offsetSaturated && !take64(entry.localHeaderOffset)) return false;
  if (diskSaturated) {
    if (blockSize - at < 4) return failWith(error, "Truncated ZIP64 disk field");
    diskStart = readLittle32(bytes + blockStart + at);
  }
  return true;
}

// The modification time of an extended timestamp block (0x5455, flag bit 0:
// a signed 32-bit POSIX time), when the extra field holds one.
std::optional<std::int64_t> extendedTimestamp(const std::string &extra) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(extra.data());
  std::size_t position = 0;
  while (extra.size() - position >= 4) {
    const std::uint16_t id = readLittle16(bytes + position);
    const std::uint16_t size = readLittle16(bytes + position + 2);
    // readZip64Fields stops at the ZIP64 block, so a malformed block after it can still arrive
    // here. It only costs the timestamp: the caller falls back to the MS-DOS time.
    if (size > extra.size() - position - 4) return std::nullopt;
    // Five bytes are the flag byte and the 32-bit time. The signed cast keeps times before 1970
    // negative: 0xFFFFFFFF reads as -1, one second before the epoch.
    if (id == 0x5455 && size >= 5 && (bytes[position + 4] & 1) != 0)
      return static_cast<std::int32_t>(readLittle32(bytes + position + 5));
    position += 4 + static_cast<std::size_t>(size);
  }
  return std::nullopt;
}

} // namespace

bool MemoryZipSource::readAt(std::uint64_t offset, void *buffer, std::size_t count) const {
  // Comparing count with what is left, instead of adding it to offset, keeps a huge count from
  // wrapping past the check.
  if (offset > size_ || count > size_ - offset) return false;
  std::memcpy(buffer, data_ + offset, count);
  return true;
}

// Works in steps that build on each other: find the end record, let ZIP64 records replace its
// values, correct for a prefix, then check the bounds of the corrected values. Until it returns
// true, info may hold values that are not yet checked.
bool readZipEndRecords(const ZipByteSource &source, std::uint64_t archiveSize, ZipDirectoryInfo &info,
                       std::string &error) {
  if (archiveSize < 22) return failWith(error, "ZIP archive is too short");
  const std::size_t windowSize = static_cast<std::size_t>(std::min<std::uint64_t>(archiveSize, kEndWindow));
  const std::uint64_t windowStart = archiveSize - windowSize;
  std::vector<unsigned char> window(windowSize);
  if (!source.readAt(windowStart, window.data(), windowSize)) return failWith(error, "Cannot read ZIP end record");
  // The record whose comment ends exactly at the end of the file, nearest the end.
  std::size_t position = windowSize - 22;
  bool found = false;
  for (;;) {
    // The comment length must reach the window's end exactly. In a window of 132 bytes a record at
    // position 100 needs a comment of 10 bytes, as 100 + 22 + 10 = 132. This passes over signature
    // bytes that merely occur inside a comment.
    if (readLittle32(window.data() + position) == kZipEndSignature &&
        position + 22 + readLittle16(window.data() + position + 20) == windowSize) {
      found = true;
      break;
    }
    // position is unsigned, so it is tested before it is decremented; the first byte of the window
    // is still tried.
    if (position == 0) break;
    --position;
  }
  if (!found) return failWith(error, "ZIP central directory was not found");
  const unsigned char *record = window.data() + position;
  info.endRecordOffset = windowStart + position;
  // Both the number of this disk and that of the disk where the central directory starts must be
  // 0.
  if (readLittle16(record + 4) != 0 || readLittle16(record + 6) != 0)
    return failWith(error, "Multi-disk ZIP archives are not supported");
  const std::uint16_t entriesHere = readLittle16(record + 8);
  const std::uint16_t entriesTotal = readLittle16(record + 10);
  const std::uint32_t size = readLittle32(record + 12);
  const std::uint32_t offset = readLittle32(record + 16);
  // A saturated field sends the reader to the ZIP64 records, when there are
  // any: without a locator before the end record the values are plain (an
  // archive of exactly 65,535 entries needs no ZIP64 record, and the writers
  // of this system, zip and python3 write none).
  const bool saturated = entriesHere == 0xFFFF || entriesTotal == 0xFFFF || size == 0xFFFFFFFFu || offset == 0xFFFFFFFFu;
  unsigned char locator[20];
  // The locator is 20 bytes and stands directly before the end record. This check also keeps the
  // subtraction in the next step from wrapping.
  if (saturated && info.endRecordOffset < 20) return failWith(error, "Missing ZIP64 locator");
  // The locator buffer is filled only when a field is saturated and the read succeeds; the order
  // of the && operands keeps it from being looked at before that.
  const bool hasLocator = saturated && source.readAt(info.endRecordOffset - 20, locator, sizeof locator) &&
                          readLittle32(locator) == kZip64LocatorSignature;
  if (hasLocator) {
    if (readLittle32(locator + 4) != 0 || readLittle32(locator + 16) != 1) return failWith(error, "Invalid ZIP64 locator");
    unsigned char end64[56];
    // The record's size field leaves out its own 8 bytes and the 4 of the signature, so a 56-byte
    // record declares at least 44.
    if (!source.readAt(readLittle64(locator + 8), end64, sizeof end64) || readLittle32(end64) != kZip64EndSignature ||
        readLittle64(end64 + 4) < 44 || readLittle32(end64 + 16) != 0 || readLittle32(end64 + 20) != 0)
      return failWith(error, "Invalid ZIP64 end record");
    if (readLittle64(end64 + 24) != readLittle64(end64 + 32)) return failWith(error, "Inconsistent ZIP64 entry count");
    info.entryCount = readLittle64(end64 + 32);
    info.centralDirectorySize = readLittle64(end64 + 40);
    info.centralDirectoryOffset = readLittle64(end64 + 48);
  } else {
    if (entriesHere != entriesTotal) return failWith(error, "Inconsistent ZIP entry count");
    info.entryCount = entriesTotal;
    info.centralDirectorySize = size;
    info.centralDirectoryOffset = offset;
  }
  // An archive behind a prefix (a script, as in a self-extracting archive)
  // whose offsets do not count it: the central directory ends at the end
  // record, so it starts that many bytes later than declared. Taken, as
  // unzip and python3 take it, when the central directory is found there
  // and not where it is declared.
  if (!hasLocator && info.entryCount > 0 && info.centralDirectorySize <= info.endRecordOffset) {
    // Example: with 100 bytes in front, a declared offset of 500, a size of 200 and the end record
    // at 800, the directory really starts at 600 and prefixLength becomes 100.
    const std::uint64_t actualStart = info.endRecordOffset - info.centralDirectorySize;
    unsigned char signature[4];
    // A failed read counts as no signature there, so a declared offset beyond the file is simply
    // not a match.
    const auto centralAt = [&](std::uint64_t offset) {
      return source.readAt(offset, signature, sizeof signature) && readLittle32(signature) == kZipCentralSignature;
    };
    // The declared place is tried first, so an archive with other bytes between its central
    // directory and its end record keeps its declared offsets.
    if (actualStart > info.centralDirectoryOffset && !centralAt(info.centralDirectoryOffset) && centralAt(actualStart)) {
      info.prefixLength = actualStart - info.centralDirectoryOffset;
      // Only the directory offset is corrected here; readZipCentralDirectory adds prefixLength to
      // each local header offset.
      info.centralDirectoryOffset = actualStart;
    }
  }
  // The first test keeps the subtraction in the second from wrapping. Once both pass, offset plus
  // size is at most the end record's offset, which later sums rely on.
  if (info.centralDirectoryOffset > info.endRecordOffset ||
      info.centralDirectorySize > info.endRecordOffset - info.centralDirectoryOffset)
    return failWith(error, "ZIP central directory is outside the archive");
  if (info.entryCount > 0xFFFFFFFFull) return failWith(error, "ZIP archive contains too many entries");
  return true;
}

bool zipEntryNameToRelativePath(const std::string &name, fs::path &relativePath) {
  return entryNameToRelativePath(name, relativePath);
}

// Expects an info that readZipEndRecords accepted. Entries are usable only when this returns true,
// and their dataOffset stays 0 until checkZipLocalHeader sets it.
bool readZipCentralDirectory(const ZipByteSource &source, const ZipDirectoryInfo &info, std::vector<ZipEntry> &entries,
                             std::string &error) {
  if (info.centralDirectoryOffset > kMaxSigned64) return failWith(error, "ZIP central directory is too large for this platform");
  // This sum cannot wrap, because the directory was already checked to end at or before the end
  // record.
  CentralCursor cursor(source, info.centralDirectoryOffset, info.centralDirectoryOffset + info.centralDirectorySize);
  // Maps the key of each destination to whether it is a folder. It finds duplicates while entries
  // are read, and files standing where folders are needed afterwards.
  std::unordered_map<std::string, bool> destinations;
  std::uint64_t consumed = 0;
  entries.clear();
  // The declared count alone does not decide the allocation, since a record takes at least 46
  // bytes. A directory of 460 bytes that claims 10,000 entries reserves room for 10.
  entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(info.entryCount, info.centralDirectorySize / 46)));
  for (std::uint64_t index = 0; index < info.entryCount; ++index) {
    const std::uint64_t left = info.centralDirectorySize - consumed;
    if (left < 46) return failWith(error, "ZIP central directory entry exceeds its declared size");
    unsigned char header[46];
    if (!cursor.take(header, sizeof header) || readLittle32(header) != kZipCentralSignature)
      return failWith(error, "Invalid ZIP central directory entry");
    const std::uint16_t nameLength = readLittle16(header + 28);
    const std::uint16_t extraLength = readLittle16(header + 30);
    const std::uint16_t commentLength = readLittle16(header + 32);
    // The ull suffix makes this a 64-bit sum; the three 16-bit lengths bring a record to at most
    // 196,651 bytes.
    const std::uint64_t recordSize = 46ull + nameLength + extraLength + commentLength;
    if (recordSize > left) return failWith(error, "ZIP central directory entry exceeds its declared size");
    ZipEntry entry;
    entry.rawName.resize(nameLength);
    std::string extra(extraLength, '\0');
    if (!cursor.take(entry.rawName.data(), nameLength) || !cursor.take(extra.data(), extraLength))
      return failWith(error, "Truncated ZIP central directory entry");
    cursor.skip(commentLength);
    entry.flags = readLittle16(header + 8);
    entry.method = readLittle16(header + 10);
    entry.crc32 = readLittle32(header + 16);
    entry.compressedSize = readLittle32(header + 20);
    entry.uncompressedSize = readLittle32(header + 24);
    // Widened to 32 bits because the ZIP64 block stores the disk number in that size.
    std::uint32_t diskStart = readLittle16(header + 34);
    entry.externalAttributes = readLittle32(header + 38);
    entry.localHeaderOffset = readLittle32(header + 42);
    // Bit 0 marks an encrypted entry and bit 6 strong encryption.
    if ((entry.flags & 0x0001u) != 0 || (entry.flags & 0x0040u) != 0)
      return failWith(error, "Encrypted ZIP entries are not supported");
    if (entry.method != 0 && entry.method != 8) return failWith(error, "Unsupported ZIP compression method");
    // Must come before the prefix is added and before the disk check: saturation is recognised by
    // the raw values, and a disk number of 0xFFFF is only a marker until it is replaced here.
    if (!readZip64Fields(extra, entry, diskStart, error)) return false;
    if (entry.localHeaderOffset > UINT64_MAX - info.prefixLength)
      return failWith(error, "ZIP local header is outside the archive");
    entry.localHeaderOffset += info.prefixLength;
    if (diskStart != 0) return failWith(error, "Multi-disk ZIP entries are not supported");
    if ((entry.flags & 0x0800u) != 0) {
      if (!utf8::isWellFormed(entry.rawName)) return failWith(error, "ZIP entry name is not valid UTF-8");
      entry.name = entry.rawName;
    } else {
      entry.name = decodeCp437Name(entry.rawName);
    }
    if (!zipEntryNameToRelativePath(entry.name, entry.relativePath)) return failWith(error, "Unsafe ZIP entry name");
    if (hasControlCharacter(entry.name)) return failWith(error, kZipNameControlCharacter + displayEntryName(entry.name));
    // The upper 16 bits hold the Unix mode when one is stored, and its top four bits give the file
    // type. A link with mode 0120777 is 0xA1FF there, so the shift yields 0xA.
    if ((entry.externalAttributes >> 28) == 0xA) return failWith(error, "Symbolic links are not allowed in ZIP archives");
    entry.modificationTime = extendedTimestamp(extra);
    if (!entry.modificationTime) entry.modificationTime = timeOfDosTimeAndDate(readLittle16(header + 12), readLittle16(header + 14));
    // Either a trailing slash or the MS-DOS folder attribute (0x10) makes an entry a folder.
    entry.isDirectory = (!entry.name.empty() && entry.name.back() == '/') || (entry.externalAttributes & 0x10u) != 0;
    // Extraction writes no content for folder entries, so declared content would be lost silently.
    if (entry.isDirectory && entry.uncompressedSize != 0) return failWith(error, "Invalid ZIP directory entry");
    // Two entries with one destination could be written by different workers at once, so the
    // second is refused here.
    if (!destinations.emplace(destinationKey(entry.relativePath), entry.isDirectory).second)
      return failWith(error, "Duplicate ZIP destination path");
    entries.push_back(std::move(entry));
    consumed += recordSize;
  }
  if (consumed < info.centralDirectorySize) {
    const std::uint64_t rest = info.centralDirectorySize - consumed;
    unsigned char signature[6];
    // The only thing allowed after the entries is one digital signature record that fills the rest
    // exactly: 6 bytes of header plus its declared length.
    if (rest < 6 || !cursor.take(signature, sizeof signature) ||
        readLittle32(signature) != kZipDigitalSignatureSignature || 6ull + readLittle16(signature + 4) != rest)
      return failWith(error, "Unexpected data in ZIP central directory");
    cursor.skip(readLittle16(signature + 4));
  }
  // A file may not stand where another entry needs a folder. The ancestors
  // are built element by element, so the walk ends after the entry's own
  // elements whatever the path holds.
  for (const ZipEntry &entry : entries) {
    fs::path ancestor;
    const fs::path parent = entry.relativePath.parent_path();
    for (const fs::path &element : parent) {
      ancestor /= element;
      const auto found = destinations.find(destinationKey(ancestor));
      // An ancestor without an entry of its own is fine; createZipEntryDirectories makes it.
      if (found != destinations.end() && !found->second)
        return failWith(error, "ZIP file conflicts with an entry directory");
    }
  }
  return true;
}

// Confirms that the local header belongs to the central entry and sets dataOffset. Local sizes and
// checksum are not compared; extraction uses the central values.
bool checkZipLocalHeader(const ZipByteSource &source, std::uint64_t archiveSize, const ZipDirectoryInfo &info,
                         ZipEntry &entry, std::string &error) {
  unsigned char header[30];
  if (!source.readAt(entry.localHeaderOffset, header, sizeof header) || readLittle32(header) != kZipLocalSignature)
    return failWith(error, "Invalid ZIP local header for '" + entry.name + "'");
  // The mask 0x0849 selects bits 0, 3, 6 and 11: encryption, data descriptor, strong encryption
  // and UTF-8 names. Differences in other flag bits are accepted.
  if (readLittle16(header + 8) != entry.method || (readLittle16(header + 6) & 0x0849u) != (entry.flags & 0x0849u))
    return failWith(error, "ZIP local header disagrees with its central entry");
  const std::uint16_t nameLength = readLittle16(header + 26);
  const std::uint16_t extraLength = readLittle16(header + 28);
  std::string localName(nameLength, '\0');
  if (!source.readAt(entry.localHeaderOffset + 30, localName.data(), nameLength))
    return failWith(error, "Truncated ZIP local file name");
  if (localName != entry.rawName) return failWith(error, "ZIP local file name disagrees with its central entry");
  // The local extra field may differ in length from the central one, so the start of the data can
  // be worked out only from this header.
  const std::uint64_t headerSize = 30ull + nameLength + extraLength;
  if (entry.localHeaderOffset > archiveSize || headerSize > archiveSize - entry.localHeaderOffset)
    return failWith(error, "ZIP local header is outside the archive");
  entry.dataOffset = entry.localHeaderOffset + headerSize;
  // The data may end exactly where the central directory starts: offset 100 with 50 bytes passes
  // for a directory at 150 and fails for one at 149.
  if (entry.dataOffset > info.centralDirectoryOffset ||
      entry.compressedSize > info.centralDirectoryOffset - entry.dataOffset)
    return failWith(error, "ZIP entry data overlaps the central directory");
  return true;
}

// Needs nothing but a readable source and writes no files. The steps depend on each other: the end
// records locate the directory, and its entries locate the local headers.
bool validateZipArchive(const ZipByteSource &source, std::uint64_t archiveSize, std::uint64_t maxExtractedBytes,
                        std::vector<ZipEntry> &entries, std::string &error) {
  ZipDirectoryInfo info;
  if (!readZipEndRecords(source, archiveSize, info, error)) return false;
  if (!readZipCentralDirectory(source, info, entries, error)) return false;
  for (ZipEntry &entry : entries)
    if (!checkZipLocalHeader(source, archiveSize, info, entry, error)) return false;
  // The declared sizes bound what extraction writes: the decoder refuses
  // any other size.
  std::uint64_t total = 0;
  for (const ZipEntry &entry : entries) {
    // total never exceeds the limit, so the subtraction cannot wrap. With a limit of 100 and 60
    // already counted, an entry of 41 bytes is refused.
    if (entry.uncompressedSize > maxExtractedBytes - total) return failWith(error, kExtractionLimitExceeded);
    total += entry.uncompressedSize;
  }
  return true;
}

namespace {

// Runs on one thread before the workers start, so they find their folders in place. stagingPath
// serves only the error message.
bool createZipEntryDirectories(const platform::HeldFolder &staging, const fs::path &stagingPath,
                               const std::vector<ZipEntry> &entries, std::string &error) {
  std::unordered_set<std::string> seen;
  std::vector<std::pair<std::size_t, fs::path>> folders;
  for (const ZipEntry &entry : entries) {
    // A file contributes its parent, so folders that the archive only implies are made too. An
    // empty path is the staging folder itself and is skipped.
    const fs::path folder = entry.isDirectory ? entry.relativePath : entry.relativePath.parent_path();
    if (folder.empty()) continue;
    if (!seen.insert(destinationKey(folder)).second) continue;
    folders.emplace_back(static_cast<std::size_t>(std::distance(folder.begin(), folder.end())), folder);
  }
  // Sorted by number of path elements, so a parent such as "a" is made before "a/b" whatever the
  // order in the archive.
  std::sort(folders.begin(), folders.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (const auto &[depth, folder] : folders) {
    if (!staging.makeFolders(folder))
      return failWith(error, "Cannot create ZIP entry directory: " + pathToSlashUtf8(stagingPath / folder));
  }
  return true;
}

bool copyStoredZipEntry(const FileZipSource &file, const ZipEntry &entry, int output, std::uint32_t &crc,
                        std::string &error) {
  // Stored data is copied as it is, so the sizes must agree. This also keeps the bytes written
  // within the total that validation counted.
  if (entry.compressedSize != entry.uncompressedSize) return failWith(error, "Stored ZIP entry has inconsistent sizes");
  // An empty entry gets an empty buffer, and the loop below does not run. Its checksum is then
  // 0xFFFFFFFF ^ 0xFFFFFFFF = 0.
  std::vector<unsigned char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, entry.compressedSize)));
  std::uint32_t running = 0xFFFFFFFFu;
  std::uint64_t left = entry.compressedSize;
  std::uint64_t offset = entry.dataOffset;
  while (left > 0) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    if (!file.readAt(offset, chunk.data(), step)) return failWith(error, "Truncated stored ZIP entry");
    if (!platform::writeAll(output, chunk.data(), step)) return failWith(error, "Cannot write ZIP entry");
    running = crc32Update(running, chunk.data(), step);
    offset += step;
    left -= step;
  }
  crc = running ^ 0xFFFFFFFFu;
  return true;
}

// One file entry, written into the open folder that holds it.
bool extractZipEntry(const FileZipSource &file, int folder, const ZipEntry &entry, std::string &error) {
  // Only the last path element is used; the folder part was resolved when the unit's folder was
  // opened.
  platform::FileDescriptor written(platform::HeldFolder::createFileIn(folder, entry.relativePath.filename().native()));
  const int output = written.get();
  if (output < 0) return failWith(error, "Cannot write ZIP entry: " + entry.name);
  std::uint32_t crc = 0;
  bool good = false;
  if (entry.method == 0) {
    good = copyStoredZipEntry(file, entry, output, crc, error);
  } else {
    EntryInflateSource input(file, entry.dataOffset);
    DescriptorSink sink(output);
    good = inflateDeflate(input, entry.compressedSize, entry.uncompressedSize, sink, crc, error);
  }
  // Set after the last write, because writing would change the modification time again.
  if (good && entry.modificationTime && !platform::setModificationTimeOfDescriptor(output, *entry.modificationTime, 0))
    return failWith(error, "Cannot finalize ZIP entry: " + entry.name);
  // Closed explicitly so that a failure to close is reported. It comes before the test of good, so
  // the descriptor is closed in both cases while the earlier error text is kept.
  const bool closed = written.close();
  if (!good) return false;
  if (!closed) return failWith(error, "Cannot finalize ZIP entry: " + entry.name);
  // The checksum is known only after the file is written. A bad file stands in the staging folder,
  // which unpackZipArchiveTo removes on failure.
  if (crc != entry.crc32) return failWith(error, "Invalid ZIP entry checksum: " + entry.name);
  return true;
}

} // namespace

// Large files become units of their own, while the small files of a folder share one, so that
// folder is opened once for them. Small "a/x", large "a/big" and small "a/y" give two units:
// entries 0 and 2 together, and entry 1 alone.
std::vector<ZipExtractionUnit> planZipExtraction(const std::vector<ZipEntry> &entries) {
  std::vector<ZipExtractionUnit> units;
  std::unordered_map<std::string, std::size_t> smallUnitOfFolder;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const ZipEntry &entry = entries[index];
    if (entry.isDirectory) continue;
    const fs::path folder = entry.relativePath.parent_path();
    if (entry.uncompressedSize > kZipSmallEntry) {
      units.push_back({folder, {index}});
      continue;
    }
    // units.size() is the index the new unit is about to get. For a folder seen before, emplace
    // changes nothing and found gives its existing unit.
    const auto [found, added] = smallUnitOfFolder.emplace(folder.native(), units.size());
    if (added) units.push_back({folder, {}});
    units[found->second].entries.push_back(index);
  }
  return units;
}

namespace {

// Shared by all workers of one extraction. The mutex guards error, stop and next are atomic, and
// the rest is not changed while the workers run. The order of the members matters, as the object
// is filled by position.
struct ExtractionWork {
  const FileZipSource &file;
  std::mutex mutex;
  std::string &error;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> next{0};
  const std::vector<ZipEntry> &entries;
  const std::vector<ZipExtractionUnit> &units;
  const platform::HeldFolder &staging;
};

bool extractZipUnit(ExtractionWork &work, const ZipExtractionUnit &unit, std::string &message) {
  const int folder = work.staging.openFolderInside(unit.folder);
  // front() is valid because planZipExtraction puts at least one entry into each unit.
  if (folder < 0) return failWith(message, "Cannot write ZIP entry: " + work.entries[unit.entries.front()].name);
  bool good = true;
  for (const std::size_t index : unit.entries) {
    // Looked at between entries, so a file already begun is finished. Leaving here still returns
    // true: the worker that failed has recorded the error.
    if (work.stop.load()) break;
    if (!extractZipEntry(work.file, folder, work.entries[index], message)) {
      good = false;
      break;
    }
  }
  // The descriptor may be one that the staging object keeps for itself; only one that it does not
  // own is closed here.
  if (!work.staging.ownsFolder(folder)) platform::FileDescriptor(folder).close();
  return good;
}

void zipExtractionWorker(ExtractionWork &work) {
  for (;;) {
    if (work.stop.load()) return;
    // fetch_add hands each index to exactly one worker. An index past the last unit means that no
    // work is left.
    const std::uint64_t index = work.next.fetch_add(1);
    if (index >= work.units.size()) return;
    std::string message;
    bool good = false;
    // An exception that left a thread's function would end the whole program, so it is turned into
    // an error message here.
    try {
      good = extractZipUnit(work, work.units[index], message);
    } catch (const std::exception &exception) {
      message = exception.what();
    } catch (...) {
      message = "Unknown native ZIP extraction failure";
    }
    if (!good) {
      {
        std::lock_guard<std::mutex> lock(work.mutex);
        // Only the first failure is kept; later ones, from units that were still running, are
        // dropped.
        if (work.error.empty()) work.error = message;
      }
      work.stop.store(true);
      return;
    }
  }
}

bool extractZipEntriesInParallel(const FileZipSource &file, const platform::HeldFolder &staging,
                                 const std::vector<ZipEntry> &entries, std::string &error) {
  const std::vector<ZipExtractionUnit> units = planZipExtraction(entries);
  if (units.empty()) return true;
  std::size_t workers = 1;
  if (units.size() > 1) {
    // hardware_concurrency may return 0 when the number is unknown; one worker is used then.
    const unsigned hardware = std::thread::hardware_concurrency();
    workers = std::min<std::size_t>(units.size(), hardware == 0 ? 1 : hardware);
  }
  std::string firstFailure;
  ExtractionWork work{file, {}, firstFailure, {}, {}, entries, units, staging};
  std::vector<std::thread> threads;
  // The calling thread is a worker too, so four workers need three new threads.
  threads.reserve(workers - 1);
  try {
    for (std::size_t i = 0; i + 1 < workers; ++i) threads.emplace_back(zipExtractionWorker, std::ref(work));
  } catch (const std::exception &) {
    // The threads that started share the work; the calling thread joins in.
  }
  zipExtractionWorker(work);
  // Joining comes before anything the workers refer to goes out of scope, and it makes reading
  // firstFailure without the lock correct.
  for (std::thread &thread : threads) thread.join();
  if (!work.stop.load()) return true;
  error = firstFailure;
  return false;
}

} // namespace

bool unpackZipArchiveTo(const fs::path &archive, const fs::path &destination, bool overwrite,
                        std::uint64_t maxExtractedBytes, std::string &error) {
  error.clear();
  if (archive.empty() || destination.empty()) return failWith(error, "Archive and destination paths are required");
  platform::FileStat status;
  if (!platform::statFile(archive, status) || !status.isRegularFile) return failWith(error, "Archive file does not exist");
  platform::FileDescriptor opened = platform::openForReading(archive);
  if (!opened) return failWith(error, "Cannot read ZIP archive");
  const FileZipSource file(std::move(opened));
  const std::uint64_t archiveSize = status.size;

  std::vector<ZipEntry> entries;
  // Comes before the staging folder is made, so an archive refused here leaves nothing to remove.
  if (!validateZipArchive(file, archiveSize, maxExtractedBytes, entries, error)) return false;

  fs::path stagingPath;
  if (!prepareArchiveExtraction(destination, overwrite, stagingPath, error)) return false;
  platform::HeldFolder staging;
  bool good = staging.open(stagingPath);
  if (!good) error = "Cannot create temporary archive extraction directory";
  // The && chain runs each step only after the one before it succeeded, so error keeps the message
  // of the step that failed.
  good = good && createZipEntryDirectories(staging, stagingPath, entries, error) &&
         extractZipEntriesInParallel(file, staging, entries, error);
  // Folders get their times once everything inside them is written.
  if (good)
    for (const ZipEntry &entry : entries)
      if (entry.isDirectory && entry.modificationTime)
        staging.setModificationTime(entry.relativePath, *entry.modificationTime, 0);
  // The destination receives the files only at this point, after each of them was written and its
  // checksum matched.
  if (good) good = installExtractedDestination(stagingPath, destination, overwrite, error);
  // Also reached when the installation itself fails, so the staging folder is removed then as
  // well.
  if (!good) removeTreeQuietly(stagingPath);
  return good;
}

} // namespace zolv::runtime::archives
