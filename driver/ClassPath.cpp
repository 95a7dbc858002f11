/*
 * Derives paths for the class path and for finding the standard library, mostly by working on path
 * text and touching the file system only to test for the marker file or to follow links. Lookups
 * go through absoluteNormalPath, which rests on a current directory read once per process.
 * resolveExecutableLocation turns argv[0] into an executable path, and findInstallationRoot maps
 * such a path to a library directory by the names of the folders around it. That result is a
 * candidate, which counts as a real library only once hasStandardLibraryMarker accepts it.
 */
#include "driver/ClassPath.h"

#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "platform/FileStat.h"
#include "platform/Process.h"

#include <array>
#include <cstdlib>
#include <system_error>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

// Directory names of build trees recognised beside an executable.
constexpr std::string_view binDirectoryName = "bin";
constexpr std::string_view buildDirectoryName = "build";
constexpr std::array<std::string_view, 4> buildConfigurationNames = {"Debug", "Release", "RelWithDebInfo",
                                                                     "MinSizeRel"};
constexpr std::string_view libraryDirectoryName = "lib";
// Bounds the walk in resolveExecutableLinks, so that links pointing at each other cannot keep it
// going forever.
constexpr int maximumLinkHops = 16;
constexpr int standardLibrarySearchLevels = 4;

bool isBuildConfigurationName(const std::string &name) {
  for (std::string_view candidate : buildConfigurationNames) {
    if (name == candidate) return true;
  }
  return false;
}

bool isRegularFile(const fs::path &path) {
  platform::FileStat status;
  return platform::statFile(path, status) && status.isRegularFile;
}

// A path without a trailing empty element ("/a/b/" becomes "/a/b"); the root stays.
fs::path withoutTrailingSeparator(const fs::path &path) {
  std::string text = path.native();
  // The root's length is the floor for the trimming: "/" keeps its one character, while "/a/" is
  // cut to "/a".
  const std::size_t rootLength = path.root_path().native().size();
  while (text.size() > rootLength && text.back() == '/') text.pop_back();
  return fs::path(std::move(text));
}

// findInstallationRoot names a directory whether or not it exists, so the marker decides. An empty
// path gives an empty root, which the marker test turns down.
bool holdsInstalledStandardLibrary(const fs::path &executable) {
  return hasStandardLibraryMarker(findInstallationRoot(executable));
}

} // namespace

const fs::path &currentDirectoryOrDot() {
  // The static is filled on the first call, so a later change of the working directory does not
  // alter how relative paths resolve.
  static const fs::path directory = [] {
    std::error_code error;
    fs::path current = fs::current_path(error);
    if (error || current.empty()) return fs::path(".");
    return withoutTrailingSeparator(current.lexically_normal());
  }();
  return directory;
}

fs::path absoluteNormalPath(const fs::path &path) {
  // Without this test an empty path would turn into the current directory.
  if (path.empty()) return {};
  const fs::path absolute = path.is_absolute() ? path : currentDirectoryOrDot() / path;
  return withoutTrailingSeparator(absolute.lexically_normal());
}

fs::path resolveAgainstCurrentDirectory(const fs::path &path) { return absoluteNormalPath(path); }

// Whole elements are compared, so "/a/bc" does not lie within "/a/b". Nothing is normalised here:
// a ".." is compared as an ordinary element.
bool isPathWithin(const fs::path &path, const fs::path &base) {
  if (path.empty() || base.empty()) return false;
  auto pathElement = path.begin();
  for (auto baseElement = base.begin(); baseElement != base.end(); ++baseElement) {
    // A trailing separator adds an empty last element; it names nothing.
    if (baseElement->empty() && std::next(baseElement) == base.end()) break;
    if (pathElement == path.end() || *pathElement != *baseElement) return false;
    ++pathElement;
  }
  return true;
}

std::vector<std::string> splitPathList(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // "a::b" runs as start 0 (part "a"), start 2 (empty, dropped), start 3 (part "b"), then start 5,
  // which is past the size and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(':', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool hasStandardLibraryMarker(const fs::path &directory) {
  // An empty directory would make the joined path relative and test the current directory instead.
  if (directory.empty()) return false;
  return isExistingRegularFile(directory / standardLibraryPackageName / standardLibraryMarkerFile);
}

bool mayLieBelowStandardLibraryRoot(std::string_view path) {
  // Only a folder of the library's package name, above the last element,
  // can lead to a root: most paths have none.
  const std::string inner = "/" + std::string(standardLibraryPackageName) + "/";
  // The second test drops the leading slash to catch a relative path that begins with the folder,
  // such as "zolv/X.zv".
  return path.find(inner) != std::string_view::npos || path.starts_with(std::string_view(inner).substr(1));
}

fs::path findStandardLibraryRootAbove(const fs::path &path) {
  if (path.empty() || !mayLieBelowStandardLibraryRoot(path.native())) return {};
  // For "/p/lib/zolv/io/F.zv" the walk tries "/p/lib/zolv/io", then "/p/lib/zolv", whose parent
  // "/p/lib" is returned if it holds the marker. A "zolv" folder without the marker does not stop
  // the walk.
  fs::path current = path.parent_path();
  while (!current.empty()) {
    if (current.filename() == standardLibraryPackageName) {
      const fs::path candidate = current.parent_path().lexically_normal();
      if (!candidate.empty() && hasStandardLibraryMarker(candidate)) return withoutTrailingSeparator(candidate);
    }
    const fs::path parent = current.parent_path();
    // The parent of "/" is "/" itself, so without this the loop would not end.
    if (parent == current) break;
    current = parent;
  }
  return {};
}

fs::path findStandardLibraryRootNear(const fs::path &startDirectory) {
  fs::path directory = startDirectory;
  // Level 0 is the start directory itself. From "/p/build/bin" the candidates are
  // "/p/build/bin/lib", "/p/build/lib", "/p/lib" and "/lib".
  for (int level = 0; level < standardLibrarySearchLevels && !directory.empty(); ++level) {
    const fs::path candidate = absoluteNormalPath(directory / libraryDirectoryName);
    if (hasStandardLibraryMarker(candidate)) return candidate;
    const fs::path parent = directory.parent_path();
    if (parent == directory) break;
    directory = parent;
  }
  return {};
}

fs::path findInstallationRoot(const fs::path &executablePath) {
  if (executablePath.empty()) return {};
  const fs::path directory = executablePath.parent_path();
  const std::string name = directory.filename().string();
  const fs::path parent = directory.parent_path();
  const fs::path grandparent = parent.parent_path();
  const bool parentIsBuild = parent.filename() == buildDirectoryName;

  if (name == binDirectoryName) {
    // "/p/build/bin/tool" gives "/p/lib" only if the marker is there; otherwise "build" is taken
    // as an ordinary prefix and the result is "/p/build/lib".
    if (parentIsBuild && hasStandardLibraryMarker(grandparent / libraryDirectoryName)) {
      return grandparent / libraryDirectoryName;
    }
    return parent / libraryDirectoryName;
  }
  if (isBuildConfigurationName(name)) {
    // Both "/p/build/Debug/tool" and "/p/Debug/tool" give "/p/lib".
    return (parentIsBuild ? grandparent : parent) / libraryDirectoryName;
  }
  if (name == buildDirectoryName) return parent / libraryDirectoryName;
  return directory / libraryDirectoryName;
}

fs::path runningModulePath() { return absoluteNormalPath(platform::executablePath()); }

fs::path resolveExecutableLinks(const fs::path &path) {
  const fs::path absolute = absoluteNormalPath(path);
  if (holdsInstalledStandardLibrary(absolute)) return absolute;

  fs::path current = absolute;
  for (int hop = 0; hop < maximumLinkHops; ++hop) {
    std::error_code error;
    // symlink_status looks at the link itself, so a path that is no link, or cannot be read, ends
    // the walk.
    if (!fs::is_symlink(fs::symlink_status(current, error)) || error) break;
    fs::path target = fs::read_symlink(current, error);
    if (error || target.empty()) break;
    // A relative target counts from the link's own directory: "../z/tool" read from
    // "/usr/bin/tool" becomes "/usr/z/tool".
    if (target.is_relative()) target = current.parent_path() / target;
    target = withoutTrailingSeparator(target.lexically_normal());
    if (holdsInstalledStandardLibrary(target)) return target;
    current = target;
  }
  // When no hop reaches a library, the starting path is returned, not the last target.
  return absolute;
}

fs::path resolveExecutableLocation(const char *firstArgument) {
  if (firstArgument == nullptr || *firstArgument == '\0') return runningModulePath();

  const fs::path program(firstArgument);
  if (program.is_absolute() || program.has_parent_path()) return resolveExecutableLinks(program);

  // A bare program name: the platform knows best, then PATH.
  fs::path running = runningModulePath();
  if (!running.empty()) return running;
  const char *searchPath = std::getenv("PATH");
  if (searchPath != nullptr && *searchPath != '\0') {
    for (const std::string &directory : splitPathList(searchPath)) {
      const fs::path candidate = fs::path(directory) / program;
      if (!isRegularFile(candidate)) continue;
      fs::path resolved = resolveExecutableLinks(candidate);
      // A match on PATH whose installation lacks the library is passed over, so a later directory
      // can still supply one.
      if (holdsInstalledStandardLibrary(resolved)) return resolved;
    }
  }
  // Last resort: this path is not checked for existence.
  return absoluteNormalPath(currentDirectoryOrDot() / program);
}

fs::path canonicalSourceKey(const fs::path &path) {
  if (path.empty()) return {};
  return fs::path(SourceManager::instance().canonicalPathOf(path));
}

void clearSourceManagerCaches() { SourceManager::instance().clearCaches(); }

} // namespace zolv::compiler
