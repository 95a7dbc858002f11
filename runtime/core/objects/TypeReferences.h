// Runtime type references: a type-name text in one structured form (base
// name, generic argument texts, array depth) for the type-name matching of
// handlers and instance tests. A generic instance's generated "__T_" name is
// first replaced by its source form when the registry or the class loader
// knows it.
//
// Reads type records through findRuntimeType under the registry lock
// (RegistryLock: taken unless the calling thread holds it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zolv::runtime {

struct ParsedTypeReference {
  std::string baseName;
  std::vector<std::string> arguments;
  std::int32_t arrayDepth = 0;
  bool valid = false;
};

std::string sourceLevelTypeName(const std::string &text);
ParsedTypeReference parseTypeReference(const std::string &text);

} // namespace zolv::runtime
