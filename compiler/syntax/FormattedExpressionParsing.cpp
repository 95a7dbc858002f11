// The parser of f-string embedded expressions that code generation calls:
// each expression text is tokenized and parsed on its own, in a child of the
// literal's Context, so the names in scope at the literal are visible. Every
// TreeGenerator installs it when it is made: code is generated only from
// trees a TreeGenerator parsed.
#include "compiler/codegen/expressions/FormattedStrings.h"
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"

#include <unordered_set>

namespace zolv::compiler {

namespace {

// Positions inside the expression text are moved to the file: onto the
// literal's line, from the column after the "{" that opens the expression
// when the text stands as written in the literal (else from the literal's
// own column), so that messages and run-time traces point at the code.
struct ExpressionPlacement {
  std::int32_t line = 0;
  std::int32_t column = 0;

  ExpressionPlacement(const TokenPtr &literal, const std::string &expressionText) {
    if (!literal || literal->line <= 0 || literal->column <= 0) return;
    line = literal->line;
    column = literal->column;
    const std::size_t opening = literal->text.find("{" + expressionText);
    if (opening != std::string::npos) column += static_cast<std::int32_t>(opening) + 1;
  }

  bool active() const { return line > 0; }

  void place(Token &token) const {
    if (!active() || token.line <= 0) return;
    if (token.line == 1 && token.column > 0) token.column += column - 1;
    token.line += line - 1;
  }

  void placeTree(const std::shared_ptr<AbstractNode> &node, std::unordered_set<const Token *> &placed) const {
    if (!node) return;
    if (node->token && placed.insert(node->token.get()).second) place(*node->token);
    for (const std::shared_ptr<AbstractNode> &child : node->children) placeTree(child, placed);
  }
};

} // namespace

ParsedFormattedExpression parseFormattedExpressionWithTreeGenerator(const std::shared_ptr<Context> &context,
                                                                    const std::string &expressionText,
                                                                    const TokenPtr &token) {
  // The source name and the text with its line end.
  const std::string sourceName =
      token && token->sourceName && !token->sourceName->empty() ? *token->sourceName : "<InMemoryScript>";
  ParsedFormattedExpression parsed;
  parsed.sourceText = std::make_shared<std::string>(expressionText + "\n");
  auto tokenizer = std::make_shared<Tokenizer>(std::shared_ptr<const std::string>(parsed.sourceText), sourceName);
  // A parser over it in a child of the literal's Context.
  auto parser = std::make_shared<TreeGenerator>(sourceName, tokenizer, context, true);
  const ExpressionPlacement placement(token, expressionText);
  // A parse error inside the expression is placed in the file too (one at
  // the literal itself stands where it is).
  const auto placedHere = [&](const CompilerException &error) {
    return placement.active() && error.line() == 1 && error.nearText() != token->text;
  };
  const auto placedError = [&](const CompilerException &error) {
    auto at = std::make_shared<Token>(nullptr, TokenTypes::NONE, error.nearText(), error.column(), error.line());
    at->shareSourceName(*token);
    placement.place(*at);
    return CompilerException(at, error.message(), error.kind(), error.errorTypeName(), error.extraText());
  };
  // The tokens of one expression.
  TokenRun run;
  try {
    run = readLineExpressionTokens(*parser, nullptr);
  } catch (const CompilerException &error) {
    if (!placedHere(error)) throw;
    throw placedError(error);
  }
  if (run.empty()) throw CompilerException(token, "Invalid f-string expression", CompilerException::SyntaxErrorKind);
  // The expression, in the literal's Context.
  try {
    parsed.expression = parseExpressionWithContext(*parser, context, run);
  } catch (const CompilerException &error) {
    if (!placedHere(error)) throw;
    throw placedError(error);
  }
  std::unordered_set<const Token *> placed;
  placement.placeTree(parsed.expression, placed);
  if (!parsed.expression) {
    throw CompilerException(token, "Invalid f-string expression", CompilerException::SyntaxErrorKind);
  }
  parsed.tokenizer = tokenizer;
  parsed.parser = parser;
  return parsed;
}

void installFormattedExpressionParsing() { installFormattedExpressionParser(&parseFormattedExpressionWithTreeGenerator); }

} // namespace zolv::compiler
