// Type-name utilities of the code generators: pure functions over the
// type-name grammar ("." between package segments, "<...>" generic
// arguments, "[]" array suffixes, "__T_" generated instances).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// Without generic arguments, instance suffix and package (a leading
// "zolv_collections_" or "zolv_math_" owner prefix counts as the package).
std::string genericBaseName(std::string_view typeName);
// Cut at the generic arguments and the instance suffix; the package stays.
std::string stripGenericSuffix(std::string_view typeName);
// The non-empty segments between the dots outside "<...>".
std::vector<std::string> splitQualifiedName(std::string_view name);
// "zolv.collections." + the name when it is a bare built-in collection name.
std::string qualifyCollectionTypeName(std::string_view typeName);
// The first top-level generic argument, trimmed of blanks and tabs; "" when none.
std::string firstGenericArgument(std::string_view typeName);
// The simple name of the innermost element type: "[]" pairs removed, cut at
// '<', the text after the last '.'.
std::string_view elementTypeSimpleName(std::string_view typeName);
// The element type of an array type (T[] or Array<T>, or a mangled Array
// instance); "" for anything else.
std::string arrayElementTypeName(std::string_view typeName);
// Byte, SByte, Short, UShort, Int, UInt, Long, ULong, Float, Double.
bool isNumericElementTypeName(std::string_view typeName);
// The numeric names and Boolean.
bool isNumericOrBooleanTypeName(std::string_view typeName);
bool stringVectorContains(const std::vector<std::string> &values, std::string_view value);

} // namespace zolv::compiler
