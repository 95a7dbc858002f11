// The "join" clauses: association, explicit and fetch joins.
#include "compiler/base/CompilerException.h"
#include "query/zql/QueryBlockParser.h"
#include "query/zql/QueryClauseAnalysis.h"

namespace zolv::compiler::zql {

void analyseZqlJoins(QueryBlock &block) {
  for (const QueryClause &clause : block.clauses) {
    if (clause.word != "join") continue;
    throw CompilerException(clause.firstToken, "ZQL join clauses are not analysed in this build",
                            CompilerException::SyntaxErrorKind);
  }
}

} // namespace zolv::compiler::zql
