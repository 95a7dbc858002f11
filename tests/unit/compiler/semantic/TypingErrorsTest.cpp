// Every error of expression typing: its exact text, kind and position (line,
// column and the text of the token it is reported at).
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/context/ScopedVariableBinding.h"
#include "compiler/semantic/typing/CollectionLiteralTyping.h"
#include "tests/unit/compiler/semantic/TypingTestSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

// Provokes errors of expression typing and compares their message, kind and position. The first
// test parses a small program for each row and types its one probe expression; the second calls
// bindComprehensionVariable on a hand-built Context. In both, errorOf turns a thrown error into an
// optional, which is asserted to hold a value before its fields are read.
struct ErrorCase {
  std::string probe;  // one line of the probe's body
  std::string message;
  int kind;
  std::string where;  // near text @ line:column
};

constexpr int kSyntax = CompilerException::SyntaxErrorKind;
constexpr int kType = CompilerException::TypeErrorKind;

TEST(TypingErrorsTest, MessagesKindsAndPositions) {
  testing::ParserDoubles doubles = typingDoubles();
  // Shape has to be in the set before the doubles are handed to useTypingDoubles on the next line.
  doubles.loadableClasses.insert("Shape");
  useTypingDoubles(doubles);
  const std::string declarations =
      "abstract package interface Shape:\n"
      "    area() as Double\n"
      "final package class Plain:\n"
      "    size() as Int:\n"
      "        return 1\n";
  // Columns count from 1 and include the indentation: in g(a = 1, a = 2) the g is at 5 and the
  // second a at 14. A dotted name is one token, so p.size<Int> is reported at its head, whereas
  // after (p) the member is a token of its own at column 9.
  const std::vector<ErrorCase> cases = {
      {"(lambda (x as Int) as String: x)", "lambda return type must be String (not Int)", kType,
       "__zolv_lambda_expr__@8:6"},
      {"(lambda (x as Nope): x)", "Unknown type Nope", kType, "__zolv_lambda_expr__@8:6"},
      {"f(1)", "lambda f expects 2 argument(s), got 1", kType, "f@8:5"},
      {"f(1, 2)", "argument 2 of lambda f must be a String (not a Int)", kType, "f@8:5"},
      {"(lambda (a as Int) as Int: a).invoke()", "callable expression expects 1 argument(s), got 0", kType,
       "invoke@8:35"},
      {"Shape()", "cannot instantiate interface Shape (is abstract)", kType, "Shape@8:5"},
      {"p.size<Int>()", "Unknown generic method Plain.size", kType, "p.size<Int>@8:5"},
      {"(p).size<Int>()", "Unknown generic method Plain.size", kType, "size<Int>@8:9"},
      {"9223372036854775808", "Integer literal is too large", kSyntax, "9223372036854775808@8:5"},
      {"g(a = 1, a = 2)", "Duplicate named argument 'a'", kSyntax, "a@8:14"},
      {"g(a = 1, 2)", "Positional arguments cannot follow named arguments", kSyntax, "2@8:14"},
      {"[n for n, m in xs]", "Destructuring requires a Map source or an iterable of Tuple values", kType, "n@8:12"},
  };
  for (const ErrorCase &c : cases) {
    const std::string source = declarations +
                               "def probe(p as Plain, xs as ArrayList<Int>):\n"
                               "    f = lambda (a as Int, b as String) as Int: a\n"
                               "    " + c.probe + "\n";
    ParsedProgram program = parseProgram(source);
    ASSERT_EQ(program.probes.size(), 1u) << c.probe;
    // Parsing is done outside errorOf, so the error caught here comes from typing and not from the
    // parser.
    const std::optional<ParseError> error = errorOf([&] { inferExpressionType(program.probes[0]); });
    ASSERT_TRUE(error.has_value()) << c.probe;
    EXPECT_EQ(error->message, c.message) << c.probe;
    EXPECT_EQ(error->kind, c.kind) << c.probe;
    EXPECT_EQ(error->where(), c.where) << c.probe;
  }
}

TEST(TypingErrorsTest, ReusedComprehensionVariables) {
  useTypingDoubles();
  auto context = std::make_shared<Context>(nullptr);
  context->declareVariable("total", "Int");
  context->declareVariable("fixed", "Int");
  context->markReadonlyVariable("fixed");
  context->declareVariable("loose", AutoTypedMarker);
  const auto bindings = [&](const char *name) {
    auto token = std::make_shared<ComprehensionBindingToken>(
        makeToken(nullptr, TokenTypes::IDENTIFIER, name, 4, 2),
        std::vector<TokenPtr>{makeToken(nullptr, TokenTypes::IDENTIFIER, name, 4, 2)});
    token->bindsExistingVariable = {true};
    return token;
  };
  const auto failure = [&](const char *name, const std::string &type) {
    return errorOf([&] { bindComprehensionVariable(context, bindings(name), 0, type); });
  };
  // The type matches here, so only the read-only mark can cause the failure; it is a syntax error,
  // while the mismatch below is a type error.
  std::optional<ParseError> error = failure("fixed", "Int");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "Cannot assign to read-only variable 'fixed'");
  EXPECT_EQ(error->kind, kSyntax);
  EXPECT_EQ(error->where(), "fixed@2:4");
  error = failure("total", "String");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "total must be a Int (not a String)");
  EXPECT_EQ(error->kind, kType);
  // A reused variable takes an assignable or unknown type, and an auto-typed
  // one takes any; nothing is declared for it.
  EXPECT_FALSE(failure("total", "Int").has_value());
  EXPECT_FALSE(failure("loose", "String").has_value());
  // A null guard means there is no declaration to undo when the comprehension ends.
  EXPECT_EQ(bindComprehensionVariable(context, bindings("total"), 0, "Int"), nullptr);
  // A new variable is declared while its guard lives.
  {
    // A plain identifier token carries no reuse flags, so the name is declared. The declaration
    // belongs to the guard and goes away with it at the end of the block, which the check after
    // the block relies on.
    auto guard = bindComprehensionVariable(context, makeToken(nullptr, TokenTypes::IDENTIFIER, "fresh", 1, 1), 0, "Long");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(context->variableType("fresh"), "Long");
  }
  EXPECT_FALSE(context->isVariableDeclared("fresh"));
}

}  // namespace
}  // namespace zolv::compiler::test
