// The expression token reader: postfix runs of calls, indexing, slices,
// casts, inline conditionals, signs, word operators, lambdas, operand forms
// and generic arguments after names, and the reader's errors.
#include "compiler/context/Context.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"
#include "tests/support/CpuGrowth.h"
#include "tests/unit/compiler/syntax/parser/ParserTestSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

using testing::ParserDoubles;
using testing::setParserDoubles;

class ExpressionReader : public ::testing::Test {
protected:
  void SetUp() override { setParserDoubles(ParserDoubles{}); }
};

TEST_F(ExpressionReader, PostfixRuns) {
  const RunCase cases[] = {
      // Calls by name and of values.
      {"f()", "f/0"},
      {"f(a, b)", "a b f/2"},
      {"f(a, b,)", "a b f/2"},
      {"f(a)(b)", "a f/1 b invoke/1 ."},
      {"f(g())", "g/0 f/1"},
      {"a.b.c(x)", "x a.b.c/1"},
      {"a . b . c", "a.b.c"},
      {"f(x).y", "x f/1 y ."},
      {"f(a,\n  b\n)", "a b f/2"},
      {"f(x: 1)", "x 1 : f/1"},
      // Indexing and slices.
      {"a[i]", "a i []/1"},
      {"a[i, j]", "a i j []/2"},
      {"a[1:2]", "a 1 2 __zolv_slice_expr__/3"},
      {"a[:]", "a __zolv_slice_missing_start__ __zolv_slice_missing_stop__ __zolv_slice_expr__/3"},
      {"a[::2]", "a __zolv_slice_missing_start__ __zolv_slice_missing_stop__ 2 __zolv_slice_expr__/4"},
      {"a[1:2:]", "a 1 2 __zolv_slice_missing_step__ __zolv_slice_expr__/4"},
      {"a[1::]", "a 1 __zolv_slice_missing_stop__ __zolv_slice_missing_step__ __zolv_slice_expr__/4"},
      // Precedence and associativity.
      {"a - b - c", "a b - c -"},
      {"a ** b ** c", "a b c ** **"},
      {"a = b += c", "a b c += ="},
      {"not not a", "a not not"},
      {"a < b == c", "a b < c =="},
      // Inline conditionals, word operators, signs, increments.
      {"x if c else y", "x c y ?:"},
      {"a if b else c if d else e", "a b c d e ?: ?:"},
      {"a not in b", "a b notin"},
      {"a is not T", "a T isnot"},
      {"a is List<Int>", "a __zolv_typeexpr__List<Int> is"},
      {"a is not Int[]", "a __zolv_typeexpr__Int[] isnot"},
      {"a is value", "a value is"},
      {"a and b or not c", "a b and c not or"},
      {"-x", "x u-"},
      {"a - -b", "a b u- -"},
      {"~a + +b", "a u~ b u+ +"},
      {"x++", "x ++:post"},
      {"++x", "x ++"},
      {"a + b++", "a b ++:post +"},
      // Casts bind to the operand just completed with its member accesses.
      {"a.b as T", "a.b __zolv_cast__T/1"},
      {"x + y as T", "x y __zolv_cast__T/1 +"},
      {"f(x).y as List<Int>[]", "x f/1 y . __zolv_cast__List<Int>[]/1"},
      // Names and keywords that are names here.
      {"this.x + super.y", "this.x super.y +"},
      {"value + match", "value match +"},
      {"query + 1", "query 1 +"},
      // The reader stops at ':' and at the stop token.
      {"x : y", "x"},
      {"x + 1 # comment", "x 1 +"},
  };
  for (const RunCase &c : cases) EXPECT_EQ(readRun(c.source), c.expected) << c.source;
}

TEST_F(ExpressionReader, OperandForms) {
  const RunCase cases[] = {
      // Lambdas.
      {"lambda x, y: x + y", "\"x\" \"y\" x y + __zolv_lambda_expr__/3"},
      {"lambda: 0", "0 __zolv_lambda_expr__/1"},
      {"lambda x: return x", "\"x\" x __zolv_lambda_expr__/2"},
      {"lambda x: pass", "\"x\" null __zolv_lambda_expr__/2"},
      {"f(lambda x: x, 1)", "\"x\" x __zolv_lambda_expr__/2 1 f/2"},
      {"lambda value: value", "\"value\" value __zolv_lambda_expr__/2"},
      {"lambda (x as Int, y) as Bool: x", "\"x\" \"y\" x __zolv_lambda_expr__/3"},
      {"lambda ( # c\n a,\n b ) : a", "\"a\" \"b\" a __zolv_lambda_expr__/3"},
      // Prefixed and plain collection literals.
      {"s:[1]", "1 __zolv_sync_list_literal__/1"},
      {"s:{1}", "1 __zolv_sync_set_literal__/1"},
      {"s:{1: 2}", "1 2 __zolv_sync_map_literal__/2"},
      {"fs:[1]", "1 __zolv_sync_fixed_array_literal__/1"},
      {"f:[1, 2]", "1 2 __zolv_fixed_array_literal__/2"},
      {"i:[1]", "1 __zolv_immutable_list_literal__/1"},
      {"ls:[1]", "1 __zolv_sync_linked_list_literal__/1"},
      {"l:[1]", "1 __zolv_linked_list_literal__/1"},
      {"t:{1: 2}", "1 2 __zolv_sorted_map_literal__/2"},
      {"ts:{1: 2}", "1 2 __zolv_sync_sorted_map_literal__/2"},
      {"t:{}", "__zolv_sorted_map_literal__/0"},
      {"i:[x for x in xs]", "xs bind[x] x __zolv_immutable_list_comprehension__/3"},
      {"f:{1}", "f"},
      {"[1, [2]]", "1 2 __zolv_list_literal__/1 __zolv_list_literal__/2"},
      // Parentheses in operand position.
      {"(Int) -> Int", "__zolv_typeexpr__(Int) -> Int"},
      {"(a)", "a"},
      {"(a, b)", "a b __zolv_tuple_literal__/2"},
      {"f((a, b))", "a b __zolv_tuple_literal__/2 f/1"},
      {"((a + b)) * c", "a b + c *"},
  };
  for (const RunCase &c : cases) EXPECT_EQ(readRun(c.source), c.expected) << c.source;
}

TEST_F(ExpressionReader, LambdaDeclaredTypes) {
  const RunCase cases[] = {
      {"lambda (x as Int, y) as Bool: x", "__zolv_lambda_expr__[Int,->Bool](\"x\", \"y\", x)"},
      {"lambda (m as Map<String, Int>): m", "__zolv_lambda_expr__[Map<String, Int>->](\"m\", m)"},
      {"lambda (m as Map<String, List<Int>>, n as Int): m",
       "__zolv_lambda_expr__[Map<String, List<Int>>,Int->](\"m\", \"n\", m)"},
      {"lambda (f as (Int) -> Int): f", "__zolv_lambda_expr__[(Int)->Int->](\"f\", f)"},
      {"lambda (): 1", "__zolv_lambda_expr__(1)"},
  };
  for (const RunCase &c : cases) EXPECT_EQ(parseTree(c.source), c.expected) << c.source;
  // Lambdas are checked once built.
  testing::clearDoubleEvents();
  parseTree("[lambda x: x, f(1)]");
  EXPECT_EQ(testing::doubleEvents(), (std::vector<std::string>{"binding __zolv_lambda_expr__"}));
}

TEST_F(ExpressionReader, TerminatorsAndLineContinuation) {
  auto readUntil = [](const char *source, TerminatorSet operators, TerminatorSet keywords) {
    auto parser = parserOver(source);
    TokenRun run;
    parser->readExpressionTokensUntil(run, operators, keywords);
    const TokenPtr next = parser->tokenizer->peekToken();
    return describeRun(run) + " | " + (next ? describeToken(*next) : std::string("<end>"));
  };
  EXPECT_EQ(readUntil(", a", {","}, {}), " | ,");
  EXPECT_EQ(readUntil("a + b, c", {","}, {}), "a b + | ,");
  EXPECT_EQ(readUntil("f(a, b), c", {","}, {}), "a b f/2 | ,");
  EXPECT_EQ(readUntil("x for y", {"]"}, {"for"}), "x | for");
  // A line end after an operator, or before a terminator, continues the read.
  EXPECT_EQ(readUntil("a +\n b]", {"]"}, {}), "a b + | ]");
  EXPECT_EQ(readUntil("a\n\n # note\n\n]", {"]"}, {}), "a | ]");
  EXPECT_EQ(readUntil("a\nb]", {"]"}, {}), "a | ");
  EXPECT_EQ(readUntil("a if c\n else b]", {"]"}, {}), "a c b ?: | ]");
  // Without terminators every line end ends it, also one after a sign,
  // which is then left without its operand.
  EXPECT_EQ(readUntil("a\n + b", {}, {}), "a | ");
  auto parser = parserOver("a +\n b");
  TokenRun run;
  EXPECT_THROW(parser->readExpressionTokensUntil(run, {}, {}), CompilerException);
  // The line variant never continues past a line end at depth 0.
  EXPECT_EQ(expressionError("a if c\n else b")->message, ParserMessages::inlineIfNeedsElse);
}

TEST_F(ExpressionReader, StopToken) {
  auto parser = parserOver("i = 1 to 10 step 2");
  TokenRun run;
  parser->readExpressionTokens(run, makeToken(nullptr, TokenTypes::KEYWORD, "to", 0, 0));
  EXPECT_EQ(describeRun(run), "i 1 =");
  EXPECT_EQ(parser->tokenizer->nextToken()->text, "to");
  parser->readExpressionTokens(run, makeToken(nullptr, TokenTypes::KEYWORD, "step", 0, 0));
  EXPECT_EQ(describeRun(run), "10");
  ASSERT_TRUE(parser->lastExpressionToken);
  EXPECT_EQ(parser->lastExpressionToken->text, "step");
}

TEST_F(ExpressionReader, GenericArgumentsAfterNames) {
  ParserDoubles doubles;
  doubles.loadableClasses = {"List", "Map"};
  setParserDoubles(doubles);
  const RunCase cases[] = {
      {"List<Int>()", "List<Int>/0"},
      {"Map<String, List<Int>>()", "Map<String,List<Int>>/0"},
      {"Int<T>", "Int<T>"},
      {"convert<Int>(x)", "x convert<Int>/1"},
      {"a < b and c > d", "a b < c d > and"},
      {"a < b > (c)", "c a<b>/1"},
      {"x[a < b:c]", "x a b < c __zolv_slice_expr__/3"},
      {"a << b", "a b <<"},
      {"Foo<Bar", "Foo Bar <"},
      {"Foo<Bar>", "Foo<Bar>"},
      {"type(ns.Box<Int>)", "ns.Box<Int> type/1"},
      {"ns.Box<Int>(1)", "1 ns.Box<Int>/1"},
      {"x is ns.Box<Int>", "x __zolv_typeexpr__ns.Box<Int> is"},
      {"f(a < b,\n c > (d))", "d a<b,c>/1 f/1"},
  };
  for (const RunCase &c : cases) EXPECT_EQ(readRun(c.source), c.expected) << c.source;
}

// The generic-argument scans stop at a line end outside brackets, at a
// keyword and at any token that cannot be part of a type.
TEST_F(ExpressionReader, GenericScansStopAtStatementBoundaries) {
  const RunCase cases[] = {
      {"MAX_N < n:\n    y = 1\nif x > 0:\n", "MAX_N n <"},
      {"flag = a < b\nif z > (w):\n", "flag a b < ="},
      {"Count < limit\nprint(x > (y))\n", "Count limit <"},
      {"a < b or c > (d)", "a b < c d > or"},
      {"Foo < 3 > (x)", "Foo 3 < x >"},
      {"a < b - c > (d)", "a b c - < d >"},
      {"x is Foo<a\nb > 1", "x Foo is a <"},
  };
  for (const RunCase &c : cases) EXPECT_EQ(readRun(c.source), c.expected) << c.source;
  // The statements after the line end are read as they stand.
  auto parser = parserOver("flag = a < b\nif z > (w):\n");
  TokenRun run;
  parser->readExpressionTokens(run, nullptr);
  EXPECT_EQ(parser->tokenizer->nextToken()->type, TokenTypes::LINE_RETURN);
  EXPECT_EQ(parser->tokenizer->nextToken()->text, "if");
}

TEST_F(ExpressionReader, UnclosedAngleBracketsCostLinearTime) {
  // One "<" per line that never closes: each scan ends at its line (a scan
  // to the end of the input would cost as many times the input as it has lines).
  const auto lines = [](int scale) { return 2500 * scale; };
  const auto readAll = [&](int scale) {
    std::string source;
    for (int i = 0; i < lines(scale); ++i) source += "a < Foo < b\n";
    auto parser = parserOver(source);
    TokenRun run;
    for (int i = 0; i < lines(scale); ++i) {
      parser->readExpressionTokens(run, nullptr);
      ASSERT_EQ(describeRun(run), "a Foo < b <");
      parser->tokenizer->nextToken();
    }
  };
  EXPECT_LT(zolv::testing::cpuGrowthFromOneToFour(readAll), zolv::testing::linearGrowthBound);
}

// A typed literal prefix counts only when written against its ':' and bracket.
TEST_F(ExpressionReader, LiteralPrefixNeedsAdjacentColonAndBracket) {
  const RunCase cases[] = {
      {"{i: [0]}", "i 0 __zolv_list_literal__/1 __zolv_map_literal__/2"},
      {"g(s: [1, 2])", "s 1 2 __zolv_list_literal__/2 : g/1"},
      {"{s: {1}}", "s 1 __zolv_set_literal__/1 __zolv_map_literal__/2"},
      {"{t :{1: 2}}", "t 1 2 __zolv_map_literal__/2 __zolv_map_literal__/2"},
      {"{i:[0]}", "0 __zolv_immutable_list_literal__/1 __zolv_set_literal__/1"},
  };
  for (const RunCase &c : cases) EXPECT_EQ(readRun(c.source), c.expected) << c.source;
}

TEST_F(ExpressionReader, Errors) {
  const ErrorCase cases[] = {
      // A bracket that the input leaves open stands where it opened.
      {"f(1", "'(' opened here is not closed", "(@1:2"},
      {"a[1", "'[' opened here is not closed", "[@1:2"},
      {"f(g(1), h(2)", "'(' opened here is not closed", "(@1:2"},
      {"f(g(1, h(2)", "'(' opened here is not closed", "(@1:4"},
      // A later line that begins at the bracket line's indentation with what
      // cannot continue the expression is the next statement.
      {"print(v.length()\nprint(2)", "'(' opened here is not closed", "(@1:6"},
      {"    print(v.length()\n    return 2", "'(' opened here is not closed", "(@1:10"},
      {"x[1\nprint(2)", "'[' opened here is not closed", "[@1:2"},
      {"a)", ParserMessages::mismatchedParentheses, ")@1:2"},
      {"x if c", ParserMessages::inlineIfNeedsElse, "?:if@1:3"},
      {"x else y", ParserMessages::inlineIfNeedsIf, "else@1:3"},
      {"a b", ParserMessages::expectedOperator, "b@1:3"},
      {"a 1", ParserMessages::expectedOperator, "1@1:3"},
      {"a . 1", ParserMessages::invalidMemberAccess, "1@1:5"},
      {"a . if", ParserMessages::invalidMemberAccess, "if@1:5"},
      {"x as 1", ParserMessages::castNeedsType, "1@1:6"},
      {"x as", ParserMessages::castNeedsType, "as@1:3"},
      {"x as List<Int", ParserMessages::unterminatedGenericClause, "Int@1:11"},
      {"@Foo", ParserMessages::invalidExpression, "Foo@1:1"},
      {"1 + def", ParserMessages::invalidExpression, "def@1:5"},
      // An operator that a closing bracket, a separator or the end follows
      // has no operand after it: the error names it as written, at itself.
      {"1 -", "Expected an expression after '-'", "-@1:3"},
      {"x +", "Expected an expression after '+'", "+@1:3"},
      {"a * b -", "Expected an expression after '-'", "-@1:7"},
      {"f(a) + -", "Expected an expression after '-'", "-@1:8"},
      {"print(1 +)", "Expected an expression after '+'", "+@1:9"},
      {"print(2 *)", "Expected an expression after '*'", "*@1:9"},
      {"f(1 ** , 2)", "Expected an expression after '**'", "**@1:5"},
      {"x[1 // ]", "Expected an expression after '//'", "//@1:5"},
      {"x[1 - : 2]", "Expected an expression after '-'", "-@1:5"},
      {"f(a and)", "Expected an expression after 'and'", "and@1:5"},
      {"f(a not in)", "Expected an expression after 'not in'", "not in@1:5"},
      {"f(not)", "Expected an expression after 'not'", "not@1:3"},
      {"f(1 if c else)", "Expected an expression after 'else'", "else@1:10"},
      {"a if b + else c", "Expected an expression after '+'", "+@1:8"},
      {"f(x = )", "Expected an expression after '='", "=@1:5"},
      {"f(a.b().)", "Expected an expression after '.'", ".@1:8"},
      {"ns.Box<Int>", "Expected an expression after '>'", ">@1:11"},
      {"a, ]", ParserMessages::mismatchedBrackets, "]@1:4"},
      {"a[1:2", "'[' opened here is not closed", "[@1:2"},
      // A "." that no name follows.
      {"f(p .)", "Expected a name after '.'", ".@1:5"},
      {"p .", "Expected a name after '.'", ".@1:3"},
      // Lambda signatures and bodies.
      {"lambda", ParserMessages::lambdaSignatureIncomplete, "lambda@1:1"},
      {"lambda x as Int: x", ParserMessages::lambdaAfterBareParameter, "as@1:10"},
      {"lambda (x: Int): x", ParserMessages::lambdaColonType, ":@1:10"},
      {"lambda (x as ): x", ParserMessages::lambdaTypeNameRequired, ")@1:14"},
      {"lambda (x as Int", ParserMessages::lambdaTypeIncomplete, "lambda@1:1"},
      {"lambda x, x: x", "Duplicate lambda parameter 'x'", "x@1:11"},
      {"lambda x", ParserMessages::lambdaExpectedColon, "lambda@1:1"},
      {"lambda (x", ParserMessages::lambdaExpectedCloseParenthesis, "lambda@1:1"},
      {"lambda (x y): x", ParserMessages::lambdaAfterParameterInParentheses, "y@1:11"},
      {"lambda (x) y", ParserMessages::lambdaExpectedColon, "y@1:12"},
      {"lambda 1: x", ParserMessages::lambdaParameterNameRequired, "1@1:8"},
      {"lambda x, : x", ParserMessages::lambdaParameterNameRequired, ":@1:11"},
      {"f(lambda x:)", ParserMessages::lambdaBodyRequired, "lambda@1:3"},
      {"lambda x: match x", "Expected ':' after match subject", "x@1:17"},
      // A clause on the header line.
      {"query: from x", "ZQL clauses must start on the line after the query header", "from@1:8"},
      // Operand forms.
      {"(1) -> Int", ParserMessages::functionTypeInvalid, "(@1:1"},
      {"(a b)", ParserMessages::expectedOperator, "b@1:4"},
  };
  for (const ErrorCase &c : cases) {
    const auto error = expressionError(c.source);
    ASSERT_TRUE(error) << c.source;
    EXPECT_EQ(error->message, c.message) << c.source;
    EXPECT_EQ(error->where(), c.where) << c.source;
  }
}

TEST_F(ExpressionReader, EmbeddedStagesReportTheirOwnErrorKinds) {
  // A lambda's match body and a query block are parsed where they stand:
  // layout errors are syntax errors, a header naming no EntityManager is a
  // type error.
  EXPECT_EQ(expressionError("lambda x: match x")->kind, CompilerException::SyntaxErrorKind);
  EXPECT_EQ(expressionError("query: b")->kind, CompilerException::SyntaxErrorKind);
  EXPECT_EQ(expressionError("query (a): b")->kind, CompilerException::TypeErrorKind);
  // Not a query head: "query" is a name.
  EXPECT_EQ(readRun("query (a) + 1"), "a query/1 1 +");
}

TEST_F(ExpressionReader, LastExpressionTokenAndPushBack) {
  auto parser = parserOver("a + b\nnext");
  TokenRun run;
  parser->readExpressionTokens(run, nullptr);
  ASSERT_TRUE(parser->lastExpressionToken);
  EXPECT_EQ(parser->lastExpressionToken->text, "b");
  EXPECT_EQ(parser->tokenizer->nextToken()->type, TokenTypes::LINE_RETURN);
  EXPECT_EQ(parser->tokenizer->nextToken()->text, "next");
}

TEST_F(ExpressionReader, HelperRoutines) {
  EXPECT_TRUE(looksLikeClassName("a.b.Foo"));
  EXPECT_FALSE(looksLikeClassName("Foo.bar"));
  EXPECT_FALSE(looksLikeClassName("a."));
  EXPECT_EQ(escapeStringLiteralText("a\t\"b\\\n\r"), "a\\t\\\"b\\\\\\n\\r");
  auto stack = [](std::initializer_list<std::pair<const char *, bool>> tokens) {
    std::deque<TokenPtr> out;
    for (const auto &[text, call] : tokens) {
      TokenPtr token = makeToken(nullptr, call ? TokenTypes::IDENTIFIER : TokenTypes::OPERATOR, text, 1, 1);
      token->isCall = call;
      out.push_back(token);
    }
    return out;
  };
  EXPECT_TRUE(isInsideTypeCall(stack({{"type", true}, {"(", false}, {"+", false}})));
  EXPECT_TRUE(isInsideTypeCall(stack({{"Application.type", true}, {"(", false}})));
  EXPECT_FALSE(isInsideTypeCall(stack({{"type", true}, {"(", false}, {"f", true}, {"(", false}})));
  EXPECT_FALSE(isInsideTypeCall(stack({})));
  EXPECT_TRUE(isInTypeTestOperand(stack({{"(", false}, {"is", false}, {"+", false}})));
  EXPECT_FALSE(isInTypeTestOperand(stack({{"is", false}, {",", false}})));
  EXPECT_FALSE(isInTypeTestOperand(stack({})));
}

} // namespace
} // namespace zolv::compiler::test
