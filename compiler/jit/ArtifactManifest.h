// The artifact manifest every compiled object carries: what the unit was
// compiled against (dependencies and their API hashes, its own API hash, the
// compile-time log level) and what it needs at run time (sources to load,
// registration functions). Text "ZOLV-ARTIFACT-1" + records "L\tvalue".
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

namespace ObjectArtifactStore {
struct InspectionData;
}

struct ArtifactManifest {
  std::string symbolName; // "__zolv_artifact_" + artifactSymbolSuffix(unit key)
  std::string text;
};

// The manifest of a unit; both empty when the source has no canonical key.
// The lists are B, J, R, I and E; each is written without the unit itself,
// empty keys and repeats.
ArtifactManifest writeArtifactManifestText(const std::string &irText, const std::string &sourcePath,
                                           const std::vector<std::string> &compileDependencies,
                                           const std::vector<std::string> &jitDependencies,
                                           const std::vector<std::string> &typeDependencies,
                                           const std::vector<std::string> &staticDependencies,
                                           const std::vector<std::string> &symbolDependencies, bool levelDependent);

// Appends letter TAB hex(key) LF for each new key of the list.
void appendManifestPathRecords(std::string &text, char letter, const std::string &unitKey,
                               const std::vector<std::string> &paths);
// The class-path entries as canonical keys, in order; empty ones dropped.
std::vector<std::string> canonicalClassPathRoots();
// Appends N TAB hex(key) TAB hex(root) LF for each compile dependency that
// lies below a class-path root (the first such root), outside the standard
// library and the generated sources, and outside the unit's own directory
// unless that directory is itself a class-path root.
void appendClassPathDependencyRecords(std::string &text, const std::string &unitKey,
                                      const std::vector<std::string> &compileDependencies);
// Lower-case hex of the canonical key's bytes; empty for an empty path.
std::string hexEncodeCanonicalPath(const std::string &path);
// 16 lower-case hex digits of FNV-1a 64 (basis 0x14650fb0739d0383) of the key.
std::string artifactSymbolSuffix(const std::string &unitKey);
// The names of the functions the IR text defines that begin
// "__zolv_register_types_", in order of first appearance, without repeats.
std::vector<std::string> collectRegistrationFunctionNames(const std::string &irText);
// "TRACE" .. "OFF" for the minimum compile-time level, "dynamic" when unset.
std::string currentLogLevelName();
// The API hash of a source, memoised per canonical key and write time;
// empty when it is not a readable regular file.
std::string cachedSourceApiHash(const std::string &sourcePath);
// The API hash of a dependency as the cache sees it: the hash recorded in
// its object when that object is at least as new as the source.
std::string dependencyApiHash(const std::string &sourcePath, const std::string &objectPath);
// The section-only inspection when it found a manifest, else the full one.
std::shared_ptr<const ObjectArtifactStore::InspectionData> inspectObjectArtifact(const std::string &objectPath);
// The content hash of a source text: 16 lower-case hex digits of a 64-bit
// hash over its bytes, eight at a time. Every step is one-to-one, so texts
// of one length that differ within one eight-byte word (any one byte) never
// share a hash: an object tells a source rewritten under its old time and
// size.
std::string sourceContentHash(std::string_view text);
// The content hash of a source's text as the source manager read it (the
// text the compiler parses), memoised per text read; empty when the file
// cannot be read.
std::string cachedSourceContentHash(const std::string &sourcePath);
// Empties the API-hash and content-hash memos (the compiler cache was
// invalidated).
void clearSourceApiHashMemo();

} // namespace zolv::compiler
