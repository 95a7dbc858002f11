#include "compiler/codegen/statements/LoopQueries.h"

#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/BreakNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/WhileNode.h"

namespace zolv::compiler {

bool isEndlessLoop(const WhileNode *loop) {
  if (loop == nullptr) return false;
  const auto *value = dynamic_cast<const ValueExpressionNode *>(loop->condition.get());
  if (value == nullptr || !value->token) return false;
  if (value->token->type != TokenTypes::KEYWORD || value->token->text != "true") return false;
  for (const auto &child : loop->children)
    if (containsLoopBreak(child)) return false;
  return true;
}

bool containsLoopBreak(const std::shared_ptr<AbstractNode> &statement) {
  // An if's else branches are followed iteratively, so long elif chains cost no stack.
  std::shared_ptr<AbstractNode> node = statement;
  while (node) {
    if (dynamic_cast<const BreakNode *>(node.get()) != nullptr) return true;
    if (dynamic_cast<const WhileNode *>(node.get()) != nullptr || node->text == "for" ||
        dynamic_cast<const FunctionNode *>(node.get()) != nullptr)
      return false;
    if (const auto *branch = dynamic_cast<const IfNode *>(node.get())) {
      for (const auto &child : branch->children)
        if (containsLoopBreak(child)) return true;
      node = branch->elseBranch;
      continue;
    }
    for (const auto &child : node->children)
      if (containsLoopBreak(child)) return true;
    return false;
  }
  return false;
}

} // namespace zolv::compiler
