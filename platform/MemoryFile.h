// Files held in memory only (memfd): they have no name in any folder and end
// with their last descriptor, so nothing of them outlives a process, however
// it ends. A child process reads or writes one through the descriptor it is
// given (ChildProcessRequest::extraDescriptors) as /dev/fd/N.
#pragma once

#include <string>
#include <string_view>

namespace zolv::platform {

class MemoryFile {
public:
  MemoryFile() = default;
  ~MemoryFile();
  MemoryFile(const MemoryFile &) = delete;
  MemoryFile &operator=(const MemoryFile &) = delete;

  // A new file holding the contents (the name shows only in /proc), its
  // descriptor closed on exec; false with the error text.
  bool create(const char *name, std::string_view contents, std::string &error);
  // -1 before create.
  int descriptor() const { return fd_; }
  // Everything the file holds, from its start; false with the error text.
  bool readAll(std::string &contents, std::string &error) const;

private:
  int fd_ = -1;
};

} // namespace zolv::platform
