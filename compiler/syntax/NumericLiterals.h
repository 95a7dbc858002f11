// Numeric literal texts: digit sets of the base prefixes and the validators
// that every INT_VALUE and FLOAT_VALUE text passes before its token is made.
#pragma once

#include <string_view>

namespace zolv::compiler {

// The digit set in force while a number is scanned; only a lower-case base
// prefix ("0b", "0o", "0x") changes it.
enum class NumberBase : unsigned char { Decimal, Binary, Octal, Hexadecimal };

// Whether the byte belongs to the digit set of the base.
bool isDigitOf(NumberBase base, int byte);
// The base a prefix letter selects ('b', 'o', 'x'); Decimal for any other byte.
NumberBase baseOfPrefixLetter(int letter);

// Empty when the text is a valid integer literal, else the error message.
std::string_view validateIntegerLiteral(std::string_view text);
// Empty when the text is a valid floating-point literal, else the error message.
std::string_view validateFloatLiteral(std::string_view text);
// True for exactly "nan", "nanf", "inf" and "inff".
bool isNanOrInfWord(std::string_view text);

} // namespace zolv::compiler
