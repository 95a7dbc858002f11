#include "compiler/codegen/nodes/TreeWalkers.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"

namespace zolv::compiler {

namespace tree_walkers_detail {

void flatten(const std::shared_ptr<ExpressionNode> &expression, std::vector<std::shared_ptr<ExpressionNode>> &elements,
             bool keepNull) {
  const auto *comma = dynamic_cast<const OperatorExpressionNode *>(expression.get());
  if (comma != nullptr && comma->token && comma->token->text == "," && comma->children.size() == 2) {
    flatten(std::dynamic_pointer_cast<ExpressionNode>(comma->children[0]), elements, keepNull);
    flatten(std::dynamic_pointer_cast<ExpressionNode>(comma->children[1]), elements, keepNull);
    return;
  }
  const auto *tuple = dynamic_cast<const CallableExpressionNode *>(expression.get());
  if (tuple != nullptr && tuple->token && tuple->token->text == "__zolv_tuple_literal__") {
    for (const auto &child : tuple->children) {
      flatten(std::dynamic_pointer_cast<ExpressionNode>(child), elements, keepNull);
    }
    return;
  }
  if (expression || keepNull) elements.push_back(expression);
}

} // namespace tree_walkers_detail

void flattenCommaOperands(const std::shared_ptr<ExpressionNode> &expression,
                          std::vector<std::shared_ptr<ExpressionNode>> &elements) {
  tree_walkers_detail::flatten(expression, elements, true);
}

void flattenArgumentExpressions(const std::shared_ptr<ExpressionNode> &expression,
                                std::vector<std::shared_ptr<ExpressionNode>> &elements) {
  tree_walkers_detail::flatten(expression, elements, false);
}

} // namespace zolv::compiler
