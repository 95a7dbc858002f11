#include "compiler/jit/CachedObjectCurrency.h"

#include "compiler/base/Settings.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/jit/ArtifactManifest.h"
#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/CompilerCacheCheck.h"
#include "compiler/jit/DependencySources.h"
#include "compiler/jit/GenericUnits.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/sources/GenericMethodBundleReader.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "platform/FileSystem.h"

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace cached_object_currency_detail {

struct MemoEntry {
  std::int64_t sourceTime;
  std::int64_t objectTime;
  bool sourcePresent;
  bool objectPresent;
  bool stale;
  std::uint64_t sourceSize;
};

// Process-wide; the mutex guards both containers and is held only for
// lookups and stores, never while files are read.
struct CurrencyState {
  std::mutex mutex;
  std::unordered_map<std::string, MemoEntry> memo;
  std::unordered_set<std::string> freshObjects;
};

CurrencyState &currencyState() {
  static CurrencyState state;
  return state;
}

struct FileFacts {
  bool present = false;
  std::int64_t time = std::numeric_limits<std::int64_t>::min();
  std::uint64_t size = 0;
};

FileFacts fileFacts(std::string_view path) {
  FileFacts facts;
  if (path.empty()) return facts;
  SourceManager &sources = SourceManager::instance();
  const SourceManager::StatusSnapshot status = sources.status(path);
  if (!status.exists || !status.isRegularFile) return facts;
  std::int64_t time = 0;
  if (!sources.lastWriteTime(path, time)) return facts;
  facts.present = true;
  facts.time = time;
  facts.size = status.size;
  return facts;
}

FileFacts fileFacts(const fs::path &path) { return fileFacts(std::string_view(path.native())); }

// isExistingRegularFile for a key held as text: no path object is built.
bool isRegularFileKey(SourceManager &sources, std::string_view key) {
  if (key.empty()) return false;
  const SourceManager::StatusSnapshot status = sources.status(key);
  return status.exists && status.isRegularFile;
}

// objectPathForSourcePath for a key held as text.
std::string objectPathOfKey(std::string_view key) {
  return key.empty() ? std::string() : settings().objectPathForSource(std::string(key));
}

bool sameFacts(const MemoEntry &entry, const CachedObjectCurrency &facts, std::uint64_t sourceSize) {
  return entry.sourceSize == sourceSize && entry.sourcePresent == facts.sourcePresent && entry.objectPresent == facts.objectPresent &&
         entry.sourceTime == facts.sourceTime && entry.objectTime == facts.objectTime;
}

MemoEntry entryOf(const CachedObjectCurrency &facts, bool stale, std::uint64_t sourceSize) {
  return {facts.sourceTime, facts.objectTime, facts.sourcePresent, facts.objectPresent, stale, sourceSize};
}

// The first instant this process looked at a transient instance's object;
// objects older than it were built by an earlier process.
std::int64_t processReferenceInstant() {
  static const std::int64_t instant = platform::currentFileTime();
  return instant;
}

// An object tells about itself through its manifest or its marker symbols;
// bytes that are no object, or an object with neither, tell nothing.
bool hasInspectionData(const ObjectArtifactStore::InspectionData *inspection) {
  if (inspection == nullptr || !inspection->isObjectFile) return false;
  if (inspection->hasManifest) return true;
  return !inspection->dependencies.empty() || !inspection->jitDependencies.empty() ||
         !inspection->jitRequiredDependencies.empty() || !inspection->jitInitDependencies.empty() ||
         !inspection->apiHash.empty() || !inspection->logLevel.empty() || !inspection->dependencyApiHashes.empty();
}

// The object records the time, size and content hash of the source it was
// compiled from; a source of another time or size (an older copy put back,
// other contents written under an old time), or of the same time and size
// with other bytes, is not the one the object stands for. The hash is read
// only when time and size agree, as they do on every warm run. The library's
// units are rebuilt with the library as a whole; the sources this compiler
// generates into its cache are only ever replaced by a new file (a new
// time), so their bytes are not read. An object without the records is
// judged by what it has (the times alone, or time and size), and a source
// that cannot be read by its time and size.
bool isSourceOtherThanCompiled(const std::string &sourceKey, const fs::path &objectPath, const FileFacts &source) {
  if (isStandardLibraryUnitSource(sourceKey)) return false;
  const auto inspection = inspectObjectArtifact(objectPath.string());
  if (inspection == nullptr || !inspection->sourceFactsKnown) return false;
  if (inspection->sourceWriteTime != source.time || inspection->sourceSize != source.size) return true;
  if (inspection->sourceContentHash.empty() || isCacheGeneratedSource(sourceKey)) return false;
  const std::string current = cachedSourceContentHash(sourceKey);
  return !current.empty() && current != inspection->sourceContentHash;
}

} // namespace cached_object_currency_detail

namespace cocd = cached_object_currency_detail;

CachedObjectCurrency isCachedObjectStale(const fs::path &sourcePath, const fs::path &objectPath, bool forceRebuild) {
  // The file facts.
  CachedObjectCurrency result;
  const cocd::FileFacts source = cocd::fileFacts(sourcePath);
  const cocd::FileFacts object = cocd::fileFacts(objectPath);
  result.sourcePresent = source.present;
  result.sourceTime = source.present ? comparableWriteTime(source.time) : source.time;
  result.objectPresent = object.present;
  result.objectTime = object.time;
  // Rules that bypass the memo.
  if (forceRebuild) return result;
  if (result.objectPresent && isGenericMethodBundleFile(sourcePath) &&
      isGenericMethodBundleStale(sourcePath, objectPath)) {
    return result;
  }
  if (isTransientGenericInstanceObjectStale(sourcePath, objectPath)) return result;
  // The memo and this process's fresh objects.
  const std::string key = SourceManager::instance().canonicalPathOf(sourcePath);
  if (!key.empty()) {
    cocd::CurrencyState &state = cocd::currencyState();
    const std::lock_guard lock(state.mutex);
    const auto found = state.memo.find(key);
    if (found != state.memo.end() && cocd::sameFacts(found->second, result, source.size)) {
      result.stale = found->second.stale;
      return result;
    }
    if (state.freshObjects.contains(key) && result.objectPresent &&
        (!result.sourcePresent || result.objectTime >= result.sourceTime)) {
      result.stale = false;
      state.memo[key] = cocd::entryOf(result, false, source.size);
      return result;
    }
  }
  // The decision from the files.
  bool stale;
  if (!result.objectPresent) {
    stale = true;
  } else if (!result.sourcePresent) {
    stale = false;
  } else if (result.objectTime < result.sourceTime ||
             cocd::isSourceOtherThanCompiled(sourcePath.string(), objectPath, source)) {
    stale = true;
  } else {
    stale = isLogLevelMismatch(sourcePath, objectPath) || haveDependenciesChanged(objectPath) ||
            hasClassPathNameMoved(objectPath);
  }
  result.stale = stale;
  // Remembered.
  if (!key.empty()) {
    cocd::CurrencyState &state = cocd::currencyState();
    const std::lock_guard lock(state.mutex);
    state.memo[key] = cocd::entryOf(result, stale, source.size);
  }
  return result;
}

bool isTransientGenericInstanceObjectStale(const fs::path &sourcePath, const fs::path &objectPath) {
  if (!isTransientUnitPath(readCallerSourceUnitDirective(sourcePath))) return false;
  const cocd::FileFacts object = cocd::fileFacts(objectPath);
  if (!object.present) return true;
  return object.time < cocd::processReferenceInstant();
}

bool isLogLevelMismatch(const fs::path &sourcePath, const fs::path &objectPath) {
  const auto inspection = inspectObjectArtifact(objectPath.string());
  const std::string level = inspection ? inspection->logLevel : std::string();
  const std::string current = currentLogLevelName();
  if (level == "neutral") return false;
  if (!level.empty()) return level != current;
  if (current == "dynamic") return false;
  const auto contents = SourceManager::instance().readContentsAtPath(sourcePath);
  if (!contents) return false;
  static constexpr std::array<std::string_view, 6> loggingCalls = {".trace", ".debug",   ".info",
                                                                   ".warning", ".error", ".fatal"};
  for (const std::string_view call : loggingCalls) {
    if (contents->text.find(call) != std::string::npos) return true;
  }
  return false;
}

bool haveDependenciesChanged(const fs::path &objectPath) {
  // The object and its inspection.
  const cocd::FileFacts object = cocd::fileFacts(objectPath);
  if (!object.present) return true;
  const auto inspection = inspectObjectArtifact(objectPath.string());
  if (!cocd::hasInspectionData(inspection.get())) return true;
  SourceManager &sources = SourceManager::instance();
  // Every JIT dependency still exists, as a source or as an object. A
  //    generic method bundle that no longer reads as one is a miss: the unit
  //    compiles again and writes its bundle anew.
  //    A dependency recorded in another cache's library cache (a seeded
  //    object's) is its namesake in this one.
  const auto currentKey = [&sources](const std::string &path) {
    std::string key = sources.canonicalPath(path);
    if (cocd::isRegularFileKey(sources, key)) return key;
    std::string relocated = relocatedLibraryCacheSourcePath(path);
    return relocated.empty() ? key : relocated;
  };
  // The interactive loop's unit has no file: its text only grows, and what
  // an object took from it (a session class) is never declared again.
  for (const std::string &path : inspection->jitDependencies) {
    if (isReplUnitPath(path)) continue;
    const std::string key = currentKey(path);
    if (hasGenericMethodBundleName(key) && cocd::isRegularFileKey(sources, key) && !isGenericMethodBundleFile(key))
      return true;
    if (cocd::isRegularFileKey(sources, key)) continue;
    if (!key.empty() && cocd::isRegularFileKey(sources, cocd::objectPathOfKey(key))) continue;
    return true;
  }
  // Every compile dependency is unchanged, by times or by its API hash.
  for (const std::string &path : inspection->dependencies) {
    if (isReplUnitPath(path)) continue;
    const std::string recordedKey = sources.canonicalPath(path);
    const std::string key = currentKey(path);
    const std::string dependencyObject = cocd::objectPathOfKey(key);
    const cocd::FileFacts built = cocd::fileFacts(std::string_view(dependencyObject));
    if (!cocd::isRegularFileKey(sources, key)) {
      if (!built.present || built.time > object.time) return true;
      continue;
    }
    const cocd::FileFacts dependencySource = cocd::fileFacts(std::string_view(key));
    if (!dependencySource.present) return true;
    const std::int64_t sourceTime = comparableWriteTime(dependencySource.time);
    // A dependency whose object was compiled from other contents than its
    // source holds now (put back older, or rewritten under the same time
    // and size) is judged by the declarations of the source itself.
    const bool rewritten =
        built.present && cocd::isSourceOtherThanCompiled(key, dependencyObject, dependencySource);
    if (built.present && built.time >= sourceTime && built.time <= object.time && !rewritten) continue;
    const auto recorded = inspection->dependencyApiHashes.find(recordedKey);
    const std::string recordedHash = recorded == inspection->dependencyApiHashes.end() ? "" : recorded->second;
    const std::string currentHash =
        rewritten ? cachedSourceApiHash(key) : dependencyApiHash(key, dependencyObject);
    if (!recordedHash.empty() && !currentHash.empty()) {
      if (recordedHash != currentHash) return true;
      continue;
    }
    if (rewritten || sourceTime > object.time) return true;
  }
  return false;
}

// A dependency found on the class path must be what its name finds now: the
// file of that name in the first class-path directory that holds one (the
// script's own directory among them). Another file, or none (the directory
// left the class path), makes the object stale.
bool hasClassPathNameMoved(const fs::path &objectPath) {
  const auto inspection = inspectObjectArtifact(objectPath.string());
  if (inspection == nullptr || inspection->classPathDependencies.empty()) return false;
  SourceManager &sources = SourceManager::instance();
  const std::vector<std::string> roots = canonicalClassPathRoots();
  const auto found = [&sources](const std::string &candidate) {
    return cocd::isRegularFileKey(sources, candidate) ? sources.canonicalPath(candidate) : std::string();
  };
  for (const auto &[dependency, recordedRoot] : inspection->classPathDependencies) {
    // The interactive loop's unit is named as if it stood in the working
    // folder, but it has no file there: no name of the class path finds it,
    // and what an object took from it (a session class) never moves.
    if (isReplUnitPath(dependency)) continue;
    if (!isPathWithinRoot(dependency, recordedRoot) || dependency == recordedRoot) continue;
    const std::string relative =
        dependency.substr(recordedRoot.back() == '/' ? recordedRoot.size() : recordedRoot.size() + 1);
    std::string first;
    for (const std::string &root : roots) {
      first = found(root + "/" + relative);
      if (!first.empty()) break;
    }
    if (first != dependency) return true;
  }
  return false;
}

bool hasCurrentCachedObject(const std::string &sourcePath) {
  ensureCompilerCacheAbi();
  const std::string key = SourceManager::instance().canonicalPath(sourcePath);
  if (key.empty()) return false;
  const CachedObjectCurrency currency = isCachedObjectStale(key, objectPathForSourcePath(key), false);
  return currency.objectPresent && !currency.stale;
}

void recordFreshObject(const fs::path &sourcePath, const fs::path &objectPath) {
  const std::string key = SourceManager::instance().canonicalPathOf(sourcePath);
  if (key.empty()) return;
  const cocd::FileFacts source = cocd::fileFacts(sourcePath);
  const cocd::FileFacts object = cocd::fileFacts(objectPath);
  cocd::CurrencyState &state = cocd::currencyState();
  const std::lock_guard lock(state.mutex);
  // Units decided before this object changed may depend on it: their
  // answers, and the shortcut of their own fresh objects, no longer hold.
  state.memo.clear();
  state.freshObjects.clear();
  state.freshObjects.insert(key);
  state.memo[key] = {source.time, object.time, source.present, object.present, false, source.size};
}

void clearCachedObjectCurrencyMemo() {
  cocd::CurrencyState &state = cocd::currencyState();
  const std::lock_guard lock(state.mutex);
  state.memo.clear();
  state.freshObjects.clear();
}

} // namespace zolv::compiler
