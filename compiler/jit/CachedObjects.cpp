/*
 * Ties a source to its cached object and guards both the compiling of a unit and the deletion of
 * its object. Lock keys and containment tests use SourceManager's canonical paths, so spellings
 * with one canonical form share a lock. Dropping an object first passes the containment test, then
 * clears what the process remembers of it.
 */
#include "compiler/jit/CachedObjects.h"

#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/base/Settings.h"

#include <system_error>

#include <memory>
#include <unordered_map>

namespace zolv::compiler {

std::unique_lock<std::recursive_mutex> lockUnitCompilation(const std::filesystem::path &source) {
  const std::string key = SourceManager::instance().canonicalPathOf(source);
  if (key.empty()) return {};
  static std::mutex mapMutex;
  static std::unordered_map<std::string, std::shared_ptr<std::recursive_mutex>> unitCompileLocks;
  std::shared_ptr<std::recursive_mutex> unitMutex;
  {
    // Held only for the lookup: a thread waiting below for a busy unit does not hold up threads
    // that ask for other units.
    const std::lock_guard lock(mapMutex);
    auto &slot = unitCompileLocks[key];
    if (!slot) slot = std::make_shared<std::recursive_mutex>();
    unitMutex = slot;
  }
  // The returned lock refers to the mutex without owning it; the map's shared_ptr keeps it alive,
  // so entries must not be erased.
  return std::unique_lock<std::recursive_mutex>(*unitMutex);
}

std::filesystem::path objectPathForSourcePath(const std::filesystem::path &source) {
  if (source.empty()) return {};
  return settings().objectPathForSource(source.string());
}

std::string cachedObjectPathFor(const std::string &source) {
  const std::string key = SourceManager::instance().canonicalPath(source);
  return objectPathForSourcePath(key.empty() ? source : key).string();
}

bool isPathWithinRoot(const std::string &path, const std::string &root) {
  if (path.empty() || root.empty()) return false;
  if (path == root) return true;
  std::string prefix = root;
  // A root of "/" keeps its single slash, since a prefix of "//" would not match "/x".
  if (prefix.back() != '/') prefix.push_back('/');
  return path.size() > prefix.size() && path.starts_with(prefix);
}

bool isObjectPathInsideCache(const std::filesystem::path &objectPath) {
  if (objectPath.empty()) return false;
  SourceManager &sources = SourceManager::instance();
  // An empty canonical path counts as outside the cache.
  const std::string object = sources.canonicalPathOf(objectPath);
  // The version's cache root, or the generics directory put in place of the
  // cache's (an interactive session's own).
  return isPathWithinRoot(object, sources.canonicalPath(settings().versionCacheRoot())) ||
         isPathWithinRoot(object, sources.canonicalPath(settings().genericsCacheDirectory()));
}

bool dropCachedObject(const std::string &objectPath) {
  if (objectPath.empty() || !isObjectPathInsideCache(objectPath)) return false;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(objectPath, error);
  if (error || !std::filesystem::is_regular_file(status)) return false;
  // A file already gone by now gives false without an error.
  const bool removed = std::filesystem::remove(objectPath, error) && !error;
  ObjectArtifactStore::invalidate(objectPath);
  clearCachedObjectCurrencyMemo();
  return removed;
}

} // namespace zolv::compiler
