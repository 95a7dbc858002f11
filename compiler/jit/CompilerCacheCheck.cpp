#include "compiler/jit/CompilerCacheCheck.h"

#include "compiler/jit/ArtifactManifest.h"
#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/CompilerCacheAbi.h"
#include "compiler/jit/CompilerCacheSeed.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceDirectoryIndex.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/base/Settings.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zolv::compiler {
namespace compiler_cache_check_detail {

std::atomic<bool> &abiConfirmed() {
  static std::atomic<bool> confirmed{false};
  return confirmed;
}

std::mutex &abiCheckMutex() {
  static std::mutex mutex;
  return mutex;
}

// FNV-1a of the 4 low bytes of the thread's id, least significant first.
std::uint64_t threadTag() {
  const auto id = static_cast<std::uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  std::uint64_t hash = 14695981039346656037ULL;
  for (int i = 0; i < 4; ++i) {
    hash ^= (id >> (8 * i)) & 0xff;
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::filesystem::path asidePath(const std::filesystem::path &root) {
  std::filesystem::path name = root.filename();
  if (name.empty()) name = root.parent_path().filename();
  return root.parent_path() / (name.string() + ".abi-old." + std::to_string(threadTag()) + "." +
                               std::to_string(platform::monotonicNanoseconds()));
}

bool somethingExistsAt(const std::filesystem::path &path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

// The installation's prepared copy of the standard-library cache, from
// "cache-seed" beside the library root; copying objects drops what the
// process holds in memory about files.
void seedCompilerCacheFromInstallation() {
  if (!isCompilerCacheSeedingEnabled()) return;
  Settings &runtime = settings();
  const std::string library = runtime.standardLibraryRoot();
  if (library.empty()) return;
  const std::filesystem::path seed = std::filesystem::path(library).parent_path() / "cache-seed";
  const CompilerCacheSeedResult result =
      seedCompilerCache(seed, runtime.copyStandardLibraryCacheDirectory(), compilerAbiVersion());
  if (result.objectsCopied != 0) resetInProcessCompilerCaches(false);
}

void rebuildVersionBranch(const std::filesystem::path &root, const std::filesystem::path &stamp) {
  std::filesystem::path aside;
  if (!root.empty() && somethingExistsAt(root)) {
    aside = asidePath(root);
    std::error_code renameError;
    std::filesystem::rename(root, aside, renameError);
    if (renameError) {
      aside.clear();
      std::error_code removeError;
      platform::removeTree(root, removeError);
      if (removeError) {
        throw std::runtime_error("Failed to invalidate Zolv compiler cache '" + root.string() +
                                 "': " + platform::errorText(renameError) +
                                 "; remove fallback: " + platform::errorText(removeError));
      }
    }
  }
  if (stamp.has_parent_path()) {
    std::error_code ignored;
    platform::createPrivateDirectories(stamp.parent_path(), ignored);
  }
  std::error_code createError;
  if (!platform::createPrivateDirectories(root, createError)) {
    throw std::runtime_error("Failed to recreate Zolv compiler cache '" + root.string() +
                             "': " + platform::errorText(createError));
  }
  if (!aside.empty()) {
    std::error_code ignored;
    platform::removeTree(aside, ignored);
  }
  resetInProcessCompilerCaches(true);
  std::ofstream out(stamp, std::ios::trunc);
  if (!out) throw std::runtime_error("Failed to write Zolv compiler cache stamp: " + stamp.string());
  out << compilerAbiVersion() << '\n';
  out.flush();
  if (!out) throw std::runtime_error("Failed to write Zolv compiler cache stamp: " + stamp.string());
}

} // namespace compiler_cache_check_detail

std::filesystem::path compilerAbiLockPath() {
  const std::filesystem::path root(settings().versionCacheRoot());
  return root.parent_path() / ".zolv-compiler-abi.lock";
}

void resetInProcessCompilerCaches(bool full) {
  ObjectArtifactStore::clear();
  SourceManager::instance().clearCaches();
  SourceDirectoryIndex::instance().clear();
  if (!full) return;
  clearSourceApiHashMemo();
  clearCachedObjectCurrencyMemo();
}

void invalidateCompilerCacheState() {
  const std::string root = SourceManager::instance().canonicalPath(settings().versionCacheRoot());
  removeInMemorySourcesIf([&root](const std::string &key, const InMemorySource &source) {
    return source.publishedToDisk && isPathWithinRoot(key, root);
  });
  resetInProcessCompilerCaches(true);
}

void resetCompilerCacheAbiCheck() { compiler_cache_check_detail::abiConfirmed() = false; }

void ensureCompilerCacheAbi() {
  using namespace compiler_cache_check_detail;
  if (abiConfirmed().load(std::memory_order_acquire)) return;
  const std::lock_guard processLock(abiCheckMutex());
  if (abiConfirmed().load(std::memory_order_acquire)) return;
  const std::filesystem::path root(settings().versionCacheRoot());
  const std::filesystem::path stamp = compilerAbiStampPath();
  // A current stamp needs no lock: the branch is only rebuilt when it is
  // stale. Another process finding the same stale stamp waits for the file
  // lock, then sees the stamp the first one wrote instead of deleting its new
  // branch.
  if (!compilerAbiStampIsCurrent(stamp)) {
    platform::FileLock homeLock;
    if (root.has_parent_path()) {
      settings().createCacheDirectory(root.parent_path());
      std::error_code lockError;
      homeLock = platform::FileLock(compilerAbiLockPath(), lockError);
    }
    if (!compilerAbiStampIsCurrent(stamp)) rebuildVersionBranch(root, stamp);
  }
  seedCompilerCacheFromInstallation();
  abiConfirmed().store(true, std::memory_order_release);
}

} // namespace zolv::compiler
