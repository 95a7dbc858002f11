/*
 * Holds the one seam that the typing free functions share.
 */
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"

namespace zolv::compiler {

ExpressionTyping::~ExpressionTyping() = default;

Seam<ExpressionTyping> &expressionTypingSeam() {
  // Built on first call, so before any use.
  static Seam<ExpressionTyping> seam("expression typing");
  return seam;
}

} // namespace zolv::compiler
