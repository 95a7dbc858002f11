/*
 * Turns a request for code from a node that cannot generate any into a CompilerException at its
 * token.
 */
#include "compiler/codegen/nodes/NodeMessages.h"

#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

void raiseCodeGenerationUnavailable(const TokenPtr &token) {
  throw CompilerException(token, std::string(node_messages::codeGenerationUnavailable),
                          CompilerException::GeneralErrorKind);
}

} // namespace zolv::compiler
