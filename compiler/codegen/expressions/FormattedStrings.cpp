/*
 * Lowers an f-string to IR that builds its text at run time. The literal is split into text and
 * expression parts; each expression is parsed by the installed parser, rewritten where the literal
 * asks for it, lowered, and turned into an i8* string under its format specifier. The pieces are
 * then joined from left to right with Zolv_stringConcat. Specifiers are read and checked against
 * the value's type at compile time, so errors in them are raised at the literal's token. Parsed
 * expressions are kept for the whole process in a store guarded by a mutex.
 */
#include "compiler/codegen/expressions/FormattedStrings.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/FormattedStringFields.h"
#include "compiler/base/StartupState.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/StringConversion.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "compiler/context/TypeNameGrammar.h"

#include <cctype>
#include <mutex>

namespace zolv::compiler {

namespace formatted_strings_detail {

// Searched for a single letter, so the order has no effect. The letters that are neither 's' nor
// in kIntegerPresentations are the floating conversions.
constexpr std::string_view kPresentationTypes = "%EFGXbdefgosx";
// These letters need an integer or Boolean value; validateFormatSpecifierForType refuses them for
// Float and Double.
constexpr std::string_view kIntegerPresentations = "Xbdox";

[[noreturn]] void raiseSyntax(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::SyntaxErrorKind);
}

[[noreturn]] void raiseType(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

// The parsed embedded expressions of this process: their nodes' tokens point
// at the tokenizers and texts held here, and nodes may outlive the lowering
// of their literal (constant caches, diagnostics). Appended under the mutex;
// never shrinks.
struct ParsedExpressionKeeper {
  // Guards records only. The parser runs before the lock is taken.
  std::mutex lock;
  std::vector<ParsedFormattedExpression> records;
};

// A function-local static is initialised once even when several threads arrive together, so the
// mutex exists before its first use.
ParsedExpressionKeeper &parsedExpressionKeeper() {
  static ParsedExpressionKeeper keeper;
  return keeper;
}

// Compares simple names exactly. Char and CodeUnit are not among them, so a specifier such as 'd'
// or 'x' on a Char is a TypeError.
bool isIntegerTypeName(std::string_view name) {
  return name == "Byte" || name == "SByte" || name == "Short" || name == "UShort" || name == "Int" || name == "UInt" ||
         name == "Long" || name == "ULong";
}

// Names a type for an error message when the static type is not known. An IR type without an entry
// is shown as it is.
std::string shownTypeOfIr(std::string_view irType) {
  if (irType == "i64") return "Int";
  if (irType == "double") return "Double";
  if (irType == "i1") return "Boolean";
  if (irType == "i8*") return "Object";
  if (irType.empty()) return "unknown";
  return std::string(irType);
}

// The alignment code of Zolv_formatText: -1 left, 0 right, 1 centre.
int alignmentCode(char align) { return align == '<' ? -1 : align == '^' ? 1 : 0; }

// The call text starts at the callee, with its arguments, and the callee must return i8*, since
// that type is written here and given to the result.
ILValue emitStringCall(ILGenContext &context, const std::string &call) {
  const std::string result = context.newTemporary();
  context.emit(result + " = call i8* " + call);
  return makeILValue("i8*", result);
}

} // namespace formatted_strings_detail

namespace fsd = formatted_strings_detail;

// Value must be an i8* string. Without a positive width it is returned as it is and no call is
// emitted. An alignment in the specifier wins over the default: text with width 10 and no
// alignment sign is padded with code -1, as the text path passes '<'.
ILValue emitFormatText(ILGenContext &context, const FormatSpecifier &spec, const ILValue &value,
                       char defaultAlignment) {
  if (spec.width <= 0) return value;
  const std::string result = context.newTemporary();
  context.emit(result + " = call i8* @Zolv_formatText(i8* " + value.value + ", i64 " + std::to_string(spec.width) +
               ", i32 " + std::to_string(fsd::alignmentCode(spec.align != 0 ? spec.align : defaultAlignment)) + ")");
  return makeILValue("i8*", result);
}

// start is the index just after the opening brace. The returned index of the closing brace counts
// from the beginning of the whole text, not from start.
std::size_t rejectUnterminatedFString(std::string_view text, std::size_t start, const TokenPtr &token) {
  const std::size_t close = formatted_string_fields::fieldBounds(text, start).close;
  if (close == std::string_view::npos) fsd::raiseSyntax(token, "Unterminated f-string expression");
  return close;
}

// For a{x:>5}b the parts are the text "a", the expression "x" with the specifier ">5", and the
// text "b". The order of the parts is the order of the source, on which the joining relies.
std::vector<FormattedStringPart> splitFormattedStringLiteral(std::string_view text, const TokenPtr &token) {
  std::vector<FormattedStringPart> parts;
  std::string literal;
  // Empty text adds no part, so two adjacent fields give just two parts. The clear() is needed
  // because a moved-from string has an unspecified content.
  const auto flushLiteral = [&] {
    if (literal.empty()) return;
    parts.push_back({false, std::move(literal), {}});
    literal.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Closing braces of fields are skipped below, so one seen here belongs to no field.
    if (c == '}') fsd::raiseSyntax(token, "Unmatched '}' in f-string");
    if (c != '{') {
      literal += c;
      continue;
    }
    flushLiteral();
    const std::size_t close = rejectUnterminatedFString(text, i + 1, token);
    const std::string_view embedded = text.substr(i + 1, close - i - 1);
    if (embedded.empty()) fsd::raiseSyntax(token, "Empty f-string expression");
    // The first top-level colon outside quotes separates the specifier.
    const std::size_t bound = formatted_string_fields::fieldBounds(text, i + 1).colon;
    // fieldBounds counts from the start of text, embedded from i + 1. In a{x:>5}b the colon is at
    // 3 and the field starts at 2, which gives 1.
    const std::size_t colon = bound == std::string_view::npos ? std::string_view::npos : bound - (i + 1);
    FormattedStringPart part{true, std::string(embedded), {}};
    if (colon != std::string_view::npos) {
      part.text = std::string(embedded.substr(0, colon));
      part.formatSpec = std::string(embedded.substr(colon + 1));
      // Catches a field such as {:5}, which is not empty as a whole but has no expression before
      // the colon.
      if (part.text.empty()) fsd::raiseSyntax(token, "Empty f-string expression");
    }
    parts.push_back(std::move(part));
    // Continues at the closing brace; the loop's increment then steps past it.
    i = close;
  }
  flushLiteral();
  return parts;
}

// Needs a parser installed beforehand. The result is both stored and returned, and an expression
// the parser throws on leaves nothing in the store.
ParsedFormattedExpression parseFormattedStringExpression(const std::shared_ptr<Context> &context,
                                                         const std::string &expressionText, const TokenPtr &token) {
  const FormattedExpressionParser parser = installedFormattedExpressionParser();
  if (parser == nullptr) {
    throw CompilerException(token, "internal error: no parser of f-string expressions is installed",
                            CompilerException::SyntaxErrorKind);
  }
  ParsedFormattedExpression parsed = parser(context, expressionText, token);
  fsd::ParsedExpressionKeeper &keeper = fsd::parsedExpressionKeeper();
  std::lock_guard guard(keeper.lock);
  keeper.records.push_back(parsed);
  return parsed;
}

// Accepts digits alone, without a sign or blanks. The error quotes the whole specifier rather than
// the number, as that is what the source shows.
std::int32_t parseFormatSpecifierNumber(std::string_view digits, const TokenPtr &token, std::string_view specifier) {
  const auto invalid = [&] { fsd::raiseType(token, "Invalid format specifier '" + std::string(specifier) + "'"); };
  if (digits.empty()) invalid();
  std::int64_t value = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) invalid();
    // The limit is tested after each digit, so value never exceeds ten times INT32_MAX plus 9 and
    // cannot overflow 64 bits. 2147483647 is accepted, 2147483648 is not.
    value = value * 10 + (c - '0');
    // A number beyond 32 bits is no width or precision either.
    if (value > INT32_MAX) invalid();
  }
  return static_cast<std::int32_t>(value);
}

// Takes the specifier apart from both ends: the type letter at the back, the alignment at the
// front, then width and precision around the point. "08.3f" gives type 'f', zero padding, width 8
// and precision 3. Fields the text does not mention keep their defaults.
FormatSpecifier parseFormatSpecifier(std::string_view specifier, const TokenPtr &token) {
  std::string_view rest = specifier;
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.remove_suffix(1);
  FormatSpecifier spec;
  if (rest.empty()) return spec;
  // The type goes first, so that what is left in the middle is digits and a point.
  if (fsd::kPresentationTypes.find(rest.back()) != std::string_view::npos) {
    spec.type = rest.back();
    rest.remove_suffix(1);
  }
  if (!rest.empty() && (rest.front() == '<' || rest.front() == '>' || rest.front() == '^')) {
    spec.align = rest.front();
    rest.remove_prefix(1);
  }
  if (rest.empty()) return spec;
  const std::size_t point = rest.find('.');
  // Without a point substr receives npos and takes all that is left. With a second point the rest
  // lands in the precision, where the number parser refuses it.
  std::string_view widthText = rest.substr(0, point);
  const std::string_view precisionText = point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
  if (point != std::string_view::npos && precisionText.empty()) {
    fsd::raiseSyntax(token, "Format precision requires at least one digit in '" + std::string(specifier) + "'");
  }
  // Zero padding needs a leading zero, a further character and no alignment sign: "05" pads to 5
  // with zeros, "0" is a plain width of 0, and "<05" is width 5 without zero padding.
  if (spec.align == 0 && widthText.size() >= 2 && widthText.front() == '0') {
    spec.zeroPad = true;
    widthText.remove_prefix(1);
  }
  if (!widthText.empty()) spec.width = parseFormatSpecifierNumber(widthText, token, specifier);
  if (!precisionText.empty()) spec.precision = parseFormatSpecifierNumber(precisionText, token, specifier);
  // Refuses an alignment with a zero width, such as "<0". A bare "<" has already returned above,
  // and "<.2f" passes because it has a point.
  if (point == std::string_view::npos && spec.align != 0 && spec.width == 0) {
    fsd::raiseType(token, "Invalid format specifier '" + std::string(specifier) + "'");
  }
  return spec;
}

// The static type decides when it is known; the IR type is consulted only for an empty name or the
// marker of an auto-typed variable. So 'f' suits an Int, 'x' does not suit a Double, and a Boolean
// takes every letter.
void validateFormatSpecifierForType(const FormatSpecifier &spec, std::string_view typeName, std::string_view irType,
                                    const TokenPtr &token) {
  if (spec.type == 0 || spec.type == 's') return;
  const bool integerType = fsd::kIntegerPresentations.find(spec.type) != std::string_view::npos;
  const std::string simple = typeName.empty() ? std::string() : simpleTypeName(std::string(typeName));
  const bool known = !simple.empty() && simple != autoTypedVariableMarker;
  bool suits = false;
  if (known) {
    suits = fsd::isIntegerTypeName(simple) || simple == "Boolean" ||
            (!integerType && (simple == "Float" || simple == "Double"));
  } else {
    suits = irType == "i64" || irType == "i1" || (!integerType && irType == "double");
  }
  if (suits) return;
  const std::string shown = known ? std::string(typeName) : fsd::shownTypeOfIr(irType);
  fsd::raiseType(token, std::string("Format specifier '") + spec.type + "' is not valid for " + shown);
}

// Char and CodeUnit are recognised by name before the IR type is looked at, so they print as text
// whatever IR type carries them.
char defaultFormatConversion(std::string_view typeName, std::string_view irType) {
  const std::string simple = typeName.empty() ? std::string() : simpleTypeName(std::string(typeName));
  if (simple == "CodeUnit" || simple == "Char") return 's';
  if (irType == "double") return 'f';
  if (irType == "i64" || irType == "i1") return 'd';
  return 's';
}

// Returns an i8* string. The specifier is checked before the value is converted, so an unsuitable
// one raises before any conversion is emitted. A format of blanks alone is not empty: it passes
// the plain-text exit and takes the default conversion of the type.
ILValue emitFormattedPart(const ILValue &value, std::string_view typeName, std::string_view format,
                          const TokenPtr &token) {
  ILGenContext &context = currentILGenContext();
  // The call site.
  if (token) emitUpdateCurrentCallSite(context, token);
  // The specifier and its check.
  const FormatSpecifier spec = parseFormatSpecifier(format, token);
  validateFormatSpecifierForType(spec, typeName, value.type, token);
  // No specifier: the plain text.
  if (format.empty()) return emitToStringConversion(context, value, typeName, token);
  // The conversion.
  const std::string simple = typeName.empty() ? std::string() : simpleTypeName(std::string(typeName));
  const char conversion = spec.type != 0 ? spec.type : defaultFormatConversion(typeName, value.type);
  // Text.
  if (conversion == 's') {
    const ILValue text = emitToStringConversion(context, value, typeName, token);
    return emitFormatText(context, spec, text, '<');
  }
  // Left and centre alignment: the number is written at its own width and
  // then padded as text, so the alignment shows.
  const bool padAsText = spec.align == '<' || spec.align == '^';
  // For "<6d" the number function gets width 0 and returns the bare digits; emitFormatText then
  // pads them to 6 with code -1. Passing the real width here would pad on the number's side first.
  const std::string width = std::to_string(padAsText ? 0 : spec.width);
  const std::string zeroPad = spec.zeroPad ? "1" : "0";
  ILValue number;
  if (conversion == 'd' || conversion == 'b' || conversion == 'o' || conversion == 'x' || conversion == 'X') {
    // Integers.
    const ILValue integer = value.type == "double" || value.type == "i1" ? emitConversionToInt64(value) : value;
    // With all 64 bits set a ULong is 18446744073709551615, where a signed reading would give -1.
    // Hence even 'd' goes through the function that takes a base.
    if (simple == "ULong" && value.type == "i64") {
      // The 64 bits of a ULong are an unsigned number.
      const int base = conversion == 'd' ? 10 : conversion == 'b' ? 2 : conversion == 'o' ? 8 : 16;
      number = fsd::emitStringCall(context, "@Zolv_formatUnsignedBase(i64 " + integer.value + ", i64 " + width +
                                                ", i32 " + zeroPad + ", i32 " + std::to_string(base) + ", i32 " +
                                                (conversion == 'X' ? "1" : "0") + ")");
    } else if (conversion == 'd') {
      number = fsd::emitStringCall(context, "@Zolv_formatInt(i64 " + integer.value + ", i64 " + width + ", i32 " +
                                                zeroPad + ")");
    } else {
      // Only 'b', 'o', 'x' and 'X' get here, so 16 covers both hexadecimal letters; the last
      // argument tells upper case from lower.
      const int base = conversion == 'b' ? 2 : conversion == 'o' ? 8 : 16;
      number = fsd::emitStringCall(context, "@Zolv_formatIntBase(i64 " + integer.value + ", i64 " + width + ", i32 " +
                                                zeroPad + ", i32 " + std::to_string(base) + ", i32 " +
                                                (conversion == 'X' ? "1" : "0") + ")");
    }
  } else {
    // Floating conversions.
    const ILValue real = value.type == "double" ? value : emitConversionToDouble(value, simple == "ULong" ? simple : "");
    // The conversion letter travels as its character code, 102 for 'f' and 37 for '%', so one
    // runtime function serves all floating conversions.
    number = fsd::emitStringCall(context, "@Zolv_formatDoubleEx(double " + real.value + ", i64 " + width + ", i64 " +
                                              std::to_string(spec.precision) + ", i32 " + zeroPad + ", i32 " +
                                              std::to_string(static_cast<int>(conversion)) + ")");
  }
  // The alignment.
  if (padAsText) return emitFormatText(context, spec, number, '>');
  return number;
}

// Must run after parsing and before the expression is lowered, as it changes the tree in place.
// Each rewrite of the literal is applied to every embedded expression it is called for. A null
// literal or an empty list leaves the tree and the caches alone.
void applyEmbeddedExpressionRewrites(const ValueExpressionNode *literal, const ParsedFormattedExpression &parsed) {
  if (literal == nullptr || literal->embeddedExpressionRewrites.empty() || !parsed.expression) return;
  for (const ValueExpressionNode::EmbeddedExpressionRewrite &rewrite : literal->embeddedExpressionRewrites) {
    rewrite(parsed.expression);
  }
  // Token texts changed: what was typed of the expression while it was
  // parsed no longer holds.
  clearThreadTypeQueryCaches();
}

// Folds the parts from the left: for a{x} the first concatenation joins the empty string and "a",
// the second joins that result and the text of x. An empty literal gives the empty constant with
// no call. Brace errors are raised by the split, before any IR of this literal exists.
ILValue emitInterpolatedString(const std::shared_ptr<Context> &context, const TokenPtr &token, std::string_view text,
                               const ValueExpressionNode *literal) {
  // Every part, before anything is written.
  const std::vector<FormattedStringPart> parts = splitFormattedStringLiteral(text, token);
  ILGenContext &generation = currentILGenContext();
  // The empty start.
  ILValue result = generation.stringConstant("");
  // Each part, joined on.
  for (const FormattedStringPart &part : parts) {
    ILValue piece;
    if (!part.isExpression) {
      piece = generation.stringConstant(part.text);
    } else {
      const ParsedFormattedExpression parsed = parseFormattedStringExpression(context, part.text, token);
      applyEmbeddedExpressionRewrites(literal, parsed);
      // Generated part by part, so the embedded expressions are evaluated in source order.
      const ILValue value = parsed.expression->generateILValue();
      // A void call yields no value that could be formatted or joined.
      if (value.type == "void") fsd::raiseType(token, "f-string expression evaluates to void");
      const std::string typeName = callArgumentTypeName(parsed.expression);
      // The type name "null" is passed on as unknown, so the specifier is checked against the IR
      // type instead of a type called null.
      piece = emitFormattedPart(value, typeName == "null" ? std::string() : typeName, part.formatSpec, token);
    }
    const std::string joined = generation.newTemporary();
    generation.emit(joined + " = call i8* @Zolv_stringConcat(i8* " + result.value + ", i8* " + piece.value + ")");
    result = makeILValue("i8*", joined);
  }
  return result;
}

} // namespace zolv::compiler
