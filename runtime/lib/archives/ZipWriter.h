// ZIP writing: one file or a folder tree as stored entries (method 0), UTF-8
// names (flag 0x0800), each file followed by a data descriptor (flag 0x0008),
// in byte order of the names, each dated by its modification time in the
// MS-DOS time and date fields (local time, as zip and python3 write them). Plain ZIP32: at most 65,535 entries, every
// offset and size below 2^32. Small files are read ahead and checksummed in
// parallel, batch by batch; large ones are streamed. The archive is written
// beside its target and moved over it when complete (ArchiveOutput.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolv::runtime::archives {

// Bytes an entry takes from memory: a view that its owner keeps valid.
class ArchiveEntryBytes {
public:
  ArchiveEntryBytes() = default;
  ArchiveEntryBytes(std::shared_ptr<const std::string> text)
      : owner_(text), view_(text ? std::string_view(*text) : std::string_view()) {}
  ArchiveEntryBytes(std::shared_ptr<const void> owner, std::string_view view)
      : owner_(std::move(owner)), view_(owner_ ? view : std::string_view()) {}
  explicit operator bool() const { return owner_ != nullptr; }
  std::string_view view() const { return view_; }

private:
  std::shared_ptr<const void> owner_;
  std::string_view view_;
};

// One file or folder to archive. A file's bytes are read from contentPath,
// or taken from bytes when those are given. Its time is the modification
// time (POSIX seconds) when known, else the time it is written.
struct ArchiveSourceEntry {
  std::filesystem::path contentPath;
  std::string nameInArchive; // "/" separators; a folder's name ends with "/"
  bool isDirectory = false;
  std::uint64_t size = 0;
  ArchiveEntryBytes bytes;
  std::optional<std::int64_t> modifiedSeconds;
};

// Two source names that differ only in ASCII letter case: this text and the
// two names, ", " between them.
inline constexpr const char *kArchiveNamesDifferInCase = "Archive source names differ only in letter case: ";

// Fills and sorts the source list; false with the message on failure.
bool collectArchiveSources(const std::filesystem::path &source, std::vector<ArchiveSourceEntry> &sources,
                           std::string &error);

// Writes the archive; every refusal throws std::runtime_error with its
// message, and the archive path then holds what it held before.
void makeZipArchive(const std::filesystem::path &source, const std::filesystem::path &archive, bool overwrite);

// Writes the entries (in any order; each name once, sizes as the files have
// them) as an archive at the given path, replacing what is there only once it
// is complete, with the refusals of makeZipArchive.
void writeZipArchive(std::vector<ArchiveSourceEntry> entries, const std::filesystem::path &archive);

// Source and archive are one file: equal normal forms, or one file reached
// by both.
bool isSameArchivePath(const std::filesystem::path &a, const std::filesystem::path &b);

} // namespace zolv::runtime::archives
