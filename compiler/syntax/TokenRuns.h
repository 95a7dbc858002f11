// Small routines over tokens and token runs that every parser shares: the
// error-position token, soft keywords, word and name tests, indentation
// levels, reading a case head, joining texts and bracket-aware splitting.
#pragma once

#include "compiler/base/Token.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Tokenizer;

// An ordered sequence of tokens; bracket-aware routines skip empty entries.
using TokenRun = std::vector<TokenPtr>;

// Words accepted as names although most are reserved words ("value" is not;
// callers test identifier texts with it too).
inline constexpr std::array<std::string_view, 16> softKeywords = {
    "default",  "value", "get",   "set",       "operator", "property", "signal", "event",
    "emit",     "virtual", "writeonly", "query", "match",  "case",     "to",     "step",
};

// Depth of "(" ")", "[" "]" and "{" "}" over OPERATOR tokens; a closer at
// depth 0 leaves the depth at 0. Literal tokens never count.
struct BracketDepth {
  std::int32_t parentheses = 0;
  std::int32_t squares = 0;
  std::int32_t braces = 0;

  void update(const Token &token);
  bool atTopLevel() const { return parentheses == 0 && squares == 0 && braces == 0; }
};

// The token at which a parser reports an error: the token itself, else the
// tokenizer's last token, else empty (the error then has no position).
TokenPtr tokenOrLastRead(const std::shared_ptr<Tokenizer> &tokenizer, const TokenPtr &token);
TokenPtr tokenOrLastRead(const Tokenizer *tokenizer, const TokenPtr &token);

// Whether the word is one of the listed words.
template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N> &words, std::string_view word) {
  for (std::string_view listed : words)
    if (listed == word) return true;
  return false;
}

bool isSoftKeyword(std::string_view text);
// An IDENTIFIER, or a KEYWORD that is a soft keyword.
bool isNameToken(const TokenPtr &token);
// For a reserved word that cannot serve as a name (a KEYWORD that is neither a
// soft keyword nor "this" or "super"): "'" + word + "' is a reserved word and
// cannot name a " + what (the tokenizer's table of reserved words); else the empty text.
std::string reservedWordAsName(const TokenPtr &token, std::string_view what);
// Whether the reserved word begins a statement and never an expression:
// "if", "elif", "else", "for", "while", "try", "catch", "finally", "def",
// "class", "interface", "enum", "return", "throw", "break", "continue",
// "import", "assert" and "const".
bool isStatementWord(std::string_view word);
// A KEYWORD or IDENTIFIER with exactly this text.
bool isWordToken(const TokenPtr &token, std::string_view text);
// (column - 1) / 4 in unsigned 32-bit arithmetic; 0 for an empty pointer.
std::uint32_t tokenIndentLevel(const TokenPtr &token);

// The next token that is neither COMMENT nor LINE_RETURN; empty at the end.
TokenPtr nextSignificantToken(Tokenizer &tokenizer);
// The head of a case up to its top-level ':' (consumed, not returned).
// Throws "Expected ':' before end of line" at the LINE_RETURN, or
// "Expected ':' in match case" at positionToken when the input ends.
TokenRun readTokensUntilColon(Tokenizer &tokenizer, const TokenPtr &positionToken);

// Texts in order with one blank between consecutive texts.
std::string joinTokenTexts(const TokenRun &run);

// Parts of run[start, end) between top-level commas (dropped). A trailing
// comma yields a trailing empty part; an empty range yields no part.
std::vector<TokenRun> splitTokensAtTopLevelCommas(const TokenRun &run, std::size_t start, std::size_t end);
// Parts between top-level OPERATOR tokens with the separator text; always at least one part.
std::vector<TokenRun> splitTokensAtTopLevelOperator(const TokenRun &run, std::string_view separator);
// Index of the first top-level OPERATOR ":" (not "::"), or -1.
std::ptrdiff_t findTopLevelColon(const TokenRun &run);
// Index of the first top-level KEYWORD or IDENTIFIER with exactly this text, or -1.
std::ptrdiff_t findTopLevelWord(const TokenRun &run, std::string_view word);

} // namespace zolv::compiler
