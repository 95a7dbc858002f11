// The text natives that generated code calls by symbol name: characters and
// code units, string positions and search, text operations, number
// formatting, strict parsing and the natives of the primitive value classes.
// Each reports failure through the pending error and returns a neutral value;
// no C++ exception leaves one.
#pragma once

#include <cstdint>

extern "C" {
// Characters and code units.
std::int64_t Zolv_charToCodeUnit(std::int64_t value);
char *Zolv_charToString(std::int64_t value);
char *Zolv_codeUnitToString(std::int64_t value);
bool zolv_Char_isAlpha(std::int64_t value);
bool zolv_Char_isDigit(std::int64_t value);
bool zolv_Char_isAlnum(std::int64_t value);
std::int64_t zolv_Char_toInt(std::int64_t value);
std::int64_t zolv_Char_toLower(std::int64_t value);
std::int64_t zolv_Char_toUpper(std::int64_t value);
bool zolv_CodeUnit_isAlpha(std::int64_t value);
bool zolv_CodeUnit_isDigit(std::int64_t value);
bool zolv_CodeUnit_isAlnum(std::int64_t value);
std::int64_t zolv_CodeUnit_toLower(std::int64_t value);
std::int64_t zolv_CodeUnit_toUpper(std::int64_t value);

// Positions, slicing and search.
std::int64_t __zolv_propget_zolv_String_size(const char *text);
std::int64_t Zolv_charCode(const char *text);
std::int64_t Zolv_stringCharAt(const char *text, std::int64_t index);
char *Zolv_stringSetCharAt(const char *text, std::int64_t index, std::int64_t character);
char *zolv_String__slice(const char *text, std::int64_t start, std::int64_t stop, std::int64_t step, bool hasStart,
                         bool hasStop);
std::int64_t zolv_String_indexOf(const char *text, const char *needle, std::int64_t from);
std::int64_t zolv_String_lastIndexOf(const char *text, const char *needle, std::int64_t from);

// Text operations.
char *Zolv_stringConcat(const char *first, const char *second);
char *Zolv_stringRepeat(const char *text, std::int64_t count);
// text + piece for a String local that a loop only appends to. state[0] is
// the text's length in bytes and state[1] the size of its block while the
// block is the loop's own (made by an earlier call in the same run of the
// loop); state[1] is 0 otherwise, and the text, which others may hold, is
// copied into a new block with room to grow. Appends into the loop's own
// block write past the text's end; the result is that block, or a larger
// one once it is full. Null pieces and texts are empty.
char *Zolv_stringAppendOwned(char *text, const char *piece, std::uint64_t *state);
// StringBuilder and StringBuilderSync (StringBuilderNatives.cpp): append the
// text of a value (String(value)), the text as a new String kept in the
// builder's cache until the next append, the length in characters.
void zolv_StringBuilder__appendValue(void *builder, void *value);
char *zolv_StringBuilder__text(void *builder);
std::int64_t zolv_StringBuilder__length(void *builder);
// The append of a piece of `length` bytes and `codePoints` characters, known
// to the caller, when it fits the builder's own block: true when written;
// false, with nothing written and nothing raised, when the caller must call
// the builder's append instead. Called by compiled code that found the
// builder's append is the library's own.
bool Zolv_stringBuilderAppendInPlace(void *builder, const char *piece, std::int64_t length, std::int64_t codePoints);
// The same for a String value whose bytes and characters are counted here:
// false also for null and for any value that is no text (the builder's
// append gives those their text).
bool Zolv_stringBuilderAppendText(void *builder, const char *piece);
// The same for an Int boxed to be appended (its decimal text); false also
// for a value that is no such box.
bool Zolv_stringBuilderAppendInt(void *builder, void *box);
// The blocks of builders that compiled code may write a piece into itself,
// as the runtime would, while no language thread has started: the last two
// blocks appends found to be their builders' own (collector roots, so that
// each address stays that block's), or null. A block's header is laid out as
// compiler/base/BuilderBlockLayout.h says. Only the runtime writes them, and
// only while no language thread has started.
extern void *Zolv_stringBuilderTrustedBlocks[2];
bool Zolv_stringStartsWith(const char *text, const char *prefix);
bool Zolv_stringEndsWith(const char *text, const char *suffix);
bool zolv_String_contains(const char *text, const char *needle);
std::int64_t zolv_String_hash(const char *text);
char *zolv_String_replace(const char *text, const char *oldText, const char *newText);
char *zolv_String_replaceFirst(const char *text, const char *oldText, const char *newText);
char *zolv_String_replaceLast(const char *text, const char *oldText, const char *newText);
void *zolv_String_split(const char *text, const char *separator);
char *Zolv_stringToLower(const char *text);
char *Zolv_stringToUpper(const char *text);
char *Zolv_stringCapitalize(const char *text);
char *Zolv_stringTitle(const char *text);
char *Zolv_stringTrim(const char *text);
// The text without its leading (TrimStart) or trailing (TrimEnd) white space.
char *Zolv_stringTrimStart(const char *text);
char *Zolv_stringTrimEnd(const char *text);
char *Zolv_stringTrimTitle(const char *text);
char *Zolv_stringRemoveAccents(const char *text);
char *Zolv_stringRemoveSGR(const char *text);

// Number and value formatting.
char *Zolv_intToString(std::int64_t value);
// The join of a text and an Int's text, the number after the text, or
// before it when numberFirst is not 0: what joining the text with
// Zolv_intToString's result gives (a null text as the empty one), without
// that intermediate string.
char *Zolv_stringJoinInt(const char *text, std::int64_t number, std::int32_t numberFirst);
char *Zolv_ulongToString(std::int64_t value);
char *Zolv_doubleToString(double value);
char *Zolv_boolToString(bool value);
char *Zolv_formatDouble(double value, std::int64_t width, std::int64_t precision, std::int32_t zeroPad);
char *Zolv_formatDoubleEx(double value, std::int64_t width, std::int64_t precision, std::int32_t zeroPad,
                          std::int32_t conversion);
char *Zolv_formatInt(std::int64_t value, std::int64_t width, std::int32_t zeroPad);
char *Zolv_formatIntBase(std::int64_t value, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                         std::int32_t upperCase);
// Zolv_formatIntBase of the 64 bits read as an unsigned number (a ULong).
char *Zolv_formatUnsignedBase(std::int64_t bits, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                              std::int32_t upperCase);
char *Zolv_formatText(const char *text, std::int64_t width, std::int32_t alignment);

// Strict parsing and checked integer conversions.
std::int64_t Zolv_checkedIntegerFromSigned(std::int64_t value, std::int32_t code);
std::int64_t Zolv_checkedIntegerFromUnsigned(std::int64_t bits, std::int32_t code);
std::int64_t Zolv_checkedIntegerFromDouble(double value, std::int32_t code);
// The number of a value held as an object cast to a primitive type: a box's
// value (a Double cast to the integer type of `code` as that cast checks it),
// else a pending ClassCastException and 0.
std::int64_t Zolv_checkedUnbox_i64(const void *value, const char *typeName, std::int32_t code);
std::int64_t Zolv_unboxInteger_i64(const void *value, const char *typeName);
std::int64_t Zolv_castToInteger_i64(const void *value, const char *typeName, std::int32_t code);
double Zolv_checkedUnbox_double(const void *value, const char *typeName);
std::int32_t Zolv_checkedUnbox_i1(const void *value, const char *typeName);
// Int(o), Double(o) ... of a value held as an object: a text parsed strictly,
// a box's number range-checked for integer type `code` (0 Byte .. 7 ULong)
// or as Double (Float when `single`), else ClassCastException; 0 on failure.
std::int64_t Zolv_convertObjectToInteger(const void *value, std::int32_t code);
double Zolv_convertObjectToFloating(const void *value, std::int32_t single);
std::int64_t Zolv_parseByteStrict(const char *text);
std::int64_t Zolv_parseUShortStrict(const char *text);
std::int64_t Zolv_parseUIntStrict(const char *text);
std::int64_t Zolv_parseULongBits(const char *text);
std::int64_t Zolv_parseSByteStrict(const char *text);
std::int64_t Zolv_parseShortStrict(const char *text);
std::int64_t Zolv_parseIntStrict(const char *text);
std::int64_t Zolv_parseLongStrict(const char *text);
double Zolv_parseDoubleStrict(const char *text);
double Zolv_parseFloatStrict(const char *text);
std::int32_t Zolv_stringToBoolStrict(const char *text);
}

namespace zolv::runtime {

// Integer type codes of the checked conversions.
enum class IntegerTypeCode : std::int32_t { Byte, SByte, Short, UShort, Int, UInt, Long, ULong };

// "Byte" .. "ULong" for the codes 0..7, "integer" for any other.
const char *integerTypeName(std::int32_t code);
// ValueException "Invalid " + name + " value" ("value" stands for a null or empty name).
void raiseInvalidValue(const char *typeName);

// The double rounded to single precision and widened back; beyond the single
// range an infinity of its sign.
double roundToSingle(double value);

// The Double a whole number text stands for, as Double(text) reads it: false
// for an empty or partly read text and for a value that underflows to zero
// or overflows; a value in the subnormal range is read exactly.
bool parseDoubleText(const char *text, double &value);

// A converting cast of a boxed value (a primitive target, or a number,
// Boolean or character to String), as generated code converts a value of the
// static type `operandType` (empty: held as an Object): the boxed result (a
// text for String), or null with the cast's error pending.
void *convertHeldValueForCast(void *value, const char *operandType, const char *targetType);

// The thread's index cache forgets every entry of the text.
void forgetStringIndex(const char *text);

} // namespace zolv::runtime
