// The routines operator lowering leans on: integer lower bounds (only what
// cannot wrap keeps one), the type-name predicates of the language's fixed
// names, and the shape tests of type texts.
#include "compiler/codegen/expressions/IntegerBounds.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace zolv::compiler {
namespace {

// One Context for the expressions of a test, so that typing sees them.
const std::shared_ptr<Context> &boundScope() {
  // Built on the first call and kept for the whole run, so the leaves and operators of an
  // expression all name the same Context object. Whatever one test changed in it would be seen by
  // later ones.
  static const std::shared_ptr<Context> scope = std::make_shared<Context>(nullptr);
  return scope;
}

// The first character alone decides the token: "i" becomes an IDENTIFIER, "7" an INT_VALUE, and a
// name starting with an upper-case letter or an underscore would count as a number. The text must
// not be empty, since front() of an empty string is undefined.
std::shared_ptr<ExpressionNode> boundLeaf(const std::string &text) {
  const bool identifier = text.front() >= 'a' && text.front() <= 'z';
  return makeValueNode(boundScope(),
                       makeToken(nullptr, identifier ? TokenTypes::IDENTIFIER : TokenTypes::INT_VALUE, text, 1, 1));
}

// Without a right operand the node gets a single child, the form used for "u-" and "u+". Left is
// added first because "-", "%" and "//" depend on the order.
std::shared_ptr<ExpressionNode> boundNode(const std::string &op, std::shared_ptr<ExpressionNode> left,
                                     std::shared_ptr<ExpressionNode> right = nullptr) {
  auto result = std::make_shared<OperatorExpressionNode>(boundScope(), makeToken(nullptr, TokenTypes::OPERATOR, op, 1, 1));
  result->addChild(std::move(left));
  if (right) result->addChild(std::move(right));
  return result;
}

// Makes its context the current one for the life of the object. The sink is declared first because
// the context holds its address. The destructor sets the current context to null rather than
// restoring an earlier one, so two of these must not be nested.
struct BoundEmissionContext {
  std::ostringstream sink;
  ILGenContext context{&sink};
  BoundEmissionContext() { setCurrentILGenContext(&context); }
  ~BoundEmissionContext() { setCurrentILGenContext(nullptr); }
};

TEST(IntegerLowerBound, OnlyWhatCannotWrapKeepsABound) {
  BoundEmissionContext current;
  // Both values are lower bounds, not exact values, and x is left without one. They are read when
  // the loop evaluates a row; building the table creates nodes only.
  current.context.setKnownIntegerValue("i", 3);
  current.context.setKnownIntegerValue("n", 5);
  struct Row {
    const char *what;
    std::shared_ptr<ExpressionNode> expression;
    std::optional<std::int64_t> bound;
  };
  // A bound may be weaker than the arithmetic suggests: i // 2 with i at least 3 is expected to
  // give 0, not 1. For n - 2 it is exact, 5 - 2 = 3. Negating i gives none, because a lower bound
  // of i limits -i from above.
  const Row rows[] = {
      {"7", boundLeaf("7"), 7},
      {"i known as 3", boundLeaf("i"), 3},
      {"unknown x", boundLeaf("x"), std::nullopt},
      // Int arithmetic wraps: the constant is what the width leaves.
      {"2147483647 + 1", boundNode("+", boundLeaf("2147483647"), boundLeaf("1")), -2147483648LL},
      {"2147483646 + 1", boundNode("+", boundLeaf("2147483646"), boundLeaf("1")), 2147483647},
      // A sum or product of values known only from below can wrap.
      {"i + 1", boundNode("+", boundLeaf("i"), boundLeaf("1")), std::nullopt},
      {"i * n", boundNode("*", boundLeaf("i"), boundLeaf("n")), std::nullopt},
      {"-i", boundNode("u-", boundLeaf("i")), std::nullopt},
      {"+i", boundNode("u+", boundLeaf("i")), 3},
      // Subtracting a non-negative constant cannot wrap upward.
      {"n - 2", boundNode("-", boundLeaf("n"), boundLeaf("2")), 3},
      {"n - x", boundNode("-", boundLeaf("n"), boundLeaf("x")), std::nullopt},
      {"x % 5", boundNode("%", boundLeaf("x"), boundLeaf("5")), 0},
      {"x % 0", boundNode("%", boundLeaf("x"), boundLeaf("0")), std::nullopt},
      {"i // 2", boundNode("//", boundLeaf("i"), boundLeaf("2")), 0},
      {"x // 2", boundNode("//", boundLeaf("x"), boundLeaf("2")), std::nullopt},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(evaluateIntegerLowerBound(row.expression), row.bound) << row.what;
  }
}

// Accepted names are mostly paired with a near miss of the same form, so a predicate that matched
// by prefix or pattern instead of by the fixed list would fail here.
TEST(TypeNamePredicates, FixedNames) {
  EXPECT_TRUE(isApplicationClassName("zolv.Application"));
  EXPECT_FALSE(isApplicationClassName("App"));
  EXPECT_TRUE(isStringTransformMethodName("removeAccents"));
  EXPECT_FALSE(isStringTransformMethodName("reverse"));
  EXPECT_TRUE(isComprehensionMarkerName("__zolv_sorted_map_comprehension__"));
  EXPECT_FALSE(isComprehensionMarkerName("__zolv_list_comprehension__"));
  EXPECT_TRUE(isLiteralMarkerName("__zolv_sync_map_literal__"));
  EXPECT_FALSE(isLiteralMarkerName("__zolv_list_literal__"));
  EXPECT_EQ(passingModeWord(1), "out");
  EXPECT_EQ(passingModeWord(0), "value");
  // The argument list has to go before the qualifier: cutting at the last dot of the whole text
  // would leave "String>" instead of "List".
  EXPECT_EQ(stripToSimpleTypeName("zolv.collections.List<zolv.String>"), "List");
  EXPECT_EQ(stripToSimpleTypeName("Point"), "Point");
  for (const char *name : {"zolv.String", "Int", "Type", "(Int) -> Int"}) {
    EXPECT_TRUE(isBuiltinOrFunctionTypeName(name)) << name;
  }
  for (const char *name : {"Object", "zolv.collections.List<Int>"}) EXPECT_FALSE(isBuiltinOrFunctionTypeName(name)) << name;
  // Without a Context nothing resolves.
  EXPECT_FALSE(isArrayTypeName("Int[]", nullptr, nullptr));
  EXPECT_FALSE(isMapFamilyTypeName(nullptr, nullptr, "HashMap"));
}

TEST(TypeNameQualification, CanonicalAndArgumentTexts) {
  // The prefix is dropped for a builtin name but kept for "zolv.Foo". The match covers the whole
  // name, so "zolv.Int__T_x" is not taken for Int with a tail.
  EXPECT_EQ(normalizeBuiltinTypeName("zolv.Int"), "Int");
  EXPECT_EQ(normalizeBuiltinTypeName("zolv.Foo"), "zolv.Foo");
  EXPECT_EQ(normalizeBuiltinTypeName("zolv.List<Int>"), "zolv.List");
  EXPECT_EQ(normalizeBuiltinTypeName("zolv.Int__T_x"), "zolv.Int__T_x");
  // The text runs from the first "<" to the last ">", which keeps the inner List<Int> whole. In
  // "A>B<" both brackets exist but in the wrong order, and the answer falls back to Object as if
  // there were none.
  EXPECT_EQ(genericArgumentTextOrObject("Map<String, List<Int>>"), "String, List<Int>");
  EXPECT_EQ(genericArgumentTextOrObject("Plain"), "Object");
  EXPECT_EQ(genericArgumentTextOrObject("A>B<"), "Object");
  EXPECT_EQ(qualifyTypeName(nullptr, nullptr, "Point"), "");
  // A marker value shows that a refused name leaves the output argument untouched.
  std::string out = "unchanged";
  EXPECT_FALSE(concreteNumericPrimitiveName("String", out));
  EXPECT_EQ(out, "unchanged");
}

} // namespace
} // namespace zolv::compiler
