#include "driver/UnwritableCache.h"

#include "compiler/base/Settings.h"
#include "compiler/jit/StandardLibraryCacheMarker.h"
#include "driver/CacheLocations.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/ProgramRun.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view uncachedCopyPrefix = "zolv-uncached-";

// The private copy, removed at exit.
fs::path &temporaryCacheHome() {
  static fs::path home;
  return home;
}

void removeTemporaryCacheHome() {
  std::error_code error;
  if (!temporaryCacheHome().empty()) platform::removeTree(temporaryCacheHome(), error);
}

// Whether an existing folder can take new files: not on a read-only file
// system, and writable for this process (an immutable folder is not, even
// for root).
bool isWritableFolder(const fs::path &folder) { return platform::isWritableFolder(folder); }

// Copies a tree of folders and regular files, their write times kept; links
// and other entries are skipped. Every folder and file is checked as a
// loaded one is first, so that nothing untrusted becomes trusted by the copy.
void copyCheckedTree(const fs::path &from, const fs::path &to) {
  checkCacheDirectoryIsPrivate(from);
  std::error_code error;
  if (!platform::createPrivateDirectories(to, error)) {
    throw std::runtime_error(std::string(cacheDirectoryCreateFailedPrefix) + to.string() +
                             "': " + platform::errorText(error));
  }
  for (fs::directory_iterator entry(from, error), end; !error && entry != end; entry.increment(error)) {
    const fs::file_status status = entry->symlink_status(error);
    if (error) break;
    const fs::path target = to / entry->path().filename();
    if (fs::is_directory(status)) {
      copyCheckedTree(entry->path(), target);
    } else if (fs::is_regular_file(status)) {
      checkCacheFileIsPrivate(entry->path());
      std::error_code copyError;
      fs::copy_file(entry->path(), target, fs::copy_options::overwrite_existing, copyError);
      if (!copyError) fs::last_write_time(target, fs::last_write_time(entry->path(), copyError), copyError);
      fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, copyError);
    }
  }
}

} // namespace

fs::path useTemporaryCacheWhenUnwritable() {
  const fs::path home = resolveCacheHome();
  const fs::path root = home / versionCacheDirectoryName;
  const fs::path application = root / applicationCacheDirectoryName;
  std::error_code error;
  fs::path folder;
  if (fs::is_directory(fs::symlink_status(application, error))) {
    folder = application;
  } else if (fs::is_directory(fs::symlink_status(root, error))) {
    folder = root;
  } else {
    return {};
  }
  if (isWritableFolder(folder) && (folder == root || isWritableFolder(root))) return {};
  // The cache as it is must pass the checks of a loaded one.
  secureVersionCacheRoot(home);
  fs::path parent = fs::temp_directory_path(error);
  if (error || parent.empty()) parent = "/tmp";
  // The copies of runs that were killed go first.
  platform::removeFoldersOfEndedProcesses(parent, uncachedCopyPrefix);
  fs::path copy = platform::createUniqueDirectory(
      parent, std::string(uncachedCopyPrefix) + std::to_string(::getpid()) + "-", error);
  if (error) {
    throw std::runtime_error(std::string(cacheDirectoryCreateFailedPrefix) + (parent / "zolv-uncached-").string() +
                             "': " + platform::errorText(error));
  }
  temporaryCacheHome() = copy;
  std::atexit(removeTemporaryCacheHome);
  const fs::path copyRoot = copy / versionCacheDirectoryName;
  if (!platform::createPrivateDirectories(copyRoot, error)) {
    throw std::runtime_error(std::string(cacheDirectoryCreateFailedPrefix) + copyRoot.string() +
                             "': " + platform::errorText(error));
  }
  for (fs::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
    const fs::file_status status = entry->symlink_status(error);
    if (error) break;
    const fs::path name = entry->path().filename();
    if (fs::is_regular_file(status)) {
      checkCacheFileIsPrivate(entry->path());
      std::error_code copyError;
      fs::copy_file(entry->path(), copyRoot / name, copyError);
    } else if (fs::is_directory(status) && name == standardLibraryCacheDirectoryName) {
      copyCheckedTree(entry->path(), copyRoot / name);
    }
  }
  if (const fs::path state = home / firstLaunchStateDirectoryName; fs::is_directory(fs::symlink_status(state, error))) {
    copyCheckedTree(state, copy / firstLaunchStateDirectoryName);
  }
  platform::setEnvironmentVariable("ZOLV_CACHE_HOME", copy.string());
  std::cerr << unwritableCacheWarningPrefix << folder.string() << unwritableCacheWarningSuffix << std::flush;
  return folder;
}

} // namespace zolv::compiler
