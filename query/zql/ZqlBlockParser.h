// The query block parser: reads a query block's header and clause lines,
// checks its layout and clause order, and analyses the clauses in their
// fixed order into one QueryExpressionNode. The state every clause analysis
// reads and extends is one QueryBlock; each clause group works on it in its
// own file (ZqlClauseAnalysis.h).
#pragma once

#include "compiler/base/Token.h"
#include "query/zql/ZqlAliasTable.h"
#include "query/zql/ZqlClause.h"
#include "query/zql/ZqlNodeFactories.h"
#include "query/zql/ZqlClauseExpressions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zolv::compiler {
class Context;
class ExpressionNode;
class TreeGenerator;
} // namespace zolv::compiler

namespace zolv::compiler::zql {

class QueryExpressionNode;

// An "order by" item as the local (in-memory) ordering sees it.
struct QueryLocalOrder {
  std::shared_ptr<ExpressionNode> localExpression;
  std::shared_ptr<ExpressionNode> typedExpression;
  std::string type;
  bool descending = false;
  std::int32_t nullPlacement = 0;  // 0 unspecified, 1 first, 2 last
  TokenPtr orderToken;
  bool canonical = false;  // the plan computes the key (no local expression)
  std::shared_ptr<ExpressionNode> qir;  // the typed expression as a plan expression
};

struct QueryBlock {
  QueryBlock(TreeGenerator &generator, std::shared_ptr<Context> blockContext, TokenPtr queryToken,
             std::uint32_t headerLevel);

  // ---- The block as written ------------------------------------------------------
  TreeGenerator &generator;
  std::shared_ptr<Context> blockContext;  // where the query stands; its locals are captured values
  TokenPtr queryToken;
  std::uint32_t headerLevel;
  std::shared_ptr<ExpressionNode> manager;  // the header's EntityManager expression, or null
  QueryClauses clauses;                     // split and in order

  // ---- Source and aliases (the "from" clause) --------------------------------------------
  std::shared_ptr<QueryExpressionNode> node;
  std::shared_ptr<Context> queryScope;  // declares every alias as a parameter of its element type
  std::string rootType;
  std::string rowType;  // the root type, widened to a join row by each join
  TokenPtr rangeAliasToken;
  bool implicitAlias = false;
  QueryAliasTable aliases;
  QueryEnclosingAliases enclosingAliases;
  QueryNameQualifier qualifier;
  std::shared_ptr<ExpressionNode> pipeline;  // the local pipeline: the source, then each join's call

  // ---- Joins ------------------------------------------------------------------------------------
  QueryNodes qirJoins;                   // "zolv.data.internal.qir.QirJoin" calls, in clause order
  std::int32_t explicitSourceCount = 0;  // the index the next explicit join gets

  // ---- Filtering, grouping, projection and ordering -----------------------------------------------
  bool aggregate = false;
  std::shared_ptr<ExpressionNode> localPredicate;
  bool canonicalWhere = false;  // the plan computes the where (localPredicate is then true)
  std::vector<std::shared_ptr<ExpressionNode>> localGroupKeys;
  bool canonicalGroupKeys = false;  // the plan computes the keys (one of localGroupKeys is null)
  std::vector<std::shared_ptr<ExpressionNode>> localItems;
  std::shared_ptr<ExpressionNode> localProjection;
  bool canonicalProjection = false;
  std::vector<QueryLocalOrder> localOrders;
  QueryNodes qirGroups;
  QueryNodes qirOrders;

private:
  std::vector<std::pair<std::string, std::shared_ptr<Context>>> rowScopes_;  // row type, shared scope
public:

  Tokenizer *tokenizer() const;
  // The block's scope over "__zql_row" of the row type (makeZqlRowScope).
  // The block's local expressions, lambdas and literals over one row type
  // share one while it holds nothing but that parameter: a row expression
  // whose reading records any change of a scope leaves it to the nodes it
  // made, and the next request makes another.
  std::shared_ptr<Context> rowScope(const std::string &rowType);
  // The run as a local expression over the row type (parseZqlRowExpression)
  // in the block's row scope of that type.
  std::shared_ptr<ExpressionNode> rowExpression(const ZqlTokens &tokens, const QueryClause &clause,
                                                const std::string &rowType, const QueryAliasTable &aliases);
  // The clause with the word, or null.
  const QueryClause *clause(std::string_view word) const { return findZqlClause(clauses, word); }
};

// The whole block after its "query" token; the token that ended the block
// is pushed back.
std::shared_ptr<QueryExpressionNode> parseZqlQueryBlock(TreeGenerator &generator,
                                                        const std::shared_ptr<Context> &context,
                                                        const TokenPtr &queryToken, std::uint32_t headerLevel);

} // namespace zolv::compiler::zql
