/*
 * Works on token vectors by exact text and token type, keeping no state between calls. The bracket
 * tests drive the splitter's depth count, and one bounds-checked look-ahead serves both the clause
 * test and the count rewrite. Results are new vectors holding the same token pointers.
 */
#include "query/zql/ZqlTokenUtilities.h"


namespace zolv::compiler::zql {

namespace {

// An index past the end or a null token answers false, so callers can look ahead without checking
// the size.
bool hasText(const ZqlTokens &tokens, std::size_t index, std::string_view text) {
  return index < tokens.size() && tokens[index] && tokens[index]->text == text;
}

} // namespace

bool isZqlOpeningBracket(const Token &token) {
  return token.type == TokenTypes::OPERATOR && (token.text == "(" || token.text == "[" || token.text == "{");
}

bool isZqlClosingBracket(const Token &token) {
  return token.type == TokenTypes::OPERATOR && (token.text == ")" || token.text == "]" || token.text == "}");
}

std::string_view zqlClauseWord(std::string_view word) {
  if (word == "left" || word == "inner" || word == "right" || word == "full" || word == "cross") return "join";
  return word;
}

bool isZqlClauseStart(const ZqlTokens &tokens, std::size_t index) {
  if (index >= tokens.size() || !tokens[index]) return false;
  const Token &token = *tokens[index];
  if (token.type != TokenTypes::KEYWORD && token.type != TokenTypes::IDENTIFIER) return false;
  const std::string &text = token.text;
  if (text == "select" || text == "from" || text == "where" || text == "having" || text == "offset" ||
      text == "limit" || text == "join") {
    return true;
  }
  if (text == "order" || text == "group") return hasText(tokens, index + 1, "by");
  if (text == "inner" || text == "cross") return hasText(tokens, index + 1, "join");
  if (text == "left" || text == "right" || text == "full") {
    // "outer" is enough by itself; whether "join" follows it is not checked here.
    return hasText(tokens, index + 1, "join") || hasText(tokens, index + 1, "outer");
  }
  return false;
}

std::vector<ZqlTokens> splitTokensAtTopLevel(const ZqlTokens &tokens, std::string_view separator) {
  std::vector<ZqlTokens> groups(1);
  int depth = 0;
  for (const TokenPtr &token : tokens) {
    if (token && token->type == TokenTypes::OPERATOR) {
      if (isZqlOpeningBracket(*token)) ++depth;
      if (isZqlClosingBracket(*token)) --depth;
      // Brackets are counted before this test, so with "," the tokens of "f(a, b), c" give two
      // groups: the inner comma is seen at depth 1. A trailing separator leaves an empty last
      // group.
      if (depth == 0 && token->text == separator) {
        groups.emplace_back();
        continue;
      }
    }
    groups.back().push_back(token);
  }
  return groups;
}

ZqlTokens rewriteCountStar(const ZqlTokens &tokens) {
  ZqlTokens result;
  result.reserve(tokens.size());
  for (std::size_t j = 0; j < tokens.size(); ++j) {
    if (hasText(tokens, j, "count") && hasText(tokens, j + 1, "(") && hasText(tokens, j + 2, "*") &&
        hasText(tokens, j + 3, ")")) {
      result.push_back(tokens[j]);
      result.push_back(tokens[j + 1]);
      result.push_back(tokens[j + 3]);
      // Together with the loop's own step this passes all four matched tokens.
      j += 3;
      continue;
    }
    result.push_back(tokens[j]);
  }
  return result;
}

} // namespace zolv::compiler::zql
