// The expression tree builder: node classes and operand order, member-access
// chains, index flattening, embedded expressions, its errors and the nesting
// limit; and a golden file of expression statements parsed as a whole file.
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"
#include "tests/unit/compiler/syntax/parser/ParserTestSupport.h"
#include "tests/support/CpuGrowth.h"
#include "tests/support/TestTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zolv::compiler::test {
namespace {

class TreeBuilder : public ::testing::Test {
protected:
  void SetUp() override { testing::setParserDoubles(testing::ParserDoubles{}); }
};

TEST_F(TreeBuilder, TreesFromSource) {
  const RunCase cases[] = {
      {"1", "1"},
      {"a + b * c", "(+ a (* b c))"},
      {"(a + b) * c", "(* (+ a b) c)"},
      {"-x", "(u- x)"},
      {"x++", "(++:post x)"},
      {"++x", "(++ x)"},
      {"not a and b", "(and (not a) b)"},
      {"x if c else y", "(?: x c y)"},
      {"a, b", "(, a b)"},
      {"f()", "f()"},
      {"f(a, b)", "f(a, b)"},
      {"f(a)(b)", "(. f(a) invoke(b))"},
      {"a.b", "a.b"},
      {"a[i]", "([] a i)"},
      {"a[1, 2]", "([] a 1 2)"},
      {"a[(1, 2)]", "([] a 1 2)"},
      {"a[(1, (2, 3))]", "([] a 1 2 3)"},
      {"a[1:2]", "__zolv_slice_expr__(a, 1, 2)"},
      {"f().a", "(. f() a)"},
      {"f().a.b", "(. (. f() a) b)"},
      {"f().a.b(x, y)", "(. (. f() a) b(x, y))"},
      {"f().a[i]", "([] (. f() a) i)"},
      {"f().a[i][j]", "([] ([] (. f() a) i) j)"},
      {"(a).b.c", "(. (. a b) c)"},
      {"x as Int", "__zolv_cast__Int(x)"},
      {"x is List<Int>", "(is x __zolv_typeexpr__List<Int>)"},
      {"(Int) -> Int", "__zolv_typeexpr__(Int) -> Int"},
      {"[1, 2]", "__zolv_list_literal__(1, 2)"},
      {"{1: 2}", "__zolv_map_literal__(1, 2)"},
      {"[x * 2 for x in xs if x > 0]", "__zolv_list_comprehension__(xs, bind[x], (* x 2), (> x 0))"},
      {"{k: v for k, v in m}", "__zolv_map_comprehension__(m, bind[k], bind[v], k, v)"},
      {"lambda x: x + 1", "__zolv_lambda_expr__(\"x\", (+ x 1))"},
  };
  for (const RunCase &c : cases) EXPECT_EQ(parseTree(c.source), c.expected) << c.source;
}

// Grouping across every pair of adjacent binding levels, in both orders, and
// the associativity within a level. Expected trees follow the levels as the
// language defines them (from tightest): "." 100; "++" "--" 95; "u-" "u~" 93;
// "**" 90; "*" "/" "//" "%" "@" 85; "+" "-" 80; "<<" ">>" 75; "<" "<=" ">"
// ">=" "in" "notin" 70; "==" "!=" 65; "&" 62; "^" 61; "|" 60; "not" 57;
// "and" 55; "or" 50; the conditional 45.
TEST_F(TreeBuilder, AdjacentBindingLevelsGroup) {
  const RunCase cases[] = {
      // "." and postfix "++" against the prefix signs and "**".
      {"-a.b", "(u- a.b)"},
      {"a.b ** c", "(** a.b c)"},
      {"x++ * 2", "(* (++:post x) 2)"},
      // Prefix signs (93) against "**" (90).
      {"-a ** b", "(** (u- a) b)"},
      {"a ** -b", "(** a (u- b))"},
      {"~a & b", "(& (u~ a) b)"},
      // "**" against the multiplicative level.
      {"a * b ** c", "(* a (** b c))"},
      {"a ** b * c", "(* (** a b) c)"},
      // Multiplicative against additive.
      {"a + b * c", "(+ a (* b c))"},
      {"a * b + c", "(+ (* a b) c)"},
      {"a - b // c", "(- a (// b c))"},
      {"a % b - c", "(- (% a b) c)"},
      {"a @ b + c", "(+ (@ a b) c)"},
      // Additive against shifts.
      {"a << b + c", "(<< a (+ b c))"},
      {"a + b >> c", "(>> (+ a b) c)"},
      // Shifts against relations and membership.
      {"a < b << c", "(< a (<< b c))"},
      {"a >> b >= c", "(>= (>> a b) c)"},
      {"x in y << z", "(in x (<< y z))"},
      // Relations against equality.
      {"a == b < c", "(== a (< b c))"},
      {"a < b == c", "(== (< a b) c)"},
      {"x in y == z", "(== (in x y) z)"},
      {"a != b <= c", "(!= a (<= b c))"},
      {"a not in b == c", "(== (notin a b) c)"},
      // Equality against "&", "&" against "^", "^" against "|".
      {"a & b == c", "(& a (== b c))"},
      {"a == b & c", "(& (== a b) c)"},
      {"a ^ b & c", "(^ a (& b c))"},
      {"a & b ^ c", "(^ (& a b) c)"},
      {"a | b ^ c", "(| a (^ b c))"},
      {"a ^ b | c", "(| (^ a b) c)"},
      // "|" against "not", "not" against "and", "and" against "or".
      {"not a | b", "(not (| a b))"},
      {"not a and b", "(and (not a) b)"},
      {"a and not b", "(and a (not b))"},
      {"a or b and c", "(or a (and b c))"},
      {"a and b or c", "(or (and a b) c)"},
      // "or" against the conditional.
      {"a or b if c else d", "(?: (or a b) c d)"},
      {"a if b or c else d", "(?: a (or b c) d)"},
      // Within one level.
      {"a - b - c", "(- (- a b) c)"},
      {"a ** b ** c", "(** a (** b c))"},
      {"a < b < c", "(< (< a b) c)"},
      {"not not a", "(not (not a))"},
      {"a if b else c if d else e", "(?: a b (?: c d e))"},
  };
  for (const RunCase &c : cases) EXPECT_EQ(parseTree(c.source), c.expected) << c.source;
}

// Runs written by hand, as other readers may hand them over.
class HandMadeRuns : public TreeBuilder {
protected:
  TokenPtr value(const char *text) { return makeToken(nullptr, TokenTypes::IDENTIFIER, text, 1, column++); }
  TokenPtr op(const char *text, std::int32_t count = 0) {
    TokenPtr token = makeToken(nullptr, TokenTypes::OPERATOR, text, 1, column++);
    token->argumentCount = count;
    return token;
  }
  TokenPtr call(const char *text, std::int32_t count) {
    TokenPtr token = value(text);
    token->isCall = true;
    token->argumentCount = count;
    return token;
  }
  std::string build(TokenRun run) { return describeTree(parser->parseExpression(parser->root->context, run)); }
  std::optional<ParseError> failure(TokenRun run) {
    return errorOf([&] { parser->parseExpression(parser->root->context, run); });
  }

  std::unique_ptr<TreeGenerator> parser = parserOver("");
  std::int32_t column = 1;
};

TEST_F(HandMadeRuns, OperandCounts) {
  EXPECT_EQ(build({value("x"), op("-")}), "(- x)");
  EXPECT_EQ(build({value("a"), value("b"), op("-")}), "(- a b)");
  EXPECT_EQ(build({call("f", 0)}), "f()");
  EXPECT_EQ(build({value("a"), value("i"), op("[]", 0)}), "([] a i)");
  EXPECT_EQ(build({value("a"), value("b"), value("c"), op("?:")}), "(?: a b c)");
  EXPECT_EQ(build({call("f", 0), value("a..b"), op(".")}), "(. f() a..b)");
  EXPECT_EQ(build({call("f", 0), value("x"), value("y"), op("+"), op(".")}), "(. f() (+ x y))");
  EXPECT_EQ(build({call("f", 0), value("a"), value("b"), value("c"), op("?:"), op(".")}), "(. f() (?: a b c))");
}

TEST_F(HandMadeRuns, Errors) {
  auto a = value("a");
  auto b = value("b");
  auto error = failure({a, b});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "Unexpected token 'a' in expression");
  EXPECT_EQ(error->nearText, "a");

  auto plus = op("+");
  error = failure({plus});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, ParserMessages::operatorNeedsOperands);
  EXPECT_EQ(error->column, plus->column);

  error = failure({value("a"), op("*")});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, ParserMessages::invalidExpression);
  error = failure({});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, ParserMessages::invalidExpression);
  error = failure({value("a"), value("b"), op("?:")});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, ParserMessages::invalidExpression);
}

TEST_F(HandMadeRuns, EmbeddedExpressionsAreUsedOnce) {
  auto prepared = std::make_shared<ValueExpressionNode>(nullptr, makeToken(nullptr, TokenTypes::IDENTIFIER, "M", 1, 1));
  parser->embeddedExpressions.emplace("__zolv_embedded_match_0__", prepared);
  // The right operand is built first and takes the prepared node.
  EXPECT_EQ(build({value("__zolv_embedded_match_0__"), value("__zolv_embedded_match_0__"), op("+")}),
            "(+ __zolv_embedded_match_0__ M)");
  EXPECT_TRUE(parser->embeddedExpressions.empty());
}

TEST_F(HandMadeRuns, ChildrenShareTheCallersContext) {
  auto scope = std::make_shared<Context>(parser->root->context);
  TokenRun run{value("a"), value("b"), op("+")};
  auto tree = parser->parseExpression(scope, run);
  EXPECT_EQ(tree->context, scope);
  EXPECT_EQ(tree->children.at(0)->context, scope);
}

TEST_F(TreeBuilder, OnlyLambdasAndComprehensionsHaveTheirBindingsChecked) {
  testing::clearDoubleEvents();
  parseTree("f([x for x in xs], {k: 1 for k in m}, {y for y in s}, (lambda: 0), [1], (1, 2))");
  // Arguments are built last first.
  EXPECT_EQ(testing::doubleEvents(), (std::vector<std::string>{"binding __zolv_lambda_expr__",
                                                               "binding __zolv_set_comprehension__",
                                                               "binding __zolv_map_comprehension__",
                                                               "binding __zolv_list_comprehension__"}));
}

TEST_F(TreeBuilder, FlattenTupleLiteral) {
  auto target = std::make_shared<ValueExpressionNode>(nullptr, makeToken(nullptr, TokenTypes::IDENTIFIER, "t", 1, 1));
  auto parser = parserOver("(1, (2, 3))");
  TokenRun run;
  flattenTupleLiteral(target, parser->parseExpression(parser->root->context, parser->readExpressionTokens(run, nullptr)));
  ASSERT_EQ(target->children.size(), 3u);
  EXPECT_EQ(target->children[2]->text, "3");
  // A "," node with three children (not made by the reader) is added whole.
  auto comma = std::make_shared<OperatorExpressionNode>(nullptr, makeToken(nullptr, TokenTypes::OPERATOR, ",", 1, 1));
  for (int i = 0; i < 3; ++i) comma->addChild(target->children[0]);
  flattenTupleLiteral(target, comma);
  EXPECT_EQ(target->children.back(), comma);
  flattenTupleLiteral(target, nullptr);
  EXPECT_EQ(target->children.size(), 4u);
}

TEST_F(TreeBuilder, VisibilityModifiersAndDottedNames) {
  EXPECT_FALSE(isVisibilityModifier({"static", "final"}));
  EXPECT_TRUE(isVisibilityModifier({"static", "package"}));
  EXPECT_FALSE(isVisibilityModifier({"Public"}));
  EXPECT_FALSE(isVisibilityModifier({}));
  EXPECT_EQ(splitDottedName("a.b<c.d>.e"), (std::vector<std::string>{"a", "b<c.d>", "e"}));
  EXPECT_TRUE(splitDottedName("a..b").empty());
  EXPECT_TRUE(splitDottedName(".a").empty());
  EXPECT_EQ(splitDottedName("a"), (std::vector<std::string>{"a"}));
}

// Nesting beyond the fixed depth is an error at its position, never a stack overflow.
TEST_F(TreeBuilder, DeepNestingIsReported) {
  auto repeat = [](const std::string &piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  struct DepthCase {
    std::string source;
    int column;  // 0: any position
  };
  const DepthCase cases[] = {
      {repeat("(", 5000) + "x" + repeat(")", 5000), 1000},
      {repeat("[", 5000) + "x" + repeat("]", 5000), 1000},
      {repeat("{", 5000) + "x" + repeat("}", 5000), 1000},
      {repeat("f(", 5000) + "x" + repeat(")", 5000), 2000},
      {"a" + repeat("[b", 5000) + repeat("]", 5000), 0},
      {repeat("lambda: ", 5000) + "0", 0},
      {repeat("s:[", 3000) + repeat("]", 3000), 0},
      {"[" + repeat("[x for x in ", 3000) + "y" + repeat("]", 3000), 0},
      {repeat("not ", 5000) + "x", 0},
      {"1" + repeat(" + 1", 5000), 0},
      {"x" + repeat(" ** x", 5000), 0},
      {repeat("- ", 5000) + "x", 0},
      {"f()." + repeat("a.", 5000) + "b", 0},
      {"x is " + repeat("() -> ", 5000) + "Int", 0},
      {repeat("(", 2000) + "Int" + repeat(")", 2000) + " -> Int", 0},
      {repeat("f(", 200000) + "x", 0},
  };
  for (const DepthCase &c : cases) {
    const auto error = expressionError(c.source);
    ASSERT_TRUE(error) << c.source.substr(0, 40);
    EXPECT_EQ(error->message, ParserMessages::nestedTooDeeply) << c.source.substr(0, 40);
    if (c.column != 0) {
      EXPECT_EQ(error->column, c.column) << c.source.substr(0, 40);
    }
  }
  // Just below the limit is fine.
  EXPECT_EQ(parseTree(repeat("(", 900) + "x" + repeat(")", 900)), "x");
  EXPECT_EQ(parseTree("1" + repeat(" + 1", 900)).substr(0, 6), "(+ (+ ");
}

// Look-aheads are not repeated over the same tokens: unclosed nested
// parentheses and long runs of blank lines cost linear time. Scale 4 is 900
// unclosed parentheses before 100,000 elements (each parenthesis that probed
// to the end again would cost 900 times the input; the smallest input is
// still larger than the processor's caches, whose edge would look like
// faster than linear growth) and 50,000 blank lines (more would time the
// allocator: past some 200,000 tokens their storage is mapped afresh on
// every parse).
TEST_F(TreeBuilder, LookAheadsStayLinear) {
  const auto unclosed = [](int scale) {
    std::string text(static_cast<std::size_t>(225 * scale), '(');
    text += "x";
    for (int i = 0; i < 25000 * scale; ++i) text += ", x";
    return text;
  };
  const auto blankLines = [](int scale) {
    std::string text = "[1";
    text.append(static_cast<std::size_t>(12500 * scale), '\n');
    return text + "]";
  };
  const std::string unclosedInputs[] = {unclosed(1), unclosed(4)};
  const std::string blankInputs[] = {blankLines(1), blankLines(4)};
  const auto readUnclosed = [&](int scale) {
    const auto error = expressionError(unclosedInputs[scale / 4]);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "'(' opened here is not closed");
  };
  const auto readBlankLines = [&](int scale) {
    EXPECT_EQ(parseTree(blankInputs[scale / 4]), "__zolv_list_literal__(1)");
  };
  EXPECT_LT(zolv::testing::cpuGrowthFromOneToFour(readUnclosed), zolv::testing::linearGrowthBound);
  EXPECT_LT(zolv::testing::cpuGrowthFromOneToFour(readBlankLines), zolv::testing::linearGrowthBound);
}

// Each statement line of the golden source is an expression; its tree is
// the matching line of the golden tree file.
TEST_F(TreeBuilder, GoldenExpressionFile) {
  const std::string directory = zolv::test::sourceTreePath("tests/unit/compiler/syntax/parser/golden/").string();
  std::ifstream sourceFile(directory + "expressions.zv");
  std::ifstream treeFile(directory + "expressions.tree");
  ASSERT_TRUE(sourceFile && treeFile);
  std::stringstream source;
  source << sourceFile.rdbuf();
  std::stringstream expected;
  expected << treeFile.rdbuf();

  auto parser = parserOver(source.str(), "expressions.zv");
  parser->generateTree();
  std::string actual;
  for (const auto &child : parser->root->children) actual += describeTree(child) + "\n";
  // ZOLV_UPDATE_GOLDEN=1 rewrites the expected file from the current output
  // and fails, so that the difference is reviewed before the file is trusted.
  if (std::getenv("ZOLV_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(directory + "expressions.tree") << actual;
    FAIL() << "expressions.tree rewritten; review the difference, then run without ZOLV_UPDATE_GOLDEN";
  }
  EXPECT_EQ(actual, expected.str());
}

} // namespace
} // namespace zolv::compiler::test
