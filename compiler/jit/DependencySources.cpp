/*
 * Maps between the paths recorded in compiled objects, the sources they stand for and the cache
 * directories in the current settings. Most lookups turn both sides into canonical paths first, so
 * that comparisons and directory tests do not depend on how a path was spelled. Library paths are
 * cut down to their part below "/lib/", which is then joined to another base directory or read as
 * a class name for the class loader. Symbol lookups ask the class loader, and fall back to a file
 * beside the object's own source when the symbol names no qualified owner. No state is kept here:
 * settings, SourceManager and ClassLoader are asked on each call.
 */
#include "compiler/jit/DependencySources.h"

#include "compiler/jit/CachedObjects.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/jit/SymbolFamilies.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/base/Settings.h"

#include <algorithm>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace dependency_sources_detail {

std::string canonical(const std::string &path) { return SourceManager::instance().canonicalPath(path); }

// Whether the canonical path lies inside the directory (its canonical form).
bool liesInside(const std::string &canonicalPath, const std::string &directory) {
  // An unset directory contains nothing, so it is answered before an empty path is made canonical.
  if (directory.empty()) return false;
  return isPathWithinRoot(canonicalPath, canonical(directory));
}

std::string slashed(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Where the library-relative part of a slashed path starts: after the last
// "/lib/", and in a version branch's library cache ("/<version>/lib/<key>/",
// the key 16 lower-case hexadecimal digits) after the key as well, so that
// an instance generated in another cache names the same file in this one.
// npos without "/lib/".
std::size_t libraryRelativeStart(const std::string &text) {
  const std::size_t lib = text.rfind("/lib/");
  if (lib == std::string::npos) return lib;
  const std::size_t start = lib + 5;
  const std::string branch = "/" + std::string(versionCacheDirectoryName);
  // The size test comes first because the subtraction would wrap for a "/lib/" near the start of
  // the text.
  const bool inVersionBranch = lib >= branch.size() && text.compare(lib - branch.size(), branch.size(), branch) == 0;
  constexpr std::size_t keyLength = 16;
  // With a branch directory named "v", "/c/v/lib/0123456789abcdef/a/B.zv" has lib 4 and start 9;
  // the key fills 9 to 24, the slash is at 25, and the result 26 leaves "a/B.zv". A shorter or
  // longer first directory is taken as an ordinary package directory and kept.
  if (!inVersionBranch || text.size() <= start + keyLength || text[start + keyLength] != '/') return start;
  for (std::size_t i = start; i < start + keyLength; ++i) {
    const char c = text[i];
    // One character outside the key alphabet, an upper-case digit included, makes the directory
    // part of the package path.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return start;
  }
  return start + keyLength + 1;
}

// The text after the last "/lib/" (and a library cache's key) of a path that
// spells a library class.
std::string libraryTail(const std::string &path) {
  const std::string text = slashed(path);
  const std::size_t start = libraryRelativeStart(text);
  return start == std::string::npos ? std::string() : text.substr(start);
}

} // namespace dependency_sources_detail

namespace dsd = dependency_sources_detail;

std::string resolveDependencySourcePath(const std::string &recorded, const std::shared_ptr<Context> &context) {
  if (recorded.empty()) return recorded;
  const std::string className = classNameFromLibrarySourcePath(recorded);
  if (!className.empty()) {
    // A library source recorded under another installation moves onto this one.
    const std::string tail = dsd::libraryTail(recorded);
    // Compared in canonical form, so that a candidate which is the recorded file under another
    // spelling does not count as a move.
    const std::string recordedKey = dsd::canonical(recorded);
    Settings &runtime = settings();
    // The library cache is tried before the library root, so a file present in both is taken from
    // the cache.
    for (const std::string &base : {runtime.copyStandardLibraryCacheDirectory(), runtime.standardLibraryRoot()}) {
      if (base.empty()) continue;
      const fs::path candidate = fs::path(base) / tail;
      if (!isExistingRegularFile(candidate)) continue;
      const std::string candidateKey = SourceManager::instance().canonicalPathOf(candidate);
      if (candidateKey != recordedKey) return candidateKey;
    }
  }
  // Reached when no base offered a different file; the path comes back as recorded, not in
  // canonical form.
  if (isExistingRegularFile(recorded)) return recorded;
  if (className.empty()) return recorded;
  std::string found = existingSourcePathForClass(context, className);
  if (found.empty()) {
    const std::size_t dot = className.rfind('.');
    // The second try drops the package: "a.b.C" is looked up again as "C".
    if (dot != std::string::npos) found = existingSourcePathForClass(context, className.substr(dot + 1));
  }
  return found.empty() ? recorded : found;
}

std::string relocatedLibraryCacheSourcePath(const std::string &recorded) {
  const std::string text = dsd::slashed(recorded);
  const std::size_t lib = text.rfind("/lib/");
  const std::size_t start = dsd::libraryRelativeStart(text);
  // A start of exactly lib + 5 means that no cache key was recognised, so the path is not from a
  // keyed library cache. A path that ends right after the key names no file.
  if (lib == std::string::npos || start == lib + 5 || start >= text.size()) return {};
  const std::string directory = settings().copyStandardLibraryCacheDirectory();
  if (directory.empty()) return {};
  const fs::path candidate = fs::path(directory) / text.substr(start);
  if (!isExistingRegularFile(candidate)) return {};
  const std::string candidateKey = SourceManager::instance().canonicalPathOf(candidate);
  // Empty also when the recorded path already is this cache's file, so a non-empty answer always
  // means a different file.
  return candidateKey == dsd::canonical(recorded) ? std::string() : candidateKey;
}

bool isStandardLibraryUnitSource(const std::string &sourcePath) {
  const std::string key = dsd::canonical(sourcePath);
  if (key.empty()) return false;
  Settings &runtime = settings();
  return runtime.isStandardLibrarySource(key) || dsd::liesInside(key, runtime.copyStandardLibraryCacheDirectory());
}

bool isSharedCacheSource(const std::string &sourcePath) {
  const std::string key = dsd::canonical(sourcePath);
  if (key.empty()) return false;
  // Library units are settled by location alone; only files in the generics cache have their
  // header read.
  if (isStandardLibraryUnitSource(key)) return true;
  Settings &runtime = settings();
  if (dsd::liesInside(key, std::string(runtime.genericsCacheDirectory()))) {
    return !isTransientUnitPath(readCallerSourceUnitDirective(key));
  }
  return false;
}

// Unlike isStandardLibraryUnitSource, this does not ask whether the file is one of the library's
// own sources; only the two cache directories count.
bool isCacheGeneratedSource(const std::string &sourcePath) {
  const std::string key = dsd::canonical(sourcePath);
  if (key.empty()) return false;
  Settings &runtime = settings();
  return dsd::liesInside(key, runtime.copyStandardLibraryCacheDirectory()) ||
         dsd::liesInside(key, std::string(runtime.genericsCacheDirectory()));
}

std::string sourceFileDefiningSymbol(const std::string &objectPath, const std::string &symbol) {
  // A registered symbol is answered first, without decoding its name.
  const std::string registered = ClassLoader::sourceFileForSymbol(symbol);
  if (!registered.empty()) return dsd::canonical(registered);
  const MemberSymbolOwner owner = decodeMemberSymbolOwner(symbol);
  // The sibling lookup serves only symbols without a qualified owner; an owner that decodes but is
  // not found gives an empty answer below.
  if (owner.qualifiedName.empty()) return siblingSourceForSymbol(objectPath, symbol);
  std::string found = ClassLoader::sourceFileForClass(owner.qualifiedName, nullptr, nullptr);
  if (found.empty() && owner.simpleName != owner.qualifiedName) {
    found = ClassLoader::sourceFileForClass(owner.simpleName, nullptr, nullptr);
  }
  return found.empty() ? std::string() : dsd::canonical(found);
}

std::string siblingSourceForSymbol(const std::string &objectPath, const std::string &symbol) {
  const std::string simpleName = decodeMemberSymbolOwner(symbol).simpleName;
  if (simpleName.empty()) return {};
  const fs::path source = sourcePathOfObject(objectPath);
  if (source.empty()) return {};
  const fs::path candidate = source.parent_path() / (simpleName + ".zv");
  if (!isExistingRegularFile(candidate)) return {};
  return SourceManager::instance().canonicalPathOf(candidate);
}

// Undoes three layouts in turn: the mirrored tree of the application cache, the library cache, and
// an object lying beside its source. The path is computed from the name alone, so callers must
// check that the file exists.
fs::path sourcePathOfObject(const std::string &objectPath) {
  const std::string key = dsd::canonical(objectPath);
  if (key.empty()) return {};
  Settings &runtime = settings();
  const std::string applicationDirectory = dsd::canonical(runtime.applicationCacheDirectory());
  if (isPathWithinRoot(key, applicationDirectory)) {
    const fs::path source = sourcePathFromCacheKey(lexicallyRelativeLongPathAware(key, applicationDirectory));
    // A key outside the mirrored root falls through to the other layouts.
    if (!source.empty()) return source;
  }
  const std::string libraryDirectory = dsd::canonical(runtime.copyStandardLibraryCacheDirectory());
  if (isPathWithinRoot(key, libraryDirectory)) {
    fs::path relative = lexicallyRelativeLongPathAware(key, libraryDirectory);
    relative.replace_extension(".zv");
    return (fs::path(runtime.standardLibraryRoot()) / relative).lexically_normal();
  }
  fs::path source(key);
  source.replace_extension(".zv");
  return source.lexically_normal();
}

fs::path sourcePathFromCacheKey(const fs::path &key) {
  fs::path source = key;
  source.replace_extension(".zv");
  auto element = source.begin();
  if (element == source.end() || element->native() != mirroredRootDirectoryName) return {};
  fs::path result("/");
  // Starts at the second element, since the mirrored root stands for "/".
  for (++element; element != source.end(); ++element) result /= *element;
  if (result == "/") return {};
  return result.lexically_normal();
}

std::string classNameFromLibrarySourcePath(const std::string &text) {
  if (text.empty()) return {};
  const std::string copy = dsd::slashed(text);
  if (copy.size() <= 2) return {};
  const std::size_t extension = copy.rfind(".zv");
  if (extension == std::string::npos || extension + 3 != copy.size()) return {};
  const std::size_t start = dsd::libraryRelativeStart(copy);
  // Keeps the length computed next from wrapping. For "/x/lib/a/b/C.zv", start is 7 and extension
  // 12, so five characters, "a/b/C", become "a.b.C".
  if (start == std::string::npos || start > extension) return {};
  std::string name = copy.substr(start, extension - start);
  std::replace(name.begin(), name.end(), '/', '.');
  return name;
}

std::string existingSourcePathForClass(const std::shared_ptr<Context> &context, const std::string &className) {
  if (className.empty()) return {};
  try {
    const std::string source = ClassLoader::sourceFileForClass(className, context, nullptr);
    if (source.empty() || !isExistingRegularFile(source)) return {};
    return dsd::canonical(source);
  } catch (...) {
    // A failed class lookup counts as not found, which lets resolveDependencySourcePath fall back
    // to the recorded path.
    return {};
  }
}

std::string readCallerSourceUnitDirective(const fs::path &source) {
  constexpr std::string_view directive = "# @zolv-generic-caller-source-unit ";
  if (source.empty()) return {};
  const std::shared_ptr<const SourceContents> contents = SourceManager::instance().readContentsAtPath(source);
  if (!contents) return {};
  for (const std::string_view raw : contents->lines) {
    const std::string_view line = trimScanWhitespace(raw);
    if (line.starts_with(directive)) return std::string(trimScanWhitespace(line.substr(directive.size())));
    if (line.starts_with("package ") || line.starts_with("import ")) continue;
    // Blank lines and other comments are passed over; the first line of real code ends the header,
    // so the same text further down is not taken as a directive.
    if (!line.empty() && line.front() != '#') break;
  }
  return {};
}

} // namespace zolv::compiler
