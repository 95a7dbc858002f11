// The object artifact store: the process-wide, in-memory cache of what the
// tool knows about compiled object files, keyed by their canonical path. Each
// file's bytes are read once and shared, without copying, with every JIT that
// loads it and every inspection of it; the inspections (full, sections only,
// runtime manifest) are computed at most once per file until it changes.
// LLVM-free header. Every operation is safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace llvm {
class MemoryBuffer;
}

namespace zolv::compiler::ObjectArtifactStore {

// What an object file states about itself: its manifest records and, for the
// full inspection, its marker symbols.
struct InspectionData {
  bool hasManifest = false;
  bool isObjectFile = false;
  std::uint64_t objectSize = 0;
  std::vector<std::string> dependencies;            // B lines, __zolv_dep__
  std::vector<std::string> jitDependencies;         // J lines, __zolv_jitdep__
  std::vector<std::string> jitRequiredDependencies; // R lines, __zolv_jitrequired__
  std::vector<std::string> jitInitDependencies;     // I lines, __zolv_jitinitdep__
  std::string apiHash;                              // A line, __zolv_api__
  std::string logLevel;                             // L line, __zolv_logmin__
  bool sourceFactsKnown = false;                    // S line: the source as it was compiled
  std::int64_t sourceWriteTime = 0;                 //   its last write time (file-clock ticks)
  std::uint64_t sourceSize = 0;                     //   and its size in bytes
  std::string sourceContentHash;                    // H line: the hash of its text; empty when not recorded
  std::unordered_map<std::string, std::string> dependencyApiHashes; // P lines, __zolv_depapi__
  // N lines: a compile dependency found on the class path, and the class-path
  // directory it was found below.
  std::vector<std::pair<std::string, std::string>> classPathDependencies;
  std::vector<std::string> registrationFunctions;   // __zolv_register_types_ symbols
  std::vector<std::string> definedSymbols;          // other defined "__zolv_" symbols
  std::vector<std::string> duplicableSymbols;       // the weak (or COMDAT-any) ones among them
  std::vector<std::string> undefinedSymbols;        // other undefined "__zolv_" symbols
  std::unordered_map<std::string, std::string> sections; // ".zolv.meta": the metadata text
};

// What the JIT loader needs: the first manifest of the first version-2
// artifact section.
struct RuntimeManifestData {
  bool isVersion2 = false;
  std::unordered_set<std::string> requiredObjects; // E, R and I lines
  std::vector<std::string> registrationFunctions;  // G lines
};

// Drops every entry and starts a new generation.
void clear();
// Empties the four slots of the path's entry (creating it if needed) and
// invalidates the path's source-manager entry.
void invalidate(const std::string &objectPath);
// The file's bytes; empty when it is missing, not regular or unreadable, and
// for an object inside the cache whose seal is not intact (ObjectSeal.h).
std::shared_ptr<llvm::MemoryBuffer> objectBytes(const std::string &objectPath);
// A buffer over the file's bytes for a JIT (identifier = the path given);
// null when there are none or the file is empty.
std::unique_ptr<llvm::MemoryBuffer> createJitObjectBuffer(const std::string &objectPath);
// The bytes objectBytes gives, as a view that the owner keeps valid; no
// owner when there are none.
struct ObjectByteView {
  std::shared_ptr<const void> owner;
  std::string_view bytes;
};
ObjectByteView objectByteView(const std::string &objectPath);

// The full inspection; null when the path has no entry or names no regular file.
std::shared_ptr<const InspectionData> inspect(const std::string &objectPath);
// Sections only; null when the bytes cannot be had.
std::shared_ptr<const InspectionData> inspectSections(const std::string &objectPath);
// The runtime manifest; null when the bytes cannot be had.
std::shared_ptr<const RuntimeManifestData> runtimeManifest(const std::string &objectPath);
// True when the section-only inspection parsed the file as an object.
bool isLoadableObject(const std::string &objectPath);
// The text stored under a section group name (".zolv.meta"), or empty.
std::string sectionText(const std::string &objectPath, const std::string &sectionGroup);

// The readers of the manifest text, for tests and tools. The B, J, R and I
// filters keep each list free of repeats across several manifests.
struct ManifestFilters {
  std::unordered_set<std::string> dependencies, jitDependencies, jitRequiredDependencies, jitInitDependencies;
};
void parseInspectionManifest(const std::string &text, InspectionData &record, ManifestFilters &filters);
RuntimeManifestData parseRuntimeManifest(const std::string &text);
// Lower- or upper-case hex, two digits a byte, to the canonical key of the
// decoded path; empty for odd length, a non-hex digit or nothing decoded.
std::string decodeHexPath(std::string_view text);

} // namespace zolv::compiler::ObjectArtifactStore
