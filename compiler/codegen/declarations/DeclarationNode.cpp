#include "compiler/codegen/declarations/DeclarationNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/context/Context.h"

namespace zolv::compiler {

DeclarationNode::DeclarationNode(std::string name, std::string declaredType, std::shared_ptr<Context> context,
                                 TokenPtr token)
    : AbstractNode(std::move(name), std::move(context), std::move(token)), declaredType(std::move(declaredType)) {
  // The rest of the parse and the typing passes see the variable at once.
  if (this->context) this->context->declareParameter(text, this->declaredType);
}

DeclarationNode::~DeclarationNode() = default;

// Folding of declarations comes with constant folding and typing; until then
// the declaration and its initial value stay as they are.
std::shared_ptr<AbstractNode> DeclarationNode::foldConstants() { return nullptr; }

void DeclarationNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

} // namespace zolv::compiler
