// The class loader's state: one block of per-thread caches, sets and stacks
// (created on the thread's first class-loader call, destroyed with the
// thread, never shared, never locked) and the few process-wide maps, which
// share one reader-writer lock. Internal to the class loader.
#pragma once

#include "compiler/sources/ClasspathIndex.h"
#include "compiler/sources/DeclarationTextScanners.h"
#include "compiler/sources/ObjectMetadata.h"
#include "compiler/sources/SourceHashing.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

struct SourceContents;

template <class Value>
using LoaderMap = std::unordered_map<std::string, Value, TransparentStringHash, std::equal_to<>>;
using LoaderSet = std::unordered_set<std::string, TransparentStringHash, std::equal_to<>>;

// What is known of one generic instance: the qualified name of its generic
// class, the class's parameter names and the qualified argument texts.
struct GenericInstanceInfo {
  std::string base;
  std::vector<std::string> params;
  std::vector<std::string> args;

  bool isComplete() const { return !base.empty() && !args.empty(); }
  friend bool operator==(const GenericInstanceInfo &, const GenericInstanceInfo &) = default;
};

// Fills each part of target that is empty from source.
void mergeGenericInstanceInfo(GenericInstanceInfo &target, const GenericInstanceInfo &source);

// One open loading session: its id and the canonical keys of the sources used.
struct LoadingSession {
  std::int64_t id = 0;
  LoaderSet keys;
};

// The source unit of a path, as sourceUnitOf found it.
struct SourceUnitEntry {
  bool valid = false;
  bool stable = false;           // a cache-stable source when written
  std::int64_t writeTime = 0;    // the source's last write time when written
  std::string unit;
};

// The generic parameters of a class header, with the source's stamp.
struct ClassGenericParametersEntry {
  std::int64_t stamp = 0;  // last write time of the source; the smallest value when unread
  std::vector<GenericParamSpec> parameters;
  std::unordered_map<std::string, std::string> defaults;  // parameter -> default type text
};

// Every class and interface header of one source snapshot, read in one pass
// over its tokens: simple name (its first header) -> generic parameters and
// defaults, both empty for a class without a readable parameter list.
struct ClassHeaderScanEntry {
  std::int64_t stamp = 0;  // last write time of the source when scanned
  // A source with no file behind it (an editor's unsaved document) is known
  // by the in-memory text it was scanned from: the same registered text, the
  // same headers.
  std::shared_ptr<const SourceContents> unsavedContents;
  LoaderMap<ClassGenericParametersEntry> headers;
};

// The first type header line of each name in one source snapshot, found by
// one pass over its lines that goes no further than the names asked so far.
struct TypeHeaderLineIndex {
  std::shared_ptr<const SourceContents> contents;  // the snapshot read (kept, so that no other takes its address)
  std::size_t scannedLines = 0;                    // lines before this one have been read
  LoaderMap<std::size_t> firstLine;                // header name -> index of its first header line
};

// Whether a generated source was written by the current generator, by its time.
struct GeneratedSourceVersion {
  std::int64_t writeTime = 0;
  bool current = false;
};

// Where a template's text must be rewritten for an instance: a generic
// parameter (its index) or the class's own name, at a line and column (from 1).
struct TemplateOccurrence {
  std::uint64_t line = 0;
  std::int32_t column = 0;
  std::uint64_t parameter = 0;
  bool self = false;
  std::uint64_t length = 0;
};

// The occurrences of one template, with the template's stamp when scanned.
struct TemplateOccurrenceEntry {
  std::int64_t stamp = 0;
  std::vector<TemplateOccurrence> occurrences;
};

// What genericSignatureOf answered for a key, at the requester's revision.
struct GenericSignatureEntry {
  bool found = false;
  std::uint64_t revision = 0;
  std::vector<std::string> parameterNames;
  std::vector<std::string> argumentTypes;
};

// A list computed from Runtime settings, kept while they stay the same.
struct SettingsList {
  bool valid = false;
  std::uint64_t settingsVersion = 0;  // Runtime::classPathVersion when last checked
  std::string fingerprint;
  std::shared_ptr<const std::vector<std::string>> items;
};

struct ClassLoaderThreadState {
  // Loading sessions and source-use recording.
  std::vector<LoadingSession> loadingSessions;
  std::int64_t nextLoadingSessionId = 1;
  std::int64_t nestedLoadDepth = 0;
  std::int64_t seenSharedSourceMapsGeneration = 1;
  LoaderMap<std::string> usedSourceClassNames;  // simple name -> qualified name ("" when ambiguous)

  // Loading (ensureClassLoaded, nominal types, files loaded per root).
  LoaderSet ensuredClassKeys;
  LoaderSet nominalTypeKeys;
  LoaderSet loadedFileRootKeys;
  std::vector<std::string> parseStack;
  LoaderSet sharedParsesInProgress;
  LoaderSet genericSourceRefreshesInProgress;

  // Class source lookup.
  LoaderMap<std::string> instanceSourceCache;
  LoaderMap<std::string> classFileByNameCache;
  LoaderMap<std::string> overlayCache;
  LoaderMap<std::string> classFileByKeyCache;
  LoaderMap<std::string> referencedSourceCache;
  LoaderMap<SourceUnitEntry> sourceUnitCache;
  // source name -> (line << 32 | column) -> whether a '.' comes before.
  LoaderMap<std::unordered_map<std::uint64_t, bool>> tokenFollowsDotCache;

  // Lookup roots and class-path indexes.
  SettingsList classPathRootsCache;
  SettingsList generatedDirectoriesCache;
  std::string cachedConcreteGenericIndexKey;
  std::string cachedOverlayIndexKey;
  std::shared_ptr<const ClasspathIndex::Map> concreteGenericIndexCache;
  LoaderMap<std::string> indexKeyCache;
  LoaderMap<std::shared_ptr<const ClasspathIndex::Map>> packageIndexCache;

  // Object metadata, class headers and generated sources.
  LoaderMap<ObjectMetadata> objectMetadataCache;
  LoaderMap<ClassGenericParametersEntry> classGenericParametersCache;
  LoaderMap<ClassHeaderScanEntry> classHeaderScanCache;  // canonical path -> headers
  LoaderMap<TypeHeaderLineIndex> typeHeaderLineCache;    // source path -> header lines of its snapshot
  LoaderMap<GeneratedSourceVersion> generatedSourceVersionCache;
  LoaderMap<TemplateOccurrenceEntry> templateOccurrenceCache;
  LoaderMap<GenericSignatureEntry> genericSignatureCache;

  // Twins of the process-wide maps (emptied by the generation check).
  LoaderMap<std::string> classSourceMap;
  LoaderMap<std::string> symbolSourceMap;
  LoaderMap<std::string> classSourceResolutionCache;

  // Generic instances known to this thread; emptied only by
  // resetGenericInstanceRecords.
  LoaderMap<GenericInstanceInfo> genericInstanceRegistry;
};

// The calling thread's block.
ClassLoaderThreadState &classLoaderState();

// The process-wide maps of the class loader, under one reader-writer lock.
struct SharedClassLoaderMaps {
  std::shared_mutex lock;
  LoaderMap<std::string> classSourceMap;       // classSourceKey -> canonical path
  LoaderMap<std::string> symbolSourceMap;      // IR symbol -> canonical path
  LoaderMap<GenericInstanceInfo> genericInstanceRegistry;  // complete records only
  std::atomic<std::int64_t> generation{1};     // sharedSourceMapsGeneration
};

SharedClassLoaderMaps &sharedClassLoaderMaps();

} // namespace zolv::compiler
