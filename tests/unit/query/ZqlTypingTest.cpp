// The typing helpers of query expressions that read only the tree: call
// names, fingerprints, the aggregate test, the grouping test, the splitting
// of generic type names, and the checks of aggregates, outer-join
// nullability and canonical evaluation, over hand-built expression trees.
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlSourceTypes.h"
#include "query/zql/ZqlExpressionChecks.h"
#include "query/zql/ZqlTyping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler::zql {
namespace {

using Node = std::shared_ptr<ExpressionNode>;

// The line is fixed at 7 and the column defaults to 3, so a test that checks where an error lands
// passes a column of its own and can tell which token was reported.
TokenPtr tokenOf(TokenTypes kind, const std::string &text, std::int32_t column = 3) {
  return makeToken(nullptr, kind, text, column, 7);
}
// A path such as c.city is a single IDENTIFIER token here, not a chain of member nodes, so the
// helpers under test have to find the alias in the text before the first dot.
Node name(const std::string &text) {
  return std::make_shared<ValueExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, text));
}
Node number(const std::string &text) {
  return std::make_shared<ValueExpressionNode>(nullptr, tokenOf(TokenTypes::INT_VALUE, text));
}
// The callee text, receiver included, stays in the node's own token and only the arguments become
// children. In call("c.orders.sum", {}) nothing below the node mentions c.
Node call(const std::string &callee, const std::vector<Node> &arguments, std::int32_t column = 3) {
  auto node = std::make_shared<CallableExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, callee, column));
  for (const Node &argument : arguments) node->addChild(argument);
  return node;
}
Node op(const std::string &text, const std::vector<Node> &operands) {
  auto node = std::make_shared<OperatorExpressionNode>(nullptr, tokenOf(TokenTypes::OPERATOR, text));
  for (const Node &operand : operands) node->addChild(operand);
  return node;
}
// The query starts with no clauses; tests that need one add it with setWhere or setProjection.
std::shared_ptr<QueryExpressionNode> nestedQuery() {
  return std::make_shared<QueryExpressionNode>(nullptr, tokenOf(TokenTypes::KEYWORD, "query"));
}

TEST(ZqlTypingTest, CallNamesAndFingerprints) {
  // The call name is what follows the last dot, so a.b.c.count gives count. A value node gives an
  // empty name even when its text is a function's name.
  EXPECT_EQ(zqlCallName(call("lower", {name("c.city")})), "lower");
  EXPECT_EQ(zqlCallName(call("QueryCompiler.exists", {})), "exists");
  EXPECT_EQ(zqlCallName(call("a.b.c.count", {})), "count");
  EXPECT_EQ(zqlCallName(name("count")), "");
  EXPECT_EQ(zqlCallName(nullptr), "");

  // A fingerprint is the token text, then parentheses holding each child's fingerprint followed by
  // a semicolon. For f(x, 1) the children give x() and 1(), and the whole reads f(x();1();). The
  // grouping test compares these strings, so a change of format must reach both sides.
  EXPECT_EQ(zqlExpressionFingerprint(name("x")), "x()");
  EXPECT_EQ(zqlExpressionFingerprint(call("f", {name("x"), number("1")})), "f(x();1();)");
  EXPECT_EQ(zqlExpressionFingerprint(op("+", {name("a"), call("g", {})})), "+(a();g();)");
  EXPECT_EQ(zqlExpressionFingerprint(nullptr), "?");
  Node holey = call("f", {name("x")});
  // A null child still takes its place: it prints as ? with its own semicolon, so a call with a
  // hole differs from the same call with one argument.
  holey->children.push_back(nullptr);
  EXPECT_EQ(zqlExpressionFingerprint(holey), "f(x();?;)");
  // Argument order and token texts both count.
  EXPECT_NE(zqlExpressionFingerprint(call("f", {name("a"), name("b")})),
            zqlExpressionFingerprint(call("f", {name("b"), name("a")})));
}

TEST(ZqlTypingTest, AggregatesAnywhereButInNestedQueries) {
  struct Case {
    const char *what;
    Node expression;
    bool aggregate;
  };
  // The last part of the callee decides, at any depth of the tree, so c.orders.sum counts although
  // its receiver is a path. Matching is exact, hence Count is no aggregate.
  const Case cases[] = {
      {"count()", call("count", {}), true},
      {"avg maps to an aggregate", call("avg", {name("c.age")}), true},
      {"below an operator", op("+", {number("1"), call("max", {name("x")})}), true},
      {"a member call named sum", call("c.orders.sum", {}), true},
      {"no aggregate", call("lower", {name("c.name")}), false},
      {"case-sensitive", call("Count", {}), false},
      {"a nested query keeps its clauses outside its children", nestedQuery(), false},
      {"nothing", nullptr, false},
  };
  for (const Case &c : cases) EXPECT_EQ(containsZqlAggregate(c.expression), c.aggregate) << c.what;
}

TEST(ZqlTypingTest, GroupingTest) {
  ZqlGroupingContext grouping;
  // Group keys are kept as fingerprints, here c.city() and lower(c.name();). An expression can
  // therefore match as a whole while its parts do not: lower(c.name) passes, c.name alone fails.
  grouping.groupKeys.insert(zqlExpressionFingerprint(name("c.city")));
  grouping.groupKeys.insert(zqlExpressionFingerprint(call("lower", {name("c.name")})));
  // Aliases separate entity members from captured values. A name whose first part is c or o must
  // be covered by a key or an aggregate; limit and ox match neither alias and pass.
  grouping.aliases = {"c", "o"};
  // A nested query holds its clauses outside its children, so walking children alone would miss
  // them. This where reads a group key and a captured value, and passes.
  auto havingCount = nestedQuery();
  havingCount->setWhere(op("==", {name("c.city"), name("x")}));
  // o belongs to the outer query and o.total is no group key, so reading it from the nested
  // projection fails the whole expression.
  auto readsAlias = nestedQuery();
  readsAlias->setProjection(name("o.total"));
  struct Case {
    const char *what;
    Node expression;
    bool passes;
  };
  // An aggregate passes without a look at its arguments, while an operator needs every operand to
  // pass. lower(c.email) matches no key, and its argument fails too. A call with no arguments,
  // such as now(), has nothing that could make it pass, and a null expression fails as well.
  const Case cases[] = {
      {"a group key", name("c.city"), true},
      {"another member of the alias", name("c.name"), false},
      {"the alias itself", name("o"), false},
      {"an aggregate, whatever it reads", call("sum", {name("o.total")}), true},
      {"a literal", number("3"), true},
      {"a captured value", name("limit"), true},
      {"a name beginning like an alias", name("ox"), true},
      {"a group key written as a call", call("lower", {name("c.name")}), true},
      {"the same call over another member", call("lower", {name("c.email")}), false},
      {"an operator over keys and aggregates", op("+", {name("c.city"), call("count", {})}), true},
      {"an operator over a member", op("+", {name("c.city"), name("c.name")}), false},
      {"a call without arguments that is no aggregate", call("now", {}), false},
      {"a nested query over keys and captured values", havingCount, true},
      {"a nested query projecting a member", readsAlias, false},
      {"nothing", nullptr, false},
  };
  for (const Case &c : cases) EXPECT_EQ(isZqlGroupedOrAggregated(c.expression, grouping), c.passes) << c.what;

  // With no aliases, no name can be an entity member, so c.name passes even though there are no
  // group keys.
  ZqlGroupingContext noAliases;
  EXPECT_TRUE(isZqlGroupedOrAggregated(name("c.name"), noAliases));

  try {
    // The expression's own token sits at column 3 and the position token at 12, so the column
    // checked below proves that the error is placed at the token passed in. The last argument
    // becomes the clause named in the message.
    checkZqlGrouping(grouping, name("c.name"), tokenOf(TokenTypes::IDENTIFIER, "c.name", 12), "order by");
    FAIL() << "expected a TypeError";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "ZQL order by contains an entity expression that is neither aggregated nor grouped");
    EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
    EXPECT_EQ(error.column(), 12);
  }
  // A null position token is accepted when the expression passes.
  EXPECT_NO_THROW(checkZqlGrouping(grouping, name("c.city"), nullptr, "select"));
}

TEST(ZqlTypingTest, GenericTypeNamesSplit) {
  struct Case {
    const char *text;
    bool generic;
    const char *base;
    std::vector<std::string> arguments;
  };
  // Only commas outside inner angle brackets separate arguments, so List<Long> stays whole, and
  // spaces around each are trimmed. An empty argument before a comma is kept, but an empty last
  // one is dropped: Map<, V> gives two, Map<K, > gives one. Box<Int>[] does not end in > and is
  // not split.
  const Case cases[] = {
      {"Map<String, List<Long>>", true, "Map", {"String", "List<Long>"}},
      {"Pair< A , B >", true, "Pair", {"A", "B"}},
      {"Map<, V>", true, "Map", {"", "V"}},
      {"Map<K, >", true, "Map", {"K"}},
      {"List<>", true, "List", {}},
      {"zolv.collections.ArrayList<Order>", true, "zolv.collections.ArrayList", {"Order"}},
      {"Customer", false, "Customer", {}},
      {"Box<Int>[]", false, "Box<Int>[]", {}},
      {"", false, "", {}},
  };
  for (const Case &c : cases) {
    // Both outputs start with stale content to show that they are overwritten even when the answer
    // is false: base then receives the whole text and arguments ends up empty.
    std::string base = "stale";
    std::vector<std::string> arguments = {"stale"};
    EXPECT_EQ(splitGenericTypeName(c.text, base, arguments), c.generic) << c.text;
    EXPECT_EQ(base, c.base) << c.text;
    EXPECT_EQ(arguments, c.arguments) << c.text;
  }
}

TEST(ZqlTypingTest, AggregatesThatMayBeNull) {
  struct Case {
    const char *what;
    Node expression;
    bool mayBeNull;
  };
  // In SQL, sum, avg, min and max over no rows are null, while count gives 0. coalesce may be null
  // only if all its arguments may be, so the literal 0 settles it, and with no arguments the
  // answer is true. A null expression also answers true here, unlike in the outer-join check.
  const Case cases[] = {
      {"sum", call("sum", {name("x")}), true},
      {"avg", call("avg", {name("x")}), true},
      {"min", call("min", {name("x")}), true},
      {"max", call("max", {name("x")}), true},
      {"count", call("count", {name("x")}), false},
      {"coalesce of two nullable aggregates", call("coalesce", {call("sum", {name("x")}), call("max", {name("y")})}), true},
      {"coalesce with a default", call("coalesce", {call("sum", {name("x")}), number("0")}), false},
      {"coalesce of nothing", call("coalesce", {}), true},
      {"a plain name", name("x"), false},
      {"nothing", nullptr, true},
  };
  for (const Case &c : cases) EXPECT_EQ(aggregateMayBeNull(c.expression), c.mayBeNull) << c.what;
}

TEST(ZqlTypingTest, ValuesAnOuterJoinMayLeaveNull) {
  QueryAliasTable aliases;
  // The last field is the nullable flag, and it is what sets the two aliases apart: c is always
  // present, o may be missing from a row.
  aliases["c"] = QueryAliasBinding{"Customer", ".left", false};
  aliases["o"] = QueryAliasBinding{"Order", ".right", true};
  struct Case {
    const char *what;
    Node expression;
    bool mayBeNull;
  };
  // A method's receiver is found only in the callee text, so o.note.trim must be judged by that
  // text, having no children. Elsewhere one nullable operand or argument is enough, except that
  // coalesce needs all of them nullable and count(o.total) is never null. The alias must match up
  // to the dot, so of is not o.
  const Case cases[] = {
      {"the nullable alias", name("o"), true},
      {"a member of it", name("o.total"), true},
      {"a member of the other alias", name("c.name"), false},
      {"a method called on a member of it", call("o.note.trim", {}), true},
      {"a method called on the other alias", call("c.name.trim", {}), false},
      {"a function over it", call("length", {name("o.note")}), true},
      {"an operator over it", op("+", {name("c.age"), name("o.total")}), true},
      {"an aggregate never", call("count", {name("o.total")}), false},
      {"coalesce with a default", call("coalesce", {name("o.total"), number("0")}), false},
      {"coalesce of nullable values only", call("coalesce", {name("o.total"), name("o.id")}), true},
      {"a name that only begins like the alias", name("of"), false},
      {"nothing", nullptr, false},
  };
  for (const Case &c : cases) EXPECT_EQ(mayBeNullFromOuterJoin(c.expression, aliases), c.mayBeNull) << c.what;
}

TEST(ZqlTypingTest, ExpressionsOnlyThePlanCanEvaluate) {
  struct Case {
    const char *what;
    Node expression;
    bool canonical;
  };
  // One query function or nested query anywhere in the tree is enough. Point is not a query
  // function, so a constructor depends on its arguments alone.
  const Case cases[] = {
      {"a property path", name("c.name"), false},
      {"a constructor over property paths", call("Point", {name("o.x"), number("1")}), false},
      {"a query function", call("lower", {name("c.name")}), true},
      {"a query function below an operator", op("==", {call("trim", {name("c.name")}), name("x")}), true},
      {"a nested query", nestedQuery(), true},
      {"a nested query below an operator", op("not", {nestedQuery()}), true},
      {"nothing", nullptr, false},
  };
  for (const Case &c : cases) EXPECT_EQ(needsCanonicalEvaluation(c.expression), c.canonical) << c.what;
}

TEST(ZqlTypingTest, NestedAggregatesAreRefusedAtTheInnerOne) {
  // Aggregates side by side under an operator are allowed, and so is an ordinary function inside
  // an aggregate. Only an aggregate below another one is refused.
  EXPECT_NO_THROW(rejectNestedAggregates(op("+", {call("sum", {name("x")}), call("count", {name("y")})}), false));
  EXPECT_NO_THROW(rejectNestedAggregates(call("sum", {call("abs", {name("x")})}), false));
  EXPECT_NO_THROW(rejectNestedAggregates(nullptr, false));
  try {
    // The outer sum is at column 9, the operator between at 3 and the inner count at 21, so the
    // column shows which node was reported and that the search goes through the operator.
    rejectNestedAggregates(call("sum", {op("+", {number("1"), call("count", {name("x")}, 21)})}, 9), false);
    FAIL() << "expected a TypeError";
  } catch (const CompilerException &error) {
    // The message is compared with the constant and with its literal text, so rewording the
    // constant fails the test too.
    EXPECT_EQ(error.message(), std::string(zql_check_messages::nestedAggregates));
    EXPECT_EQ(error.message(), "ZQL aggregate functions cannot be nested");
    EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
    EXPECT_EQ(error.column(), 21);
  }
}

} // namespace
} // namespace zolv::compiler::zql
