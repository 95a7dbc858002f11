// Entries made inside a held folder through descriptors, links never followed.
#include "platform/HeldFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zolv::platform {

namespace fs = std::filesystem;

namespace {

// The process's umask, read without changing it.
mode_t currentUmask() {
  // umask(2) tells the mask only by setting a new one, which files made by other threads meanwhile
  // would get; the kernel's status text gives it without that.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        // The text after the label starts with a tab, which stoul skips: "\t0022" read in base 8
        // gives 18, that is 022.
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (const std::exception &) {
        break;
      }
    }
  }
  return 022;
}

} // namespace

bool HeldFolder::open(const fs::path &path) {
  // O_NOFOLLOW concerns the last element only; links among the folders above it are followed.
  folder_.reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return folder_.valid();
}

// Walks down one element at a time, holding one descriptor besides the held one: for "a/b" it
// opens a, then b relative to a, and closes a. Folders made before a failure stay.
int HeldFolder::openFolder(const fs::path &relative, bool create) const {
  const int held = folder_.get();
  int current = held;
  for (const fs::path &element : relative) {
    const std::string &name = element.native();
    if (name.empty() || name == ".") continue;
    // EEXIST passes whatever stands at the name; the openat below then refuses anything but a real
    // folder.
    if (create && ::mkdirat(current, name.c_str(), 0777) != 0 && errno != EEXIST) {
      if (current != held) ::close(current);
      return -1;
    }
    const int next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (current != held) ::close(current);
    if (next < 0) return -1;
    current = next;
  }
  return current;
}

bool HeldFolder::makeFolders(const fs::path &relative) const {
  const int folder = openFolder(relative, true);
  if (folder < 0) return false;
  // ownsFolder is true for the held descriptor itself, which must stay open for later calls.
  if (!ownsFolder(folder)) ::close(folder);
  return true;
}

int HeldFolder::openFileForWriting(const fs::path &relative, bool makeParents, bool truncate) const {
  const int parent = openFolder(relative.parent_path(), makeParents);
  if (parent < 0) return -1;
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : O_EXCL);
  const int fd = ::openat(parent, relative.filename().c_str(), flags, 0666);
  if (!ownsFolder(parent)) ::close(parent);
  if (fd < 0) return -1;
  struct stat status {};
  // With truncate, the open also succeeds on an existing entry that is no regular file, such as a
  // device; it is turned away here.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool HeldFolder::setModificationTime(const fs::path &relative, std::int64_t seconds, std::uint32_t nanoseconds) const {
  if (relative.empty()) return setModificationTimeOfDescriptor(folder_.get(), seconds, nanoseconds);
  const int parent = openFolder(relative.parent_path(), false);
  if (parent < 0) return false;
  const bool set = setModificationTimeAt(parent, relative.filename().c_str(), seconds, nanoseconds);
  if (!ownsFolder(parent)) ::close(parent);
  return set;
}

int HeldFolder::createFileIn(int folder, const std::string &name) {
  // Exclusive and without following a link: only a new regular file opens.
  return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// fchmod ignores the umask, so it is taken off by hand: 0777 with 022 gives 0755.
bool HeldFolder::setUsualMode() const { return ::fchmod(folder_.get(), 0777 & ~currentUmask()) == 0; }

} // namespace zolv::platform
