// Fixed diagnostic texts of expression support and literal decoding, shared
// by the code that throws them.
#pragma once

namespace zolv::compiler {

struct ExpressionMessages {
  static constexpr const char *invalidIntegerLiteral = "Invalid integer literal";
  static constexpr const char *integerLiteralTooLarge = "Integer literal is too large";
  static constexpr const char *unsignedLiteralNegative = "Unsigned integer literal cannot be negative";
  static constexpr const char *integerLiteralExpected = "Integer literal expected here";
  static constexpr const char *integerTokenRequired = "TokenTypes::INT_VALUE is required here";

  // String literal decoding.
  static constexpr const char *trailingBackslash = "Trailing backslash in string literal";
  // + backslash + the character
  static constexpr const char *invalidEscapePrefix = "Invalid escape sequence ";
  static constexpr const char *invalidHexEscape = "Invalid hexadecimal escape";
  static constexpr const char *invalidUnicodeEscape = "Invalid unicode escape";
  static constexpr const char *highSurrogateAlone = "High UTF-16 surrogate must be followed by a low surrogate";
  static constexpr const char *loneLowSurrogate = "Low UTF-16 surrogate has no preceding high surrogate";
  static constexpr const char *invalidCodePoint = "Invalid unicode code point";
  static constexpr const char *stringContainsNul = "String literal cannot contain U+0000";
};

} // namespace zolv::compiler
