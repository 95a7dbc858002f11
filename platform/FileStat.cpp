/*
 * Wraps the stat family and the calls that set file times behind plain integers and bools. Both
 * ways of filling a FileStat, from a path and from an open descriptor, end in one private helper,
 * so their fields are converted identically. Queries about what a path leads to use stat, while
 * those about the entry itself use lstat. The two setters of a given modification time also share
 * a helper, which builds the pair of times the kernel expects.
 */
#include "platform/FileStat.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace zolv::platform {

namespace {
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::int64_t kTicksPerSecond = 10'000'000;
} // namespace

// The epoch is shifted before scaling: second 0 with 250 ns gives 116444736000000000 + 2 ticks.
// The division drops what is below 100 ns, so two times closer than one tick can compare equal.
std::int64_t fileTimeTicks(std::int64_t seconds, std::int64_t nanoseconds) {
  return (seconds + kSecondsFrom1601To1970) * kTicksPerSecond + nanoseconds / 100;
}

namespace {
void fillStatus(const struct stat &info, FileStat &out) {
  out.isRegularFile = S_ISREG(info.st_mode);
  out.isDirectory = S_ISDIR(info.st_mode);
  out.writeTime = fileTimeTicks(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  out.modifiedSeconds = info.st_mtim.tv_sec;
  out.modifiedNanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
  // st_size is signed, so the test above zero keeps a negative length from turning into a huge
  // unsigned one.
  out.size = S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  out.device = static_cast<std::uint64_t>(info.st_dev);
  out.inode = static_cast<std::uint64_t>(info.st_ino);
}
} // namespace

bool statFile(const std::filesystem::path &path, FileStat &out, std::error_code &error) {
  error.clear();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
  fillStatus(info, out);
  return true;
}

bool descriptorStatus(int fd, FileStat &out) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  fillStatus(info, out);
  return true;
}

bool isSymbolicLink(const std::filesystem::path &path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool setTimesToNow(const std::filesystem::path &path) { return ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0; }

bool entryExists(const std::filesystem::path &path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool statFile(const std::filesystem::path &path, FileStat &out) {
  std::error_code ignored;
  return statFile(path, out, ignored);
}

namespace {
void fillModificationTime(struct timespec (&times)[2], std::int64_t seconds, std::uint32_t nanoseconds) {
  times[0].tv_sec = 0;
  // Entry 0 is the access time and entry 1 the modification time. UTIME_OMIT makes the kernel
  // leave the access time alone and ignore its tv_sec.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  // The remainder keeps the field below one second, the range the kernel accepts, and keeps a
  // caller's number from being read as the UTIME_NOW or UTIME_OMIT marker, which both lie above
  // it.
  times[1].tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000u);
}
} // namespace

bool setModificationTimeOfDescriptor(int descriptor, std::int64_t seconds, std::uint32_t nanoseconds) {
  struct timespec times[2];
  fillModificationTime(times, seconds, nanoseconds);
  return ::futimens(descriptor, times) == 0;
}

bool setModificationTimeAt(int folderDescriptor, const char *name, std::int64_t seconds, std::uint32_t nanoseconds) {
  struct timespec times[2];
  fillModificationTime(times, seconds, nanoseconds);
  return ::utimensat(folderDescriptor, name, times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool fileIdentity(const std::filesystem::path &path, std::uint64_t &device, std::uint64_t &inode) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  device = static_cast<std::uint64_t>(info.st_dev);
  inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

} // namespace zolv::platform
