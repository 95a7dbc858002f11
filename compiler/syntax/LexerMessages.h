// Fixed message texts of the lexer and the token-run utilities, shared by the
// code that throws them and by the tests that expect them.
#pragma once

namespace zolv::compiler {

struct LexerMessages {
  // Character layer and scanner.
  static constexpr const char *tabInSource = "Tab characters are not allowed in Zolv source indentation; use spaces";
  static constexpr const char *unterminatedChar = "Unterminated Char literal";
  static constexpr const char *unterminatedCodeUnit = "Unterminated CodeUnit literal";
  static constexpr const char *unterminatedString = "Unterminated string literal";
  static constexpr const char *unterminatedBlockComment = "Unterminated block comment";
  static constexpr const char *stringPrefixQuote = "String prefixes can only precede double-quoted string literals";
  static constexpr const char *dollarReserved = "The '$' character is reserved for compiler-generated identifiers";
  static constexpr const char *bangOperator = "Operator '!' is not supported. Use keyword 'not'.";
  static constexpr const char *andAndOperator = "Operator '&&' is not supported. Use keyword 'and'.";
  static constexpr const char *orOrOperator = "Operator '||' is not supported. Use keyword 'or'.";
  // Followed by the byte and "'".
  static constexpr const char *unknownTokenPrefix = "Unknown token starts with '";
  // After a whole character above ASCII: what a name may hold.
  static constexpr const char *asciiNamesSuffix =
      "': names are made of ASCII letters, digits and '_', other characters stand only in strings and comments";
  // After "?": the conditional expression that stands for "a ?: b", "a?.b" and "c ? x : y".
  static constexpr const char *elvisSuffix =
      "': Zolv has no '?:' operator; the conditional expression 'a if a != null else b' gives a or, when it is null, b";
  static constexpr const char *safeCallSuffix =
      "': Zolv has no '?.' operator; the conditional expression 'a.b if a != null else null' reads b of a non-null a";
  static constexpr const char *questionSuffix =
      "': Zolv has no '?' operator; a conditional expression is written 'x if condition else y'";
  // After a byte shown as \xHH that begins no UTF-8 character.
  static constexpr const char *notUtf8Suffix = "': the source is not UTF-8 text here";
  static constexpr const char *emptyPathSegment = "Qualified identifiers cannot contain empty path segments";
  // A name that ends with its ".": the member or path segment after it is missing.
  static constexpr const char *nameAfterDot = "Expected a name after '.'";

  // Numeric literals: the scanner's own message and the validators'.
  static constexpr const char *separatorInLastPosition =
      "digit group separator character cannot be placed in last position";
  static constexpr const char *integerNeedsDigit = "integer literal requires at least one digit";
  static constexpr const char *basePrefixNeedsDigit = "numeric base prefix must be followed by a digit";
  static constexpr const char *leadingZeros = "decimal integer literals cannot contain leading zeros";
  static constexpr const char *separatorBetweenDigits = "digit group separator must occur between two digits";
  static constexpr const char *invalidIntegerDigit = "invalid digit in integer literal";
  static constexpr const char *floatNeedsDigit = "floating-point literal requires at least one digit";
  static constexpr const char *floatTwoPoints = "floating-point literal contains more than one decimal point";
  static constexpr const char *floatInvalidExponent = "floating-point literal contains an invalid exponent";
  static constexpr const char *floatInvalidCharacter = "invalid character in floating-point literal";
  static constexpr const char *floatNeedsMantissa = "floating-point literal requires a mantissa digit";
  static constexpr const char *exponentNeedsDigit = "floating-point exponent requires at least one digit";

  // Token-run utilities.
  static constexpr const char *caseNeedsColon = "Expected ':' in match case";
  static constexpr const char *colonBeforeLineEnd = "Expected ':' before end of line";
};

} // namespace zolv::compiler
