// The clause analyses of a query block, called by the block parser in this
// order once the clauses are read and ordered. Each works on the block's
// state and throws a CompilerException at the first fault.
#pragma once

namespace zolv::compiler::zql {

struct QueryBlock;

// The "from" clause: source, range alias, query scope, alias table and the
// node (QuerySources.cpp).
void analyseZqlSource(QueryBlock &block);
// Every "join" clause in source order: the row type, the aliases, the local
// pipeline, the plan's joins and the fetch paths (QueryJoins.cpp).
void analyseZqlJoins(QueryBlock &block);
// "group by", "where", "select", "having", "order by", the aggregate rules,
// "offset" and "limit" (QueryFilterClauses.cpp).
void analyseZqlFilteringAndProjection(QueryBlock &block);

} // namespace zolv::compiler::zql
