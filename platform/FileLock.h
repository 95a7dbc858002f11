// An exclusive lock on a file shared between processes (flock(2)); released
// when the object ends or the process dies.
#pragma once

#include <filesystem>
#include <system_error>

namespace zolv::platform {

class FileLock {
public:
  FileLock() = default;
  // Opens (creating, mode 0600) and locks the file, waiting for other holders.
  // Sets the error and owns nothing when the file cannot be opened or locked.
  FileLock(const std::filesystem::path &path, std::error_code &error);
  FileLock(FileLock &&other) noexcept;
  FileLock &operator=(FileLock &&other) noexcept;
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  ~FileLock();

  bool owns() const { return descriptor_ >= 0; }

private:
  int descriptor_ = -1;
};

} // namespace zolv::platform
