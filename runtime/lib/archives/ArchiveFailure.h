// The one way the archive code stores a failure (the message, then false),
// and a descriptor closed when it goes.
#pragma once

#include <string>
#include <unistd.h>
#include <utility>

namespace zolv::runtime::archives {

inline bool failWith(std::string &error, std::string message) {
  error = std::move(message);
  return false;
}

struct OwnedDescriptor {
  int fd;
  explicit OwnedDescriptor(int value) : fd(value) {}
  ~OwnedDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  OwnedDescriptor(const OwnedDescriptor &) = delete;
  OwnedDescriptor &operator=(const OwnedDescriptor &) = delete;
};

} // namespace zolv::runtime::archives
