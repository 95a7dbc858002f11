// The dotted-reference check that global typing (compiler/codegen/module)
// asks of the semantic checks, which lie above code generation: the seam
// named "dotted-reference check". The semantic stage installs it at start-up
// (installSemanticStage, compiler/semantic/SemanticStage.h) as a view of the
// parse-time checks, so a double of those checks sees these calls too.
#pragma once

#include "compiler/base/Seam.h"

#include <memory>

namespace zolv::compiler {

class Context;
class ExpressionNode;

class DottedReferenceCheck {
public:
  virtual ~DottedReferenceCheck();
  // The dotted names of an expression (a.b.c, pkg.Type.member, calls on such
  // chains) name known variables, types, members and methods.
  virtual void validateDottedReference(const std::shared_ptr<ExpressionNode> &expression,
                                       const std::shared_ptr<Context> &context) = 0;
};

Seam<DottedReferenceCheck> &dottedReferenceCheckSeam();

} // namespace zolv::compiler
