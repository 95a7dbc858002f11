/*
 * Stores what a property declaration states and gives the tree passes their answers for it, while
 * the accessor code itself is written elsewhere.
 */
#include "compiler/codegen/statements/PropertyNode.h"

#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/BlockNode.h"

namespace zolv::compiler {

// The two accessor bodies go into fields of their own and are not added to children here, so a
// pass that walks children does not reach them through this node.
PropertyNode::PropertyNode(std::string name, std::string type, std::vector<std::string> modifiers,
                           std::vector<std::shared_ptr<AnnotationNode>> annotations, bool hasGetter, bool hasSetter,
                           bool isAutoImplemented, std::shared_ptr<BlockNode> getterBody,
                           std::shared_ptr<BlockNode> setterBody, std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode(std::move(name), std::move(context), std::move(token)), type(std::move(type)),
      modifiers(std::move(modifiers)), annotations(std::move(annotations)), hasGetter(hasGetter),
      hasSetter(hasSetter), isAutoImplemented(isAutoImplemented), getterBody(std::move(getterBody)),
      setterBody(std::move(setterBody)) {}

PropertyNode::~PropertyNode() = default;

std::shared_ptr<AbstractNode> PropertyNode::foldConstants() { return foldChildStatements(*this); }

void PropertyNode::generateILCode(std::ostream &) {}

} // namespace zolv::compiler
