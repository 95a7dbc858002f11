#include "compiler/codegen/statements/TryCatchNode.h"

#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

TryCatchNode::TryCatchNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("try", std::move(context), std::move(token)) {}

TryCatchNode::~TryCatchNode() = default;

std::shared_ptr<AbstractNode> TryCatchNode::foldConstants() { return nullptr; }

void TryCatchNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

void TryCatchNode::setTryBlock(std::shared_ptr<AbstractNode> block) { tryBlock = std::move(block); }

void TryCatchNode::setFinallyBlock(std::shared_ptr<AbstractNode> block) { finallyBlock = std::move(block); }

void TryCatchNode::addCatchClause(const std::string &exceptionType, const std::string &variableName,
                                  std::shared_ptr<AbstractNode> block, TokenPtr token) {
  catches.push_back({exceptionType, variableName, std::move(block), std::move(token)});
}

void TryCatchNode::addResource(std::shared_ptr<AbstractNode> declaration, const std::string &variableName,
                               const std::string &typeName, std::shared_ptr<Context> scopeContext,
                               std::shared_ptr<Context> blockContext) {
  resources.push_back({std::move(declaration), variableName, typeName, std::move(scopeContext),
                       std::move(blockContext)});
}

} // namespace zolv::compiler
