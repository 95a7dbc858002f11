// Helpers of the ODBC tests: the pending error a native left (taken and
// cleared), runtime strings, the drivers found at configure time, scratch
// folders and the outside tools that check what the natives wrote.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/RuntimeStrings.h"

namespace zolv::runtime::odbctest {

// "Type: message" of the pending error, or "" when none; clears it.
inline std::string takeError() {
  if (Zolv_hasPendingError() == 0) return "";
  std::string text = std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  Zolv_clearLastErrorState();
  return text;
}

inline char *rs(const std::string &bytes) { return newRuntimeString(bytes); }
inline std::string textOf(const void *text) { return text == nullptr ? "<null>" : static_cast<const char *>(text); }

// A driver library found at configure time: its path, or empty after marking
// the test skipped (failed under CI, where every driver must be installed).
inline std::string driverOrSkip(const char *path) {
  if (path != nullptr && *path != '\0' && std::filesystem::exists(path)) return path;
  if (std::getenv("CI") != nullptr) ADD_FAILURE() << "ODBC driver not installed: " << (path ? path : "");
  return {};
}

// A fresh folder under the temporary directory, removed by the destructor.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string &stem) {
    path_ = std::filesystem::temp_directory_path() /
            (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path &path() const { return path_; }
  std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
  static int &counter() {
    static int value = 0;
    return value;
  }
  std::filesystem::path path_;
};

// Sets an environment variable for the scope, restoring the old value.
class ScopedEnvironment {
public:
  ScopedEnvironment(const char *name, const std::string *value) : name_(name) {
    if (const char *old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value != nullptr) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

private:
  const char *name_;
  bool had_ = false;
  std::string old_;
};

// The standard output of a shell command (its exit status must be 0).
inline std::string commandOutput(const std::string &command) {
  std::string output;
  FILE *pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "<popen failed>";
  std::array<char, 4096> buffer{};
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), got);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return output;
}

} // namespace zolv::runtime::odbctest
