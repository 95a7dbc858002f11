// Extraction into a destination, shared by the ZIP and TAR readers: entries
// are written into a fresh staging folder beside the destination, and only a
// complete extraction is moved into place (an existing destination replaced
// only on request, and kept until the new one is installed).
//
// Staging and backup folders are named "." + base name + ".zolv-" + label +
// "-" + six random characters ("unpack" or "backup") and created with mode
// 0700, so nobody else can plant anything inside them or block their names. Entries are
// written relative to the held staging folder (platform::HeldFolder: openat,
// mkdirat, O_NOFOLLOW),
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

// Entries are written into the staging folder through a platform::HeldFolder
// (every element opened without following a link).

} // namespace zolv::runtime::archives
