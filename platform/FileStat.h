// File status and last write times, in the file clock every cache compares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace zolv::platform {

// What one status query of a path reports (symbolic links followed).
struct FileStat {
  bool isRegularFile = false;
  bool isDirectory = false;
  // Last write time in file-clock ticks (see fileTimeTicks).
  std::int64_t writeTime = 0;
  // The same as POSIX seconds and nanoseconds.
  std::int64_t modifiedSeconds = 0;
  std::uint32_t modifiedNanoseconds = 0;
  // Length in bytes (of a regular file; 0 for anything else).
  std::uint64_t size = 0;
  // The device and inode: one pair per file or folder, whatever path reaches it.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Queries the status of path, following symbolic links. False when the path
// cannot be queried (a missing path included); out is left alone then.
bool statFile(const std::filesystem::path &path, FileStat &out);
// The same, with the reason of a failure (a link to nothing: no such file).
bool statFile(const std::filesystem::path &path, FileStat &out, std::error_code &error);

// Whether anything stands at the path, a symbolic link included (it is not
// followed: a link to nothing stands there too); false when its status
// cannot be read.
bool entryExists(const std::filesystem::path &path);

// Whether a symbolic link stands at the path (not followed).
bool isSymbolicLink(const std::filesystem::path &path);

// Gives the file at the path (links followed) the current time as its access
// and modification times; false on failure.
bool setTimesToNow(const std::filesystem::path &path);

// The device and inode of what the path names, symbolic links followed:
// one pair per file or folder, whatever path reaches it. False when the path
// cannot be queried.
bool fileIdentity(const std::filesystem::path &path, std::uint64_t &device, std::uint64_t &inode);

// Gives the open file or folder the modification time (POSIX seconds and
// nanoseconds); its access time is left as it is. False on failure.
bool setModificationTimeOfDescriptor(int descriptor, std::int64_t seconds, std::uint32_t nanoseconds);

// The same for the entry named inside the open folder, without following a
// link there.
bool setModificationTimeAt(int folderDescriptor, const char *name, std::int64_t seconds, std::uint32_t nanoseconds);

// A POSIX time as file-clock ticks: 100 ns intervals since 1601-01-01 UTC.
std::int64_t fileTimeTicks(std::int64_t seconds, std::int64_t nanoseconds);

} // namespace zolv::platform
