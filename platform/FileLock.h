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

  // The lock file opened (created, mode 0600; a symbolic link at the path
  // refused with refuseLink) but not locked: tryLock takes it. Sets the error
  // and owns nothing when the file cannot be opened.
  static FileLock openUnlocked(const std::filesystem::path &path, bool refuseLink, std::error_code &error);
  // One attempt to take the lock without waiting: Busy while another holder
  // has it, Interrupted when a signal cut the attempt short, Failed with the
  // error set otherwise.
  enum class Attempt { Taken, Busy, Interrupted, Failed };
  Attempt tryLock(std::error_code &error);

  // Whether the file is open (and, after the waiting constructor, locked).
  bool owns() const { return descriptor_ >= 0; }
  // Closes the file, which gives the lock up; idempotent.
  void release();

private:
  int descriptor_ = -1;
};

} // namespace zolv::platform
