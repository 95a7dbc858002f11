// An archive file written beside its target and moved over it only when it
// is complete: a failed or killed writer leaves the old archive (or
// nothing). The bytes go into a platform::SiblingFile (an unnamed file of
// the target's folder that gets a name only at the end; where the file
// system has none, a new sibling created with O_EXCL and O_NOFOLLOW that a
// failure removes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/SiblingFile.h"

namespace zolv::runtime::archives {

inline constexpr const char *kCannotCreateArchive = "Cannot create archive: ";

class ArchiveOutput {
public:
  ArchiveOutput();
  ~ArchiveOutput(); // discards an archive not committed
  ArchiveOutput(const ArchiveOutput &) = delete;
  ArchiveOutput &operator=(const ArchiveOutput &) = delete;

  // Opens the new file for the target; false when it cannot be made, with
  // the message (kCannotCreateArchive, the target and the system's reason).
  bool create(const std::filesystem::path &target, std::string &error);
  // Appends bytes; false once a write failed (every later call too).
  bool write(const void *data, std::size_t size);
  // Bytes written so far: the offset of the next byte.
  std::uint64_t position() const { return position_; }
  // Writes what is buffered, names the file and moves it over the target.
  // False with the message set on failure (the target is then unchanged).
  bool commit(std::string &error);
  // Drops the new file; the target stays as it was.
  void discard();

private:
  bool flushBuffer();
  std::filesystem::path target_;
  platform::SiblingFile file_;
  bool failed_ = false;
  std::uint64_t position_ = 0;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t buffered_ = 0;
};

} // namespace zolv::runtime::archives
