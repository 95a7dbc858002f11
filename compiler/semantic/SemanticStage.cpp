/*
 * Creates the semantic implementations and installs a pointer to each in the seam through which
 * other stages call it. The dotted-reference check is an adapter that looks up the parse-time seam
 * on each call, so a later replacement there takes effect at once.
 */
#include "compiler/semantic/SemanticStage.h"

#include "compiler/codegen/nodes/DottedReferenceCheck.h"
#include "compiler/semantic/checks/DeclarationChecks.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/typing/ExpressionTyping.h"

namespace zolv::compiler {

namespace {

// Global typing's dotted-reference check asks whichever parse-time checks are
// installed, so a double of those checks sees it too.
class DottedReferenceThroughChecks final : public DottedReferenceCheck {
public:
  void validateDottedReference(const std::shared_ptr<ExpressionNode> &expression,
                               const std::shared_ptr<Context> &context) override {
    parseTimeChecksSeam().get().validateDottedReference(expression, context);
  }
};

} // namespace

void installSemanticStage() {
  // Function-local statics outlive the call, so the installed pointers stay valid; calling again
  // reinstalls the same objects.
  static DottedReferenceThroughChecks dottedReferences;
  static SemanticExpressionTyping typing;
  static SemanticGenericSpecialization specialization;
  static SemanticParseTimeChecks checks;
  expressionTypingSeam().install(&typing);
  genericSpecializationSeam().install(&specialization);
  parseTimeChecksSeam().install(&checks);
  dottedReferenceCheckSeam().install(&dottedReferences);
}

} // namespace zolv::compiler
