// Query expressions as query-plan expression calls, over whole query blocks
// parsed by the real parser, typing and class loader: the shapes of aliases,
// member paths, captured names, literals, the IEEE identities, constructor
// calls, slices and nested queries; every message of the lowering; the
// special float literals; and the plan and execution calls of whole queries.
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlQirLowering.h"
#include "tests/unit/query/QueryBlockHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::compiler::zql::testing {
namespace {

const char *const kShop = R"(import zolv.collections
import zolv.data

class Point:
    property x as Int
    property y as Int
    Point(x as Int, y as Int):
        this.x = x
        this.y = y

class Address:
    @Id
    property id as Long
    property city as String

class Order:
    @Id
    property id as Long
    property total as Long
    property weight as Double
    property ratio as Float

class Customer:
    @Id
    property id as Long
    property name as String
    property age as Int
    property score as Double
    @ManyToOne
    property address as Address
    @OneToMany
    property orders as ArrayList<Order>

customers = ArrayList<Customer>()
orders = ArrayList<Order>()
limitValue = 3
cx = 4
ordered = Query<Order>(orders)

def twice(x as Int) as Int:
    return x * 2
)";

// The shop text ends in a line break, so the block starts in column 1 of a new line and keeps its
// own indentation.
ParsedQueries parseShop(const std::string &block) { return parseQueries(std::string(kShop) + block); }

// Strips the pair of quotes around a string token's text and leaves unquoted text alone. Escapes
// inside stay as written, and a lone quote comes back unchanged because it has fewer than two
// characters.
std::string unquote(const std::string &text) {
  return text.size() >= 2 && text.front() == '"' ? text.substr(1, text.size() - 2) : text;
}

// A QIR expression call as OPERATION:type:name, "?" for a nullable node,
// "=" and the value's text for a value, then the operands in brackets; any
// other node as the harness dumps it.
std::string qir(const std::shared_ptr<AbstractNode> &node) {
  // A null node or one without a token goes to the harness too, so the code below can rely on
  // both.
  if (!node || !node->token || node->token->text != "zolv.data.internal.qir.QirExpression") return dumpExpression(node);
  const auto &c = node->children;
  // Operation, type, name, value and nullable flag are fixed, so a call has at least five
  // children. Fewer give a marked text that shows up in the comparison instead of a read past the
  // end.
  if (c.size() < 5) return "<short " + dumpExpression(node) + ">";
  // Cuts the qualified enum prefix by its length, which leaves ADD of
  // zolv.data.internal.qir.QirOperation.ADD.
  std::string text = c[0]->token->text.substr(std::string("zolv.data.internal.qir.QirOperation.").size());
  text += ":" + unquote(c[1]->token->text) + ":" + unquote(c[2]->token->text);
  if (c[4]->token->text == "true") text += "?";
  // A null value prints nothing, so the null literal and an omitted slice bound both read
  // VALUE:Object: with no equals sign.
  if (c[3]->token->text != "null") text += "=" + dumpExpression(c[3]);
  if (c.size() > 5) {
    text += "[";
    // Operands follow the five fixed arguments and are printed by this same function, which nests
    // the brackets. c.age + 1 has seven children, and the loop prints those at index 5 and 6.
    for (std::size_t i = 5; i < c.size(); ++i) text += (i > 5 ? ", " : "") + qir(c[i]);
    text += "]";
  }
  return text;
}

// The plan's arguments: 3 the where predicate, 4 the projection.
std::string loweredWhere(const ParsedQueries &parsed) { return qir(parsed.outer()->plan->children.at(3)); }
// at throws on a plan that is too short, so the test fails instead of reading past the end.
std::string loweredProjection(const ParsedQueries &parsed) { return qir(parsed.outer()->plan->children.at(4)); }

// select is pasted behind the select keyword; expected is the projection as qir prints it.
struct ShapeCase {
  const char *select;
  const char *expected;
};

// Points easy to miss in the table: a member path keeps its dotted form in one PROPERTY node; the
// receiver of a translated method is typed Object where the same path alone is String; a captured
// name carries its name and the expression that reads it; and a slice has four operands, with a
// missing step filled in as 1. cx begins with the alias letter c and must still be read as a
// captured name.
TEST(QueryLoweringTest, ProjectionShapes) {
  const std::vector<ShapeCase> cases{
      {"c", "ALIAS:main$Customer:c"},
      {"c.name", "PROPERTY:String:name[ALIAS:main$Customer:c]"},
      {"c.address.city", "PROPERTY:String:address.city[ALIAS:main$Customer:c]"},
      {"c.address.city.toLower()", "LOWER:String:[PROPERTY:Object:address.city[ALIAS:main$Customer:c]]"},
      {"c.name.startsWith(\"A\")", "STARTS_WITH:Boolean:[PROPERTY:Object:name[ALIAS:main$Customer:c], VALUE:String:=\"A\"]"},
      {"limitValue", "PARAMETER:Int:limitValue=limitValue"},
      {"c.age + 1", "ADD:Int:[PROPERTY:Int:age[ALIAS:main$Customer:c], VALUE:Int:=1]"},
      {"-c.age", "NEGATE:Int:[PROPERTY:Int:age[ALIAS:main$Customer:c]]"},
      {"c.name is null", "IS:Boolean:[PROPERTY:String:name[ALIAS:main$Customer:c], VALUE:Object:]"},
      {"null is c.name", "IS:Boolean:[VALUE:Object:, PROPERTY:String:name[ALIAS:main$Customer:c]]"},
      {"c.score is nan", "IS_NAN:Boolean:[PROPERTY:Double:score[ALIAS:main$Customer:c]]"},
      {"c.score is not inf", "NOT:Boolean:[IS_POSITIVE_INFINITY:Boolean:[PROPERTY:Double:score[ALIAS:main$Customer:c]]]"},
      {"c.score is -inf", "IS_NEGATIVE_INFINITY:Boolean:[PROPERTY:Double:score[ALIAS:main$Customer:c]]"},
      {"c.age in [1, 2]",
       "IN:Boolean:[PROPERTY:Int:age[ALIAS:main$Customer:c], VALUE:zolv.collections.ArrayList<Int>:=__zolv_list_literal__(1, "
       "2)]"},
      {"Point(c.age, 1)", "CONSTRUCT:main$Point:main$Point[PROPERTY:Int:age[ALIAS:main$Customer:c], VALUE:Int:=1]"},
      {"c.name[1:]",
       "SLICE:String:[PROPERTY:String:name[ALIAS:main$Customer:c], VALUE:Int:=1, VALUE:Object:, VALUE:Int:=1]"},
      {"c.name[:2:3]",
       "SLICE:String:[PROPERTY:String:name[ALIAS:main$Customer:c], VALUE:Object:, VALUE:Int:=2, VALUE:Int:=3]"},
      {"c.name[::limitValue]", "SLICE:String:[PROPERTY:String:name[ALIAS:main$Customer:c], VALUE:Object:, "
                               "VALUE:Object:, PARAMETER:Int:limitValue=limitValue]"},
      {"cx", "PARAMETER:Int:cx=cx"},
      {"coalesce(c.name, \"?\")",
       "COALESCE:String:[PROPERTY:String:name[ALIAS:main$Customer:c], VALUE:String:=\"?\"]"},
  };
  for (const ShapeCase &shape : cases) {
    // Each shape gets a program of its own with a single selected expression, so its tree is the
    // whole projection, with no TUPLE around it.
    const ParsedQueries parsed =
        parseShop(std::string("q = query:\n    select ") + shape.select + "\n    from customers c\n");
    // Ends the test at the first text that does not parse, as there may be no plan to look into. A
    // wrong shape on the next line lets the remaining cases run.
    ASSERT_EQ(parsed.error, "") << shape.select;
    EXPECT_EQ(loweredProjection(parsed), shape.expected) << shape.select;
  }
}

TEST(QueryLoweringTest, AggregatesJoinsAndNullableAliases) {
  // count of an alias; a left-joined alias is nullable, its member paths
  // too, over an alias node that is not.
  ParsedQueries parsed = parseShop(R"(q = query:
    select c.name, a, a.city, count(a)
    from customers c
    left join c.address a
    group by c.name, a, a.city
)");
  ASSERT_EQ(parsed.error, "");
  // Several selected expressions become one TUPLE whose type lists the column types in order. The
  // question mark stands on a, on a.city and on the alias inside count, while count itself is a
  // plain Long.
  EXPECT_EQ(loweredProjection(parsed),
            "TUPLE:zolv.collections.Tuple<String, main$Address, String, Long>:[PROPERTY:String:name[ALIAS:main$Customer:c], ALIAS:main$Address:a?, "
            "PROPERTY:String:city?[ALIAS:main$Address:a], COUNT:Long:[ALIAS:main$Address:a?]]");
  // The join's record: kind, joined type, alias, base alias, path, source
  // index, condition, collection flag.
  const auto &joins = parsed.outer()->plan->children.at(10);
  // Asserted first because the next check reads the first record.
  ASSERT_EQ(joins->children.size(), 1u);
  // An association join has no source of its own, hence index -1, and a join without on gets the
  // constant true as its condition. The collection flag is false because address is a single
  // reference.
  EXPECT_EQ(dumpExpression(joins->children[0]),
            "zolv.data.internal.qir.QirJoin(zolv.data.internal.qir.QirJoinKind.LEFT, \"main$Address\", \"a\", \"c\", "
            "\"address\", -1, zolv.data.internal.qir.QirExpression(zolv.data.internal.qir.QirOperation.VALUE, "
            "\"Boolean\", \"\", true, false), false)");

  // A to-many join and two explicit joins: indexes 0 and 1, the association
  // between them -1.
  parsed = parseShop(R"(q = query:
    select c.name
    from customers c
    join ordered o1 on o1.total > 1
    join c.orders o
    join ordered o2
)");
  ASSERT_EQ(parsed.error, "");
  // Refers into the plan held by parsed, so it is good only until parsed is assigned again.
  const auto &three = parsed.outer()->plan->children.at(10)->children;
  ASSERT_EQ(three.size(), 3u);
  // Returns the raw token text, so string arguments keep their quotes: an empty base alias is two
  // quote characters, not an empty string.
  const auto argument = [](const std::shared_ptr<AbstractNode> &join, std::size_t i) {
    return join->children.at(i)->token->text;
  };
  // Only explicit joins count towards the source index. In the order written, ordered o1 takes 0,
  // c.orders o gets -1 and ordered o2 takes 1, not 2.
  EXPECT_EQ(argument(three[0], 5), "0");
  // A join on a separate source starts from no other alias, so its base alias is empty.
  EXPECT_EQ(argument(three[0], 3), "\"\"");
  // The on clause is lowered like a where clause and can use the alias that this same join
  // introduces.
  EXPECT_EQ(qir(three[0]->children.at(6)), "GREATER:Boolean:[PROPERTY:Long:total[ALIAS:main$Order:o1], VALUE:Int:=1]");
  EXPECT_EQ(argument(three[1], 5), "-1");
  EXPECT_EQ(argument(three[1], 4), "\"orders\"");
  EXPECT_EQ(argument(three[1], 7), "true");
  EXPECT_EQ(argument(three[2], 5), "1");
  EXPECT_EQ(argument(three[2], 7), "false");
}

// Follows an exists from the enclosing plan into its descriptor, first for a nested query over an
// association of the outer alias, then for one with a source of its own.
TEST(QueryLoweringTest, NestedQueriesBecomeSubqueries) {
  const ParsedQueries parsed = parseShop(R"(q = query:
    select c.name
    from customers c
    where exists(
            query:
                from c.orders o
                where o.total > c.age
        )
)");
  ASSERT_EQ(parsed.error, "");
  // The nested block is read once: only the plan computes an exists, so the
  // where has no local lambda.
  ASSERT_EQ(parsed.nodes.size(), 2u);
  // Correlation belongs to the block that reads from an outer alias, so the enclosing block stays
  // uncorrelated.
  EXPECT_FALSE(parsed.outer()->correlated);
  // EXISTS holds the descriptor: source alias, path, the nested plan, no
  // source of its own, correlated.
  const auto exists = parsed.outer()->plan->children.at(3);
  // These are just the five fixed arguments: the descriptor sits in the value slot, index 3, and
  // there are no operands.
  ASSERT_EQ(exists->children.size(), 5u);
  EXPECT_EQ(exists->children[0]->token->text, "zolv.data.internal.qir.QirOperation.EXISTS");
  const auto &subquery = exists->children[3];
  EXPECT_EQ(subquery->token->text, "zolv.data.internal.qir.QirSubquery");
  // Guards the read of child 2 that picks the nested block; the exact count is checked further
  // down.
  ASSERT_GE(subquery->children.size(), 3u);
  // Finds the nested block by the identity of its plan, so the test does not depend on the order
  // in which the harness lists the two blocks.
  const auto &nested = parsed.nodes[0]->plan == subquery->children[2] ? parsed.nodes[0] : parsed.nodes[1];
  EXPECT_TRUE(nested->correlated);
  ASSERT_EQ(subquery->children.size(), 5u);
  // The nested from clause c.orders is split into the alias c and the path orders.
  EXPECT_EQ(subquery->children[0]->token->text, "\"c\"");
  EXPECT_EQ(subquery->children[1]->token->text, "\"orders\"");
  // Compared by pointer: the descriptor holds the nested block's own plan node, not an equal copy.
  EXPECT_EQ(subquery->children[2], nested->plan);
  EXPECT_EQ(subquery->children[3]->token->text, "null");
  EXPECT_EQ(subquery->children[4]->token->text, "true");
  // The nested where reads the enclosing alias.
  EXPECT_EQ(qir(nested->plan->children.at(3)),
            "GREATER:Boolean:[PROPERTY:Long:total[ALIAS:main$Order:o], PROPERTY:Int:age[ALIAS:main$Customer:c]]");

  // An independent nested query carries its source and its explicit join
  // sources; it is not correlated.
  const ParsedQueries independent = parseShop(R"(q = query:
    select c.name
    from customers c
    where exists(
            query:
                from ordered o
                join ordered k on k.total > 1
        )
)");
  ASSERT_EQ(independent.error, "");
  // The first index 3 is the plan's where predicate, the second is the value slot of the EXISTS
  // call.
  const auto &sub = independent.outer()->plan->children.at(3)->children.at(3);
  // One child more than in the correlated case, because the source of the explicit join k is
  // appended behind the flag.
  ASSERT_EQ(sub->children.size(), 6u);
  EXPECT_EQ(sub->children[0]->token->text, "\"\"");
  // This slot, null for the correlated query, now holds the expression of the from clause.
  EXPECT_EQ(dumpExpression(sub->children[3]), "ordered");
  EXPECT_EQ(sub->children[4]->token->text, "false");
  EXPECT_EQ(dumpExpression(sub->children[5]), "ordered");
}

// block is the query's body without its first line; expected is the harness's report with error
// type, line, column and message.
struct ErrorCase {
  const char *block;
  const char *expected;
};

// The column tells which token is blamed. Behind four spaces and where, the predicate begins in
// column 11, and errors about a call or a receiver stand there. Errors about is stand at the
// operator: in c.name is "x" the path takes columns 11 to 16, so is begins at 18. Where an exists
// is compared with a bare query, the error stands at the second query keyword, two lines further
// down.
TEST(QueryLoweringTest, RefusedExpressions) {
  // Line 46 holds the where clause.
  const std::vector<ErrorCase> cases{
      {"    select c.name\n    from customers c\n    where twice(c.age) > 1\n",
       "TypeError 46:11: Function 'twice' is not explicitly translatable in ZQL"},
      {"    select c.name\n    from customers c\n    where exists(c.age)\n",
       "TypeError 46:11: ZQL exists requires an explicit nested query: boundary"},
      {"    select c.name\n    from customers c\n    where c.name is \"x\"\n",
       "TypeError 46:18: ZQL 'is' only accepts null or an IEEE floating identity literal"},
      {"    select c.name\n    from customers c\n    where nan is c.score\n",
       "TypeError 46:15: ZQL 'is' only accepts null or an IEEE floating identity literal"},
      {"    select c.name\n    from customers c\n    where c.score is nanf\n",
       "TypeError 46:19: ZQL IEEE identity predicate requires a Float left operand (not Double)"},
      {"    select c.name\n    from customers c\n    where c.age is inf\n",
       "TypeError 46:17: ZQL IEEE identity predicate requires a Double left operand (not Int)"},
      {"    select c.name\n    from customers c\n    where other.name.toLower() == \"x\"\n",
       "TypeError 46:11: ZQL method receiver must be rooted in the range alias"},
      {"    select c.name\n    from customers c\n    where exists(query:\n        from ordered o\n    , 1)\n",
       "TypeError 46:11: ZQL exists requires exactly one nested query"},
      {"    select c.name\n    from customers c\n    where c.exists(query:\n        from ordered o\n    )\n",
       "TypeError 46:11: ZQL exists requires exactly one nested query"},
      {"    select c.name\n    from customers c\n    where exists(query:\n        from ordered o\n    ) == (query:\n        from ordered k\n    )\n",
       "TypeError 48:11: Expression is not translatable in ZQL"},
      {"    select c.age & 1\n    from customers c\n",
       "TypeError 44:18: Operator '&' is not translatable in ZQL"},
  };
  for (const ErrorCase &error : cases) {
    const ParsedQueries parsed = parseShop(std::string("other = customers[0]\nq = query:\n") + error.block);
    // Carries on after a mismatch, so one run shows every message that changed.
    EXPECT_EQ(parsed.error, error.expected) << error.block;
  }
}

// Nodes no source text gives: the lowering still refuses them with its
// message at the right token.
TEST(QueryLoweringTest, ShapesTheParserNeverBuilds) {
  // The table knows just the alias c, which is what makes the alias d below unknown.
  const QueryAliasTable aliases{{"c", {"Customer", "", false}}};
  // Only the alias table is supplied and the other members are null, so a case added here has to
  // be one that gets by without them.
  const QirLoweringScope scope{nullptr, nullptr, &aliases, nullptr, nullptr};
  // makeToken takes the column before the line. The line stays 3, so tokens are told apart by
  // their column.
  const auto at = [](const char *text, int column, TokenTypes kind = TokenTypes::IDENTIFIER) {
    return makeToken(nullptr, kind, text, column, 3);
  };
  // Turns the outcome into one text: error type, column and message, or lowered when nothing is
  // thrown, so that a missing refusal reads as a plain mismatch.
  const auto messageOf = [&](const std::shared_ptr<ExpressionNode> &expression) {
    try {
      // The caller's token stands in column 5, which no token of the expressions below uses, so a
      // reported 5 can only mean this one.
      lowerExpressionToQir(scope, at("where", 5), expression);
    } catch (const CompilerException &error) {
      return error.reportedTypeName() + " " + std::to_string(error.column()) + ": " + error.message();
    }
    return std::string("lowered");
  };
  // Nothing to lower: at the caller's token.
  EXPECT_EQ(messageOf(nullptr), "TypeError 5: ZQL expression cannot be lowered to QIR");
  // "is" of one operand.
  auto is = std::make_shared<OperatorExpressionNode>(nullptr, at("is", 9, TokenTypes::OPERATOR));
  // With one operand the refusal comes at the operator's column 9, not at the operand's 7.
  is->addChild(std::make_shared<ValueExpressionNode>(nullptr, at("c", 7)));
  EXPECT_EQ(messageOf(is), "SyntaxError 9: ZQL 'is' requires two operands");
  // A slice of two children.
  auto token = at("__zolv_slice_expr__", 11);
  // No parser has run over this token, so it has to be marked as a call by hand.
  token->isCall = true;
  auto slice = std::make_shared<CallableExpressionNode>(nullptr, token);
  slice->addChild(std::make_shared<ValueExpressionNode>(nullptr, at("c", 7)));
  // Leaves the slice with a value and one bound, where the slices in ProjectionShapes have a value
  // and three bounds.
  slice->addChild(std::make_shared<ValueExpressionNode>(nullptr, at("1", 13, TokenTypes::INT_VALUE)));
  EXPECT_EQ(messageOf(slice), "SyntaxError 11: Invalid ZQL slice expression");
  // exists over a query correlated to an alias this query does not have.
  auto nested = std::make_shared<QueryExpressionNode>(nullptr, at("query", 20));
  // The plan is a mere placeholder. It takes the query past the check for an explicit nested
  // query, which the last case exercises, to the lookup of its alias.
  nested->setPlan(std::make_shared<ValueExpressionNode>(nullptr, at("plan", 20)));
  nested->setCorrelation("d", "orders");
  auto existsToken = at("exists", 13);
  existsToken->isCall = true;
  auto exists = std::make_shared<CallableExpressionNode>(nullptr, existsToken);
  exists->addChild(nested);
  EXPECT_EQ(messageOf(exists), "TypeError 13: Unknown enclosing ZQL alias in correlated subquery: d");
  // A nested query without its plan is no explicit nested query.
  nested->setCorrelation("", "");
  // The correlation was cleared first, so the missing plan is what is left to refuse. exists holds
  // this same node, so the change shows without building the call again.
  nested->setPlan(nullptr);
  EXPECT_EQ(messageOf(exists), "TypeError 13: ZQL exists requires an explicit nested query: boundary");
}

TEST(QueryLoweringTest, SpecialFloatLiterals) {
  const auto value = [](const char *text, TokenTypes kind = TokenTypes::KEYWORD) {
    return std::make_shared<ValueExpressionNode>(nullptr, makeToken(nullptr, kind, text, 1, 1));
  };
  // Unary signs have operator texts of their own, u- and u+. The result can be passed back in as
  // an operand, which is how the double minus is built.
  const auto minus = [](std::shared_ptr<ExpressionNode> operand, const char *text = "u-") {
    auto op = std::make_shared<OperatorExpressionNode>(nullptr, makeToken(nullptr, TokenTypes::OPERATOR, text, 1, 1));
    op->addChild(std::move(operand));
    return op;
  };
  // floatForm is true for the literals ending in f, also under a minus, and false in the rows
  // whose kind is None.
  struct Case {
    std::shared_ptr<ExpressionNode> expression;
    ZqlSpecialFloat kind;
    bool floatForm;
  };
  // A minus counts only directly over an infinity: -inf is NegativeInfinity, whereas -nan, +inf
  // and the doubly negated inf are None. An ordinary number and a null expression are None as
  // well, so a caller may ask about a missing operand.
  const std::vector<Case> cases{
      {value("nan"), ZqlSpecialFloat::NotANumber, false},
      {value("nanf"), ZqlSpecialFloat::NotANumber, true},
      {value("inf"), ZqlSpecialFloat::PositiveInfinity, false},
      {value("inff"), ZqlSpecialFloat::PositiveInfinity, true},
      {minus(value("inf")), ZqlSpecialFloat::NegativeInfinity, false},
      {minus(value("inff")), ZqlSpecialFloat::NegativeInfinity, true},
      {minus(value("nan")), ZqlSpecialFloat::None, false},
      {minus(value("inf"), "u+"), ZqlSpecialFloat::None, false},
      {minus(minus(value("inf"))), ZqlSpecialFloat::None, false},
      {value("1.5", TokenTypes::FLOAT_VALUE), ZqlSpecialFloat::None, false},
      {nullptr, ZqlSpecialFloat::None, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ZqlSpecialFloatLiteral literal = zqlSpecialFloatLiteral(cases[i].expression);
    EXPECT_EQ(literal.kind, cases[i].kind) << i;
    EXPECT_EQ(literal.floatForm, cases[i].floatForm) << i;
  }
}

TEST(QueryLoweringTest, PlanAndExecutionOfAPlainQuery) {
  const ParsedQueries parsed = parseShop("q = query:\n    from customers c\n");
  ASSERT_EQ(parsed.error, "");
  const auto &node = *parsed.outer();
  // With just a from clause, the where predicate is the constant true, the projection is the alias
  // itself, and joins and orders are empty lists. Arguments are found by position, so one inserted
  // here moves the indexes 3, 4, 5 and 10 that other tests read.
  EXPECT_EQ(dumpExpression(node.plan),
            "QueryCompiler.qirPlan(\"main$Customer\", \"main$Customer\", \"c\", "
            "zolv.data.internal.qir.QirExpression(zolv.data.internal.qir.QirOperation.VALUE, \"Boolean\", \"\", true, "
            "false), zolv.data.internal.qir.QirExpression(zolv.data.internal.qir.QirOperation.ALIAS, \"main$Customer\", "
            "\"c\", null, false), __zolv_list_literal__, Long(0), Long(-1), false, __zolv_list_literal__, "
            "__zolv_list_literal__, __zolv_list_literal__, false)");
  EXPECT_EQ(node.plan->children.size(), 13u);
  const auto &call = node.executionExpression->children;
  ASSERT_EQ(call.size(), 6u);
  // Both type arguments are the row type, since without select the result is the row.
  EXPECT_EQ(node.executionExpression->token->text, "QueryCompiler.createWithPlan<main$Customer, main$Customer>");
  EXPECT_EQ(dumpExpression(call[0]), "QueryCompiler.collectionSource<main$Customer>(customers)");
  // The local counterparts of the plan's constant predicate and alias projection: this lambda
  // answers true, and the next one hands back its row.
  EXPECT_EQ(dumpExpression(call[1]), "__zolv_lambda_expr__[QueryPredicate<main$Customer>.test](\"__zql_row\", true)");
  EXPECT_EQ(dumpExpression(call[2]),
            "__zolv_lambda_expr__[QuerySelector<main$Customer, main$Customer>.select](\"__zql_row\", __zql_row)");
  EXPECT_EQ(dumpExpression(call[3]), "__zolv_list_literal__");
  // The plan, with the places of its clauses (none but the from clause).
  EXPECT_EQ(call[4]->token->text, "QueryCompiler.sited");
  ASSERT_EQ(call[4]->children.size(), 2u);
  // The execution call and the query node share one plan object, so the two cannot drift apart.
  EXPECT_EQ(call[4]->children[0], node.plan);
  // Five pairs of line and column; 0, 0 marks a clause the query does not have.
  EXPECT_EQ(dumpExpression(call[4]->children[1]), "__zolv_list_literal__(0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
  EXPECT_EQ(call[5]->token->text, "\"from c\"");
}

TEST(QueryLoweringTest, HavingWithoutGroupByAggregatesTheWholeSource) {
  const ParsedQueries parsed = parseShop(R"(q = query:
    select count(c)
    from customers c
    having count(c) > 1
)");
  ASSERT_EQ(parsed.error, "");
  const auto &node = *parsed.outer();
  // having adds its predicate at index 12, in front of the closing flag. The flag moves to 13 and
  // is true here, while in the plain query it is the false at index 12.
  ASSERT_EQ(node.plan->children.size(), 14u);
  EXPECT_EQ(qir(node.plan->children[12]), "GREATER:Boolean:[COUNT:Long:[ALIAS:main$Customer:c], VALUE:Int:=1]");
  EXPECT_EQ(node.plan->children[13]->token->text, "true");
  // The result type is that of the single selected count, with no tuple around it.
  EXPECT_EQ(node.executionExpression->token->text, "QueryCompiler.createGroupedWithPlan<main$Customer, Long>");
  const auto &call = node.executionExpression->children;
  // The grouped call is one argument shorter than the plain one: its key selector stands at index
  // 2 and the plan with the clause places at 3.
  ASSERT_EQ(call.size(), 5u);
  // Without group by the key selector hands back the row itself, typed Object.
  EXPECT_EQ(dumpExpression(call[2]), "__zolv_lambda_expr__[QuerySelector<main$Customer, Object>.select](\"__zql_row\", __zql_row)");
  EXPECT_EQ(call[3]->children[0], node.plan);
  // The places of select and having: the query's second and fourth lines
  // after the shop's declarations, column 5.
  EXPECT_EQ(dumpExpression(call[3]->children[1]), "__zolv_list_literal__(0, 0, 43, 5, 0, 0, 45, 5, 0, 0)");

  // A key only the plan computes comes from the plan's group expressions.
  const ParsedQueries lowered = parseShop(R"(q = query:
    select c.name.toLower(), count()
    from customers c
    group by c.name.toLower()
)");
  ASSERT_EQ(lowered.error, "");
  const auto &grouped = lowered.outer()->executionExpression->children;
  ASSERT_EQ(grouped.size(), 5u);
  // Takes the place that the lambda has in the query without group by.
  EXPECT_EQ(grouped[2]->token->text, "zolv.data.internal.CanonicalGroupKeySelector<main$Customer>");
  ASSERT_EQ(grouped[2]->children.size(), 1u);
  EXPECT_EQ(grouped[2]->children[0], lowered.outer()->plan);
}

// One key goes through the plan and the other through a local selector, so both forms stand side
// by side in one query.
TEST(QueryLoweringTest, OrdersOnlyThePlanComputesReceiveThePlan) {
  const ParsedQueries parsed = parseShop(R"(q = query:
    select c.name
    from customers c
    order by c.name.toLower() desc nulls last, c.age
)");
  ASSERT_EQ(parsed.error, "");
  const auto &node = *parsed.outer();
  // The plan's orders.
  const auto &qirOrders = node.plan->children.at(5)->children;
  ASSERT_EQ(qirOrders.size(), 2u);
  EXPECT_EQ(qirOrders[0]->token->text, "zolv.data.internal.qir.QirOrder");
  EXPECT_EQ(qir(qirOrders[0]->children.at(0)), "LOWER:String:[PROPERTY:Object:name[ALIAS:main$Customer:c]]");
  // Children 1 and 2 are the descending flag and the place of nulls: desc gives true, nulls last
  // gives 2, and a key without a nulls clause gives 0.
  EXPECT_EQ(qirOrders[0]->children.at(1)->token->text, "true");
  EXPECT_EQ(qirOrders[0]->children.at(2)->token->text, "2");
  EXPECT_EQ(qirOrders[1]->children.at(2)->token->text, "0");
  // The local orders: a canonical one with the plan, a selector for the other.
  const auto &orders = node.executionExpression->children.at(3)->children;
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_NE(orders[0]->token->text.find("CanonicalQueryOrder"), std::string::npos) << orders[0]->token->text;
  // One argument more than a selector order: the plan stands at index 1, which moves the flag to 2
  // and the place of nulls to 3.
  ASSERT_EQ(orders[0]->children.size(), 4u);
  EXPECT_EQ(orders[0]->children[1], node.plan);
  EXPECT_EQ(orders[0]->children[2]->token->text, "true");
  EXPECT_EQ(orders[0]->children[3]->token->text, "2");
  // QueryOrder is also part of the name CanonicalQueryOrder, so the next check alone could not
  // tell the two forms apart. This one rules out the canonical form.
  EXPECT_EQ(orders[1]->token->text.find("Canonical"), std::string::npos) << orders[1]->token->text;
  EXPECT_NE(orders[1]->token->text.find("QueryOrder"), std::string::npos) << orders[1]->token->text;
  ASSERT_EQ(orders[1]->children.size(), 3u);
  // The alias gives way to the lambda's parameter: c.age is read as __zql_row.age, and the
  // selector's result type is the key's type, Int.
  EXPECT_EQ(dumpExpression(orders[1]->children[0]),
            "__zolv_lambda_expr__[QuerySelector<main$Customer, Int>.select](\"__zql_row\", __zql_row.age)");
  EXPECT_EQ(orders[1]->children[2]->token->text, "0");
}

} // namespace
} // namespace zolv::compiler::zql::testing
