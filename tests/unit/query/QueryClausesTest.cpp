// The clauses after the joins over whole query blocks parsed by the real
// parser, typing and class loader: where, the projection and its type,
// distinct, grouping, having, the order items, offset and limit, and the
// types of the query functions and aggregates.
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "query/zql/ZqlTyping.h"
#include "tests/unit/query/QueryBlockHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::compiler::zql::testing {
namespace {

// A list of people with numbers of every kind the aggregates tell apart.
const char *const kPeople = R"(import zolv.collections

class Person:
    property name as String
    property nick as String
    property city as String
    property age as Int
    property points as UInt
    property rate as Float
    property score as Double
    Person(name as String, age as Int):
        this.name = name
        this.nick = name
        this.city = "Oslo"
        this.age = age
        this.points = 1
        this.rate = 1.5
        this.score = 2.5

people = ArrayList<Person>()
)";

ParsedQueries parsePeopleBlock(const std::string &block) { return parseQueries(std::string(kPeople) + block); }

// Infers the type of each projected column from the projection node's children. It suits selects
// of several columns: a query without a select projects the bare alias, which has no children, and
// would give an empty list. Callers check that the error is empty first, because outer() takes the
// last recorded node and needs one to exist.
std::vector<std::string> projectedTypes(const ParsedQueries &parsed) {
  std::vector<std::string> types;
  for (const auto &child : parsed.outer()->projection->children) {
    types.push_back(inferZqlExpressionType(std::dynamic_pointer_cast<ExpressionNode>(child)));
  }
  return types;
}

TEST(QueryClausesTest, AggregateTypes) {
  const ParsedQueries parsed = parsePeopleBlock(R"(q = query:
    select count(), count(*), count(p.name), sum(p.age), sum(p.points), sum(p.score), avg(p.age), avg(p.rate), avg(p.score), min(p.name), max(p.age), max()
    from people p
)");
  ASSERT_EQ(parsed.error, "");
  // The result depends on the argument: sum widens Int to Long and UInt to ULong but keeps Double,
  // while avg turns Int into Double and keeps Float. count is Long with or without an argument,
  // min and max keep their argument's type, and max() has none to keep, so it is Object.
  EXPECT_EQ(projectedTypes(parsed),
            (std::vector<std::string>{"Long", "Long", "Long", "Long", "ULong", "Double", "Double", "Float", "Double",
                                      "String", "Int", "Object"}));
  // An aggregate of nothing sums nothing numeric: the query's plan cannot
  // type it.
  const ParsedQueries empty = parsePeopleBlock("q = query:\n    select sum()\n    from people p\n");
  EXPECT_EQ(empty.error, "TypeError 22:12: ZQL sum requires a numeric expression (inferred type: Object)");
}

TEST(QueryClausesTest, FunctionTypes) {
  const ParsedQueries parsed = parsePeopleBlock(R"(q = query:
    select lower(p.name), toUpper(p.name), trim(p.name), length(p.name), startsWith(p.name, "A"), endsWith(p.name, 1, 2), abs(p.age), round(p.score), coalesce(p.nick, p.name), coalesce(p.age, null), p.age > 3, p.age in [1, 2], not (p.age == 1)
    from people p
)");
  ASSERT_EQ(parsed.error, "");
  // abs and round keep their argument's type, length gives Long, and coalesce(p.age, null) stays
  // Int despite the null. Comparisons, in and not are Boolean.
  EXPECT_EQ(projectedTypes(parsed),
            (std::vector<std::string>{"String", "String", "String", "Long", "Boolean", "Boolean", "Int", "Double",
                                      "String", "Int", "Boolean", "Boolean", "Boolean"}));
}

// Covers the type recorded on the query node as a whole. It can differ from the inferred type of a
// column: sum(p.age) infers as Long in AggregateTypes but is recorded as Object here.
TEST(QueryClausesTest, ProjectionTypesAndDistinct) {
  struct Case {
    const char *clauses;  // after "from people p"
    const char *select;   // "" for none
    const char *type;
    bool distinct;
  };
  // One selected column gives its own type and several give a Tuple of theirs. No select gives the
  // range alias's type, main$Person. Wrapping the sum as coalesce(sum(p.age), 0) changes that
  // column from Object to Int.
  const Case cases[] = {
      {"", "", "main$Person", false},
      {"", "p.name", "String", false},
      {"", "distinct p.name, p.age", "zolv.collections.Tuple<String, Int>", true},
      {"", "count()", "Long", false},
      {"", "count(*)", "Long", false},
      {"", "sum(p.age)", "Object", false},
      {"    group by p.city\n", "p.city, count()", "zolv.collections.Tuple<String, Long>", false},
      {"    group by p.city\n", "p.city, sum(p.age)", "zolv.collections.Tuple<String, Object>", false},
      {"    group by p.city\n", "p.city, coalesce(sum(p.age), 0)", "zolv.collections.Tuple<String, Int>", false},
      {"    having count() > 1\n", "count()", "Long", false},
  };
  for (const Case &c : cases) {
    std::string block = "q = query:\n";
    // select has to come before from, since the block parser rejects clauses that are out of
    // order. An empty string leaves the clause out altogether.
    if (*c.select) block += std::string("    select ") + c.select + "\n";
    block += "    from people p\n" + std::string(c.clauses);
    const ParsedQueries parsed = parsePeopleBlock(block);
    ASSERT_EQ(parsed.error, "") << block;
    EXPECT_EQ(parsed.outer()->projectionType, c.type) << block;
    EXPECT_EQ(parsed.outer()->distinct, c.distinct) << block;
  }
}

// The block mixes qualified and bare names: bare properties of Person gain the alias p, while the
// local variable first stays as written.
TEST(QueryClausesTest, WhereOrderOffsetAndLimit) {
  const ParsedQueries parsed = parsePeopleBlock(R"(first = 2
q = query:
    select p.name
    from people p
    where p.age >= 18 and name != "x"
    order by p.name desc nulls last, age, p.score asc nulls first, lower(p.city) desc
    offset first
    limit first * 10
)");
  ASSERT_EQ(parsed.error, "");
  const auto &node = parsed.outer();
  // The bare name in the where clause comes back as p.name.
  EXPECT_EQ(dumpExpression(node->where), "and(>=(p.age, 18), !=(p.name, \"x\"))");
  ASSERT_EQ(node->orderItems.size(), 4u);
  // Each entry holds the expression, then the descending flag and the null placement. Placement is
  // 0 when unstated, 1 for nulls first and 2 for nulls last, so "p.name desc nulls last" becomes
  // {1, 2} and a bare age becomes p.age with {0, 0}.
  const std::vector<std::pair<std::string, std::pair<int, int>>> expected = {
      {"p.name", {1, 2}}, {"p.age", {0, 0}}, {"p.score", {0, 1}}, {"lower(p.city)", {1, 0}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(dumpExpression(node->orderItems[i].expression), expected[i].first);
    EXPECT_EQ(node->orderItems[i].descending, expected[i].second.first) << i;
    EXPECT_EQ(node->orderItems[i].nullPlacement, expected[i].second.second) << i;
  }
  EXPECT_EQ(dumpExpression(node->offset), "first");
  EXPECT_EQ(dumpExpression(node->limit), "*(first, 10)");

  // With nothing but a from clause, the node still carries expressions for where, offset, limit
  // and projection. Only having stays null and the order items stay empty, so code that reads the
  // node has to check having before using it.
  const ParsedQueries plain = parsePeopleBlock("q = query:\n    from people p\n");
  ASSERT_EQ(plain.error, "");
  // A plain list is wrapped in a collectionSource call that carries its element type.
  EXPECT_EQ(dumpExpression(plain.outer()->source), "QueryCompiler.collectionSource<main$Person>(people)");
  EXPECT_EQ(dumpExpression(plain.outer()->where), "true");
  EXPECT_EQ(dumpExpression(plain.outer()->offset), "0");
  // A limit of -1 stands for no limit clause, which keeps it distinct from a written limit of 0.
  EXPECT_EQ(dumpExpression(plain.outer()->limit), "-1");
  EXPECT_EQ(dumpExpression(plain.outer()->projection), "p");
  EXPECT_TRUE(plain.outer()->orderItems.empty());
  EXPECT_EQ(plain.outer()->having, nullptr);
}

TEST(QueryClausesTest, GroupingAndHaving) {
  const ParsedQueries parsed = parsePeopleBlock(R"(q = query:
    select p.city, lower(p.name), count()
    from people p
    group by p.city, lower(p.name)
    having count() > 2 and p.city != "Rome"
    order by count() desc, p.city
)");
  ASSERT_EQ(parsed.error, "");
  const auto &node = parsed.outer();
  ASSERT_EQ(node->groupExpressions.size(), 2u);
  // A fingerprint writes the token text, then each child followed by a semicolon inside
  // parentheses. A leaf therefore reads "p.city()", and lower(p.name) reads "lower(p.name();)".
  EXPECT_EQ(zqlExpressionFingerprint(node->groupExpressions[0]), "p.city()");
  EXPECT_EQ(zqlExpressionFingerprint(node->groupExpressions[1]), "lower(p.name();)");
  // The dump adds parentheses only for children, so count() without an argument prints as plain
  // count.
  EXPECT_EQ(dumpExpression(node->having), "and(>(count, 2), !=(p.city, \"Rome\"))");
  EXPECT_EQ(node->projectionType, "zolv.collections.Tuple<String, String, Long>");
  EXPECT_EQ(node->orderItems.size(), 2u);
}

TEST(QueryClausesTest, NestedQueriesSeeTheEnclosingAliases) {
  const ParsedQueries parsed = parsePeopleBlock(R"(others = ArrayList<Person>()
q = query:
    from people p
    where exists(
            query:
                from others o
                where o.city == p.city and o.age > p.age
        )
)");
  ASSERT_EQ(parsed.error, "");
  // Only the plan computes an exists: the where clause is read once, as the
  // plan's condition, and so is the query inside it.
  ASSERT_EQ(parsed.nodes.size(), 2u);
  // A block is recorded when its parsing ends, so the inner query comes first and the outer one
  // last. In the inner where clause, o is the query's own alias and p is the enclosing one.
  EXPECT_EQ(dumpExpression(parsed.nodes[0]->where), "and(==(o.city, p.city), >(o.age, p.age))");
  // The inner query node is the child of exists. It prints as its token, query, so its clauses
  // don't show up in this text and are checked on their own node above.
  EXPECT_EQ(dumpExpression(parsed.outer()->where), "exists(query)");
}

} // namespace
} // namespace zolv::compiler::zql::testing
