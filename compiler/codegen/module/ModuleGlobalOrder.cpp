#include "compiler/codegen/module/ModuleGlobalOrder.h"

#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/base/CompilerException.h"

#include <unordered_set>

namespace zolv::compiler {

namespace globalorder {

class OrderCheck {
public:
  explicit OrderCheck(std::unordered_set<std::string> moduleVariables)
      : moduleVariables_(std::move(moduleVariables)) {}

  void declare(const std::string &name) {
    if (moduleVariables_.contains(name)) declaredSoFar_.insert(name);
  }

  void check(const std::shared_ptr<AbstractNode> &node) const {
    if (!node) return;
    if (dynamic_cast<const FunctionNode *>(node.get()) || dynamic_cast<const MethodNode *>(node.get()) ||
        dynamic_cast<const ClassNode *>(node.get()))
      return;
    if (dynamic_cast<const CallableExpressionNode *>(node.get()) && node->token &&
        node->token->text == "__zolv_lambda_expr__")
      return;
    if (dynamic_cast<const ValueExpressionNode *>(node.get()) && node->token &&
        node->token->type == TokenTypes::IDENTIFIER) {
      const std::string &name = node->token->text;
      if (moduleVariables_.contains(name) && !declaredSoFar_.contains(name))
        throw CompilerException(node->token, "Module variable '" + name + "' cannot be read before its declaration",
                                CompilerException::SyntaxErrorKind);
    }
    if (dynamic_cast<const OperatorExpressionNode *>(node.get()) && node->token && node->token->text == "." &&
        node->children.size() == 2) {
      check(node->children[0]);
      if (node->children[1])
        for (const auto &argument : node->children[1]->children) check(argument);
      return;
    }
    for (const auto &child : node->children) check(child);
  }

private:
  std::unordered_set<std::string> moduleVariables_;
  std::unordered_set<std::string> declaredSoFar_;
};

}  // namespace globalorder

void validateModuleGlobalInitializationOrder(const std::vector<std::shared_ptr<AbstractNode>> &topLevelNodes) {
  std::unordered_set<std::string> moduleVariables;
  for (const auto &node : topLevelNodes) {
    if (dynamic_cast<const DeclarationNode *>(node.get())) moduleVariables.insert(node->text);
    else if (dynamic_cast<const AssignmentNode *>(node.get()) && node->text.find('.') == std::string::npos)
      moduleVariables.insert(node->text);
  }
  if (moduleVariables.empty()) return;
  globalorder::OrderCheck order(std::move(moduleVariables));
  for (const auto &node : topLevelNodes) {
    if (dynamic_cast<const DeclarationNode *>(node.get())) {
      order.check(node->firstChildExpression());
      order.declare(node->text);
    } else if (dynamic_cast<const AssignmentNode *>(node.get())) {
      order.check(node->firstChild());
      order.declare(node->text);
    } else {
      order.check(node);
    }
  }
}

} // namespace zolv::compiler
