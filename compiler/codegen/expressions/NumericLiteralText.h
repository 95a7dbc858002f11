// Numeric literal texts as the compiler reads them: the type a literal gets,
// the magnitude of an integer body, and the parse and range checks of integer
// literals. Pure functions of the text; errors are CompilerExceptions at the
// literal's token.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::compiler {

// The result of parsing an integer body: error 0 none, 22 invalid text, 34
// out of range (the values of EINVAL and ERANGE).
struct IntegerLiteralParse {
  std::uint64_t magnitude = 0;
  bool negative = false;
  int error = 0;
};

// The type of an INT_VALUE text (an optional leading sign included): Int or
// Long by range, the suffix types UInt, Long, ULong, Float, and the complex
// types of imaginary literals.
std::string numericLiteralTypeName(std::string_view text);
// The type of a FLOAT_VALUE text: Float, Double or a complex type.
std::string floatingLiteralTypeName(std::string_view text);

// The magnitude of an integer body: optional sign, lower-case base prefix,
// digits with '_' only between digits.
IntegerLiteralParse parseIntegerMagnitude(std::string_view body);
// The text without its integer suffix ("ul"/"lu" in any case, else one of
// "L", "U", "l", "u").
std::string_view integerLiteralBody(std::string_view text);
std::string stripNumericLiteralSuffix(std::string_view text);
// At least two characters ending in "ul" or "lu", any case.
bool endsWithUnsignedLongSuffix(std::string_view text);

// Error 34 throws "Integer literal is too large", any other non-zero error
// "Invalid integer literal"; error 0 returns.
void raiseIntegerLiteralError(const TokenPtr &token, const IntegerLiteralParse &parse);
// The signed 64-bit value of an integer literal text; a "ul"/"lu" literal
// comes back as its 64-bit pattern.
std::int64_t parseIntegerLiteral(const TokenPtr &token, std::string_view text);
// The unsigned value of a body whose suffix is already removed; a negative
// body is "Unsigned integer literal cannot be negative".
std::uint64_t checkUnsignedLiteralSign(const TokenPtr &token, std::string_view body);
// Whether an INT_VALUE token's value lies in the range of the integer type
// ("zolv." prefix allowed); false for any other token or type name.
bool integerLiteralFitsInType(const TokenPtr &token, std::string_view typeName);

// The text a floating literal converts from: "nanf"/"inff" read as "nan"/
// "inf", a Float suffix dropped (before a final 'j' too).
std::string normalizeFloatingLiteralText(std::string_view text);
// The double of a floating literal text: normalised, '_' removed, then the
// longest leading number (decimal, hexadecimal, "nan", "inf") in the C
// locale. std::invalid_argument "invalid stod argument" when nothing
// converts, std::out_of_range "stod argument out of range" on a range error.
double floatingLiteralTextValue(std::string_view text);
// Not empty and ending in 'j' or 'J'.
bool isImaginaryLiteralText(std::string_view text);
// The imaginary part of an imaginary literal text.
double imaginaryLiteralValue(const TokenPtr &token, std::string_view text);
// The IR text of a double constant: hexadecimal words for NaN and the
// infinities, "%.17e" for every finite value.
std::string doubleToIRConstantText(double value);

} // namespace zolv::compiler
