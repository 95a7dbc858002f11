/*
 * Reads numeric literal texts twice over: once to name the type a literal gets, once to compute
 * its value. Both paths meet in parseIntegerMagnitude, which takes a body without suffix and
 * reports failure through an error code; the callers that hold a token turn that code into a
 * CompilerException. Suffix rules depend on the base, because a final 'f' is a digit after "0x"
 * and a Float suffix elsewhere. Floating texts are first normalised and then converted by
 * std::from_chars, with failures as standard exceptions. No state is kept between calls.
 */
#include "compiler/codegen/expressions/NumericLiteralText.h"

#include "compiler/codegen/expressions/ExpressionMessages.h"
#include "compiler/base/CompilerException.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace zolv::compiler {

namespace numeric_literal_detail {

// The letter in either case.
bool isLetter(char c, char lower) { return c == lower || c == lower - 'a' + 'A'; }

// Literal errors are syntax errors unless the caller passes another kind, as parseIntegerLiteral
// does for an imaginary literal.
[[noreturn]] void raiseLiteral(const TokenPtr &token, const char *message,
                               std::int32_t kind = CompilerException::SyntaxErrorKind) {
  throw CompilerException(token, message, kind);
}

} // namespace numeric_literal_detail

using numeric_literal_detail::isLetter;

// ---- Types of literal texts ---------------------------------------------------------------------

std::string numericLiteralTypeName(std::string_view text) {
  std::string_view digits = text;
  // The sign is skipped only to find the base prefix, so "-0x1f" counts as radix and its final 'f'
  // stays a digit.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  const bool radix = digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'b' || digits[1] == 'o');
  const char last = text.empty() ? '\0' : text.back();
  const char beforeLast = text.size() >= 2 ? text[text.size() - 2] : '\0';
  // Imaginary literals.
  if (!radix && text.size() >= 2 && isLetter(last, 'j') && isLetter(beforeLast, 'f')) return "zolv.math.Complex<Float>";
  // Reached by radix literals too: in "0x1fj" the 'f' is a digit, so the result is the Double
  // form.
  if (isLetter(last, 'j')) return "zolv.math.Complex<Double>";
  // The float suffix (a digit in a radix literal).
  if (!radix && isLetter(last, 'f')) return "Float";
  // Integer suffixes.
  if (endsWithUnsignedLongSuffix(text)) return "ULong";
  // The two-letter suffix has to be tested before these lines: "5lu" also ends in 'u' and "5ul" in
  // 'l', and either would get the wrong type here.
  if (isLetter(last, 'u')) return "UInt";
  if (isLetter(last, 'l')) return "Long";
  // By range.
  const IntegerLiteralParse parse = parseIntegerMagnitude(text);
  // There is no token to report at, so a malformed or overflowing body gets a type here, and the
  // error is raised when parseIntegerLiteral or checkUnsignedLiteralSign reads the value.
  if (parse.error != 0) return "Int";
  // The negative side reaches one further: "-2147483648" is Int while "2147483648" is Long.
  // Nothing above Long is rejected here; "9223372036854775808" is still named Long and fails in
  // parseIntegerLiteral.
  const std::uint64_t intLimit = parse.negative ? 2147483648ULL : 2147483647ULL;
  return parse.magnitude <= intLimit ? "Int" : "Long";
}

std::string floatingLiteralTypeName(std::string_view text) {
  if (text == "nanf" || text == "inff") return "Float";
  // Must precede the suffix tests, since the last letter of "inf" would otherwise read as a Float
  // suffix.
  if (text == "nan" || text == "inf") return "Double";
  const char last = text.empty() ? '\0' : text.back();
  if (text.size() >= 2 && isLetter(last, 'j') && isLetter(text[text.size() - 2], 'f')) return "zolv.math.Complex<Float>";
  if (isLetter(last, 'j')) return "zolv.math.Complex<Double>";
  if (isLetter(last, 'f')) return "Float";
  return "Double";
}

// ---- Integer bodies --------------------------------------------------------------------------------

IntegerLiteralParse parseIntegerMagnitude(std::string_view body) {
  // Starts with error 0 and magnitude 0. The magnitude is set only on success, while negative is
  // set as soon as a sign is seen, so it can be true together with an error.
  IntegerLiteralParse parse;
  // The sign.
  if (body.empty()) {
    parse.error = 22;
    return parse;
  }
  if (body.front() == '+' || body.front() == '-') {
    parse.negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // The base prefix (lower-case letters only).
  int base = 10;
  // std::from_chars does not accept a base prefix, so it is removed here; the digits after it may
  // be in either case.
  if (body.size() >= 2 && body[0] == '0' && (body[1] == 'b' || body[1] == 'o' || body[1] == 'x')) {
    base = body[1] == 'b' ? 2 : body[1] == 'o' ? 8 : 16;
    body.remove_prefix(2);
  }
  // Digits are required.
  if (body.empty()) {
    // Covers a lone sign and a bare prefix such as "0x".
    parse.error = 22;
    return parse;
  }
  // With separators: '_' only directly after a digit, never last.
  if (body.find('_') != std::string_view::npos) {
    // std::from_chars would stop at the first '_', so digits are accumulated by hand.
    // previousWasDigit starts false, which rejects "_1", "0x_1" and "1__0"; a text ending in '_'
    // is caught after the loop.
    std::uint64_t value = 0;
    bool previousWasDigit = false;
    for (char c : body) {
      if (c == '_') {
        if (!previousWasDigit) {
          parse.error = 22;
          return parse;
        }
        previousWasDigit = false;
        continue;
      }
      // 99 is above every base, so a character that is no digit fails the same test as a digit too
      // large for the base, such as '2' in binary.
      int digit = 99;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit >= base) {
        parse.error = 22;
        return parse;
      }
      const auto limit = std::numeric_limits<std::uint64_t>::max();
      // Tests for overflow before multiplying, as unsigned arithmetic would wrap silently. In base
      // 10, with value 1844674407370955161, digit 5 gives exactly the 64-bit maximum and passes;
      // digit 6 lowers the bound to 1844674407370955160 and yields 34.
      if (value > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
        parse.error = 34;
        return parse;
      }
      value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
      previousWasDigit = true;
    }
    if (!previousWasDigit) {
      parse.error = 22;
      return parse;
    }
    parse.magnitude = value;
    return parse;
  }
  // Without separators, as std::from_chars reads it.
  std::uint64_t value = 0;
  const char *end = body.data() + body.size();
  const auto [stop, status] = std::from_chars(body.data(), end, value, base);
  // On overflow std::from_chars still moves past all matching digits, so testing the stop position
  // first makes a stray character an invalid literal (22) even when the digits before it are too
  // large.
  if (stop == body.data()) {
    parse.error = 22;
  } else if (stop != end) {
    parse.error = 22;
  } else if (status == std::errc::result_out_of_range) {
    parse.error = 34;
  } else {
    parse.magnitude = value;
  }
  return parse;
}

bool endsWithUnsignedLongSuffix(std::string_view text) {
  if (text.size() < 2) return false;
  const char a = text[text.size() - 2];
  const char b = text.back();
  return (isLetter(a, 'u') && isLetter(b, 'l')) || (isLetter(a, 'l') && isLetter(b, 'u'));
}

std::string_view integerLiteralBody(std::string_view text) {
  // Both letters go at once; the single-letter rule below would leave the 'u' of "5ul" in the body
  // and make it invalid.
  if (endsWithUnsignedLongSuffix(text)) return text.substr(0, text.size() - 2);
  if (!text.empty() && (isLetter(text.back(), 'l') || isLetter(text.back(), 'u'))) {
    return text.substr(0, text.size() - 1);
  }
  return text;
}

std::string stripNumericLiteralSuffix(std::string_view text) { return std::string(integerLiteralBody(text)); }

// ---- Integer literals with their checks ------------------------------------------------------------

void raiseIntegerLiteralError(const TokenPtr &token, const IntegerLiteralParse &parse) {
  if (parse.error == 0) return;
  numeric_literal_detail::raiseLiteral(token, parse.error == 34 ? ExpressionMessages::integerLiteralTooLarge
                                                                : ExpressionMessages::invalidIntegerLiteral);
}

std::int64_t parseIntegerLiteral(const TokenPtr &token, std::string_view text) {
  // Imaginary literals are no integers.
  if (!text.empty() && isLetter(text.back(), 'j')) {
    numeric_literal_detail::raiseLiteral(token, ExpressionMessages::integerLiteralExpected,
                                         CompilerException::TypeErrorKind);
  }
  // The magnitude of the body.
  const IntegerLiteralParse parse = parseIntegerMagnitude(integerLiteralBody(text));
  raiseIntegerLiteralError(token, parse);
  // "ul"/"lu": the 64-bit pattern of a non-negative magnitude.
  if (endsWithUnsignedLongSuffix(text)) {
    if (parse.negative) numeric_literal_detail::raiseLiteral(token, ExpressionMessages::unsignedLiteralNegative);
    // Magnitudes above the Long maximum come back negative: "18446744073709551615ul" returns -1.
    // Callers must look at the suffix to know how to read the result.
    return static_cast<std::int64_t>(parse.magnitude);
  }
  // Everything else must fit the signed range.
  const std::uint64_t limit = parse.negative ? 9223372036854775808ULL : 9223372036854775807ULL;
  if (parse.magnitude > limit) numeric_literal_detail::raiseLiteral(token, ExpressionMessages::integerLiteralTooLarge);
  // Negation is done in unsigned arithmetic because 9223372036854775808 has no positive signed
  // counterpart; 0 minus that magnitude keeps the same bits, which convert to the lowest Long.
  return parse.negative ? static_cast<std::int64_t>(0 - parse.magnitude) : static_cast<std::int64_t>(parse.magnitude);
}

std::uint64_t checkUnsignedLiteralSign(const TokenPtr &token, std::string_view body) {
  const IntegerLiteralParse parse = parseIntegerMagnitude(body);
  // The sign is tested before the error code, so "-0" is rejected as well, and a malformed body
  // with a minus reports the sign.
  if (parse.negative) numeric_literal_detail::raiseLiteral(token, ExpressionMessages::unsignedLiteralNegative);
  raiseIntegerLiteralError(token, parse);
  return parse.magnitude;
}

bool integerLiteralFitsInType(const TokenPtr &token, std::string_view typeName) {
  // Only this test and an unknown type name give a quiet false; a malformed INT_VALUE text throws
  // from the parse below.
  if (!token || token->type != TokenTypes::INT_VALUE) return false;
  if (typeName.size() >= 5 && typeName.starts_with("zolv.")) typeName.remove_prefix(5);

  // The bounds of each integer type, as signed and as unsigned limits.
  struct Range {
    std::string_view name;
    std::int64_t lowest;
    std::int64_t highest;
  };
  // ULong has no row because its upper bound does not fit the signed field; it is answered
  // separately before the search.
  static constexpr Range ranges[] = {
      {"SByte", -128, 127},
      {"Byte", 0, 255},
      {"Short", -32768, 32767},
      {"UShort", 0, 65535},
      {"Int", -2147483648LL, 2147483647LL},
      {"UInt", 0, 4294967295LL},
      {"Long", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
  };
  // The value is read first, so a malformed literal is an error whatever the type.
  const bool unsignedLong = endsWithUnsignedLongSuffix(token->text);
  std::uint64_t unsignedValue = 0;
  std::int64_t signedValue = 0;
  if (unsignedLong) {
    unsignedValue = checkUnsignedLiteralSign(token, integerLiteralBody(token->text));
  } else {
    signedValue = parseIntegerLiteral(token, token->text);
  }
  // A value with the "ul" suffix has already passed the sign check, so it fits; any other literal
  // only has to be non-negative.
  if (typeName == "ULong") return unsignedLong || signedValue >= 0;
  for (const Range &range : ranges) {
    if (range.name != typeName) continue;
    // The lower bound needs no test for an unsigned value, and every highest is positive, so the
    // cast keeps it. "200ul" fits Byte (255) but not SByte (127).
    if (unsignedLong) return unsignedValue <= static_cast<std::uint64_t>(range.highest);
    return signedValue >= range.lowest && signedValue <= range.highest;
  }
  return false;
}

// ---- Floating literals -------------------------------------------------------------------------------

std::string normalizeFloatingLiteralText(std::string_view text) {
  if (text == "nanf") return "nan";
  if (text == "inff") return "inf";
  // Only the 'f' is dropped and the 'j' stays, so "1.5fj" becomes "1.5j".
  if (text.size() >= 2 && isLetter(text.back(), 'j') && isLetter(text[text.size() - 2], 'f')) {
    std::string normalized(text.substr(0, text.size() - 2));
    normalized.push_back(text.back());
    return normalized;
  }
  // The final 'f' of "inf" belongs to the word and must stay; "-inff" does not end in "inf", so it
  // loses its suffix and becomes "-inf".
  if (!text.empty() && isLetter(text.back(), 'f') && !text.ends_with("inf")) return std::string(text.substr(0, text.size() - 1));
  return std::string(text);
}

double floatingLiteralTextValue(std::string_view text) {
  std::string digits = normalizeFloatingLiteralText(text);
  std::erase(digits, '_');
  // std::from_chars reads in the C locale whatever the process locale is;
  // the sign and the "0x" prefix are taken here, as strtod takes them.
  const char *begin = digits.data();
  const char *end = begin + digits.size();
  bool negative = false;
  // std::from_chars takes no leading '+', and a sign ahead of "0x" would hide the prefix from the
  // test below.
  if (begin != end && (*begin == '+' || *begin == '-')) {
    negative = *begin == '-';
    ++begin;
  }
  std::chars_format format = std::chars_format::general;
  // A hexadecimal digit must follow the prefix; otherwise the text is read as decimal and "0xg"
  // yields the 0 before the 'x'.
  if (end - begin >= 3 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(begin[2])) != 0) {
    begin += 2;
    format = std::chars_format::hex;
  }
  double value = 0.0;
  // The stop position is not compared with the end, so trailing text is ignored: "1.5j" gives 1.5.
  const auto [stop, status] = std::from_chars(begin, end, value, format);
  if (stop == begin && status == std::errc::invalid_argument) {
    throw std::invalid_argument(ExpressionMessages::invalidStodArgument);
  }
  if (status == std::errc::result_out_of_range) throw std::out_of_range(ExpressionMessages::stodOutOfRange);
  return negative ? -value : value;
}

bool isImaginaryLiteralText(std::string_view text) { return !text.empty() && isLetter(text.back(), 'j'); }

double imaginaryLiteralValue(const TokenPtr &token, std::string_view text) {
  // The body without its 'j'.
  const std::string_view body = isImaginaryLiteralText(text) ? text.substr(0, text.size() - 1) : text;
  if (body.empty()) numeric_literal_detail::raiseLiteral(token, ExpressionMessages::invalidImaginaryLiteral);
  // Integer or floating body.
  std::string_view digits = body;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  // The radix test comes first because 'e' and 'f' are digits in hexadecimal: the body "0x1e" is
  // the integer 30, not a number with an exponent.
  const bool radix = digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'o' || digits[1] == 'b');
  const bool floating = !radix && (digits.find_first_of(".eE") != std::string_view::npos ||
                                   (!digits.empty() && isLetter(digits.back(), 'f')));
  // The value.
  if (floating) return floatingLiteralTextValue(body);
  // A ULong body is converted from its unsigned value; through parseIntegerLiteral,
  // "18446744073709551615ul" would arrive as -1.
  if (numericLiteralTypeName(body) == "ULong") {
    return static_cast<double>(checkUnsignedLiteralSign(token, integerLiteralBody(body)));
  }
  return static_cast<double>(parseIntegerLiteral(token, body));
}

std::string doubleToIRConstantText(double value) {
  // Every NaN maps to this one word, so its sign and payload are not kept.
  if (std::isnan(value)) return "0x7FF8000000000000";
  if (std::isinf(value)) return value > 0 ? "0x7FF0000000000000" : "0xFFF0000000000000";
  char buffer[64];
  // Seventeen digits after the point are enough to read back the same double; 1.0 becomes
  // "1.00000000000000000e+00". The longest result is 25 characters, so the buffer cannot run out,
  // and since std::to_chars writes no terminator the end comes from result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 17);
  return std::string(buffer, result.ptr);
}

} // namespace zolv::compiler
