// The query block parser, as TreeGenerator reaches it: through the seam that
// the query front end installs.
#include "compiler/syntax/QueryParsing.h"

#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/syntax/TreeGenerator.h"

namespace zolv::compiler {

QueryParsing::~QueryParsing() = default;

Seam<QueryParsing> &queryParsingSeam() {
  static Seam<QueryParsing> seam("query parsing");
  return seam;
}

std::shared_ptr<ExpressionNode> TreeGenerator::parseQueryExpression(const std::shared_ptr<Context> &context,
                                                                    const TokenPtr &queryToken, std::uint32_t level) {
  return queryParsingSeam().get().parseQueryExpression(*this, context, queryToken, level);
}

} // namespace zolv::compiler
