/*
 * Creates, inspects, lists, removes and renames directories directly through POSIX calls, and
 * reads the clocks that file times are compared with. Public functions that report through an
 * error_code clear it on entry, so an earlier failure cannot leak into their result. Tree removal
 * opens the top directory and hands its descriptor to a private recursive helper, and clearing a
 * path for publishing builds on that removal. Real-time clock readings pass through fileTimeTicks,
 * so they compare directly with the writeTime of a FileStat.
 */
#include "platform/FileSystem.h"

#include "platform/FileDescriptor.h"
#include "platform/FileStat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zolv::platform {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// Removes every entry of the open directory, depth first, relative to its
// descriptor so that no path is looked up twice and no link is followed.
std::uint64_t removeDirectoryContents(int directoryFd, std::error_code &error) {
  // closedir also closes the descriptor its listing was opened on, so the listing gets a
  // duplicate. directoryFd belongs to the caller and is still needed for the calls relative to it
  // below.
  const int listingFd = ::dup(directoryFd);
  if (listingFd < 0) {
    error = lastError();
    return 0;
  }
  DIR *listing = ::fdopendir(listingFd);
  if (listing == nullptr) {
    // fdopendir takes over the descriptor only when it succeeds, so the duplicate is closed here.
    // The error is saved first because close may change errno.
    error = lastError();
    ::close(listingFd);
    return 0;
  }

  std::uint64_t removed = 0;
  // All names are gathered before the first removal, so the directory does not change while it is
  // being read, and the listing is closed before the recursion goes deeper.
  std::vector<std::string> names;
  // readdir returns null both at the end and on a failure. Only errno tells them apart, so it has
  // to be zero beforehand.
  errno = 0;
  while (const dirent *entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  if (errno != 0) error = lastError();
  ::closedir(listing);
  if (error) return 0;

  for (const std::string &name : names) {
    struct stat status {};
    if (::fstatat(directoryFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that vanished since the listing needs no removal and is not counted.
      if (errno == ENOENT) continue;
      error = lastError();
      return removed;
    }
    if (!S_ISDIR(status.st_mode)) {
      if (::unlinkat(directoryFd, name.c_str(), 0) != 0 && errno != ENOENT) {
        error = lastError();
        return removed;
      }
      ++removed;
      continue;
    }
    // If the directory was swapped for a symbolic link after the status check, O_NOFOLLOW makes
    // this open fail instead of leading out of the tree.
    FileDescriptor child(::openat(directoryFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child.get() < 0) {
      error = lastError();
      return removed;
    }
    // A subdirectory holding two files adds 2 here and 1 for itself once its own removal is done,
    // 3 in all. The partial count is added even when the recursion failed.
    removed += removeDirectoryContents(child.get(), error);
    if (error) return removed;
    if (::unlinkat(directoryFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      error = lastError();
      return removed;
    }
    ++removed;
  }
  return removed;
}

} // namespace

std::int64_t currentFileTime() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return fileTimeTicks(now.tv_sec, now.tv_nsec);
}

std::int64_t latestFileTime() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return fileTimeTicks(now.tv_sec, now.tv_nsec);
}

std::int64_t fileTimeBetweenWrites() {
  const std::int64_t latest = latestFileTime();
  // The coarse clock moves at every tick; a clock that stands still for a
  // whole second is taken as broken, and the fine reading past the latest
  // earlier write stands in for it.
  const std::int64_t giveUp = monotonicNanoseconds() + 1'000'000'000;
  for (;;) {
    const std::int64_t coarse = currentFileTime();
    // The comparison is strict: a coarse reading equal to latest could also be the stamp of a file
    // written just before the call.
    if (coarse > latest) return coarse;
    if (monotonicNanoseconds() > giveUp) return latest + 1;
    // Sleeps 0.2 ms between readings instead of spinning; a coarse tick of 4 ms is noticed after
    // about 20 rounds.
    struct timespec pause {0, 200'000};
    ::nanosleep(&pause, nullptr);
  }
}

std::int64_t monotonicNanoseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::uint32_t effectiveUserId() { return static_cast<std::uint32_t>(::geteuid()); }

bool createPrivateDirectories(const fs::path &path, std::error_code &error) {
  error.clear();
  // An empty path counts as the current directory, with nothing to create.
  if (path.empty()) return true;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return true;
    error = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  const fs::path parent = path.parent_path();
  // Ancestors come first, since mkdir makes one level only. With just /a present, a call for
  // /a/b/c recurses to /a, then makes /a/b and /a/b/c on the way back. Comparing parent with path
  // ends the recursion at the root, which is its own parent.
  if (!parent.empty() && parent != path && !createPrivateDirectories(parent, error)) return false;
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  // Another process may create the directory between the stat and the mkdir. That counts as
  // success, provided a directory now stands there.
  if (errno == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return true;
  error = lastError();
  return false;
}

PrivateDirectoryState inspectPrivateDirectory(const fs::path &path, std::uint32_t &ownerId, std::uint32_t &mode) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    // ENOTDIR means that an earlier component of the path is not a directory, so nothing can exist
    // at the path. The two outputs stay untouched on this return.
    return errno == ENOENT || errno == ENOTDIR ? PrivateDirectoryState::Missing : PrivateDirectoryState::Unreadable;
  }
  ownerId = static_cast<std::uint32_t>(status.st_uid);
  mode = static_cast<std::uint32_t>(status.st_mode & 07777);
  // The first matching test decides, so a link is reported as one whoever owns it. Owner and mode
  // are already filled in, letting a caller name them in a message for the refusing states too.
  if (S_ISLNK(status.st_mode)) return PrivateDirectoryState::SymbolicLink;
  if (!S_ISDIR(status.st_mode)) return PrivateDirectoryState::NotADirectory;
  if (status.st_uid != ::geteuid()) return PrivateDirectoryState::ForeignOwner;
  // Mode 0755 passes, while 0775 has the group write bit and yields SharedWritable.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return PrivateDirectoryState::SharedWritable;
  return PrivateDirectoryState::Private;
}

PrivateDirectoryState inspectPrivateFile(const fs::path &path, std::uint32_t &ownerId, std::uint32_t &mode,
                                         fs::path &target) {
  target.clear();
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? PrivateDirectoryState::Missing : PrivateDirectoryState::Unreadable;
  }
  if (S_ISLNK(status.st_mode)) {
    std::error_code error;
    target = fs::canonical(path, error);
    // For a link to nothing, canonical fails and the link's own path stands in as target; the stat
    // below then answers Missing.
    if (error) target = path;
    // Overwrites the link's status with that of the file it leads to, so the type, owner and mode
    // tests below judge the file that would be read.
    if (::stat(path.c_str(), &status) != 0) {
      return errno == ENOENT || errno == ENOTDIR ? PrivateDirectoryState::Missing : PrivateDirectoryState::Unreadable;
    }
  }
  ownerId = static_cast<std::uint32_t>(status.st_uid);
  mode = static_cast<std::uint32_t>(status.st_mode & 07777);
  if (!S_ISREG(status.st_mode)) return PrivateDirectoryState::NotADirectory;
  if (status.st_uid != ::geteuid()) return PrivateDirectoryState::ForeignOwner;
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return PrivateDirectoryState::SharedWritable;
  return PrivateDirectoryState::Private;
}

bool listSubdirectoriesWithoutFollowing(const fs::path &path, std::vector<std::string> &names,
                                        std::error_code &error) {
  error.clear();
  names.clear();
  // O_NOFOLLOW guards only the last component of the path; links in earlier components are still
  // followed.
  FileDescriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (directory.get() < 0) {
    error = lastError();
    return false;
  }
  const int listingFd = ::dup(directory.get());
  if (listingFd < 0) {
    error = lastError();
    return false;
  }
  DIR *listing = ::fdopendir(listingFd);
  if (listing == nullptr) {
    error = lastError();
    ::close(listingFd);
    return false;
  }
  errno = 0;
  while (const dirent *entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    struct stat status {};
    // An entry whose status cannot be read is left out and does not fail the listing.
    if (::fstatat(directory.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode)) {
      names.emplace_back(name);
    }
    // A failed fstatat leaves errno set, which would make the normal end of the listing look like
    // a read error.
    errno = 0;
  }
  if (errno != 0) error = lastError();
  ::closedir(listing);
  return !error;
}

bool listDirectory(const fs::path &path, std::vector<DirectoryEntry> &entries, std::error_code &error) {
  error.clear();
  entries.clear();
  DIR *directory = ::opendir(path.c_str());
  if (directory == nullptr) {
    error = lastError();
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent *entry = ::readdir(directory);
    if (entry == nullptr) {
      if (errno != 0) error = lastError();
      break;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    // The kind comes from the listing alone, without a status query per entry. File systems may
    // answer DT_UNKNOWN, which shares a kind with links because both need a further query to learn
    // what they are.
    const DirectoryEntry::Kind kind = entry->d_type == DT_DIR                                ? DirectoryEntry::Kind::Directory
                                      : entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN ? DirectoryEntry::Kind::LinkOrUnknown
                                                                                               : DirectoryEntry::Kind::Other;
    entries.push_back({std::string(name), kind});
  }
  ::closedir(directory);
  return !error;
}

bool isWritableFolder(const fs::path &folder) {
  struct statvfs system {};
  // Only a confirmed read-only mount decides here; when statvfs fails, the answer is left to
  // access.
  if (::statvfs(folder.c_str(), &system) == 0 && (system.f_flag & ST_RDONLY) != 0) return false;
  return ::access(folder.c_str(), W_OK) == 0;
}

bool makeDirectory(const fs::path &path, std::error_code &error) {
  error.clear();
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  error = lastError();
  return false;
}

bool removeEntry(const fs::path &path, std::error_code &error) {
  error.clear();
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    error = lastError();
    return false;
  }
  const int result = S_ISDIR(status.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  if (result == 0) return true;
  // POSIX lets rmdir report a non-empty directory as either ENOTEMPTY or EEXIST. Both become one
  // value, so callers have a single case to test.
  error = errno == ENOTEMPTY || errno == EEXIST ? std::make_error_code(std::errc::directory_not_empty) : lastError();
  return false;
}

bool clearDirectoryInTheWay(const fs::path &path, std::error_code &error) {
  error.clear();
  struct stat status {};
  // lstat makes a link to a directory count as no directory, so the link stays in place and the
  // call succeeds.
  if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return true;
  if (status.st_uid != ::geteuid()) {
    error = std::make_error_code(std::errc::permission_denied);
    return false;
  }
  removeTree(path, error);
  return !error;
}

std::uint64_t removeTree(const fs::path &path, std::error_code &error) {
  error.clear();
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    // An absent path leaves the error clear, so callers can tell "nothing to remove" from a
    // failure although both return 0.
    if (errno != ENOENT) error = lastError();
    return 0;
  }
  if (!S_ISDIR(status.st_mode)) {
    if (::unlink(path.c_str()) != 0) {
      if (errno == ENOENT) return 0;
      error = lastError();
      return 0;
    }
    return 1;
  }
  FileDescriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (directory.get() < 0) {
    error = lastError();
    return 0;
  }
  std::uint64_t removed = removeDirectoryContents(directory.get(), error);
  if (error) return removed;
  if (::rmdir(path.c_str()) != 0) {
    if (errno == ENOENT) return removed;
    error = lastError();
    return removed;
  }
  return removed + 1;
}

bool moveDirectoryWithoutReplacing(const fs::path &from, const fs::path &to, std::error_code &error) {
  error.clear();
  // The kernel checks the target and renames in one step, so nothing can appear at the new name in
  // between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL and ENOSYS can mean that the flag or the call is not supported, and lead to the
  // fallback. Other errors are final.
  if (errno != EINVAL && errno != ENOSYS) {
    error = lastError();
    if (error == std::errc::directory_not_empty) error = std::make_error_code(std::errc::file_exists);
    return false;
  }
  // A file system without the flag: the name is taken by an empty directory
  // of our own first, which a rename of a directory may replace. Whatever
  // someone puts into it meanwhile makes the rename fail, and stays.
  if (::mkdir(to.c_str(), 0700) != 0) {
    error = lastError();
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  // Saved before the rmdir below can change errno. A non-empty target holds someone else's entries
  // and is kept; after other failures the placeholder is removed, which rmdir does only while it
  // is empty.
  error = lastError();
  if (error == std::errc::directory_not_empty) {
    error = std::make_error_code(std::errc::file_exists);
    return false;
  }
  ::rmdir(to.c_str());
  return false;
}

std::string errorText(const std::error_code &error) { return error.message(); }

} // namespace zolv::platform
