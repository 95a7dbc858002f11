// Parsers that a later stage provides: match expressions and the embedded
// query language. Until they exist, reaching one is a clear error at the
// token that begins the construct.
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/syntax/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/TreeGenerator.h"

namespace zolv::compiler {

std::shared_ptr<ExpressionNode> TreeGenerator::parseMatchValueExpression(const std::shared_ptr<Context> &,
                                                                         const TokenPtr &matchToken, std::uint32_t) {
  throw CompilerException(matchToken, ParserMessages::matchUnavailable, CompilerException::GeneralErrorKind);
}

std::shared_ptr<ExpressionNode> TreeGenerator::parseQueryExpression(const std::shared_ptr<Context> &,
                                                                    const TokenPtr &queryToken, std::uint32_t) {
  throw CompilerException(queryToken, ParserMessages::queryUnavailable, CompilerException::GeneralErrorKind);
}

} // namespace zolv::compiler
