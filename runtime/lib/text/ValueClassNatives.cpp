// Constructors and toString of the primitive value classes. A constructor
// receives the new object and one argument and stores the converted value in
// the object's `_value` payload. The language overloads the constructors;
// several symbols share one body:
// - "always" bodies store unconditionally (0 after a failed check);
// - range-checked and parsing bodies store only when no error is pending
//   after the check, so a failure leaves `_value` as it was.
#include <cstdint>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/CharacterConversions.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/text/TextNatives.h"

namespace zolv::runtime {

namespace value_class_detail {

// Every store and every toString below goes through this one field name, so writer and reader must
// also agree on the kind of access: i64, double or i1.
inline constexpr const char *kValueField = "_value";

// Integer classes, Char and CodeUnit share this 64-bit payload; ULong keeps its unsigned bits in
// it.
inline void storeInteger(void *self, std::int64_t value) { Zolv_setField_i64(self, kValueField, value); }
// Float uses the double payload too, so its callers must round to single precision before storing.
inline void storeDouble(void *self, double value) { Zolv_setField_double(self, kValueField, value); }
inline void storeBoolean(void *self, bool value) { Zolv_setField_i1(self, kValueField, value ? 1 : 0); }

// The converted value is an argument, so the conversion has run, and may have raised, before the
// pending check is made. An error already pending on entry blocks the store as well.
inline void storeUnlessPending(void *self, std::int64_t value) {
  if (Zolv_hasPendingError() == 0) storeInteger(self, value);
}

} // namespace value_class_detail

} // namespace zolv::runtime

namespace vcd = zolv::runtime::value_class_detail;

extern "C" {

// Shared bodies.
void zolv_Byte_ctor(void *self) { vcd::storeInteger(self, 0); }
// Without an argument the payload is set to zero with no check for a pending error.
void zolv_Double_ctor(void *self) { vcd::storeDouble(self, 0.0); }
void zolv_Float_ctor(void *self) { vcd::storeDouble(self, 0.0); }
// Reads the payload as a signed integer, so it suits the classes whose values fit that range;
// ULong needs its own body.
char *zolv_Byte_toString(void *self) { return Zolv_intToString(Zolv_getField_i64(self, vcd::kValueField)); }
char *zolv_Float_toString(void *self) { return Zolv_doubleToString(Zolv_getField_double(self, vcd::kValueField)); }
// Formats the payload as signed. The std::string is a temporary that dies at the end of the
// statement, so only the duplicate may be returned.
char *zolv_UInt_toString(void *self) {
  const std::int64_t value = Zolv_getField_i64(self, vcd::kValueField);
  return Zolv_stringDuplicate(std::to_string(value).c_str());
}
// The cast turns the stored bits back into an unsigned number: a payload of -1 prints as
// 18446744073709551615.
char *zolv_ULong_toString(void *self) {
  const auto value = static_cast<std::uint64_t>(Zolv_getField_i64(self, vcd::kValueField));
  return Zolv_stringDuplicate(std::to_string(value).c_str());
}

// The constructor bodies of the integer classes, by argument kind: the
// Boolean form, the signed and unsigned range checks, the double check, the
// strict parse, and the unchecked copy of Long and ULong.
#define ZOLV_INTEGER_BOOLEAN_CTOR(Name)                                                                                \
  void Name(void *self, std::int32_t value) { vcd::storeInteger(self, value != 0 ? 1 : 0); }
// Code selects the target class for the range check, as listed in the group headings below. The
// check runs first and the store follows only if it left no error.
#define ZOLV_INTEGER_SIGNED_CTOR(Name, Code)                                                                           \
  void Name(void *self, std::int64_t value) { vcd::storeUnlessPending(self, Zolv_checkedIntegerFromSigned(value, Code)); }
// The argument has the same C type as in the signed form, so the choice of macro alone decides how
// its bits are read. A source of an unsigned class must use this one, or large values would be
// taken as negative.
#define ZOLV_INTEGER_UNSIGNED_CTOR(Name, Code)                                                                         \
  void Name(void *self, std::int64_t value) {                                                                          \
    vcd::storeUnlessPending(self, Zolv_checkedIntegerFromUnsigned(value, Code));                                       \
  }
// The double goes to the check unconverted, because casting an out-of-range double or a NaN to an
// integer is undefined in C++.
#define ZOLV_INTEGER_DOUBLE_CTOR(Name, Code)                                                                           \
  void Name(void *self, double value) { vcd::storeUnlessPending(self, Zolv_checkedIntegerFromDouble(value, Code)); }
// Parse is the strict parser of the target class; its failure leaves an error pending, and the
// payload is then untouched.
#define ZOLV_INTEGER_STRING_CTOR(Name, Parse)                                                                          \
  void Name(void *self, const char *text) { vcd::storeUnlessPending(self, Parse(text)); }
// Needs no range check, as source and target share the 64-bit payload, but it still skips the
// store while an error is pending, unlike the Boolean form.
#define ZOLV_INTEGER_COPY_CTOR(Name)                                                                                   \
  void Name(void *self, std::int64_t value) { vcd::storeUnlessPending(self, value); }

// Byte (code 0)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_Byte_ctor__dup2, 0)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_Byte_ctor__dup3, 0)
ZOLV_INTEGER_STRING_CTOR(zolv_Byte_ctor__dup4, Zolv_parseByteStrict)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_Byte_ctor__dup5, 0)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_Byte_ctor__dup6, 0)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_Byte_ctor__dup7, 0)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_Byte_ctor__dup8, 0)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_Byte_ctor__dup9, 0)
ZOLV_INTEGER_BOOLEAN_CTOR(zolv_Byte_ctor__dup10)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_Byte_ctor__dup11, 0)

// SByte (code 1)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_SByte_ctor__dup2, 1)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_SByte_ctor__dup3, 1)
ZOLV_INTEGER_STRING_CTOR(zolv_SByte_ctor__dup4, Zolv_parseSByteStrict)
ZOLV_INTEGER_SIGNED_CTOR(zolv_SByte_ctor__dup5, 1)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_SByte_ctor__dup6, 1)
ZOLV_INTEGER_SIGNED_CTOR(zolv_SByte_ctor__dup7, 1)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_SByte_ctor__dup8, 1)
ZOLV_INTEGER_SIGNED_CTOR(zolv_SByte_ctor__dup9, 1)
ZOLV_INTEGER_BOOLEAN_CTOR(zolv_SByte_ctor__dup10)
ZOLV_INTEGER_SIGNED_CTOR(zolv_SByte_ctor__dup11, 1)

// Short (code 2)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_Short_ctor__dup2, 2)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_Short_ctor__dup3, 2)
ZOLV_INTEGER_STRING_CTOR(zolv_Short_ctor__dup4, Zolv_parseShortStrict)
ZOLV_INTEGER_SIGNED_CTOR(zolv_Short_ctor__dup5, 2)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_Short_ctor__dup6, 2)
ZOLV_INTEGER_SIGNED_CTOR(zolv_Short_ctor__dup7, 2)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_Short_ctor__dup8, 2)
ZOLV_INTEGER_SIGNED_CTOR(zolv_Short_ctor__dup9, 2)
ZOLV_INTEGER_BOOLEAN_CTOR(zolv_Short_ctor__dup10)
ZOLV_INTEGER_SIGNED_CTOR(zolv_Short_ctor__dup11, 2)

// UShort (code 3)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_UShort_ctor__dup2, 3)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_UShort_ctor__dup3, 3)
ZOLV_INTEGER_STRING_CTOR(zolv_UShort_ctor__dup4, Zolv_parseUShortStrict)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_UShort_ctor__dup5, 3)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_UShort_ctor__dup6, 3)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_UShort_ctor__dup7, 3)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_UShort_ctor__dup8, 3)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_UShort_ctor__dup9, 3)
ZOLV_INTEGER_BOOLEAN_CTOR(zolv_UShort_ctor__dup10)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_UShort_ctor__dup11, 3)

// Int (code 4)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_Int_ctor__dup2, 4)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_Int_ctor__dup3, 4)
ZOLV_INTEGER_STRING_CTOR(zolv_Int_ctor__dup4, Zolv_parseIntStrict)
ZOLV_INTEGER_SIGNED_CTOR(zolv_Int_ctor__dup5, 4)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_Int_ctor__dup6, 4)
ZOLV_INTEGER_SIGNED_CTOR(zolv_Int_ctor__dup7, 4)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_Int_ctor__dup8, 4)
ZOLV_INTEGER_SIGNED_CTOR(zolv_Int_ctor__dup9, 4)
ZOLV_INTEGER_BOOLEAN_CTOR(zolv_Int_ctor__dup10)
ZOLV_INTEGER_SIGNED_CTOR(zolv_Int_ctor__dup11, 4)

// UInt (code 5)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_UInt_ctor__dup2, 5)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_UInt_ctor__dup3, 5)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_UInt_ctor__dup4, 5)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_UInt_ctor__dup5, 5)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_UInt_ctor__dup6, 5)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_UInt_ctor__dup7, 5)
ZOLV_INTEGER_STRING_CTOR(zolv_UInt_ctor__dup8, Zolv_parseUIntStrict)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_UInt_ctor__dup9, 5)
ZOLV_INTEGER_BOOLEAN_CTOR(zolv_UInt_ctor__dup10)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_UInt_ctor__dup11, 5)

// Long (code 6)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_Long_ctor__dup2, 6)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_Long_ctor__dup3, 6)
ZOLV_INTEGER_STRING_CTOR(zolv_Long_ctor__dup4, Zolv_parseLongStrict)
ZOLV_INTEGER_COPY_CTOR(zolv_Long_ctor__dup5)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_Long_ctor__dup6, 6)
ZOLV_INTEGER_COPY_CTOR(zolv_Long_ctor__dup7)
ZOLV_INTEGER_UNSIGNED_CTOR(zolv_Long_ctor__dup8, 6)
ZOLV_INTEGER_COPY_CTOR(zolv_Long_ctor__dup9)
ZOLV_INTEGER_BOOLEAN_CTOR(zolv_Long_ctor__dup10)
ZOLV_INTEGER_COPY_CTOR(zolv_Long_ctor__dup11)

// ULong (code 7)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_ULong_ctor__dup2, 7)
ZOLV_INTEGER_DOUBLE_CTOR(zolv_ULong_ctor__dup3, 7)
ZOLV_INTEGER_STRING_CTOR(zolv_ULong_ctor__dup4, Zolv_parseULongBits)
ZOLV_INTEGER_SIGNED_CTOR(zolv_ULong_ctor__dup5, 7)
ZOLV_INTEGER_COPY_CTOR(zolv_ULong_ctor__dup6)
ZOLV_INTEGER_SIGNED_CTOR(zolv_ULong_ctor__dup7, 7)
ZOLV_INTEGER_COPY_CTOR(zolv_ULong_ctor__dup8)
ZOLV_INTEGER_SIGNED_CTOR(zolv_ULong_ctor__dup9, 7)
ZOLV_INTEGER_BOOLEAN_CTOR(zolv_ULong_ctor__dup10)
ZOLV_INTEGER_COPY_CTOR(zolv_ULong_ctor__dup11)

#undef ZOLV_INTEGER_BOOLEAN_CTOR
#undef ZOLV_INTEGER_SIGNED_CTOR
#undef ZOLV_INTEGER_UNSIGNED_CTOR
#undef ZOLV_INTEGER_DOUBLE_CTOR
#undef ZOLV_INTEGER_STRING_CTOR
#undef ZOLV_INTEGER_COPY_CTOR

// Boolean
void zolv_Boolean_ctor(void *self) { vcd::storeBoolean(self, false); }
// The result is held in a local so the pending check comes between parsing and storing; text that
// fails to parse leaves the payload as it was.
void zolv_Boolean_ctor__dup2(void *self, const char *text) {
  const std::int32_t value = Zolv_stringToBoolStrict(text);
  if (Zolv_hasPendingError() == 0) vcd::storeBoolean(self, value != 0);
}
// This body and the next three are alike: each overload has its own symbol. Comparing with 0
// before narrowing matters, since 256 cut to eight bits would read as false.
void zolv_Boolean_ctor__dup3(void *self, std::int64_t value) { vcd::storeBoolean(self, value != 0); }
void zolv_Boolean_ctor__dup4(void *self, std::int64_t value) { vcd::storeBoolean(self, value != 0); }
void zolv_Boolean_ctor__dup5(void *self, std::int64_t value) { vcd::storeBoolean(self, value != 0); }
void zolv_Boolean_ctor__dup6(void *self, std::int64_t value) { vcd::storeBoolean(self, value != 0); }
// x != 0.0: NaN is true, -0.0 false.
void zolv_Boolean_ctor__dup7(void *self, double value) { vcd::storeBoolean(self, value != 0.0); }
// Compares with zero rather than converting to an integer, so 0.5 is true.
void zolv_Boolean_ctor__dup8(void *self, double value) { vcd::storeBoolean(self, value != 0.0); }
// A Boolean argument arrives as a 32-bit integer, unlike the 64-bit integer arguments above; any
// nonzero value is stored as 1.
void zolv_Boolean_ctor__dup9(void *self, std::int32_t value) { vcd::storeBoolean(self, value != 0); }

// Char and CodeUnit: always stored (0 after a failed check).
void zolv_Char_ctor__dup2(void *self, std::int64_t value) { vcd::storeInteger(self, Zolv_intToChar(value)); }
// The store does not look at the pending error, so a value the check refuses still overwrites the
// payload, here and in the overloads that follow.
void zolv_Char_ctor__dup3(void *self, std::int64_t value) { vcd::storeInteger(self, Zolv_intToChar(value)); }
void zolv_Char_ctor__dup4(void *self, std::int64_t value) { vcd::storeInteger(self, Zolv_intToChar(value)); }
void zolv_Char_ctor__dup5(void *self, std::int64_t value) { vcd::storeInteger(self, Zolv_intToChar(value)); }
void zolv_Char_ctor__dup6(void *self, std::int64_t value) { vcd::storeInteger(self, Zolv_intToChar(value)); }
void zolv_Char_ctor__dup7(void *self, std::int64_t value) { vcd::storeInteger(self, Zolv_intToChar(value)); }
// Same pattern as Char, but with the code unit check, so the two groups must not exchange
// converters.
void zolv_CodeUnit_ctor__dup2(void *self, std::int64_t value) { vcd::storeInteger(self, Zolv_intToCodeUnit(value)); }
void zolv_CodeUnit_ctor__dup3(void *self, std::int64_t value) { vcd::storeInteger(self, Zolv_intToCodeUnit(value)); }
void zolv_CodeUnit_ctor__dup4(void *self, std::int64_t value) { vcd::storeInteger(self, Zolv_intToCodeUnit(value)); }
void zolv_CodeUnit_ctor__dup5(void *self, std::int64_t value) { vcd::storeInteger(self, Zolv_intToCodeUnit(value)); }
void zolv_CodeUnit_ctor__dup6(void *self, std::int64_t value) { vcd::storeInteger(self, Zolv_intToCodeUnit(value)); }
// The one CodeUnit overload that takes a Char, and so the one with a different converter.
void zolv_CodeUnit_ctor__dup7(void *self, std::int64_t value) { vcd::storeInteger(self, Zolv_charToCodeUnit(value)); }

// Double and Float: a Float stores a double that single precision holds exactly.
void zolv_Double_ctor__dup10(void *self, std::int32_t value) { vcd::storeDouble(self, value != 0 ? 1.0 : 0.0); }
// No rounding is needed, as single precision holds 0.0 and 1.0 exactly.
void zolv_Float_ctor__dup10(void *self, std::int32_t value) { vcd::storeDouble(self, value != 0 ? 1.0 : 0.0); }
// The argument passes the Char check first and the code is then stored as a number: 65 becomes
// 65.0. The store is unconditional, so a failed check stores 0.0.
void zolv_Double_ctor__dup11(void *self, std::int64_t value) {
  vcd::storeDouble(self, static_cast<double>(Zolv_intToChar(value)));
}
// Takes the same path as the Double form, with the rounding that each Float value outside the
// exact 0 and 1 cases gets in this group.
void zolv_Float_ctor__dup11(void *self, std::int64_t value) {
  vcd::storeDouble(self, zolv::runtime::roundToSingle(static_cast<double>(Zolv_intToChar(value))));
}
// Doubles hold every integer up to 2^53 exactly; beyond that the cast rounds, so 9007199254740993
// is stored as 9007199254740992. Nothing is raised for the lost digit.
void zolv_Double_ctor__dup2(void *self, std::int64_t value) { vcd::storeDouble(self, static_cast<double>(value)); }
void zolv_Double_ctor__dup6(void *self, std::int64_t value) { vcd::storeDouble(self, static_cast<double>(value)); }
void zolv_Double_ctor__dup9(void *self, std::int64_t value) { vcd::storeDouble(self, static_cast<double>(value)); }
// Single precision is exact only up to 2^24, so 16777217 is stored as 16777216. Without the
// rounding the payload would keep a value that no single can hold.
void zolv_Float_ctor__dup2(void *self, std::int64_t value) {
  vcd::storeDouble(self, zolv::runtime::roundToSingle(static_cast<double>(value)));
}
void zolv_Float_ctor__dup6(void *self, std::int64_t value) {
  vcd::storeDouble(self, zolv::runtime::roundToSingle(static_cast<double>(value)));
}
void zolv_Float_ctor__dup9(void *self, std::int64_t value) {
  vcd::storeDouble(self, zolv::runtime::roundToSingle(static_cast<double>(value)));
}
// For unsigned sources: the bits must become unsigned before the conversion. All bits set gives
// about 1.8e19 this way; converting the signed value directly would give -1.0.
void zolv_Double_ctor__dup5(void *self, std::int64_t bits) {
  vcd::storeDouble(self, static_cast<double>(static_cast<std::uint64_t>(bits)));
}
void zolv_Double_ctor__dup7(void *self, std::int64_t bits) {
  vcd::storeDouble(self, static_cast<double>(static_cast<std::uint64_t>(bits)));
}
// The unsigned cast comes first and the rounding last; the other order would round a negative
// number for sources with the top bit set.
void zolv_Float_ctor__dup5(void *self, std::int64_t bits) {
  vcd::storeDouble(self, zolv::runtime::roundToSingle(static_cast<double>(static_cast<std::uint64_t>(bits))));
}
void zolv_Float_ctor__dup7(void *self, std::int64_t bits) {
  vcd::storeDouble(self, zolv::runtime::roundToSingle(static_cast<double>(static_cast<std::uint64_t>(bits))));
}
// Stored as it is, NaN and infinities included, with no check.
void zolv_Double_ctor__dup3(void *self, double value) { vcd::storeDouble(self, value); }
void zolv_Double_ctor__dup8(void *self, double value) { vcd::storeDouble(self, value); }
// Rounding changes most decimal fractions: the double 0.1 is stored as about 0.10000000149.
// Comparing a Float payload with the original double can therefore fail.
void zolv_Float_ctor__dup3(void *self, double value) { vcd::storeDouble(self, zolv::runtime::roundToSingle(value)); }
void zolv_Float_ctor__dup8(void *self, double value) { vcd::storeDouble(self, zolv::runtime::roundToSingle(value)); }
// Parsing can fail, so unlike the numeric overloads this one stores only when no error is pending.
void zolv_Double_ctor__dup4(void *self, const char *text) {
  const double value = Zolv_parseDoubleStrict(text);
  if (Zolv_hasPendingError() == 0) vcd::storeDouble(self, value);
}
// Uses the Float parser and stores its result as returned, with no rounding step here, so that
// parser has to deliver a value single precision can hold.
void zolv_Float_ctor__dup4(void *self, const char *text) {
  const double value = Zolv_parseFloatStrict(text);
  if (Zolv_hasPendingError() == 0) vcd::storeDouble(self, value);
}

} // extern "C"
