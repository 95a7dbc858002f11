// libFuzzer target of the query block parser. The input is read three ways:
// as a block right after its "query" token (at header level 0 and 1), and as
// a whole source file, in which queries stand in statements and inside
// expressions. No input may crash or hang the parser, and after every block,
// read or refused, the parser's current context and indentation and this
// thread's alias stack must be what they were; a block that is read gives a
// node with its range alias and root type, and the token that ended it is
// the next one read.
//
// Typing is the product's; the class loader is a stand-in that knows a few
// names.
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlAliasTable.h"
#include "query/zql/ZqlBlockParser.h"
#include "tests/fuzz/LargeStackThread.h"
#include "tests/support/ParseOnlyStandIns.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace zolv::compiler {

bool standInLoadsClass(const std::string &typeName) {
  return typeName == "List" || typeName == "Customer" || typeName == "Order";
}

} // namespace zolv::compiler

namespace {

using namespace zolv::compiler;

[[noreturn]] void fail(const char *what, const std::string &detail) {
  std::fprintf(stderr, "query block fuzzer: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void checkRestored(const TreeGenerator &parser, const std::shared_ptr<Context> &scope, std::int32_t indent,
                   const std::string &text) {
  if (parser.currentScope != scope) fail("current context not restored", text);
  if (parser.currentIndent != indent) fail("current indentation not restored", text);
  if (zql::QueryAliasScopeStack::depth() != 0) fail("alias stack not empty", text);
}

// The input as the block after a "query" token at the header level.
void readBlock(const std::shared_ptr<const std::string> &text, std::uint32_t level) {
  TreeGenerator parser("<Fuzz>.zv", makeTokenizerFromText(text, "<Fuzz>.zv"));
  auto context = parser.root->context;
  context->declareVariable("xs", "List<Customer>");
  context->declareVariable("n", "Int");
  parser.currentScope = context;
  parser.currentIndent = 2;
  const TokenPtr queryToken = makeToken(parser.tokenizer.get(), TokenTypes::KEYWORD, "query", 1, 1);
  try {
    std::shared_ptr<zql::QueryExpressionNode> node = zql::parseZqlQueryBlock(parser, context, queryToken, level);
    if (!node || !node->token) fail("no node", *text);
    if (node->rangeAlias.empty()) fail("node without a range alias", *text);
    if (!node->source || !node->fromSource) fail("node without a source", *text);
    // The block ended at a line no deeper than its header, or at the end.
    if (TokenPtr next = parser.tokenizer->nextToken()) {
      if (next->type != TokenTypes::LINE_RETURN && next->type != TokenTypes::COMMENT && next->column > 0 &&
          static_cast<std::uint32_t>(next->column - 1) / 4 > level) {
        fail("the block ended inside its clauses", *text);
      }
    }
  } catch (const CompilerException &) {
  }
  checkRestored(parser, context, 2, *text);
}

// The input as a whole source file.
void readWholeFile(const std::shared_ptr<const std::string> &text) {
  try {
    TreeGenerator parser("<Fuzz>.zv", makeTokenizerFromText(text, "<Fuzz>.zv"));
    parser.generateTree();
  } catch (const CompilerException &) {
  }
  if (zql::QueryAliasScopeStack::depth() != 0) fail("alias stack not empty after a file", *text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto text = std::make_shared<const std::string>(reinterpret_cast<const char *>(data), size);
  auto parse = [&text] {
    readBlock(text, 0);
    readBlock(text, 1);
    readWholeFile(text);
  };
  zolv::compiler::testing::runOnLargeStack(parse);
  return 0;
}
