#include "compiler/codegen/nodes/NodeMessages.h"

#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

void raiseCodeGenerationUnavailable(const TokenPtr &token) {
  throw CompilerException(token, std::string(node_messages::codeGenerationUnavailable),
                          CompilerException::GeneralErrorKind);
}

void raiseFeatureUnavailable(const TokenPtr &token, std::string_view feature) {
  throw CompilerException(token, std::string(feature) + " is not available in this build",
                          CompilerException::GeneralErrorKind);
}

} // namespace zolv::compiler
