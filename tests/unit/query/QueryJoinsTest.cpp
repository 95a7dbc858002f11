// Joins and fetch paths over whole query blocks parsed by the real parser,
// typing and class loader: the join calls of the local pipeline with their
// lambdas, the rows the aliases are read from after each join, which
// aliases outer joins make nullable, and the fetch paths.
#include "compiler/context/Context.h"
#include "query/zql/ZqlSourceTypes.h"
#include "tests/unit/query/QueryBlockHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler::zql::testing {
namespace {

// Customers with addresses (to-one) and orders (to-many) that have lines.
const char *const kEntities = R"(import zolv.collections
import zolv.data

class Line:
    @Id
    property id as Long
    property amount as Int
    Line(id as Long, amount as Int):
        this.id = id
        this.amount = amount

class Order:
    @Id
    property id as Long
    property total as Long
    property note as String
    @OneToMany
    property lines as ArrayList<Line>
    Order(id as Long, total as Long, note as String):
        this.id = id
        this.total = total
        this.note = note
        this.lines = ArrayList<Line>()

class Address:
    @Id
    property id as Long
    property city as String
    Address(id as Long, city as String):
        this.id = id
        this.city = city

class Customer:
    @Id
    property id as Long
    property name as String
    property age as Int
    @ManyToOne
    property address as Address
    @OneToMany
    property orders as ArrayList<Order>
    Customer(id as Long, name as String, age as Int):
        this.id = id
        this.name = name
        this.age = age
        this.orders = ArrayList<Order>()

customers = MemoryRepository<Customer, Long>(lambda c: c.id)
orders = MemoryRepository<Order, Long>(lambda o: o.id)
)";

ParsedQueries parseBlock(const std::string &block) { return parseQueries(std::string(kEntities) + block); }

// Covers three forms of join in one block: a to-one path, a repository with a condition, and a
// to-many path. Each turns into a different QueryCompiler call, and each call takes the one before
// it as its first argument.
TEST(QueryJoinsTest, JoinCallsAndTheirLambdas) {
  const ParsedQueries parsed = parseBlock(R"(q = query:
    from customers c
    left outer join c.address a
    join orders o on o.total > c.age
    inner join c.orders p
)");
  ASSERT_EQ(parsed.error, "");
  const std::string c = "main$Customer";
  // Every join wraps the previous row as the left side of a new one, so the row types nest to the
  // left: r1 holds c and a, r2 holds r1 and o, r3 holds r2 and p.
  const std::string r1 = "zolv.data.internal.QueryJoinRow<main$Customer, main$Address>";
  const std::string r2 = "zolv.data.internal.QueryJoinRow<" + r1 + ", main$Order>";
  const std::string r3 = "zolv.data.internal.QueryJoinRow<" + r2 + ", main$Order>";
  // The dump reads from the inside out, as the first join is the innermost call. An alias moves
  // one left deeper with each later join: c is the row itself in the first selector, left after a,
  // and left.left after o. So the condition o.total > c.age, tested on r2, reads right.total and
  // left.left.age. A join without a condition gets a predicate that is constantly true.
  EXPECT_EQ(dumpExpression(parsed.outer()->source),
            "QueryCompiler.joinCollection<" + r2 + ", main$Order>("
            "QueryCompiler.joinSource<" + r1 + ", main$Order>("
            "QueryCompiler.joinValue<main$Customer, main$Address>(customers, "
            "__zolv_lambda_expr__[QueryJoinValueSelector<main$Customer, main$Address>.select](\"__zql_row\", __zql_row.address), "
            "zolv.data.internal.qir.QirJoinKind.LEFT, "
            "__zolv_lambda_expr__[QueryPredicate<" + r1 + ">.test](\"__zql_row\", true)), "
            "orders, zolv.data.internal.qir.QirJoinKind.INNER, "
            "__zolv_lambda_expr__[QueryPredicate<" + r2 + ">.test](\"__zql_row\", "
            ">(__zql_row.right.total, __zql_row.left.left.age))), "
            "__zolv_lambda_expr__[QueryJoinCollectionSelector<" + r2 + ", main$Order>.select](\"__zql_row\", "
            "__zql_row.left.left.orders), "
            "zolv.data.internal.qir.QirJoinKind.INNER, "
            "__zolv_lambda_expr__[QueryPredicate<" + r3 + ">.test](\"__zql_row\", true))");
  // Without a select the block yields the root entity, not the nested join row.
  EXPECT_EQ(parsed.outer()->projectionType, c);
  // Only the join over a repository is listed here. The joins over c.address and c.orders read
  // their elements from the row and add no source.
  ASSERT_EQ(parsed.outer()->joinSources.size(), 1u);
  EXPECT_EQ(dumpExpression(parsed.outer()->joinSources[0]), "orders");
}

// The first error of the program, or "".
std::string errorOf(const std::string &block) { return parseBlock(block).error; }

TEST(QueryJoinsTest, OuterJoinsMakeTheirOptionalSidesNullable) {
  const std::string nullable = "ZQL outer-join projection may be null; use coalesce before materializing a Zolv primitive";
  struct Case {
    const char *joins;
    const char *select;
    std::string outcome;
  };
  const Case cases[] = {
      // A left join leaves the joined alias without an element.
      {"    left join c.address a\n", "a.id", "TypeError 51:12: " + nullable},
      {"    left join c.address a\n", "c.age", ""},
      {"    left join c.address a\n", "a.city", ""},
      {"    left join c.address a\n", "coalesce(a.id, 0)", ""},
      {"    left join c.address a\n", "c.name, a.id", "TypeError 51:20: " + nullable},
      {"    left join c.address a\n", "length(a.city)", "TypeError 51:12: " + nullable},
      {"    left join c.address a\n", "lower(a.city)", ""},
      {"    left join c.address a\n", "count(a.id)", ""},
      {"    left join c.address a\n", "Address(a.id, a.city)", "TypeError 51:20: " + nullable},
      // A right join leaves every earlier alias without one, not its own.
      {"    left join c.address a\n    right join orders o on o.id == c.id\n", "c.age", "TypeError 51:12: " + nullable},
      {"    left join c.address a\n    right join orders o on o.id == c.id\n", "o.total", ""},
      {"    left join c.address a\n    right join orders o on o.id == c.id\n", "a.id", "TypeError 51:12: " + nullable},
      // A full join both.
      {"    full join orders o on o.id == c.id\n", "o.total", "TypeError 51:12: " + nullable},
      {"    full join orders o on o.id == c.id\n", "c.age", "TypeError 51:12: " + nullable},
      // Inner and cross joins neither.
      {"    join c.address a\n    cross join orders o\n", "a.id, c.age, o.total", ""},
  };
  for (const Case &c : cases) {
    const std::string block = std::string("q = query:\n    select ") + c.select + "\n    from customers c\n" + c.joins;
    std::string outcome = errorOf(block);
    EXPECT_EQ(outcome, c.outcome) << c.joins << c.select;
  }
}

TEST(QueryJoinsTest, FetchPathsAndRepositorySources) {
  const ParsedQueries parsed = parseBlock(R"(em = EntityManager()
q = query(em):
    from Customer
    join fetch orders
    left join fetch orders.lines
    join fetch address
)");
  ASSERT_EQ(parsed.error, "");
  const auto &node = parsed.outer();
  // Paths are kept in the order written and without the join kind: the left fetch of orders.lines
  // is recorded like the plain ones.
  EXPECT_EQ(node->fetchPaths, (std::vector<std::string>{"orders", "orders.lines", "address"}));
  // A from clause without an alias gets this generated name, and the projection below then refers
  // to the root through it.
  EXPECT_EQ(node->rangeAlias, "__zql_root");
  // With an entity name in place of a repository variable, the source is a repository call on the
  // manager given to query(em). Its type arguments are the entity and the type of its @Id
  // property, here Long.
  EXPECT_EQ(dumpExpression(node->source), ".(em, repository<main$Customer, Long>)");
  EXPECT_EQ(dumpExpression(node->projection), "__zql_root");
  // Fetch joins add no row and no source, which is why the source above is still the bare
  // repository call.
  EXPECT_TRUE(node->joinSources.empty());

  const ParsedQueries explicitJoin = parseBlock(R"(em = EntityManager()
q = query(em):
    from Customer c
    join Order o on o.id == c.id
)");
  ASSERT_EQ(explicitJoin.error, "");
  ASSERT_EQ(explicitJoin.outer()->joinSources.size(), 1u);
  EXPECT_EQ(dumpExpression(explicitJoin.outer()->joinSources[0]), ".(em, repository<main$Order, Long>)");
  // Here the source is a join call, whose first child is the root's repository. The check on the
  // pointer keeps a missing source from being dereferenced, so the test fails on the comparison
  // instead of crashing.
  EXPECT_EQ(dumpExpression(explicitJoin.outer()->source.get() ? explicitJoin.outer()->source->children[0] : nullptr),
            ".(em, repository<main$Customer, Long>)");
}

TEST(QueryJoinsTest, MappedRelationshipMembers) {
  // Holder has one member for each way to qualify or miss. A mapped member needs the annotation,
  // the property keyword and no static. A to-many member also needs a collection of one element
  // type, so the HashMap and the Tuple with their two type arguments are refused.
  const ParsedQueries parsed = parseQueries(std::string(kEntities) + R"(
class Holder:
    @Id
    property id as Long
    @OneToMany
    property orders as ArrayList<Order>
    @ManyToOne
    property customer as Customer
    @OneToOne
    static property shared as Customer
    @ManyToOne
    plain as Customer
    property unmarked as Customer
    @OneToMany
    property byName as HashMap<String, Order>
    @OneToMany
    property pairs as zolv.collections.Tuple<Order, Customer>
)");
  ASSERT_EQ(parsed.error, "");
  const auto context = parsed.root->context;
  // The target is compared only for mapped members; the empty strings in the other rows are
  // placeholders.
  struct Case {
    const char *member;
    bool mapped;
    const char *target;
    bool toMany;
  };
  const Case cases[] = {
      {"orders", true, "main$Order", true},
      {"customer", true, "main$Customer", false},
      {"shared", false, "", false},
      {"plain", false, "", false},
      {"unmarked", false, "", false},
      {"byName", false, "", false},
      {"pairs", false, "", false},
      {"missing", false, "", false},
      {"", false, "", false},
  };
  for (const Case &c : cases) {
    // Both outputs start with values that are wrong for most cases. A mapped member has to replace
    // "stale", and toMany has to be reset to false even when the lookup finds nothing.
    std::string target = "stale";
    bool toMany = true;
    EXPECT_EQ(resolveRelationshipMember(context, nullptr, "main$Holder", c.member, target, toMany), c.mapped) << c.member;
    if (c.mapped) EXPECT_EQ(target, c.target) << c.member;
    EXPECT_EQ(toMany, c.toMany) << c.member;
  }
  std::string target;
  bool toMany = false;
  // A null context or an empty class name gives a plain false, even for a member name that is
  // mapped in Holder.
  EXPECT_FALSE(resolveRelationshipMember(nullptr, nullptr, "main$Holder", "orders", target, toMany));
  EXPECT_FALSE(resolveRelationshipMember(context, nullptr, "", "orders", target, toMany));
}

// The scopes the local lambdas of a block read their row in: each declares
// the row parameter and nothing else of its own.
std::vector<const Context *> rowScopesUnder(const std::shared_ptr<AbstractNode> &node) {
  std::vector<const Context *> scopes;
  // The walk uses its own stack and takes the last child first, so the scopes do not come back in
  // source order. Callers must not rely on their order.
  std::vector<std::shared_ptr<AbstractNode>> work{node};
  while (!work.empty()) {
    const std::shared_ptr<AbstractNode> current = work.back();
    work.pop_back();
    // Child slots may be null and are skipped.
    if (!current) continue;
    const Context *scope = current->context.get();
    // Only variables declared in the scope itself count, so a scope nested in a row scope is not
    // taken for another one. Many nodes share one context, hence the comparison by address: two
    // separate scopes with equal contents would still count as two.
    if (scope && scope->ownVariableTypes().contains("__zql_row") &&
        std::find(scopes.begin(), scopes.end(), scope) == scopes.end()) {
      scopes.push_back(scope);
    }
    for (const auto &child : current->children) work.push_back(child);
  }
  return scopes;
}

TEST(QueryJoinsTest, TheLocalLambdasOfARowTypeShareOneScope) {
  // Without a join: the condition, the projection and the order key.
  ParsedQueries parsed = parseBlock(R"(q = query:
    select c.name, c.age
    from customers c
    where c.age > 3 and c.name != "Ann"
    order by c.age desc
)");
  ASSERT_EQ(parsed.error, "");
  std::vector<const Context *> scopes = rowScopesUnder(parsed.outer()->executionExpression);
  // Three lambdas over the same row type must give one scope, not three.
  ASSERT_EQ(scopes.size(), 1u);
  EXPECT_EQ(scopes[0]->ownVariableTypes().size(), 1u);
  // With one: the joined side's selector reads the customer, everything else
  // the join row.
  parsed = parseBlock(R"(q = query:
    select c.name, o.total
    from customers c
    join c.orders o on o.total > 10
    where c.age > 3
    order by o.total
)");
  ASSERT_EQ(parsed.error, "");
  // The pointers are borrowed from the tree. Assigning parsed again may have freed the first tree,
  // so the old scopes must not be used and are replaced here.
  scopes = rowScopesUnder(parsed.outer()->executionExpression);
  // Stops the test unless there are exactly two, since rows[0] and rows[1] are read below.
  ASSERT_EQ(scopes.size(), 2u);
  std::vector<std::string> rows;
  for (const Context *scope : scopes) {
    EXPECT_EQ(scope->ownVariableTypes().size(), 1u);
    rows.push_back(scope->ownVariableTypes().begin()->second);
  }
  // Sorting gives a fixed order whatever the walk returned: the root type begins with "main$" and
  // so comes before the join row's "zolv.".
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows[0], parsed.outer()->rootType);
  EXPECT_TRUE(rows[1].starts_with("zolv.data.internal.QueryJoinRow<")) << rows[1];
}

} // namespace
} // namespace zolv::compiler::zql::testing
