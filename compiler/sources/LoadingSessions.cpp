/*
 * Tracks which sources the class loader uses on the calling thread and resets what that thread has
 * cached. A recorded use first feeds the name caches and the classpath index, then adds the
 * canonical path to the open sessions, until endLoadingSession takes a session out and returns its
 * keys. Sessions, nesting depth and caches live in the thread's ClassLoaderThreadState. The shared
 * source maps sit behind a lock, and a generation number tells a thread when its own copies of
 * them are out of date.
 */
#include "compiler/sources/LoadingSessions.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/SourcePathServices.h"

#include <algorithm>
#include <mutex>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace loading_session_detail {

// The thread's twins of the process-wide maps are emptied once the
// process-wide maps were reset.
void checkSharedSourceMapsGeneration(ClassLoaderThreadState &state) {
  // Acquire pairs with the increment in resetSharedSourceMaps, which follows the clearing, so a
  // thread that sees the new number also sees the emptied maps. With 4 seen here and 5 shared, the
  // three caches are dropped and 5 is stored; the next call returns early.
  const std::int64_t generation = sharedClassLoaderMaps().generation.load(std::memory_order_acquire);
  if (generation == state.seenSharedSourceMapsGeneration) return;
  state.classSourceMap.clear();
  state.symbolSourceMap.clear();
  state.classSourceResolutionCache.clear();
  state.seenSharedSourceMapsGeneration = generation;
}

// Clearing valid makes settingsList rebuild even if the settings version has not moved. A caller
// that still holds the old list keeps it alive through its own pointer.
void clearSettingsList(SettingsList &list) {
  list.valid = false;
  list.fingerprint.clear();
  list.items.reset();
}

} // namespace loading_session_detail

namespace lsd = loading_session_detail;

std::int64_t SourceClassLoader::beginLoadingSession() {
  ClassLoaderThreadState &state = classLoaderState();
  const std::int64_t id = state.nextLoadingSessionId++;
  state.loadingSessions.push_back(LoadingSession{id, {}});
  return id;
}

std::vector<std::string> SourceClassLoader::endLoadingSession(std::int64_t id) {
  std::vector<LoadingSession> &sessions = classLoaderState().loadingSessions;
  // An id that is unknown, already ended, or dropped by resetAllThreadCaches yields an empty
  // result, the same as a session that recorded nothing.
  const auto found = std::find_if(sessions.rbegin(), sessions.rend(),
                                  [id](const LoadingSession &session) { return session.id == id; });
  if (found == sessions.rend()) return {};
  std::vector<std::string> keys(found->keys.begin(), found->keys.end());
  // The base of a reverse iterator points one element further on, hence the step first. With
  // sessions 1, 2, 3 and found on 2, found.base() is 3 and std::next(found).base() is 2. Sessions
  // may thus end in any order.
  sessions.erase(std::next(found).base());
  return keys;
}

void SourceClassLoader::suspendSessionRecording() { ++classLoaderState().nestedLoadDepth; }

void SourceClassLoader::resumeSessionRecording() {
  std::int64_t &depth = classLoaderState().nestedLoadDepth;
  // resetAllThreadCaches may zero the depth while a nested load is still suspended. Its later
  // resume must not take the depth to -1, because recordSourceUse records only at exactly 0.
  if (depth > 0) --depth;
}

// The three notes run before the depth test, so a nested load still fills the name caches and the
// index; suspension withholds only the session keys.
void recordSourceUse(const fs::path &path) {
  const std::string key = canonicalSourcePath(path);
  if (key.empty()) return;
  noteUsedSourceClassName(path);
  noteGeneratedInstanceSource(path);
  noteDeclaredTypeSources(path);
  ClassLoaderThreadState &state = classLoaderState();
  if (state.nestedLoadDepth != 0) return;
  for (LoadingSession &session : state.loadingSessions) session.keys.insert(key);
}

void recordSourceUseString(std::string_view pathText) {
  if (!pathText.empty()) recordSourceUse(fs::path(pathText));
}

void SourceClassLoader::recordSourceUse(const std::string &pathText) { recordSourceUseString(pathText); }

void noteUsedSourceClassName(const fs::path &path) {
  if (path.extension() != ".zv") return;
  const SourceManager::StatusSnapshot status = sourceFileStatus(path);
  if (!status.exists || !status.isRegularFile) return;
  const std::string stem = path.stem().string();
  if (stem.empty()) return;
  const std::string package = sourceMetadataForPath(path)->packageName;
  const std::string qualified = package.empty() ? stem : package + "." + stem;
  LoaderMap<std::string> &names = classLoaderState().usedSourceClassNames;
  const auto [entry, inserted] = names.emplace(stem, qualified);
  // Foo.zv in package a stores "a.Foo"; a Foo.zv in package b then clears the entry to "". It
  // stays empty from there on, since no qualified name equals "".
  if (!inserted && entry->second != qualified) entry->second.clear();
}

void noteGeneratedInstanceSource(const fs::path &path) {
  const std::string stem = path.stem().string();
  if (stem.size() <= 3 || stem.find("__T_") == std::string::npos) return;
  const std::string key = canonicalSourcePath(path);
  if (key.empty()) return;
  LoaderMap<std::string> &cache = classLoaderState().instanceSourceCache;
  auto record = [&](const std::string &name) {
    auto [entry, inserted] = cache.emplace(name, key);
    if (!inserted) {
      // An unchanged source returns before the index is touched, so repeated uses cost one lookup.
      // A different source replaces the old one in both places.
      if (entry->second == key) return;
      entry->second = key;
    }
    ClasspathIndex::instance().recordResolution(concreteGenericIndexKey(), name, key, true);
  };
  record(stem);
  const std::string package = sourceMetadataForPath(path)->packageName;
  // Box__T_int in package p is recorded as "Box__T_int" and as "p.Box__T_int".
  if (!package.empty()) record(package + "." + stem);
}

void noteDeclaredTypeSources(const fs::path &path) {
  ClasspathIndex::Map declared;
  collectDeclaredTypeSources(path, declared);
  if (declared.empty()) return;
  ClassLoaderThreadState &state = classLoaderState();
  const bool generated = isGeneratedSourcePath(path);
  for (const auto &[name, key] : declared) {
    // The first source noted for a name stays in both caches, since emplace leaves an existing
    // entry alone. The index hears only of names that are new to this thread's overlay and come
    // from a generated source.
    const bool overlayAdded = state.overlayCache.emplace(name, key).second;
    state.classFileByNameCache.emplace(name, key);
    if (overlayAdded && generated) {
      ClasspathIndex::instance().recordResolution(qualifiedOverlayIndexKey(), name, key, false);
    }
  }
}

void SourceClassLoader::resetThreadCaches() {
  ClassLoaderThreadState &state = classLoaderState();
  state.classFileByNameCache.clear();
  state.overlayCache.clear();
  lsd::clearSettingsList(state.classPathRootsCache);
  lsd::clearSettingsList(state.generatedDirectoriesCache);
  state.instanceSourceCache.clear();
  state.usedSourceClassNames.clear();
  // The index keys are built from the directory lists cleared above, so they must go with them; a
  // key left behind would still spell out the former roots.
  state.indexKeyCache.clear();
  state.cachedOverlayIndexKey.clear();
  state.cachedConcreteGenericIndexKey.clear();
  state.packageIndexCache.clear();
  state.concreteGenericIndexCache.reset();
  state.referencedSourceCache.clear();
  state.tokenFollowsDotCache.clear();
  state.classFileByKeyCache.clear();
  ClasspathIndex::instance().clear();
  clearSourceCaches();
}

void SourceClassLoader::resetResolutionCaches() {
  ClassLoaderThreadState &state = classLoaderState();
  state.classFileByNameCache.clear();
  state.overlayCache.clear();
  state.referencedSourceCache.clear();
  state.tokenFollowsDotCache.clear();
  state.classFileByKeyCache.clear();
  state.objectMetadataCache.clear();
  state.sourceUnitCache.clear();
  state.classGenericParametersCache.clear();
  state.classHeaderScanCache.clear();
  state.typeHeaderLineCache.clear();
  state.generatedSourceVersionCache.clear();
  state.templateOccurrenceCache.clear();
  state.genericSignatureCache.clear();
  // This also drops open loading sessions. The directory lists and index keys are kept, as they
  // depend on settings and not on source text.
  resetAllThreadCaches();
}

void SourceClassLoader::resetAllThreadCaches() {
  ClassLoaderThreadState &state = classLoaderState();
  lsd::checkSharedSourceMapsGeneration(state);
  state.referencedSourceCache.clear();
  state.classFileByKeyCache.clear();
  state.loadedFileRootKeys.clear();
  state.ensuredClassKeys.clear();
  state.nominalTypeKeys.clear();
  state.loadingSessions.clear();
  // Ids start again at 1, so an id obtained before the reset must not be used after it: it could
  // match a newer session.
  state.nextLoadingSessionId = 1;
  state.nestedLoadDepth = 0;
}

void SourceClassLoader::resetSharedSourceMaps() {
  SharedClassLoaderMaps &shared = sharedClassLoaderMaps();
  {
    std::unique_lock lock(shared.lock);
    shared.classSourceMap.clear();
    shared.symbolSourceMap.clear();
  }
  // The number moves only after the maps are empty. Were it moved first, another thread could
  // empty its copies, refill them from the old maps and see no further change.
  shared.generation.fetch_add(1, std::memory_order_acq_rel);
  lsd::checkSharedSourceMapsGeneration(classLoaderState());
}

void SourceClassLoader::resetGenericInstanceRecords() {
  SharedClassLoaderMaps &shared = sharedClassLoaderMaps();
  {
    std::unique_lock lock(shared.lock);
    shared.genericInstanceRegistry.clear();
  }
  // Only the shared registry and the calling thread's copy are emptied. The generation does not
  // move, and its check does not cover this registry, so other threads keep their copies.
  classLoaderState().genericInstanceRegistry.clear();
}

} // namespace zolv::compiler
