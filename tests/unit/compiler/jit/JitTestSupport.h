// Helpers of the JIT tests: a scratch directory, outside tools run through
// the shell, IR text parsed for the host.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace zolv::compiler::jit_test {

// A fresh directory under the test temporary directory, removed at the end.
class ScratchDirectory {
public:
  explicit ScratchDirectory(const std::string &name) {
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("zolv-jit-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path &path() const { return path_; }
  std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
  static int &counter() {
    static int value = 0;
    return value;
  }
  std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ToolResult {
  int exitCode = -1;
  std::string output; // standard output and standard error
};

// Runs a shell command; LLVM's tools are named by their -22 names.
inline ToolResult runTool(const std::string &command) {
  ToolResult result;
  FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
  const int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

} // namespace zolv::compiler::jit_test
