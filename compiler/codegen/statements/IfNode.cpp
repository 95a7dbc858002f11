#include "compiler/codegen/statements/IfNode.h"

#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/base/CompilerException.h"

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

// The links are written one after another in a loop: a chain of tens of
// thousands of elif clauses must not take a stack frame per link.
void IfNode::emitIfChain(std::ostream &out, const std::string &endLabel) {
  ILGenContext &context = currentILGenContext();
  for (IfNode *link = this; link != nullptr;) {
    const auto test = std::dynamic_pointer_cast<ExpressionNode>(link->condition);
    if (!test)
      throw CompilerException(link->token, std::string(codegen_messages::ifConditionInvalid),
                              CompilerException::SyntaxErrorKind);
    const ILValue branch = context.requireBooleanCondition(test->generateILValue(), test->token);
    // A condition that raised must not be branched on: its pending error goes
    // to the handler first.
    if (expressionMayRaise(test)) emitPendingErrorCheck(context);
    const std::string thenLabel = context.newLabel("if_then_");
    const std::string elseLabel = context.newLabel("if_else_");
    const AbstractNode *rest = link->elseBranch.get();
    context.emit("br i1 " + branch.value + ", label %" + thenLabel + ", label %" + (rest ? elseLabel : endLabel));
    context.emitLabel(thenLabel);
    ifcodegen::emitBranchBody(link->children, out, endLabel);
    if (rest == nullptr) return;
    context.emitLabel(elseLabel);
    link = dynamic_cast<IfNode *>(link->elseBranch.get());
    if (link == nullptr) ifcodegen::emitBranchBody(rest->children, out, endLabel);
  }
}

void IfNode::setElseBranch(std::shared_ptr<AbstractNode> &&branch) { elseBranch = std::move(branch); }

} // namespace zolv::compiler
