#include "compiler/codegen/statements/LoopQueries.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/BreakNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/codegen/statements/WhileNode.h"

namespace zolv::compiler {

bool isEndlessLoop(const WhileNode *loop) {
  // A while on the keyword true.
  if (loop == nullptr) return false;
  const auto *value = dynamic_cast<const ValueExpressionNode *>(loop->condition.get());
  if (value == nullptr || !value->token) return false;
  if (value->token->type != TokenTypes::KEYWORD || value->token->text != "true") return false;
  // No statement of the body breaks out.
  for (const auto &child : loop->children) {
    if (containsLoopBreak(child)) return false;
  }
  return true;
}

bool containsLoopBreak(const std::shared_ptr<AbstractNode> &statement) {
  // An if's else branches are followed iteratively, so long elif chains cost no stack.
  std::shared_ptr<AbstractNode> node = statement;
  while (node) {
    // A break; inner loops keep their own breaks.
    if (dynamic_cast<const BreakNode *>(node.get()) != nullptr) return true;
    if (dynamic_cast<const WhileNode *>(node.get()) != nullptr || node->text == "for") return false;
    // An if: its then-branch, then its else branch.
    if (const auto *branch = dynamic_cast<const IfNode *>(node.get())) {
      for (const auto &child : branch->children) {
        if (containsLoopBreak(child)) return true;
      }
      node = branch->elseBranch;
      continue;
    }
    // A try: its block, its catch blocks, its finally block.
    if (const auto *guarded = dynamic_cast<const TryCatchNode *>(node.get())) {
      if (containsLoopBreak(guarded->tryBlock)) return true;
      for (const CatchClause &clause : guarded->catches) {
        if (containsLoopBreak(clause.block)) return true;
      }
      return containsLoopBreak(guarded->finallyBlock);
    }
    // Any other node: its children.
    for (const auto &child : node->children) {
      if (containsLoopBreak(child)) return true;
    }
    return false;
  }
  return false;
}

void isThisOrSuper(const std::shared_ptr<AbstractNode> &node,
                   std::vector<std::shared_ptr<CallableExpressionNode>> &calls) {
  if (!node) return;
  if (auto call = std::dynamic_pointer_cast<CallableExpressionNode>(node)) {
    if (call->token && call->token->isCall && (call->token->text == "this" || call->token->text == "super")) {
      calls.push_back(std::move(call));
    }
  }
  for (const auto &child : node->children) isThisOrSuper(child, calls);
}

} // namespace zolv::compiler
