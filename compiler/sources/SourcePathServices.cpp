#include "compiler/sources/SourcePathServices.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "compiler/base/SourcePaths.h"
#include "compiler/sources/SourceDirectoryIndex.h"

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Walks the elements of both paths in step; true when every element of the
// prefix equals the key's element at the same place.
bool elementsStartWith(const fs::path &key, const fs::path &prefix) {
  auto keyElement = key.begin();
  for (const fs::path &prefixElement : prefix) {
    if (keyElement == key.end()) return false;
    if (keyElement->native() != prefixElement.native()) return false;
    ++keyElement;
  }
  return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Forwarders

void clearSourceCaches() {
  SourceManager::instance().clearCaches();
  SourceDirectoryIndex::instance().clear();
}

bool sourceLastWriteTime(const fs::path &path, std::int64_t &time) {
  return SourceManager::instance().lastWriteTimeOf(path, time);
}

std::string canonicalSourcePath(const fs::path &path) { return SourceManager::instance().canonicalPathOf(path); }

std::string canonicalSourcePathString(std::string_view path) { return SourceManager::instance().canonicalPath(path); }

SourceManager::StatusSnapshot sourceFileStatus(const fs::path &path) { return SourceManager::instance().statusOf(path); }

bool isExistingRegularFile(const fs::path &path) {
  const SourceManager::StatusSnapshot status = sourceFileStatus(path);
  return status.exists && status.isRegularFile;
}

bool sourceFileExists(const fs::path &path) {
  return SourceDirectoryIndex::instance().contains(path) != SourceDirectoryIndex::kAbsent;
}

void noteSourceFileChanged(const fs::path &path, bool exists, bool isRegularFile, bool isDirectory) {
  SourceManager::instance().noteFileWritten(path, exists, isRegularFile, isDirectory);
  if (exists) {
    SourceDirectoryIndex::instance().noteAdded(path);
  } else {
    SourceDirectoryIndex::instance().noteRemoved(path);
  }
}

// ---------------------------------------------------------------------------
// Path comparisons

bool pathKeyStartsWithIgnoringCase(std::string_view key, std::string_view prefix) {
  return elementsStartWith(fs::path(key), fs::path(prefix));
}

bool isSourcePathWithin(const fs::path &path, const fs::path &directory) {
  if (path.empty() || directory.empty()) return false;
  return pathKeyStartsWithIgnoringCase(canonicalSourcePath(path), canonicalSourcePath(directory));
}

bool isSourcePathWithinString(const fs::path &path, std::string_view directory) {
  if (path.empty() || directory.empty()) return false;
  return pathKeyStartsWithIgnoringCase(canonicalSourcePath(path), canonicalSourcePathString(directory));
}

bool sameSourcePathIgnoringCase(const fs::path &first, const fs::path &second) {
  if (first.empty() || second.empty()) return false;
  const fs::path a(canonicalSourcePath(first));
  const fs::path b(canonicalSourcePath(second));
  auto left = a.begin();
  auto right = b.begin();
  for (; left != a.end() && right != b.end(); ++left, ++right) {
    if (left->native() != right->native()) return false;
  }
  return left == a.end() && right == b.end();
}

bool hasFewerPathElements(const fs::path &first, const fs::path &second) {
  return std::distance(first.begin(), first.end()) < std::distance(second.begin(), second.end());
}

// ---------------------------------------------------------------------------
// Package layout

bool isValidPackageName(std::string_view text) {
  if (text.empty()) return false;
  bool segmentStart = true;
  for (const char c : text) {
    if (c == '.') {
      if (segmentStart) return false;  // leading or doubled '.'
      segmentStart = true;
      continue;
    }
    const bool valid = c == '_' || isAsciiLetter(c) || (!segmentStart && isAsciiDigit(c));
    if (!valid) return false;
    segmentStart = false;
  }
  return !segmentStart;  // a trailing '.' leaves an empty segment
}

fs::path packageToRelativeDirectory(std::string_view package) {
  // Joined as text and made a path once: appending part by part costs time
  // with the square of the number of parts.
  std::string directory;
  directory.reserve(package.size());
  std::size_t position = 0;
  while (position < package.size()) {
    std::size_t end = package.find('.', position);
    if (end == std::string_view::npos) end = package.size();
    if (end > position) {
      const std::string_view part = package.substr(position, end - position);
      if (part.front() == '/') directory.clear();  // an absolute part replaces, as path's "/=" does
      if (!directory.empty() && directory.back() != '/') directory += '/';
      directory += part;
    }
    position = end + 1;
  }
  return fs::path(std::move(directory));
}

std::vector<std::string> pathComponentStrings(const fs::path &path) {
  std::vector<std::string> components;
  for (const fs::path &element : path.lexically_normal()) {
    const std::string &text = element.native();
    if (text.empty() || text == "." || text == "/" || text == "\\") continue;
    components.push_back(text);
  }
  return components;
}

bool isPlainRelativePath(const fs::path &path) {
  if (path.empty() || path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
  for (const fs::path &element : path) {
    const std::string &text = element.native();
    if (text.empty() || text == "." || text == "..") return false;
  }
  return true;
}

bool sourcePathMatchesPackage(const fs::path &file, std::string_view package) {
  // 1. Trivial answers.
  if (package.empty()) return true;
  if (file.empty() || !isValidPackageName(package)) return false;

  // 2.-5. The directory must end with the package's directories, last segment first.
  // The directory's elements below its root are taken apart once, so that
  // the comparison costs time in proportion to the path's length.
  const std::vector<std::string> segments = pathComponentStrings(packageToRelativeDirectory(package));
  std::vector<std::string> directories;
  for (const fs::path &element : file.lexically_normal().parent_path().relative_path()) {
    directories.push_back(element.native());
  }
  if (segments.size() > directories.size()) return false;
  return std::equal(segments.rbegin(), segments.rend(), directories.rbegin());
}

std::string packageDirectoryMismatchMessage(const fs::path &file, std::string_view package) {
  std::string message = "Package '";
  message += package;
  message += "' does not match source directory for '" + file.string() + "'; expected a directory ending with '" +
             packageToRelativeDirectory(package).generic_string() + "'";
  return message;
}

bool sourcePathMatchesArchiveLayout(const fs::path &entry, const fs::path &root, std::string_view package) {
  // 1. Arguments.
  if (entry.empty() || root.empty()) return false;
  if (!package.empty() && !isValidPackageName(package)) return false;

  // 2.-3. The entry must lie below the root.
  const fs::path relative = lexicallyRelativeLongPathAware(entry.lexically_normal(), root.lexically_normal());
  if (!isPlainRelativePath(relative)) return false;

  // 4.-5. Its directory is exactly the package's.
  fs::path relativeDirectory = relative.parent_path();
  if (relativeDirectory == ".") relativeDirectory.clear();
  return relativeDirectory.lexically_normal() == packageToRelativeDirectory(package).lexically_normal();
}

std::string archiveLayoutMismatchMessage(const fs::path &entry, const fs::path &root, std::string_view package) {
  const fs::path expected = root / packageToRelativeDirectory(package) / entry.filename();
  std::string message = "Package '";
  message += package;
  message += "' does not match the archive source layout for '" + entry.string() + "'; expected '" +
             expected.string() + "'";
  return message;
}

fs::path packageSourceRoot(const fs::path &file, std::string_view package) {
  if (file.empty()) return {};
  if (!package.empty() && (!isValidPackageName(package) || !sourcePathMatchesPackage(file, package))) return {};

  // One directory up per package segment, from the directory the match was
  // made in; cut from the normal text, which has one '/' between elements.
  std::string directory = file.lexically_normal().parent_path().native();
  const std::size_t segments = pathComponentStrings(packageToRelativeDirectory(package)).size();
  for (std::size_t up = 0; up < segments; ++up) {
    const std::size_t slash = directory.rfind('/');
    if (slash == std::string::npos) {
      directory.clear();
    } else {
      directory.resize(slash == 0 ? 1 : slash);
    }
  }
  return fs::path(directory).lexically_normal();
}

} // namespace zolv::compiler
