// Regular-expression literals: the split into pattern and flag bits with its
// errors, and the construction the literal lowers to.
#include "NodeTestSupport.h"

#include "compiler/codegen/expressions/RegexLiterals.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace zolv::compiler {
namespace {

using testing::tokenOf;

// Escapes stay in the pattern as written, so /a\/b/ yields a\/b. A closing slash must be
// unescaped: /a\\/ ends after an escaped backslash, but /a\/ never closes. Flag i sets bit 1 and
// repeating it changes nothing. An unknown letter is named in the message, while a digit or space
// gets the general one.
TEST(RegexLiteral, PatternAndFlags) {
  struct Case {
    const char *text;
    std::string pattern;  // or "error: " + message
    std::int64_t flags;
  };
  const Case cases[] = {
      {"//", "", 0},
      {"/a.c/", "a.c", 0},
      {"/a\\/b/", "a\\/b", 0},
      {"/a\\\\/", "a\\\\", 0},
      {"/x/i", "x", 1},
      {"/x/ii", "x", 1},
      {"/\\d+/i", "\\d+", 1},
      {"/x/ig", "error: Unsupported regex flag 'g'", 0},
      {"/x/g", "error: Unsupported regex flag 'g'", 0},
      {"/x/1", "error: Invalid regex flag", 0},
      {"/x/ ", "error: Invalid regex flag", 0},
      {"/x/i ", "error: Invalid regex flag", 0},
      {"/abc", "error: Invalid regex literal", 0},
      {"/a\\/", "error: Invalid regex literal", 0},
      {"/", "error: Invalid regex literal", 0},
      {"x/a/", "error: Invalid regex literal", 0},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.text);
    // A row that should fail but parses is still caught, because its "error: ..." text cannot
    // equal the returned pattern.
    try {
      const RegexLiteral literal = parseRegexLiteral(tokenOf(TokenTypes::REGEX, row.text));
      EXPECT_EQ(literal.pattern, row.pattern);
      EXPECT_EQ(literal.flags, row.flags);
    } catch (const CompilerException &error) {
      EXPECT_EQ("error: " + error.message(), row.pattern);
      EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
    }
  }
  // The token type is checked first: a string token gets its own message, not the one for a
  // malformed literal.
  try {
    (void)parseRegexLiteral(tokenOf(TokenTypes::STRING, "\"/x/\""));
    ADD_FAILURE() << "a string token was accepted";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Regex literal token expected");
  }
}

TEST(RegexLiteral, LowersToTheConstructorOfRegEx) {
  std::ostringstream out;
  ILGenContext context(&out);
  // generateILValue takes no context argument and finds the one set here. It is reset below
  // because the context is a local of this test.
  setCurrentILGenContext(&context);
  context.emitLabel("entry");
  ValueExpressionNode node(nullptr, tokenOf(TokenTypes::REGEX, "/h.llo/i"));
  const ILValue value = node.generateILValue();
  setCurrentILGenContext(nullptr);
  const std::string text = out.str();
  EXPECT_EQ(value.type, "i8*");
  // The value of the literal is the allocated object itself, so the same temporary must be the
  // target of the allocation and the first argument of the constructor.
  const std::string alloc = value.value + " = call i8* @Zolv_allocObject(i8* ";
  const std::string call = "call void @__zolv_ctor_zolv_regex_RegEx(i8* " + value.value + ", i8* ";
  ASSERT_NE(text.find(alloc), std::string::npos) << text;
  ASSERT_NE(text.find(call), std::string::npos) << text;
  // The constructor call uses the temporary, so the allocation that defines it has to come first.
  EXPECT_LT(text.find(alloc), text.find(call));
  // The flag bits are passed as the last argument, and i gives 1.
  EXPECT_NE(text.find(", i64 1)"), std::string::npos) << text;
}

} // namespace
} // namespace zolv::compiler
