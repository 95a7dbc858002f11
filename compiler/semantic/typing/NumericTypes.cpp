/*
 * Answers questions about numeric types from their names. A ranked table gives each numeric name a
 * width and signedness, and its row order alone decides promotion. Type texts are usually reduced
 * to a bare name before the table is searched, while the exact tests take the text as it stands.
 * Literal typing looks at the suffix first and decodes the value only when no suffix settles the
 * type. The element merge sits on top: it compares types through the Context and class loader,
 * then falls back on the complex and promotion rules, and finally on "Object".
 */
#include "compiler/semantic/typing/NumericTypes.h"

#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

#include <array>
#include <charconv>
#include <limits>

namespace zolv::compiler {

namespace numeric_detail {

struct NumericTypeRow {
  std::string_view name;
  int bits;  // 0 for the floating types
  bool isUnsigned;
};

// The ten numeric names, in promotion rank order (widest first).
constexpr std::array<NumericTypeRow, 10> kPromotionRanking = {{
    {"Double", 0, false},
    {"Float", 0, false},
    {"ULong", 64, true},
    {"Long", 64, false},
    {"UInt", 32, true},
    {"Int", 32, false},
    {"UShort", 16, true},
    {"Short", 16, false},
    {"Byte", 8, true},
    {"SByte", 8, false},
}};

// The pointer refers into the constant table, so it stays valid for the whole run and callers
// never free it. The match is exact and case-sensitive; null means the name is not numeric.
const NumericTypeRow *numericRow(std::string_view name) {
  for (const NumericTypeRow &row : kPromotionRanking) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is lower-cased, so the suffix must be passed in lower case. A text shorter than
// the suffix gives false before any index is computed.
bool endsWithLower(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (lowerAscii(text[text.size() - suffix.size() + i]) != suffix[i]) return false;
  }
  return true;
}

// The value of digits in a base as from_chars reads them (stopping at the
// first character that is no digit); false without a digit or on overflow.
bool readUnsignedDigits(std::string_view digits, int base, std::uint64_t &value) {
  const char *end = digits.data() + digits.size();
  // from_chars accepts neither a base prefix nor, for an unsigned target, a minus sign, so the
  // caller strips both first.
  const auto result = std::from_chars(digits.data(), end, value, base);
  return result.ec == std::errc();
}

std::string_view complexFloat() { return "zolv.math.Complex<Float>"; }
std::string_view complexDouble() { return "zolv.math.Complex<Double>"; }

}  // namespace numeric_detail


// The '<' cut must come before the search for the last '.', because generic arguments can hold
// dots of their own: "zolv.math.Complex<zolv.Float>" gives "Complex", not "Float>". An array
// suffix is kept, so "Int[]" stays "Int[]" and matches no numeric name.
std::string plainTypeName(std::string_view type) {
  // A generic instance name is cut before its marker.
  const std::size_t marker = type.find("__T_");
  if (marker != std::string_view::npos) {
    type = type.substr(0, marker);
    if (type.empty()) return {};
  }
  // Cut before the generic arguments.
  type = type.substr(0, type.find('<'));
  // The part after the last '.'.
  const std::size_t dot = type.rfind('.');
  return std::string(dot == std::string_view::npos ? type : type.substr(dot + 1));
}

// Unlike isNumericType, this accepts the bare name only: "Int" passes and "zolv.Int" does not.
bool isNumericTypeName(std::string_view type) { return numeric_detail::numericRow(type) != nullptr; }

bool isIntegralType(std::string_view type) { return isIntegralTypeName(plainTypeName(type)); }

bool isNumericType(std::string_view type) { return numeric_detail::numericRow(plainTypeName(type)) != nullptr; }

bool isUnsignedIntegralType(std::string_view type) {
  const numeric_detail::NumericTypeRow *row = numeric_detail::numericRow(plainTypeName(type));
  return row != nullptr && row->isUnsigned;
}

bool isComplexType(std::string_view type) { return plainTypeName(type) == "Complex"; }

// A result of 0 covers both the floating types and unknown names, so it cannot tell them apart.
// Qualified names must be reduced with plainTypeName first.
int integerTypeBitWidth(std::string_view type) {
  const numeric_detail::NumericTypeRow *row = numeric_detail::numericRow(type);
  return row == nullptr ? 0 : row->bits;
}

// Writes the value only on success; on false the caller's variable is left as it was.
bool tryParseIntegerLiteral(std::string_view text, std::int64_t &value) {
  // Drop the suffix.
  if (numeric_detail::endsWithLower(text, "ul") || numeric_detail::endsWithLower(text, "lu")) {
    // The two-letter suffixes are tested before the single letters. Otherwise "0b1ul" would lose
    // only its 'l', and the 'u' left behind would fail the binary digit check.
    text.remove_suffix(2);
  } else if (numeric_detail::endsWithLower(text, "u") || numeric_detail::endsWithLower(text, "l")) {
    text.remove_suffix(1);
  }
  // Drop the digit separators.
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    if (c != '_') digits += c;
  }
  // This is a view into the local digits string, so that string must stay alive and unchanged
  // while the prefix and sign are stripped.
  std::string_view rest = digits;
  const bool negative = !rest.empty() && rest.front() == '-';
  // The sign goes before the prefix test, so "-0x10" is still recognised as hexadecimal and gives
  // -16.
  if (negative) rest.remove_prefix(1);
  // The base from the prefix, written out by hand; a leading '0' is octal.
  int base = 10;
  if (rest.size() >= 2 && rest[0] == '0' && rest[1] == 'b') {
    base = 2;
    rest.remove_prefix(2);
    // A bare "0b" counts as zero. It has to return here, since reading digits from an empty text
    // fails, as it does for a bare "0o" or "0x".
    if (rest.empty()) {
      value = 0;
      return true;
    }
  } else if (rest.size() >= 2 && rest[0] == '0' && rest[1] == 'o') {
    base = 8;
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    base = 16;
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && rest[0] == '0') {
    // The leading '0' is left in place because it is a valid octal digit: "017" gives 15. A lone
    // "0" is too short for this branch and is read in base 10.
    base = 8;
  }
  std::uint64_t magnitude = 0;
  if (!numeric_detail::readUnsignedDigits(rest, base, magnitude)) return false;
  // Binary digits must all be digits of the base; the other bases stop at
  // the first character that is none.
  if (base == 2 && rest.find_first_not_of("01") != std::string_view::npos) return false;
  // A value outside the signed 64-bit range does not parse (binary literals
  // included: they no longer wrap).
  constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The negative range reaches one further than the positive one: 9223372036854775808 is accepted
  // only with a minus sign.
  if (magnitude > maxPositive + (negative ? 1 : 0)) return false;
  // The negation is done in unsigned arithmetic, where it wraps: 5 becomes 2^64 - 5, which
  // converts to -5. Negating after the conversion would overflow for a magnitude of 2^63.
  value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

std::string intLiteralType(std::string_view text) {
  // Suffixes, tested on the lower-cased text.
  if (numeric_detail::endsWithLower(text, "j")) return std::string(numeric_detail::complexDouble());
  // This must precede the single-letter tests, or "5lu" would be typed UInt and "5ul" Long.
  if (text.size() >= 2 && (numeric_detail::endsWithLower(text, "ul") || numeric_detail::endsWithLower(text, "lu"))) return "ULong";
  if (numeric_detail::endsWithLower(text, "u")) return "UInt";
  if (numeric_detail::endsWithLower(text, "l")) return "Long";
  // Int unless the value needs 64 bits.
  std::int64_t value = 0;
  // Without a suffix, 2147483647 stays Int and 2147483648 becomes Long. A text that does not parse
  // falls through to Int.
  if (tryParseIntegerLiteral(text, value) &&
      (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())) {
    return "Long";
  }
  return "Int";
}

// The decoder is called only for the error it throws; its result is dropped and the type comes
// from intLiteralType. Imaginary literals ending in 'j' skip that check.
std::string checkedIntLiteralType(const TokenPtr &token) {
  if (!token) return "Int";
  // The literal decoder of lowering reports a value that no 64-bit type
  // holds, so typing and lowering reject the same literals.
  if (!numeric_detail::endsWithLower(token->text, "j")) parseIntegerLiteral(token, token->text);
  return intLiteralType(token->text);
}

std::string floatLiteralType(std::string_view text) {
  if (text == "nanf" || text == "inff") return "Float";
  // This has to come before the suffix tests, because "inf" ends in 'f' and would otherwise be
  // typed Float.
  if (text == "nan" || text == "inf") return "Double";
  if (text.size() >= 2 && (text.back() == 'j' || text.back() == 'J') &&
      (text[text.size() - 2] == 'f' || text[text.size() - 2] == 'F')) {
    return std::string(numeric_detail::complexFloat());
  }
  if (text.empty()) return "Double";
  if (text.back() == 'j' || text.back() == 'J') return std::string(numeric_detail::complexDouble());
  if (text.back() == 'f' || text.back() == 'F') return "Float";
  return "Double";
}

// The first row that matches either side wins, so the higher rank decides: Int with Float gives
// Float, and Long with UInt gives Long. One numeric side is enough for a result, so callers that
// need two numbers test both beforehand.
std::string numericPromotion(std::string_view a, std::string_view b) {
  const std::string plainA = plainTypeName(a);
  const std::string plainB = plainTypeName(b);
  for (const numeric_detail::NumericTypeRow &row : numeric_detail::kPromotionRanking) {
    if (row.name == plainA || row.name == plainB) return std::string(row.name);
  }
  return {};
}

std::string integralBinaryResultType(std::string_view a, std::string_view b, bool isShift) {
  const std::string plainA = plainTypeName(a);
  const std::string plainB = plainTypeName(b);
  // A shift, or one type on both sides, keeps the left type.
  if (isShift || plainA == plainB) return plainA;
  // The wider width; unsigned when either side is.
  const int width = std::max(integerTypeBitWidth(plainA), integerTypeBitWidth(plainB));
  const bool isUnsigned = isUnsignedIntegralType(plainA) || isUnsignedIntegralType(plainB);
  switch (width) {
    case 64: return isUnsigned ? "ULong" : "Long";
    case 32: return isUnsigned ? "UInt" : "Int";
    case 16: return isUnsigned ? "UShort" : "Short";
    case 8: return isUnsigned ? "Byte" : "SByte";
    // Reached when neither side has an integral width, since the larger of the two is then 0.
    default: return {};
  }
}

std::string complexComponentType(std::string_view type) {
  if (!isComplexType(type)) return {};
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(type, base, arguments) && !arguments.empty() &&
      plainTypeName(arguments.front()) == "Float") {
    return "Float";
  }
  // Double is the default for a complex type whose first argument is not Float or is not given.
  return "Double";
}

std::string complexResultType(std::string_view a, std::string_view b) {
  const bool complexA = isComplexType(a);
  const bool complexB = isComplexType(b);
  // True when at least one side is complex and the other is complex or numeric. Two plain numbers
  // do not qualify, nor does a complex with a String.
  const bool applies = (complexA || (complexB && isNumericType(a))) && (complexB || isNumericType(b));
  if (!applies) return {};
  const std::string componentA = complexA ? complexComponentType(a) : plainTypeName(a);
  const std::string componentB = complexB ? complexComponentType(b) : plainTypeName(b);
  // Float survives only when both components are Float: Complex<Float> with Int has the components
  // Float and Int, so it widens to Complex<Double>.
  return std::string(componentA == "Float" && componentB == "Float" ? numeric_detail::complexFloat() : numeric_detail::complexDouble());
}

// Keeps the qualifier of the operand, so negating "zolv.UInt" gives "zolv.Int". UInt is tested
// before the table lookup, which would otherwise return it unchanged. Boolean becomes Int under
// either sign.
std::string unaryNumericResultType(const std::string &operand, bool negate) {
  if (operand.empty()) return {};
  const std::string_view cut = std::string_view(operand).substr(0, operand.find('<'));
  const std::size_t dot = cut.rfind('.');
  const std::string_view prefix = dot == std::string_view::npos ? std::string_view() : cut.substr(0, dot + 1);
  const std::string_view simple = dot == std::string_view::npos ? cut : cut.substr(dot + 1);
  if (simple == "UInt") return negate ? std::string(prefix) + "Int" : operand;
  if (simple == "Boolean") return std::string(prefix) + "Int";
  if (numeric_detail::numericRow(simple) != nullptr) return operand;
  return {};
}

std::string bitwiseNotResultType(const std::string &operand) {
  if (operand.empty()) return {};
  const std::string_view cut = std::string_view(operand).substr(0, operand.find('<'));
  const std::size_t dot = cut.rfind('.');
  return isIntegralTypeName(dot == std::string_view::npos ? cut : cut.substr(dot + 1)) ? operand : std::string();
}

std::string instantiatedTypeOr(const std::shared_ptr<Context> &context, const TokenPtr &token,
                               const std::string &type) {
  if (!context || type.empty()) return type;
  std::string instance = ClassLoader::instantiateTypeName(type, context, token);
  return instance.empty() ? type : instance;
}

// Equal texts succeed even without a context. In the later cases the common type is the instance
// of the first operand, not its text as written, and on false it is left untouched.
bool sameTypeAfterInstantiation(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &a,
                                const std::string &b, std::string &common) {
  // Equal texts.
  if (a == b) {
    common = a;
    return true;
  }
  // Nothing to compare with.
  if (!context || a.empty() || b.empty()) return false;
  // Equal instances.
  const std::string instanceA = instantiatedTypeOr(context, token, a);
  const std::string instanceB = instantiatedTypeOr(context, token, b);
  if (instanceA == instanceB) {
    common = instanceA;
    return true;
  }
  // Assignable both ways.
  if (context->isAssignable(instanceA, instanceB) && context->isAssignable(instanceB, instanceA)) {
    common = instanceA;
    return true;
  }
  return false;
}

// One step of a left fold, called once per element with the same accumulator. The Int, Double,
// String sequence goes Int, Double, Object.
void mergeElementType(std::string &accumulated, const std::string &next, const std::shared_ptr<Context> &context,
                      const TokenPtr &token, bool allowComplex) {
  // An unknown element changes nothing; the first known one starts the fold.
  if (next.empty()) return;
  if (accumulated.empty()) {
    accumulated = next;
    return;
  }
  // The same type.
  std::string common;
  // The result goes into a separate string because the accumulator is itself an input of the
  // comparison.
  if (sameTypeAfterInstantiation(context, token, accumulated, next, common)) {
    accumulated = common;
    return;
  }
  // Complex arithmetic types.
  if (allowComplex && (plainTypeName(accumulated) == "Complex" || plainTypeName(next) == "Complex")) {
    std::string complex = complexResultType(accumulated, next);
    // A complex type beside a non-numeric one, such as a String, has no common arithmetic type and
    // ends as "Object".
    accumulated = complex.empty() ? "Object" : complex;
    return;
  }
  // Two numbers promote.
  if (isNumericType(accumulated) && isNumericType(next)) {
    std::string promoted = numericPromotion(accumulated, next);
    accumulated = promoted.empty() ? "Object" : promoted;
    return;
  }
  // Anything else.
  accumulated = "Object";
}

}  // namespace zolv::compiler
