/*
 * Keeps the table from class names to their registered canonical source paths, once per thread and
 * once shared between threads. Registration writes both copies; a lookup reads the thread's own
 * without a lock and turns to the shared one, under its lock, only on a miss.
 */
#include "compiler/sources/ClassSourceMaps.h"

#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/SourcePathServices.h"

#include <algorithm>
#include <mutex>

namespace zolv::compiler {

// Package "a.b" with class "C" gives "a_b_C". An empty class name gives an empty key, which
// registration refuses.
std::string classSourceKey(std::string_view package, std::string_view className) {
  if (className.empty()) return {};
  std::string key;
  if (!package.empty()) key.append(package).push_back('_');
  key.append(className);
  std::replace(key.begin(), key.end(), '.', '_');
  return key;
}

void registerClassSourcePath(std::string_view package, std::string_view className, std::string_view path) {
  const std::string key = classSourceKey(package, className);
  const std::string canonical = canonicalSourcePathString(path);
  if (key.empty() || canonical.empty()) return;
  ClassLoaderThreadState &state = classLoaderState();
  state.classSourceMap[key] = canonical;
  SharedClassLoaderMaps &shared = sharedClassLoaderMaps();
  {
    std::unique_lock lock(shared.lock);
    shared.classSourceMap[key] = canonical;
  }
  // Resolutions cached by this thread may predate the new entry, so they are dropped.
  state.classSourceResolutionCache.clear();
}

std::string registeredClassSourcePath(std::string_view key) {
  const ClassLoaderThreadState &state = classLoaderState();
  if (const auto found = state.classSourceMap.find(key); found != state.classSourceMap.end()) return found->second;
  return sharedRegisteredClassSourcePath(key);
}

std::string sharedRegisteredClassSourcePath(std::string_view key) {
  SharedClassLoaderMaps &shared = sharedClassLoaderMaps();
  // Readers may overlap, but not with a registration. The path is returned as a copy made while
  // the lock is held.
  std::shared_lock lock(shared.lock);
  const auto found = shared.classSourceMap.find(key);
  return found == shared.classSourceMap.end() ? std::string() : found->second;
}

std::string registeredSourceOfClass(std::string_view name) {
  if (name.empty()) return {};
  const std::size_t dot = name.rfind('.');
  const std::string_view package = dot == std::string_view::npos ? std::string_view() : name.substr(0, dot);
  const std::string_view simple = dot == std::string_view::npos ? name : name.substr(dot + 1);
  return registeredClassSourcePath(classSourceKey(package, simple));
}

} // namespace zolv::compiler
