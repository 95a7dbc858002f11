// One clause of a query block, and the readers of clause text: indentation
// levels, one clause's tokens over its continuation lines, the re-splitting
// of lines that hold several clauses, and the two checks of member paths.
#pragma once

#include "compiler/base/Token.h"
#include "query/zql/ZqlTokenUtilities.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zolv::compiler {
class Tokenizer;
}

namespace zolv::compiler::zql {

struct QueryClause {
  TokenPtr firstToken;  // the token that opened the clause ("where", "group", "left" ...)
  std::string word;     // its clause word; a join line opened by left, inner ... has "join"
  ZqlTokens tokens;     // the tokens after the first, comments dropped, continuation lines joined
};

using QueryClauses = std::vector<QueryClause>;

// (column - 1) / 4; 0 for a null token or one without a column.
std::uint32_t zqlTokenIndentLevel(const TokenPtr &token);
// The clause's tokens after its first token: the clause continues over the
// following lines indented deeper than the clause level, and a line break
// inside brackets is part of it. The first token of the next line is pushed
// back. Throws "Unbalanced delimiter in ZQL clause" at the first token.
ZqlTokens readZqlClauseTokens(Tokenizer &tokenizer, const TokenPtr &firstToken, std::uint32_t clauseLevel);
// Cuts every clause that holds further clause words outside brackets into
// several clauses (left/right/full outer join stays one).
QueryClauses splitZqlClauses(const QueryClauses &clauses);
// The first clause with exactly this word; null when none.
const QueryClause *findZqlClause(const QueryClauses &clauses, std::string_view word);
// IDENTIFIER ( "." IDENTIFIER )*, no call marker; null entries skipped.
bool isZqlDottedPath(const ZqlTokens &tokens);
// The member names of a path (an identifier holding dots gives several);
// throws the path errors, "Incomplete ZQL relationship path" at the position.
std::vector<std::string> zqlRelationshipPathMembers(const ZqlTokens &tokens, const TokenPtr &position);

} // namespace zolv::compiler::zql
