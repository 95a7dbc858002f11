#include "compiler/codegen/statements/ContinueNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

ContinueNode::ContinueNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("continue", std::move(context), std::move(token)) {}

ContinueNode::~ContinueNode() = default;

std::shared_ptr<AbstractNode> ContinueNode::foldConstants() { return nullptr; }

void ContinueNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

} // namespace zolv::compiler
