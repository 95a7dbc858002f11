#include "compiler/codegen/statements/WhileNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"

namespace zolv::compiler {

WhileNode::WhileNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("while", std::move(context), std::move(token)) {}

WhileNode::~WhileNode() = default;

std::shared_ptr<AbstractNode> WhileNode::foldConstants() { return nullptr; }

void WhileNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

bool identifierOperand(const std::shared_ptr<AbstractNode> &operand, std::string &name) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(operand.get());
  if (!value || !value->token || value->token->type != TokenTypes::IDENTIFIER) return false;
  if (value->text.find('.') != std::string::npos) return false;
  name = value->text;
  return true;
}

} // namespace zolv::compiler
