// Formatted-string literals (f"x = {x:8.3f}"): the split of the decoded text
// into literal and embedded-expression parts, the parse of a format
// specifier and its check against the value's type, and the lowering that
// formats every part and joins the texts with the runtime's concatenation.
//
// Embedded expressions are parsed by the syntax stage, which sits above code
// generation: every TreeGenerator installs its parser here when it is made;
// lowering an f-string without one is an internal error.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/ir/ILValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
class ExpressionNode;
class ValueExpressionNode;
class ILGenContext;

struct FormattedStringPart {
  bool isExpression = false;
  std::string text;        // the literal text, or the expression's source
  std::string formatSpec;  // the text after the separating colon
};

struct FormatSpecifier {
  std::int32_t width = 0;
  std::int32_t precision = -1;  // -1: none given
  bool zeroPad = false;
  char align = 0;  // '<', '>', '^' or 0
  char type = 0;   // presentation type or 0
};

// One embedded expression, parsed in a child of the literal's Context; the
// record keeps alive what the node refers to (text, tokenizer, parser).
struct ParsedFormattedExpression {
  std::shared_ptr<std::string> sourceText;
  std::shared_ptr<void> tokenizer;
  std::shared_ptr<void> parser;
  std::shared_ptr<ExpressionNode> expression;
};

using FormattedExpressionParser = ParsedFormattedExpression (*)(const std::shared_ptr<Context> &context,
                                                                const std::string &expressionText,
                                                                const TokenPtr &token);
// Installed by the syntax stage (FormattedExpressionSeam.cpp: nothing else,
// so the parser links no code generation); null until then.
void installFormattedExpressionParser(FormattedExpressionParser parser);
FormattedExpressionParser installedFormattedExpressionParser();

// The parts of a decoded f-string text, in source order (SyntaxErrors
// "Unterminated f-string expression", "Empty f-string expression",
// "Unmatched '}' in f-string").
std::vector<FormattedStringPart> splitFormattedStringLiteral(std::string_view text, const TokenPtr &token);
// Index of the "}" that closes the embedded expression starting at `start`
// (nested braces counted, quoted text skipped).
std::size_t rejectUnterminatedFString(std::string_view text, std::size_t start, const TokenPtr &token);
ParsedFormattedExpression parseFormattedStringExpression(const std::shared_ptr<Context> &context,
                                                         const std::string &expressionText, const TokenPtr &token);
FormatSpecifier parseFormatSpecifier(std::string_view specifier, const TokenPtr &token);
std::int32_t parseFormatSpecifierNumber(std::string_view digits, const TokenPtr &token, std::string_view specifier);
// TypeError "Format specifier 'c' is not valid for T" for a presentation
// type the value's language type (or, without one, its IR type) cannot take.
void validateFormatSpecifierForType(const FormatSpecifier &spec, std::string_view typeName, std::string_view irType,
                                    const TokenPtr &token);

// A formatted text padded to the specifier's width with Zolv_formatText, by
// its alignment or the default one ('<' left, '^' centre, else right); the
// value itself when the width is 0 or less.
ILValue emitFormatText(ILGenContext &context, const FormatSpecifier &spec, const ILValue &value,
                       char defaultAlignment);

// The literal's value: every part as text, joined left to right. Each
// embedded expression goes through the literal node's rewrites (when given)
// once parsed.
ILValue emitInterpolatedString(const std::shared_ptr<Context> &context, const TokenPtr &token, std::string_view text,
                               const ValueExpressionNode *literal = nullptr);
// Runs the literal node's rewrites (none without a node) on one parsed
// embedded expression.
void applyEmbeddedExpressionRewrites(const ValueExpressionNode *literal, const ParsedFormattedExpression &parsed);
// The conversion a specifier without a conversion letter gives a value of
// the language type (or, without one, of the IR type): 's' for a character
// and for any object, 'f' for a floating value, 'd' for an integer or a
// Boolean. The static type decides, not the value held.
char defaultFormatConversion(std::string_view typeName, std::string_view irType);
// One embedded value formatted by its specifier text.
ILValue emitFormattedPart(const ILValue &value, std::string_view typeName, std::string_view format,
                          const TokenPtr &token);

} // namespace zolv::compiler
