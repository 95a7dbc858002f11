// The readers of clause text: levels, clause tokens, clause splitting and
// member paths.
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "query/zql/ZqlClause.h"
#include "query/zql/ZqlMessages.h"

namespace zolv::compiler::zql {

namespace {

// Never returns, so the checks below can go on using a token's fields right after a failed test.
[[noreturn]] void clauseTextError(const TokenPtr &token, std::string_view message) {
  throw CompilerException(token, std::string(message), CompilerException::SyntaxErrorKind);
}

int bracketStep(const Token &token) {
  if (isZqlOpeningBracket(token)) return 1;
  if (isZqlClosingBracket(token)) return -1;
  return 0;
}

} // namespace

// Four columns make a level, counted from column 1: columns 1 to 4 give 0, column 5 gives (5 - 1)
// / 4 = 1 and column 9 gives 2. A null token or a column below 1 is level 0, which keeps a
// negative value out of the unsigned cast.
std::uint32_t zqlTokenIndentLevel(const TokenPtr &token) {
  if (!token || token->column < 1) return 0;
  return static_cast<std::uint32_t>(token->column - 1) / 4;
}

// Reads until a line starts no deeper than clauseLevel or the input ends. With clauseLevel 1, a
// next line at column 9 (level 2) continues the clause and one at column 5 (level 1) ends it.
// firstToken only gives the bracket error its position and is not part of the result.
ZqlTokens readZqlClauseTokens(Tokenizer &tokenizer, const TokenPtr &firstToken, std::uint32_t clauseLevel) {
  ZqlTokens tokens;
  tokens.reserve(16);
  int depth = 0;
  TokenPtr token = tokenizer.nextToken();
  while (token) {
    if (token->type == TokenTypes::COMMENT) {
      // Comments are dropped.
    } else if (token->type == TokenTypes::LINE_RETURN && depth > 0) {
      // A line break inside brackets belongs to the clause.
      tokens.push_back(std::move(token));
    } else if (token->type == TokenTypes::LINE_RETURN) {
      // The line ends: a deeper next line continues the clause.
      ZqlTokens lookAhead;
      TokenPtr next = tokenizer.nextToken();
      // Blank and comment lines don't decide where the clause ends; the first other token does.
      // They are held because they must go back if the clause is over, and are dropped if it
      // continues.
      while (next && (next->type == TokenTypes::COMMENT || next->type == TokenTypes::LINE_RETURN)) {
        lookAhead.push_back(next);
        next = tokenizer.nextToken();
      }
      if (!next || next->column == 0 || zqlTokenIndentLevel(next) <= clauseLevel) {
        if (next) lookAhead.push_back(next);
        // Pushed in reverse, so the earliest token goes back last. The line break that ended the
        // clause's own line is not among them and stays consumed.
        for (auto back = lookAhead.rbegin(); back != lookAhead.rend(); ++back) tokenizer.pushBackToken(*back);
        break;
      }
      // The token already read must pass through the loop's tests, so that a bracket opening a
      // continuation line is counted. Falling through to the read at the bottom would lose it.
      token = std::move(next);
      continue;
    } else {
      // 3., 6. Everything else is the clause's.
      depth += bracketStep(*token);
      tokens.push_back(std::move(token));
    }
    token = tokenizer.nextToken();
  }
  // Brackets must balance.
  if (depth != 0) clauseTextError(firstToken, zql_messages::unbalancedDelimiter);
  return tokens;
}

// Cuts each clause where another clause word stands outside brackets. Every input yields at least
// one clause, even without tokens, and the order is kept.
QueryClauses splitZqlClauses(const QueryClauses &clauses) {
  QueryClauses result;
  result.reserve(clauses.size());
  for (const QueryClause &input : clauses) {
    QueryClause working{input.firstToken, input.word, {}};
    working.tokens.reserve(input.tokens.size());
    int depth = 0;
    for (std::size_t i = 0; i < input.tokens.size(); ++i) {
      const TokenPtr &token = input.tokens[i];
      // A clause word directly after the opening word does not cut, since working is still empty
      // there: "left join x" stays one clause.
      if (depth == 0 && !working.tokens.empty() && isZqlClauseStart(input.tokens, i)) {
        // In "left outer join x" the word "join" arrives with "outer" as the only token collected,
        // so it must not start a clause of its own.
        const bool outerJoinWord = token->text == "join" && working.firstToken &&
                                   (working.firstToken->text == "left" || working.firstToken->text == "right" ||
                                    working.firstToken->text == "full") &&
                                   working.tokens.size() == 1 && working.tokens.front() &&
                                   working.tokens.front()->text == "outer";
        if (!outerJoinWord) {
          result.push_back(std::move(working));
          // The starting word becomes the new clause's firstToken and word, not one of its tokens.
          // The assignment also refills working after the move.
          working = QueryClause{token, std::string(zqlClauseWord(token->text)), {}};
          working.tokens.reserve(input.tokens.size() - i);
          continue;
        }
      }
      working.tokens.push_back(token);
      if (token) depth += bracketStep(*token);
    }
    result.push_back(std::move(working));
  }
  return result;
}

// Returns the first match, or null. The pointer refers into the caller's vector and lasts only as
// long as that element stays in place.
const QueryClause *findZqlClause(const QueryClauses &clauses, std::string_view word) {
  for (const QueryClause &clause : clauses) {
    if (clause.word == word) return &clause;
  }
  return nullptr;
}

// Identifiers and dots must alternate, beginning and ending with an identifier: "a . b" passes,
// while "a .", "a b", a call and an empty run fail. Null tokens are skipped.
bool isZqlDottedPath(const ZqlTokens &tokens) {
  bool expectIdentifier = true;
  bool any = false;
  for (const TokenPtr &token : tokens) {
    if (!token) continue;
    any = true;
    if (expectIdentifier) {
      if (token->type != TokenTypes::IDENTIFIER || token->isCall) return false;
    } else if (token->type != TokenTypes::OPERATOR || token->text != ".") {
      return false;
    }
    expectIdentifier = !expectIdentifier;
  }
  return any && !expectIdentifier;
}

// An identifier token may itself contain dots, so both spellings are split: the tokens "a.b", ".",
// "c" give a, b, c.
std::vector<std::string> zqlRelationshipPathMembers(const ZqlTokens &tokens, const TokenPtr &position) {
  std::vector<std::string> members;
  bool memberExpected = true;
  for (const TokenPtr &token : tokens) {
    if (!token) continue;
    if (token->type == TokenTypes::OPERATOR) {
      if (token->text != ".") clauseTextError(token, zql_messages::associationNotPath);
      if (memberExpected) clauseTextError(token, zql_messages::emptyPathMember);
      memberExpected = true;
      continue;
    }
    if (token->type != TokenTypes::IDENTIFIER || !memberExpected) clauseTextError(token, zql_messages::associationNotPath);
    std::size_t start = 0;
    for (;;) {
      // For "o.items" the first dot is at 1, giving "o"; the search resumes at 2, finds no more
      // and takes "items". A leading, doubled or trailing dot leaves an empty piece, which is an
      // error.
      const std::size_t dot = token->text.find('.', start);
      std::string piece = token->text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      if (piece.empty()) clauseTextError(token, zql_messages::emptyPathMember);
      members.push_back(std::move(piece));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    memberExpected = false;
  }
  // A run that is empty or ends in a dot has no later token to blame, so the error goes to the
  // position passed in.
  if (members.empty() || memberExpected) clauseTextError(position, zql_messages::incompletePath);
  return members;
}

} // namespace zolv::compiler::zql
