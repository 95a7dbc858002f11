// The process-wide settings of the tool: executable, script and arguments,
// class path, standard-library root and every cache location of this version.
#pragma once

#include "compiler/base/Settings.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zolv::compiler {

// Ownership: one object per process, created on the first getInstance call
// and destroyed at exit. Lock: `mutex` (recursive) guards every field; the
// Runtime mutex is taken before any lock of the source manager. Lock-free
// readers: the derived paths and the two keyed queries are answered from
// per-thread copies that are checked against `generation`.
class Runtime final : public Settings {
public:
  static Runtime &getInstance();

  ~Runtime() override;
  Runtime(const Runtime &) = delete;
  Runtime &operator=(const Runtime &) = delete;

  // --- Start-up (main and the run-list driver) -----------------------------

  void setExecutablePath(const std::string &path);
  void setApplicationArguments(const std::vector<std::string> &arguments);

  // Rebuilds the class path and the standard-library root from the command
  // line (argv[0] .. argv[argc-1]), the script path (null or empty: none), the
  // installation and the environment; throws derived values away when the
  // standard-library root or the version cache root changed. Throws
  // std::runtime_error "Missing path list after -zp" for a class-path option
  // without its value, and for a cache home that is not private to the user.
  void initialize(int argc, const char *const *argv, const char *scriptPath);

  // --- Settings (copies taken under the lock) -------------------------------

  std::vector<std::string> classPathRoots() const override;
  std::vector<std::string> applicationArguments() const override;
  std::string launchDirectory() const override;
  std::string executablePath() const override;
  std::string scriptPath() const override;
  // Changes whenever derived values are thrown away; 1 after construction.
  std::uint64_t generation() const { return generationCounter.load(std::memory_order_acquire); }
  // Changes whenever the class path, the standard-library root or a derived
  // value may have changed: a reader that saw the same value before may keep
  // what it computed from them without asking again.
  std::uint64_t classPathVersion() const override { return classPathVersionCounter.load(std::memory_order_acquire); }

  // --- Class path and standard library --------------------------------------

  // Appends an existing directory to the class path; false when the text is
  // empty, the path is no directory, or the root is already present.
  bool addClassPathRoot(const std::string &path) override;
  // The generated sources of generic instances (and their objects) in the
  // directory in place of the cache's generics directory (the interactive
  // loop's own, so that what a session declares stays its own); the empty
  // text restores the cache's. Throws away the derived values.
  bool setPrivateGenericsDirectory(const std::string &directory) override;
  // The standard-library root (the directory holding zolv/Application.zv);
  // empty when none is found.
  std::string standardLibraryRoot() override;
  // True when the source lies below the standard-library root, or below any
  // directory holding the marker whose "zolv" package it is in.
  bool isStandardLibrarySource(const std::string &path) override;

  // --- Cache locations ------------------------------------------------------
  // The four directories return a reference to the calling thread's copy,
  // valid until the same thread calls the same operation again. They throw
  // std::runtime_error when the cache home is not private to the user.

  const std::string &versionCacheRoot() override;
  const std::string &applicationCacheDirectory() override;
  const std::string &genericsCacheDirectory() override;
  const std::string &standardLibraryCacheDirectory() override;
  std::string copyStandardLibraryCacheDirectory() override;

  // The cached object path of a source; empty for an empty path, for a path
  // without canonical key and for evaluation units.
  std::string objectPathForSource(const std::string &sourcePath) override;

  // createCacheDirectory of driver/CacheLocations.h.
  void createCacheDirectory(const std::filesystem::path &directory) override;
  // checkCacheDirectoryIsPrivate of driver/CacheLocations.h.
  void checkCacheDirectoryIsPrivate(const std::filesystem::path &directory) override;
  // checkCacheFileIsPrivate of driver/CacheLocations.h.
  void checkCacheFileIsPrivate(const std::filesystem::path &file) override;

private:
  struct ThreadPathCopy;
  struct ThreadRecords;
  // The calling thread's six records: four path copies and two memos.
  static ThreadRecords &threadRecords();

  Runtime();

  // Steps of initialize; run with the mutex held.
  void appendClassPathRoot(const std::filesystem::path &root);
  void detectStandardLibraryRoot(const std::filesystem::path &root);
  // Throws every derived value away and raises the generation.
  void invalidateDerivedValues();

  // Answers a derived path from the thread's copy, computing it under the
  // mutex when the copy is stale.
  const std::string &readDerivedPath(ThreadPathCopy &copy, std::string Runtime::*field,
                                     std::string (Runtime::*compute)());

  // The computations behind the per-thread copies; run with the mutex held.
  std::string computeVersionCacheRoot();
  std::string computeApplicationCacheDirectory();
  std::string computeGenericsCacheDirectory();
  std::string computeStandardLibraryCacheDirectory();
  bool computeIsStandardLibrarySource(const std::string &path);
  std::string computeObjectPathForSource(const std::string &sourcePath);
  std::string rememberObjectPath(const std::string &sourcePath, const std::string &objectPath);

  std::string standardLibraryRootLocked();

  std::vector<std::string> classPathRootList;
  std::vector<std::string> applicationArgumentList;
  std::string launchDirectoryText;
  std::string installedStandardLibraryRoot;
  std::string executablePathText;
  std::string scriptPathText;
  std::string cachedVersionCacheRoot;
  std::string cachedStandardLibraryCacheDirectory;
  std::string cachedApplicationCacheDirectory;
  std::string cachedGenericsCacheDirectory;
  std::string privateGenericsDirectory;  // in place of the cache's, when set
  std::string discoveredStandardLibraryRoot;
  // The root whose key names cachedStandardLibraryCacheDirectory.
  std::string standardLibraryCacheRootUsed;
  std::unordered_map<std::string, bool> standardLibrarySourceMemo;
  std::unordered_map<std::string, std::string> objectPathMemo;
  std::atomic<std::uint64_t> generationCounter{1};
  std::atomic<std::uint64_t> classPathVersionCounter{1};
  mutable std::recursive_mutex mutex;
};

// Installs Runtime::getInstance() as the settings of every stage
// (compiler/base/Settings.h): zolvw's main, the tools' mains and the test
// binaries that run the compiler's stages call it before anything else.
void installRuntimeSettings();

} // namespace zolv::compiler
