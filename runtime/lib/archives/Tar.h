// ustar TAR archives, plain or inside a gzip member. The writer emits
// regular files only (mode 0644, owner 0, time 0) in name order; the reader
// accepts regular files and folders and refuses every other entry type, and
// extracts through the staging of Extraction.h after checking every header.
#pragma once

#include "runtime/lib/archives/Gzip.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zolv::runtime::archives {

// One file to archive.
struct TarSourceEntry {
  std::filesystem::path sourcePath;
  std::string archiveName; // "/" separators, relative to the archived folder
};

bool collectTarEntries(const std::filesystem::path &source, std::vector<TarSourceEntry> &entries, std::string &error);
// The name and prefix fields of a name; false when it cannot be split.
bool splitUstarName(const std::string &name, std::string &namePart, std::string &prefixPart);
// One 512-byte header; false with the message when a field cannot hold its value.
bool makeUstarHeader(const std::string &name, std::uint64_t size, unsigned char (&header)[512], std::string &error);
// Writes the TAR archive of the source (a file or a folder) into the sink.
bool writeTarArchive(const std::filesystem::path &source, ByteSink &sink, std::string &error);

// A file whole (at most 4,294,967,295 bytes).
bool readArchiveInputFile(const std::filesystem::path &path, std::vector<unsigned char> &bytes, std::string &error);
// The destination of a new archive: absent unless overwrite; its parent made.
bool checkArchiveDestination(const std::filesystem::path &archive, bool overwrite, std::string &error);
// Writes a TAR archive (gzip-wrapped when gzip is set) of the source into a
// file beside the archive path and moves it over the path when complete.
bool makeTarArchiveFile(const std::filesystem::path &source, const std::filesystem::path &archive, bool gzip,
                        std::string &error);

// Checks every header of the archive (and the sum of the file sizes against
// the limit) without writing anything.
bool validateTarArchive(const std::vector<unsigned char> &archive, std::uint64_t maxExtractedBytes, std::string &error);
// Extracts into the folder held open by the staging folder.
bool extractTarArchive(const std::vector<unsigned char> &archive, const std::filesystem::path &folder,
                       std::string &error);
// Validates, then extracts through a staging folder installed at the destination.
bool unpackTarIntoDestination(const std::vector<unsigned char> &archive, const std::filesystem::path &destination,
                              bool overwrite, std::uint64_t maxExtractedBytes, std::string &error);

bool isSafeTarEntryName(const std::string &name);

} // namespace zolv::runtime::archives
