// The embedded query language's parser, as the statement and expression
// parsers reach it. The query front end lives above the parser, in query/:
// this is the seam named "query parsing", which it installs at start-up
// (installQueryParsing, query/QueryParsingInstall.h); a test installs a
// double of its own.
#pragma once

#include "compiler/base/Seam.h"
#include "compiler/base/Token.h"

#include <cstdint>
#include <memory>

namespace zolv::compiler {

class Context;
class ExpressionNode;
class TreeGenerator;

class QueryParsing {
public:
  virtual ~QueryParsing();

  // Reads the query block after its "query" token (already consumed) from the
  // generator's tokenizer and returns its node; the token that ended the
  // block is pushed back. level is the indentation level of the line that
  // holds the header; the clauses stand one level deeper. Errors are
  // CompilerExceptions at the token concerned.
  virtual std::shared_ptr<ExpressionNode> parseQueryExpression(TreeGenerator &generator,
                                                               const std::shared_ptr<Context> &context,
                                                               const TokenPtr &queryToken, std::uint32_t level) = 0;
};

Seam<QueryParsing> &queryParsingSeam();

} // namespace zolv::compiler
