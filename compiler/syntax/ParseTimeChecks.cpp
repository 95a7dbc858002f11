/*
 * Holds the one seam through which the parser reaches its checks, and sends
 * TreeGenerator::validateClassSemantics through it, handing over the generator itself.
 */
#include "compiler/syntax/ParseTimeChecks.h"

#include "compiler/syntax/TreeGenerator.h"

namespace zolv::compiler {

ParseTimeChecks::~ParseTimeChecks() = default;

Seam<ParseTimeChecks> &parseTimeChecksSeam() {
  // Built on the first call, so it does not depend on initialization order across source files.
  static Seam<ParseTimeChecks> seam("parse-time checks");
  return seam;
}

void TreeGenerator::validateClassSemantics(const std::shared_ptr<ClassNode> &classNode,
                                           const std::shared_ptr<Context> &enclosing, const TokenPtr &nameToken) {
  parseTimeChecksSeam().get().validateClassSemantics(*this, classNode, enclosing, nameToken);
}

} // namespace zolv::compiler
