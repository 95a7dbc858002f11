// Helpers of the parser tests: a parser over a text, the runs and trees of
// its first expression (dumped as TreeDump.h writes them), and the first
// error of a parse.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ConditionalExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeDump.h"
#include "compiler/syntax/TreeGenerator.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zolv::compiler::test {

// A table row: a source and its expected dump.
struct RunCase {
  const char *source;
  const char *expected;
};

// A table row: a source the parser refuses, the message, where the error
// points ("near text@line:column") and, when not -1, the error kind.
struct ErrorCase {
  std::string source;
  std::string message;
  const char *where;
  int kind = -1;
};

inline std::shared_ptr<Tokenizer> tokenizerOver(const std::string &text, const std::string &name = "test.zv") {
  return makeTokenizerFromText(std::make_shared<const std::string>(text), name);
}

inline std::unique_ptr<TreeGenerator> parserOver(const std::string &text, const std::string &name = "test.zv") {
  return std::make_unique<TreeGenerator>(name, tokenizerOver(text, name));
}

// The postfix run of the first expression of the text (readExpressionTokens).
inline std::string readRun(const std::string &text) {
  auto parser = parserOver(text);
  TokenRun run;
  parser->readExpressionTokens(run, nullptr);
  return describeRun(run);
}

// The tree of the first expression of the text, built in the file's Context.
inline std::string parseTree(TreeGenerator &parser) {
  TokenRun run;
  parser.readExpressionTokens(run, nullptr);
  return describeTree(parser.parseExpression(parser.root->context, run));
}

inline std::string parseTree(const std::string &text) {
  auto parser = parserOver(text);
  return parseTree(*parser);
}

struct ParseError {
  std::string message;
  std::string nearText;
  int line = 0;
  int column = 0;
  int kind = 0;

  std::string where() const { return nearText + "@" + std::to_string(line) + ":" + std::to_string(column); }
};

// The CompilerException the action throws, if any.
inline std::optional<ParseError> errorOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const CompilerException &error) {
    return ParseError{error.message(), error.nearText(), error.line(), error.column(), error.kind()};
  }
  return std::nullopt;
}

// The first error of parsing the text's first expression into a tree.
inline std::optional<ParseError> expressionError(const std::string &text) {
  return errorOf([&] { parseTree(text); });
}

}  // namespace zolv::compiler::test
