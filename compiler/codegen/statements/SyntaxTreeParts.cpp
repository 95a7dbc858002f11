/*
 * Flattens one level of a syntax tree into a list, joining the parts that statement classes store
 * in their own fields with the generic children. It does not recurse, so a caller walking a whole
 * tree applies it again to each part.
 */
#include "compiler/codegen/statements/SyntaxTreeParts.h"

#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/codegen/statements/WhileNode.h"

namespace zolv::compiler {

std::vector<std::shared_ptr<AbstractNode>> directSyntaxParts(const AbstractNode &node) {
  std::vector<std::shared_ptr<AbstractNode>> parts;
  const auto add = [&parts](std::shared_ptr<AbstractNode> part) {
    if (part) parts.push_back(std::move(part));
  };
  if (const auto *branch = dynamic_cast<const IfNode *>(&node)) add(branch->condition);
  if (const auto *loop = dynamic_cast<const WhileNode *>(&node)) add(loop->condition);
  if (const auto *loop = dynamic_cast<const ForNode *>(&node)) {
    add(loop->rangeStart);
    add(loop->rangeEnd);
    add(loop->rangeStep);
    add(loop->iterable);
  }
  if (const auto *attempt = dynamic_cast<const TryCatchNode *>(&node)) {
    for (const TryResource &resource : attempt->resources) add(resource.declaration);
    add(attempt->tryBlock);
    for (const CatchClause &clause : attempt->catches) add(clause.block);
    add(attempt->finallyBlock);
  }
  // Children go between the condition and the else branch to keep source order: an if with
  // condition c, body s1 and s2 and else branch e gives c, s1, s2, e.
  for (const auto &child : node.children) add(child);
  if (const auto *branch = dynamic_cast<const IfNode *>(&node)) add(branch->elseBranch);
  return parts;
}

}  // namespace zolv::compiler
