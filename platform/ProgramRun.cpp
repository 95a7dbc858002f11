/*
 * Finds a command's file as a shell would, through PATH, and makes fresh directories with names no
 * other entry has.
 */
#include "platform/ProgramRun.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zolv::platform {

namespace {

bool isExecutableFile(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::filesystem::path findProgram(const std::string &command) {
  if (command.empty()) return {};
  // A command with a slash is never searched for: it is taken as given or not found.
  if (command.find('/') != std::string::npos) return isExecutableFile(command) ? std::filesystem::path(command) : "";
  const char *searchPath = std::getenv("PATH");
  const std::string directories = searchPath != nullptr ? searchPath : "";
  std::size_t start = 0;
  // "<=" lets a trailing colon count: "/bin:" gives "/bin", then an empty element, which means the
  // current directory. An unset PATH likewise tries only "./command".
  while (start <= directories.size()) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const std::string directory = directories.substr(start, end - start);
    const std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + command;
    if (isExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::filesystem::path createUniqueDirectory(const std::filesystem::path &parent, const std::string &prefix,
                                            std::error_code &error) {
  error.clear();
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the six X's in place and creates the directory with mode 0700; the parent
  // must already exist.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = std::error_code(errno, std::generic_category());
    return {};
  }
  return pattern;
}

} // namespace zolv::platform
