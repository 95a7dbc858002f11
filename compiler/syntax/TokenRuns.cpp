/*
 * Classifies single tokens and reads, joins, splits and searches token runs for the parsers. The
 * routines that split or search a run walk it once with a fresh BracketDepth, test each token
 * against the depth before it, and only then count it. Reading from a Tokenizer consumes tokens,
 * while the run routines leave their input unchanged, and split parts share its tokens.
 */
#include "compiler/syntax/TokenRuns.h"

#include "compiler/base/CompilerException.h"
#include "compiler/syntax/LexerMessages.h"
#include "compiler/syntax/Tokenizer.h"

#include <algorithm>

namespace zolv::compiler {

void BracketDepth::update(const Token &token) {
  // The size test also guards front() against an empty text.
  if (token.type != TokenTypes::OPERATOR || token.text.size() != 1) return;
  // Clamping at zero keeps a stray closer from hiding later separators: after a lone ')' the depth
  // is 0, not -1, so a following comma is still at top level.
  const auto close = [](std::int32_t &depth) { depth = depth > 0 ? depth - 1 : 0; };
  switch (token.text.front()) {
  case '(':
    ++parentheses;
    break;
  case ')':
    close(parentheses);
    break;
  case '[':
    ++squares;
    break;
  case ']':
    close(squares);
    break;
  case '{':
    ++braces;
    break;
  case '}':
    close(braces);
    break;
  default:
    break;
  }
}

TokenPtr tokenOrLastRead(const std::shared_ptr<Tokenizer> &tokenizer, const TokenPtr &token) {
  return tokenOrLastRead(tokenizer.get(), token);
}

TokenPtr tokenOrLastRead(const Tokenizer *tokenizer, const TokenPtr &token) {
  if (token) return token;
  if (tokenizer) return tokenizer->lastToken();
  return nullptr;
}

bool isSoftKeyword(std::string_view text) {
  return std::find(softKeywords.begin(), softKeywords.end(), text) != softKeywords.end();
}

bool isNameToken(const TokenPtr &token) {
  if (!token) return false;
  if (token->type == TokenTypes::IDENTIFIER) return true;
  return token->type == TokenTypes::KEYWORD && isSoftKeyword(token->text);
}

bool isStatementWord(std::string_view word) {
  static constexpr std::array<std::string_view, 19> words = {
      "if",   "elif",      "else", "for",    "while", "try",   "catch",    "finally", "def",    "class",
      "interface", "enum", "return", "throw", "break", "continue", "import", "assert", "const"};
  return isOneOf(words, word);
}

std::string reservedWordAsName(const TokenPtr &token, std::string_view what) {
  if (!token || token->type != TokenTypes::KEYWORD || isSoftKeyword(token->text) || token->text == "this" ||
      token->text == "super")
    return {};
  std::string message = "'" + token->text + "' is a reserved word and cannot name a ";
  message += what;
  return message;
}

bool isWordToken(const TokenPtr &token, std::string_view text) {
  if (!token) return false;
  if (token->type != TokenTypes::KEYWORD && token->type != TokenTypes::IDENTIFIER) return false;
  return token->text == text;
}

std::uint32_t tokenIndentLevel(const TokenPtr &token) {
  if (!token) return 0;
  // Columns 1 to 4 give level 0 and column 5 gives (5 - 1) / 4 = 1. Column 0 wraps to 4294967295 /
  // 4 = 1073741823.
  return (static_cast<std::uint32_t>(token->column) - 1u) / 4u;
}

// Skipped tokens are consumed and not recorded, so a caller that must restore the stream later
// cannot do it from the result alone.
TokenPtr nextSignificantToken(Tokenizer &tokenizer) {
  for (;;) {
    TokenPtr token = tokenizer.nextToken();
    if (!token) return nullptr;
    if (token->type != TokenTypes::COMMENT && token->type != TokenTypes::LINE_RETURN) return token;
  }
}

TokenRun readTokensUntilColon(Tokenizer &tokenizer, const TokenPtr &positionToken) {
  // An empty run, all brackets closed.
  TokenRun run;
  BracketDepth depth;
  for (;;) {
    // 2-5. The next token; comments are skipped, the line and the input must not end.
    TokenPtr token = tokenizer.nextToken();
    if (!token) {
      // At the end of input there is no token to carry a position, so the caller's token supplies
      // it.
      throw CompilerException(positionToken, LexerMessages::caseNeedsColon, CompilerException::SyntaxErrorKind);
    }
    if (token->type == TokenTypes::COMMENT) continue;
    // This test ignores the bracket depth, so a head cannot continue on the next line even inside
    // open brackets.
    if (token->type == TokenTypes::LINE_RETURN) {
      throw CompilerException(token, LexerMessages::colonBeforeLineEnd, CompilerException::SyntaxErrorKind);
    }
    // A ':' outside brackets ends the head.
    if (token->type == TokenTypes::OPERATOR) {
      // In "{a: 1}:" the first ':' is met at brace depth 1 and joins the run; '}' then lowers the
      // depth to 0, and the second ':' ends the head.
      depth.update(*token);
      if (token->text == ":" && depth.atTopLevel()) return run;
    }
    // Everything else belongs to the head.
    run.push_back(std::move(token));
  }
}

std::string joinTokenTexts(const TokenRun &run) {
  std::size_t length = 0;
  std::size_t count = 0;
  for (const TokenPtr &token : run) {
    if (!token) continue;
    length += token->text.size();
    ++count;
  }
  // One blank fits between each pair, so "a", "+", "b" need 3 + 2 = 5 characters. The guard keeps
  // count - 1 from wrapping when no token was counted.
  if (count > 1) length += count - 1;

  std::string joined;
  joined.reserve(length);
  bool first = true;
  for (const TokenPtr &token : run) {
    if (!token) continue;
    if (!first) joined += ' ';
    first = false;
    joined += token->text;
  }
  return joined;
}

std::vector<TokenRun> splitTokensAtTopLevelCommas(const TokenRun &run, std::size_t start, std::size_t end) {
  std::vector<TokenRun> parts;
  // Clamping lets a caller pass an end beyond the run; a start at or past it gives no parts.
  end = std::min(end, run.size());
  if (start >= end) return parts;

  TokenRun current;
  BracketDepth depth;
  for (std::size_t i = start; i < end; ++i) {
    const TokenPtr &token = run[i];
    if (!token) continue;
    if (depth.atTopLevel() && token->type == TokenTypes::OPERATOR && token->text == ",") {
      parts.push_back(std::move(current));
      // A moved-from vector has unspecified contents, so clear() makes the next part start empty.
      current.clear();
      continue;
    }
    depth.update(*token);
    current.push_back(token);
  }
  // For "f(a, b), c" the inner comma stays in the first part, giving two parts. Once a comma was
  // seen the last part is added even if empty; a range of only empty pointers still gives none.
  if (!current.empty() || !parts.empty()) parts.push_back(std::move(current));
  return parts;
}

std::vector<TokenRun> splitTokensAtTopLevelOperator(const TokenRun &run, std::string_view separator) {
  std::vector<TokenRun> parts;
  TokenRun current;
  BracketDepth depth;
  for (const TokenPtr &token : run) {
    if (!token) continue;
    if (depth.atTopLevel() && token->type == TokenTypes::OPERATOR && token->text == separator) {
      parts.push_back(std::move(current));
      current.clear();
      continue;
    }
    depth.update(*token);
    current.push_back(token);
  }
  // Added unconditionally, so an empty run gives one empty part, unlike the comma split.
  parts.push_back(std::move(current));
  return parts;
}

std::ptrdiff_t findTopLevelColon(const TokenRun &run) {
  BracketDepth depth;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const TokenPtr &token = run[i];
    if (!token) continue;
    if (depth.atTopLevel() && token->type == TokenTypes::OPERATOR && token->text == ":") {
      // The index is a position in the run itself, with skipped empty entries counted, so callers
      // can slice the run with it.
      return static_cast<std::ptrdiff_t>(i);
    }
    depth.update(*token);
  }
  return -1;
}

std::ptrdiff_t findTopLevelWord(const TokenRun &run, std::string_view word) {
  BracketDepth depth;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const TokenPtr &token = run[i];
    if (!token) continue;
    // A match inside brackets is passed over: searching "(a if b) if c" for "if" finds index 5,
    // not 2.
    if (depth.atTopLevel() && isWordToken(token, word)) return static_cast<std::ptrdiff_t>(i);
    depth.update(*token);
  }
  return -1;
}

} // namespace zolv::compiler
