// Pieces of TreeGenerator shared by its implementation files only: the
// nesting guard, the state of one expression read, and a few helpers of the
// literal readers. Not part of the parser's interface.
#pragma once

#include "compiler/base/CompilerException.h"
#include "compiler/syntax/TreeGenerator.h"

#include <string>
#include <unordered_map>

namespace zolv::compiler {

// Whether less than half the calling thread's stack is left: deeper nesting
// is refused then, whatever the count of levels, so that the limits hold with
// the larger frames of an unoptimised build and leave the stages that walk
// the tree afterwards room for theirs.
bool isParserStackLow();

// Counts one level of nested reading for as long as it lives; throws
// "Expression is nested too deeply" at the position when the level passes
// the limit or the stack is low.
class TreeGenerator::NestingGuard {
public:
  NestingGuard(TreeGenerator &generator, const TokenPtr &position);
  NestingGuard(const NestingGuard &) = delete;
  NestingGuard &operator=(const NestingGuard &) = delete;
  ~NestingGuard() { --generator_.nestingDepth_; }

private:
  TreeGenerator &generator_;
};

// Which variant of the expression reader runs, and where it ends.
struct TreeGenerator::ReadMode {
  bool untilTerminator = false;            // readExpressionTokensUntil; else readExpressionTokens
  const TerminatorSet *operators = nullptr;  // never null
  const TerminatorSet *keywords = nullptr;   // never null
  TokenPtr stopToken;                      // readExpressionTokens only; may be empty
};

// The state of one expression read.
struct TreeGenerator::ReadState {
  ReadState(const ReadMode &readMode, TokenRun &out) : mode(readMode), output(out) {}

  const ReadMode &mode;
  TokenRun &output;
  OperatorStack stack;
  std::uint32_t parenthesisDepth = 0;
  std::uint32_t bracketDepth = 0;
  int inlineIfDepth = 0;
  bool expectOperand = true;
  bool lineStart = false;       // the next token begins a line
  bool tokenStartsLine = false; // the token being interpreted begins a line
  int callArgumentState = 0;    // 1 right after a call's "(", 2 once an argument began, 0 otherwise
  bool continuationKnown = false; // the layout run being skipped was already judged to continue
  bool finished = false;        // a rule ended the expression
  // The "else" of each inline conditional on the stack, where an error about
  // its missing value stands.
  std::unordered_map<const Token *, TokenPtr> elseTokens;
};

// The empty terminator set.
const TerminatorSet &noTerminators();

// The synthesized call token that ends a literal or comprehension run: the
// marker, the call marker set and the element count, at the position token
// (column 1, line 1 without one).
TokenPtr makeLiteralToken(TreeGenerator &generator, const std::string &marker, std::int32_t count,
                          const TokenPtr &position);

// The map comprehension steps of the braced literal reader, entered with the
// key and value runs and the consumed "for" token.
TokenRun &readMapComprehension(TreeGenerator &generator, TokenRun &output, const TokenRun &keyRun,
                               const TokenRun &valueRun, const TokenPtr &forToken, const std::string &marker);

// Whether the token found where a bracket's reader wanted its separator or
// closer shows that the bracket was never closed: the input ended (no token),
// or the token begins a later line at or before the indentation of the
// bracket's own line, as the next statement does.
bool leavesBracketOpen(const Tokenizer &tokenizer, const TokenPtr &opener, const TokenPtr &found);
// Throws "'" + bracket + "' opened here is not closed" at the opening bracket.
[[noreturn]] void raiseNotClosed(const TokenPtr &opener);

// Throws a syntax error with the message at the token.
[[noreturn]] inline void raise(const TokenPtr &token, const char *message) {
  throw CompilerException(token, message, CompilerException::SyntaxErrorKind);
}
[[noreturn]] inline void raise(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::SyntaxErrorKind);
}

// Appends the run's tokens to the output.
inline void append(TokenRun &output, const TokenRun &run) { output.insert(output.end(), run.begin(), run.end()); }

// Whether the token is an OPERATOR with exactly this text.
inline bool isOperatorToken(const TokenPtr &token, const char *text) {
  return token && token->type == TokenTypes::OPERATOR && token->text == text;
}
// Whether the token is a KEYWORD with exactly this text.
inline bool isKeywordToken(const TokenPtr &token, const char *text) {
  return token && token->type == TokenTypes::KEYWORD && token->text == text;
}

} // namespace zolv::compiler
