// Moving numbers between their IR forms: every integer, Char and CodeUnit
// travels as "i64", Float and Double as "double", Boolean as "i1", a boxed
// number as an "i8*" object with the field "_value". Widening to double with
// the operand's signedness, narrowing to i64 (range-checked from double),
// truncation to and widening from the 8-, 16- and 32-bit working types,
// Float rounding, the loads and stores of primitive element buffers, and the
// run-time range checks of conversions to a narrower integer type.
//
// Every routine writes through the thread's current ILGenContext unless it
// takes one; compile errors are CompilerExceptions (TypeError).
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::compiler {

class ILGenContext;

// ---- Register conversions ---------------------------------------------------------------------------

// "double" unchanged; "i64" with uitofp when the static type's simple name is
// ULong, UInt, UShort, Byte, Char or CodeUnit, else sitofp; "i1" uitofp; "i8*"
// reads the box's "_value". Else "Unsupported type for double conversion: "
// + the IR type, at the expression being lowered.
ILValue emitConversionToDouble(ILValue value, std::string_view staticType);
// "i64" unchanged; "i1" zext; "i8*" reads the box's "_value"; "double" is
// range-checked as a Long (ValueException "Invalid Long value" outside the
// range and for NaN) and converted with fptosi. Else "Unsupported type for
// int conversion: " + the IR type.
ILValue emitConversionToInt64(ILValue value);
// The integer an "i8*" operand of arithmetic holds: an integer box is read;
// a Double or Float box is not cut but raises ClassCastException ("Invalid
// cast: Double -> Long") at the expression being lowered, as null and a
// value that is no number do. Other IR types as emitConversionToInt64.
ILValue emitArithmeticIntegerRead(ILValue value);
// The value rounded to Float precision, still "double".
ILValue emitFloatDoubleConversion(ILValue value);
// emitConversionToInt64, then a trunc to "i8", "i16" or "i32"; widths 0 and
// 64 leave the "i64" value.
ILValue emitIntegerTruncation(ILGenContext &context, ILValue value, std::uint32_t width);
// An 8-, 16- or 32-bit IR integer extended to "i64" (zext for an unsigned
// type name, else sext); any other width is taken as "i64" already.
ILValue widenToI64(ILGenContext &context, const ILValue &value, std::string_view typeName);
// An "i64" value wrapped to the width of an 8-, 16- or 32-bit integer type
// (trunc, then zext or sext); anything else unchanged.
ILValue emitIntegerWidthConversion(ILGenContext &context, const ILValue &value, std::string_view typeName);
// An "i64" code point as a Char: a value that is no Unicode scalar raises
// ValueException at the token's site, tested right after the check.
ILValue emitCheckedChar(ILGenContext &context, const TokenPtr &token, const ILValue &code);
// Char and CodeUnit: the types whose stepped or summed value is checked.
bool isCheckedCharacterType(std::string_view simpleType);
// The new "i64" value of a Char (as emitCheckedChar) or of a CodeUnit (a value
// outside 0..0xFFFF raises TypeError at the token's site); any other type's
// value unchanged.
ILValue emitCheckedCharacter(ILGenContext &context, const TokenPtr &token, const ILValue &code,
                             std::string_view simpleType);

// ---- Store conversions ----------------------------------------------------------------------------------

// An integer or Boolean value as "double" (uitofp for an unsigned source
// type, sitofp otherwise; a Boolean through zext and sitofp).
ILValue doubleValueOf(ILValue value, const TokenPtr &token, std::string_view sourceType);
// A Boolean value as "i64" (zext).
ILValue int64ValueOf(ILValue value, const TokenPtr &token);
// A field initialiser's value converted to the field's IR type: between
// "i64", "double" and "i1" (sitofp, fptosi, zext, a compare with zero);
// any other pair unchanged.
ILValue convertToFieldIrType(ILGenContext &generation, ILValue value, const std::string &fieldType);
// The value text narrowed or converted to a primitive buffer's element IR type.
std::string convertForPrimitiveStore(ILGenContext &context, std::string_view targetIrType, const ILValue &value,
                                     const TokenPtr &token, std::string_view sourceType);

// ---- Primitive element buffers ---------------------------------------------------------------------------

// The buffer pointer typed for the element's storage type ("i8" needs none).
std::string emitBitcast(const std::string &bufferPointer, std::string_view elementType);
// One element read and widened to the expected IR type ("i1", "i64", "double").
ILValue emitPrimitiveStorageLoad(const std::string &typedPointer, const std::string &index,
                                 std::string_view elementType, std::string_view expectedIrType, const TokenPtr &token);
// One element narrowed to its storage type and written.
void emitPrimitiveStorageStore(const std::string &typedPointer, const std::string &index,
                               std::string_view elementType, const ILValue &value, const TokenPtr &token);

// ---- Run-time range checks -------------------------------------------------------------------------------

// A "double" checked against the range of integer kind 0..7 (Byte .. ULong)
// and converted: ValueException "Invalid " + typeName + " value" outside it.
ILValue emitFloatingIntegerConversionCheck(ILGenContext &context, const TokenPtr &token, std::string_view typeName,
                                           int kind, const ILValue &value);
// An "i64" checked against the range of integer kind 0..7, reading the
// source as signed or unsigned; the value itself is the result.
ILValue emitIntegerConversionCheck(ILGenContext &context, const TokenPtr &token, std::string_view typeName, int kind,
                                   const ILValue &value, bool sourceIsUnsigned);
// The "i1" conjunction of two conditions; an empty side yields the other.
std::string emitConditionAnd(ILGenContext &context, const std::string &a, const std::string &b);
// The raise of "Invalid " + typeName + " value" and the branch to the error handler.
void emitConversionFailure(ILGenContext &context, const TokenPtr &token, std::string_view typeName);

} // namespace zolv::compiler
