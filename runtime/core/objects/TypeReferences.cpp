/*
 * Cuts a type-name text into base name, argument texts and array depth. parseTypeReference starts
 * from sourceLevelTypeName, which replaces a generated "__T_" name by its record's display name
 * or, failing that, by one joined from the class loader's answers. A text that cannot be cut up
 * comes back with valid false rather than as an error.
 */
#include "runtime/core/objects/TypeReferences.h"

#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"

namespace zolv::runtime {

std::string sourceLevelTypeName(const std::string &text) {
  std::string s = runtimeCanonicalTypeName(text);
  if (s.size() < 4 || s.find("__T_") == std::string::npos) return s;
  {
    // The block ends the lock before the class loader is asked below, unless the calling thread
    // already held it.
    RegistryLock lock;
    if (const RuntimeTypeRecord *record = findRuntimeType(s)) {
      if (!record->displayFullName.empty()) return record->displayFullName;
      if (!record->displayName.empty()) return record->displayName;
    }
  }
  std::string base;
  std::vector<std::string> arguments;
  if (genericInstanceBaseNameOf(s, base) && !base.empty() && genericInstanceArgumentsOf(s, arguments) &&
      !arguments.empty()) {
    std::string out = base + "<";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (i > 0) out += ", ";
      out += arguments[i];
    }
    return out + ">";
  }
  return s;
}

ParsedTypeReference parseTypeReference(const std::string &text) {
  ParsedTypeReference result;
  std::string s = sourceLevelTypeName(text);
  if (s.empty()) return result;
  // "List<Int>[][]" gives depth 2 and leaves "List<Int>"; a bare "[]" leaves an empty base and so
  // an invalid result.
  while (s.size() >= 2 && s.ends_with("[]")) {
    ++result.arrayDepth;
    s.resize(s.size() - 2);
    s = std::string(trimTypeNameBlanks(s));
  }
  const std::size_t lt = s.find('<');
  if (lt == std::string::npos) {
    result.baseName = runtimeCanonicalTypeName(s);
    result.valid = !result.baseName.empty();
    return result;
  }
  const std::size_t gt = s.rfind('>');
  if (gt == std::string::npos || gt < lt) return result;
  // Only blanks may follow the last '>': "List<Int>x" is invalid.
  if (!trimTypeNameBlanks(std::string_view(s).substr(gt + 1)).empty()) return result;
  result.baseName = runtimeCanonicalTypeName(std::string_view(s).substr(0, lt));
  result.arguments = splitGenericArgumentList(std::string_view(s).substr(lt + 1, gt - lt - 1));
  result.valid = !result.baseName.empty() && !result.arguments.empty();
  return result;
}

} // namespace zolv::runtime
