// Unnamed files linked in when complete, or exclusive named siblings.
#include "platform/SiblingFile.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "platform/FileReplace.h"

namespace zolv::platform {

namespace fs = std::filesystem;

namespace {
constexpr int kNameAttempts = 16;
} // namespace

bool SiblingFile::create(const fs::path &target, std::string &reason) {
  discard();
  target_ = target;
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  file_.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
  if (file_.valid()) {
    unnamed_ = true;
    return true;
  }
  unnamed_ = false;
  for (int attempt = 0; attempt < kNameAttempts && !file_.valid(); ++attempt) {
    named_ = makeTemporarySiblingPath(target);
    file_.reset(::open(named_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file_.valid() && errno != EEXIST) break;
  }
  if (file_.valid()) return true;
  // The reason of the named file's failure: an unnamed one is not offered
  // by every file system.
  reason = std::generic_category().message(errno);
  named_.clear();
  return false;
}

bool SiblingFile::name(fs::path &named) {
  if (!file_.valid()) return false;
  if (unnamed_) {
    // linkat never replaces an existing name nor follows a link there.
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    int code = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && code == EEXIST; ++attempt) {
      named_ = makeTemporarySiblingPath(target_);
      code = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named_.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    if (code != 0) {
      named_.clear();
      return false;
    }
  }
  if (!file_.close()) return false;
  named = named_;
  return true;
}

void SiblingFile::discard() {
  file_.reset();
  if (!named_.empty()) ::unlink(named_.c_str());
  named_.clear();
}

} // namespace zolv::platform
