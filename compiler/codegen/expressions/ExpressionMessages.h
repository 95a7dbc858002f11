// Fixed diagnostic texts of expression support and literal decoding, shared
// by the code that throws them and the tests that read them.
#pragma once

namespace zolv::compiler {

// Some entries are whole messages, others are pieces of one. A leading or trailing blank marks the
// side where another text is joined on, so these blanks belong to the wording and must stay.
struct ExpressionMessages {
  // Integer literals.
  static constexpr const char *invalidIntegerLiteral = "Invalid integer literal";
  static constexpr const char *integerLiteralTooLarge = "Integer literal is too large";
  static constexpr const char *unsignedLiteralNegative = "Unsigned integer literal cannot be negative";
  static constexpr const char *integerLiteralExpected = "Integer literal expected here";
  static constexpr const char *integerTokenRequired = "TokenTypes::INT_VALUE is required here";
  static constexpr const char *invalidImaginaryLiteral = "Invalid imaginary literal";
  static constexpr const char *invalidStodArgument = "invalid stod argument";
  static constexpr const char *stodOutOfRange = "stod argument out of range";

  // Char and CodeUnit literals.
  static constexpr const char *charLiteralExpected = "Char literal expected";
  static constexpr const char *invalidCharLiteral = "Invalid Char literal";
  // The subject for the pieces around it: followed by exactlyOneScalar it reads "Char literal must
  // contain exactly one Unicode scalar value".
  static constexpr const char *charLiteralLabel = "Char literal";
  // The name of the literal follows the blank, as in "Invalid UTF-8 in Char literal".
  static constexpr const char *invalidUtf8In = "Invalid UTF-8 in ";
  static constexpr const char *invalidScalarIn = "Invalid Unicode scalar value in ";
  static constexpr const char *exactlyOneScalar = " must contain exactly one Unicode scalar value";
  static constexpr const char *codeUnitLiteralExpected = "CodeUnit literal expected";
  static constexpr const char *invalidUtf8InCodeUnit = "Invalid UTF-8 in CodeUnit literal";
  static constexpr const char *exactlyOneCodeUnit = "CodeUnit literal must contain exactly one UTF-16 code unit";
  // A scalar value above U+FFFF takes two UTF-16 code units: U+1F600 is the pair D83D DE00, which
  // does not fit in one unit.
  static constexpr const char *codeUnitNeedsPair =
      "CodeUnit literal requires two UTF-16 code units; use a String or an explicit surrogate pair";
  static constexpr const char *codeUnitOutsideBmp =
      "CodeUnit literal is outside the Basic Multilingual Plane; use a Char literal delimited by apostrophes";

  // String literal decoding.
  static constexpr const char *trailingBackslash = "Trailing backslash in string literal";
  // + backslash + the character
  static constexpr const char *invalidEscapePrefix = "Invalid escape sequence ";
  static constexpr const char *invalidHexEscape = "Invalid hexadecimal escape";
  static constexpr const char *invalidUnicodeEscape = "Invalid unicode escape";
  // High surrogates run from D800 to DBFF, low ones from DC00 to DFFF. Only a high one directly
  // followed by a low one forms a scalar value, so each half alone has its own message.
  static constexpr const char *highSurrogateAlone = "High UTF-16 surrogate must be followed by a low surrogate";
  static constexpr const char *loneLowSurrogate = "Low UTF-16 surrogate has no preceding high surrogate";
  // Unicode code points end at U+10FFFF.
  static constexpr const char *invalidCodePoint = "Invalid unicode code point";
  static constexpr const char *stringContainsNul = "String literal cannot contain U+0000";

  // Lambda bodies.
  static constexpr const char *superInLambda = "super cannot be used in a lambda body";
};

} // namespace zolv::compiler
