// Archive files committed whole.
#include "runtime/lib/archives/ArchiveOutput.h"

#include "platform/FileReplace.h"
#include "runtime/lib/archives/Extraction.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace zolv::runtime::archives {

namespace fs = std::filesystem;

namespace {
// Small enough to come from the heap and stay there: a larger buffer is a
// fresh mapping whose every page faults in once per archive, while a write
// of this many bytes already costs little beside the copying.
constexpr std::size_t kOutputBuffer = std::size_t{64} << 10;
constexpr int kNameAttempts = 16;
} // namespace

ArchiveOutput::ArchiveOutput() : buffer_(new unsigned char[kOutputBuffer]) {}

ArchiveOutput::~ArchiveOutput() { discard(); }

bool ArchiveOutput::create(const fs::path &target, std::string &error) {
  discard();
  target_ = target;
  failed_ = false;
  position_ = 0;
  buffered_ = 0;
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd_ >= 0) {
    unnamed_ = true;
    return true;
  }
  unnamed_ = false;
  for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
    named_ = platform::makeTemporarySiblingPath(target);
    fd_ = ::open(named_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ >= 0) return true;
  // The reason of the named file's failure: an unnamed one is not offered
  // by every file system.
  error = kCannotCreateArchive + target.string() + ": " + std::generic_category().message(errno);
  named_.clear();
  return false;
}

bool ArchiveOutput::flushBuffer() {
  if (buffered_ == 0) return !failed_;
  if (!failed_ && !writeAllToDescriptor(fd_, buffer_.get(), buffered_)) failed_ = true;
  buffered_ = 0;
  return !failed_;
}

bool ArchiveOutput::write(const void *data, std::size_t size) {
  if (fd_ < 0 || failed_) return false;
  if (size >= kOutputBuffer / 2) {
    if (!flushBuffer()) return false;
    if (!writeAllToDescriptor(fd_, data, size)) {
      failed_ = true;
      return false;
    }
  } else {
    if (kOutputBuffer - buffered_ < size && !flushBuffer()) return false;
    std::memcpy(buffer_.get() + buffered_, data, size);
    buffered_ += size;
  }
  position_ += size;
  return true;
}

bool ArchiveOutput::commit(std::string &error) {
  if (fd_ < 0 || !flushBuffer()) {
    error = "Cannot finalize archive";
    discard();
    return false;
  }
  if (unnamed_) {
    // linkat never replaces an existing name nor follows a link there.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    int code = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && code == EEXIST; ++attempt) {
      named_ = platform::makeTemporarySiblingPath(target_);
      code = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named_.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    if (code != 0) {
      named_.clear();
      error = "Cannot finalize archive";
      discard();
      return false;
    }
  }
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed) {
    error = "Cannot finalize archive";
    discard();
    return false;
  }
  std::string replaceError;
  if (!platform::replaceFile(named_, target_, replaceError)) {
    struct stat status {};
    error = ::lstat(target_.c_str(), &status) == 0 ? "Cannot replace existing archive" : "Cannot finalize archive";
    discard();
    return false;
  }
  named_.clear();
  return true;
}

void ArchiveOutput::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!named_.empty()) ::unlink(named_.c_str());
  named_.clear();
  buffered_ = 0;
}

} // namespace zolv::runtime::archives
