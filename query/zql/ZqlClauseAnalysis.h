// The clause analyses of a query block, called by the block parser in this
// order once the clauses are read and ordered. Each works on the block's
// state and throws a CompilerException at the first fault.
#pragma once

#include "query/zql/ZqlAliasTable.h"

#include <functional>
#include <memory>

namespace zolv::compiler {
class ExpressionNode;
} // namespace zolv::compiler

namespace zolv::compiler::zql {

struct QueryBlock;

// The "from" clause: source, range alias, query scope, alias table and the
// node (ZqlSources.cpp).
void analyseZqlSource(QueryBlock &block);
// Every "join" clause in source order: the row type, the aliases, the local
// pipeline, the plan's joins and the fetch paths (ZqlJoins.cpp).
void analyseZqlJoins(QueryBlock &block);
// "group by", "where", "select", "having", "order by", the aggregate rules,
// "offset" and "limit" (ZqlFilterClauses.cpp).
void analyseZqlFilteringAndProjection(QueryBlock &block);
// A local condition (a where's, a join's) in which an operand that may read
// null meets an ordering, arithmetic or a Boolean test, rewritten so that
// the null gives the answer the query rules give it (ZqlFilterClauses.cpp);
// any other condition as it is; null when a part of it only the plan's
// evaluator answers (an ordering that may be unknown compared with a
// value). `parseCondition` reads the condition's tokens: once, and again
// wherever the rewriting needs a second copy of a part of it.
std::shared_ptr<ExpressionNode> guardZqlNullableOperands(
    QueryBlock &block, const QueryAliasTable &aliases,
    const std::function<std::shared_ptr<ExpressionNode>()> &parseCondition);
// The plan, the local orders and the execution call, recorded on the node
// (ZqlPlanAssembly.cpp).
void assembleZqlQueryPlan(QueryBlock &block);

// A typed expression of the block as a query-plan expression, with the
// block's current aliases and its enclosing ones; a reference to an
// enclosing alias marks the query as correlated.
std::shared_ptr<ExpressionNode> lowerZqlBlockExpression(QueryBlock &block, const std::shared_ptr<ExpressionNode> &expression);
// The same with another alias table (a join's, before the block takes it).
std::shared_ptr<ExpressionNode> lowerZqlBlockExpression(QueryBlock &block, const QueryAliasTable &aliases,
                                                        const std::shared_ptr<ExpressionNode> &expression);

} // namespace zolv::compiler::zql
