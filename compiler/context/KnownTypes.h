// Built-in type names, the fixed name sets of the type context, the numeric
// type information and the pure name functions of type-name qualification.
//
// All tables come from KnownTypes.def, are immutable and may be read by any
// thread without a lock.
#pragma once

#include "compiler/base/Hashing.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zolv::compiler {

using TypeNameSet = std::unordered_set<std::string, TransparentStringHash, std::equal_to<>>;

// The 20 built-in type names every root Context knows: Void ... TypeError,
// with Enum, Exception and TypeError, without Bool and the Abstract families.
// Created on first use, never changed.
const TypeNameSet &builtinTypeNames();
// The same names in the order a root Context is seeded with them.
std::span<const std::string_view> builtinTypeNameList();

// One of the 19 core type names that live in the package "zolv" (the name
// itself, exactly): the built-in names without Enum.
bool isCoreTypeName(std::string_view name);
// The simple name (simpleTypeNameView) of the argument is one of the 19
// built-in plain type names: with Bool and ValueType, without Enum,
// Exception and TypeError.
bool isBuiltinPlainTypeName(std::string_view typeName);
// The simple name of the argument is one of the 15 built-in value type
// names (Void, the numbers, Boolean, String, CodeUnit, Char).
bool isPrimitiveTypeName(std::string_view typeName);
// The name is one of the 23 simple names qualified into "zolv." by
// qualifiedBuiltinTypeName (with Enum and the Abstract number families).
bool isBuiltinQualificationName(std::string_view name);
// The simple name of the argument is one of the abstract number classes:
// AbstractNumber, AbstractInt, AbstractSignedInt, AbstractUnsignedInt and
// AbstractFloat. A value of such a type is a boxed number of some class.
bool isAbstractNumberTypeName(std::string_view typeName);

// Description of a built-in numeric type; all fields zero for other names.
struct NumericTypeInfo {
  bool isNumeric = false;
  bool isInteger = false;
  bool isFloat = false;
  double minimum = 0;
  double maximum = 0;
  std::int32_t bits = 0;  // value bits of an integer, mantissa bits of a floating type
};

// The numeric information of the simple name (simpleTypeNameView) of a type.
NumericTypeInfo numericTypeInfo(std::string_view typeText);

// The package part of a dotted name: trailing "[]" pairs removed, cut at the
// first '<', the text before the last '.'; empty without a '.'.
std::string packageOfQualifiedName(std::string_view name);

// True when entry ends in '.', '_' or '$' followed by simpleName, with at
// least one character before that separator.
bool endsWithSimpleNameSuffix(std::string_view entry, std::string_view simpleName);

// The unique-suffix rule over a set of known type names: the entry equal to
// simpleName; otherwise the one entry ending in ".", "_" or "$" + simpleName;
// empty when there is none or two different ones (ambiguous).
template <class KnownTypeSet>
std::string uniqueKnownTypeForSimpleName(const KnownTypeSet &known, std::string_view simpleName) {
  if (simpleName.empty()) return {};
  if (known.find(std::string(simpleName)) != known.end()) return std::string(simpleName);
  const std::string *match = nullptr;
  for (const std::string &entry : known) {
    if (!endsWithSimpleNameSuffix(entry, simpleName)) continue;
    if (match != nullptr && *match != entry) return {};
    match = &entry;
  }
  return match != nullptr ? *match : std::string();
}

}  // namespace zolv::compiler
