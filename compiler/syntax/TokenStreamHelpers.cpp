// Stream-level helpers of the parsers: skipping and recording layout, looking
// ahead and restoring the stream, synthesized tokens, parameter default
// values, and re-parsing a recorded token run in a nested parser.
#include "compiler/codegen/expressions/DefaultArguments.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

#include <sstream>

namespace zolv::compiler {

// ---- Layout and look-ahead ----------------------------------------------------------------

bool isLayoutToken(const Token &token) {
  return token.type == TokenTypes::COMMENT || token.type == TokenTypes::LINE_RETURN;
}

void skipCommentsAndLineBreaks(Tokenizer &tokenizer) {
  for (;;) {
    TokenPtr next = tokenizer.peekToken();
    if (!next || !isLayoutToken(*next)) return;
    tokenizer.nextToken();
  }
}

TokenPtr readRecordingToken(Tokenizer &tokenizer, TokenRun &record) {
  for (;;) {
    TokenPtr token = tokenizer.nextToken();
    if (!token) return nullptr;
    record.push_back(token);
    if (!isLayoutToken(*token)) return token;
  }
}

void pushBackRecorded(Tokenizer &tokenizer, const TokenRun &recorded) {
  for (auto token = recorded.rbegin(); token != recorded.rend(); ++token) tokenizer.pushBackToken(*token);
}

void pushBackTokens(TreeGenerator &generator, const TokenRun &recorded) {
  pushBackRecorded(*generator.tokenizer, recorded);
}

bool isQueryHeaderAhead(Tokenizer &tokenizer) {
  TokenRun record;
  bool answer = false;
  // ':' at once.
  TokenPtr token = readRecordingToken(tokenizer, record);
  if (isOperatorToken(token, ":")) {
    answer = true;
  } else if (isOperatorToken(token, "(")) {
    // A balanced parenthesised group, then ':'.
    int depth = 1;
    while (depth > 0) {
      token = readRecordingToken(tokenizer, record);
      if (!token) break;
      if (isOperatorToken(token, "(")) ++depth;
      if (isOperatorToken(token, ")")) --depth;
    }
    if (depth == 0) answer = isOperatorToken(readRecordingToken(tokenizer, record), ":");
  }
  // The stream as it was.
  pushBackRecorded(tokenizer, record);
  return answer;
}

bool continuesOnNextLine(TreeGenerator &generator, const TerminatorSet &operatorTerminators,
                         const TerminatorSet &keywordTerminators, int inlineIfDepth) {
  TokenRun record;
  const TokenPtr next = readRecordingToken(*generator.tokenizer, record);
  bool answer = false;
  if (next) {
    if (next->type == TokenTypes::OPERATOR) {
      answer = operatorTerminators.count(next->text) != 0;
    } else if (next->type == TokenTypes::KEYWORD) {
      answer = keywordTerminators.count(next->text) != 0 || (next->text == "else" && inlineIfDepth > 0);
    }
  }
  pushBackRecorded(*generator.tokenizer, record);
  return answer;
}

bool nextSignificantIsOperator(TreeGenerator &generator, const std::string &operatorText) {
  TokenRun record;
  const TokenPtr next = readRecordingToken(*generator.tokenizer, record);
  const bool answer = next && next->type == TokenTypes::OPERATOR && next->text == operatorText;
  pushBackRecorded(*generator.tokenizer, record);
  return answer;
}

TokenRun readLineExpressionTokens(TreeGenerator &generator, const TokenPtr &stopToken) {
  TokenRun run;
  generator.readExpressionTokens(run, stopToken);
  return run;
}

// ---- Synthesized tokens ---------------------------------------------------------------------------

TokenPtr makeMarkerToken(Tokenizer *tokenizer, const TokenPtr &reference, std::string text) {
  return makeToken(tokenizer, TokenTypes::IDENTIFIER, std::move(text), reference ? reference->column : 0,
                   reference ? reference->line : 0);
}

void pushValueCallOperators(std::deque<TokenPtr> &operatorStack, const TokenPtr &openParenthesis) {
  TokenPtr dot = makeToken(openParenthesis->tokenizer, TokenTypes::OPERATOR, ".", openParenthesis->column,
                           openParenthesis->line);
  dot->shareSourceName(*openParenthesis);
  TokenPtr invoke = makeToken(openParenthesis->tokenizer, TokenTypes::IDENTIFIER, "invoke", openParenthesis->column,
                              openParenthesis->line);
  invoke->shareSourceName(*openParenthesis);
  invoke->isCall = true;
  invoke->argumentCount = 1;
  operatorStack.push_back(std::move(dot));
  operatorStack.push_back(std::move(invoke));
}

std::string escapeStringLiteralText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '\t': escaped += "\\t"; break;
    case '\n': escaped += "\\n"; break;
    case '\r': escaped += "\\r"; break;
    case '"': escaped += "\\\""; break;
    case '\\': escaped += "\\\\"; break;
    default: escaped += c; break;
    }
  }
  return escaped;
}

bool isAdjacentLiteralPrefix(const Token &prefix, const Token &colon, const Token &bracket) {
  const auto prefixEnd = static_cast<std::int64_t>(prefix.column) + static_cast<std::int64_t>(prefix.text.size());
  return colon.line == prefix.line && colon.column == prefixEnd && bracket.line == colon.line &&
         bracket.column == colon.column + 1;
}

// ---- Default values and token runs ------------------------------------------------------------------

void readDefaultValueTokens(TreeGenerator &generator, TokenRun &output) {
  Tokenizer &source = *generator.tokenizer;
  int parentheses = 0;
  int squares = 0;
  int braces = 0;
  auto lower = [](int &depth) {
    if (depth > 0) --depth;
  };
  for (;;) {
    // The end of input leaves the value unterminated.
    TokenPtr token = source.nextToken();
    if (!token) {
      throw CompilerException(tokenOrLastRead(generator.tokenizer, nullptr), ParserMessages::unterminatedDefaultValue,
                              CompilerException::SyntaxErrorKind);
    }
    // Layout is dropped.
    if (isLayoutToken(*token)) continue;
    if (token->type == TokenTypes::OPERATOR) {
      const std::string &text = token->text;
      const bool topLevel = parentheses == 0 && squares == 0 && braces == 0;
      // A top-level ')' or ',' ends the value and is read again by the caller (6).
      if (topLevel && (text == ")" || text == ",")) {
        source.pushBackToken(std::move(token));
        return;
      }
      if (text == "(") ++parentheses;
      else if (text == "[") ++squares;
      else if (text == "{") ++braces;
      else if (text == ")") lower(parentheses);
      else if (text == "]") lower(squares);
      else if (text == "}") lower(braces);
    }
    // Everything else belongs to the value.
    output.push_back(std::move(token));
  }
}

std::shared_ptr<ExpressionNode> parseTokenRun(TreeGenerator &generator, const TokenRun &run,
                                              const std::shared_ptr<Context> &context, const TokenPtr &positionToken) {
  // Nothing to parse.
  if (run.empty()) {
    throw CompilerException(positionToken, ParserMessages::invalidExpression, CompilerException::SyntaxErrorKind);
  }
  // The run as one line of text, under the position token's source name.
  std::istringstream stream(joinTokenTexts(run));
  const std::string sourceName =
      positionToken && positionToken->sourceName ? *positionToken->sourceName : generator.fileName;
  // A nested parser in the caller's Context.
  TreeGenerator nested(sourceName, makeTokenizerFromStream(&stream, sourceName), context, false);
  nested.currentScope = context;
  // The expression.
  TokenRun tokens;
  nested.readExpressionTokens(tokens, nullptr);
  return nested.parseExpression(context, tokens);
}

std::shared_ptr<ExpressionNode> parseTokenRunIfAny(TreeGenerator &generator, const std::shared_ptr<Context> &context,
                                                   const TokenPtr &positionToken, const TokenRun &run) {
  if (run.empty()) return nullptr;
  return parseTokenRun(generator, run, context, positionToken);
}

std::shared_ptr<ExpressionNode> parseDefaultValueText(const std::string &text, const std::string &sourceName,
                                                      const std::shared_ptr<Context> &context) {
  std::istringstream stream(text);
  // A child of the Context holds what the nested parser sets up for its own
  // "file" (source path, implicit imports); the expression is parsed in the
  // Context itself, which stays as it was.
  TreeGenerator nested(sourceName, makeTokenizerFromStream(&stream, sourceName), context, true);
  nested.currentScope = context;
  TokenRun tokens;
  nested.readExpressionTokens(tokens, nullptr);
  if (tokens.empty()) return nullptr;
  return nested.parseExpression(context, tokens);
}

namespace token_stream_helpers_detail {

// Code generation re-parses default values through this parser; it is
// installed as the parser is loaded.
const bool defaultValueParserInstalled = (installDefaultValueParser(&parseDefaultValueText), true);

} // namespace token_stream_helpers_detail

} // namespace zolv::compiler
