// Descriptors through POSIX calls.
#include "platform/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zolv::platform {

void FileDescriptor::reset(int fd) noexcept {
  // Passing the number already held closes nothing, so the object never ends up holding a
  // descriptor it has just closed.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

bool FileDescriptor::close() noexcept {
  // Ownership is given up before the close, so the destructor cannot close the number again even
  // when the close reports an error; by then it may belong to another open file.
  const int fd = release();
  return fd >= 0 && ::close(fd) == 0;
}

FileDescriptor openForReading(const std::filesystem::path &path) {
  return FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

std::int64_t readSome(int fd, void *buffer, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, count);
    // Only an interrupted call is repeated; a short read goes back as it is, so a caller that
    // needs count bytes has to loop.
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

std::int64_t readSomeAt(int fd, void *buffer, std::size_t count, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

bool writeAll(int fd, const void *data, std::size_t size) {
  const auto *bytes = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After a partial write both move on: with 10 bytes of which 6 were taken, the next call
    // starts at byte 6 with 4 left.
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool seekStreamFile(std::FILE *file, std::uint64_t offset) {
  return file != nullptr && ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t streamFileLength(std::FILE *file) {
  if (file == nullptr) return -1;
  std::fflush(file);
  if (::fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(::ftello(file));
}

bool streamFileStatus(std::FILE *file, FileStat &out) { return file != nullptr && descriptorStatus(::fileno(file), out); }

} // namespace zolv::platform
