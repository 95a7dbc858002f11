// Fixtures shared by the driver and settings tests: a private temporary tree,
// scoped environment variables, owned argument vectors and a fake installation.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace zolv::testing {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh directory (mode 0700) removed with everything below it at the end.
class TempTree {
public:
  TempTree() {
    std::string pattern = (fs::temp_directory_path() / "zolv-settings-XXXXXX").string();
    root_ = fs::path(::mkdtemp(pattern.data()));
  }
  ~TempTree() {
    std::error_code error;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(root_, error);
  }
  TempTree(const TempTree &) = delete;
  TempTree &operator=(const TempTree &) = delete;

  const fs::path &root() const { return root_; }
  fs::path operator/(const fs::path &relative) const { return root_ / relative; }

  // Writes a file (and its directories) below the root; returns its path.
  fs::path file(const fs::path &relative, const std::string &content = "") const {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  fs::path directory(const fs::path &relative) const {
    const fs::path path = root_ / relative;
    fs::create_directories(path);
    return path;
  }
  // Makes the directory a standard-library root; returns it.
  fs::path standardLibrary(const fs::path &relative) const {
    file(relative / "zolv" / "Application.zv", "class Application\n");
    return root_ / relative;
  }

private:
  fs::path root_;
};

// Sets or unsets environment variables for one scope.
class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (const auto &[name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment &) = delete;
  ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

  void set(const std::string &name, const std::string &value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string &name) {
    remember(name);
    ::unsetenv(name.c_str());
  }

private:
  void remember(const std::string &name) {
    if (saved_.count(name) != 0) return;
    const char *value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// Every variable the settings read, cleared for the scope.
inline void clearSettingsEnvironment(ScopedEnvironment &environment) {
  for (const char *name : {"ZOLV_HOME", "ZLASSPATH", "ZOLVPATH", "ZOLV_CACHE_HOME", "XDG_CACHE_HOME", "HOME",
                           "TMPDIR"}) {
    environment.unset(name);
  }
}

// An argument vector (with its trailing null) that owns its texts.
class ArgumentVector {
public:
  ArgumentVector(std::vector<std::string> words) : words_(std::move(words)) {
    for (std::string &word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
  }
  ArgumentVector(std::initializer_list<std::string> words) : ArgumentVector(std::vector<std::string>(words)) {}
  ArgumentVector(const ArgumentVector &) = delete;
  ArgumentVector &operator=(const ArgumentVector &) = delete;

  int count() const { return static_cast<int>(words_.size()); }
  char **vector() { return pointers_.data(); }
  const char *const *vector() const { return pointers_.data(); }

private:
  std::vector<std::string> words_;
  std::vector<char *> pointers_;
};

} // namespace zolv::testing
