/*
 * Maps the words of a query to operation names and clause ordinals, and sorts type names into
 * classes. Constant arrays hold the rows, an accessor for each hash table copies them in once, and
 * the public functions at the end probe those tables. Function and operator lookups share lookUp,
 * which answers a miss with an empty view; the type tests first cut the name with
 * zqlSimpleTypeName and then ask for membership. The hash tables store views, which stay valid
 * because they point at string literals.
 */
#include "query/zql/ZqlVocabulary.h"

#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zolv::compiler::zql {

namespace {

using WordPair = std::pair<std::string_view, std::string_view>;

// Several spellings may share one operation: toLower and lower both give LOWER. The size in the
// array type has to follow the rows: with 22 declared and 21 written, the last pair would be two
// empty views and still compile. The five aggregate operations are spelled out again in
// isZqlAggregateOperation.
constexpr std::array<WordPair, 21> functionRows{{
    {"toLower", "LOWER"},       {"lower", "LOWER"},       {"toUpper", "UPPER"},     {"upper", "UPPER"},
    {"toTrim", "TRIM"},         {"trim", "TRIM"},         {"length", "LENGTH"},     {"startsWith", "STARTS_WITH"},
    {"endsWith", "ENDS_WITH"},  {"coalesce", "COALESCE"}, {"nullif", "NULL_IF"},    {"abs", "ABS"},
    {"round", "ROUND"},         {"floor", "FLOOR"},       {"ceiling", "CEILING"},   {"count", "COUNT"},
    {"sum", "SUM"},             {"avg", "AVERAGE"},       {"min", "MINIMUM"},       {"max", "MAXIMUM"},
    {"exists", "EXISTS"},
}};

// Unary minus and tilde carry a "u" so that they don't collide with binary operators: "-" is
// SUBTRACT and "u-" is NEGATE.
constexpr std::array<WordPair, 20> operatorRows{{
    {"not", "NOT"},       {"u-", "NEGATE"},        {"u~", "BITWISE_NOT"}, {"and", "AND"},      {"or", "OR"},
    {"==", "EQUAL"},      {"!=", "NOT_EQUAL"},     {"<", "LESS"},         {"<=", "LESS_EQUAL"}, {">", "GREATER"},
    {">=", "GREATER_EQUAL"}, {"+", "ADD"},         {"-", "SUBTRACT"},     {"*", "MULTIPLY"},   {"/", "DIVIDE"},
    {"//", "FLOOR_DIVIDE"}, {"%", "MODULO"},       {"**", "POWER"},       {"in", "IN"},        {"is", "IS"},
}};

// The position is the ordinal that zqlClauseIndex returns, so inserting or moving a word renumbers
// those after it.
constexpr std::array<std::string_view, 9> clauseWords{"select", "from",  "join",   "where", "group",
                                                      "having", "order", "offset", "limit"};

// Rows hold simple names only; one with a package or type argument could never match, because the
// key is cut before the lookup.
constexpr std::array<std::string_view, 8> collectionTypeNames{
    "Collection", "IList", "List", "ArrayList", "ArrayListSync", "LinkedList", "LinkedListSync", "ImmutableList"};
constexpr std::array<std::string_view, 8> integralTypeNames{"Byte", "SByte", "Short", "UShort",
                                                            "Int",  "UInt",  "Long",  "ULong"};
// Contains every integral name, so an integral type also passes as primitive. A new integral name
// must go into both arrays to keep that true.
constexpr std::array<std::string_view, 14> primitiveTypeNames{"Boolean", "Bool",  "Byte",   "SByte",    "Short",
                                                              "UShort",  "Int",   "UInt",   "Long",     "ULong",
                                                              "Float",   "Double", "CodeUnit", "Char"};
constexpr std::array<std::string_view, 7> queryableTypeNames{"Queryable",     "Query",         "Repository",
                                                             "MemoryRepository", "SQLRepository", "JSONRepository",
                                                             "XMLRepository"};

using WordMap = std::unordered_map<std::string_view, std::string_view>;
using WordSet = std::unordered_set<std::string_view>;

// With a repeated key the first row wins, since emplace leaves an existing entry alone.
template <std::size_t N> WordMap buildMap(const std::array<WordPair, N> &rows) {
  WordMap map;
  map.reserve(N);
  for (const WordPair &row : rows) map.emplace(row.first, row.second);
  return map;
}

template <std::size_t N> WordSet buildSet(const std::array<std::string_view, N> &words) {
  // The last argument is the minimum bucket count, not a length.
  return WordSet(words.begin(), words.end(), N);
}

// The tables: built on first use under the static initialisation's own lock,
// read-only afterwards.
const WordMap &functionTable() {
  static const WordMap table = buildMap(functionRows);
  return table;
}
const WordMap &operatorTable() {
  static const WordMap table = buildMap(operatorRows);
  return table;
}
const std::unordered_map<std::string_view, std::int32_t> &clauseTable() {
  static const std::unordered_map<std::string_view, std::int32_t> table = [] {
    std::unordered_map<std::string_view, std::int32_t> map;
    map.reserve(clauseWords.size());
    // The index becomes the value: "where" stands at index 3 and is stored as 3.
    for (std::size_t i = 0; i < clauseWords.size(); ++i) map.emplace(clauseWords[i], static_cast<std::int32_t>(i));
    return map;
  }();
  return table;
}
const WordSet &collectionTypes() {
  static const WordSet table = buildSet(collectionTypeNames);
  return table;
}
const WordSet &integralTypes() {
  static const WordSet table = buildSet(integralTypeNames);
  return table;
}
const WordSet &primitiveTypes() {
  static const WordSet table = buildSet(primitiveTypeNames);
  return table;
}
const WordSet &queryableTypes() {
  static const WordSet table = buildSet(queryableTypeNames);
  return table;
}

// No row maps to an empty operation, so an empty result can only mean that the key was not found.
std::string_view lookUp(const WordMap &table, std::string_view key) {
  if (key.empty()) return {};  // no row has an empty word
  auto row = table.find(key);
  return row == table.end() ? std::string_view() : row->second;
}

} // namespace

std::string_view zqlFunctionOperation(std::string_view name) { return lookUp(functionTable(), name); }

std::string_view zqlOperatorOperation(const TokenPtr &token) {
  // The explicit view selects the overload that takes text.
  return token ? zqlOperatorOperation(std::string_view(token->text)) : std::string_view();
}

std::string_view zqlOperatorOperation(std::string_view operatorText) { return lookUp(operatorTable(), operatorText); }

std::int32_t zqlClauseIndex(std::string_view word) {
  const auto &table = clauseTable();
  auto row = table.find(word);
  // A miss has to be negative, since 0 is the valid ordinal of "select".
  return row == table.end() ? -1 : row->second;
}

// Expects the result of zqlFunctionOperation: "avg" itself gives false, its operation "AVERAGE"
// gives true.
bool isZqlAggregateOperation(std::string_view operation) {
  return operation == "COUNT" || operation == "SUM" || operation == "AVERAGE" || operation == "MINIMUM" ||
         operation == "MAXIMUM";
}

std::string_view zqlSimpleTypeName(std::string_view typeName) {
  // The type arguments go first because they may contain dots: "List<zolv.data.Row>" becomes
  // "List", whereas a search for the last dot in the full text would leave "Row>".
  const std::size_t open = typeName.find('<');
  std::string_view base = open == std::string_view::npos ? typeName : typeName.substr(0, open);
  const std::size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? base : base.substr(dot + 1);
}

bool isZqlCollectionType(std::string_view typeName) { return collectionTypes().count(zqlSimpleTypeName(typeName)); }
bool isZqlIntegralType(std::string_view typeName) { return integralTypes().count(zqlSimpleTypeName(typeName)); }
bool isZqlPrimitiveType(std::string_view typeName) { return primitiveTypes().count(zqlSimpleTypeName(typeName)); }
bool isZqlQueryableSourceType(std::string_view typeName) {
  return queryableTypes().count(zqlSimpleTypeName(typeName));
}

} // namespace zolv::compiler::zql
