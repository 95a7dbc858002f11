// SourceDeclarationMetadata: what a source file declares, known without a full
// parse. The source manager caches one record per file; the declaration
// scanner fills it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zolv::compiler {

// One type declared at the top level of a file.
struct DeclaredTypeEntry {
  std::string simpleName;   // the name as declared
  std::string typeName;     // the registered name; stem + "$" + name for a file-private type
  std::int64_t filePrivate = 0;  // 1 for a file-private type, 0 otherwise
};

struct SourceDeclarationMetadata {
  // Last write time of the source in file-clock ticks; the smallest value when unknown.
  std::int64_t lastWriteTime = std::numeric_limits<std::int64_t>::min();
  std::string packageName;
  std::vector<std::string> imports;
  std::vector<DeclaredTypeEntry> topLevelTypes;
  // Each declared and registered name of topLevelTypes -> the index of the
  // first entry of that name; built by indexTopLevelTypes once the list is
  // complete, and used only while it covers the whole list.
  std::unordered_map<std::string, std::size_t> firstTypeByName;
  std::size_t indexedTypeCount = 0;
};

// Builds record.firstTypeByName over record.topLevelTypes.
void indexTopLevelTypes(SourceDeclarationMetadata &record);
// The first top-level type whose declared or registered name is the name;
// null when none is.
const DeclaredTypeEntry *firstTopLevelTypeNamed(const SourceDeclarationMetadata &record, std::string_view name);

} // namespace zolv::compiler
