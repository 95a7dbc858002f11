#include "compiler/codegen/statements/IfNode.h"

#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/syntax/CompilerException.h"

#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

IfNode::IfNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("if", std::move(context), std::move(token)) {}

// A long elif chain is released link by link: each link is taken out of its
// predecessor before it is destroyed, so no destructor recurses into the next.
IfNode::~IfNode() {
  std::shared_ptr<AbstractNode> next = std::move(elseBranch);
  while (next && next.use_count() == 1) {
    auto *link = dynamic_cast<IfNode *>(next.get());
    if (link == nullptr) break;
    std::shared_ptr<AbstractNode> after = std::move(link->elseBranch);
    next = std::move(after);
  }
}

std::shared_ptr<AbstractNode> IfNode::foldConstants() { return nullptr; }

namespace ifcodegen {

// One branch: its statements in a scope of their own, never top-level; a
// definition nested in the branch is emitted by the file generator, not here.
// Falls through to the end label unless the branch always exits.
void emitBranchBody(const std::vector<std::shared_ptr<AbstractNode>> &statements, std::ostream &out,
                    const std::string &endLabel) {
  ILGenContext &context = currentILGenContext();
  context.pushScope();
  const bool topLevel = context.isTopLevelBlock();
  context.setTopLevelBlock(false);
  bool exited = false;
  try {
    exited = emitStatementSequence(statements, out, /*skipFunctions=*/true);
  } catch (...) {
    context.setTopLevelBlock(topLevel);
    context.popScope();
    throw;
  }
  context.setTopLevelBlock(topLevel);
  context.popScope();
  if (!exited) currentILGenContext().emit("br label %" + endLabel);
}

}  // namespace ifcodegen

void IfNode::generateILCode(std::ostream &out) {
  ILGenContext &context = currentILGenContext();
  const std::string end = context.newLabel("if_end_");
  emitIfChain(out, end);
  context.emitLabel(end);
}

void IfNode::emitIfChain(std::ostream &out, const std::string &endLabel) {
  const auto test = std::dynamic_pointer_cast<ExpressionNode>(condition);
  if (!test) throw CompilerException(token, std::string(codegen_messages::ifConditionInvalid), CompilerException::SyntaxErrorKind);
  ILGenContext &context = currentILGenContext();
  const ILValue branch = context.requireBooleanCondition(test->generateILValue(), test->token);
  // A condition that raised must not be branched on: its pending error goes
  // to the handler first.
  if (expressionMayRaise(test)) emitPendingErrorCheck(context);
  const std::string thenLabel = context.newLabel("if_then_");
  const std::string elseLabel = context.newLabel("if_else_");
  context.emit("br i1 " + branch.value + ", label %" + thenLabel + ", label %" + (elseBranch ? elseLabel : endLabel));
  context.emitLabel(thenLabel);
  ifcodegen::emitBranchBody(children, out, endLabel);
  if (!elseBranch) return;
  context.emitLabel(elseLabel);
  if (auto *elif = dynamic_cast<IfNode *>(elseBranch.get())) {
    elif->emitIfChain(out, endLabel);
    return;
  }
  ifcodegen::emitBranchBody(elseBranch->children, out, endLabel);
}

void IfNode::setElseBranch(std::shared_ptr<AbstractNode> &&branch) { elseBranch = std::move(branch); }

} // namespace zolv::compiler
