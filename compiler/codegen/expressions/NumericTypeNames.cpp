/*
 * Maps the text of a type name to numeric facts and back again: widths, ranges, storage types and
 * operator result types. Two matching strengths run through it. Exact tests compare the text as
 * given, while the others first cut it down with simpleTypeName, so picking the wrong one makes a
 * qualified or generic name fail silently. The position of a name in integerNames is its kind, an
 * index that integerTypeRange uses for its table and that callers elsewhere pass on. An unknown
 * name is reported through the result (0, -1, nullopt, an empty string or a default) and not by an
 * exception, so callers have to test for it.
 */
#include "compiler/codegen/expressions/NumericTypeNames.h"

#include "compiler/base/PrimitiveTypeNames.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/TypeNameGrammar.h"

#include <algorithm>
#include <array>
#include <limits>

namespace zolv::compiler {

namespace numeric_type_names_detail {

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<std::string_view, N> &names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

// The order matters as much as the content: integerTypeKind returns positions in this array, so
// reordering it would shift the rows of integerTypeRange.
constexpr const std::array<std::string_view, 8> &integerNames = primitive_types::kIntegralTypeNames;

// The promotion order: the first name that either operand has wins.
constexpr std::array<std::string_view, 10> promotionOrder = {"Double", "Float", "ULong", "Long",  "UInt",
                                                              "Int",    "UShort", "Short", "Byte", "SByte"};

} // namespace numeric_type_names_detail

namespace ntn = numeric_type_names_detail;

// ---- Integer widths and signedness ---------------------------------------------------------------

int integerTypeBitWidthForIr(std::string_view typeName) {
  if (typeName == "Byte" || typeName == "SByte") return 8;
  if (typeName == "Short" || typeName == "UShort") return 16;
  if (typeName == "Int" || typeName == "UInt") return 32;
  if (typeName == "Long" || typeName == "ULong") return 64;
  // Char and CodeUnit land here too, which is what lets bitwiseResultType take the width from the
  // other operand.
  return 0;
}

int integerStorageBits(std::string_view typeName) { return integerTypeBitWidthForIr(simpleTypeName(typeName)); }

bool isUnsignedIntegerTypeName(std::string_view typeName) {
  const std::string simple = simpleTypeName(typeName);
  return simple == "ULong" || simple == "UInt" || simple == "UShort" || simple == "Byte";
}

bool isSignedIntegerTypeName(std::string_view typeName) {
  const std::string simple = simpleTypeName(typeName);
  return simple == "Long" || simple == "Int" || simple == "Short" || simple == "SByte";
}

bool isIntegralOrCharTypeName(std::string_view typeName) {
  return ntn::isOneOf(typeName, ntn::integerNames) || typeName == "CodeUnit" || typeName == "Char";
}

// Boolean is a scalar here but not a number in isNumericPrimitiveTypeName, which also leaves out
// Char and CodeUnit.
bool isPrimitiveScalarTypeName(std::string_view typeName) {
  return isIntegralOrCharTypeName(typeName) || typeName == "Float" || typeName == "Double" || typeName == "Boolean";
}

bool isNumericPrimitiveTypeName(std::string_view typeName) {
  return ntn::isOneOf(typeName, ntn::integerNames) || typeName == "Float" || typeName == "Double";
}

// Exact match, so "Int" passes and a qualified "a.b.Int" does not; isIntegerTypeName accepts both.
bool isIntegralTypeName(std::string_view typeName) { return integerTypeKind(typeName) >= 0; }

bool isIntegerTypeName(std::string_view typeText) { return integerTypeKind(simpleTypeName(typeText)) >= 0; }

int integerTypeKind(std::string_view typeName) {
  const auto found = std::find(ntn::integerNames.begin(), ntn::integerNames.end(), typeName);
  // The distance from the start is the kind, for example 5 for "UInt". Callers must test for -1
  // before they index a table with it.
  return found == ntn::integerNames.end() ? -1 : static_cast<int>(found - ntn::integerNames.begin());
}

std::optional<IntegerRange> integerTypeRange(std::string_view typeName) {
  // One row for each kind, in the order of integerNames. The last row stops at the signed maximum
  // because IntegerRange holds signed 64-bit numbers.
  static constexpr IntegerRange ranges[] = {
      {0, 255},
      {-128, 127},
      {-32768, 32767},
      {0, 65535},
      {-2147483648LL, 2147483647LL},
      {0, 4294967295LL},
      {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
      {0, std::numeric_limits<std::int64_t>::max()},
  };
  const int kind = integerTypeKind(typeName);
  if (kind < 0) return std::nullopt;
  return ranges[kind];
}

// Keeps the low bits and subtracts 2^width when the top kept bit is set. With width 8, 200 has bit
// 7 set and becomes 200 - 256 = -56, while 300 is masked to 44 and stays 44.
std::int64_t wrapToSignedBits(std::uint64_t value, std::uint32_t width) {
  // Full width is handled first because shifting a 64-bit number by 64 is undefined.
  if (width >= 64) return static_cast<std::int64_t>(value);
  // Without this return, width - 1 below would wrap round to a huge shift count.
  if (width == 0) return 0;
  const std::uint64_t masked = value & ((std::uint64_t{1} << width) - 1);
  const bool negative = (masked >> (width - 1)) & 1;
  return negative ? static_cast<std::int64_t>(masked) - (std::int64_t{1} << width) : static_cast<std::int64_t>(masked);
}

// These are storage sizes: a Char takes four bytes and a CodeUnit two, in line with the i32 and
// i16 of primitiveStorageIrType.
std::optional<int> primitiveByteSize(std::string_view typeName) {
  const std::string simple = simpleTypeName(typeName);
  if (simple == "Boolean" || simple == "Byte" || simple == "SByte") return 1;
  if (simple == "Short" || simple == "UShort" || simple == "CodeUnit") return 2;
  if (simple == "Int" || simple == "UInt" || simple == "Float" || simple == "Char") return 4;
  if (simple == "Long" || simple == "ULong" || simple == "Double") return 8;
  return std::nullopt;
}

// ---- Storage of primitive elements ---------------------------------------------------------------

std::string primitiveStorageIrType(std::string_view elementType) {
  if (elementType == "Short" || elementType == "UShort" || elementType == "CodeUnit") return "i16";
  if (elementType == "Char" || elementType == "Int" || elementType == "UInt") return "i32";
  if (elementType == "Long" || elementType == "ULong") return "i64";
  if (elementType == "Float") return "float";
  if (elementType == "Double") return "double";
  // Boolean, Byte and SByte come here, and so does a name that matches none of the tests above.
  // The result therefore does not show that the element is a primitive.
  return "i8";
}

// The signed types are left out because zero extension would turn a stored -1 into a positive
// number: the i8 0xFF would widen to 255. ULong needs no entry, as its i64 storage is already full
// width.
bool isZeroExtendedStorageType(std::string_view elementType) {
  return elementType == "Boolean" || elementType == "Byte" || elementType == "UShort" || elementType == "CodeUnit" ||
         elementType == "Char" || elementType == "UInt";
}

// ---- Result types of binary operators ------------------------------------------------------------

std::string numericPromotionType(std::string_view left, std::string_view right) {
  const std::string a = simpleTypeName(left);
  const std::string b = simpleTypeName(right);
  // The outer loop runs over the ranking and not over the operands, so the order of the operands
  // doesn't matter: Int with UInt is UInt, Long with UInt is Long. One matching side is enough,
  // and String with Int gives Int, so callers have to rule out other operands themselves.
  for (std::string_view name : ntn::promotionOrder) {
    if (a == name || b == name) return std::string(name);
  }
  return {};
}

// Returns a type name, not a truth value; an empty string means there is no common type. It is
// stricter than numericPromotionType on integers: Int with UInt is empty here, but UInt there.
std::string isNumericTypeName(std::string_view left, std::string_view right) {
  const std::string a = simpleTypeName(left);
  const std::string b = simpleTypeName(right);
  // The floating names are tested before signedness, so Int with Float is Float and UInt with
  // Double is Double.
  if (a == "Double" || b == "Double") return "Double";
  if (a == "Float" || b == "Float") return "Float";
  // Tries the names from widest to narrowest. The fallback is reached only when neither operand
  // has a listed name, which after the signedness tests below means that both are the narrowest
  // type.
  const auto firstOf = [&](std::initializer_list<std::string_view> names, std::string_view otherwise) {
    for (std::string_view name : names) {
      if (a == name || b == name) return std::string(name);
    }
    return std::string(otherwise);
  };
  // Byte with UInt finds no ULong, then matches UInt. Byte with Byte matches nothing in the list
  // and falls back to Byte.
  if (isUnsignedIntegerTypeName(a) && isUnsignedIntegerTypeName(b)) return firstOf({"ULong", "UInt", "UShort"}, "Byte");
  if (isSignedIntegerTypeName(a) && isSignedIntegerTypeName(b)) return firstOf({"Long", "Int", "Short"}, "SByte");
  return {};
}

std::string bitwiseResultType(std::string_view left, std::string_view right, bool isShift) {
  // The right operand of a shift is only a count, so the left type is kept: Byte shifted by a Long
  // stays Byte. Equal names return at once, which also keeps Char with Char as Char.
  if (isShift || left == right) return std::string(left);
  // Char and CodeUnit have no integer width: Char with Int is Int.
  const int width = std::max(integerTypeBitWidthForIr(left), integerTypeBitWidthForIr(right));
  // Either operand can make the result unsigned, whichever is wider: Byte with Int has width 32
  // and is UInt.
  const bool isUnsigned = isUnsignedIntegerTypeName(left) || isUnsignedIntegerTypeName(right);
  switch (width) {
  case 8: return isUnsigned ? "Byte" : "SByte";
  case 16: return isUnsigned ? "UShort" : "Short";
  case 32: return isUnsigned ? "UInt" : "Int";
  case 64: return isUnsigned ? "ULong" : "Long";
  // Width 0 means that neither side is an integer, as with Char and CodeUnit together.
  default: return {};
  }
}

// ---- Names of types, members and IR types ----------------------------------------------------------

bool isReflectionKindTypeName(std::string_view typeName) {
  static constexpr std::array<std::string_view, 8> names = {"Object",    "Type",        "Attribute", "Property",
                                                            "Method",    "Constructor", "Parameter", "Annotation"};
  // An empty name, meaning no known type, is accepted before the list is searched.
  return typeName.empty() || ntn::isOneOf(std::string_view(simpleTypeName(typeName)), names);
}

// Keep these names in step with isApplicationPropertyName: a member added only there would be
// typed Object here.
std::string applicationMemberType(std::string_view member) {
  if (member == "in") return "zolv.io.TextReader";
  if (member == "out" || member == "err") return "zolv.io.TextWriter";
  if (member == "pid") return "UInt";
  if (member == "arguments") return "zolv.collections.List<String>";
  if (member == "properties" || member == "environmentVariables") return "zolv.collections.SortedMap<String, String>";
  return "Object";
}

bool isApplicationPropertyName(std::string_view identifier) {
  static constexpr std::array<std::string_view, 7> names = {"in",        "out",        "err",
                                                            "pid",       "arguments", "properties",
                                                            "environmentVariables"};
  return ntn::isOneOf(identifier, names);
}

std::string irTypeToLanguageType(std::string_view irType) {
  // The way back loses detail: each type that is held in an i64 is reported as Int.
  if (irType == "i64") return "Int";
  if (irType == "double") return "Double";
  if (irType == "i1") return "Boolean";
  if (irType == "i8*") return "String";
  if (irType == "void") return "Void";
  return "Unknown";
}

std::string languageTypeNameForIRType(std::string_view irType) {
  const std::string name = irTypeToLanguageType(irType);
  // "Unknown" serves as the marker for no match, so "i32" comes back as "i32".
  return name == "Unknown" ? std::string(irType) : name;
}

std::string firstGenericArgumentText(std::string_view typeName) {
  const std::size_t open = typeName.find('<');
  const std::size_t close = typeName.rfind('>');
  // Also rejects a '>' that stands before the first '<', which would make the length below wrap
  // round.
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return {};
  std::string_view inner = typeName.substr(open + 1, close - open - 1);
  int depth = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '<') ++depth;
    if (inner[i] == '>') --depth;
    // Only a comma outside nested brackets ends the first argument. "Map<String, List<Int>>"
    // yields "String", while the comma in "List<Map<A, B>>" is at depth 1, so the whole "Map<A,
    // B>" is kept.
    if (inner[i] == ',' && depth == 0) {
      inner = inner.substr(0, i);
      break;
    }
  }
  return trimSpacesAndTabs(inner);
}

std::string genericPrimitiveArgumentName(std::string_view typeName) {
  // A written argument list.
  const std::size_t open = typeName.find('<');
  const std::size_t close = typeName.rfind('>');
  if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
    const std::vector<std::string> arguments = splitGenericArguments(typeName.substr(open + 1, close - open - 1));
    // The simple name is returned without a test that it is a primitive: List<String> gives
    // "String".
    if (!arguments.empty()) return simpleTypeName(arguments.front());
  }
  // A generated instance name.
  const std::size_t marker = typeName.find("__T_");
  if (marker == std::string_view::npos) return {};
  // Skips the four characters of the marker. "ArrayList__T_UInt__x" leaves "UInt__x", and the cut
  // at the next "__" leaves "UInt".
  std::string_view argument = typeName.substr(marker + 4);
  argument = argument.substr(0, argument.find("__"));
  static constexpr std::array<std::string_view, 11> candidates = {
      "Boolean", "Double", "Float", "ULong", "UShort", "SByte", "UInt", "Long", "Short", "Byte", "Int"};
  for (std::string_view candidate : candidates) {
    if (argument == candidate) return std::string(candidate);
    // The underscore must follow directly, so a longer name that merely starts with a candidate,
    // such as "Integer", is not taken for Int. The size test keeps the index within the text.
    if (argument.size() > candidate.size() && argument.starts_with(candidate) && argument[candidate.size()] == '_') {
      return std::string(candidate);
    }
  }
  // Names outside the list, such as Char or CodeUnit, are cut at their first underscore instead.
  return simpleTypeName(argument.substr(0, argument.find('_')));
}

// ---- Declared type texts -----------------------------------------------------------------------------

bool endsWithArrayBrackets(std::string_view typeText) { return typeText.size() >= 2 && typeText.ends_with("[]"); }

bool isCompositeTypeName(std::string_view typeText) {
  // Looks anywhere in the text, unlike endsWithArrayBrackets, so "Int[][]" and "(Int) -> Int" both
  // count.
  return typeText.find('<') != std::string_view::npos || typeText.find("[]") != std::string_view::npos ||
         typeText.find("->") != std::string_view::npos;
}

bool isNonNegativeIntegerLiteral(const AbstractNode *node) {
  // The cast of a null node is null as well, so a null argument returns false here before the
  // token is read.
  if (dynamic_cast<const ValueExpressionNode *>(node) == nullptr) return false;
  if (!node->token || node->token->type != TokenTypes::INT_VALUE) return false;
  return integerLiteralValue(*node) >= 0;
}

} // namespace zolv::compiler
