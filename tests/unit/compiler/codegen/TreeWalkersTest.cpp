// The walkers and node builders that operator and call lowering use before
// they emit IR: tuple items, comparison chains, the first variable a subtree
// names, the leading token of an increment's operand, a child as an
// expression, and the synthetic binary operator and Boolean literal nodes.
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/TreeWalkers.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "NodeTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

using testing::tokenOf;
using WalkerExpression = std::shared_ptr<ExpressionNode>;

// Builds small expression trees by hand and checks what the walkers collect from them and what the
// node builders produce. Leaf helpers make names and numbers, walkerOperator and walkerCall join
// them into trees, and walkerTexts reduces a result to token texts so that a case can state it as
// strings. The helpers pass a null Context, which the last test relies on to see an operand
// receive one. FoldProbe plays the child that is not an expression. Only the variable search needs
// an ILGenContext, because it has to know which names are declared.
WalkerExpression walkerName(const std::string &text) {
  return std::make_shared<ValueExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, text));
}

// The INT_VALUE token type is what sets this leaf apart from a name when variables are searched
// for.
WalkerExpression walkerNumber(const std::string &text) {
  return std::make_shared<ValueExpressionNode>(nullptr, tokenOf(TokenTypes::INT_VALUE, text));
}

// An operator node over the operands (non-expression nodes too).
std::shared_ptr<OperatorExpressionNode> walkerOperator(const std::string &text, std::vector<std::shared_ptr<AbstractNode>> operands) {
  // Children keep the order of the operands; the tests rely on children[0] being the left one.
  auto node = std::make_shared<OperatorExpressionNode>(nullptr, tokenOf(TokenTypes::OPERATOR, text));
  for (auto &operand : operands) node->addChild(std::move(operand));
  return node;
}

// The callee is only the node's token text, and the children are the arguments alone. A call
// without arguments is therefore a node without children.
std::shared_ptr<CallableExpressionNode> walkerCall(const std::string &callee, std::vector<std::shared_ptr<AbstractNode>> arguments) {
  auto node = std::make_shared<CallableExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, callee));
  for (auto &argument : arguments) node->addChild(std::move(argument));
  return node;
}

// A null element becomes a visible text, so a walker that collects one fails the comparison
// instead of crashing the test.
std::vector<std::string> walkerTexts(const std::vector<WalkerExpression> &elements) {
  std::vector<std::string> texts;
  for (const auto &element : elements) texts.push_back(element ? element->token->text : "<null>");
  return texts;
}

TEST(TreeWalkers, TupleItemsKeepATupleLiteralWhole) {
  // Makes a new node at each use; the walkers have to leave it out, as their results hold
  // expressions only.
  const auto probe = [] { return std::make_shared<testing::FoldProbe>("not an expression"); };
  struct Case {
    const char *what;
    // Held as AbstractNode so that a row can also carry a node that is no expression.
    std::shared_ptr<AbstractNode> node;
    std::vector<std::string> items;
  };
  // The second row is used again by index after the loop, so rows must not be put in front of it.
  // In the first row the outer comma leads to the inner one for a and b, then to the literal for c
  // and d, which makes four items.
  const Case cases[] = {
      // A comma chain is walked into, down to the literal it ends in.
      {"a, b, (c, d)", walkerOperator(",", {walkerOperator(",", {walkerName("a"), walkerName("b")}), walkerCall("__zolv_tuple_literal__", {walkerName("c"), walkerName("d")})}),
       {"a", "b", "c", "d"}},
      // A literal's operands are taken as they are: a tuple inside is one item.
      {"(a, (b, c)) as a literal", walkerCall("__zolv_tuple_literal__", {walkerName("a"), walkerCall("__zolv_tuple_literal__", {walkerName("b")})}),
       {"a", "__zolv_tuple_literal__"}},
      {"a literal's non-expression operand", walkerCall("__zolv_tuple_literal__", {walkerName("a"), probe(), walkerName("b")}), {"a", "b"}},
      {"a comma's non-expression operand", walkerOperator(",", {probe(), walkerName("b")}), {"b"}},
      {"three operands: one item", walkerOperator(",", {walkerName("a"), walkerName("b"), walkerName("c")}), {","}},
      {"a longer callee is no tuple literal", walkerCall("__zolv_tuple_literal__x", {walkerName("a"), walkerName("b")}),
       {"__zolv_tuple_literal__x"}},
      {"a shorter callee is no tuple literal", walkerCall("__zolv_tuple_literal_", {walkerName("a")}), {"__zolv_tuple_literal_"}},
      {"one expression", walkerName("x"), {"x"}},
      {"null", nullptr, {}},
      {"no expression at all", probe(), {}},
  };
  for (const Case &c : cases) {
    std::vector<WalkerExpression> items;
    collectTupleElements(c.node, items);
    EXPECT_EQ(walkerTexts(items), c.items) << c.what;
  }
  // The comma walker flattens the inner literal as well.
  std::vector<WalkerExpression> flat;
  // Takes the second row again. Its inner literal holds only b, so flattening gives a and b, where
  // collectTupleElements gave a and the literal itself.
  flattenCommaOperands(std::dynamic_pointer_cast<ExpressionNode>(cases[1].node), flat);
  EXPECT_EQ(walkerTexts(flat), (std::vector<std::string>{"a", "b"}));
}

TEST(TreeWalkers, OrderingOperatorsExactly) {
  struct Case {
    const char *text;
    bool ordering;
  };
  // The false rows are near misses: shifts that begin with an ordering character, a trailing
  // space, the empty text. A test of the first character or of a prefix would fail on them.
  const Case cases[] = {{"<", true},   {"<=", true},  {">", true},   {">=", true}, {"==", false}, {"!=", false},
                        {"<<", false}, {">>", false}, {"=>", false}, {"<>", false}, {"< ", false}, {"", false}};
  for (const Case &c : cases) EXPECT_EQ(isOrderingOperator(c.text), c.ordering) << "'" << c.text << "'";
}

// A chain leans to the left, with its last operator at the root, so the left side has to be
// collected before the root's own operator and right operand.
TEST(TreeWalkers, ComparisonChainInSourceOrder) {
  struct Case {
    const char *what;
    WalkerExpression expression;
    std::vector<std::string> operands;
    // In each row there is one operator fewer than operands: operators[i] stands between
    // operands[i] and operands[i + 1].
    std::vector<std::string> operators;
  };
  // For a > b >= c > d the root is the last operator and a > b lies deepest; the operators still
  // come out as >, >=, >. An ordering node that does not have exactly two expression operands is
  // not opened and counts as one operand.
  const Case cases[] = {
      {"a < b <= c", walkerOperator("<=", {walkerOperator("<", {walkerName("a"), walkerName("b")}), walkerName("c")}), {"a", "b", "c"}, {"<", "<="}},
      {"a > b >= c > d", walkerOperator(">", {walkerOperator(">=", {walkerOperator(">", {walkerName("a"), walkerName("b")}), walkerName("c")}), walkerName("d")}),
       {"a", "b", "c", "d"}, {">", ">=", ">"}},
      {"a single comparison", walkerOperator("<", {walkerName("a"), walkerNumber("1")}), {"a", "1"}, {"<"}},
      {"equality is one operand", walkerOperator("==", {walkerName("a"), walkerName("b")}), {"=="}, {}},
      {"an ordering node over a non-expression", walkerOperator("<", {walkerName("a"), std::make_shared<testing::FoldProbe>("p")}),
       {"<"}, {}},
      {"an ordering node with three operands", walkerOperator("<", {walkerName("a"), walkerName("b"), walkerName("c")}), {"<"}, {}},
      {"a leaf", walkerName("x"), {"x"}, {}},
  };
  for (const Case &c : cases) {
    std::vector<WalkerExpression> operands;
    std::vector<std::string> operators;
    flattenComparisonChain(c.expression, operands, operators);
    EXPECT_EQ(walkerTexts(operands), c.operands) << c.what;
    EXPECT_EQ(operators, c.operators) << c.what;
  }
}

TEST(TreeWalkers, FirstReferencedVariableDepthFirst) {
  // The context needs a stream to write to, but nothing here reads it.
  std::ostringstream sink;
  ILGenContext generation(&sink);
  // Only x, y, f and g are declared. The other names in the cases, such as h, a and unknown, must
  // be passed over without ending the search.
  generation.declareLocal("x", "i64", "%x", "i64", false);
  generation.declareLocal("y", "i64", "%y", "i64", false);
  generation.declareLocal("f", "i8*", "%f", "i8*", false);
  generation.declareGlobal("g", "i64", "@g", "i64", false);
  struct Case {
    const char *what;
    std::shared_ptr<AbstractNode> node;
    // What the result string holds before the search; a text that is not empty must survive it.
    const char *before;
    const char *found;
  };
  // f is declared, yet f(y) yields y, while f() yields f: the callee counts only when the call has
  // no arguments. In 2 * y + x the left product is searched first, so y is found before x.
  const Case cases[] = {
      {"x + f()", walkerOperator("+", {walkerName("x"), walkerCall("h", {})}), "", "x"},
      {"f(y): the callee of a call with arguments is not looked at", walkerCall("f", {walkerName("y")}), "", "y"},
      {"f() names the variable f", walkerOperator("+", {walkerNumber("1"), walkerCall("f", {})}), "", "f"},
      {"a global", walkerOperator("-", {walkerName("unknown"), walkerName("g")}), "", "g"},
      {"the first in depth-first order", walkerOperator("+", {walkerOperator("*", {walkerNumber("2"), walkerName("y")}), walkerName("x")}), "", "y"},
      {"no variable", walkerOperator("+", {walkerName("a"), walkerNumber("1")}), "", ""},
      {"a number literal is no name", walkerNumber("7"), "", ""},
      {"an operator node is no reference, whatever its token",
       std::make_shared<OperatorExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, "x")), "", ""},
      {"a found name ends the search", walkerName("x"), "earlier", "earlier"},
      {"null", nullptr, "", ""},
  };
  for (const Case &c : cases) {
    std::string found = c.before;
    findFirstReferencedVariable(c.node, generation, found);
    EXPECT_EQ(found, c.found) << c.what;
  }
}

TEST(TreeWalkers, LeadingTokenOfAnIncrementOperand) {
  // The token checks below compare pointers, so the operand's own token is expected and not an
  // equal copy.
  const WalkerExpression value = walkerName("x");
  const auto leaf = walkerCall("f", {});
  const auto member = walkerOperator(".", {walkerName("o"), walkerName("field")});
  // The first child is itself an operator with children. The result is null, so the name two
  // levels down is not reached.
  const auto nested = walkerOperator("[]", {walkerOperator(".", {walkerName("o"), walkerName("items")}), walkerNumber("0")});
  // An operator without operands gives null, although the call without arguments gives its own
  // token; having no children is not enough.
  const auto empty = walkerOperator("u-", {});
  EXPECT_EQ(operandLeadingToken(value), value->token);
  EXPECT_EQ(operandLeadingToken(leaf), leaf->token);
  EXPECT_EQ(operandLeadingToken(member), member->children[0]->token);
  EXPECT_EQ(operandLeadingToken(nested), nullptr);
  EXPECT_EQ(operandLeadingToken(empty), nullptr);
  EXPECT_EQ(operandLeadingToken(std::make_shared<testing::FoldProbe>("p")), nullptr);
  EXPECT_EQ(operandLeadingToken(nullptr), nullptr);
}

// The index is the plain position among the children, and the callee is not counted. A child that
// is no expression keeps its position and yields null, and an index past the end yields null
// instead of failing.
TEST(TreeWalkers, ArgumentExpressionByIndex) {
  const auto node = walkerCall("Math.sqrt", {walkerNumber("4"), std::make_shared<testing::FoldProbe>("p")});
  EXPECT_EQ(argumentExpressionAt(*node, 0), node->children[0]);
  EXPECT_EQ(argumentExpressionAt(*node, 1), nullptr);  // no expression
  EXPECT_EQ(argumentExpressionAt(*node, 2), nullptr);  // the child count itself
  EXPECT_EQ(argumentExpressionAt(*node, 99), nullptr);
}

TEST(TreeWalkers, SyntheticNodesAtTheLoweredNode) {
  const auto scope = std::make_shared<Context>(nullptr);
  const TokenPtr position = tokenOf(TokenTypes::OPERATOR, "<=", 9, 4);
  // Set so that the check on the new token shows that this flag is carried over too, not just the
  // position.
  position->isCall = true;
  const auto lowered = std::make_shared<OperatorExpressionNode>(scope, position);
  // Made with a null Context, so a Context found on it later can only come from the builder.
  const WalkerExpression left = walkerName("a");
  const WalkerExpression right = walkerNumber("3");
  // The operator node: a copy of the lowered token, made the operator.
  const auto comparison = makeBinaryOperatorNode(*lowered, "and", left, right);
  // These two assert because the checks after them dereference the node and its token.
  ASSERT_TRUE(comparison);
  ASSERT_TRUE(comparison->token);
  // A shared token would have its text overwritten with the new operator, and the lowered node
  // would change along with it.
  EXPECT_NE(comparison->token, position);
  EXPECT_EQ(comparison->token->type, TokenTypes::OPERATOR);
  EXPECT_EQ(comparison->token->text, "and");
  // The node has a text of its own beside the token's, and the two must agree.
  EXPECT_EQ(comparison->text, "and");
  EXPECT_EQ(comparison->token->column, 9);
  EXPECT_EQ(comparison->token->line, 4);
  EXPECT_TRUE(comparison->token->isCall);
  EXPECT_EQ(position->text, "<=");  // the lowered node's own token is untouched
  EXPECT_EQ(comparison->context, scope);
  ASSERT_EQ(comparison->children.size(), 2u);
  // The operands are attached as the same objects, not copied, so the builder's change to their
  // Context is visible to the caller.
  EXPECT_EQ(comparison->children[0], left);
  EXPECT_EQ(comparison->children[1], right);
  EXPECT_EQ(left->context, scope);  // an operand without a Context takes the parent's
  // The Boolean literals.
  struct Case {
    bool flag;
    const char *text;
  };
  for (const Case c : {Case{true, "true"}, Case{false, "false"}}) {
    const auto literal = makeBooleanLiteralNode(*lowered, c.flag);
    ASSERT_TRUE(literal && literal->token) << c.text;
    // The lowered token is an OPERATOR, so the type has to be replaced along with the text; only
    // the position is kept from it here.
    EXPECT_EQ(literal->token->type, TokenTypes::KEYWORD) << c.text;
    EXPECT_EQ(literal->token->text, c.text);
    EXPECT_EQ(literal->token->column, 9) << c.text;
    EXPECT_EQ(literal->token->line, 4) << c.text;
    EXPECT_TRUE(literal->isLiteral) << c.text;
    EXPECT_EQ(literal->context, scope) << c.text;
  }
}

} // namespace
} // namespace zolv::compiler
