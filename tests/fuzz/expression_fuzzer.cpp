// libFuzzer target of the expression reader and the expression tree builder.
// Every line of the input is read as an expression (line variant), turned
// into a tree and checked; the input is also read with terminators as the
// literal readers do, as a type, and as a literal default value. Finally the
// whole input is parsed as a source file (blocks, statements, declarations).
// No input may crash, hang or nest the parser's recursion past its limit.
//
// Every expression read is typed, with the product's typing, and whole files
// pass the product's declaration checks. The class loader and generic
// specialisation are stand-ins that know no classes.
#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "tests/fuzz/LargeStackThread.h"
#include "tests/support/ParseOnlyStandIns.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/LiteralTypes.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace zolv::compiler {

bool standInLoadsClass(const std::string &typeName) {
  // A few names load, so that both kinds of generic scans run.
  return typeName == "List" || typeName == "Map";
}

} // namespace zolv::compiler

namespace {

using namespace zolv::compiler;

[[noreturn]] void fail(const char *what, const std::string &detail) {
  std::fprintf(stderr, "expression fuzzer: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// Errors after which a pass stops: each costs a thrown exception.
constexpr int errorLimit = 8;

// The depth of a tree; a tree deeper than the limit (and a little room for
// the member-access chains it may hold) must have been refused.
std::size_t treeDepth(const AbstractNode &node, std::size_t depth) {
  if (depth > 2 * maxExpressionNestingDepth + 8) fail("tree deeper than the nesting limit", node.text);
  std::size_t deepest = depth;
  for (const auto &child : node.children) {
    if (!child) fail("null child", node.text);
    if (!child->token) fail("node without a token", child->text);
    deepest = std::max(deepest, treeDepth(*child, depth + 1));
  }
  return deepest;
}

void checkRun(const TokenRun &run) {
  for (const TokenPtr &token : run) {
    if (!token) fail("null token in a run", "");
    if (token->argumentCount < 0) fail("negative argument count", token->text);
  }
}

// Types every expression of the tree, the root last, as the later stages
// ask; only typing errors (CompilerException) may come out.
void typeTree(const std::shared_ptr<AbstractNode> &node) {
  if (!node) return;
  for (const auto &child : node->children) typeTree(child);
  if (auto expression = std::dynamic_pointer_cast<ExpressionNode>(node)) {
    try {
      (void)inferExpressionType(expression);
    } catch (const CompilerException &) {
    }
  }
}

// Reads one expression per line until the input ends.
void readLines(const std::shared_ptr<const std::string> &text) {
  TreeGenerator parser("<Fuzz>.zv", makeTokenizerFromText(text, "<Fuzz>.zv"));
  int errors = 0;
  const std::size_t readLimit = text->size() + 16;
  for (std::size_t reads = 0; reads <= readLimit; ++reads) {
    try {
      if (!parser.tokenizer->peekToken()) return;
      TokenRun run;
      parser.readExpressionTokens(run, nullptr);
      checkRun(run);
      if (!run.empty()) {
        auto tree = parser.parseExpression(parser.root->context, run);
        if (!tree || !tree->token) fail("no tree", "");
        (void)treeDepth(*tree, 0);
        typeTree(tree);
      }
      // The token that ended the expression; consuming it makes progress.
      parser.tokenizer->nextToken();
    } catch (const CompilerException &) {
      if (++errors == errorLimit) return;
      // Go on after the token the error stopped at.
      try {
        parser.tokenizer->nextToken();
      } catch (const CompilerException &) {
        return;
      }
    }
  }
  fail("no progress", *text);
}

// The whole input as the element of a list literal, then as a type and a default value.
void readOtherForms(const std::shared_ptr<const std::string> &text) {
  try {
    TreeGenerator parser("<Fuzz>.zv", makeTokenizerFromText(text, "<Fuzz>.zv"));
    TokenRun run;
    parser.parsePlainListLiteral(run);
    checkRun(run);
    (void)treeDepth(*parser.parseExpression(parser.root->context, run), 0);
  } catch (const CompilerException &) {
  }
  try {
    TreeGenerator parser("<Fuzz>.zv", makeTokenizerFromText(text, "<Fuzz>.zv"));
    (void)parser.parseTypeExpression();
  } catch (const CompilerException &) {
  }
  try {
    TreeGenerator parser("<Fuzz>.zv", makeTokenizerFromText(text, "<Fuzz>.zv"));
    TokenRun value;
    readDefaultValueTokens(parser, value);
    (void)inferLiteralTypeFromTokens(value);
    if (!value.empty()) (void)parseTokenRun(parser, value, parser.root->context, value.front());
  } catch (const CompilerException &) {
  }
}

// The whole input as one source file; every node of the tree is checked.
void readWholeFile(const std::shared_ptr<const std::string> &text) {
  try {
    TreeGenerator parser("<Fuzz>.zv", makeTokenizerFromText(text, "<Fuzz>.zv"));
    parser.generateTree();
    for (const auto &child : parser.root->children) {
      if (!child) fail("null statement", "");
      typeTree(child);
    }
  } catch (const CompilerException &) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto text = std::make_shared<const std::string>(reinterpret_cast<const char *>(data), size);
  auto parse = [&text] {
    readLines(text);
    readOtherForms(text);
    readWholeFile(text);
  };
  zolv::compiler::testing::runOnLargeStack(parse);
  return 0;
}
