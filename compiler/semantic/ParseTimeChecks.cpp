// Semantic validation is not part of this build yet: each check fails with a
// clear message.
#include "compiler/semantic/ParseTimeChecks.h"

#include <stdexcept>

namespace zolv::compiler {

namespace {

[[noreturn]] void semanticValidationUnavailable() {
  throw std::runtime_error("semantic validation is not available in this build");
}

} // namespace

void validateBindingShape(const std::shared_ptr<AbstractNode> &, const std::shared_ptr<Context> &,
                          std::vector<std::string> &) {
  semanticValidationUnavailable();
}

void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &) { semanticValidationUnavailable(); }

void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &) { semanticValidationUnavailable(); }

} // namespace zolv::compiler
