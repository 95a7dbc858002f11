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

// The directory part of a path's normal form, as text: what
// lexically_normal().parent_path() gives, without taking the path apart.
std::string normalParentText(std::string_view path) {
  std::string normal = lexicallyNormalText(path);
  if (normal == "/" || normal == "//") return normal;
  if (normal == ".") return {};
  if (normal.back() == '/') {
    normal.pop_back();  // the parent of "a/b/" is "a/b"
    return normal;
  }
  const std::size_t slash = normal.rfind('/');
  if (slash == std::string::npos) return {};
  normal.resize(slash == 0 ? 1 : slash);
  return normal;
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
  return fs::path(packageDirectoryText(package));
}

std::string packageDirectoryText(std::string_view package) {
  // Joined as text: appending part by part to a path costs time with the
  // square of the number of parts.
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
  return directory;
}

std::vector<std::string> pathComponentStrings(const fs::path &path) {
  std::vector<std::string> components;
  for (const fs::path &element : lexicallyNormal(path)) {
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

bool sourcePathMatchesPackage(std::string_view file, std::string_view package) {
  // Trivial answers.
  if (package.empty()) return true;
  if (file.empty() || !isValidPackageName(package)) return false;

  // The directory must end with the package's directories, last segment first.
  // Both are compared as text, from their ends, so that the comparison costs
  // time in proportion to the path's length.
  const std::string directory = normalParentText(file);
  std::string_view rest = directory;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);  // the root is no directory
  std::string_view segments = package;
  while (!segments.empty()) {
    const std::size_t dot = segments.rfind('.');
    const std::string_view segment = dot == std::string_view::npos ? segments : segments.substr(dot + 1);
    segments = dot == std::string_view::npos ? std::string_view() : segments.substr(0, dot);
    const std::size_t slash = rest.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (rest.empty() || name != segment) return false;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
  }
  return true;
}

std::string packageDirectoryMismatchMessage(std::string_view file, std::string_view package) {
  std::string message = "Package '";
  message += package;
  message += "' does not match source directory for '";
  message += file;
  message += "'; expected a directory ending with '" + packageDirectoryText(package) + "'";
  return message;
}

bool sourcePathMatchesArchiveLayout(const fs::path &entry, const fs::path &root, std::string_view package) {
  // Arguments.
  if (entry.empty() || root.empty()) return false;
  if (!package.empty() && !isValidPackageName(package)) return false;

  // For plain texts, on the texts: the part below the root is plain,
  // its directory the text before its last "/".
  if (const std::string_view entryText = entry.native(), rootText = root.native();
      isPlainAbsolutePath(entryText) && isPlainAbsolutePath(rootText) && entryText.size() > rootText.size() + 1 &&
      entryText.starts_with(rootText) && entryText[rootText.size()] == '/') {
    const std::string_view below = entryText.substr(rootText.size() + 1);
    const std::size_t slash = below.rfind('/');
    const std::string_view directory = slash == std::string_view::npos ? std::string_view() : below.substr(0, slash);
    return directory == lexicallyNormalText(packageDirectoryText(package));
  }

  // The entry must lie below the root.
  const fs::path relative = lexicallyRelativeLongPathAware(entry.lexically_normal(), root.lexically_normal());
  if (!isPlainRelativePath(relative)) return false;

  // Its directory is exactly the package's.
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
  if (!package.empty() && (!isValidPackageName(package) || !sourcePathMatchesPackage(file.native(), package))) return {};

  // One directory up per package segment, from the directory the match was
  // made in; cut from the normal text, which has one '/' between elements.
  std::string directory = normalParentText(file.native());
  const std::size_t segments = package.empty() ? 0 : std::count(package.begin(), package.end(), '.') + 1;
  for (std::size_t up = 0; up < segments; ++up) {
    const std::size_t slash = directory.rfind('/');
    if (slash == std::string::npos) {
      directory.clear();
    } else {
      directory.resize(slash == 0 ? 1 : slash);
    }
  }
  return fs::path(lexicallyNormalText(directory));
}

} // namespace zolv::compiler
