// The process-wide settings that every stage reads: the class path, the
// standard library and the cache locations of this version. The driver's
// `Runtime` (driver/Runtime.h) implements them and installs itself at
// start-up (`installRuntimeSettings`); a stage reads them through
// `settings()`, which fails with an internal error naming the seam while
// nothing is installed.
#pragma once

#include "compiler/base/Seam.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// Names of the cache layout below the cache home.
inline constexpr std::string_view versionCacheDirectoryName = "0.1.6";
inline constexpr std::string_view applicationCacheDirectoryName = "app";
inline constexpr std::string_view genericsCacheDirectoryName = "generics";
inline constexpr std::string_view standardLibraryCacheDirectoryName = "lib";
// The first element of every mirrored absolute path in the application branch.
inline constexpr std::string_view mirroredRootDirectoryName = "root";
inline constexpr std::string_view objectFileExtension = ".o";

class Settings {
public:
  virtual ~Settings();

  virtual std::vector<std::string> classPathRoots() const = 0;
  // Changes whenever the class path, the standard-library root or a derived
  // value may have changed.
  virtual std::uint64_t classPathVersion() const = 0;
  // The standard-library root (the directory holding zolv/Application.zv);
  // empty when none is found.
  virtual std::string standardLibraryRoot() = 0;
  virtual bool isStandardLibrarySource(const std::string &path) = 0;

  // The four directories return a reference to the calling thread's copy,
  // valid until the same thread calls the same operation again. They throw
  // std::runtime_error when the cache home is not private to the user.
  virtual const std::string &versionCacheRoot() = 0;
  virtual const std::string &applicationCacheDirectory() = 0;
  virtual const std::string &genericsCacheDirectory() = 0;
  virtual const std::string &standardLibraryCacheDirectory() = 0;
  virtual std::string copyStandardLibraryCacheDirectory() = 0;
  // The cached object path of a source; empty for an empty path, for a path
  // without canonical key and for evaluation units.
  virtual std::string objectPathForSource(const std::string &sourcePath) = 0;
  // Creates a cache directory and its missing ancestors with mode 0700 and
  // checks that the cache stays private; throws std::runtime_error.
  virtual void createCacheDirectory(const std::filesystem::path &directory) = 0;
  // Refuses a cache directory that exists but is not a directory of this
  // user closed to group and others (a symbolic link included): throws
  // std::runtime_error naming the path and the fix. A missing one passes.
  virtual void checkCacheDirectoryIsPrivate(const std::filesystem::path &directory) = 0;
  // Refuses a cached regular file about to be loaded that is not this
  // user's or is writable by group or others, or a symbolic link that leaves
  // the cache home: throws std::runtime_error naming the path and the fix.
  // A missing one, or anything but a regular file, passes.
  virtual void checkCacheFileIsPrivate(const std::filesystem::path &file) = 0;

  // What the running program is told about itself (copies taken under the
  // implementation's lock): the script's arguments, the directory current
  // when the settings were made, the executable and the script path (empty
  // without a script). Empty where an implementation does not know them.
  virtual std::vector<std::string> applicationArguments() const { return {}; }
  virtual std::string launchDirectory() const { return {}; }
  virtual std::string executablePath() const { return {}; }
  virtual std::string scriptPath() const { return {}; }
  // Appends an existing directory to the class path; false when the text is
  // empty, the path is no directory, the root is present already, or the
  // implementation keeps no class path of its own.
  virtual bool addClassPathRoot(const std::string &) { return false; }
  // Makes the directory (an existing one of the caller's, outside the cache)
  // the place of the generated sources of generic instances, and of their
  // objects, in place of the cache's generics directory; the empty text
  // restores the cache's. False where an implementation keeps no such choice.
  virtual bool setPrivateGenericsDirectory(const std::string &) { return false; }
};

// The seam named "settings".
Seam<Settings> &settingsSeam();
inline Settings &settings() { return settingsSeam().get(); }

} // namespace zolv::compiler
