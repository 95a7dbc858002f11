// The lookup form of type names: generated generic instance names (marked by
// "__T_") lose an empty argument list, and built-in names written with the
// package prefix "zolv." lose it. Pure functions; any thread may call them.
// The set of built-in names is builtinTypeNames (compiler/context/KnownTypes.h);
// trailing "[]" pairs are removed by stripArraySuffixes (TypeNameGrammar.h).
#pragma once

#include <string>
#include <string_view>

namespace zolv::compiler {

// A generated generic instance name: at least four characters, holding
// "__T_" (the very start included) before any '<'.
bool isGenericInstanceName(std::string_view name);
// A generated instance name followed by an empty or blank argument list
// loses that list (array suffixes stay); every other name is unchanged.
std::string normalizeGenericInstanceName(std::string name);
// normalizeGenericInstanceName, then "zolv." removed from a built-in name
// (suffixes stay); other packages and names keep their prefix.
std::string normalizeLookupTypeName(std::string name);

} // namespace zolv::compiler
