// Value display and printing: the runtime's number formats (six significant
// digits for printing, the shortest exact digits for display), the display
// text of any value, `toString` with its fallback, escaping, the default text
// of an object, f-string fields of interpreted lambdas, the print and
// read-line natives, and the character edit of a StringBuilder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
char *Zolv_objectToString(const void *value);
char *zolv_Object_toString(const void *value);
void Zolv_printText(const char *text);
void Zolv_printObject(const void *value);
void Zolv_printInt(std::int64_t value);
void Zolv_printULong(std::int64_t value);
void Zolv_printDouble(double value);
// The value, then the end text unless writing the value left an error
// pending (a print's last value and its end text in one call); true when no
// error is pending at the end.
bool Zolv_printTextThen(const char *text, const char *end);
bool Zolv_printObjectThen(const void *value, const char *end);
bool Zolv_printIntThen(std::int64_t value, const char *end);
bool Zolv_printULongThen(std::int64_t value, const char *end);
bool Zolv_printDoubleThen(double value, const char *end);
char *Zolv_readLine();
void Zolv_stringBuilderSetCharAt(void *builder, std::int64_t index, std::int64_t character);
}

namespace zolv::runtime {

// Six significant digits as printf's "%g" writes them, ".0" appended to a
// finite value without ".", "e" or "E"; the non-finite texts below.
std::string formatDoubleText(double value);
// "inf", "-inf", "nan", and "-nan(ind)" for a NaN with the sign bit set.
std::string formatNonFiniteDouble(double value);
std::string formatDoubleForDisplay(double value);
std::string formatIntegerText(std::string_view typeName, std::int64_t value);
std::string escapeForDisplay(std::string_view text);
std::string defaultObjectText(const void *object, std::string_view typeText);
std::string textOfStringLike(const void *value);
std::string simpleTypeNameOfValue(const void *value);
std::string formatValueForDisplay(const void *value);
// Writes out what the calling thread's prints have left unwritten (the
// pieces of a print that an error ended), raising nothing; the thread's end
// and the end of a run do it too.
void flushPendingPrint();
// The text form of a value that is no collection, as a collection shows its
// elements: "null", quoted and escaped texts, Booleans, numbers, Type
// objects by name, String objects, and the default text of other objects.
std::string formatScalarElement(const void *value);

// KeyException "Key not found: " + the key as a collection shows it (a
// text quoted), its text shortened to 80 characters ("..." ending the
// first 77) so that a long key does not flood the message.
void raiseKeyNotFound(const void *key);

// An f-string field: a new runtime string, or null with the error message set.
char *applyFormatSpec(const void *formatSpec, const void *value, std::string &errorMessage);

} // namespace zolv::runtime
