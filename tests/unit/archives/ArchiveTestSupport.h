// Helpers of the archive tests: a fresh folder per test, raw file bytes,
// python3 and outside tools run through the shell.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace zolv::runtime::archives::testing {

// A folder of its own under the temporary directory, removed at the end.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string &name) {
    path_ = std::filesystem::temp_directory_path() / ("zolv-archives-" + name + "-" + std::to_string(::getpid()));
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::filesystem::path operator/(const std::string &relative) const { return path_ / relative; }

private:
  std::filesystem::path path_;
};

inline void writeBytes(const std::filesystem::path &path, const std::string &bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell command; its exit status (-1 when it could not run).
inline int runCommand(const std::string &command) {
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs a shell command and answers its standard output.
inline std::string commandOutput(const std::string &command, int *exitCode = nullptr) {
  std::string output;
  FILE *pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = ::pclose(pipe);
  if (exitCode != nullptr) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// The names of the folder's own entries, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path &folder) {
  std::vector<std::string> names;
  for (const auto &item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string quoted(const std::filesystem::path &path) { return "'" + path.string() + "'"; }

inline std::string python() { return ZOLV_TEST_PYTHON; }
inline std::filesystem::path testSourceFolder() { return ZOLV_ARCHIVE_TEST_SOURCES; }

} // namespace zolv::runtime::archives::testing
