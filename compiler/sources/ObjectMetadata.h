// The object metadata reader: the declaration record ("ZOLV_META_V2") of a
// source's current cached object, split into tagged records and kept per
// thread. Only the package and the imports are interpreted here; the
// importers decode the other records. Internal to the class loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// One line of the record: its tag and its still encoded fields.
struct MetadataRecord {
  std::string tag;
  std::vector<std::string> fields;
};

struct ObjectMetadata {
  std::int64_t objectWriteTime = 0;
  std::string packageName;
  std::vector<std::string> imports;
  std::vector<MetadataRecord> records;
};

// The current metadata of the source's cached object, or null: no object, an
// object older than the source, an old generated source, no metadata section
// or magic line. The pointer is valid until this thread reads the same source
// again or resets its caches. Throws std::runtime_error when the metadata's
// package does not match the source's directory.
const ObjectMetadata *readObjectMetadata(const std::filesystem::path &sourcePath);

// Two hex digits per byte (either case; an odd last digit ignored). False and
// an empty text when a pair holds another character.
bool decodeHexFieldChecked(std::string_view text, std::string &out);
// The decoded text, empty when a pair is malformed.
std::string decodeHexField(std::string_view text);
// The fields between separators (every separator ends one; never trimmed).
std::vector<std::string> splitMetadataFields(std::string_view text, char separator);
// "Now" on the file clock, taken once per process as it starts.
std::int64_t metadataReferenceTime();
// Splits a metadata text (magic line first) into its records, taking the
// package and imports from its "PKG" and "IMP" records. False without the magic line.
bool parseObjectMetadataText(std::string_view text, ObjectMetadata &metadata);
// The metadata text of an object without the currency checks (the text of
// its ".zolv.meta" section cut at the first NUL); empty when there is none.
std::string objectMetadataText(const std::filesystem::path &objectPath);

} // namespace zolv::compiler
