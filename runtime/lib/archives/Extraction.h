// Extraction into a destination, shared by the ZIP and TAR readers: entries
// are written into a fresh staging folder beside the destination, and only a
// complete extraction is moved into place (an existing destination replaced
// only on request, and kept until the new one is installed).
//
// Staging and backup folders are named "." + base name + ".zolv-" + label +
// "-" + six random characters ("unpack" or "backup") and created with mode
// 0700, so nobody else can plant anything inside them or block their names. Entries are
// written relative to the held staging folder (openat, mkdirat, O_NOFOLLOW),
// never through a link; the staging folder gets the usual mode (0777 less the
// umask) just before it is installed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zolv::runtime::archives {

// The limit of a whole extraction unless the archiver says otherwise: 4 GiB.
inline constexpr std::uint64_t kDefaultMaxExtractedBytes = std::uint64_t{4} << 30;
inline constexpr const char *kExtractionLimitExceeded = "Archive expands beyond its extraction limit";

// Checks the destination (not a filesystem root; absent unless overwrite),
// creates its parent folders and a new, empty staging folder. On false the
// error holds the message and no staging folder exists.
bool prepareArchiveExtraction(const std::filesystem::path &destination, bool overwrite,
                              std::filesystem::path &staging, std::string &error);

// Moves the filled staging folder onto the destination. What stands there
// is replaced only with overwrite (moved aside into a backup folder first and
// removed after); without it, a destination that appeared while the archive
// was extracted is an error (kDestinationAppeared + the destination) and
// stays as it is. On false the caller still owns the staging folder.
bool installExtractedDestination(const std::filesystem::path &staging, const std::filesystem::path &destination,
                                 bool overwrite, std::string &error);
inline constexpr const char *kDestinationAppeared = "destination appeared while extracting: ";

// Removes a file or a whole tree without following links; ignores errors.
void removeTreeQuietly(const std::filesystem::path &path);

// A new folder (mode 0700) beside target named "." + base name + ".zolv-" +
// label + "-" + six random characters; empty with the error set when none
// can be made.
std::filesystem::path reserveArchiveTemporaryDirectory(const std::filesystem::path &target, std::string_view label,
                                                       std::string &error);

// The overwrite choice of an access-mode object (null: no overwriting).
bool isOverwriteAccessMode(const void *mode);

// A folder held open while entries are written inside it. Paths given to it
// are relative, normalised and safe (entryNameToRelativePath); every
// element is opened without following links.
class StagingFolder {
public:
  StagingFolder() = default;
  ~StagingFolder();
  StagingFolder(const StagingFolder &) = delete;
  StagingFolder &operator=(const StagingFolder &) = delete;

  // Opens the folder itself (a link there is refused).
  bool open(const std::filesystem::path &path);
  int descriptor() const { return fd_; }

  // Creates the folder and its missing ancestors inside.
  bool makeFolders(const std::filesystem::path &relative) const;
  // Opens the file for writing inside, its parent folders created first when
  // makeParents is set: a new file (exclusive) or, with truncate, an
  // existing regular file emptied. -1 on failure.
  int openFileForWriting(const std::filesystem::path &relative, bool makeParents, bool truncate) const;
  // A folder inside, held open so that many files are made in it with one
  // lookup of its path (-1 when it cannot be opened; the folder itself for an
  // empty path, which the holder must not close: see ownsFolder).
  int openFolderInside(const std::filesystem::path &relative) const { return openFolder(relative, false); }
  bool ownsFolder(int folder) const { return folder == fd_; }
  // A new regular file named name inside the open folder, for writing; -1
  // when anything stands at the name already.
  static int createFileIn(int folder, const std::string &name);
  // Gives the folder the mode of a folder made by mkdir now.
  bool setUsualMode() const;
  // Gives the entry inside (the folder itself for an empty path) the
  // modification time, without following a link.
  bool setModificationTime(const std::filesystem::path &relative, std::int64_t seconds,
                           std::uint32_t nanoseconds) const;

private:
  // The descriptor of a folder inside (the folder itself for an empty
  // path); -1 on failure. The caller closes it unless it is fd_.
  int openFolder(const std::filesystem::path &relative, bool create) const;
  int fd_ = -1;
};

// Writes all bytes to a descriptor; false on an error.
bool writeAllToDescriptor(int fd, const void *data, std::size_t size);

} // namespace zolv::runtime::archives
