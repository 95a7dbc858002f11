// The list, tuple, set and map literal readers. Each is called with its
// opening bracket consumed and returns the postfix run of the literal: the
// element runs followed by one synthesized call token named by a marker.
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

namespace zolv::compiler {

namespace {

// Terminator sets of the readers; immutable, shared by every parser.
const TerminatorSet &listTerminators() {
  static const TerminatorSet terminators = {",", "]"};
  return terminators;
}
const TerminatorSet &tupleTerminators() {
  static const TerminatorSet terminators = {",", ")"};
  return terminators;
}
const TerminatorSet &firstBracedTerminators() {
  static const TerminatorSet terminators = {":", ",", "}"};
  return terminators;
}
const TerminatorSet &bracedElementTerminators() {
  static const TerminatorSet terminators = {",", "}"};
  return terminators;
}
const TerminatorSet &mapKeyTerminators() {
  static const TerminatorSet terminators = {":"};
  return terminators;
}
const TerminatorSet &forStopWord() {
  static const TerminatorSet words = {"for"};
  return words;
}

// The opening bracket of a literal when the token is one, else empty: the
// bracket that an unclosed literal is reported at.
TokenPtr openerOrNone(const TokenPtr &token, const char *bracket) {
  return isOperatorToken(token, bracket) ? token : TokenPtr();
}

bool isSortedMapMarker(const std::string &marker) {
  return marker == "__zolv_sorted_map_literal__" || marker == "__zolv_sync_sorted_map_literal__";
}

} // namespace

TokenPtr makeLiteralToken(TreeGenerator &generator, const std::string &marker, std::int32_t count,
                          const TokenPtr &position) {
  TokenPtr token = makeToken(generator.tokenizer.get(), TokenTypes::IDENTIFIER, marker,
                             position ? position->column : 1, position ? position->line : 1);
  token->isCall = true;
  token->argumentCount = count;
  return token;
}

TokenRun &readExpressionTokensUntilTerminator(TreeGenerator &generator, TokenRun &output,
                                              const TerminatorSet &operatorTerminators,
                                              const TerminatorSet &keywordTerminators) {
  return generator.readExpressionTokensUntil(output, operatorTerminators, keywordTerminators);
}

// ---- Lists ------------------------------------------------------------------------------------

TokenRun &TreeGenerator::parsePlainListLiteral(TokenRun &output) {
  return parseListLiteral(output, "__zolv_list_literal__", "__zolv_list_comprehension__");
}

TokenRun &TreeGenerator::parseListLiteral(TokenRun &output, const std::string &literalMarker,
                                          const std::string &comprehensionMarker) {
  output.clear();
  Tokenizer &source = *tokenizer;
  // The position of the literal: the opening bracket.
  const TokenPtr position = source.lastToken();
  skipCommentsAndLineBreaks(source);

  // The empty list.
  if (isOperatorToken(source.peekToken(), "]")) {
    const TokenPtr closer = source.nextToken();
    output.push_back(makeLiteralToken(*this, literalMarker, 0, closer));
    return output;
  }

  // The first element, which may turn out to be a comprehension's value.
  skipCommentsAndLineBreaks(source);
  TokenRun first;
  readExpressionTokensUntil(first, listTerminators(), forStopWord());
  skipCommentsAndLineBreaks(source);
  TokenPtr separator = source.nextToken();
  // What follows it.
  const TokenPtr opener = openerOrNone(position, "[");
  if (!separator) {
    if (opener) raiseNotClosed(opener);
    raise(tokenOrLastRead(tokenizer, nullptr), ParserMessages::expectedListTerminator);
  }
  if (isKeywordToken(separator, "for")) {
    return parseComprehension(output, first, separator, "]", comprehensionMarker, "List");
  }
  if (!isOperatorToken(separator, ",") && !isOperatorToken(separator, "]")) {
    if (leavesBracketOpen(source, opener, separator)) raiseNotClosed(opener);
    raise(separator, ParserMessages::expectedAfterListValue);
  }

  // An empty first element (a comma right after the bracket) is dropped.
  std::int32_t count = 0;
  if (!first.empty()) {
    append(output, first);
    ++count;
  }

  // The other elements.
  while (isOperatorToken(separator, ",")) {
    skipCommentsAndLineBreaks(source);
    if (isOperatorToken(source.peekToken(), "]")) {
      source.nextToken();
      break;
    }
    TokenRun element;
    readExpressionTokensUntilTerminator(*this, element, listTerminators(), noTerminators());
    if (element.empty()) raise(tokenOrLastRead(tokenizer, source.peekToken()), ParserMessages::missingListValue);
    skipCommentsAndLineBreaks(source);
    separator = source.nextToken();
    if (!isOperatorToken(separator, ",") && !isOperatorToken(separator, "]")) {
      if (leavesBracketOpen(source, opener, separator)) raiseNotClosed(opener);
      raise(tokenOrLastRead(tokenizer, separator), ParserMessages::expectedAfterListValue);
    }
    append(output, element);
    ++count;
  }

  // The literal's marker.
  output.push_back(makeLiteralToken(*this, literalMarker, count, position));
  return output;
}

// ---- Tuples and parenthesised expressions -----------------------------------------------------------

TokenRun &TreeGenerator::parseTupleLiteral(TokenRun &output, const TokenPtr &openParenthesis) {
  output.clear();
  Tokenizer &source = *tokenizer;
  // The position: the furthest token read so far.
  const TokenPtr position = source.lastToken();
  const TokenPtr opener = openerOrNone(openParenthesis, "(");
  skipCommentsAndLineBreaks(source);

  // The empty tuple.
  if (isOperatorToken(source.peekToken(), ")")) {
    const TokenPtr closer = source.nextToken();
    output.push_back(makeLiteralToken(*this, "__zolv_tuple_literal__", 0, closer));
    return output;
  }

  // The elements.
  std::int32_t count = 0;
  bool commaSeen = false;
  for (;;) {
    skipCommentsAndLineBreaks(source);
    TokenRun element;
    readExpressionTokensUntilTerminator(*this, element, tupleTerminators(), noTerminators());
    skipCommentsAndLineBreaks(source);
    const TokenPtr separator = source.nextToken();
    const bool isComma = isOperatorToken(separator, ",");
    if (!isComma && !isOperatorToken(separator, ")")) {
      if (leavesBracketOpen(source, opener, separator)) raiseNotClosed(opener);
      raise(tokenOrLastRead(tokenizer, separator), ParserMessages::expectedInTuple);
    }
    if (element.empty() && isComma) raise(separator, ParserMessages::missingTupleValue);
    if (!element.empty()) {
      append(output, element);
      ++count;
    }
    if (!isComma) break;
    commaSeen = true;
  }

  // One element without a comma was only a grouping.
  if (commaSeen || count != 1) output.push_back(makeLiteralToken(*this, "__zolv_tuple_literal__", count, position));
  return output;
}

// ---- Sets and maps ----------------------------------------------------------------------------------

TokenRun &TreeGenerator::parseBracedLiteral(TokenRun &output, const std::string &setLiteralMarker,
                                            const std::string &mapLiteralMarker,
                                            const std::string &mapComprehensionMarker,
                                            const std::string &setComprehensionMarker) {
  output.clear();
  Tokenizer &source = *tokenizer;
  // The position: the "{".
  const TokenPtr position = source.lastToken();
  skipCommentsAndLineBreaks(source);

  // Empty braces: an empty map.
  if (isOperatorToken(source.peekToken(), "}")) {
    const TokenPtr closer = source.nextToken();
    output.push_back(makeLiteralToken(*this, mapLiteralMarker, 0, closer));
    return output;
  }

  // The first expression and what follows it.
  skipCommentsAndLineBreaks(source);
  TokenRun first;
  readExpressionTokensUntil(first, firstBracedTerminators(), forStopWord());
  skipCommentsAndLineBreaks(source);
  const TokenPtr separator = source.nextToken();

  // Dispatch.
  const TokenPtr opener = openerOrNone(position, "{");
  if (!separator) {
    if (opener) raiseNotClosed(opener);
    raise(tokenOrLastRead(tokenizer, nullptr), ParserMessages::expectedInBracedLiteral);
  }
  if (isKeywordToken(separator, "for")) {
    if (isSortedMapMarker(mapLiteralMarker)) raise(separator, ParserMessages::sortedMapComprehensionNeedsEntry);
    return parseComprehension(output, first, separator, "}", setComprehensionMarker, "Set");
  }

  if (isOperatorToken(separator, ":")) {
    // The map path.
    TokenRun key = std::move(first);
    std::int32_t entries = 0;
    for (;;) {
      // A value and what follows it.
      skipCommentsAndLineBreaks(source);
      TokenRun value;
      readExpressionTokensUntil(value, bracedElementTerminators(), forStopWord());
      skipCommentsAndLineBreaks(source);
      const TokenPtr after = source.nextToken();
      if (!after) {
        if (opener) raiseNotClosed(opener);
        raise(tokenOrLastRead(tokenizer, nullptr), ParserMessages::expectedAfterMapValue);
      }
      if (isKeywordToken(after, "for")) {
        if (entries == 0) return readMapComprehension(*this, output, key, value, after, mapComprehensionMarker);
        raise(after, ParserMessages::expectedAfterMapValue);
      }
      if (!isOperatorToken(after, ",") && !isOperatorToken(after, "}")) {
        if (leavesBracketOpen(source, opener, after)) raiseNotClosed(opener);
        raise(after, ParserMessages::expectedAfterMapValue);
      }
      // The entry.
      append(output, key);
      append(output, value);
      ++entries;
      // The end, possibly after a trailing comma.
      bool closed = isOperatorToken(after, "}");
      if (!closed) {
        skipCommentsAndLineBreaks(source);
        if (isOperatorToken(source.peekToken(), "}")) {
          source.nextToken();
          closed = true;
        }
      }
      if (closed) {
        output.push_back(makeLiteralToken(*this, mapLiteralMarker, 2 * entries, position));
        return output;
      }
      // The next key, up to its ':'.
      readExpressionTokensUntil(key, mapKeyTerminators(), noTerminators());
      const TokenPtr colon = source.nextToken();
      if (!isOperatorToken(colon, ":")) raise(tokenOrLastRead(tokenizer, colon), ParserMessages::expectedAfterMapKey);
    }
  }

  if (!isOperatorToken(separator, ",") && !isOperatorToken(separator, "}")) {
    if (leavesBracketOpen(source, opener, separator)) raiseNotClosed(opener);
    raise(separator, ParserMessages::expectedInBracedLiteral);
  }

  // The set path. 1. Sorted maps hold no set elements.
  if (isSortedMapMarker(mapLiteralMarker)) raise(tokenOrLastRead(tokenizer, separator), ParserMessages::sortedMapNeedsEntries);
  // An empty first element (a comma right after the brace) is dropped.
  std::int32_t count = 0;
  if (!first.empty()) {
    append(output, first);
    ++count;
  }
  // The other elements.
  TokenPtr last = separator;
  while (isOperatorToken(last, ",")) {
    skipCommentsAndLineBreaks(source);
    if (isOperatorToken(source.peekToken(), "}")) {
      source.nextToken();
      break;
    }
    TokenRun element;
    readExpressionTokensUntil(element, bracedElementTerminators(), noTerminators());
    if (element.empty()) raise(tokenOrLastRead(tokenizer, source.peekToken()), ParserMessages::missingSetValue);
    append(output, element);
    skipCommentsAndLineBreaks(source);
    last = source.nextToken();
    if (!isOperatorToken(last, ",") && !isOperatorToken(last, "}")) {
      if (leavesBracketOpen(source, opener, last)) raiseNotClosed(opener);
      raise(tokenOrLastRead(tokenizer, last), ParserMessages::expectedAfterSetValue);
    }
    ++count;
  }
  // The set's marker.
  output.push_back(makeLiteralToken(*this, setLiteralMarker, count, position));
  return output;
}

} // namespace zolv::compiler
