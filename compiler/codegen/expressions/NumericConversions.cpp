/*
 * Emits the IR that moves numbers between register types, storage types and integer ranges. A
 * value comes in as an IR type with a register name, and often passes through with nothing emitted
 * when it already has the wanted type. The expression conversions also accept objects and leave a
 * failed cast to the runtime, while the store conversions work on registers and do not unbox. The
 * range checks split the current block, so whatever is emitted after them lands in the success
 * block. An i64 register does not tell its signedness, which is why type names or a flag travel
 * beside the value.
 */
#include "compiler/codegen/expressions/NumericConversions.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/BoxedNumberReads.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/NumericComparisonIr.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace numeric_conversions_detail {

[[noreturn]] void raiseConversionError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

// The source types whose "i64" values convert to double as unsigned.
bool convertsUnsignedToDouble(std::string_view staticType) {
  const std::string simple = simpleTypeName(staticType);
  return isUnsignedIntegerTypeName(simple) || simple == "Char" || simple == "CodeUnit";
}

// The number an object holds: a box of the wanted kind is read in place;
// any other value goes to the runtime, which converts a box of another kind
// and raises ClassCastException ("Invalid cast: String -> Double") for null
// and for a value that is no number, at the expression being lowered.
ILValue readBoxedValue(ILGenContext &context, const ILValue &box, std::string_view irType) {
  // irType must be i64 or double, since anything but i64 takes the double entry point.
  const bool integer = irType == "i64";
  return emitBoxedNumberRead(context, box.value, irType, [&] {
    const ILValue name = context.stringConstant(integer ? "Long" : "Double");
    // The call site is updated just before the call, because the runtime can raise there.
    emitUpdateCurrentCallSite(context, currentExpressionDiagnosticToken());
    const std::string result = context.newTemporary();
    context.emit(result + " = call " + std::string(irType) +
                 (integer ? " @Zolv_checkedUnbox_i64(i8* " : " @Zolv_checkedUnbox_double(i8* ") + box.value +
                 ", i8* " + name.value + (integer ? ", i32 6)" : ")"));
    return result;
  });
}

// The bounds of the double-to-integer checks, by integer kind: the lowest
// value, the comparison with the upper bound, the upper bound.
struct FloatingBounds {
  const char *lowest;
  const char *upperPredicate;
  const char *upper;
};
// Indexed by kind, 0 to 7, so the row order must agree with integerTypeKind. An inclusive upper
// bound refuses fractions above it: 255.5 fails the first row. An exclusive one lets them through:
// 2147483647.9 passes the fifth row and truncates to 2147483647. The last two rows need the
// exclusive form, as 2^63 - 1 and 2^64 - 1 have no exact double and would round up to 2^63 and
// 2^64. The hexadecimal entries are the IR's spelling of a double's bits.
constexpr FloatingBounds floatingBounds[] = {
    {"0.0", "ole", "255.0"},
    {"-128.0", "ole", "127.0"},
    {"-32768.0", "ole", "32767.0"},
    {"0.0", "ole", "65535.0"},
    {"-2147483648.0", "olt", "2147483648.0"},
    {"0.0", "olt", "4294967296.0"},
    {"0xC3E0000000000000", "olt", "0x43E0000000000000"},
    {"0.0", "olt", "0x43F0000000000000"},
};

} // namespace numeric_conversions_detail

namespace ncd = numeric_conversions_detail;

// ---- Register conversions ---------------------------------------------------------------------------

ILValue emitConversionToDouble(ILValue value, std::string_view staticType) {
  ILGenContext &context = currentILGenContext();
  if (value.type == "double") return value;
  if (value.type == "i64") {
    const std::string result = context.newTemporary();
    // The sign comes from the static type: with all 64 bits set, uitofp gives about 1.8e19 for an
    // unsigned type, while sitofp gives -1.0.
    context.emit(result + (ncd::convertsUnsignedToDouble(staticType) ? " = uitofp i64 " : " = sitofp i64 ") +
                 value.value + " to double");
    return makeILValue("double", result);
  }
  if (value.type == "i1") {
    const std::string result = context.newTemporary();
    // A signed reading of an i1 that is true would be -1, so uitofp is needed to get 1.0.
    context.emit(result + " = uitofp i1 " + value.value + " to double");
    return makeILValue("double", result);
  }
  if (value.type == "i8*") return ncd::readBoxedValue(context, value, "double");
  ncd::raiseConversionError(currentExpressionDiagnosticToken(), "Unsupported type for double conversion: " + value.type);
}

// Booleans widen to 0 or 1, doubles lose their fraction after a range check, and objects are
// unboxed. The double path opens new blocks, so the caller must not assume it is still in the
// block it started from.
ILValue emitConversionToInt64(ILValue value) {
  ILGenContext &context = currentILGenContext();
  if (value.type == "i64") return value;
  if (value.type == "i1") {
    const std::string result = context.newTemporary();
    context.emit(result + " = zext i1 " + value.value + " to i64");
    return makeILValue("i64", result);
  }
  if (value.type == "double") {
    // Out of range, fptosi would give poison: the value must fit a Long.
    return emitFloatingIntegerConversionCheck(context, currentExpressionDiagnosticToken(), "Long",
                                              integerTypeKind("Long"), value);
  }
  if (value.type == "i8*") return ncd::readBoxedValue(context, value, "i64");
  ncd::raiseConversionError(currentExpressionDiagnosticToken(), "Unsupported type for int conversion: " + value.type);
}

// Differs from emitConversionToInt64 for objects alone: a box that is not read in place goes to
// another runtime entry, which is given just the box and the type name.
ILValue emitArithmeticIntegerRead(ILValue value) {
  if (value.type != "i8*") return emitConversionToInt64(std::move(value));
  ILGenContext &context = currentILGenContext();
  return emitBoxedNumberRead(context, value.value, "i64", [&] {
    const ILValue name = context.stringConstant("Long");
    emitUpdateCurrentCallSite(context, currentExpressionDiagnosticToken());
    const std::string result = context.newTemporary();
    context.emit(result + " = call i64 @Zolv_unboxInteger_i64(i8* " + value.value + ", i8* " + name.value + ")");
    return result;
  });
}

// Rounds to float precision while keeping the register type double, so 0.1 becomes
// 0.10000000149011612. Without the round trip a register could hold digits that are lost once the
// value is stored as a float.
ILValue emitFloatDoubleConversion(ILValue value) {
  ILGenContext &context = currentILGenContext();
  const ILValue asDouble = emitConversionToDouble(std::move(value), "");
  const std::string rounded = context.newTemporary();
  context.emit(rounded + " = fptrunc double " + asDouble.value + " to float");
  const std::string widened = context.newTemporary();
  context.emit(widened + " = fpext float " + rounded + " to double");
  return makeILValue("double", widened);
}

ILValue emitIntegerTruncation(ILGenContext &context, ILValue value, std::uint32_t width) {
  ILValue wide = emitConversionToInt64(std::move(value));
  // The mask leaves zero for the widths 0 and 64 alone, and both mean no truncation. Width 8 turns
  // 300 into an i8 holding 44; unlike in emitIntegerWidthConversion, the result keeps the narrow
  // type.
  if ((width & ~std::uint32_t{64}) == 0) return wide;
  const std::string narrowType = "i" + std::to_string(width);
  const std::string result = context.newTemporary();
  context.emit(result + " = trunc i64 " + wide.value + " to " + narrowType);
  return makeILValue(narrowType, result);
}

ILValue widenToI64(ILGenContext &context, const ILValue &value, std::string_view typeName) {
  const int width = integerTypeBitWidthForIr(simpleTypeName(typeName));
  // For other widths just the type label is renewed and nothing is emitted, so the register must
  // already be 64 bits wide; a narrower one would give IR with mismatched types.
  if (width != 8 && width != 16 && width != 32) return makeILValue("i64", value.value);
  const std::string result = context.newTemporary();
  context.emit(result + (isUnsignedIntegerTypeName(typeName) ? " = zext " : " = sext ") + value.type + " " +
               value.value + " to i64");
  return makeILValue("i64", result);
}

namespace {

// The runtime call judges the code, and the pending error check has to follow it before anything
// uses the returned character. The call site is set first so that an error is reported at token.
ILValue emitCheckedCode(ILGenContext &context, const TokenPtr &token, const ILValue &code, const char *check) {
  emitUpdateCurrentCallSite(context, token);
  const std::string character = context.newTemporary();
  context.emit(character + " = call i64 @" + check + "(i64 " + code.value + ")");
  emitPendingErrorCheck(context);
  return makeILValue("i64", character);
}

} // namespace

ILValue emitCheckedChar(ILGenContext &context, const TokenPtr &token, const ILValue &code) {
  return emitCheckedCode(context, token, code, "Zolv_intToChar");
}

// Names the types that emitCheckedCharacter checks. The two must stay in step, because that
// function returns the code unchanged for a type it does not know.
bool isCheckedCharacterType(std::string_view simpleType) {
  return simpleType == "Char" || simpleType == "CodeUnit";
}

ILValue emitCheckedCharacter(ILGenContext &context, const TokenPtr &token, const ILValue &code,
                             std::string_view simpleType) {
  if (simpleType == "Char") return emitCheckedChar(context, token, code);
  if (simpleType == "CodeUnit") return emitCheckedCode(context, token, code, "Zolv_intToCodeUnit");
  return code;
}

// Wraps an i64 to the width of the type and raises nothing: 200 becomes -56 for a signed 8-bit
// type, and 300 becomes 44 for an unsigned one. Registers that are not i64, and types of other
// widths, come back untouched.
ILValue emitIntegerWidthConversion(ILGenContext &context, const ILValue &value, std::string_view typeName) {
  const int width = integerTypeBitWidthForIr(simpleTypeName(typeName));
  if (value.type != "i64" || (width != 8 && width != 16 && width != 32)) return value;
  const std::string narrowType = "i" + std::to_string(width);
  const std::string narrow = context.newTemporary();
  const std::string wide = context.newTemporary();
  context.emit(narrow + " = trunc i64 " + value.value + " to " + narrowType);
  context.emit(wide + (isUnsignedIntegerTypeName(typeName) ? " = zext " : " = sext ") + narrowType + " " + narrow +
               " to i64");
  return makeILValue("i64", wide);
}

// ---- Store conversions ----------------------------------------------------------------------------------

ILValue doubleValueOf(ILValue value, const TokenPtr &token, std::string_view sourceType) {
  // Unlike emitConversionToDouble, this has no path for objects: an i8* value ends in a
  // compile-time type error at token, so it must be unboxed beforehand.
  ILGenContext &context = currentILGenContext();
  if (value.type == "double") return value;
  if (value.type == "i64") {
    const std::string result = context.newTemporary();
    context.emit(result + (isUnsignedPrimitiveName(sourceType) ? " = uitofp i64 " : " = sitofp i64 ") + value.value +
                 " to double");
    return makeILValue("double", result);
  }
  if (value.type == "i1") {
    const std::string wide = context.newTemporary();
    // Widening first makes true the integer 1; sitofp applied directly to the i1 would give -1.0.
    context.emit(wide + " = zext i1 " + value.value + " to i64");
    const std::string result = context.newTemporary();
    context.emit(result + " = sitofp i64 " + wide + " to double");
    return makeILValue("double", result);
  }
  ncd::raiseConversionError(token, "Unsupported type for double conversion: " + value.type);
}

// Accepts i64 and i1 alone; a double or an object ends in a type error at token instead of being
// converted as in emitConversionToInt64.
ILValue int64ValueOf(ILValue value, const TokenPtr &token) {
  if (value.type == "i64") return value;
  if (value.type != "i1") ncd::raiseConversionError(token, "Unsupported type for int conversion: " + value.type);
  ILGenContext &context = currentILGenContext();
  const std::string result = context.newTemporary();
  context.emit(result + " = zext i1 " + value.value + " to i64");
  return makeILValue("i64", result);
}
// Decides by the two IR types alone. A pair that is not listed returns the value with its own
// type, so the result need not have fieldType, and objects are neither boxed nor unboxed.
ILValue convertToFieldIrType(ILGenContext &generation, ILValue value, const std::string &fieldType) {
  auto convert = [&](const std::string &type, const std::string &line) {
    const std::string converted = generation.newTemporary();
    generation.emit(converted + line);
    return makeILValue(type, converted);
  };
  if (fieldType == "double" && value.type == "i64") return convert("double", " = sitofp i64 " + value.value + " to double");
  if (fieldType == "double" && value.type == "i1") {
    const ILValue widened = convert("i64", " = zext i1 " + value.value + " to i64");
    return convert("double", " = sitofp i64 " + widened.value + " to double");
  }
  if (fieldType == "i64" && value.type == "double") return convert("i64", " = fptosi double " + value.value + " to i64");
  if (fieldType == "i64" && value.type == "i1") return convert("i64", " = zext i1 " + value.value + " to i64");
  if (fieldType == "i1" && value.type == "i64") return convert("i1", " = icmp ne i64 " + value.value + ", 0");
  // The comparison is ordered, so NaN gives false just as 0.0 and -0.0 do, while 0.5 gives true.
  if (fieldType == "i1" && value.type == "double") return convert("i1", " = fcmp one double " + value.value + ", 0.0");
  return value;
}

// Returns a bare register name whose type is targetIrType. A pair that is not handled below ends
// in a type error.
std::string convertForPrimitiveStore(ILGenContext &context, std::string_view targetIrType, const ILValue &value,
                                     const TokenPtr &token, std::string_view sourceType) {
  if (value.type == targetIrType) return value.value;
  if (targetIrType == "i8" && value.type == "i1") {
    const std::string result = context.newTemporary();
    context.emit(result + " = zext i1 " + value.value + " to i8");
    return result;
  }
  // No range check is emitted: the high bits are dropped, so 300 headed for an i8 becomes 44
  // unless an earlier check refused it.
  if ((targetIrType == "i8" || targetIrType == "i16" || targetIrType == "i32") && value.type == "i64") {
    const std::string result = context.newTemporary();
    context.emit(result + " = trunc i64 " + value.value + " to " + std::string(targetIrType));
    return result;
  }
  if (targetIrType == "float" && value.type == "double") {
    const std::string result = context.newTemporary();
    context.emit(result + " = fptrunc double " + value.value + " to float");
    return result;
  }
  if ((targetIrType == "float" || targetIrType == "double") && value.type == "i64") {
    const std::string simple = simpleTypeName(sourceType);
    // sourceType matters for this pair alone, where it decides whether the 64 bits are read as
    // signed or unsigned.
    const bool isUnsigned = simple == "Byte" || simple == "UShort" || simple == "UInt" || simple == "ULong";
    const std::string asDouble = context.newTemporary();
    context.emit(asDouble + (isUnsigned ? " = uitofp i64 " : " = sitofp i64 ") + value.value + " to double");
    if (targetIrType == "double") return asDouble;
    const std::string result = context.newTemporary();
    context.emit(result + " = fptrunc double " + asDouble + " to float");
    return result;
  }
  ncd::raiseConversionError(token, "Primitive list scalar replacement type mismatch");
}

// ---- Primitive element buffers ---------------------------------------------------------------------------

std::string emitBitcast(const std::string &bufferPointer, std::string_view elementType) {
  const std::string storage = primitiveStorageIrType(elementType);
  // One-byte elements already have i8* as their pointer type, so the pointer is returned as it is.
  if (storage == "i8") return bufferPointer;
  ILGenContext &context = currentILGenContext();
  const std::string result = context.newTemporary();
  context.emit(result + " = bitcast i8* " + bufferPointer + " to " + storage + "*");
  return result;
}

// The index counts elements, not bytes: with i32 storage, index 3 lies 12 bytes in. No bounds test
// is emitted, so the index must already be in range, and typedPointer must point to the storage
// type of the same elementType, as emitBitcast returns it.
ILValue emitPrimitiveStorageLoad(const std::string &typedPointer, const std::string &index,
                                 std::string_view elementType, std::string_view expectedIrType, const TokenPtr &token) {
  ILGenContext &context = currentILGenContext();
  const std::string storage = primitiveStorageIrType(elementType);
  const std::string address = context.newTemporary();
  const std::string loaded = context.newTemporary();
  context.emit(address + " = getelementptr " + storage + ", " + storage + "* " + typedPointer + ", i64 " + index);
  context.emit(loaded + " = load " + storage + ", " + storage + "* " + address);
  if (expectedIrType == storage) return makeILValue(storage, loaded);
  if (expectedIrType == "i1") {
    if (storage != "i8") ncd::raiseConversionError(token, "Boolean primitive storage mismatch");
    const std::string result = context.newTemporary();
    // A comparison is used because a trunc to i1 would look at the lowest bit alone and read a
    // byte of 2 as false.
    context.emit(result + " = icmp ne i8 " + loaded + ", 0");
    return makeILValue("i1", result);
  }
  if (expectedIrType == "i64") {
    if (storage != "i8" && storage != "i16" && storage != "i32") {
      ncd::raiseConversionError(token, "Integer primitive storage mismatch");
    }
    const std::string result = context.newTemporary();
    // The element type settles how the stored bits are read: the byte 0xFF gives 255 when
    // zero-extended and -1 when sign-extended.
    context.emit(result + (isZeroExtendedStorageType(elementType) ? " = zext " : " = sext ") + storage + " " + loaded +
                 " to i64");
    return makeILValue("i64", result);
  }
  if (expectedIrType == "double") {
    if (storage != "float") ncd::raiseConversionError(token, "Floating primitive storage mismatch");
    const std::string result = context.newTemporary();
    context.emit(result + " = fpext float " + loaded + " to double");
    return makeILValue("double", result);
  }
  ncd::raiseConversionError(token, "Unsupported primitive storage load");
}

// The counterpart of emitPrimitiveStorageLoad, with the same demands on index and pointer.
// Integers are narrowed without a range check, so a caller that must refuse 300 for a byte has to
// check before the store.
void emitPrimitiveStorageStore(const std::string &typedPointer, const std::string &index,
                               std::string_view elementType, const ILValue &value, const TokenPtr &token) {
  ILGenContext &context = currentILGenContext();
  const std::string storage = primitiveStorageIrType(elementType);
  std::string stored;
  if (storage == "i8" && value.type == "i1") {
    stored = context.newTemporary();
    context.emit(stored + " = zext i1 " + value.value + " to i8");
  } else if ((storage == "i8" || storage == "i16" || storage == "i32") && value.type == "i64") {
    stored = context.newTemporary();
    context.emit(stored + " = trunc i64 " + value.value + " to " + storage);
  } else if ((storage == "i64" && value.type == "i64") || (storage == "double" && value.type == "double")) {
    stored = value.value;
  } else if (storage == "float" && value.type == "double") {
    stored = context.newTemporary();
    context.emit(stored + " = fptrunc double " + value.value + " to float");
  } else {
    ncd::raiseConversionError(token, "Primitive storage store type mismatch");
  }
  const std::string address = context.newTemporary();
  context.emit(address + " = getelementptr " + storage + ", " + storage + "* " + typedPointer + ", i64 " + index);
  context.emit("store " + storage + " " + stored + ", " + storage + "* " + address);
}

// ---- Run-time range checks -------------------------------------------------------------------------------

std::string emitConditionAnd(ILGenContext &context, const std::string &a, const std::string &b) {
  // An empty name stands for a test that is not needed. Two empty names give an empty one, which
  // emitIntegerConversionCheck takes to mean that no check is necessary.
  if (a.empty()) return b;
  if (b.empty()) return a;
  const std::string result = context.newTemporary();
  context.emit(result + " = and i1 " + a + ", " + b);
  return result;
}

// Ends the current block with its branch, so the caller has to open a new label before emitting
// more. For the type name Int the message reads "Invalid Int value".
void emitConversionFailure(ILGenContext &context, const TokenPtr &token, std::string_view typeName) {
  emitUpdateCurrentCallSite(context, token);
  const ILValue errorType = context.stringConstant("ValueException");
  const ILValue message = context.stringConstant("Invalid " + std::string(typeName) + " value");
  context.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + message.value + ")");
  context.emitBranchToErrorHandler();
}

// kind indexes the bounds table directly and must be 0 to 7, while typeName serves the error
// message alone.
ILValue emitFloatingIntegerConversionCheck(ILGenContext &context, const TokenPtr &token, std::string_view typeName,
                                           int kind, const ILValue &value) {
  // Both bounds; a NaN fails both ordered comparisons.
  const ncd::FloatingBounds &bounds = ncd::floatingBounds[kind];
  std::string low;
  RangeCheckComparison{low, context, value}.emitDoubleAtLeast(bounds.lowest);
  std::string high;
  RangeCheckComparison{high, context, value}.emitDoubleCompare(bounds.upperPredicate, bounds.upper);
  const std::string inRange = emitConditionAnd(context, low, high);
  // The failure block, then the converting block.
  const std::string ok = context.newLabel("floating_integer_conversion_ok");
  const std::string error = context.newLabel("floating_integer_conversion_error");
  context.emit("br i1 " + inRange + ", label %" + ok + ", label %" + error);
  context.emitLabel(error);
  emitConversionFailure(context, token, typeName);
  context.emitLabel(ok);
  // The converted value, already known to fit.
  const std::string result = context.newTemporary();
  // Kind 7 needs fptoui because values from 2^63 up do not fit a signed i64; the register then
  // holds the unsigned bits. The result is an i64 for each kind, and the fraction is cut off, so
  // 3.9 becomes 3.
  context.emit(result + (kind == 7 ? " = fptoui double " : " = fptosi double ") + value.value + " to i64");
  return makeILValue("i64", result);
}

// Tests an integer held in an i64 and returns the same register, neither truncated nor extended.
// sourceIsUnsigned says how to read it: all 64 bits set is -1 when signed, which fits kind 4, but
// 18446744073709551615 when unsigned, which does not.
ILValue emitIntegerConversionCheck(ILGenContext &context, const TokenPtr &token, std::string_view typeName, int kind,
                                   const ILValue &value, bool sourceIsUnsigned) {
  struct Bound {
    const char *predicate;
    const char *limit;
  };
  // Where the lowest value is 0, a single ule can serve a signed source for both ends: -1 read as
  // unsigned is 18446744073709551615, far above 255. A null predicate marks a side without a test,
  // since each signed i64 fits kind 6 and each unsigned one fits kind 7.
  struct Bounds {
    Bound signedLow, signedHigh, unsignedHigh;
  };
  // Per kind: the signed source's lower and upper test, the unsigned source's test.
  static constexpr Bounds table[] = {
      {{nullptr, nullptr}, {"ule", "255"}, {"ule", "255"}},
      {{"sge", "-128"}, {"sle", "127"}, {"ule", "127"}},
      {{"sge", "-32768"}, {"sle", "32767"}, {"ule", "32767"}},
      {{nullptr, nullptr}, {"ule", "65535"}, {"ule", "65535"}},
      {{"sge", "-2147483648"}, {"sle", "2147483647"}, {"ule", "2147483647"}},
      {{nullptr, nullptr}, {"ule", "4294967295"}, {"ule", "4294967295"}},
      {{nullptr, nullptr}, {nullptr, nullptr}, {"ule", "9223372036854775807"}},
      {{"sge", "0"}, {nullptr, nullptr}, {nullptr, nullptr}},
  };
  if (kind < 0 || kind > 7) return value;
  const auto compare = [&](const Bound &bound) -> std::string {
    if (bound.predicate == nullptr) return {};
    std::string result;
    RangeCheckComparison{result, context, value}.emitIntegerCompare(bound.predicate, bound.limit);
    return result;
  };
  std::string inRange;
  if (sourceIsUnsigned) {
    inRange = compare(table[kind].unsignedHigh);
  } else {
    const std::string low = compare(table[kind].signedLow);
    const std::string high = compare(table[kind].signedHigh);
    inRange = emitConditionAnd(context, low, high);
  }
  // With no test left, each possible source value fits, so no blocks are opened and the caller
  // stays in its current block.
  if (inRange.empty()) return value;
  const std::string ok = context.newLabel("integer_conversion_ok");
  const std::string error = context.newLabel("integer_conversion_error");
  context.emit("br i1 " + inRange + ", label %" + ok + ", label %" + error);
  // The error block is written first and the ok label last, so that the caller goes on emitting
  // where the value is known to fit.
  context.emitLabel(error);
  emitConversionFailure(context, token, typeName);
  context.emitLabel(ok);
  return value;
}

} // namespace zolv::compiler
