#include "compiler/sources/SourceDeclarationReader.h"

#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/ObjectMetadata.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceDeclarationScan.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace zolv::compiler {

namespace declaration_reader_detail {

// A decimal field as the metadata writes it; false for anything else.
bool parseDecimal(const std::string &text, std::int64_t &value) {
  if (text.empty()) return false;
  std::size_t used = 0;
  try {
    value = std::stoll(text, &used, 10);
  } catch (const std::logic_error &) {
    return false;
  }
  return used == text.size();
}

// The top-level types of the object's CLS records (flag 32); false, leaving
// the record alone, when a record does not decode.
bool takeObjectTypes(const ObjectMetadata &object, SourceDeclarationMetadata &record) {
  std::vector<DeclaredTypeEntry> types;
  for (const MetadataRecord &line : object.records) {
    if (line.tag != "CLS" || line.fields.size() < 5) continue;
    std::int64_t flags = 0;
    if (!parseDecimal(line.fields[2], flags)) return false;
    if ((flags & 0x20) == 0) continue;
    DeclaredTypeEntry entry;
    if (!decodeHexFieldChecked(line.fields[0], entry.typeName) ||
        !decodeHexFieldChecked(line.fields[4], entry.simpleName)) {
      return false;
    }
    if (entry.simpleName.empty()) {
      const std::size_t dollar = entry.typeName.rfind('$');
      entry.simpleName = dollar == std::string::npos ? entry.typeName : entry.typeName.substr(dollar + 1);
    }
    entry.filePrivate = (flags & 0x10) != 0 ? 1 : 0;
    if (!entry.typeName.empty()) types.push_back(std::move(entry));
  }
  record.packageName = object.packageName;
  record.imports = object.imports;
  record.topLevelTypes = std::move(types);
  return true;
}

} // namespace declaration_reader_detail

SourceDeclarationMetadata readSourceDeclarationMetadata(const std::string &pathText) {
  // The reset record.
  SourceDeclarationMetadata record;
  const std::filesystem::path path(pathText);
  // The write time of an existing file.
  if (sourceFileStatus(path).exists) {
    std::int64_t time = 0;
    if (sourceLastWriteTime(path, time)) record.lastWriteTime = time;
  }
  // The current object's metadata; a record that does not decode counts
  // as no metadata, and the text is read.
  const ObjectMetadata *object = readObjectMetadata(path);
  if (object == nullptr || !declaration_reader_detail::takeObjectTypes(*object, record)) {
    // The text: an in-memory source first, then the file.
    std::shared_ptr<const SourceContents> contents = findInMemorySource(pathText);
    if (!contents) contents = SourceManager::instance().readContents(pathText);
    if (contents) scanSourceDeclarationLines(pathText, contents->lines, record);
  }
  // The declared package must match the directory.
  if (!record.packageName.empty() && !sourcePathMatchesPackage(path.native(), record.packageName)) {
    throw std::runtime_error(packageDirectoryMismatchMessage(path.native(), record.packageName));
  }
  // A file of many classes is asked about each of them by name.
  indexTopLevelTypes(record);
  return record;
}

void indexTopLevelTypes(SourceDeclarationMetadata &record) {
  record.firstTypeByName.clear();
  record.firstTypeByName.reserve(record.topLevelTypes.size() * 2);
  for (std::size_t i = 0; i < record.topLevelTypes.size(); ++i) {
    record.firstTypeByName.emplace(record.topLevelTypes[i].simpleName, i);
    record.firstTypeByName.emplace(record.topLevelTypes[i].typeName, i);
  }
  record.indexedTypeCount = record.topLevelTypes.size();
}

const DeclaredTypeEntry *firstTopLevelTypeNamed(const SourceDeclarationMetadata &record, std::string_view name) {
  if (record.indexedTypeCount == record.topLevelTypes.size() && !record.topLevelTypes.empty()) {
    const auto found = record.firstTypeByName.find(std::string(name));
    return found == record.firstTypeByName.end() ? nullptr : &record.topLevelTypes[found->second];
  }
  for (const DeclaredTypeEntry &entry : record.topLevelTypes) {
    if (entry.simpleName == name || entry.typeName == name) return &entry;
  }
  return nullptr;
}

} // namespace zolv::compiler
