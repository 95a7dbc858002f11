// A new file written beside a target that gets a name only when it is
// complete: an unnamed file of the target's folder (O_TMPFILE) where the
// file system offers one, else a new sibling created with O_EXCL and
// O_NOFOLLOW. Whatever a failure leaves, discard removes; a writer killed
// midway leaves no file (the unnamed kind) or a sibling named as
// makeTemporarySiblingPath names them (the other).
#pragma once

#include <filesystem>
#include <string>

#include "platform/FileDescriptor.h"

namespace zolv::platform {

class SiblingFile {
public:
  SiblingFile() = default;
  ~SiblingFile() { discard(); }
  SiblingFile(const SiblingFile &) = delete;
  SiblingFile &operator=(const SiblingFile &) = delete;

  // Opens a new file (mode 0644 less the umask) for the target; false with
  // the system's reason when none can be made.
  bool create(const std::filesystem::path &target, std::string &reason);
  // The descriptor to write to; -1 before create and after name.
  int descriptor() const { return file_.get(); }
  // Gives the written file a new name beside the target (never replacing
  // anything nor following a link there) and closes it. False on failure;
  // discard still removes what was made.
  bool name(std::filesystem::path &named);
  // The named file now lives elsewhere (moved over the target): nothing to
  // remove any more.
  void keep() { named_.clear(); }
  // Closes the file and removes its name, if it has one.
  void discard();

private:
  std::filesystem::path target_;
  std::filesystem::path named_;
  FileDescriptor file_;
  bool unnamed_ = false;
};

} // namespace zolv::platform
