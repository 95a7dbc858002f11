// The parser of the embedded query language, which a later stage provides.
// Until it exists, reaching a query is a clear error at its "query" token.
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/TreeGenerator.h"

namespace zolv::compiler {

std::shared_ptr<ExpressionNode> TreeGenerator::parseQueryExpression(const std::shared_ptr<Context> &,
                                                                    const TokenPtr &queryToken, std::uint32_t) {
  throw CompilerException(queryToken, ParserMessages::queryUnavailable, CompilerException::GeneralErrorKind);
}

} // namespace zolv::compiler
