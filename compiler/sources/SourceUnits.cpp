/*
 * Finds the source unit in whose view a source is compiled, and from that unit finds the files
 * that declare the types it names. Text is read from memory first and from disk second, and a
 * generated source's header lines lead from one source to the next until a source names no further
 * unit. The other lookups start from that unit: its package line gives the source root, its
 * directory the sibling files, its imports the files below the root. Two maps in the class
 * loader's thread state hold earlier answers, one for units and one for files below a root.
 */
#include "compiler/sources/SourceUnits.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"

#include <algorithm>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace source_unit_detail {

// The trailing blank belongs to the match, so a directive with nothing after it, once trimmed,
// counts as a plain '#' line and names no unit.
constexpr std::string_view callerUnitDirective = "# @zolv-generic-caller-source-unit ";
constexpr std::string_view sourceUnitDirective = "# @zolv-generic-source-unit ";

// The unit a generated source's header names (the caller unit wins); empty
// for an ordinary source or one that cannot be read.
std::string headerUnit(const fs::path &path) {
  const std::shared_ptr<const SourceContents> contents = sourceContentsOf(path);
  if (!contents) return {};
  std::string callerUnit;
  std::string sourceUnit;
  // Only the head of the source is scanned: blank, package, import and '#' lines are passed over,
  // and the first other line ends the search. A directive below that line has no effect, and of
  // two equal directives the later one counts.
  for (const std::string_view raw : contents->lines) {
    const std::string_view line = trimScanWhitespace(raw);
    if (line.starts_with("package ") || line.starts_with("import ")) continue;
    if (line.starts_with(callerUnitDirective)) {
      callerUnit = std::string(trimScanWhitespace(line.substr(callerUnitDirective.size())));
    } else if (line.starts_with(sourceUnitDirective)) {
      sourceUnit = std::string(trimScanWhitespace(line.substr(sourceUnitDirective.size())));
    } else if (!line.empty() && line.front() != '#') {
      break;
    }
  }
  return callerUnit.empty() ? sourceUnit : callerUnit;
}

// The simple name of a plain type text (no generic arguments); empty otherwise.
std::string plainSimpleName(std::string_view typeName) {
  std::string name = normalizeGenericInstanceName(std::string(typeName));
  while (name.size() >= 2 && name.ends_with("[]")) name.resize(name.size() - 2);
  // Tested before the package is cut off: the last dot of Box<com.acme.Item> lies inside the
  // arguments, and cutting there would leave "Item>".
  if (name.find('<') != std::string::npos) return {};
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
  return name;
}

std::string unitOrText(std::string_view text) {
  std::string unit = ClassLoader::sourceUnitOf(std::string(text));
  return unit.empty() ? std::string(text) : unit;
}

} // namespace source_unit_detail

namespace sud = source_unit_detail;

std::shared_ptr<const SourceContents> sourceContentsOf(const fs::path &path) {
  if (path.empty()) return nullptr;
  if (auto memory = findInMemorySource(path.native())) return memory;
  return SourceManager::instance().readContentsAtPath(path);
}

std::unique_ptr<SharedSourceInputStream> openSourceStream(const fs::path &path) {
  std::shared_ptr<const SourceContents> contents = sourceContentsOf(path);
  if (!contents) return nullptr;
  return std::make_unique<SharedSourceInputStream>(std::move(contents));
}

bool isPseudoUnit(std::string_view text) {
  return !text.empty() && text.front() == '<' && text.find('>') != std::string_view::npos;
}

std::string SourceClassLoader::sourceUnitOf(const std::string &text) {
  // Empty texts, pseudo units and stable cache hits.
  if (text.empty() || isPseudoUnit(text)) return text;
  ClassLoaderThreadState &state = classLoaderState();
  const auto hit = state.sourceUnitCache.find(text);
  // Entries are stored under canonical keys, so this early lookup hits only when the text is
  // already canonical. An entry that is not stable must first pass the write time check below.
  if (hit != state.sourceUnitCache.end() && hit->second.valid && hit->second.stable) return hit->second.unit;
  // The canonical path (asked of the source manager as text: an ordinary
  // source's unit is checked at every request, and is found without
  // splitting its path).
  std::string key = canonicalSourcePathString(text);
  if (key.empty()) key = text;
  const bool stable = isCacheStableSource(std::string_view(key));
  const auto entry = key == text ? hit : state.sourceUnitCache.find(key);
  if (stable && entry != state.sourceUnitCache.end() && entry->second.valid) return entry->second.unit;
  // The source must exist, on disk or in memory.
  SourceManager &sources = SourceManager::instance();
  const SourceManager::StatusSnapshot status = sources.status(key);
  // A missing source is its own unit. The answer is not cached, so a file created later is
  // examined at the next request.
  if (!(status.exists && status.isRegularFile) && !findInMemorySource(key)) return key;
  // An unchanged ordinary source.
  std::int64_t writeTime = 0;
  // The time is taken before any header is read. If the file is written in between, the entry
  // keeps the older time and the next request follows the chain again.
  const bool timeRead = sources.lastWriteTime(key, writeTime);
  if (timeRead && entry != state.sourceUnitCache.end() && entry->second.valid &&
      entry->second.writeTime == writeTime) {
    return entry->second.unit;
  }
  // Follow the chain of generated sources to the first ordinary or pseudo unit.
  std::string current = key;
  LoaderSet seen;
  for (;;) {
    // Headers that name each other end here: with A naming B and B naming A, the walk goes A, B,
    // A, the second A is refused, and A is the answer.
    if (!seen.insert(current).second) break;
    const std::string next = sud::headerUnit(fs::path(current));
    if (next.empty()) break;
    current = next;
    // A pseudo unit has no text to read, so it ends the chain and is itself the unit.
    if (isPseudoUnit(current)) break;
  }
  // Kept while the first file is unchanged (or for good when stable).
  if (timeRead) state.sourceUnitCache[key] = SourceUnitEntry{true, stable, writeTime, current};
  return current;
}

// Asks the unit and not the source itself, so a generated source reports the package of the code
// it was generated for.
std::string SourceClassLoader::packageOfClassSource(const std::string &sourcePath) {
  if (sourcePath.empty()) return {};
  const std::string unit = sourceUnitOf(sourcePath);
  if (unit.empty()) return {};
  return sourceMetadataFor(unit)->packageName;
}

bool isSiblingSourceType(std::string_view typeName, std::string_view unitText) {
  if (typeName.empty() || unitText.empty()) return false;
  const std::string simple = sud::plainSimpleName(typeName);
  if (simple.empty()) return false;
  const std::string unit = sud::unitOrText(unitText);
  // Only the simple name counts: com.acme.Item[] asked from /src/com/acme/Shelf.zv leads to
  // /src/com/acme/Item.zv.
  const fs::path candidate = fs::path(unit).parent_path() / (simple + ".zv");
  if (!isExistingSourceFile(candidate) && !findInMemorySource(candidate.native())) return false;
  return sourceDeclaresType(simple, candidate.native());
}

fs::path sourceRootOfUnit(std::string_view text) {
  // The unit, which must name a file.
  const std::string unit = sud::unitOrText(text);
  if (unit.empty() || isPseudoUnit(unit)) return {};
  // Its canonical path, an existing regular file.
  std::string canonical = canonicalSourcePathString(unit);
  if (canonical.empty()) canonical = unit;
  const fs::path path(canonical);
  const SourceManager::StatusSnapshot status = sourceFileStatus(path);
  if (!status.exists || !status.isRegularFile) return {};
  // Its directory less one level per package segment.
  fs::path root = path.parent_path();
  const std::string package = sourceMetadataForPath(path)->packageName;
  if (package.empty()) return root;
  // Package com.acme has one dot and so two segments: /src/com/acme/Shelf.zv gives the root /src.
  // Levels are only counted; the directory names are not compared with the package.
  const std::size_t segments = static_cast<std::size_t>(std::count(package.begin(), package.end(), '.')) + 1;
  for (std::size_t i = 0; i < segments && !root.empty(); ++i) {
    // The parent of "/" is "/" again, so running out of levels has to be turned into an empty
    // path. With package com.acme, /acme/Shelf.zv goes from /acme to "/" and then to empty,
    // meaning no root.
    root = root.has_relative_path() ? root.parent_path() : fs::path();
  }
  return root;
}

fs::path unitRelativeSourceFile(std::string_view relativeName, std::string_view unitText) {
  if (relativeName.empty() || unitText.empty()) return {};
  const std::string base = sud::unitOrText(unitText);
  std::string key = base;
  key.append("|").append(relativeName);
  LoaderMap<std::string> &cache = classLoaderState().referencedSourceCache;
  // An empty cached text is a remembered failure and comes back as an empty path, without looking
  // at the disk again.
  if (const auto hit = cache.find(key); hit != cache.end()) return fs::path(hit->second);
  const fs::path root = sourceRootOfUnit(unitText);
  if (root.empty()) {
    cache.emplace(std::move(key), std::string());
    return {};
  }
  const fs::path candidate = root / (std::string(relativeName) + ".zv");
  if (isExistingSourceFile(candidate)) {
    // The cache keeps the canonical path, while this first call returns the path as built, so the
    // two answers may be spelled differently.
    cache.emplace(std::move(key), canonicalSourcePath(candidate));
    return candidate;
  }
  cache.emplace(std::move(key), std::string());
  return {};
}

fs::path referencedSourceFile(std::string_view typeName, std::string_view unitText) {
  if (typeName.empty() || unitText.empty()) return {};
  const std::string simple = sud::plainSimpleName(typeName);
  if (simple.empty()) return {};
  const std::string unit = sud::unitOrText(unitText);
  // The unit itself.
  if (sourceDeclaresType(simple, unit)) return fs::path(unit);
  // A sibling file.
  const fs::path candidate = fs::path(unit).parent_path() / (simple + ".zv");
  if (isExistingSourceFile(candidate) && sourceDeclaresType(simple, candidate.native())) return candidate;
  // A file of one of its imports.
  const auto unitMetadata = sourceMetadataFor(unit);
  for (const std::string &imported : unitMetadata->imports) {
    if (imported.empty()) continue;
    // The import is read as a package: com.acme and Item become com/acme/Item, looked up as a .zv
    // file below the unit's root.
    std::string relative = imported;
    std::replace(relative.begin(), relative.end(), '.', '/');
    relative.append("/").append(simple);
    const fs::path file = unitRelativeSourceFile(relative, unit);
    // A file with the right name is not enough; if it does not declare the type, the next import
    // is tried.
    if (!file.empty() && sourceDeclaresType(simple, file.native())) return file;
  }
  return {};
}

} // namespace zolv::compiler
