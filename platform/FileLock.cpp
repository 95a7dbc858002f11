/*
 * Takes an exclusive flock on a file in one of two ways: the waiting constructor opens and locks
 * in one step, while openUnlocked only opens and leaves the locking to tryLock. The open
 * descriptor is the whole state, with -1 for none, and closing it is the one means of unlocking
 * here. Moves hand it over, so a single object at a time is left to close it.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace zolv::platform {

FileLock::FileLock(const std::filesystem::path &path, std::error_code &error) {
  error.clear();
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    error = std::error_code(errno, std::generic_category());
    return;
  }
  int result;
  do {
    result = ::flock(descriptor, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // errno is read before the close, which could overwrite it; descriptor_ is still -1 here, so
    // the destructor has nothing to close.
    error = std::error_code(errno, std::generic_category());
    ::close(descriptor);
    return;
  }
  descriptor_ = descriptor;
}

FileLock FileLock::openUnlocked(const std::filesystem::path &path, bool refuseLink, std::error_code &error) {
  error.clear();
  FileLock lock;
  lock.descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (refuseLink ? O_NOFOLLOW : 0), 0600);
  if (lock.descriptor_ < 0) error = std::error_code(errno, std::generic_category());
  return lock;
}

// Needs an open file: with descriptor_ at -1 flock fails with EBADF and the answer is Failed.
FileLock::Attempt FileLock::tryLock(std::error_code &error) {
  error.clear();
  if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) return Attempt::Taken;
  const int code = errno;
  if (code == EWOULDBLOCK) return Attempt::Busy;
  if (code == EINTR) return Attempt::Interrupted;
  error = std::error_code(code, std::generic_category());
  return Attempt::Failed;
}

void FileLock::release() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

FileLock::FileLock(FileLock &&other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileLock &FileLock::operator=(FileLock &&other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

} // namespace zolv::platform
