// The shared vocabulary of expression lowering over type-name texts: integer
// widths and signedness, primitive storage types, numeric promotion and the
// result types of the bitwise operators, generic primitive arguments, and
// the language names of IR types. Pure functions; no Context, no state.
//
// Three strengths of name test: exact (the text as it stands), simple (cut
// at the first '<', then the part after the last '.'), as each comment says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zolv::compiler {

class AbstractNode;

// ---- Integer widths and signedness ---------------------------------------------------------------

// 8 Byte/SByte, 16 Short/UShort, 32 Int/UInt, 64 Long/ULong, else 0 (exact).
int integerTypeBitWidthForIr(std::string_view typeName);
// integerTypeBitWidthForIr of the simple name.
int integerStorageBits(std::string_view typeName);
// Simple name ULong, UInt, UShort or Byte.
bool isUnsignedIntegerTypeName(std::string_view typeName);
// Simple name Long, Int, Short or SByte.
bool isSignedIntegerTypeName(std::string_view typeName);
// Exact: the eight integer names, CodeUnit and Char.
bool isIntegralOrCharTypeName(std::string_view typeName);
// Exact: isIntegralOrCharTypeName, Float, Double or Boolean.
bool isPrimitiveScalarTypeName(std::string_view typeName);
// Exact: the eight integer names, Float and Double.
bool isNumericPrimitiveTypeName(std::string_view typeName);
// Exact: the eight integer names.
bool isIntegralTypeName(std::string_view typeName);
// The eight integer names, by simple name.
bool isIntegerTypeName(std::string_view typeText);
// The index of an integer type (exact): Byte 0, SByte 1, Short 2, UShort 3,
// Int 4, UInt 5, Long 6, ULong 7; -1 for every other name.
int integerTypeKind(std::string_view typeName);
// The smallest and largest value of an integer type (exact name); ULong ends
// at the largest signed 64-bit value.
struct IntegerRange {
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
};
std::optional<IntegerRange> integerTypeRange(std::string_view typeName);
// The value's low width bits read as a signed number of that width.
std::int64_t wrapToSignedBits(std::uint64_t value, std::uint32_t width);
// Bytes of a primitive's storage, by simple name; none for other types.
std::optional<int> primitiveByteSize(std::string_view typeName);

// ---- Storage of primitive elements ---------------------------------------------------------------

// Exact: "i8" Boolean/Byte/SByte, "i16" Short/UShort/CodeUnit, "i32"
// Char/Int/UInt, "i64" Long/ULong, "float" Float, "double" Double, else "i8".
std::string primitiveStorageIrType(std::string_view elementType);
// Exact: Boolean, Byte, UShort, CodeUnit, Char, UInt (widened with zext).
bool isZeroExtendedStorageType(std::string_view elementType);

// ---- Result types of binary operators ------------------------------------------------------------

// The first of Double, Float, ULong, Long, UInt, Int, UShort, Short, Byte,
// SByte that either simple name is; empty when neither.
std::string numericPromotionType(std::string_view left, std::string_view right);
// The common type of two operands of like signedness (simple names); empty
// for mixed signedness or a non-numeric name.
std::string isNumericTypeName(std::string_view left, std::string_view right);
// The result of "&", "|", "^" (isShift false) and "<<", ">>" (isShift true)
// over two simple integer names; empty when they have no common type.
std::string bitwiseResultType(std::string_view left, std::string_view right, bool isShift);

// ---- Names of types, members and IR types ----------------------------------------------------------

// Empty, or the simple name Object, Type, Attribute, Property, Method,
// Constructor, Parameter or Annotation.
bool isReflectionKindTypeName(std::string_view typeName);
// The declared type of a static member of Application (Object for others).
std::string applicationMemberType(std::string_view member);
// Exact: in, out, err, pid, arguments, properties, environmentVariables.
bool isApplicationPropertyName(std::string_view identifier);
// "i64" Int, "double" Double, "i1" Boolean, "i8*" String, "void" Void,
// anything else "Unknown".
std::string irTypeToLanguageType(std::string_view irType);
// The same, but any other text is returned as it stands.
std::string languageTypeNameForIRType(std::string_view irType);
// The text between the first '<' and the last '>', cut at the first
// top-level ',' and trimmed of blanks and tabs; empty without arguments.
std::string firstGenericArgumentText(std::string_view typeName);
// The primitive element name of a generic list type or instance name
// (List<Int>, ArrayList__T_UInt__...); empty when there is none.
std::string genericPrimitiveArgumentName(std::string_view typeName);

// ---- Declared type texts -----------------------------------------------------------------------------

// At least two characters ending in "[]".
bool endsWithArrayBrackets(std::string_view typeText);
// Holds '<', "[]" or "->".
bool isCompositeTypeName(std::string_view typeText);
// A value node holding an integer literal whose value is at least 0.
bool isNonNegativeIntegerLiteral(const AbstractNode *node);

} // namespace zolv::compiler
