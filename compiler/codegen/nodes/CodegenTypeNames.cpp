#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/context/TypeNameGrammar.h"

#include "compiler/context/CollectionClasses.h"

#include <algorithm>

namespace zolv::compiler {

namespace codegentypenames {

// The length looked at: up to the first '<', then up to "__T_" (when at
// least four characters remain).
std::size_t baseLength(std::string_view typeName) {
  std::size_t length = std::min(typeName.find('<'), typeName.size());
  if (length >= 4) length = std::min(length, typeName.substr(0, length).find("__T_"));
  return std::min(length, typeName.size());
}

}  // namespace codegentypenames

std::string genericBaseName(std::string_view typeName) {
  const std::size_t length = codegentypenames::baseLength(typeName);
  const std::string_view base = typeName.substr(0, length);
  if (length >= 17 && base.starts_with("zolv_collections_")) return std::string(base.substr(17));
  if (length >= 10 && base.starts_with("zolv_math_")) return std::string(base.substr(10));
  const std::size_t dot = base.rfind('.');
  return std::string(dot == std::string_view::npos ? base : base.substr(dot + 1));
}

std::string stripGenericSuffix(std::string_view typeName) {
  return std::string(typeName.substr(0, codegentypenames::baseLength(typeName)));
}

std::vector<std::string> splitQualifiedName(std::string_view name) {
  std::vector<std::string> segments;
  std::string current;
  int depth = 0;
  for (char c : name) {
    if (c == '<') ++depth;
    else if (c == '>' && depth > 0) --depth;
    if (c == '.' && depth == 0) {
      if (!current.empty()) segments.push_back(std::move(current));
      current.clear();
      continue;
    }
    current.push_back(c);
  }
  if (!current.empty()) segments.push_back(std::move(current));
  return segments;
}

std::string qualifyCollectionTypeName(std::string_view typeName) {
  if (typeName.empty() || (typeName.size() > 16 && typeName.starts_with("zolv.collections.")))
    return std::string(typeName);
  std::string_view base = typeName.substr(0, typeName.find('<'));
  if (base.size() >= 4) base = base.substr(0, base.find("__T_"));
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(base);
  if (row != nullptr && row->collectionsPackage) return "zolv.collections." + std::string(typeName);
  return std::string(typeName);
}

std::string firstGenericArgument(std::string_view typeName) {
  const std::size_t open = typeName.find('<');
  const std::size_t close = typeName.rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  const std::string_view inner = typeName.substr(open + 1, close - open - 1);
  int depth = 0;
  std::size_t end = inner.size();
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '<') ++depth;
    else if (inner[i] == '>') --depth;
    else if (inner[i] == ',' && depth == 0) {
      end = i;
      break;
    }
  }
  return trimSpacesAndTabs(inner.substr(0, end));
}

std::string_view elementTypeSimpleName(std::string_view typeName) {
  while (typeName.size() >= 2 && typeName.ends_with("[]")) typeName.remove_suffix(2);
  typeName = typeName.substr(0, typeName.find('<'));
  if (const std::size_t dot = typeName.rfind('.'); dot != std::string_view::npos) typeName.remove_prefix(dot + 1);
  return typeName;
}

std::string arrayElementTypeName(std::string_view typeName) {
  if (typeName.size() >= 3 && typeName.ends_with("[]")) return std::string(typeName.substr(0, typeName.size() - 2));
  if (typeName.size() > 8 && typeName.find("ArraySync") != std::string_view::npos) return {};
  const std::string_view simple = elementTypeSimpleName(typeName);
  if (simple == "Array") return firstGenericArgument(typeName);
  if (simple.starts_with("Array__T_")) {
    const std::string_view rest = simple.substr(9);
    const std::size_t end = rest.find("__");
    if (end == std::string_view::npos || end == 0) return {};
    return std::string(rest.substr(0, end));
  }
  return {};
}

bool isNumericElementTypeName(std::string_view typeName) {
  static constexpr std::string_view kNumeric[] = {"Byte", "SByte", "Short", "UShort", "Int",
                                                  "UInt", "Long",  "ULong", "Float",  "Double"};
  const std::string_view simple = elementTypeSimpleName(typeName);
  return std::find(std::begin(kNumeric), std::end(kNumeric), simple) != std::end(kNumeric);
}

bool isNumericOrBooleanTypeName(std::string_view typeName) {
  return isNumericElementTypeName(typeName) || elementTypeSimpleName(typeName) == "Boolean";
}

bool stringVectorContains(const std::vector<std::string> &values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace zolv::compiler
