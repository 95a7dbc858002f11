/*
 * Checks the spelling of integer and float literals and answers with a message: an empty view
 * means the text is well formed, anything else describes the first fault found. No value is
 * computed, so range and overflow are not tested here. Both validators peel the text from the
 * outside, first the sign and then the suffixes, and scan the rest character by character. Nothing
 * is kept between calls, so the functions can be used in any order.
 */
#include "compiler/syntax/NumericLiterals.h"

#include "compiler/syntax/LexerMessages.h"

namespace zolv::compiler {

namespace {

bool isDecimalDigit(int byte) { return byte >= '0' && byte <= '9'; }

bool isUnsignedSuffix(char c) { return c == 'u' || c == 'U'; }
bool isLongSuffix(char c) { return c == 'l' || c == 'L'; }

} // namespace

bool isDigitOf(NumberBase base, int byte) {
  switch (base) {
  case NumberBase::Decimal:
    return isDecimalDigit(byte);
  case NumberBase::Binary:
    return byte == '0' || byte == '1';
  case NumberBase::Octal:
    return byte >= '0' && byte <= '7';
  case NumberBase::Hexadecimal:
    return isDecimalDigit(byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
  }
  return false;
}

// Only lower-case letters select a base; Decimal doubles as the answer for a letter that is no
// prefix.
NumberBase baseOfPrefixLetter(int letter) {
  switch (letter) {
  case 'b':
    return NumberBase::Binary;
  case 'o':
    return NumberBase::Octal;
  case 'x':
    return NumberBase::Hexadecimal;
  default:
    return NumberBase::Decimal;
  }
}

bool isNanOrInfWord(std::string_view text) {
  return text == "nan" || text == "nanf" || text == "inf" || text == "inff";
}

std::string_view validateIntegerLiteral(std::string_view text) {
  // One leading sign is set aside.
  std::string_view rest = text;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);

  // 2-3. An imaginary "j", else an unsigned/long suffix of one or two letters.
  if (!rest.empty() && (rest.back() == 'j' || rest.back() == 'J')) {
    // The suffixes can go before the base is known because j, u and l are not digits in any base,
    // hexadecimal included.
    rest.remove_suffix(1);
  } else if (rest.size() >= 2 && ((isUnsignedSuffix(rest[rest.size() - 2]) && isLongSuffix(rest.back())) ||
                                  (isLongSuffix(rest[rest.size() - 2]) && isUnsignedSuffix(rest.back())))) {
    // The pair must be one of each kind: "5uL" loses both letters, while "5ll" loses one and fails
    // on the other as an invalid digit.
    rest.remove_suffix(2);
  } else if (!rest.empty() && (isUnsignedSuffix(rest.back()) || isLongSuffix(rest.back()))) {
    rest.remove_suffix(1);
  }

  // Base prefix.
  NumberBase base = NumberBase::Decimal;
  bool hasPrefix = false;
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'b' || rest[1] == 'o' || rest[1] == 'x')) {
    base = baseOfPrefixLetter(rest[1]);
    hasPrefix = true;
  }

  // 5-7. Empty texts, bare prefixes and leading zeros.
  if (rest.empty()) return LexerMessages::integerNeedsDigit;
  const std::string_view digits = hasPrefix ? rest.substr(2) : rest;
  if (hasPrefix && digits.empty()) return LexerMessages::basePrefixNeedsDigit;
  // A lone "0" passes, "007" does not, and "0x00" is exempt through its prefix.
  if (!hasPrefix && rest.size() >= 2 && rest[0] == '0') return LexerMessages::leadingZeros;

  // Digits and separators.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c == '_') {
      // "1_000" passes; "1_", "1__0" and "0x_1" do not, the last because digits start after the
      // prefix.
      const bool between = i > 0 && i + 1 < digits.size() && isDigitOf(base, digits[i - 1]) &&
                           isDigitOf(base, digits[i + 1]);
      if (!between) return LexerMessages::separatorBetweenDigits;
      continue;
    }
    if (!isDigitOf(base, c)) return LexerMessages::invalidIntegerDigit;
  }
  return {};
}

std::string_view validateFloatLiteral(std::string_view text) {
  // 1-2. Sign, and the words nan and inf.
  std::string_view rest = text;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
  // Tested before the suffixes are cut, or "inf" would lose its f and fail as "in".
  if (isNanOrInfWord(rest)) return {};

  // 3-4. Empty texts and the "j" and "f" suffixes.
  if (rest.empty()) return LexerMessages::floatNeedsDigit;
  if (rest.back() == 'j' || rest.back() == 'J') {
    rest.remove_suffix(1);
    if (rest.empty()) return LexerMessages::floatNeedsDigit;
  }
  // Cut after the "j", so "1.5fj" is accepted and "1.5jf" is not.
  if (rest.back() == 'f' || rest.back() == 'F') {
    rest.remove_suffix(1);
    if (rest.empty()) return LexerMessages::floatNeedsDigit;
  }

  // Mantissa, decimal point and exponent.
  bool mantissaDigit = false;
  bool decimalPoint = false;
  bool exponent = false;
  bool exponentDigit = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    // Digits on either side of the point count for the mantissa, so both "5." and ".5" pass.
    if (isDecimalDigit(c)) {
      (exponent ? exponentDigit : mantissaDigit) = true;
    } else if (c == '_') {
      const bool between =
          i > 0 && i + 1 < rest.size() && isDecimalDigit(rest[i - 1]) && isDecimalDigit(rest[i + 1]);
      if (!between) return LexerMessages::separatorBetweenDigits;
    } else if (c == '.') {
      if (decimalPoint || exponent) return LexerMessages::floatTwoPoints;
      decimalPoint = true;
    } else if (c == 'e' || c == 'E') {
      if (exponent || !mantissaDigit) return LexerMessages::floatInvalidExponent;
      exponent = true;
      // Steps over the exponent's sign; a sign elsewhere is an invalid character.
      if (i + 1 < rest.size() && (rest[i + 1] == '+' || rest[i + 1] == '-')) ++i;
    } else {
      return LexerMessages::floatInvalidCharacter;
    }
  }

  // What must have been seen.
  if (!mantissaDigit) return LexerMessages::floatNeedsMantissa;
  // Catches "1e" and "1e+", where the scan ended without a digit after the exponent letter.
  if (exponent && !exponentDigit) return LexerMessages::exponentNeedsDigit;
  return {};
}

} // namespace zolv::compiler
