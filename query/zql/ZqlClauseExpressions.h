// The readers of clause expressions. A clause's token run becomes either a
// scope expression, parsed in the query scope where every alias is a
// parameter of its element type (typed and lowered for providers), or a
// row expression, parsed in a row scope whose one new name is "__zql_row" of
// the query's row type, every alias rewritten into a member path of it (the
// body of a local lambda). Bare properties of the root entity are qualified
// with the range alias first. Every function copies the tokens it changes.
#pragma once

#include "compiler/base/Token.h"
#include "query/zql/ZqlAliasTable.h"
#include "query/zql/ZqlClause.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolv::compiler {
class Context;
class ExpressionNode;
class TreeGenerator;
} // namespace zolv::compiler

namespace zolv::compiler::zql {

inline constexpr std::string_view zqlRowParameter = "__zql_row";
inline constexpr std::string_view zqlImplicitAlias = "__zql_root";

// What the qualification of bare names needs; built once per block.
struct QueryNameQualifier {
  std::shared_ptr<Context> queryScope;
  std::string rootType;
  std::shared_ptr<Context> blockContext;
  bool implicitAlias = false;  // the from clause named no alias ("__zql_root")
  TokenPtr rangeAliasToken;
  // The names asked of the root type so far, each with whether it is one of
  // its properties (the block's clauses read the same names again).
  mutable std::vector<std::pair<std::string, bool>> askedHeads = {};
};

// The run as one expression in the context, read by the generator's own
// expression reader and tree builder. The generator's tokenizer, current
// context and this thread's alias stack are as they were on every exit.
std::shared_ptr<ExpressionNode> parseZqlExpressionTokens(TreeGenerator &generator,
                                                         const std::shared_ptr<Context> &context,
                                                         const ZqlTokens &tokens, const QueryClause &clause);
// Each identifier whose head names a property of the root entity gets the
// range alias in front; throws the ambiguity TypeError when the head is also
// a name the block can see.
ZqlTokens qualifyZqlEntityProperties(const QueryNameQualifier &qualifier, const ZqlTokens &tokens);
// Each identifier referring to an alias becomes "__zql_row" + its row path
// (+ "." + the rest); "exists" becomes "QueryCompiler.exists" outside the
// queries nested in the run. With a scope, a member read from a text, a
// number or a truth value along the rest is read from that value, in
// brackets: "(__zql_row.nick).size".
ZqlTokens rewriteZqlRowReferences(const ZqlTokens &tokens, const QueryAliasTable &aliases,
                                  const std::shared_ptr<Context> &scope = nullptr);
// A new child of the block context declaring "__zql_row" of the row type.
std::shared_ptr<Context> makeZqlRowScope(const std::shared_ptr<Context> &blockContext, const std::string &rowType);
// The run in the query scope, with the block's aliases (row paths emptied)
// on this thread's alias stack while it is read; count(*) reads as count().
std::shared_ptr<ExpressionNode> parseZqlScopeExpression(const QueryAliasTable &aliases, TreeGenerator &generator,
                                                        const std::shared_ptr<Context> &queryScope,
                                                        const QueryNameQualifier &qualifier, const ZqlTokens &tokens,
                                                        const QueryClause &clause);
// The run over "__zql_row" of the row type, aliases taken from the table.
std::shared_ptr<ExpressionNode> parseZqlRowExpression(const QueryNameQualifier &qualifier, TreeGenerator &generator,
                                                      const std::shared_ptr<Context> &blockContext,
                                                      const ZqlTokens &tokens, const QueryClause &clause,
                                                      const std::string &rowType, const QueryAliasTable &aliases);
// The same in a row scope made by makeZqlRowScope.
std::shared_ptr<ExpressionNode> parseZqlRowExpressionIn(const QueryNameQualifier &qualifier, TreeGenerator &generator,
                                                        const std::shared_ptr<Context> &rowScope,
                                                        const ZqlTokens &tokens, const QueryClause &clause,
                                                        const QueryAliasTable &aliases);
// The manager's repository<E, I>() for a one-token join source naming an
// entity with exactly one identity; null otherwise. entityType receives the
// instantiated name tried, in every case.
std::shared_ptr<ExpressionNode> makeZqlRepositorySource(const std::shared_ptr<Context> &queryScope,
                                                        const std::shared_ptr<Context> &blockContext,
                                                        TreeGenerator &generator,
                                                        const std::shared_ptr<ExpressionNode> &manager,
                                                        const TokenPtr &sourceToken, std::string &entityType);
// manager "." repository<entityType, identityType>() at the position.
std::shared_ptr<ExpressionNode> makeZqlRepositoryCall(const std::shared_ptr<Context> &context, TreeGenerator &generator,
                                                      const std::shared_ptr<ExpressionNode> &manager,
                                                      const TokenPtr &position, const std::string &entityType,
                                                      const std::string &identityType);
// The constant zolv.data.internal.qir.QirJoinKind.<kind> (INNER, LEFT,
// RIGHT, FULL, CROSS) at the position token.
std::shared_ptr<ExpressionNode> makeZqlJoinKindValue(const std::shared_ptr<Context> &queryScope,
                                                     TreeGenerator &generator, std::string_view kind,
                                                     const TokenPtr &position);

} // namespace zolv::compiler::zql
