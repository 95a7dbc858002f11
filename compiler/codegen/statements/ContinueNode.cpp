#include "compiler/codegen/statements/ContinueNode.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/base/CompilerException.h"

#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

ContinueNode::ContinueNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("continue", std::move(context), std::move(token)) {}

ContinueNode::~ContinueNode() = default;

std::shared_ptr<AbstractNode> ContinueNode::foldConstants() { return nullptr; }

void ContinueNode::generateILCode(std::ostream &) {
  ILGenContext &context = currentILGenContext();
  if (!context.isInLoop())
    throw CompilerException(token, std::string(codegen_messages::continueOutsideLoop), CompilerException::SyntaxErrorKind);
  // Cleanups pushed since the loop began run first; one that ends the block ends the jump too.
  if (context.emitCleanupsDownTo(context.loopCleanupDepth())) return;
  context.emit("br label %" + context.currentContinueLabel());
}

} // namespace zolv::compiler
