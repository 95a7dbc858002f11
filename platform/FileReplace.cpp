/*
 * Puts new content in place of a file by writing a temporary beside it and renaming that over the
 * target. writeTemporarySibling makes the temporary, replaceFile moves it, and syncDirectoryOf,
 * when called after the rename, makes the new name durable. The process id in a name ties a file
 * or folder to its maker, and the two cleanup functions use it to remove what ended processes left
 * behind. The name counter and the set of folders already swept are shared by the whole process.
 */
#include "platform/FileReplace.h"

#include "platform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zolv::platform {

namespace fs = std::filesystem;

namespace {

// Relaxed order is enough because only the uniqueness of each number matters; no other data is
// published through the counter.
std::atomic<std::uint64_t> temporaryCounter{0};

bool isRetryable(int code) { return code == EBUSY || code == ETXTBSY || code == EACCES; }

// Waits 2 << attempt milliseconds on the monotonic clock.
void backOff(int attempt) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2LL << attempt);
  while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_until(deadline);
}

// A move across file systems: copy to a fresh sibling of the target, then
// rename that over the target and drop the temporary. Answers 0 or an errno.
int moveAcrossFileSystems(RenameCall renameCall, const fs::path &temporary, const fs::path &target) {
  const fs::path sibling = makeTemporarySiblingPath(target);
  std::error_code error;
  fs::copy_file(temporary, sibling, fs::copy_options::overwrite_existing, error);
  if (error) {
    fs::remove(sibling, error);
    return EXDEV;
  }
  if (renameCall(sibling.c_str(), target.c_str()) != 0) {
    const int code = errno;
    fs::remove(sibling, error);
    return code;
  }
  // The target already has its new content, so a temporary that cannot be removed does not turn
  // the move into a failure.
  fs::remove(temporary, error);
  return 0;
}

} // namespace

bool replaceFileUsing(RenameCall renameCall, const fs::path &temporary, const fs::path &target,
                      std::string &error) {
  int code = 0;
  // When all eight attempts fail with a retryable code, the waits run 2, 4, 8 and so on up to 256
  // milliseconds, 510 in total, before the error is reported.
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    code = renameCall(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (code == EXDEV) code = moveAcrossFileSystems(renameCall, temporary, target);
    if (code == 0) return true;
    if (!isRetryable(code)) break;
    backOff(attempt);
  }
  error = std::string(kReplaceFailedPrefix) + std::to_string(code) + " while replacing '" + target.string() +
          "' with '" + temporary.string() + "'";
  return false;
}

bool replaceFile(const fs::path &temporary, const fs::path &target, std::string &error) {
  return replaceFileUsing([](const char *from, const char *to) { return ::rename(from, to); }, temporary, target,
                          error);
}

namespace {

// Writes every byte of every piece to the descriptor; 0 or an errno.
int writeAllBytes(int fd, std::span<const std::string_view> pieces) {
  for (const std::string_view bytes : pieces) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno == EINTR) continue;
      // A write that takes nothing sets no errno, so it is reported as a full disk; returning 0
      // would read as success.
      if (written <= 0) return written < 0 ? errno : ENOSPC;
      done += static_cast<std::size_t>(written);
    }
  }
  return 0;
}

// The durable form: the bytes go into an unnamed file of the target's
// directory and reach the disk before the file gets a name, so a process
// killed while writing leaves nothing behind. Answers 0 with temporary set,
// EOPNOTSUPP when the file system has no unnamed files, or an errno.
int writeUnnamedThenLink(const fs::path &target, std::span<const std::string_view> bytes, fs::path &temporary) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  // These codes are how a kernel or file system without O_TMPFILE answers; folding them into
  // EOPNOTSUPP lets the caller fall back to a named file, while other errors end the attempt.
  if (fd < 0) return errno == EISDIR || errno == EINVAL || errno == EOPNOTSUPP ? EOPNOTSUPP : errno;
  int code = writeAllBytes(fd, bytes);
  if (code == 0 && ::fsync(fd) != 0) code = errno;
  if (code == 0) {
    // The unnamed file has no path of its own, so it is linked through its entry here;
    // AT_SYMLINK_FOLLOW makes linkat take the file behind that entry and not the entry itself.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // linkat never replaces an existing name nor follows a link there.
    code = EEXIST;
    for (int attempt = 0; attempt < 16 && code == EEXIST; ++attempt) {
      temporary = makeTemporarySiblingPath(target);
      code = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    // Without a mounted /proc the link cannot be made this way, which counts as unsupported too;
    // an ENOENT with /proc present, such as a target folder that has gone, stays an error.
    if (code == ENOENT && ::access("/proc/self/fd", F_OK) != 0) code = EOPNOTSUPP;
  }
  ::close(fd);
  return code;
}

} // namespace

bool writeTemporarySibling(const fs::path &target, std::string_view bytes, fs::path &temporary,
                           std::error_code &error, bool syncToDisk) {
  return writeTemporarySibling(target, std::span<const std::string_view>(&bytes, 1), temporary, error, syncToDisk);
}

bool writeTemporarySibling(const fs::path &target, std::span<const std::string_view> bytes, fs::path &temporary,
                           std::error_code &error, bool syncToDisk) {
  error.clear();
  if (syncToDisk) {
    const int code = writeUnnamedThenLink(target, bytes, temporary);
    if (code == 0) return true;
    if (code != EOPNOTSUPP) {
      error = std::error_code(code, std::generic_category());
      return false;
    }
  }
  // A name left by another process is skipped, never reused.
  constexpr int attempts = 16;
  int fd = -1;
  for (int attempt = 0; attempt < attempts && fd < 0; ++attempt) {
    temporary = makeTemporarySiblingPath(target);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Only a taken name is worth another try, which gets the next counter value; other errors
    // leave the loop with errno intact for the report below.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
  if (const int code = writeAllBytes(fd, bytes); code != 0) error = std::error_code(code, std::generic_category());
  if (syncToDisk && !error && ::fsync(fd) != 0) error = std::error_code(errno, std::generic_category());
  // The close can report a write error that came late, so it counts, but an earlier error is not
  // overwritten.
  if (::close(fd) != 0 && !error) error = std::error_code(errno, std::generic_category());
  if (!error) return true;
  ::unlink(temporary.c_str());
  return false;
}

bool syncDirectoryOf(const fs::path &path) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

bool processExists(long processId) {
  // kill treats 0 and negative numbers as process groups, so they must not reach it.
  if (processId <= 0) return false;
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH;
}

long processIdInName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  long processId = 0;
  std::size_t digits = 0;
  // For ".zolv-412-7.tmp" with prefix ".zolv-" this reads 412 and stops at the dash. At most ten
  // digits are taken; an eleventh is then found where the dash should be, and the answer is 0.
  for (; digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9'; ++digits) {
    processId = processId * 10 + (name[digits] - '0');
  }
  if (digits == 0 || digits >= name.size() || name[digits] != '-') return 0;
  return processId;
}

namespace {

// A temporary sibling's name: ".zolv-" digits "-" digits ".tmp".
bool isTemporarySiblingName(std::string_view name) {
  if (processIdInName(name, ".zolv-") == 0 || !name.ends_with(".tmp")) return false;
  // The search from index 6, just past ".zolv-", finds the dash after the process id. The name
  // ends in ".tmp", which holds no dash, so counter has at least four characters and the
  // subtraction below cannot wrap.
  const std::string_view counter = name.substr(name.find('-', 6) + 1, std::string_view::npos);
  const std::string_view digits = counter.substr(0, counter.size() - 4);
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

std::size_t removeStaleTemporarySiblings(const fs::path &folder) {
  static std::mutex mutex;
  static std::unordered_set<std::string> swept;
  {
    const std::lock_guard lock(mutex);
    // The folder is marked before it is opened, so a failed open is not tried again in this
    // process. The key is the path as spelled: "a" and "./a" count as two folders.
    if (!swept.insert(folder.string()).second) return 0;
  }
  DIR *directory = ::opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr) return 0;
  const long self = static_cast<long>(::getpid());
  std::size_t removed = 0;
  while (const dirent *entry = ::readdir(directory)) {
    const std::string_view name(entry->d_name);
    if (!isTemporarySiblingName(name)) continue;
    const long owner = processIdInName(name, ".zolv-");
    if (owner == self || processExists(owner)) continue;
    struct stat status {};
    if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
      continue;
    }
    if (::unlinkat(::dirfd(directory), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(directory);
  return removed;
}

void removeFoldersOfEndedProcesses(const fs::path &parent, std::string_view prefix) {
  std::vector<std::string> names;
  std::error_code error;
  if (!listSubdirectoriesWithoutFollowing(parent, names, error)) return;
  const long self = static_cast<long>(::getpid());
  for (const std::string &name : names) {
    const long owner = processIdInName(name, prefix);
    if (owner == 0 || owner == self || processExists(owner)) continue;
    const fs::path folder = parent / name;
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) continue;
    removeTree(folder, error);
  }
}

fs::path makeTemporarySiblingPath(const fs::path &target) {
  const std::uint64_t number = temporaryCounter.fetch_add(1, std::memory_order_relaxed);
  const std::string name = ".zolv-" + std::to_string(::getpid()) + "-" + std::to_string(number) + ".tmp";
  // Staying in the target's folder normally keeps both names on one file system, which a plain
  // rename needs.
  return target.parent_path() / name;
}

} // namespace zolv::platform
