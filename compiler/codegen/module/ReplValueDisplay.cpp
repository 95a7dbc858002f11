#include "compiler/codegen/module/ReplValueDisplay.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/ILValue.h"

namespace zolv::compiler {

// The display comes with the interactive loop; until then a chunk that asks
// for it is refused at the expression it would show.
void emitReplValueDisplay(ILGenContext &, const std::shared_ptr<Context> &, const std::shared_ptr<Token> &token,
                          const ILValue &, const std::string &) {
  throw CompilerException(token, "interactive value display is not available in this build",
                          CompilerException::GeneralErrorKind);
}

} // namespace zolv::compiler
