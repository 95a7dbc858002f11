// Boxing, unboxing and numeric conversion: the boxes of primitive values
// (RuntimeObjects of the value's class with the value in the inline payload,
// or in a "_value" field for a box of another class), the shared boxes of the
// Ints -1024..4096 and of the two Booleans (process-wide root slots, filled
// once and never emptied), and the readers back to raw values.
#pragma once

#include <cstdint>
#include <string_view>

extern "C" {
void *Zolv_boxInt(std::int64_t value);
void *Zolv_boxBool(std::int32_t value);
void *Zolv_boxDouble(double value);
void *Zolv_boxIntegerAs(std::int64_t value, const char *typeName);
void *Zolv_boxFloatingAs(double value, const char *typeName);
}

namespace zolv::runtime {

// The type name is used exactly as given (no simple-name reduction).
void *boxIntegerAsType(std::string_view typeName, std::int64_t value);
void *boxFloatingAsType(std::string_view typeName, double value);
// A Float box for exactly "Float", else a Double box.
void *boxFloatingForType(std::string_view typeName, double value);
// The value wrapped to the width of the integer type and boxed.
void *boxWrappedInteger(std::string_view typeName, std::int64_t value);
// A Char (or CodeUnit, by the exact name) holding the code at the width the
// type is stored at, unsigned, without the scalar (code unit) check: a code
// computed by arithmetic, which fails only where it is shown or converted.
// Null when the box cannot be made.
void *boxCharacterCode(std::string_view typeName, std::int64_t code);

bool unboxBoolean(const void *value, bool &out);
bool unboxFloating(const void *value, double &out);
bool unboxInteger(const void *value, std::int64_t &out);

// Tests on the simple name (after the last '.' before the first '<').
bool isBooleanSimpleName(std::string_view typeName);
bool isFloatingSimpleName(std::string_view typeName);
bool isIntegerSimpleName(std::string_view typeName);
bool isIntegralOrCharSimpleName(std::string_view typeName);
// Whether an integer is a value of the integer type of this simple name
// (Long, ULong and any other name take every 64-bit word).
bool integerFitsSimpleType(std::string_view simpleName, std::int64_t value);

double roundToFloat(double value);

} // namespace zolv::runtime
