// File-system operations the rest of the system needs beyond std::filesystem:
// private directory creation and checks, link-safe tree removal, clocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zolv::platform {

// "Now" on the clock that stamps files (coarse real time), in the file-clock
// ticks of fileTimeTicks (FileStat.h). A file written a moment ago may carry
// a later time: a kernel that stamps a file whose times were just read takes
// the fine clock.
std::int64_t currentFileTime();

// "Now" on the fine real-time clock, in file-clock ticks: no file written
// before the call carries a later time.
std::int64_t latestFileTime();

// A file-clock time after the write time of every file written before the
// call and not after that of any file written once it returned: the coarse
// clock read once it has passed the fine clock's reading at the call (a wait
// of at most one clock tick).
std::int64_t fileTimeBetweenWrites();

// The monotonic clock in nanoseconds.
std::int64_t monotonicNanoseconds();

// The effective user id of the process.
std::uint32_t effectiveUserId();

// Creates the directory and its missing ancestors; every directory this call
// creates gets mode 0700. Existing directories are left as they are. False
// with the error set when a directory cannot be created.
bool createPrivateDirectories(const std::filesystem::path &path, std::error_code &error);

// What a directory that will hold loaded and executed files looks like.
enum class PrivateDirectoryState {
  Missing,          // nothing exists at the path
  Private,          // a directory owned by this user, not writable by group or others
  NotADirectory,    // something else exists there
  SymbolicLink,     // a symbolic link, whatever it points to
  ForeignOwner,     // owned by another user
  SharedWritable,   // writable by group or others
  Unreadable,       // its status cannot be read
};

// Inspects the path itself (a link is not followed but reported as one) and
// classifies it. ownerId receives the owner and mode the permission bits when
// the status could be read.
PrivateDirectoryState inspectPrivateDirectory(const std::filesystem::path &path, std::uint32_t &ownerId,
                                              std::uint32_t &mode);

// The same for a file that will be loaded: the file itself, or what a
// symbolic link there leads to (SymbolicLink is not answered; target
// receives the link's resolved path, empty for a plain file). NotADirectory
// here means "not a regular file".
PrivateDirectoryState inspectPrivateFile(const std::filesystem::path &path, std::uint32_t &ownerId,
                                         std::uint32_t &mode, std::filesystem::path &target);

// Removes a file, a symbolic link or a whole directory tree without ever
// following a symbolic link (a link is removed, its target is not touched).
// Returns the number of entries removed (files, links and directories, the
// path itself included). On failure returns what was removed so far and sets
// the error; an absent path is no error and removes 0.
std::uint64_t removeTree(const std::filesystem::path &path, std::error_code &error);

// Frees the path for a file about to be published there: a real directory
// of this user standing at it is removed with everything in it (links are
// never followed). True when no directory stands there afterwards; false for
// a link-free directory of another user or a failed removal (error set then).
bool clearDirectoryInTheWay(const std::filesystem::path &path, std::error_code &error);

// The names of the directories directly inside the directory at path, in
// listing order. The path itself must be a real directory: a symbolic link
// there is refused (ELOOP or ENOTDIR), and entries that are links are never
// reported, whatever they point to. False with the error set on failure.
bool listSubdirectoriesWithoutFollowing(const std::filesystem::path &path, std::vector<std::string> &names,
                                        std::error_code &error);

// One entry of a directory listing: its name and what the listing says it
// is (a link, or an entry the file system does not type, is Other: ask its
// target).
struct DirectoryEntry {
  enum class Kind { Directory, Other, LinkOrUnknown };
  std::string name;
  Kind kind = Kind::Other;
};

// The entries of the directory at path (links followed to it), in listing
// order, without "." and "..". False with the error set when it cannot be
// opened or a read fails; entries then holds what was read before the failure.
bool listDirectory(const std::filesystem::path &path, std::vector<DirectoryEntry> &entries, std::error_code &error);

// Whether an existing folder can take new files: not on a read-only file
// system, and writable for this process (an immutable folder is not, even
// for root).
bool isWritableFolder(const std::filesystem::path &folder);

// Creates one directory (mode 0777 less the umask); false with the error set
// when it cannot be made, something already standing there included.
bool makeDirectory(const std::filesystem::path &path, std::error_code &error);

// Removes a file, a symbolic link or an empty directory (links not followed).
// Sets the error (directory_not_empty for a non-empty directory) on failure.
bool removeEntry(const std::filesystem::path &path, std::error_code &error);

// Gives the directory at from the name to, only while nothing stands at to:
// what appears there meanwhile (an empty directory included) is never
// replaced. False with the error set on failure; file_exists when something
// stands at to, which is then left as it is.
bool moveDirectoryWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to,
                                   std::error_code &error);

// The system's description of an error.
std::string errorText(const std::error_code &error);

} // namespace zolv::platform
