// ExpressionNode: base of the expression nodes. Adds the lowering slot
// generateILValueImpl, reached only through the non-virtual generateILValue.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/ir/ILValue.h"

#include <cstdint>

namespace zolv::compiler {

class ILGenContext;

class ExpressionNode : public AbstractNode {
public:
  // The node text is the token's text; a null token is refused with
  // std::runtime_error "ExpressionNode requires a token".
  ExpressionNode(std::shared_ptr<Context> context, TokenPtr token);
  ~ExpressionNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override = 0;
  // An expression used as a statement: generateILValue, value dropped.
  void generateILCode(std::ostream &out) override;
  // Slot 5: the node class's lowering.
  virtual ILValue generateILValueImpl() = 0;

  // The only way lowering code evaluates an expression node.
  ILValue generateILValue();
};

using ExpressionPtr = std::shared_ptr<ExpressionNode>;

// While it lives, the expressions a statement lowers count as nested ones:
// each that may raise is tested for a pending error as soon as it has been
// lowered, not only when the statement ends. A statement that writes a
// target holds one around its lowering, so that no target is written before
// its right-hand side has finished without raising.
class StoringStatementLowering {
public:
  explicit StoringStatementLowering(ILGenContext &context);
  ~StoringStatementLowering();
  StoringStatementLowering(const StoringStatementLowering &) = delete;
  StoringStatementLowering &operator=(const StoringStatementLowering &) = delete;

private:
  ILGenContext &context_;
  std::int64_t savedNesting_;
};

// The token of the expression being generated on this thread (non-owning);
// null outside expression generation.
const Token *currentDiagnosticToken();
// Sets it; also the restorer of a saved value.
void setCurrentDiagnosticToken(const Token *token);
// The same token as a shared pointer that does not own it (empty outside
// expression generation), for routines that place their errors at the
// expression being generated.
TokenPtr currentExpressionDiagnosticToken();

} // namespace zolv::compiler
