// The declaration checks are not part of this build yet: each fails with a
// clear message.
#include "compiler/semantic/ParseTimeChecks.h"

#include "compiler/syntax/TreeGenerator.h"

#include <stdexcept>

namespace zolv::compiler {

namespace {

// Throws a plain std::runtime_error that carries only the message, with no token and so no source
// position. Since it never returns, none of the checks below can hand control back as if a
// declaration had passed.
[[noreturn]] void semanticValidationUnavailable() {
  throw std::runtime_error("semantic validation is not available in this build");
}

} // namespace

void validateDottedReference(const std::shared_ptr<ExpressionNode> &, const std::shared_ptr<Context> &) {
  semanticValidationUnavailable();
}

// The parameters stay unnamed because none is read: the throw comes before any look at the list,
// so an empty list ends the same way as a full one.
void validateAnnotationUse(const std::vector<std::shared_ptr<AnnotationNode>> &, const std::shared_ptr<Context> &,
                           const std::string &) {
  semanticValidationUnavailable();
}

void validateGenericConstraints(const std::vector<GenericTypeParam> &, const std::shared_ptr<Context> &,
                                const std::shared_ptr<Token> &) {
  semanticValidationUnavailable();
}

// Needs only the parameter list, while validateParameterDefaults also takes the Context against
// which default values are typed.
void validateParameterList(const std::vector<FunctionParam> &) { semanticValidationUnavailable(); }

void validateParameterDefaults(const std::vector<FunctionParam> &, const std::shared_ptr<Context> &) {
  semanticValidationUnavailable();
}

void validateOperatorDeclaration(const std::string &, const std::vector<FunctionParam> &, const std::string &, bool,
                                 const std::shared_ptr<Token> &) {
  semanticValidationUnavailable();
}

void validateStaticIdentifiers(const std::string &, const std::string &, const std::shared_ptr<ExpressionNode> &,
                               const std::shared_ptr<Context> &, const std::shared_ptr<Token> &, bool) {
  semanticValidationUnavailable();
}

void validateConstructorCallPlacement(const std::shared_ptr<MethodNode> &) { semanticValidationUnavailable(); }

void validateConstructorDelegationGraph(const std::shared_ptr<ClassNode> &) { semanticValidationUnavailable(); }

// A member of TreeGenerator, unlike the free functions around it, so its signature has to follow
// the class declaration in TreeGenerator.h.
void TreeGenerator::validateClassSemantics(const std::shared_ptr<ClassNode> &, const std::shared_ptr<Context> &,
                                           const TokenPtr &) {
  semanticValidationUnavailable();
}

// The list of bound names comes in by mutable reference but is left as it was, because the throw
// happens first.
void validateBindingShape(const std::shared_ptr<AbstractNode> &, const std::shared_ptr<Context> &,
                          std::vector<std::string> &) {
  semanticValidationUnavailable();
}

void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &) { semanticValidationUnavailable(); }

void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &) { semanticValidationUnavailable(); }

} // namespace zolv::compiler
