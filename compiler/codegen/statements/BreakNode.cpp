#include "compiler/codegen/statements/BreakNode.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/base/CompilerException.h"

#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

BreakNode::BreakNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("break", std::move(context), std::move(token)) {}

BreakNode::~BreakNode() = default;

std::shared_ptr<AbstractNode> BreakNode::foldConstants() { return nullptr; }

void BreakNode::generateILCode(std::ostream &) {
  ILGenContext &context = currentILGenContext();
  if (!context.isInLoop())
    throw CompilerException(token, std::string(codegen_messages::breakOutsideLoop), CompilerException::SyntaxErrorKind);
  // Cleanups pushed since the loop began run first; one that ends the block ends the jump too.
  if (context.emitCleanupsDownTo(context.loopCleanupDepth())) return;
  context.emit("br label %" + context.currentBreakLabel());
}

} // namespace zolv::compiler
