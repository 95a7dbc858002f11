#include "compiler/codegen/statements/FieldNode.h"

#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"

namespace zolv::compiler {

FieldNode::FieldNode(std::string name, std::string type, std::vector<std::string> modifiers,
                     std::vector<std::shared_ptr<AnnotationNode>> annotations,
                     std::shared_ptr<ExpressionNode> initializer, std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode(std::move(name), std::move(context), std::move(token)), type(std::move(type)),
      modifiers(std::move(modifiers)), annotations(std::move(annotations)) {
  if (initializer) addChild(std::move(initializer));
}

FieldNode::~FieldNode() = default;

std::shared_ptr<AbstractNode> FieldNode::foldConstants() { return nullptr; }

void FieldNode::generateILCode(std::ostream &) {}

} // namespace zolv::compiler
