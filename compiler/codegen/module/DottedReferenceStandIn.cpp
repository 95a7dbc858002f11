// The dotted-reference check of the globals' typing passes belongs to the
// declaration checks, which do not provide it yet. Until they do, the passes
// go on without it: a wrong reference is still reported when the expression
// is typed and lowered. When the checks define validateDottedReference, this
// file goes away (the linker takes a definition found earlier and never pulls
// this one).
#include "compiler/semantic/ParseTimeChecks.h"

namespace zolv::compiler {

void validateDottedReference(const std::shared_ptr<ExpressionNode> &, const std::shared_ptr<Context> &) {}

} // namespace zolv::compiler
