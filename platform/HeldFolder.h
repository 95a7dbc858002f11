// A folder held open while entries are made inside it, each element looked
// up relative to the folder above it and opened without following a link
// (openat, mkdirat, O_NOFOLLOW): what the archive readers extract into.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/FileDescriptor.h"

namespace zolv::platform {

// Paths given to it are relative, normalised and safe (no "..", not
// absolute): the caller checks them.
class HeldFolder {
public:
  HeldFolder() = default;
  HeldFolder(const HeldFolder &) = delete;
  HeldFolder &operator=(const HeldFolder &) = delete;

  // Opens the folder itself (a link there is refused).
  bool open(const std::filesystem::path &path);
  int descriptor() const { return folder_.get(); }

  // Creates the folder and its missing ancestors inside.
  bool makeFolders(const std::filesystem::path &relative) const;
  // Opens the file for writing inside, its parent folders created first when
  // makeParents is set: a new file (exclusive) or, with truncate, an
  // existing regular file emptied. -1 on failure; the caller closes it.
  int openFileForWriting(const std::filesystem::path &relative, bool makeParents, bool truncate) const;
  // A folder inside, held open so that many files are made in it with one
  // lookup of its path (-1 when it cannot be opened; the folder itself for an
  // empty path, which the holder must not close: see ownsFolder).
  int openFolderInside(const std::filesystem::path &relative) const { return openFolder(relative, false); }
  bool ownsFolder(int folder) const { return folder == folder_.get(); }
  // A new regular file named name inside the open folder, for writing; -1
  // when anything stands at the name already.
  static int createFileIn(int folder, const std::string &name);
  // Gives the folder the mode of a folder made by mkdir now (0777 less the
  // process's umask, read without changing it).
  bool setUsualMode() const;
  // Gives the entry inside (the folder itself for an empty path) the
  // modification time, without following a link.
  bool setModificationTime(const std::filesystem::path &relative, std::int64_t seconds,
                           std::uint32_t nanoseconds) const;

private:
  // The descriptor of a folder inside (the folder itself for an empty
  // path); -1 on failure. The caller closes it unless it is the held one.
  int openFolder(const std::filesystem::path &relative, bool create) const;
  FileDescriptor folder_;
};

} // namespace zolv::platform
