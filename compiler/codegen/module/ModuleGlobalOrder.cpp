#include "compiler/codegen/module/ModuleGlobalOrder.h"

#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/base/CompilerException.h"

#include <unordered_set>
#include <vector>

namespace zolv::compiler {

namespace globalorder {

class OrderCheck {
public:
  explicit OrderCheck(std::unordered_set<std::string> moduleVariables)
      : moduleVariables_(std::move(moduleVariables)) {}

  void declare(const std::string &name) {
    if (moduleVariables_.contains(name)) declaredSoFar_.insert(name);
  }

  void check(const std::shared_ptr<AbstractNode> &node) {
    if (!node) return;
    // A loop's or a comprehension's own variables are no module variables
    // inside it, whatever a later top-level statement names.
    if (const auto *loop = dynamic_cast<const ForNode *>(node.get())) {
      std::vector<std::string> names;
      for (const ForLoopVariable &variable : loop->loopVariables) names.push_back(variable.name);
      checkChildrenBinding(*node, 0, names);
      return;
    }
    if (isComprehension(*node)) {
      std::vector<std::string> names;
      for (const auto &child : node->children) {
        const auto *binding = child ? dynamic_cast<const ComprehensionBindingToken *>(child->token.get()) : nullptr;
        if (binding == nullptr) continue;
        for (const TokenPtr &name : binding->bindings)
          if (name) names.push_back(name->text);
      }
      if (!node->children.empty()) check(node->children[0]);
      checkChildrenBinding(*node, 1, names);
      return;
    }
    if (dynamic_cast<const FunctionNode *>(node.get()) || dynamic_cast<const MethodNode *>(node.get()) ||
        dynamic_cast<const ClassNode *>(node.get()))
      return;
    if (dynamic_cast<const CallableExpressionNode *>(node.get()) && node->token &&
        node->token->text == "__zolv_lambda_expr__")
      return;
    if (dynamic_cast<const ValueExpressionNode *>(node.get()) && node->token &&
        node->token->type == TokenTypes::IDENTIFIER) {
      const std::string &name = node->token->text;
      if (moduleVariables_.contains(name) && !declaredSoFar_.contains(name) && !bound_.contains(name))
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
    checkChildrenBinding(*node, 0, {});
  }

private:
  static bool isComprehension(const AbstractNode &node) {
    if (!dynamic_cast<const CallableExpressionNode *>(&node) || !node.token) return false;
    const std::string &text = node.token->text;
    return text.starts_with("__zolv_") && text.ends_with("_comprehension__");
  }

  // The children from the first given one, with the names bound; a name bound
  // here and already bound outside stays bound after. Children are the
  // statements of a block: a name a nested statement assigns is the block's
  // own for the statements after it.
  void checkChildrenBinding(const AbstractNode &node, std::size_t first, const std::vector<std::string> &names) {
    std::vector<std::string> added;
    for (const std::string &name : names)
      if (bound_.insert(name).second) added.push_back(name);
    for (std::size_t i = first; i < node.children.size(); ++i) {
      const std::shared_ptr<AbstractNode> &child = node.children[i];
      check(child);
      const bool defines = dynamic_cast<const DeclarationNode *>(child.get()) != nullptr ||
                           (dynamic_cast<const AssignmentNode *>(child.get()) != nullptr &&
                            child->text.find('.') == std::string::npos);
      if (defines && bound_.insert(child->text).second) added.push_back(child->text);
    }
    for (const std::string &name : added) bound_.erase(name);
  }

  std::unordered_set<std::string> moduleVariables_;
  std::unordered_set<std::string> declaredSoFar_;
  std::unordered_set<std::string> bound_;
};

}  // namespace globalorder

void validateModuleGlobalInitializationOrder(const std::vector<std::shared_ptr<AbstractNode>> &topLevelNodes,
                                             const std::set<std::string> &externalGlobals) {
  std::unordered_set<std::string> moduleVariables;
  for (const auto &node : topLevelNodes) {
    if (dynamic_cast<const DeclarationNode *>(node.get())) moduleVariables.insert(node->text);
    else if (dynamic_cast<const AssignmentNode *>(node.get()) && node->text.find('.') == std::string::npos &&
             !externalGlobals.contains(node->text))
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
