#include "compiler/sources/PortableSourcePath.h"

#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <unordered_map>

#include "compiler/sources/SourceHashing.h"

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLibraryPrefix = "@zolv-stdlib/";
constexpr std::string_view kLibraryCachePrefix = "@zolv-stdlib-cache/";

// Absolute paths and their normalised forms; never cleared. The lock is shared
// for lookups and exclusive for inserts; file-system queries run without it.
struct NormalizedPathMemo {
  std::shared_mutex lock;
  std::unordered_map<std::string, fs::path, TransparentStringHash, std::equal_to<>> paths;
};

NormalizedPathMemo &normalizedPathMemo() {
  static NormalizedPathMemo memo;
  return memo;
}

// Joins elements [from, to) and makes the result lexically normal.
fs::path joinElements(fs::path::iterator from, fs::path::iterator to) {
  fs::path joined;
  for (; from != to; ++from) joined /= *from;
  return joined.lexically_normal();
}

bool leavesUpward(const fs::path &relative) { return relative.generic_string().starts_with(".."); }

} // namespace

fs::path normalizedAbsolutePath(const fs::path &path) {
  // Empty stays empty; a relative path is made absolute now.
  if (path.empty()) return {};
  std::error_code error;
  const fs::path absolute = path.is_absolute() ? path : fs::absolute(path, error);
  if (error) return path.lexically_normal();

  // The memo.
  NormalizedPathMemo &memo = normalizedPathMemo();
  {
    std::shared_lock lock(memo.lock);
    if (const auto hit = memo.paths.find(absolute.native()); hit != memo.paths.end()) return hit->second;
  }

  // Resolve what exists, normalise, store; the first stored value wins.
  fs::path normalised = fs::weakly_canonical(absolute, error);
  if (error) normalised = absolute;
  normalised = normalised.lexically_normal();
  std::unique_lock lock(memo.lock);
  return memo.paths.try_emplace(absolute.native(), std::move(normalised)).first->second;
}

bool relativePathUnderRoot(const fs::path &path, const fs::path &root, fs::path &relative) {
  if (path.empty() || root.empty()) return false;

  // The root's elements must start the path's; a trailing separator of the root adds none.
  auto rootEnd = root.end();
  if (rootEnd != root.begin() && std::prev(rootEnd)->empty() && std::distance(root.begin(), rootEnd) > 1) --rootEnd;
  auto element = path.begin();
  for (auto rootElement = root.begin(); rootElement != rootEnd; ++rootElement, ++element) {
    if (element == path.end() || element->generic_string() != rootElement->generic_string()) return false;
  }

  const fs::path rest = joinElements(element, path.end());
  if (rest.empty() || rest == ".") {
    relative = rest;
    return true;
  }
  if (leavesUpward(rest)) return false;
  relative = rest;
  return true;
}

bool pathAfterLastLibSegment(const fs::path &path, fs::path &relative) {
  auto afterLib = path.end();
  for (auto element = path.begin(); element != path.end(); ++element) {
    if (element->generic_string() == "lib") afterLib = std::next(element);
  }
  if (afterLib == path.end()) return false;

  const fs::path rest = joinElements(afterLib, path.end());
  if (rest.empty() || rest == "." || leavesUpward(rest)) return false;
  relative = rest;
  return true;
}

std::string portableSourcePath(const fs::path &sourcePath, const fs::path &libraryRoot,
                               const fs::path &libraryCacheDirectory, bool libFolderFlag) {
  // The normalised absolute path.
  const fs::path normalised = normalizedAbsolutePath(sourcePath);
  if (normalised.empty()) return {};

  // Below the library root, below its cache, or after a "lib" folder.
  fs::path relative;
  if (relativePathUnderRoot(normalised, normalizedAbsolutePath(libraryRoot), relative))
    return std::string(kLibraryPrefix) + relative.generic_string();
  if (relativePathUnderRoot(normalised, normalizedAbsolutePath(libraryCacheDirectory), relative))
    return std::string(kLibraryCachePrefix) + relative.generic_string();
  if (libFolderFlag && pathAfterLastLibSegment(normalised, relative))
    return std::string(kLibraryPrefix) + relative.generic_string();

  // Any other file by its own path.
  return normalised.generic_string();
}

} // namespace zolv::compiler
