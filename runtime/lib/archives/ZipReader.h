// Strict ZIP reading: the whole archive is validated (end records, every
// central entry, every local header, names, duplicates, links, encryption,
// methods, the extraction limit) before a byte is written; then the entries
// are extracted in parallel into a staging folder that is installed at the
// destination (Extraction.h).
#pragma once

#include "runtime/lib/archives/ZipFormat.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zolv::runtime::archives {

// Random access to the archive's bytes.
class ZipByteSource {
public:
  virtual ~ZipByteSource() = default;
  // Exactly count bytes at offset; false when fewer are there or the read fails.
  virtual bool readAt(std::uint64_t offset, void *buffer, std::size_t count) const = 0;
};

// An archive held in memory (the fuzz targets and tests read these).
class MemoryZipSource final : public ZipByteSource {
public:
  MemoryZipSource(const void *data, std::size_t size) : data_(static_cast<const unsigned char *>(data)), size_(size) {}
  bool readAt(std::uint64_t offset, void *buffer, std::size_t count) const override;

private:
  const unsigned char *data_;
  std::size_t size_;
};

bool readZipEndRecords(const ZipByteSource &source, std::uint64_t archiveSize, ZipDirectoryInfo &info,
                       std::string &error);
bool readZipCentralDirectory(const ZipByteSource &source, const ZipDirectoryInfo &info, std::vector<ZipEntry> &entries,
                             std::string &error);
bool checkZipLocalHeader(const ZipByteSource &source, std::uint64_t archiveSize, const ZipDirectoryInfo &info,
                         ZipEntry &entry, std::string &error);
// The three above in order, then the sum of the declared sizes against the
// limit ("Archive expands beyond its extraction limit").
bool validateZipArchive(const ZipByteSource &source, std::uint64_t archiveSize, std::uint64_t maxExtractedBytes,
                        std::vector<ZipEntry> &entries, std::string &error);

// A name holding a control character is refused with this text and the name.
inline constexpr const char *kZipNameControlCharacter = "Unsafe ZIP entry name, it holds a control character: ";

// The safe destination of an entry name (false: "Unsafe ZIP entry name").
bool zipEntryNameToRelativePath(const std::string &name, std::filesystem::path &relativePath);

// What one extraction worker claims at a time: the small files of one
// folder, or one larger file. The system makes files in a folder one after
// another (it locks the folder for each), so workers making small files side
// by side in one folder only wait for each other, at many times the
// processor time of making them; a worker holds the folder open for its
// files instead of looking up its path for each.
struct ZipExtractionUnit {
  std::filesystem::path folder;      // relative; empty for the top level
  std::vector<std::size_t> entries;  // indices into the entry list, in archive order
};
// Files up to this size are grouped by folder; a larger one is worth a worker.
inline constexpr std::uint64_t kZipSmallEntry = 256 * 1024;
// The units of an extraction, in archive order of their first files.
std::vector<ZipExtractionUnit> planZipExtraction(const std::vector<ZipEntry> &entries);

// Validates the archive and extracts it at the destination; false with the
// message when anything is refused (nothing is then left at the destination
// that was not there, and an existing destination is kept).
bool unpackZipArchiveTo(const std::filesystem::path &archive, const std::filesystem::path &destination, bool overwrite,
                        std::uint64_t maxExtractedBytes, std::string &error);

} // namespace zolv::runtime::archives
