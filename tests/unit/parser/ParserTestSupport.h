// Helpers of the parser tests: a parser over a text, compact dumps of postfix
// runs and expression trees, and the first error of a parse.
//
// Tree dump: a value is its text; a call is name(arguments, ...); an operator
// is (op operands ...), with "++:post"/"--:post" for the postfix forms; the
// inline conditional is (?: value condition other); a comprehension binding
// is bind[x,y]; a lambda with declared types is __zolv_lambda_expr__[T1,T2->R](...).
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ConditionalExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/syntax/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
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
  const char *source;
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

inline std::string describeToken(const Token &token) {
  if (const auto *binding = dynamic_cast<const ComprehensionBindingToken *>(&token)) {
    std::string out = "bind[";
    for (std::size_t i = 0; i < binding->bindings.size(); ++i) out += (i ? "," : "") + binding->bindings[i]->text;
    return out + "]";
  }
  if (token.type == TokenTypes::OPERATOR && (token.text == "++" || token.text == "--") && token.isPostfix) {
    return token.text + ":post";
  }
  if (token.isCall || (token.type == TokenTypes::OPERATOR && token.text == "[]")) {
    return token.text + "/" + std::to_string(token.argumentCount);
  }
  if (token.type == TokenTypes::STRING && token.text.empty()) return "<empty>";
  return token.text;
}

inline std::string describeRun(const TokenRun &run) {
  std::string out;
  for (const TokenPtr &token : run) {
    if (!out.empty()) out += ' ';
    out += token ? describeToken(*token) : "<null>";
  }
  return out;
}

inline std::string describeTree(const std::shared_ptr<AbstractNode> &node) {
  if (!node) return "<null>";
  auto joined = [&](const char *separator) {
    std::string out;
    for (std::size_t i = 0; i < node->children.size(); ++i) {
      if (i != 0) out += separator;
      out += describeTree(node->children[i]);
    }
    return out;
  };
  if (dynamic_cast<const CallableExpressionNode *>(node.get()) != nullptr) {
    std::string name = node->text;
    if (const auto *lambda = dynamic_cast<const LambdaExpressionToken *>(node->token.get())) {
      bool declared = !lambda->returnType.empty();
      for (const std::string &type : lambda->parameterTypes) declared = declared || !type.empty();
      if (declared) {
        name += "[";
        for (std::size_t i = 0; i < lambda->parameterTypes.size(); ++i) {
          name += (i ? "," : "") + lambda->parameterTypes[i];
        }
        name += "->" + lambda->returnType + "]";
      }
    }
    return name + "(" + joined(", ") + ")";
  }
  if (dynamic_cast<const ConditionalExpressionNode *>(node.get()) != nullptr) return "(?: " + joined(" ") + ")";
  if (dynamic_cast<const OperatorExpressionNode *>(node.get()) != nullptr) {
    const bool postfix = node->token && node->token->isPostfix && (node->text == "++" || node->text == "--");
    return "(" + node->text + (postfix ? ":post" : "") + " " + joined(" ") + ")";
  }
  if (dynamic_cast<const ValueExpressionNode *>(node.get()) != nullptr) {
    return node->token ? describeToken(*node->token) : node->text;
  }
  return node->text + "{" + joined("; ") + "}";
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
