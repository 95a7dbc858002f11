// The block parser. This build parses the statements that are expressions
// (calls, operators, literals); every other statement, and a statement that
// continues after its expression, is reported as not available yet. The
// statement and declaration parsers take their places here.
#include "compiler/codegen/AbstractNode.h"
#include "compiler/codegen/ExpressionNode.h"
#include "compiler/syntax/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

#include <array>
#include <algorithm>
#include <string_view>

namespace zolv::compiler {

namespace {

// Keywords that begin a statement or declaration of their own.
constexpr std::array<std::string_view, 30> statementKeywords = {
    "if",        "try",     "throw",     "assert",  "def",    "return",   "for",        "while",
    "break",     "continue", "const",    "readonly", "public", "private",  "protected",  "static",
    "abstract",  "final",   "writeonly", "native",  "override", "class",  "interface",  "enum",
    "annotation", "pass",   "import",    "match",   "emit",   "package",
};

// The assignment operators, whose statements are lowered by the statement parser.
constexpr std::array<std::string_view, 14> assignmentOperators = {
    "=", "+=", "-=", "*=", "/=", "//=", "%=", "**=", "@=", "&=", "|=", "^=", "<<=", ">>=",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

[[noreturn]] void raise(const TokenPtr &token, const char *message) {
  throw CompilerException(token, message, CompilerException::SyntaxErrorKind);
}

[[noreturn]] void statementsUnavailable(const TokenPtr &token) {
  throw CompilerException(token, ParserMessages::statementsUnavailable, CompilerException::GeneralErrorKind);
}

// Whether a statement may begin with the token as an expression statement.
bool beginsExpressionStatement(const Token &token) {
  switch (token.type) {
  case TokenTypes::IDENTIFIER:
  case TokenTypes::OPERATOR:
  case TokenTypes::INT_VALUE:
  case TokenTypes::FLOAT_VALUE:
  case TokenTypes::CHAR:
  case TokenTypes::CODE_UNIT:
  case TokenTypes::STRING:
  case TokenTypes::REGEX:
    return true;
  case TokenTypes::KEYWORD:
    return token.text == "true" || token.text == "false" || token.text == "null" || token.text == "not" ||
           token.text == "this" || token.text == "super" || isSoftKeyword(token.text);
  default:
    return false;
  }
}

} // namespace

void TreeGenerator::parseBlock(const std::shared_ptr<AbstractNode> &node, std::uint32_t level) {
  // Entry: the block's scope and level, restored on every way out.
  restoreScopeGuard guard(this);
  if (node) currentScope = node->context;
  currentIndent = static_cast<std::int32_t>(level);
  const std::shared_ptr<Context> blockScope = currentScope;

  bool lineStart = true;
  for (;;) {
    // 1. The end of input ends the block.
    TokenPtr token = tokenizer->nextToken();
    if (!token) return;
    // 2. Line ends and comments.
    if (isLayoutToken(*token)) {
      lineStart = true;
      continue;
    }
    // 4. Indentation of the first token of a line.
    if (lineStart) {
      const std::int32_t column = token->column;
      if (level == 0 && column != 1) raise(tokenOrLastRead(tokenizer, token), ParserMessages::indentationNotLegal);
      if (column < 1 || (column - 1) % 4 != 0) {
        raise(tokenOrLastRead(tokenizer, token), ParserMessages::indentationNotMultiple);
      }
      const auto lineLevel = static_cast<std::uint32_t>((column - 1) / 4);
      if (lineLevel > level) raise(token, ParserMessages::indentationNoBlock);
      if (lineLevel < level) {
        tokenizer->pushBackToken(std::move(token));
        return;
      }
    }
    // Statements other than expressions.
    if (token->type == TokenTypes::KEYWORD && contains(statementKeywords, token->text)) statementsUnavailable(token);
    if (token->type == TokenTypes::ANNOTATION) statementsUnavailable(token);
    if (!beginsExpressionStatement(*token)) raise(token, ParserMessages::syntaxError);
    if (token->type == TokenTypes::IDENTIFIER && isKeywordToken(tokenizer->peekToken(), "as")) {
      statementsUnavailable(token);
    }
    // An expression statement.
    tokenizer->pushBackToken(token);
    TokenRun run = readLineExpressionTokens(*this, nullptr);
    if (run.empty()) raise(token, ParserMessages::syntaxError);
    std::shared_ptr<ExpressionNode> expression = parseExpression(blockScope, run);
    if (expression->token && expression->token->type == TokenTypes::OPERATOR &&
        contains(assignmentOperators, expression->text)) {
      statementsUnavailable(expression->token);
    }
    const TokenPtr after = tokenizer->peekToken();
    if (after && !isLayoutToken(*after)) statementsUnavailable(after);
    if (node) node->addChild(expression);
    lineStart = false;
  }
}

} // namespace zolv::compiler
