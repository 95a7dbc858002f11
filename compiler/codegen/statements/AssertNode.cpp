#include "compiler/codegen/statements/AssertNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/statements/BlockNode.h"

namespace zolv::compiler {

AssertNode::AssertNode(std::shared_ptr<Context> context, TokenPtr token, std::string sourceText)
    : AbstractNode("assert", std::move(context), std::move(token)), sourceText(std::move(sourceText)) {}

AssertNode::~AssertNode() = default;

std::shared_ptr<AbstractNode> AssertNode::foldConstants() { return foldChildStatements(*this); }

void AssertNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

} // namespace zolv::compiler
