// The parser of f-string embedded expressions, installed by the syntax stage
// (every TreeGenerator stores the same one, from any thread). Alone in its
// file: the parser links it without the rest of code generation.
#include "compiler/codegen/expressions/FormattedStrings.h"

#include <atomic>

namespace zolv::compiler {

namespace formatted_expression_seam {

std::atomic<FormattedExpressionParser> &installedParser() {
  static std::atomic<FormattedExpressionParser> parser{nullptr};
  return parser;
}

} // namespace formatted_expression_seam

void installFormattedExpressionParser(FormattedExpressionParser parser) {
  formatted_expression_seam::installedParser().store(parser, std::memory_order_release);
}

FormattedExpressionParser installedFormattedExpressionParser() {
  return formatted_expression_seam::installedParser().load(std::memory_order_acquire);
}

} // namespace zolv::compiler
