#include "platform/FileStat.h"

#include <sys/stat.h>

namespace zolv::platform {

namespace {
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::int64_t kTicksPerSecond = 10'000'000;
} // namespace

std::int64_t fileTimeTicks(std::int64_t seconds, std::int64_t nanoseconds) {
  return (seconds + kSecondsFrom1601To1970) * kTicksPerSecond + nanoseconds / 100;
}

bool statFile(const std::filesystem::path &path, FileStat &out) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  out.isRegularFile = S_ISREG(info.st_mode);
  out.isDirectory = S_ISDIR(info.st_mode);
  out.writeTime = fileTimeTicks(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  out.size = S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return true;
}

bool fileIdentity(const std::filesystem::path &path, std::uint64_t &device, std::uint64_t &inode) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  device = static_cast<std::uint64_t>(info.st_dev);
  inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

} // namespace zolv::platform
