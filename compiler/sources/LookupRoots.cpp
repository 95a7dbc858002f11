/*
 * Works out which directories are searched for sources and maps type names to the files that
 * declare them. Settings give two directory lists, one for the class path and one for generated
 * sources; the lists form the text keys under which ClasspathIndex holds its maps, and the scans
 * here build those maps when asked. Lists, keys and map pointers are also cached per thread, so
 * after a change of roots resetThreadCaches has to run before keys and maps follow. Declarations
 * are read through SourceManager's metadata.
 */
#include "compiler/sources/LookupRoots.h"

#include "compiler/base/SourcePaths.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/SourceDeclarationReader.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/TypeNameParts.h"
#include "compiler/base/Settings.h"

#include <algorithm>
#include <system_error>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace lookup_root_detail {

// Rebuilds the list when the Runtime's settings moved and its fingerprint changed.
DirectoryList settingsList(SettingsList &cache, bool withClassPath) {
  Settings &runtime = settings();
  const std::uint64_t version = runtime.classPathVersion();
  // The usual path: while the settings version stands still, no strings are built.
  if (cache.valid && cache.settingsVersion == version) return cache.items;
  // The fingerprint of the current values.
  std::vector<std::string> entries;
  if (withClassPath) entries = runtime.classPathRoots();
  std::string fingerprint;
  // The newline keeps entries apart: "ab", "c" and "a", "bc" would otherwise give the same
  // fingerprint.
  for (const std::string &entry : entries) fingerprint.append(entry).push_back('\n');
  std::vector<std::string> directories;
  if (withClassPath) directories.push_back(runtime.standardLibraryRoot());
  directories.push_back(runtime.standardLibraryCacheDirectory());
  directories.push_back(runtime.genericsCacheDirectory());
  for (const std::string &directory : directories) fingerprint.append(directory).push_back('\n');
  // Unchanged, or built anew.
  cache.settingsVersion = version;
  // The version moved but the directories did not, so the same list object is kept. The version
  // was stored just before, which lets the next call take the early return.
  if (cache.valid && cache.fingerprint == fingerprint) return cache.items;
  entries.insert(entries.end(), directories.begin(), directories.end());
  auto items = std::make_shared<std::vector<std::string>>();
  LoaderSet seen;
  for (std::string &entry : entries) {
    // The first occurrence keeps its place, and that order is the search order. Roots "src" and
    // "lib" with library root "lib" and caches "c1" and "c2" give src, lib, c1, c2.
    if (entry.empty() || !seen.insert(entry).second) continue;
    items->push_back(std::move(entry));
  }
  cache.items = std::move(items);
  cache.fingerprint = std::move(fingerprint);
  cache.valid = true;
  return cache.items;
}

// The names of a directory's entries in byte order (unreadable entries skipped).
std::vector<fs::path> sortedEntries(const fs::path &directory, bool recursive) {
  std::vector<fs::path> entries;
  std::error_code error;
  const auto options = fs::directory_options::skip_permission_denied;
  if (recursive) {
    // Errors land in the error code instead of being thrown. One that occurs midway ends the walk,
    // and the entries gathered so far are still returned.
    for (fs::recursive_directory_iterator it(directory, options, error), end; !error && it != end; it.increment(error)) {
      entries.push_back(it->path());
    }
  } else {
    for (fs::directory_iterator it(directory, options, error), end; !error && it != end; it.increment(error)) {
      entries.push_back(it->path());
    }
  }
  // Directory iteration has no specified order. Sorting makes the scans repeatable where two files
  // declare the same name and the position decides which one is kept.
  std::sort(entries.begin(), entries.end(),
            [](const fs::path &a, const fs::path &b) { return a.native() < b.native(); });
  return entries;
}

bool isSourceFileEntry(const fs::path &path) { return path.extension() == ".zv" && isExistingRegularFile(path); }

} // namespace lookup_root_detail

namespace lrd = lookup_root_detail;

DirectoryList classPathRoots() { return lrd::settingsList(classLoaderState().classPathRootsCache, true); }

DirectoryList generatedGenericsDirectories() {
  return lrd::settingsList(classLoaderState().generatedDirectoriesCache, false);
}

const std::string &classpathIndexKey(std::string_view label) {
  LoaderMap<std::string> &keys = classLoaderState().indexKeyCache;
  if (const auto found = keys.find(label); found != keys.end()) return found->second;
  std::string key(label);
  key.push_back('\n');
  // The roots are part of the key, so maps built for different class paths never mix. Label
  // "relative-sources" with roots /a and /b gives "relative-sources", "/a" and "/b", each followed
  // by a newline. The returned reference must not be held across resetThreadCaches, which clears
  // this map.
  for (const std::string &root : *classPathRoots()) key.append(canonicalSourcePathString(root)).push_back('\n');
  return keys.emplace(std::string(label), std::move(key)).first->second;
}

const std::string &qualifiedPackageIndexKey(std::string_view package) {
  return classpathIndexKey("qualified-package:" + std::string(package));
}

const std::string &qualifiedOverlayIndexKey() {
  std::string &key = classLoaderState().cachedOverlayIndexKey;
  // Empty means not built yet; a finished key cannot be empty, as it starts with its label.
  if (key.empty()) key = classpathIndexKey("qualified-overlay");
  return key;
}

const std::string &concreteGenericIndexKey() {
  std::string &key = classLoaderState().cachedConcreteGenericIndexKey;
  if (key.empty()) {
    key = "concrete-generics\n";
    // Only the generated directories enter this key, so a change to the class path roots alone
    // leaves it the same.
    for (const std::string &directory : *generatedGenericsDirectories()) {
      key.append(canonicalSourcePathString(directory)).push_back('\n');
    }
  }
  return key;
}

std::shared_ptr<const ClasspathIndex::Map> qualifiedPackageSourceIndex(const std::string &package) {
  auto &cache = classLoaderState().packageIndexCache;
  if (const auto found = cache.find(package); found != cache.end()) return found->second;
  // The thread's own cache is asked first, then ClasspathIndex, and the directories are scanned
  // only if that has no map either. The result is cached even when the package has no sources,
  // which spares this thread a second lookup.
  auto map = ClasspathIndex::instance().getOrBuild(qualifiedPackageIndexKey(package),
                                                   [&package] { return scanQualifiedPackage(package); });
  cache.emplace(package, map);
  return map;
}

std::shared_ptr<const ClasspathIndex::Map> concreteGenericSourceIndex() {
  auto &cache = classLoaderState().concreteGenericIndexCache;
  if (!cache) cache = ClasspathIndex::instance().getOrBuild(concreteGenericIndexKey(), buildConcreteGenericIndex);
  return cache;
}

ClasspathIndex::Map scanQualifiedPackage(const std::string &package) {
  ClasspathIndex::Map map;
  std::string packagePath = package;
  std::replace(packagePath.begin(), packagePath.end(), '.', '/');
  Settings &runtime = settings();
  const std::string libraryCache = runtime.standardLibraryCacheDirectory();
  const std::string genericsCache = runtime.genericsCacheDirectory();
  // Roots are visited in search order and collectDeclaredTypeSources keeps the first file for a
  // name, so an earlier root hides a later one.
  for (const std::string &root : *classPathRoots()) {
    // Generated sources are never indexed here.
    if (isSourcePathWithinString(root, libraryCache) || isSourcePathWithinString(root, genericsCache)) continue;
    const fs::path directory = fs::path(root) / packagePath;
    if (!sourceFileStatus(directory).isDirectory) continue;
    // Not recursive, because subdirectories belong to other packages. The directory only selects
    // the files; the names entered come from the package each file declares.
    for (const fs::path &file : lrd::sortedEntries(directory, false)) {
      if (lrd::isSourceFileEntry(file)) collectDeclaredTypeSources(file, map);
    }
  }
  return map;
}

ClasspathIndex::Map buildConcreteGenericIndex() {
  ClasspathIndex::Map map;
  for (const std::string &directoryText : *generatedGenericsDirectories()) {
    const fs::path directory(directoryText);
    if (!sourceFileStatus(directory).isDirectory) continue;
    for (const fs::path &file : lrd::sortedEntries(directory, true)) {
      const std::string stem = file.stem().string();
      if (stem.find("__T_") == std::string::npos || !lrd::isSourceFileEntry(file)) continue;
      const std::string key = canonicalSourcePath(file);
      // Assignment replaces, so when two packages hold the same stem the bare name leads to the
      // file visited last. The qualified name below keeps them apart.
      map[stem] = key;
      const fs::path relativeDirectory = lexicallyRelativeLongPathAware(file, directory).parent_path();
      // A file lying directly in the generated directory has no package part and is known by its
      // stem alone.
      if (relativeDirectory.empty() || relativeDirectory == ".") continue;
      std::string package = relativeDirectory.generic_string();
      std::replace(package.begin(), package.end(), '/', '.');
      // The package comes from the directories, not from the file's declaration: p/q/Box__T_int.zv
      // is entered as "Box__T_int" and "p.q.Box__T_int".
      map[package + "." + stem] = key;
    }
  }
  return map;
}

void recordRelativeSource(const fs::path &path) {
  if (path.empty() || !isGeneratedSourcePath(path)) return;
  const std::string key = canonicalSourcePath(path);
  if (key.empty()) return;
  for (const std::string &root : *classPathRoots()) {
    if (canonicalSourcePathString(root).empty() || !isSourcePathWithinString(path, root)) continue;
    fs::path relative = lexicallyRelativeLongPathAware(fs::path(key), fs::path(canonicalSourcePathString(root)));
    // Containment was tested on the path as given, while this relative path is formed from
    // canonical ones. If the two disagree, the result can lead out of the root, and the next root
    // is tried.
    if (relative.empty() || relative.is_absolute() || relative.begin()->native() == "..") continue;
    relative.replace_extension();
    const std::string name = relative.generic_string();
    if (name.empty() || name == ".") continue;
    // The name keeps its slashes and loses the extension: /r/p/Foo.zv under root /r is recorded as
    // "p/Foo". Only the first root that fits is used.
    ClasspathIndex::instance().recordResolution(classpathIndexKey("relative-sources"), name, key, false);
    return;
  }
}

bool isExistingSourceFile(const fs::path &path) {
  if (path.empty()) return false;
  if (path.extension() == ".zv" && !sourceFileExists(path)) return false;
  return isExistingRegularFile(path);
}

std::shared_ptr<const SourceDeclarationMetadata> sourceMetadataFor(std::string_view pathText) {
  static const auto empty = std::make_shared<const SourceDeclarationMetadata>();
  if (pathText.empty()) return empty;
  const std::string path(pathText);
  auto metadata = SourceManager::instance().declarationMetadata(path, [&path] { return readSourceDeclarationMetadata(path); });
  // The result is never null: an empty path or a missing answer gives the shared empty metadata.
  // Callers rely on this and dereference without a check.
  return metadata ? metadata : empty;
}

std::shared_ptr<const SourceDeclarationMetadata> sourceMetadataForPath(const fs::path &path) {
  return sourceMetadataFor(path.native());
}

bool fileDeclaresClassInPackage(const fs::path &path, std::string_view package, std::string_view simpleName) {
  if (path.empty() || simpleName.empty()) return false;
  const auto metadata = sourceMetadataForPath(path);
  // The match is exact, so an empty package accepts only a file that declares none. File-private
  // types do not count below, as other files cannot name them.
  if (metadata->packageName != package) return false;
  for (const DeclaredTypeEntry &entry : metadata->topLevelTypes) {
    if (entry.filePrivate == 0 && (entry.simpleName == simpleName || entry.typeName == simpleName)) return true;
  }
  return false;
}

bool sourceDeclaresType(std::string_view typeName, std::string_view sourcePath) {
  if (typeName.empty() || sourcePath.empty()) return false;
  std::string name = normalizeGenericInstanceName(std::string(typeName));
  while (name.size() >= 2 && name.ends_with("[]")) name.resize(name.size() - 2);
  if (name.find('<') != std::string::npos) name = splitArraySuffixes(name).base;
  // Only the last part is compared: "p.Box" is looked up as "Box". The package is not checked
  // here, unlike in fileDeclaresClassInPackage.
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
  return firstTopLevelTypeNamed(*sourceMetadataFor(sourcePath), name) != nullptr;
}

bool classFileExistsInPackage(std::string_view package, std::string_view simpleName) {
  if (package.empty() || simpleName.empty()) return false;
  std::string relative(package);
  std::replace(relative.begin(), relative.end(), '.', '/');
  relative.append("/").append(simpleName).append(".zv");
  for (const std::string &root : *classPathRoots()) {
    const fs::path candidate = fs::path(root) / relative;
    // A file in the right place is not enough; it must also declare the class in that package. For
    // "a.b" and "Foo" each root is tried with a/b/Foo.zv until one passes both tests.
    if (isExistingSourceFile(candidate) && fileDeclaresClassInPackage(candidate, package, simpleName)) return true;
  }
  return false;
}

void collectDeclaredTypeSources(const fs::path &path, ClasspathIndex::Map &map) {
  const std::string key = canonicalSourcePath(path);
  if (key.empty() || path.extension() != ".zv") return;
  const SourceManager::StatusSnapshot status = sourceFileStatus(path);
  if (!status.exists || !status.isRegularFile) return;
  const auto metadata = sourceMetadataForPath(path);
  for (const DeclaredTypeEntry &entry : metadata->topLevelTypes) {
    if (entry.filePrivate != 0 || entry.typeName.empty()) continue;
    const std::string name =
        metadata->packageName.empty() ? entry.typeName : metadata->packageName + "." + entry.typeName;
    // An existing entry stays, so when one map is filled from several files the order of the calls
    // decides which source a name gets.
    map.emplace(name, key);
  }
}

} // namespace zolv::compiler
