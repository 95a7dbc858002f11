// Archive files committed whole.
#include "runtime/lib/archives/ArchiveOutput.h"

#include "platform/FileDescriptor.h"
#include "platform/FileReplace.h"
#include "platform/FileStat.h"

#include <cstring>

namespace zolv::runtime::archives {

namespace fs = std::filesystem;

namespace {
// Small enough to come from the heap and stay there: a larger buffer is a
// fresh mapping whose every page faults in once per archive, while a write
// of this many bytes already costs little beside the copying.
constexpr std::size_t kOutputBuffer = std::size_t{64} << 10;
} // namespace

ArchiveOutput::ArchiveOutput() : buffer_(new unsigned char[kOutputBuffer]) {}

ArchiveOutput::~ArchiveOutput() { discard(); }

bool ArchiveOutput::create(const fs::path &target, std::string &error) {
  discard();
  target_ = target;
  failed_ = false;
  position_ = 0;
  buffered_ = 0;
  std::string reason;
  if (file_.create(target, reason)) return true;
  error = kCannotCreateArchive + target.string() + ": " + reason;
  return false;
}

bool ArchiveOutput::flushBuffer() {
  if (buffered_ == 0) return !failed_;
  if (!failed_ && !platform::writeAll(file_.descriptor(), buffer_.get(), buffered_)) failed_ = true;
  buffered_ = 0;
  return !failed_;
}

bool ArchiveOutput::write(const void *data, std::size_t size) {
  if (file_.descriptor() < 0 || failed_) return false;
  if (size >= kOutputBuffer / 2) {
    if (!flushBuffer()) return false;
    if (!platform::writeAll(file_.descriptor(), data, size)) {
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
  fs::path named;
  if (file_.descriptor() < 0 || !flushBuffer() || !file_.name(named)) {
    error = "Cannot finalize archive";
    discard();
    return false;
  }
  std::string replaceError;
  if (!platform::replaceFile(named, target_, replaceError)) {
    error = platform::entryExists(target_) ? "Cannot replace existing archive" : "Cannot finalize archive";
    discard();
    return false;
  }
  file_.keep();
  return true;
}

void ArchiveOutput::discard() {
  file_.discard();
  buffered_ = 0;
}

} // namespace zolv::runtime::archives
