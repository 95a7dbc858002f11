#include "compiler/sources/LookupTypeNames.h"

#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"

namespace zolv::compiler {

namespace {

bool isLookupBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

bool isGenericInstanceName(std::string_view name) {
  if (name.size() < 4) return false;
  const std::size_t marker = name.find("__T_");
  if (marker == std::string_view::npos) return false;
  const std::size_t open = name.find('<');
  if (open == std::string_view::npos) return true;
  // An argument list follows the instance's own name (a stale one), not the
  // name of a generic class nested in an instance of another.
  const std::size_t lastDot = name.rfind('.', open);
  const std::size_t own = name.find("__T_", lastDot == std::string_view::npos ? 0 : lastDot + 1);
  return own != std::string_view::npos && own < open;
}

std::string normalizeGenericInstanceName(std::string name) {
  // Only generated instance names change.
  if (!isGenericInstanceName(name)) return name;
  // The length without the trailing "[]" pairs.
  const std::size_t end = withoutArraySuffixes(name).size();
  // An empty or blank argument list right before the suffixes goes.
  const std::size_t open = name.find('<');
  if (open == std::string::npos || open + 1 >= end || name[end - 1] != '>') return name;
  for (std::size_t i = open + 1; i + 1 < end; ++i) {
    if (!isLookupBlank(name[i])) return name;
  }
  name.erase(open, end - open);
  return name;
}

std::string normalizeLookupTypeName(std::string name) {
  // The generated instance form.
  name = normalizeGenericInstanceName(std::move(name));
  // The part before the suffixes and its last '.'.
  const std::size_t end = withoutArraySuffixes(name).size();
  const std::size_t dot = std::string_view(name).substr(0, end).rfind('.');
  if (dot == std::string::npos) return name;
  // "zolv." before a built-in name goes.
  const std::string_view package = std::string_view(name).substr(0, dot);
  const std::string_view simple = std::string_view(name).substr(dot + 1, end - dot - 1);
  if (package == "zolv" && builtinTypeNames().contains(simple)) name.erase(0, dot + 1);
  return name;
}

} // namespace zolv::compiler
