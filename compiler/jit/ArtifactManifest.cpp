/*
 * Builds the manifest text recording what one unit was compiled from, together with the path keys
 * and hashes that go into it. writeArtifactManifestText turns the source path into a canonical
 * unit key, then appends one-letter records: dependency paths, registration functions, API hashes,
 * class-path finds, source facts and log level. The hashes pass through two process-wide memos,
 * each behind its own mutex, which is not held while a hash is computed. The currency checks call
 * the same hash functions, so changing an algorithm here makes hashes recorded in older objects
 * differ from current ones.
 */
#include "compiler/jit/ArtifactManifest.h"

#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/DependencySources.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/sources/DeclarationFingerprint.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/base/LogCompileOptions.h"
#include "compiler/base/Settings.h"

#include <filesystem>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace zolv::compiler {

namespace fs = std::filesystem;
namespace artifact_manifest_detail {

// The leading '@' is how IR text writes a global name; collectRegistrationFunctionNames matches on
// it and then drops it from the result.
constexpr std::string_view registrationPrefix = "@__zolv_register_types_";

// An entry answers only while the file still has this write time; any other time, older or newer,
// leads to a new hash.
struct ApiHashMemoEntry {
  std::int64_t lastWriteTime;
  std::string apiHash;
};

// Keyed by canonical path, so different spellings of one file share an entry. Hold the mutex for
// every access to the map.
struct ApiHashMemo {
  std::mutex mutex;
  std::unordered_map<std::string, ApiHashMemoEntry> entries;
};

// The function-local static is built on first use, and C++ makes that initialisation thread-safe.
ApiHashMemo &apiHashMemo() {
  static ApiHashMemo memo;
  return memo;
}

// time means something only when timeKnown is true. A file can be present without a known time,
// and callers that compare times must test both flags.
struct RegularFile {
  bool present = false;
  bool timeKnown = false;
  std::int64_t time = 0;
};

// The content hashes of the texts the source manager handed out; an entry
// answers only for the very text it was computed from.
struct ContentHashMemoEntry {
  // Owning the text keeps its address from being reused while the entry lives, so equal pointers
  // prove the same text. It also keeps that text in memory until the entry is replaced or cleared.
  std::shared_ptr<const SourceContents> contents;
  std::string hash;
};

struct ContentHashMemo {
  std::mutex mutex;
  std::unordered_map<std::string, ContentHashMemoEntry> entries;
};

ContentHashMemo &contentHashMemo() {
  static ContentHashMemo memo;
  return memo;
}

// Both multipliers must stay odd: multiplying by an odd number modulo 2^64 can be undone, and the
// one-to-one property of the content hash rests on that.
constexpr std::uint64_t contentHashOdd1 = 0x9e3779b97f4a7c15ULL;
constexpr std::uint64_t contentHashOdd2 = 0xc2b2ae3d27d4eb4fULL;

// Up to eight bytes as a little-endian number (a full word is one load).
inline std::uint64_t littleEndianWord(const char *bytes, std::size_t count) {
  std::uint64_t word = 0;
  // The cast to unsigned char stops bytes from 0x80 up being sign-extended over the higher ones.
  // The count may be at most 8, since a shift by 64 is undefined. The two bytes "ab" give 0x6261.
  for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return word;
}

// One word into the running hash.
constexpr std::uint64_t mixContentWord(std::uint64_t hash, std::uint64_t word) {
  // For a fixed word this is one-to-one in the hash, and for a fixed hash one-to-one in the word:
  // xor, rotation and odd multiplication each lose nothing.
  return std::rotl(hash ^ (word * contentHashOdd2), 29) * contentHashOdd1;
}

// An empty path, a missing file and a directory all come back as not present.
RegularFile regularFileFacts(const std::string &path) {
  RegularFile facts;
  if (path.empty()) return facts;
  SourceManager &sources = SourceManager::instance();
  const auto status = sources.statusOf(path);
  facts.present = status.exists && status.isRegularFile;
  if (facts.present) facts.timeKnown = sources.lastWriteTimeOf(path, facts.time);
  return facts;
}

} // namespace artifact_manifest_detail

// Hex keeps a tab or line feed in a path from being read as the end of a field or record. The key
// "/a" becomes "2f61".
std::string hexEncodeCanonicalPath(const std::string &path) {
  if (path.empty()) return {};
  const std::string key = SourceManager::instance().canonicalPath(path);
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(key.size() * 2);
  // The byte must be unsigned: with a signed char, a non-ASCII byte would give a negative index
  // into digits.
  for (const unsigned char byte : key) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 15]);
  }
  return hex;
}

std::string artifactSymbolSuffix(const std::string &unitKey) {
  std::uint64_t hash = kSourceApiHashSeed;
  for (const unsigned char byte : unitKey) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string suffix(16, '0');
  // Digits are filled from the right, lowest four bits first, so leading zeros stay and the width
  // is fixed at 16: a hash of 0x2f ends in "2f" after fourteen zeros.
  for (int i = 15; i >= 0; --i, hash >>= 4) suffix[i] = digits[hash & 15];
  return suffix;
}

std::vector<std::string> collectRegistrationFunctionNames(const std::string &irText) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  constexpr std::string_view define = "define ";
  std::size_t position = 0;
  while ((position = irText.find(define, position)) != std::string::npos) {
    const std::size_t lineEnd = irText.find('\n', position);
    // The search is confined to one line, so a prefix in the function's body is not taken for its
    // name.
    const std::string_view line = std::string_view(irText).substr(
        position, lineEnd == std::string::npos ? std::string::npos : lineEnd - position);
    if (line.size() >= define.size() + artifact_manifest_detail::registrationPrefix.size()) {
      const std::size_t at = line.find(artifact_manifest_detail::registrationPrefix, define.size());
      if (at != std::string_view::npos) {
        const std::size_t parenthesis = line.find('(', at);
        if (parenthesis != std::string_view::npos) {
          // Takes what lies between '@' and '(': "define void @__zolv_register_types_ab(ptr %0)"
          // gives "__zolv_register_types_ab".
          std::string name(line.substr(at + 1, parenthesis - at - 1));
          if (seen.insert(name).second) names.push_back(std::move(name));
        }
      }
    }
    if (lineEnd == std::string::npos) break;
    position = lineEnd + 1;
  }
  return names;
}

std::string currentLogLevelName() { return std::string(logLevelCacheName()); }

std::string cachedSourceApiHash(const std::string &sourcePath) {
  if (sourcePath.empty()) return {};
  const std::string key = SourceManager::instance().canonicalPath(sourcePath);
  if (key.empty()) return {};
  // The write time is read before the hash is computed. If the file is rewritten in between, the
  // entry carries the earlier time and stops matching once the new time is seen.
  const auto facts = artifact_manifest_detail::regularFileFacts(key);
  if (!facts.present || !facts.timeKnown) return {};
  auto &memo = artifact_manifest_detail::apiHashMemo();
  {
    const std::lock_guard lock(memo.mutex);
    const auto found = memo.entries.find(key);
    if (found != memo.entries.end() && found->second.lastWriteTime == facts.time) return found->second.apiHash;
  }
  // Computed without the lock, so two threads may hash the same source at once; the later store
  // simply replaces the earlier one.
  std::string hash = computeSourceApiHash(key);
  const std::lock_guard lock(memo.mutex);
  memo.entries[key] = {facts.time, hash};
  return hash;
}

std::string sourceContentHash(std::string_view text) {
  using artifact_manifest_detail::littleEndianWord;
  using artifact_manifest_detail::mixContentWord;
  // The length first, then the little-endian words, the last one filled
  // up with zero bytes, then a final scramble of the high bits into the low.
  std::uint64_t hash = kSourceApiHashSeed ^ (text.size() * artifact_manifest_detail::contentHashOdd1);
  // Eleven bytes make one full word and one of three bytes padded with zeros. The padding alone
  // could not tell "a" from "a" followed by a zero byte; the length mixed into the seed does.
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) hash = mixContentWord(hash, littleEndianWord(text.data() + at, 8));
  if (at < text.size()) hash = mixContentWord(hash, littleEndianWord(text.data() + at, text.size() - at));
  // Each of these steps can be undone, so the scramble adds no collisions of its own.
  hash ^= hash >> 32;
  hash *= artifact_manifest_detail::contentHashOdd2;
  hash ^= hash >> 29;
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[i] = digits[hash & 15];
  return hex;
}

std::string cachedSourceContentHash(const std::string &sourcePath) {
  if (sourcePath.empty()) return {};
  SourceManager &sources = SourceManager::instance();
  const std::string key = sources.canonicalPath(sourcePath);
  if (key.empty()) return {};
  std::shared_ptr<const SourceContents> contents = sources.readContents(key);
  if (!contents) return {};
  auto &memo = artifact_manifest_detail::contentHashMemo();
  {
    const std::lock_guard lock(memo.mutex);
    const auto found = memo.entries.find(key);
    // Compares pointers, not characters: a text read anew into another object is hashed again even
    // if its bytes are equal.
    if (found != memo.entries.end() && found->second.contents == contents) return found->second.hash;
  }
  std::string hash = sourceContentHash(contents->text);
  const std::lock_guard lock(memo.mutex);
  memo.entries[key] = {std::move(contents), hash};
  return hash;
}

// The two locks are taken one after the other, never together, so there is no lock order to keep.
// Another thread may refill the first memo before the second is emptied.
void clearSourceApiHashMemo() {
  {
    auto &memo = artifact_manifest_detail::apiHashMemo();
    const std::lock_guard lock(memo.mutex);
    memo.entries.clear();
  }
  auto &memo = artifact_manifest_detail::contentHashMemo();
  const std::lock_guard lock(memo.mutex);
  memo.entries.clear();
}

std::shared_ptr<const ObjectArtifactStore::InspectionData> inspectObjectArtifact(const std::string &objectPath) {
  // The full inspection also runs when the section pass returns null, and its own result may be
  // null too; callers test for that.
  auto sections = ObjectArtifactStore::inspectSections(objectPath);
  if (sections && sections->hasManifest) return sections;
  return ObjectArtifactStore::inspect(objectPath);
}

std::string dependencyApiHash(const std::string &sourcePath, const std::string &objectPath) {
  const auto source = artifact_manifest_detail::regularFileFacts(sourcePath);
  const auto object = artifact_manifest_detail::regularFileFacts(objectPath);
  if (source.present && !object.present) return cachedSourceApiHash(sourcePath);
  // With the source at 200 and the object at 150 the source is hashed; at equal times, or when
  // either time is unknown, the object's recorded hash is preferred.
  if (source.present && object.present && source.timeKnown && object.timeKnown && source.time > object.time) {
    return cachedSourceApiHash(sourcePath);
  }
  // Also reached when the source is gone: the object then speaks for the dependency alone. An
  // object without a recorded hash falls through to the source.
  if (object.present) {
    const auto inspection = inspectObjectArtifact(objectPath);
    if (inspection && !inspection->apiHash.empty()) return inspection->apiHash;
  }
  return source.present ? cachedSourceApiHash(sourcePath) : std::string();
}

void appendManifestPathRecords(std::string &text, char letter, const std::string &unitKey,
                               const std::vector<std::string> &paths) {
  // Repeats are dropped within one call only, so the same file may appear under several letters.
  std::unordered_set<std::string> written;
  for (const std::string &path : paths) {
    if (path.empty()) continue;
    const std::string key = SourceManager::instance().canonicalPath(path);
    if (key.empty() || key == unitKey || !written.insert(key).second) continue;
    text.push_back(letter);
    text.push_back('\t');
    text += hexEncodeCanonicalPath(key);
    text.push_back('\n');
  }
}

std::vector<std::string> canonicalClassPathRoots() {
  SourceManager &sources = SourceManager::instance();
  std::vector<std::string> roots;
  for (const std::string &root : settings().classPathRoots()) {
    std::string key = root.empty() ? std::string() : sources.canonicalPath(root);
    if (!key.empty()) roots.push_back(std::move(key));
  }
  return roots;
}

void appendClassPathDependencyRecords(std::string &text, const std::string &unitKey,
                                      const std::vector<std::string> &compileDependencies) {
  SourceManager &sources = SourceManager::instance();
  const std::vector<std::string> roots = canonicalClassPathRoots();
  if (roots.empty()) return;
  // A unit in a folder of the class path finds the classes beside it as any
  // other class: in the first folder of the class path that holds one, so
  // they are recorded too. Below a class-path folder (a package's folder)
  // the unit's own folder is searched first.
  const std::string unitDirectory = fs::path(unitKey).parent_path().string();
  // With the root "/cp", a unit "/cp/Main.zv" records its neighbour "/cp/Util.zv". For
  // "/cp/pkg/A.zv" the folder is no root, so "/cp/pkg/B.zv" is left out while "/cp/C.zv" is
  // recorded.
  const bool unitDirectoryIsRoot = std::find(roots.begin(), roots.end(), unitDirectory) != roots.end();
  std::unordered_set<std::string> written;
  for (const std::string &path : compileDependencies) {
    const std::string key = path.empty() ? std::string() : sources.canonicalPath(path);
    if (key.empty() || key == unitKey || !written.insert(key).second) continue;
    if ((!unitDirectoryIsRoot && isPathWithinRoot(key, unitDirectory)) || isStandardLibraryUnitSource(key) ||
        isCacheGeneratedSource(key)) {
      continue;
    }
    // The first root in class-path order wins: with "/cp" before "/cp/lib", "/cp/lib/X.zv" is
    // recorded under "/cp". hasClassPathNameMoved strips that root to get "lib/X.zv" and looks it
    // up through the current roots.
    for (const std::string &root : roots) {
      if (!isPathWithinRoot(key, root)) continue;
      text += "N\t" + hexEncodeCanonicalPath(key) + "\t" + hexEncodeCanonicalPath(root) + "\n";
      break;
    }
  }
}

ArtifactManifest writeArtifactManifestText(const std::string &irText, const std::string &sourcePath,
                                           const std::vector<std::string> &compileDependencies,
                                           const std::vector<std::string> &jitDependencies,
                                           const std::vector<std::string> &typeDependencies,
                                           const std::vector<std::string> &staticDependencies,
                                           const std::vector<std::string> &symbolDependencies, bool levelDependent) {
  // The unit key.
  const std::string unitKey = sourcePath.empty() ? std::string() : SourceManager::instance().canonicalPath(sourcePath);
  // Without a key there is nothing to name the manifest after, so symbol name and text are both
  // empty.
  if (unitKey.empty()) return {};
  // Magic and version.
  std::string text = "ZOLV-ARTIFACT-1\nX\t2\n";
  // Path records.
  appendManifestPathRecords(text, 'B', unitKey, compileDependencies);
  appendManifestPathRecords(text, 'J', unitKey, jitDependencies);
  appendManifestPathRecords(text, 'R', unitKey, typeDependencies);
  appendManifestPathRecords(text, 'I', unitKey, staticDependencies);
  appendManifestPathRecords(text, 'E', unitKey, symbolDependencies);
  // Registration functions.
  for (const std::string &name : collectRegistrationFunctionNames(irText)) text += "G\t" + name + "\n";
  // The unit's own API hash.
  const std::string apiHash = cachedSourceApiHash(unitKey);
  if (!apiHash.empty()) text += "A\t" + apiHash + "\n";
  // The API hashes of the compile dependencies.
  std::unordered_set<std::string> hashed;
  for (const std::string &path : compileDependencies) {
    if (path.empty()) continue;
    const std::string key = SourceManager::instance().canonicalPath(path);
    if (key.empty() || key == unitKey || !hashed.insert(key).second) continue;
    const std::string hash = dependencyApiHash(key, objectPathForSourcePath(key).string());
    // A dependency without a hash gets no record. haveDependenciesChanged needs both a recorded
    // and a current hash to compare declarations, and otherwise decides by write times.
    if (!hash.empty()) text += "P\t" + hexEncodeCanonicalPath(key) + "\t" + hash + "\n";
  }
  // The compile dependencies found on the class path, with the directory of
  // each: the name must still find that file when the class path or the
  // files beside the unit change.
  appendClassPathDependencyRecords(text, unitKey, compileDependencies);
  // The unit's source as it was compiled: a source put back with other
  // contents and an older time is told from it by time and size.
  const SourceManager::StatusSnapshot source = SourceManager::instance().statusOf(unitKey);
  std::int64_t sourceTime = 0;
  if (source.exists && source.isRegularFile && SourceManager::instance().lastWriteTimeOf(unitKey, sourceTime)) {
    // The hash record is written only beside this one, matching isSourceOtherThanCompiled, which
    // looks at the hash only after time and size agree.
    text += "S\t" + std::to_string(sourceTime) + "\t" + std::to_string(source.size) + "\n";
    // And the hash of the text compiled: other contents written under the
    // same time and size are told from it by their bytes.
    const std::string contentHash = cachedSourceContentHash(unitKey);
    if (!contentHash.empty()) text += "H\t" + contentHash + "\n";
  }
  // The log level the code depends on.
  text += "L\t" + (levelDependent ? currentLogLevelName() : std::string("neutral")) + "\n";
  // The symbol depends on the unit key alone, so recompiling a unit with other dependencies keeps
  // its manifest symbol.
  return {"__zolv_artifact_" + artifactSymbolSuffix(unitKey), std::move(text)};
}

} // namespace zolv::compiler
