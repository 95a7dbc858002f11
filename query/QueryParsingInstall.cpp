#include "query/QueryParsingInstall.h"

#include "compiler/syntax/QueryParsing.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlBlockParser.h"

namespace zolv::compiler {

namespace {

class QueryFrontEnd final : public QueryParsing {
public:
  std::shared_ptr<ExpressionNode> parseQueryExpression(TreeGenerator &generator,
                                                       const std::shared_ptr<Context> &context,
                                                       const TokenPtr &queryToken, std::uint32_t level) override {
    return zql::parseZqlQueryBlock(generator, context, queryToken, level);
  }
};

} // namespace

void installQueryParsing() {
  static QueryFrontEnd frontEnd;
  queryParsingSeam().install(&frontEnd);
}

} // namespace zolv::compiler
