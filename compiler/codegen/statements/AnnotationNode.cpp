#include "compiler/codegen/statements/AnnotationNode.h"

namespace zolv::compiler {

AnnotationNode::AnnotationNode(std::string name, ValueMap argumentValues, KindMap argumentKinds,
                               TokenMap argumentTokens, std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode(std::move(name), std::move(context), std::move(token)),
      argumentValues(std::move(argumentValues)), argumentKinds(std::move(argumentKinds)),
      argumentTokens(std::move(argumentTokens)) {}

AnnotationNode::~AnnotationNode() = default;

std::shared_ptr<AbstractNode> AnnotationNode::foldConstants() { return nullptr; }

void AnnotationNode::generateILCode(std::ostream &) {}

} // namespace zolv::compiler
