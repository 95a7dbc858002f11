// ustar TAR archives, plain or inside a gzip member. The writer emits
// folders (mode 0755) and regular files (mode 0644), owner 0, with their
// modification times, in name order; what a ustar header cannot hold (a long
// name, a size or time beyond eleven octal digits) goes into a pax header
// before it. The reader takes pax headers ("path", "linkpath", "size",
// "mtime") and GNU long names, reads "./" as the destination itself, accepts
// regular files and folders, refuses every other entry type naming the entry
// and its type, restores modification times, and extracts through the
// staging of Extraction.h after checking every header.
#pragma once

#include "runtime/lib/archives/Gzip.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zolv::runtime::archives {

// A modification time: POSIX seconds and nanoseconds.
struct TarTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// One file or folder to archive.
struct TarSourceEntry {
  std::filesystem::path sourcePath;
  std::string archiveName; // "/" separators, relative to the archived folder; a folder's ends with "/"
  bool isDirectory = false;
  TarTime time;
};

inline constexpr const char *kTarNameControlCharacter = "Unsafe TAR entry name, it holds a control character: ";

bool collectTarEntries(const std::filesystem::path &source, std::vector<TarSourceEntry> &entries, std::string &error);
// The name and prefix fields of a name; false when it cannot be split.
bool splitUstarName(const std::string &name, std::string &namePart, std::string &prefixPart);
// One 512-byte header; false with the message when a field cannot hold its value.
bool makeUstarHeader(const std::string &name, std::uint64_t size, char type, unsigned mode, std::uint64_t mtime,
                     unsigned char (&header)[512], std::string &error);
// A regular file's header, mode 0644, time 0.
bool makeUstarHeader(const std::string &name, std::uint64_t size, unsigned char (&header)[512], std::string &error);
// Writes the TAR archive of the source (a file or a folder) into the sink.
bool writeTarArchive(const std::filesystem::path &source, ByteSink &sink, std::string &error);

// A TAR or gzip-TAR archive is unpacked from memory: at most 4,294,967,295
// bytes, else this text and the path.
inline constexpr const char *kArchiveTooLargeToUnpack = "Archive is too large to unpack (over 4 GiB): ";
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
