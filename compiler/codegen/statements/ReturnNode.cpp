#include "compiler/codegen/statements/ReturnNode.h"

#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"

namespace zolv::compiler {

ReturnNode::ReturnNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("return", std::move(context), std::move(token)) {}

ReturnNode::~ReturnNode() = default;

std::shared_ptr<AbstractNode> ReturnNode::foldConstants() { return foldChildStatements(*this); }

void ReturnNode::generateILCode(std::ostream &) { raiseCodeGenerationUnavailable(token); }

std::string irTypeDisplayName(std::string_view irType) {
  if (irType == "i64") return "Int";
  if (irType == "double") return "Double";
  if (irType == "i1") return "Boolean";
  if (irType == "i8*") return "String";
  return std::string(irType);
}

} // namespace zolv::compiler
