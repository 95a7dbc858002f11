/*
 * Keeps the process-wide class path, finds the standard library and maps a source file to the
 * place of its cached object. Derived paths and answers are looked up in a thread's own records
 * first, then in the shared members under the mutex, and are computed only when both lack them. A
 * generation counter ties these levels together: raising it makes a thread drop its copies at the
 * next use. Methods call each other with the mutex held, so it must remain one that its holder can
 * lock again. Running initialize builds the class path anew and drops derived values if the
 * installed library root or the cache branch changed.
 */
#include "driver/Runtime.h"

#include "compiler/base/SourcePaths.h"
#include "compiler/sources/SourceManager.h"
#include "driver/CacheLocations.h"
#include "driver/ClassPath.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

// isPathWithin for two plain paths.
bool plainPathIsWithin(std::string_view path, std::string_view base) {
  // The character after the base must be a slash, so "/a/lib" contains "/a/lib/x" but not
  // "/a/library".
  return path.starts_with(base) && (path.size() == base.size() || path[base.size()] == '/');
}

// isPathWithin for two canonical keys, on their texts when both are plain.
bool keyIsWithin(const std::string &key, const std::string &base) {
  if (isPlainAbsolutePath(key) && isPlainAbsolutePath(base)) return plainPathIsWithin(key, base);
  return isPathWithin(fs::path(key), fs::path(base));
}

} // namespace

// A derived path as the thread last saw it. A fresh record has no owner and
// generation 0, so its first use always goes to the shared object.
struct Runtime::ThreadPathCopy {
  const Runtime *owner = nullptr;
  std::uint64_t generation = 0;
  std::string value;
};

// One set per thread, so reading or filling it needs no lock. The cache directory getters return
// references into these records.
struct Runtime::ThreadRecords {
  template <typename Value> struct Memo {
    const Runtime *owner = nullptr;
    std::uint64_t generation = 0;
    std::unordered_map<std::string, Value> answers;

    // Drops the answers when they belong to another object or generation.
    void adopt(const Runtime *runtime, std::uint64_t current) {
      // Must run before a lookup in answers; otherwise results from before an invalidation, or
      // from another Runtime, would be returned.
      if (owner == runtime && generation == current) return;
      owner = runtime;
      generation = current;
      answers.clear();
    }
  };

  ThreadPathCopy versionCacheRoot;
  ThreadPathCopy standardLibraryCacheDirectory;
  ThreadPathCopy applicationCacheDirectory;
  ThreadPathCopy genericsCacheDirectory;
  Memo<std::string> objectPaths;
  Memo<bool> standardLibrarySources;
};

Runtime::ThreadRecords &Runtime::threadRecords() {
  thread_local ThreadRecords records;
  return records;
}

Runtime &Runtime::getInstance() {
  // Built on the first call, and only once even if several threads arrive together.
  static Runtime instance;
  return instance;
}

// The launch directory is taken when the object is built, so a later change of the current
// directory does not affect it.
Runtime::Runtime() : launchDirectoryText(currentDirectoryOrDot().string()) {}

Runtime::~Runtime() = default;

void Runtime::createCacheDirectory(const std::filesystem::path &directory) {
  // The qualified name reaches the free function; the bare name would find this member and call it
  // again without end.
  zolv::compiler::createCacheDirectory(directory);
}

void Runtime::checkCacheDirectoryIsPrivate(const std::filesystem::path &directory) {
  zolv::compiler::checkCacheDirectoryIsPrivate(directory);
}

void Runtime::checkCacheFileIsPrivate(const std::filesystem::path &file) {
  zolv::compiler::checkCacheFileIsPrivate(file);
}

void installRuntimeSettings() { settingsSeam().install(&Runtime::getInstance()); }

// --- Start-up ------------------------------------------------------------------

void Runtime::setExecutablePath(const std::string &path) {
  std::lock_guard lock(mutex);
  if (&path == &executablePathText) return;
  executablePathText = path;
}

void Runtime::setApplicationArguments(const std::vector<std::string> &arguments) {
  std::lock_guard lock(mutex);
  if (&arguments == &applicationArgumentList) return;
  applicationArgumentList = arguments;
}

std::vector<std::string> Runtime::classPathRoots() const {
  std::lock_guard lock(mutex);
  // A copy is returned, so the caller can walk the roots without the lock while another thread
  // adds one.
  return classPathRootList;
}

std::vector<std::string> Runtime::applicationArguments() const {
  std::lock_guard lock(mutex);
  return applicationArgumentList;
}

std::string Runtime::launchDirectory() const {
  std::lock_guard lock(mutex);
  return launchDirectoryText;
}

std::string Runtime::executablePath() const {
  std::lock_guard lock(mutex);
  return executablePathText;
}

std::string Runtime::scriptPath() const {
  std::lock_guard lock(mutex);
  return scriptPathText;
}

// Rebuilds the class path in a fixed order: the library of ZOLV_HOME, the installation, the
// script's directory, the command line's roots, the environment list and the current directory.
// The order matters because a repeated root keeps its first place and the library search takes the
// first root that has the marker.
void Runtime::initialize(int argc, const char *const *argv, const char *scriptPath) {
  std::lock_guard lock(mutex);

  // The script path, absolute and lexically normal.
  const std::string scriptArgument = scriptPath == nullptr ? std::string() : std::string(scriptPath);
  const fs::path script = absoluteNormalPath(fs::path(scriptArgument));
  scriptPathText = script.string();

  // Forget the class path and the installed root.
  const std::string oldInstalledRoot = installedStandardLibraryRoot;
  classPathRootList.clear();
  // Must be empty before the detection below, which keeps a root once it is set. The old value was
  // saved above to tell later whether the library moved.
  installedStandardLibraryRoot.clear();
  clearSourceManagerCaches();

  // Class-path options before the script; the script's own arguments are not examined.
  std::vector<fs::path> extraRoots;
  for (int index = 1; argv != nullptr && index < argc; ++index) {
    if (argv[index] == nullptr) continue;
    const std::string argument = argv[index];
    // The script is recognised by its text or by its absolute path, so with /work as current
    // directory "./a.zv" also matches "/work/a.zv". Without a script, the whole command line is
    // examined.
    if (!scriptArgument.empty() &&
        (argument == scriptArgument || absoluteNormalPath(fs::path(argument)) == script)) {
      break;
    }
    if (argument != "-zp" && argument != "--zlasspath") continue;
    if (index + 1 >= argc || argv[index + 1] == nullptr) {
      throw std::runtime_error(std::string(missingPathListMessage) + argument);
    }
    // Moving the index past the value keeps the path list from being read as an option or taken
    // for the script.
    for (const std::string &part : splitPathList(argv[++index])) extraRoots.emplace_back(part);
  }

  // ZOLV_HOME's library.
  if (const char *home = std::getenv("ZOLV_HOME"); home != nullptr && *home != '\0') {
    const fs::path root = fs::path(home) / "lib";
    // The directory joins the class path whether or not it holds a library; only the marker check
    // in detectStandardLibraryRoot decides if it becomes the installed root.
    appendClassPathRoot(root);
    detectStandardLibraryRoot(root);
  }

  // The installation around the running executable.
  if (installedStandardLibraryRoot.empty()) {
    // This step runs only if ZOLV_HOME gave no library, so the installation's own library cannot
    // compete with a configured one.
    const char *program = argv != nullptr && argc > 0 ? argv[0] : nullptr;
    const fs::path installation = findInstallationRoot(resolveExecutableLocation(program));
    appendClassPathRoot(installation);
    detectStandardLibraryRoot(installation);
  }

  // The script's directory.
  if (!script.empty()) appendClassPathRoot(script.parent_path());

  // The command line's roots, in order.
  for (const fs::path &root : extraRoots) appendClassPathRoot(root);

  // ZLASSPATH, or ZOLVPATH when ZLASSPATH is not defined at all.
  const char *pathList = std::getenv("ZLASSPATH");
  // A variable that is defined but empty still counts as defined, so an empty ZLASSPATH hides
  // ZOLVPATH.
  if (pathList == nullptr) pathList = std::getenv("ZOLVPATH");
  if (pathList != nullptr) {
    for (const std::string &part : splitPathList(pathList)) appendClassPathRoot(fs::path(part));
  }

  // The current directory.
  appendClassPathRoot(currentDirectoryOrDot());

  // The version cache root, refused when the cache is not private.
  const std::string versionRoot = secureVersionCacheRoot(resolveCacheHome());

  // Throw derived values away when the root or the branch changed.
  const bool sameRoot = oldInstalledRoot == installedStandardLibraryRoot;
  // An empty value means that no branch has been stored yet, which is not a change.
  const bool sameBranch = cachedVersionCacheRoot.empty() || cachedVersionCacheRoot == versionRoot;
  if (!sameRoot || !sameBranch) invalidateDerivedValues();

  // Store the branch and the recorded root.
  cachedVersionCacheRoot = versionRoot;
  // Both stores have to follow the invalidation, which clears these two fields. If no installed
  // root was found, this leaves the discovered root empty and the next query searches for one.
  discoveredStandardLibraryRoot = installedStandardLibraryRoot;
  classPathVersionCounter.fetch_add(1, std::memory_order_acq_rel);
}

// Takes no lock itself and relies on initialize holding it. Unlike addClassPathRoot, it does not
// ask whether the directory exists.
void Runtime::appendClassPathRoot(const fs::path &root) {
  const std::string text = absoluteNormalPath(root).string();
  if (text.empty()) return;
  for (const std::string &existing : classPathRootList) {
    if (existing == text) return;
  }
  classPathRootList.push_back(text);
}

void Runtime::detectStandardLibraryRoot(const fs::path &root) {
  // The first root with the marker wins; later candidates are not even looked at.
  if (!installedStandardLibraryRoot.empty()) return;
  const fs::path absolute = absoluteNormalPath(root);
  if (absolute.empty() || !hasStandardLibraryMarker(absolute)) return;
  installedStandardLibraryRoot = absolute.string();
  discoveredStandardLibraryRoot = installedStandardLibraryRoot;
}

// Clears what was derived from the library root and the cache branch, but keeps the class path,
// the installed root and the private generics directory. Callers that already hold the mutex enter
// here too, and a caller that wants a discovered root or version root recorded must store it
// afterwards.
void Runtime::invalidateDerivedValues() {
  std::lock_guard lock(mutex);
  cachedVersionCacheRoot.clear();
  cachedStandardLibraryCacheDirectory.clear();
  cachedApplicationCacheDirectory.clear();
  cachedGenericsCacheDirectory.clear();
  discoveredStandardLibraryRoot.clear();
  standardLibraryCacheRootUsed.clear();
  standardLibrarySourceMemo.clear();
  objectPathMemo.clear();
  // Threads compare their records with this counter, so raising it retires their copies without
  // touching them. The release order pairs with the acquire loads of the readers.
  generationCounter.fetch_add(1, std::memory_order_acq_rel);
  classPathVersionCounter.fetch_add(1, std::memory_order_acq_rel);
  clearSourceManagerCaches();
}

// --- Class path and standard library ----------------------------------------------

bool Runtime::addClassPathRoot(const std::string &path) {
  // Answers true only if the list grew: an empty path, something that is not a directory and a
  // root already present all give false.
  std::lock_guard lock(mutex);
  if (path.empty()) return false;
  const fs::path root = absoluteNormalPath(fs::path(path));
  if (root.empty()) return false;
  std::error_code error;
  // The overload with an error code reports a failed check as a value, so an unreadable path gives
  // false instead of an exception.
  if (!fs::is_directory(root, error) || error) return false;
  const std::string text = root.string();
  for (const std::string &existing : classPathRootList) {
    if (existing == text) return false;
  }
  classPathRootList.push_back(text);
  // Only the class path version moves here. The generation stays, so cached directories and memo
  // answers remain in use.
  classPathVersionCounter.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

std::string Runtime::standardLibraryRoot() {
  std::lock_guard lock(mutex);
  return standardLibraryRootLocked();
}

// The caller must hold the mutex. The installed root comes before a discovered one, and only
// without both is there a search, first in class path order and then around the current directory.
// A failed search is not remembered, so the next call searches again.
std::string Runtime::standardLibraryRootLocked() {
  if (!installedStandardLibraryRoot.empty()) return installedStandardLibraryRoot;
  if (!discoveredStandardLibraryRoot.empty()) return discoveredStandardLibraryRoot;

  fs::path found;
  for (const std::string &root : classPathRootList) {
    const fs::path candidate = absoluteNormalPath(fs::path(root));
    if (hasStandardLibraryMarker(candidate)) {
      found = candidate;
      break;
    }
  }
  if (found.empty()) found = findStandardLibraryRootNear(currentDirectoryOrDot());
  if (found.empty()) return {};

  // Derived values keyed by another root must not outlive this discovery.
  const std::string text = found.string();
  // Cache directories may have been computed while no library was known, with an empty
  // standardLibraryCacheRootUsed. Finding "/opt/lib" later then differs from that empty text, and
  // the old directories are dropped.
  if ((!cachedStandardLibraryCacheDirectory.empty() || !cachedApplicationCacheDirectory.empty()) &&
      standardLibraryCacheRootUsed != text) {
    invalidateDerivedValues();
  }
  // Stored after the possible invalidation, which would otherwise wipe it.
  discoveredStandardLibraryRoot = text;
  classPathVersionCounter.fetch_add(1, std::memory_order_acq_rel);
  return discoveredStandardLibraryRoot;
}

bool Runtime::isStandardLibrarySource(const std::string &path) {
  if (path.empty()) return false;
  ThreadRecords::Memo<bool> &memo = threadRecords().standardLibrarySources;
  memo.adopt(this, generationCounter.load(std::memory_order_acquire));
  // A hit ends here without taking the mutex; false is remembered just as true is.
  if (const auto found = memo.answers.find(path); found != memo.answers.end()) return found->second;

  std::lock_guard lock(mutex);
  // Another thread may have raised the generation while this one waited for the mutex, so the memo
  // is checked again before it is filled.
  memo.adopt(this, generationCounter.load(std::memory_order_acquire));
  if (const auto shared = standardLibrarySourceMemo.find(path); shared != standardLibrarySourceMemo.end()) {
    memo.answers.emplace(path, shared->second);
    return shared->second;
  }
  return computeIsStandardLibrarySource(path);
}

// Runs with the mutex held. A source counts as library code if it lies in the root in use or,
// failing that, below some other root found above it, so a second library tree is recognised as
// well.
bool Runtime::computeIsStandardLibrarySource(const std::string &path) {
  SourceManager &sources = SourceManager::instance();
  const std::string sourceKey = path.empty() ? std::string() : sources.canonicalPath(path);
  const std::string root = standardLibraryRootLocked();
  const std::string rootKey = root.empty() ? std::string() : sources.canonicalPath(root);

  bool answer = false;
  if (!sourceKey.empty() && !rootKey.empty() && keyIsWithin(sourceKey, rootKey)) {
    answer = true;
  } else if (!sourceKey.empty() && mayLieBelowStandardLibraryRoot(sourceKey)) {
    const fs::path key(sourceKey);
    const fs::path above = findStandardLibraryRootAbove(key);
    answer = !above.empty() && isPathWithin(key, above);
  }

  // The search above may have moved the generation; record under the current one.
  ThreadRecords::Memo<bool> &memo = threadRecords().standardLibrarySources;
  // Without this, answers written after a discovery would sit under the old generation and be
  // thrown away at the next lookup.
  memo.adopt(this, generationCounter.load(std::memory_order_acquire));
  standardLibrarySourceMemo[path] = answer;
  memo.answers[path] = answer;
  if (!sourceKey.empty()) {
    // The canonical key gets the same answer, so computeObjectPathForSource, which asks with that
    // key, finds it without a new search.
    standardLibrarySourceMemo[sourceKey] = answer;
    memo.answers[sourceKey] = answer;
  }
  return answer;
}

// --- Cache locations -----------------------------------------------------------------

const std::string &Runtime::readDerivedPath(ThreadPathCopy &copy, std::string Runtime::*field,
                                            std::string (Runtime::*compute)()) {
  // The record belongs to this thread, so the unlocked path needs just the atomic load. The
  // returned reference points into the record, and its text can change when the same thread calls
  // again after an invalidation.
  if (copy.owner == this && copy.generation == generationCounter.load(std::memory_order_acquire)) {
    return copy.value;
  }
  std::lock_guard lock(mutex);
  // An empty field means not yet computed.
  if ((this->*field).empty()) {
    std::string value = (this->*compute)();
    // Assigned only after the computation has finished, because finding the library root inside it
    // can clear this very field.
    this->*field = std::move(value);
  }
  copy.owner = this;
  // Read after the computation, which may have raised the counter; a number taken earlier would
  // make the fresh copy look stale. The mutex is still held, so the number and the value belong
  // together.
  copy.generation = generationCounter.load(std::memory_order_acquire);
  copy.value = this->*field;
  return copy.value;
}

const std::string &Runtime::versionCacheRoot() {
  return readDerivedPath(threadRecords().versionCacheRoot, &Runtime::cachedVersionCacheRoot,
                         &Runtime::computeVersionCacheRoot);
}

const std::string &Runtime::applicationCacheDirectory() {
  return readDerivedPath(threadRecords().applicationCacheDirectory, &Runtime::cachedApplicationCacheDirectory,
                         &Runtime::computeApplicationCacheDirectory);
}

const std::string &Runtime::genericsCacheDirectory() {
  return readDerivedPath(threadRecords().genericsCacheDirectory, &Runtime::cachedGenericsCacheDirectory,
                         &Runtime::computeGenericsCacheDirectory);
}

const std::string &Runtime::standardLibraryCacheDirectory() {
  return readDerivedPath(threadRecords().standardLibraryCacheDirectory,
                         &Runtime::cachedStandardLibraryCacheDirectory,
                         &Runtime::computeStandardLibraryCacheDirectory);
}

// By value, so the result does not change when the thread's record is refreshed.
std::string Runtime::copyStandardLibraryCacheDirectory() { return standardLibraryCacheDirectory(); }

std::string Runtime::computeVersionCacheRoot() { return secureVersionCacheRoot(resolveCacheHome()); }

// One branch per standard-library root, as the library cache has: an
// application object records and loads the library units (and their
// generic instances) of the library it was compiled against, so a tree or
// installation at another path must neither reuse it nor overwrite it.
std::string Runtime::computeApplicationCacheDirectory() {
  // The root is settled before any cache path is read, since discovering it may clear the cached
  // ones.
  const std::string root = standardLibraryRootLocked();
  fs::path directory = fs::path(versionCacheRoot()) / applicationCacheDirectoryName;
  if (!root.empty()) directory /= standardLibraryRootKey(root);
  // Recorded so that standardLibraryRootLocked can tell whether a root found later fits the
  // directories already cached.
  standardLibraryCacheRootUsed = root;
  return directory.lexically_normal().string();
}

std::string Runtime::computeGenericsCacheDirectory() {
  // A private directory replaces the default entirely; otherwise instances go below the
  // application's cache directory.
  if (!privateGenericsDirectory.empty()) return privateGenericsDirectory;
  return (fs::path(applicationCacheDirectory()) / genericsCacheDirectoryName).lexically_normal().string();
}

// An empty argument turns the private directory off. A path that cannot be made absolute gives
// false before any member is changed.
bool Runtime::setPrivateGenericsDirectory(const std::string &directory) {
  std::lock_guard lock(mutex);
  const std::string text = directory.empty() ? std::string() : absoluteNormalPath(fs::path(directory)).string();
  if (!directory.empty() && text.empty()) return false;
  privateGenericsDirectory = text;
  cachedGenericsCacheDirectory.clear();
  // Object paths depend on this directory, because sources inside it keep their objects beside
  // them.
  objectPathMemo.clear();
  // Threads drop their other copies as well, but can refill those from shared members that were
  // not cleared.
  generationCounter.fetch_add(1, std::memory_order_acq_rel);
  classPathVersionCounter.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

std::string Runtime::computeStandardLibraryCacheDirectory() {
  const std::string root = standardLibraryRootLocked();
  const fs::path directory =
      fs::path(versionCacheRoot()) / standardLibraryCacheDirectoryName / standardLibraryRootKey(root);
  standardLibraryCacheRootUsed = root;
  return directory.lexically_normal().string();
}

std::string Runtime::objectPathForSource(const std::string &sourcePath) {
  if (sourcePath.empty()) return {};
  ThreadRecords::Memo<std::string> &memo = threadRecords().objectPaths;
  memo.adopt(this, generationCounter.load(std::memory_order_acquire));
  if (const auto found = memo.answers.find(sourcePath); found != memo.answers.end()) return found->second;

  std::lock_guard lock(mutex);
  memo.adopt(this, generationCounter.load(std::memory_order_acquire));
  if (const auto shared = objectPathMemo.find(sourcePath); shared != objectPathMemo.end()) {
    memo.answers.emplace(sourcePath, shared->second);
    return shared->second;
  }
  // Empty results are remembered too, so a source that gets no object is not worked out again
  // within the same generation.
  return rememberObjectPath(sourcePath, computeObjectPathForSource(sourcePath));
}

namespace {

// objectPathWithExtension on a plain path's text: the last element's
// extension (from its last "." unless that is its first character) replaced.
std::string withObjectExtension(std::string_view path) {
  // Without a slash, rfind gives npos and adding 1 wraps to 0, the start of the text.
  const std::size_t nameStart = path.rfind('/') + 1;
  const std::size_t dot = path.rfind('.');
  // For "/a/b.zv" the name starts at 3 and the dot is at 4, so "/a/b" is kept. In "/a/.zv" both
  // are 3, and in "/a.b/c" the dot comes before the name; the whole path is kept in both cases.
  const std::size_t end = dot != std::string_view::npos && dot > nameStart ? dot : path.size();
  std::string object;
  object.reserve(end + objectFileExtension.size());
  object.append(path.substr(0, end));
  object.append(objectFileExtension);
  return object;
}

// The same as isEvalUnitPath for a plain path's text.
bool isEvalUnitName(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (name == "zolv_eval.zv") return true;
  // The underscore after "eval" is required: "zolv_eval_3.zv" matches, "zolv_evaluate.zv" does
  // not.
  return name.starts_with("zolv_eval_") && name.ends_with(".zv");
}

} // namespace

// Expects the mutex to be held. The tests run from the special to the general: inside the cache,
// inside the private generics directory, evaluation unit, library source, anything else. The first
// two must precede the evaluation unit test, or generated sources whose names begin like such a
// unit would get no object.
std::string Runtime::computeObjectPathForSource(const std::string &sourcePath) {
  // The canonical key; none means no object.
  std::string keyText = sourcePath.empty() ? std::string() : SourceManager::instance().canonicalPath(sourcePath);
  if (keyText.empty()) return {};

  // Plain keys (every key of an absolute source path is one) and a plain
  // cache root take the same steps on the texts, without path objects.
  if (const std::string &versionRootText = versionCacheRoot();
      isPlainAbsolutePath(keyText) && isPlainAbsolutePath(versionRootText)) {
    // A source generated inside the cache keeps its object beside it, also
    // the instance of a generic class an evaluation unit declares, whose
    // name begins with the unit's; evaluation units themselves are never
    // cached.
    if (plainPathIsWithin(keyText, versionRootText)) return withObjectExtension(keyText);
    // So does one in the private generics directory.
    if (!privateGenericsDirectory.empty() && isPlainAbsolutePath(privateGenericsDirectory) &&
        plainPathIsWithin(keyText, privateGenericsDirectory)) {
      return withObjectExtension(keyText);
    }
    if (isEvalUnitName(keyText)) return {};
    // Library sources leave the text route here, because their place depends on a path relative to
    // their root, worked out below.
    if (!isStandardLibrarySource(keyText)) {
      const std::string &applicationText = applicationCacheDirectory();
      if (isPlainAbsolutePath(applicationText)) {
        std::string mirrored;
        mirrored.reserve(applicationText.size() + mirroredRootDirectoryName.size() + keyText.size() + 1);
        // The key starts with a slash, so it follows the directory name directly: "/w/x.zv" ends
        // up as "/w/x" plus the object extension below the mirror directory.
        mirrored.append(applicationText).append("/").append(mirroredRootDirectoryName).append(keyText);
        return withObjectExtension(mirrored);
      }
    }
  }
  // The text is moved away here; from now on only the path object may be used. Library sources and
  // paths that are not plain arrive at this point.
  const fs::path key(std::move(keyText));

  // A source generated inside the cache keeps its object beside it (see
  // above); evaluation units are never cached.
  const fs::path versionRoot = absoluteNormalPath(fs::path(versionCacheRoot()));
  if (isPathWithin(key, versionRoot)) return objectPathWithExtension(key).string();
  if (!privateGenericsDirectory.empty() && isPathWithin(key, fs::path(privateGenericsDirectory))) {
    return objectPathWithExtension(key).string();
  }
  if (isEvalUnitPath(key)) return {};

  // Standard-library sources, by their path relative to the root actually used.
  if (isStandardLibrarySource(key.string())) {
    const std::string configuredRoot = standardLibraryRootLocked();
    // Brought to canonical form like the source key, since the two are compared element by
    // element.
    fs::path base = configuredRoot.empty() ? fs::path() : canonicalSourceKey(fs::path(configuredRoot));
    fs::path cacheDirectory = fs::path(standardLibraryCacheDirectory());
    // The source may belong to a library tree other than the one in use. Its objects then go to
    // the cache branch of that tree, so two trees do not overwrite each other's objects.
    if (base.empty() || !isPathWithin(key, base)) {
      const fs::path above = findStandardLibraryRootAbove(key);
      if (!above.empty() && isPathWithin(key, above)) {
        base = above;
        cacheDirectory = fs::path(versionCacheRoot()) / standardLibraryCacheDirectoryName /
                         standardLibraryRootKey(above.string());
      }
    }
    fs::path relative = lexicallyRelativeLongPathAware(key, base);
    const std::string relativeText = relative.string();
    // A relative path that is empty, "." or begins with ".." would not name a place inside the
    // cache directory, so the bare file name is used instead.
    if (relativeText.empty() || relativeText == "." || relativeText.starts_with("..")) relative = key.filename();
    return objectPathWithExtension(cacheDirectory / relative).lexically_normal().string();
  }

  // Every other source, mirrored by its absolute path.
  const fs::path mirrored = fs::path(applicationCacheDirectory()) / cachePathKeyForSource(key);
  return objectPathWithExtension(mirrored).lexically_normal().string();
}

std::string Runtime::rememberObjectPath(const std::string &sourcePath, const std::string &objectPath) {
  std::lock_guard lock(mutex);
  ThreadRecords::Memo<std::string> &memo = threadRecords().objectPaths;
  // Computing the path may have discovered a library root and raised the generation, so the
  // thread's memo is brought up to date before the result goes in.
  memo.adopt(this, generationCounter.load(std::memory_order_acquire));
  objectPathMemo[sourcePath] = objectPath;
  memo.answers[sourcePath] = objectPath;
  return objectPath;
}

} // namespace zolv::compiler
