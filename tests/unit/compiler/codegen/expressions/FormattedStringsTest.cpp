// Formatted strings: the split into parts, the scan to an embedded
// expression's closing brace, the format specifier parser and the check of
// a presentation type against the value's type, with their errors; the
// padding of a formatted text.
#include "compiler/codegen/expressions/FormattedStrings.h"
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/StringConstantPool.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

// Drives the formatted-string helpers with tables of source text and compares what comes back with
// literal expectations. To make the comparisons plain text, describe renders a list of parts as
// one string and errorOf turns a thrown error into "kind: message", so a success and a failure are
// checked the same way. The tests follow the path of an f-string: split into parts, specifier
// parsed, presentation type checked against the value. The last test emits IR into a string stream
// and searches it for the padding call.
TokenPtr fstringToken() { return makeToken(nullptr, TokenTypes::STRING, "f\"...\"", 3, 2); }

// "kind: message" of the CompilerException the call throws, or "".
template <typename Call> std::string errorOf(Call call) {
  // Another exception type is not caught here and fails the test. Because the numeric kind is part
  // of the text, a row also fails when the message is right but the kind has changed.
  try {
    call();
  } catch (const CompilerException &error) {
    return std::to_string(error.kind()) + ": " + error.message();
  }
  return "";
}

std::string describe(const std::vector<FormattedStringPart> &parts) {
  std::string out;
  for (const FormattedStringPart &part : parts) {
    // Literal text comes out in apostrophes and an expression in braces, with a bar before its
    // specifier. An empty specifier leaves no trace: {x:} and {x} both print as {x}, which is why
    // the test below looks at formatSpec directly.
    out += part.isExpression ? "{" + part.text + (part.formatSpec.empty() ? "" : "|" + part.formatSpec) + "}"
                             : "'" + part.text + "'";
  }
  return out;
}

TEST(FormattedStringsTest, SplitIntoParts) {
  struct Case {
    std::string text;
    std::string parts;
  };
  // A colon starts the specifier only outside brackets and quotes, so m[1:2] and 'k:v' stay whole,
  // and after the first such colon the rest is taken as it stands: {t:%H:%M} gives t and %H:%M. A
  // closing brace inside quotes does not end the expression. Doubled braces are no escape: {{x}}
  // is one expression whose text is {x}, as a literal part would print in apostrophes.
  for (const Case &c : std::vector<Case>{
           {"abc", "'abc'"},
           {"", ""},
           {"{a}{b}", "{a}{b}"},
           {"x = {x:8.3f}!", "'x = '{x|8.3f}'!'"},
           {"{m[1:2]}", "{m[1:2]}"},
           {"{f(a, b:c)}", "{f(a, b:c)}"},
           {"{d['k:v']:>4}", "{d['k:v']|>4}"},
           {"{t:%H:%M}", "{t|%H:%M}"},
           {"{'}'}", "{'}'}"},
           {"{\"\"\"a}\"\"\"}", "{\"\"\"a}\"\"\"}"},
           {"{ {1: 2}[1] }", "{ {1: 2}[1] }"},
           {"{x:}", "{x}"},
           {"{{x}}", "{{x}}"},
       }) {
    EXPECT_EQ(describe(splitFormattedStringLiteral(c.text, fstringToken())), c.parts) << c.text;
  }
  // An expression followed by a bare colon keeps an empty specifier.
  const auto parts = splitFormattedStringLiteral("{x:}", fstringToken());
  // Asserted rather than expected, because the next check indexes parts[0] and must not run on an
  // empty vector.
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(parts[0].formatSpec.empty());

  struct ErrorCase {
    std::string text;
    std::string error;
  };
  // In {'} the brace belongs to a string that never closes, so the scan runs off the end and
  // reports an unterminated expression. In {x}} the first brace closes the expression and the
  // second is left over as unmatched. A specifier does not make up for a missing expression, as
  // {:5} shows.
  for (const ErrorCase &c : std::vector<ErrorCase>{
           {"a } b", "0: Unmatched '}' in f-string"},
           {"{x", "0: Unterminated f-string expression"},
           {"{'}", "0: Unterminated f-string expression"},
           {"{}", "0: Empty f-string expression"},
           {"{:5}", "0: Empty f-string expression"},
           {"{x}}", "0: Unmatched '}' in f-string"},
       }) {
    EXPECT_EQ(errorOf([&] { splitFormattedStringLiteral(c.text, fstringToken()); }), c.error) << c.text;
  }
  // The result is the index of the closing brace: in a{b}c}d the brace at 3 pairs with the one
  // opened at 1, so the scan goes on and stops at 5.
  EXPECT_EQ(rejectUnterminatedFString("a{b}c}d", 0, fstringToken()), 5u);
}

TEST(FormattedStringsTest, SpecifierParser) {
  // Absent fields have fixed values: width 0, precision -1 and a zero character for align and
  // type. Precision needs -1 because 0 would be a real request for no decimals.
  struct Case {
    std::string text;
    std::int32_t width, precision;
    bool zeroPad;
    char align, type;
  };
  // A leading 0 means zero padding only with a width behind it and no alignment in front: 08.3f
  // pads with zeros, <08 is plain width 8, and a lone 0 leaves the specifier empty. Blanks around
  // the specifier are ignored. The last row is the largest 32-bit width; one more is refused
  // below.
  for (const Case &c : std::vector<Case>{
           {"", 0, -1, false, 0, 0},
           {"   ", 0, -1, false, 0, 0},
           {"08.3f", 8, 3, true, 0, 'f'},
           {"<08", 8, -1, false, '<', 0},
           {"0", 0, -1, false, 0, 0},
           {"<", 0, -1, false, '<', 0},
           {"^.2", 0, 2, false, '^', 0},
           {" >10s ", 10, -1, false, '>', 's'},
           {"x", 0, -1, false, 0, 'x'},
           {".1%", 0, 1, false, 0, '%'},
           {"2147483647", 2147483647, -1, false, 0, 0},
       }) {
    const FormatSpecifier spec = parseFormatSpecifier(c.text, fstringToken());
    EXPECT_EQ(spec.width, c.width) << c.text;
    EXPECT_EQ(spec.precision, c.precision) << c.text;
    EXPECT_EQ(spec.zeroPad, c.zeroPad) << c.text;
    EXPECT_EQ(spec.align, c.align) << c.text;
    EXPECT_EQ(spec.type, c.type) << c.text;
  }
  struct ErrorCase {
    std::string text;
    std::string error;
  };
  // The messages quote the specifier as written, so ' 8.' keeps its leading blank although the
  // parser accepts blanks there. A missing precision digit has its own message and kind, apart
  // from the general refusal.
  for (const ErrorCase &c : std::vector<ErrorCase>{
           {"<0", "1: Invalid format specifier '<0'"},
           {"8.", "0: Format precision requires at least one digit in '8.'"},
           {"+d", "1: Invalid format specifier '+d'"},
           {",d", "1: Invalid format specifier ',d'"},
           {"8.2.1f", "1: Invalid format specifier '8.2.1f'"},
           {" 8.", "0: Format precision requires at least one digit in ' 8.'"},
           {"2147483648", "1: Invalid format specifier '2147483648'"},
       }) {
    EXPECT_EQ(errorOf([&] { parseFormatSpecifier(c.text, fstringToken()); }), c.error) << c.text;
  }
}

TEST(FormattedStringsTest, PresentationTypeAgainstTheValue) {
  // Only the presentation type is set; width, precision and alignment keep their defaults, so the
  // verdict depends on the type character and the two type names.
  const auto check = [](char type, std::string_view typeName, std::string_view irType) {
    FormatSpecifier spec;
    spec.type = type;
    return errorOf([&] { validateFormatSpecifierForType(spec, typeName, irType, fstringToken()); });
  };
  // The language type name decides, not the IR type: Char travels as i64, as Int does in the rows
  // below, and is still refused 'd'.
  EXPECT_EQ(check('d', "Char", "i64"), "1: Format specifier 'd' is not valid for Char");
  EXPECT_EQ(check('d', "String", "i8*"), "1: Format specifier 'd' is not valid for String");
  EXPECT_EQ(check('x', "Double", "double"), "1: Format specifier 'x' is not valid for Double");
  EXPECT_EQ(check('f', "Int", "i64"), "");
  EXPECT_EQ(check('f', "Boolean", "i1"), "");
  EXPECT_EQ(check('d', "zolv.Long", "i64"), "");
  EXPECT_EQ(check('s', "Object", "i8*"), "");
  EXPECT_EQ(check(0, "String", "i8*"), "");
  // With no language type name the IR type takes its place, for the verdict and for the name in
  // the message: double is reported as Double and i8* as Object.
  EXPECT_EQ(check('e', "", "double"), "");
  EXPECT_EQ(check('X', "", "double"), "1: Format specifier 'X' is not valid for Double");
  EXPECT_EQ(check('d', "", "i8*"), "1: Format specifier 'd' is not valid for Object");
  EXPECT_EQ(check('g', "### auto typed var ###", ""), "1: Format specifier 'g' is not valid for unknown");
}

} // namespace
} // namespace zolv::compiler

namespace zolv::compiler {
namespace {

TEST(FormattedStringsTest, FormatTextPadsByWidthAndAlignment) {
  struct Case {
    std::int32_t width;
    char align;
    char fallback;
    std::string line;  // empty: nothing written
  };
  // A width of zero or less writes no call and hands the value back. Otherwise the last argument
  // encodes the alignment: -1 for '<', 0 for '>' and 1 for '^'. The specifier's own alignment wins
  // over the fallback, which counts only when align is 0, as in the two rows of width 5.
  for (const Case &c : std::vector<Case>{{0, '^', '<', ""},
                                         {-3, 0, '<', ""},
                                         {8, '^', '<', "call i8* @Zolv_formatText(i8* %v, i64 8, i32 1)"},
                                         {8, '<', '>', "call i8* @Zolv_formatText(i8* %v, i64 8, i32 -1)"},
                                         {8, '>', '<', "call i8* @Zolv_formatText(i8* %v, i64 8, i32 0)"},
                                         {5, 0, '>', "call i8* @Zolv_formatText(i8* %v, i64 5, i32 0)"},
                                         {5, 0, '<', "call i8* @Zolv_formatText(i8* %v, i64 5, i32 -1)"}}) {
    std::ostringstream out;
    ILGenContext context(&out);
    // The pool is reached through a global accessor and outlives the context, so it is emptied to
    // keep one row's strings out of the next.
    currentStringConstantPool().clear();
    context.emitLabel("entry");
    // Measured after the label is written, so that the text compared below holds just what
    // emitFormatText adds and an empty result really means no instruction.
    const std::size_t before = out.str().size();
    FormatSpecifier spec;
    spec.width = c.width;
    spec.align = c.align;
    const ILValue result = emitFormatText(context, spec, makeILValue("i8*", "%v"), c.fallback);
    const std::string written = out.str().substr(before);
    if (c.line.empty()) {
      EXPECT_TRUE(written.empty()) << written;
      EXPECT_EQ(result.value, "%v");
    } else {
      EXPECT_NE(written.find(c.line), std::string::npos) << written;
    }
  }
}

} // namespace
} // namespace zolv::compiler
