// Token-level helpers of the query block parser, beside the parser's own
// nextSignificantToken (compiler/syntax/TokenRuns.h): the join-word
// normalisation, where a clause starts inside a line, splitting at top-level
// separators and the count(*) rewrite. Token texts are compared exactly;
// nothing here changes a token.
#pragma once

#include "compiler/base/Token.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler::zql {

using ZqlTokens = std::vector<TokenPtr>;

// "join" for "left", "inner", "right", "full" and "cross"; the word otherwise.
std::string_view zqlClauseWord(std::string_view word);
// Whether a clause begins at tokens[index] (a KEYWORD or IDENTIFIER clause
// word; "order"/"group" before "by"; "inner"/"cross" before "join";
// "left"/"right"/"full" before "join" or "outer").
bool isZqlClauseStart(const ZqlTokens &tokens, std::size_t index);
// The runs between the OPERATOR tokens with the separator's text outside
// brackets; always at least one (possibly empty) run.
std::vector<ZqlTokens> splitTokensAtTopLevel(const ZqlTokens &tokens, std::string_view separator);
// The tokens with every count ( * ) made count ( ).
ZqlTokens rewriteCountStar(const ZqlTokens &tokens);

// Whether the token is an OPERATOR opening or closing a bracket.
bool isZqlOpeningBracket(const Token &token);
bool isZqlClosingBracket(const Token &token);

} // namespace zolv::compiler::zql
