// Parses a program through the real parser, typing and class loader (the
// standard library of this source tree) and keeps every query node the
// query front end returned, so a test can look at the analysed parts.
#pragma once

#include "compiler/base/CompilerException.h"
#include "compiler/base/Seam.h"
#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/syntax/QueryParsing.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlBlockParser.h"
#include "tests/support/ThisTreesLibrary.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler::zql::testing {

// The real front end, recording what it returns.
class RecordingQueryParsing : public QueryParsing {
public:
  std::shared_ptr<ExpressionNode> parseQueryExpression(TreeGenerator &generator, const std::shared_ptr<Context> &context,
                                                       const TokenPtr &queryToken, std::uint32_t level) override {
    auto node = parseZqlQueryBlock(generator, context, queryToken, level);
    nodes.push_back(node);
    return node;
  }
  std::vector<std::shared_ptr<QueryExpressionNode>> nodes;
};

struct ParsedQueries {
  std::string error;  // "" when the program parses, else "Kind line:column: message"
  std::vector<std::shared_ptr<QueryExpressionNode>> nodes;  // in the order their blocks ended
  std::shared_ptr<AbstractNode> root;
  // The outermost query (the last block to end).
  const std::shared_ptr<QueryExpressionNode> &outer() const { return nodes.back(); }
};

// Writes the files into a fresh directory and parses "main.zv" there.
inline ParsedQueries parseQueries(const std::string &mainSource, const std::map<std::string, std::string> &others = {}) {
  zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR);
  zolv::testing::TempTree directory;
  directory.file("main.zv", mainSource);
  for (const auto &[name, text] : others) directory.file(name, text);
  const std::string path = (directory / "main.zv").string();
  RecordingQueryParsing recording;
  ScopedSeamInstall<QueryParsing> install(queryParsingSeam(), &recording);
  ParsedQueries parsed;
  try {
    TreeGenerator parser(path, makeTokenizerFromText(std::make_shared<const std::string>(mainSource), path));
    parser.generateTree();
    parsed.root = parser.root;
  } catch (const CompilerException &error) {
    parsed.error = error.reportedTypeName() + " " + std::to_string(error.line()) + ":" + std::to_string(error.column()) +
                   ": " + error.message();
  }
  parsed.nodes = recording.nodes;
  return parsed;
}

// A stable text of an expression tree: the token text, a lambda's interface
// and method in brackets, the children in parentheses.
inline std::string dumpExpression(const std::shared_ptr<AbstractNode> &node) {
  if (!node) return "<null>";
  std::string text = node->token ? node->token->text : "<no token>";
  if (const auto call = std::dynamic_pointer_cast<CallableExpressionNode>(node);
      call && (!call->lambdaTypeText.empty() || !call->functionalMethodName.empty())) {
    text += "[" + call->lambdaTypeText + "." + call->functionalMethodName + "]";
  }
  if (node->children.empty()) return text;
  text += "(";
  for (std::size_t i = 0; i < node->children.size(); ++i) {
    if (i > 0) text += ", ";
    text += dumpExpression(node->children[i]);
  }
  return text + ")";
}

} // namespace zolv::compiler::zql::testing
