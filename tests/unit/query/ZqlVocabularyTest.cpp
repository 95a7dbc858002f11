// The query language's fixed vocabulary: every row of the function,
// operator and clause tables, the aggregate set and the four classes of type
// names, typed here as the language defines them.
#include "query/zql/ZqlVocabulary.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zolv::compiler::zql {
namespace {

// One row of a lookup table, shared by the function and operator tests.
struct WordRow {
  const char *word;
  const char *operation;  // "" when the word has no row
};

TEST(ZqlVocabulary, FunctionNamesMapToTheirOperations) {
  // Several names may share one operation, as toLower and lower do, but that gives no general
  // rule: toLength has no row. The lookup does not trim either, so "count " with its trailing
  // space finds nothing.
  const WordRow rows[] = {
      {"toLower", "LOWER"},     {"lower", "LOWER"},       {"toUpper", "UPPER"},       {"upper", "UPPER"},
      {"toTrim", "TRIM"},       {"trim", "TRIM"},         {"length", "LENGTH"},       {"startsWith", "STARTS_WITH"},
      {"endsWith", "ENDS_WITH"}, {"coalesce", "COALESCE"}, {"nullif", "NULL_IF"},     {"abs", "ABS"},
      {"round", "ROUND"},       {"floor", "FLOOR"},       {"ceiling", "CEILING"},     {"count", "COUNT"},
      {"sum", "SUM"},           {"avg", "AVERAGE"},       {"min", "MINIMUM"},         {"max", "MAXIMUM"},
      {"exists", "EXISTS"},
      // Exact and case-sensitive; no other names.
      {"COUNT", ""},            {"Sum", ""},              {"average", ""},            {"toLength", ""},
      {"", ""},                 {"count ", ""},
  };
  for (const WordRow &row : rows) EXPECT_EQ(zqlFunctionOperation(row.word), row.operation) << row.word;
}

TEST(ZqlVocabulary, OperatorTextsMapToTheirOperations) {
  // The prefix u marks the unary form, which keeps u- (NEGATE) apart from the binary - (SUBTRACT).
  // Words such as and, in and is are looked up in the same table as the symbols.
  const WordRow rows[] = {
      {"not", "NOT"},         {"u-", "NEGATE"},      {"u~", "BITWISE_NOT"}, {"and", "AND"},
      {"or", "OR"},           {"==", "EQUAL"},       {"!=", "NOT_EQUAL"},   {"<", "LESS"},
      {"<=", "LESS_EQUAL"},   {">", "GREATER"},      {">=", "GREATER_EQUAL"}, {"+", "ADD"},
      {"-", "SUBTRACT"},      {"*", "MULTIPLY"},     {"/", "DIVIDE"},       {"//", "FLOOR_DIVIDE"},
      {"%", "MODULO"},        {"**", "POWER"},       {"in", "IN"},          {"is", "IS"},
      // Unary plus, isnot and assignments have none.
      {"u+", ""},             {"isnot", ""},         {"=", ""},             {"+=", ""},
      {"notin", ""},
  };
  // Each row is asked twice, by text and through a token carrying that text, so the two overloads
  // cannot drift apart. A null token answers like an unknown operator, with an empty string.
  for (const WordRow &row : rows) {
    EXPECT_EQ(zqlOperatorOperation(row.word), row.operation) << row.word;
    EXPECT_EQ(zqlOperatorOperation(makeToken(nullptr, TokenTypes::OPERATOR, row.word, 1, 1)), row.operation)
        << row.word;
  }
  EXPECT_EQ(zqlOperatorOperation(TokenPtr()), "");
}

TEST(ZqlVocabulary, ClauseWordsHaveTheirOrdinals) {
  const struct {
    const char *word;
    std::int32_t index;
  } rows[] = {
      {"select", 0}, {"from", 1},  {"join", 2},   {"where", 3}, {"group", 4}, {"having", 5},
      {"order", 6},  {"offset", 7}, {"limit", 8}, {"left", -1}, {"inner", -1}, {"by", -1},
      {"distinct", -1}, {"Select", -1}, {"SELECT", -1}, {"", -1},
  };
  for (const auto &row : rows) EXPECT_EQ(zqlClauseIndex(row.word), row.index) << row.word;
}

TEST(ZqlVocabulary, AggregatesAreOperationNames) {
  // The set holds operation names, not the names written in a query. avg must first become AVERAGE
  // through zqlFunctionOperation; neither avg nor AVG is accepted directly.
  for (const char *operation : {"COUNT", "SUM", "AVERAGE", "MINIMUM", "MAXIMUM"}) {
    EXPECT_TRUE(isZqlAggregateOperation(operation)) << operation;
  }
  for (const char *word : {"count", "avg", "AVG", "LOWER", "EXISTS", ""}) {
    EXPECT_FALSE(isZqlAggregateOperation(word)) << word;
  }
  // Every aggregate function name leads to an aggregate operation.
  for (const char *name : {"count", "sum", "avg", "min", "max"}) {
    // This chains the two lookups as a caller would, so renaming an operation in one table but not
    // the other fails here.
    EXPECT_TRUE(isZqlAggregateOperation(zqlFunctionOperation(name))) << name;
  }
}

TEST(ZqlVocabulary, TypeClassesTestTheSimpleName) {
  const struct {
    const char *type;
    // The four answers are independent flags, not one category. Int is both integral and
    // primitive, Double is primitive only, and Decimal and String are none of the four.
    bool collection, integral, primitive, queryable;
  } rows[] = {
      {"Collection", true, false, false, false},
      {"IList<T>", true, false, false, false},
      {"List<String>", true, false, false, false},
      {"zolv.collections.ArrayList<Int>", true, false, false, false},
      {"ArrayListSync<Int>", true, false, false, false},
      {"LinkedList<Int>", true, false, false, false},
      {"LinkedListSync", true, false, false, false},
      {"ImmutableList<T>", true, false, false, false},
      {"Set<String>", false, false, false, false},
      {"Map<String, Int>", false, false, false, false},
      {"Byte", false, true, true, false},
      {"SByte", false, true, true, false},
      {"Short", false, true, true, false},
      {"UShort", false, true, true, false},
      {"Int", false, true, true, false},
      {"zolv.lang.Int", false, true, true, false},
      {"UInt", false, true, true, false},
      {"Long", false, true, true, false},
      {"ULong", false, true, true, false},
      {"Float", false, false, true, false},
      {"Double", false, false, true, false},
      {"Boolean", false, false, true, false},
      {"Bool", false, false, true, false},
      {"CodeUnit", false, false, true, false},
      {"Char", false, false, true, false},
      {"Decimal", false, false, false, false},
      {"String", false, false, false, false},
      {"Queryable<Customer>", false, false, false, true},
      {"zolv.data.Query<Row>", false, false, false, true},
      {"zolv.data.Repository<Customer, Long>", false, false, false, true},
      {"MemoryRepository<Customer, Long>", false, false, false, true},
      {"SQLRepository<Order, Long>", false, false, false, true},
      {"JSONRepository<Order, Long>", false, false, false, true},
      {"XMLRepository<Order, Long>", false, false, false, true},
      {"QueryJoinRow<A, B>", false, false, false, false},
      {"", false, false, false, false},
  };
  // Every type is put to all four tests, so a name added to the wrong class fails as well as one
  // missing from the right class.
  for (const auto &row : rows) {
    EXPECT_EQ(isZqlCollectionType(row.type), row.collection) << row.type;
    EXPECT_EQ(isZqlIntegralType(row.type), row.integral) << row.type;
    EXPECT_EQ(isZqlPrimitiveType(row.type), row.primitive) << row.type;
    EXPECT_EQ(isZqlQueryableSourceType(row.type), row.queryable) << row.type;
  }
}

// The tables are built once, by whichever thread asks first; every later
// answer is the same from every thread.
TEST(ZqlVocabulary, ConcurrentFirstLookupsAgree) {
  std::vector<std::thread> threads;
  // The vector has its full size before any thread starts, and each thread writes only its own
  // element, so no lock is needed. Growing it while threads run would move the elements under
  // them.
  std::vector<int> agreed(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs; agreed is
    // captured by reference so that the result reaches the test.
    threads.emplace_back([t, &agreed] {
      int ok = 0;
      for (int i = 0; i < 200; ++i) {
        // && binds tighter than +=, so ok grows by one only when all five answers are right, and
        // 200 means that no round failed.
        ok += zqlFunctionOperation("avg") == "AVERAGE" && zqlOperatorOperation("//") == "FLOOR_DIVIDE" &&
              zqlClauseIndex("limit") == 8 && isZqlIntegralType("ULong") && isZqlQueryableSourceType("Query<X>");
      }
      agreed[t] = ok;
    });
  }
  // Joining comes before reading agreed: it makes each thread's write visible here. A std::thread
  // destroyed while still joinable would also end the program.
  for (std::thread &thread : threads) thread.join();
  for (int ok : agreed) EXPECT_EQ(ok, 200);
}

} // namespace
} // namespace zolv::compiler::zql
