// The parser of f-string embedded expressions that code generation calls:
// each expression text is tokenized and parsed on its own, in a child of the
// literal's Context, so the names in scope at the literal are visible. Every
// TreeGenerator installs it when it is made: code is generated only from
// trees a TreeGenerator parsed.
#include "compiler/codegen/expressions/FormattedStrings.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"

namespace zolv::compiler {

ParsedFormattedExpression parseFormattedExpressionWithTreeGenerator(const std::shared_ptr<Context> &context,
                                                                    const std::string &expressionText,
                                                                    const TokenPtr &token) {
  // 1.-2. The source name and the text with its line end.
  const std::string sourceName =
      token && token->sourceName && !token->sourceName->empty() ? *token->sourceName : "<InMemoryScript>";
  ParsedFormattedExpression parsed;
  parsed.sourceText = std::make_shared<std::string>(expressionText + "\n");
  auto tokenizer = std::make_shared<Tokenizer>(std::shared_ptr<const std::string>(parsed.sourceText), sourceName);
  // 3. A parser over it in a child of the literal's Context.
  auto parser = std::make_shared<TreeGenerator>(sourceName, tokenizer, context, true);
  // 4. The tokens of one expression.
  TokenRun run = readLineExpressionTokens(*parser, nullptr);
  if (run.empty()) throw CompilerException(token, "Invalid f-string expression", CompilerException::SyntaxErrorKind);
  // 5. The expression, in the literal's Context.
  parsed.expression = parseExpressionWithContext(*parser, context, run);
  if (!parsed.expression) {
    throw CompilerException(token, "Invalid f-string expression", CompilerException::SyntaxErrorKind);
  }
  parsed.tokenizer = tokenizer;
  parsed.parser = parser;
  return parsed;
}

void installFormattedExpressionParsing() { installFormattedExpressionParser(&parseFormattedExpressionWithTreeGenerator); }

} // namespace zolv::compiler
