#include "compiler/sources/ObjectMetadata.h"

#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/EvaluationUnits.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/GenericInstanceHeaders.h"
#include "compiler/sources/ObjectSections.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/base/Settings.h"
#include "platform/FileSystem.h"

#include <stdexcept>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace object_metadata_detail {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The generated instance source may be read from its object: the current
// generator wrote it, and an object of an evaluation unit's instance is not
// older than this process's reference time.
bool generatedInstanceObjectIsCurrent(const fs::path &source, const fs::path &object) {
  if (!isGeneratedSourceVersionCurrent(source)) return false;
  if (!isEvalUnitSource(readGenericCallerSourceUnit(source))) return true;
  std::int64_t time = 0;
  return isExistingRegularFile(object) && sourceLastWriteTime(object, time) && time >= metadataReferenceTime();
}

} // namespace object_metadata_detail

namespace omd = object_metadata_detail;

bool decodeHexFieldChecked(std::string_view text, std::string &out) {
  out.clear();
  if (text.size() < 2) return true;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = omd::hexDigitValue(text[i]);
    const int low = omd::hexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) {
      out.clear();
      return false;
    }
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

std::string decodeHexField(std::string_view text) {
  std::string out;
  decodeHexFieldChecked(text, out);
  return out;
}

std::vector<std::string> splitMetadataFields(std::string_view text, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != separator) continue;
    fields.emplace_back(text.substr(start, i - start));
    start = i + 1;
  }
  fields.emplace_back(text.substr(start));
  return fields;
}

std::int64_t metadataReferenceTime() {
  static const std::int64_t reference = platform::currentFileTime();
  return reference;
}

namespace object_metadata_detail {
// The reference time is taken as the process starts, before it can write any
// file: taken on first use instead, a source generated earlier in the process
// would count as older than the process and be generated again.
[[maybe_unused]] const std::int64_t processStartReferenceTime = metadataReferenceTime();
} // namespace object_metadata_detail

std::string objectMetadataText(const fs::path &objectPath) {
  std::string text = objectSectionsSeam().get().sectionText(objectPath.string(), ".zolv.meta");
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

bool parseObjectMetadataText(std::string_view text, ObjectMetadata &metadata) {
  std::size_t lineEnd = text.find('\n');
  if (text.empty() || trimScanWhitespace(text.substr(0, lineEnd)) != "ZOLV_META_V2") return false;
  while (lineEnd != std::string_view::npos) {
    const std::size_t start = lineEnd + 1;
    lineEnd = text.find('\n', start);
    const std::string_view line = text.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
    if (line.empty()) continue;
    std::vector<std::string> fields = splitMetadataFields(line, '\t');
    MetadataRecord record;
    record.tag = std::move(fields.front());
    record.fields.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
    if (record.tag == "PKG" && !record.fields.empty()) metadata.packageName = decodeHexField(record.fields.front());
    if (record.tag == "IMP" && !record.fields.empty()) metadata.imports.push_back(decodeHexField(record.fields.front()));
    metadata.records.push_back(std::move(record));
  }
  return true;
}

const ObjectMetadata *readObjectMetadata(const fs::path &sourcePath) {
  // A stable source answers from the cache without any query.
  const std::string key = canonicalSourcePath(sourcePath);
  if (key.empty()) return nullptr;
  LoaderMap<ObjectMetadata> &cache = classLoaderState().objectMetadataCache;
  const auto cached = cache.find(key);
  if (cached != cache.end() && isCacheStableSource(sourcePath)) return &cached->second;
  // The source and an object at least as new; none follows a client's text.
  if (!isExistingRegularFile(sourcePath) || isClientSourceText(sourcePath.native())) return nullptr;
  const std::string objectPathText = settings().objectPathForSource(sourcePath.string());
  if (objectPathText.empty()) return nullptr;
  const fs::path objectPath(objectPathText);
  if (!isExistingRegularFile(objectPath)) return nullptr;
  std::int64_t objectTime = 0;
  std::int64_t sourceTime = 0;
  if (!sourceLastWriteTime(objectPath, objectTime) || !sourceLastWriteTime(sourcePath, sourceTime)) return nullptr;
  if (sourceTime > objectTime) return nullptr;
  // Generated instance sources of an old generator or of an evaluation unit.
  if (isGeneratedClassInstancePath(sourcePath) && !omd::generatedInstanceObjectIsCurrent(sourcePath, objectPath)) {
    return nullptr;
  }
  // The cached record of this object.
  if (cached != cache.end() && cached->second.objectWriteTime == objectTime) return &cached->second;
  // The section text, its magic line and its records.
  ObjectMetadata metadata;
  if (!parseObjectMetadataText(objectMetadataText(objectPath), metadata)) return nullptr;
  metadata.objectWriteTime = objectTime;
  // The package must match the source's directory.
  if (!metadata.packageName.empty() && !sourcePathMatchesPackage(sourcePath.native(), metadata.packageName)) {
    throw std::runtime_error(packageDirectoryMismatchMessage(sourcePath.native(), metadata.packageName));
  }
  // Kept for this thread.
  ObjectMetadata &stored = cache[key];
  stored = std::move(metadata);
  return &stored;
}

} // namespace zolv::compiler
