/*
 * Fills an anonymous memory file through its descriptor and reads it back by explicit offsets, so
 * reading never moves the position that writing left at the end.
 */
#include "platform/MemoryFile.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

namespace zolv::platform {

MemoryFile::~MemoryFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool MemoryFile::create(const char *name, std::string_view contents, std::string &error) {
  // A second create drops the earlier file; descriptors duplicated from it keep their contents.
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::memfd_create(name, MFD_CLOEXEC);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t count = ::write(fd_, contents.data() + written, contents.size() - written);
    if (count < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno and would loop forever, so it counts as EIO.
    if (count <= 0) {
      error = std::strerror(count < 0 ? errno : EIO);
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return true;
}

bool MemoryFile::readAll(std::string &contents, std::string &error) const {
  contents.clear();
  char block[65536];
  for (off_t at = 0;;) {
    const ssize_t count = ::pread(fd_, block, sizeof block, at);
    if (count < 0 && errno == EINTR) continue;
    // What was read before the failure stays in contents.
    if (count < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (count == 0) return true;
    contents.append(block, static_cast<std::size_t>(count));
    at += count;
  }
}

} // namespace zolv::platform
