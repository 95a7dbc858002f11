// Atomic replacement of a file by a temporary file written beside it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace zolv::platform {

// Start of the text that reports a failed replacement; the full text is
// kReplaceFailedPrefix + code + " while replacing '" + target + "' with '" + temporary + "'".
inline constexpr std::string_view kReplaceFailedPrefix = "rename failed with code ";

// Attempts and back-off of replaceFile: after failed attempt n (from 0) it waits
// 2 << n milliseconds, also after the last one.
inline constexpr int kReplaceAttempts = 8;

// The system call that moves one name over another (rename(2) in the product).
using RenameCall = int (*)(const char *from, const char *to);

// Moves temporary over target in one rename, replacing an existing target.
// Busy and access failures are retried; a move across file systems copies to a
// new sibling of the target first so that the target still changes at once.
// On failure answers false, stores the failure text in error and leaves the
// temporary file in place.
bool replaceFile(const std::filesystem::path &temporary, const std::filesystem::path &target,
                 std::string &error);

// replaceFile with the rename call given (tests provoke failures through it).
bool replaceFileUsing(RenameCall renameCall, const std::filesystem::path &temporary,
                      const std::filesystem::path &target, std::string &error);

// Writes bytes into a new file beside target, under a name from
// makeTemporarySiblingPath. The file is created exclusively (O_EXCL and
// O_NOFOLLOW: never through a name or link that already exists), with mode
// 0644 less the umask. On success answers true with the name in temporary;
// on failure removes what it created and answers false with the error set.
// With syncToDisk the bytes reach the disk (fsync) before the file gets its
// name: they are written to an unnamed file of the target's directory
// (O_TMPFILE) that is then linked under the new name, so a writer killed
// midway leaves no file; where the file system has no unnamed files, the
// named file is synchronised before it is closed.
bool writeTemporarySibling(const std::filesystem::path &target, std::string_view bytes,
                           std::filesystem::path &temporary, std::error_code &error, bool syncToDisk = false);
// writeTemporarySibling of the pieces written one after another, for a file
// whose parts lie apart in memory (a header and a large body).
bool writeTemporarySibling(const std::filesystem::path &target, std::span<const std::string_view> pieces,
                           std::filesystem::path &temporary, std::error_code &error, bool syncToDisk = false);
// Flushes the directory that holds path to the disk (fsync of the directory),
// so that a rename into it survives a crash. False when it cannot be opened
// or synchronised.
bool syncDirectoryOf(const std::filesystem::path &path);

// Whether a process with this id exists on this machine (signal 0 reaches
// it or is refused for lack of rights).
bool processExists(long processId);

// The process id in a name "<prefix><pid>-..." (a temporary sibling's
// ".zolv-", a staging folder's): 0 when the name has no such id.
long processIdInName(std::string_view name, std::string_view prefix);

// Removes the temporary siblings (names of makeTemporarySiblingPath) that
// processes which no longer exist left in the folder: regular files only,
// never links or directories. Each folder is looked at once per process.
// Answers how many files went.
std::size_t removeStaleTemporarySiblings(const std::filesystem::path &folder);

// Removes the folders "<prefix><pid>-..." directly in parent that this
// user's processes which no longer exist left there (a build or run killed
// midway); links are never followed, and folders of other users or other
// names stay.
void removeFoldersOfEndedProcesses(const std::filesystem::path &parent, std::string_view prefix);

// A new file name in the target's directory: ".zolv-" + process id + "-" +
// a process-wide counter (from 0, one per call) + ".tmp". Creates nothing.
std::filesystem::path makeTemporarySiblingPath(const std::filesystem::path &target);

} // namespace zolv::platform
