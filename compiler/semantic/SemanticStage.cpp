#include "compiler/semantic/SemanticStage.h"

#include "compiler/semantic/checks/DeclarationChecks.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/typing/ExpressionTyping.h"

namespace zolv::compiler {

void installSemanticStage() {
  static SemanticExpressionTyping typing;
  static SemanticGenericSpecialization specialization;
  static SemanticParseTimeChecks checks;
  expressionTypingSeam().install(&typing);
  genericSpecializationSeam().install(&specialization);
  parseTimeChecksSeam().install(&checks);
}

} // namespace zolv::compiler
