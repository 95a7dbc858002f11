// Element kinds of the packed collections: how a runtime value reads as one
// primitive value, which values a typed list or array accepts and how they
// are converted, how packed scalars are boxed back, the element reads and
// writes of an ArrayStorage and the two copies between a Byte[] and bytes.
//
// ScalarKind (lists): 0 object form, 1 SByte, 2 Byte, 3 Short, 4 UShort and
// CodeUnit, 5 Int, 6 UInt and Char, 7 Long, 8 ULong, 9 Float, 10 Double,
// 11 Boolean. ElementKind (arrays): the ScalarKind minus one, 11 for object
// slots. The storage's primitive type name tells CodeUnit from UShort and
// Char from UInt.
//
// Nothing here locks except the Byte[] copies: callers hold the mutex of a
// synchronised storage around the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/objects/CollectionStorages.h"

namespace zolv::runtime {

inline constexpr std::uint8_t kObjectFormKind = 0;
inline constexpr std::uint8_t kFloatScalarKind = 9;
inline constexpr std::uint8_t kDoubleScalarKind = 10;
inline constexpr std::uint8_t kBooleanScalarKind = 11;
inline constexpr std::uint8_t kIntScalarKind = 5;
inline constexpr std::uint8_t kULongScalarKind = 8;

// One primitive runtime value: kind, normalized type name, integer payload
// (floating values truncated) and double payload.
struct PrimitiveValue {
  std::uint8_t kind = 0;
  std::string typeName;
  std::int64_t integer = 0;
  double number = 0.0;
};

// A double truncated toward zero; NaN and values outside the 64-bit range
// give INT64_MIN (a C++ cast would be undefined there).
std::int64_t truncateToInt64(double value);

// The simple name (after the last '.' before the first '<'); empty gives "Object";
// a function type whole.
std::string normalizeElementTypeName(std::string_view typeName);
// A list's declared element type, normalized.
std::string declaredElementType(const ListStorage &storage);
// The packed primitive type name ("" in object form).
const std::string &primitiveTypeName(const ListStorage &storage);

bool readPrimitiveValue(const void *value, PrimitiveValue &out);
bool readCharValue(const void *value, std::int64_t &out);
bool readCodeUnitValue(const void *value, std::int64_t &out);
// Raises TypeError (CodeUnit) or ValueException (Char) and answers false for a
// value outside its type; true for every other type name.
bool checkCodeUnitOrCharValue(std::string_view typeName, std::int64_t value);
bool isIntegralScalarKind(std::uint8_t kind);
bool isFloatingScalarKind(std::uint8_t kind);

// The element type check of a list.
bool acceptsValue(const ListStorage &storage, const void *value);
// acceptsValue; raises TypeError "ArrayList<T> cannot accept U" when false.
bool checkAcceptsValue(const ListStorage &storage, const void *value);
bool coerceToElementType(const ListStorage &storage, const void *value, PrimitiveValue &out);
bool coercePrimitiveToScalarKind(std::uint8_t targetKind, std::string_view targetName, std::uint8_t kind,
                                 std::string_view typeName, std::int64_t integer, double number,
                                 std::int64_t &integerOut, double &numberOut);
bool coercePrimitive(const ListStorage &storage, std::uint8_t kind, std::string_view typeName, std::int64_t integer,
                     double number, PrimitiveValue &out);
bool canStoreScalar(const ListStorage &storage, std::uint8_t kind, std::string_view typeName);
// All-or-nothing unboxing: every value a primitive of one kind and one name.
bool collectPrimitiveValues(const void *const *values, std::uint64_t count, std::vector<PrimitiveValue> &out,
                            std::uint8_t &commonKind, std::string &commonName);
// A packed element as a runtime value (the type name defaults by kind).
void *boxScalar(std::uint8_t kind, std::string_view typeName, std::int64_t integer, double number);

// Raw element codecs of a packed buffer, by ScalarKind.
std::int64_t readScalarBytesAsLong(std::uint8_t kind, const unsigned char *bytes);
double readScalarBytesAsDouble(std::uint8_t kind, const unsigned char *bytes);
void writeScalarBytes(std::uint8_t kind, unsigned char *bytes, std::int64_t integer, double number);

// ArrayStorage elements (index not checked: callers check it).
std::int64_t elementAsLong(const ArrayStorage &storage, std::uint64_t index);
double elementAsDouble(const ArrayStorage &storage, std::uint64_t index);
void setScalarAt(ArrayStorage &storage, std::uint64_t index, std::int64_t integer, double number);
// The coerced write of one element; false (nothing stored) when refused.
bool storeValueAt(ArrayStorage &storage, std::uint64_t index, const void *value);

// Byte[] copies for the stream and socket natives; they lock a synchronised
// array themselves and report through `error` without raising.
bool copyByteArrayToVector(const void *array, std::vector<unsigned char> &out, std::string &error);
bool copyBytesIntoByteArray(const void *array, const unsigned char *bytes, std::uint64_t count, std::string &error);
// A new Byte[] holding a copy of the bytes; null with the error pending when
// it cannot be made.
void *newByteArray(const unsigned char *bytes, std::uint64_t count);
// The bytes of a Byte[] without a lock of its own, for the socket natives to
// send from or receive into without a copy: null (count untouched) for a
// null or synchronised array or one of another kind. The block is collected
// memory that never moves, kept while the caller holds the pointer.
unsigned char *unlockedByteArrayBytes(void *array, std::uint64_t &count);

} // namespace zolv::runtime
