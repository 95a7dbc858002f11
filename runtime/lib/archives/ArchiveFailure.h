// The one way the archive code stores a failure (the message, then false).
#pragma once

#include <string>
#include <utility>

namespace zolv::runtime::archives {

inline bool failWith(std::string &error, std::string message) {
  error = std::move(message);
  return false;
}

} // namespace zolv::runtime::archives
