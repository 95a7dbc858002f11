// Object file inspection: the facts an object states about itself, read from
// its artifact manifests, metadata sections and marker symbols.
#include "compiler/jit/ObjectArtifactEntry.h"
#include "compiler/sources/SourceManager.h"

#include <llvm/BinaryFormat/COFF.h>
#include <llvm/Object/COFF.h>
#include <llvm/Object/ObjectFile.h>
#include <llvm/Support/MemoryBuffer.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace zolv::compiler::ObjectArtifactStore {
namespace object_inspection_detail {

constexpr std::string_view manifestMagic = "ZOLV-ARTIFACT-1\n";
constexpr std::string_view artifactSectionName = ".zolv.artifact";
constexpr std::string_view metadataSectionName = ".zolv.meta";
constexpr std::string_view zolvSymbolPrefix = "__zolv_";
constexpr std::string_view fromMarker = "__from__";
constexpr std::string_view hashMarker = "__hash__";

// A section group: the base name, or the base name + "$" + a suffix.
bool isSectionOfGroup(std::string_view name, std::string_view group) {
  // Passing this test means the name is at least as long as the group, so the index below is in
  // range when the sizes differ. ".zolv.meta$a" belongs to ".zolv.meta", ".zolv.metadata" does
  // not.
  if (!name.starts_with(group)) return false;
  return name.size() == group.size() || name[group.size()] == '$';
}
bool isArtifactSectionName(std::string_view name) { return isSectionOfGroup(name, artifactSectionName); }
bool isMetadataSectionName(std::string_view name) { return isSectionOfGroup(name, metadataSectionName); }

// The value of each byte as a hexadecimal digit, -1 for every other byte.
constexpr std::array<std::int8_t, 256> hexDigitValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int digit = 0; digit < 10; ++digit) values['0' + digit] = static_cast<std::int8_t>(digit);
  for (int digit = 0; digit < 6; ++digit) {
    values['a' + digit] = static_cast<std::int8_t>(10 + digit);
    values['A' + digit] = static_cast<std::int8_t>(10 + digit);
  }
  return values;
}();

// char may be signed; without the cast a byte of 0x80 or above could become a negative index into
// the table.
int hexDigitValue(char c) { return hexDigitValues[static_cast<unsigned char>(c)]; }

// The list keeps the order of first appearance while the set tells whether a value was met before,
// so a list has to be used with the same set throughout. Empty values are dropped, which is how a
// failed decodeHexPath turns into no entry.
void appendNew(std::vector<std::string> &list, std::unordered_set<std::string> &seen, std::string value) {
  if (value.empty() || !seen.insert(value).second) return;
  list.push_back(std::move(value));
}

// Calls visit(letter, value) for each record line of a manifest body.
template <typename Visit> void forEachRecord(std::string_view body, Visit &&visit) {
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    const std::string_view line = body.substr(0, end);
    // A record is one letter, a TAB and at least one character: "L\t3" calls visit('L', "3"),
    // while "L\t" and an empty line are passed over.
    if (line.size() >= 3 && line[1] == '\t') visit(line[0], line.substr(2));
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
}

// The section numbers of a COFF object whose COMDAT selection is "any".
std::unordered_set<std::int32_t> comdatAnySectionNumbers(const llvm::object::COFFObjectFile &object) {
  std::unordered_set<std::int32_t> numbers;
  for (const llvm::object::SymbolRef &symbolRef : object.symbols()) {
    const llvm::object::COFFSymbolRef symbol = object.getCOFFSymbol(symbolRef);
    // A COFF section definition symbol is static, has value 0 and type 0, and carries the COMDAT
    // selection in its auxiliary record.
    if (symbol.getStorageClass() != llvm::COFF::IMAGE_SYM_CLASS_STATIC || symbol.getValue() != 0 ||
        symbol.getType() != 0 || symbol.getNumberOfAuxSymbols() == 0) {
      continue;
    }
    const llvm::object::coff_aux_section_definition *definition = symbol.getSectionDefinition();
    if (definition == nullptr || definition->Selection != llvm::COFF::IMAGE_COMDAT_SELECT_ANY) continue;
    // Real sections are numbered from 1; zero and negative numbers stand for undefined, absolute
    // and debug symbols.
    if (symbol.getSectionNumber() > 0) numbers.insert(symbol.getSectionNumber());
  }
  return numbers;
}

// Calls visit(isMetadata, contents) for each artifact and metadata section in
// table order until it answers false; unreadable names and contents are skipped.
template <typename Visit> void forEachZolvSection(const llvm::object::ObjectFile &object, Visit &&visit) {
  for (const llvm::object::SectionRef &section : object.sections()) {
    auto name = section.getName();
    if (!name) {
      // An llvm error must be consumed before it is destroyed, or builds with LLVM's checks abort.
      llvm::consumeError(name.takeError());
      continue;
    }
    const bool metadata = isMetadataSectionName(*name);
    if (!metadata && !isArtifactSectionName(*name)) continue;
    auto contents = section.getContents();
    if (!contents) {
      llvm::consumeError(contents.takeError());
      continue;
    }
    if (!visit(metadata, *contents)) return;
  }
}

// The parsed object refers to the buffer's bytes without owning them, so the caller has to keep
// the buffer alive as long as it uses the result. Bytes that do not parse give null.
std::unique_ptr<llvm::object::ObjectFile> parseObject(const llvm::MemoryBuffer &bytes) {
  auto parsed = llvm::object::ObjectFile::createObjectFile(bytes.getMemBufferRef());
  if (!parsed) {
    llvm::consumeError(parsed.takeError());
    return nullptr;
  }
  return std::move(*parsed);
}

// Steps 2 and 3 of the inspections: parse, then read the sections.
std::unique_ptr<llvm::object::ObjectFile> readSections(const llvm::MemoryBuffer &bytes, InspectionData &record,
                                                       ManifestFilters &filters) {
  auto object = parseObject(bytes);
  if (!object) return nullptr;
  record.isObjectFile = true;
  forEachZolvSection(*object, [&](bool metadata, llvm::StringRef contents) {
    if (metadata) {
      // The metadata sections of the group end up in one text under the base name, with nothing
      // between them: ".zolv.meta" holding "ab" followed by ".zolv.meta$x" holding "c" gives
      // "abc".
      record.sections[std::string(metadataSectionName)].append(contents.data(), contents.size());
    } else {
      // Sections are parsed one at a time, so a manifest cannot run on from one into the next. The
      // shared filters still drop a dependency that two sections both name.
      parseInspectionManifest(contents.str(), record, filters);
    }
    return true;
  });
  return object;
}

// The value of a dependency marker: the hex text after the prefix, cut
// before the first "__from__".
std::string dependencyMarkerValue(std::string_view rest) {
  // Hex digits contain no underscore, so the marker cannot be part of the path: "2f61__from__2f62"
  // decodes just "2f61". Without a marker the length is npos and the whole rest is decoded.
  const std::size_t from = rest.find(fromMarker);
  return decodeHexPath(rest.substr(0, from));
}

// Works on the record and filters that readSections has filled, so a dependency already named by a
// manifest is not listed again when a marker symbol repeats it. Names with a marker prefix are
// consumed early and do not reach the lists of defined and undefined symbols.
void readSymbols(const llvm::object::ObjectFile &object, InspectionData &record, ManifestFilters &filters) {
  std::unordered_set<std::int32_t> comdatAny;
  const auto *coff = llvm::dyn_cast<llvm::object::COFFObjectFile>(&object);
  if (coff != nullptr) comdatAny = comdatAnySectionNumbers(*coff);
  std::unordered_set<std::string> registrations(record.registrationFunctions.begin(),
                                                record.registrationFunctions.end());
  std::unordered_set<std::string> defined, duplicable, undefined;
  struct DependencyFamily {
    std::string_view prefix;
    std::vector<std::string> *list;
    std::unordered_set<std::string> *seen;
  };
  const DependencyFamily dependencyFamilies[] = {
      {"__zolv_dep__", &record.dependencies, &filters.dependencies},
      {"__zolv_jitdep__", &record.jitDependencies, &filters.jitDependencies},
      {"__zolv_jitrequired__", &record.jitRequiredDependencies, &filters.jitRequiredDependencies},
      {"__zolv_jitinitdep__", &record.jitInitDependencies, &filters.jitInitDependencies},
  };
  for (const llvm::object::SymbolRef &symbol : object.symbols()) {
    auto nameOrError = symbol.getName();
    if (!nameOrError) {
      llvm::consumeError(nameOrError.takeError());
      continue;
    }
    const std::string_view name(nameOrError->data(), nameOrError->size());
    if (!name.starts_with(zolvSymbolPrefix)) continue;
    if (name.starts_with("__zolv_artifact_")) continue;
    bool dependencyMarker = false;
    for (const DependencyFamily &family : dependencyFamilies) {
      if (!name.starts_with(family.prefix)) continue;
      appendNew(*family.list, *family.seen, dependencyMarkerValue(name.substr(family.prefix.size())));
      dependencyMarker = true;
      break;
    }
    if (dependencyMarker) continue;
    if (name.starts_with("__zolv_api__")) {
      const std::size_t hash = name.find(hashMarker, std::string_view("__zolv_api__").size());
      if (hash != std::string_view::npos) record.apiHash = std::string(name.substr(hash + hashMarker.size()));
      continue;
    }
    if (name.starts_with("__zolv_depapi__")) {
      const std::size_t start = std::string_view("__zolv_depapi__").size();
      const std::size_t hash = name.find(hashMarker, start);
      if (hash == std::string_view::npos) continue;
      // "__zolv_depapi__2f61__hash__9c__from__2f62" maps the canonical path of "/a" to "9c"; the
      // part after "__from__" is not read.
      const std::string key = decodeHexPath(name.substr(start, hash - start));
      const std::size_t hashStart = hash + hashMarker.size();
      const std::size_t from = name.find(fromMarker, hashStart);
      const std::string value(name.substr(hashStart, from == std::string_view::npos ? from : from - hashStart));
      if (!key.empty() && !value.empty()) record.dependencyApiHashes[key] = value;
      continue;
    }
    if (name.starts_with("__zolv_logmin__")) {
      record.logLevel = std::string(name.substr(std::string_view("__zolv_logmin__").size()));
      continue;
    }
    // Registration functions are recorded before the flags are looked at, so an undefined
    // reference counts as much as a definition.
    if (name.starts_with("__zolv_register_types_")) {
      appendNew(record.registrationFunctions, registrations, std::string(name));
      continue;
    }
    auto flags = symbol.getFlags();
    if (!flags) {
      llvm::consumeError(flags.takeError());
      continue;
    }
    std::string text(name);
    if (*flags & llvm::object::SymbolRef::SF_Undefined) {
      appendNew(record.undefinedSymbols, undefined, std::move(text));
      continue;
    }
    // Duplicable symbols are those a linker accepts from several objects: weak ones and, in COFF,
    // those in a section whose COMDAT selection is "any". Such a name goes into both lists, so the
    // first call copies the text and the second moves it.
    bool isDuplicable = (*flags & llvm::object::SymbolRef::SF_Weak) != 0;
    if (!isDuplicable && coff != nullptr) {
      isDuplicable = comdatAny.contains(coff->getCOFFSymbol(symbol).getSectionNumber());
    }
    if (isDuplicable) appendNew(record.duplicableSymbols, duplicable, text);
    appendNew(record.definedSymbols, defined, std::move(text));
  }
}

// Sections are read before symbols because marker symbols are filtered against the manifest's
// dependencies and overwrite its API hashes and log level. Unreadable, empty or unparsable bytes
// still give a record, one in which isObjectFile was not set.
std::shared_ptr<const InspectionData> inspectObject(const std::shared_ptr<ObjectArtifactEntry> &entry) {
  auto record = std::make_shared<InspectionData>();
  const std::shared_ptr<llvm::MemoryBuffer> bytes = bytesOf(entry);
  if (!bytes) return record;
  record->objectSize = bytes->getBufferSize();
  if (record->objectSize == 0) return record;
  ManifestFilters filters;
  const auto object = readSections(*bytes, *record, filters);
  if (object) readSymbols(*object, *record, filters);
  return record;
}

// "S" record: the source's write time, TAB, its size; anything else tells nothing.
void readSourceFacts(std::string_view value, InspectionData &record) {
  const std::size_t tab = value.find('\t');
  if (tab == std::string_view::npos) return;
  std::int64_t time = 0;
  std::uint64_t size = 0;
  const std::string_view timeText = value.substr(0, tab), sizeText = value.substr(tab + 1);
  const auto timeRead = std::from_chars(timeText.data(), timeText.data() + timeText.size(), time);
  const auto sizeRead = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
  // Both numbers must use up their text: "1700\t42" is taken as time 1700 and size 42, while
  // "1700\t42x" and "1700\t" are not taken. Nothing is stored until both have passed, so a bad
  // record leaves earlier facts as they were.
  if (timeRead.ec != std::errc() || timeRead.ptr != timeText.data() + timeText.size()) return;
  if (sizeRead.ec != std::errc() || sizeRead.ptr != sizeText.data() + sizeText.size()) return;
  record.sourceFactsKnown = true;
  record.sourceWriteTime = time;
  record.sourceSize = size;
}

// "H" record: 16 lower-case hex digits; anything else tells nothing.
void readSourceContentHash(std::string_view value, InspectionData &record) {
  // Upper-case digits, which decodeHexPath accepts, are refused here. A refused record leaves a
  // hash stored by an earlier one in place.
  if (value.size() != 16) return;
  for (const char digit : value) {
    if ((digit < '0' || digit > '9') && (digit < 'a' || digit > 'f')) return;
  }
  record.sourceContentHash = std::string(value);
}

} // namespace object_inspection_detail

// Turns hex text into the bytes of a path and then into its canonical form, so keys from manifests
// and from marker symbols can be compared. Empty text, an odd length or a single non-hex character
// yields an empty string, which the callers here take as no path.
std::string decodeHexPath(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) return {};
  std::string bytes(text.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = object_inspection_detail::hexDigitValue(text[2 * i]);
    const int low = object_inspection_detail::hexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return {};
    // For "2f" this is 2 * 16 + 15 = 47, the character '/'.
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  return SourceManager::instance().canonicalPath(bytes);
}

// Reads every manifest in the text, since one section can hold several, each closed by a NUL.
// Searching for the marker again each time skips padding between them. Dependencies add up across
// manifests, while for the API hash, log level and source facts the last valid record wins.
void parseInspectionManifest(const std::string &text, InspectionData &record, ManifestFilters &filters) {
  using object_inspection_detail::appendNew;
  using object_inspection_detail::manifestMagic;
  std::size_t cursor = 0;
  while (true) {
    const std::size_t magic = text.find(manifestMagic, cursor);
    if (magic == std::string::npos) return;
    record.hasManifest = true;
    const std::size_t bodyStart = magic + manifestMagic.size();
    const std::size_t nul = text.find('\0', bodyStart);
    const std::string_view body =
        std::string_view(text).substr(bodyStart, nul == std::string::npos ? std::string::npos : nul - bodyStart);
    object_inspection_detail::forEachRecord(body, [&](char letter, std::string_view value) {
      switch (letter) {
      case 'A': record.apiHash = std::string(value); break;
      case 'L': record.logLevel = std::string(value); break;
      case 'S': object_inspection_detail::readSourceFacts(value, record); break;
      case 'H': object_inspection_detail::readSourceContentHash(value, record); break;
      // Both halves must decode or the pair is dropped. Unlike the other dependency lists, this
      // one keeps repeated pairs.
      case 'N': {
        const std::size_t tab = value.find('\t');
        if (tab == std::string_view::npos) break;
        std::string source = decodeHexPath(value.substr(0, tab));
        std::string root = decodeHexPath(value.substr(tab + 1));
        if (source.empty() || root.empty()) break;
        record.classPathDependencies.emplace_back(std::move(source), std::move(root));
        break;
      }
      case 'B': appendNew(record.dependencies, filters.dependencies, decodeHexPath(value)); break;
      case 'J': appendNew(record.jitDependencies, filters.jitDependencies, decodeHexPath(value)); break;
      case 'R':
        appendNew(record.jitRequiredDependencies, filters.jitRequiredDependencies, decodeHexPath(value));
        break;
      case 'I':
        appendNew(record.jitInitDependencies, filters.jitInitDependencies, decodeHexPath(value));
        break;
      case 'P': {
        const std::size_t tab = value.find('\t');
        if (tab == std::string_view::npos) break;
        const std::string key = decodeHexPath(value.substr(0, tab));
        const std::string hash(value.substr(tab + 1));
        if (!key.empty() && !hash.empty()) record.dependencyApiHashes[key] = hash;
        break;
      }
      // Letters without a case are passed over; "E", "G" and "X" are read by parseRuntimeManifest.
      default: break;
      }
    });
    // nul lies inside the text, so nul + 1 is at most its size and the subtraction cannot wrap. A
    // rest shorter than the marker cannot hold another manifest.
    if (nul == std::string::npos || text.size() - (nul + 1) < manifestMagic.size()) return;
    cursor = nul + 1;
  }
}

// Reads the first manifest in the text and ignores later ones, unlike parseInspectionManifest.
// Text without the marker gives a record to which nothing was added.
RuntimeManifestData parseRuntimeManifest(const std::string &text) {
  using object_inspection_detail::manifestMagic;
  RuntimeManifestData record;
  if (text.size() < manifestMagic.size()) return record;
  const std::size_t magic = text.find(manifestMagic);
  if (magic == std::string::npos) return record;
  const std::size_t bodyStart = magic + manifestMagic.size();
  const std::size_t nul = text.find('\0', bodyStart);
  const std::string_view body =
      std::string_view(text).substr(bodyStart, nul == std::string::npos ? std::string::npos : nul - bodyStart);
  std::unordered_set<std::string> seenE, seenR, seenI, seenG;
  object_inspection_detail::forEachRecord(body, [&](char letter, std::string_view value) {
    std::unordered_set<std::string> *seen = letter == 'E' ? &seenE : letter == 'R' ? &seenR : letter == 'I' ? &seenI : nullptr;
    if (seen != nullptr) {
      std::string key = decodeHexPath(value);
      if (!key.empty() && seen->insert(key).second) record.requiredObjects.insert(std::move(key));
    } else if (letter == 'G') {
      if (seenG.insert(std::string(value)).second) record.registrationFunctions.emplace_back(value);
    } else if (letter == 'X') {
      record.isVersion2 = value == "2";
    }
  });
  return record;
}

// A path that is not an existing regular file makes the lambda answer null, whereas a regular file
// that fails to parse gets a record.
std::shared_ptr<const InspectionData> inspect(const std::string &objectPath) {
  const std::shared_ptr<ObjectArtifactEntry> entry = entryFor(objectPath);
  if (!entry) return nullptr;
  return fillSlot(entry->inspection, entry->inspectionMutex, [&]() -> std::shared_ptr<const InspectionData> {
    const SourceManager::StatusSnapshot status = SourceManager::instance().status(entry->key);
    if (!status.exists || !status.isRegularFile) return nullptr;
    return object_inspection_detail::inspectObject(entry);
  });
}

// Stops after the sections, so the symbol lists and the facts found just in marker symbols are
// missing from this record. It therefore has its own slot and mutex in the entry, apart from those
// of inspect().
std::shared_ptr<const InspectionData> inspectSections(const std::string &objectPath) {
  const std::shared_ptr<ObjectArtifactEntry> entry = entryFor(objectPath);
  if (!entry) return nullptr;
  return fillSlot(entry->sectionInspection, entry->sectionInspectionMutex,
                  [&]() -> std::shared_ptr<const InspectionData> {
    const std::shared_ptr<llvm::MemoryBuffer> bytes = bytesOf(entry);
    if (!bytes) return nullptr;
    auto record = std::make_shared<InspectionData>();
    record->objectSize = bytes->getBufferSize();
    if (record->objectSize != 0) {
      ManifestFilters filters;
      object_inspection_detail::readSections(*bytes, *record, filters);
    }
    return record;
  });
}

std::shared_ptr<const RuntimeManifestData> runtimeManifest(const std::string &objectPath) {
  const std::shared_ptr<ObjectArtifactEntry> entry = entryFor(objectPath);
  if (!entry) return nullptr;
  return fillSlot(entry->runtimeManifest, entry->runtimeManifestMutex,
                  [&]() -> std::shared_ptr<const RuntimeManifestData> {
    const std::shared_ptr<llvm::MemoryBuffer> bytes = bytesOf(entry);
    if (!bytes) return nullptr;
    auto record = std::make_shared<RuntimeManifestData>();
    if (bytes->getBufferSize() == 0) return record;
    const auto object = object_inspection_detail::parseObject(*bytes);
    if (!object) return record;
    object_inspection_detail::forEachZolvSection(*object, [&](bool metadata, llvm::StringRef contents) {
      if (metadata) return true;
      *record = parseRuntimeManifest(contents.str());
      return !record->isVersion2;
    });
    return record;
  });
}

// The answer rests on parsing alone. No entry, unreadable bytes and an empty file all answer
// false.
bool isLoadableObject(const std::string &objectPath) {
  const auto record = inspectSections(objectPath);
  return record && record->isObjectFile;
}

// The one key readSections writes is ".zolv.meta", so the base name has to be passed, without a
// "$" suffix. An empty result can mean no record, no such section or an empty one.
std::string sectionText(const std::string &objectPath, const std::string &sectionGroup) {
  const auto record = inspectSections(objectPath);
  if (!record) return {};
  const auto found = record->sections.find(sectionGroup);
  return found == record->sections.end() ? std::string() : found->second;
}

} // namespace zolv::compiler::ObjectArtifactStore
