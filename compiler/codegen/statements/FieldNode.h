// FieldNode: one field of a class body. The field is registered in the class's
// Context by the member parser; the node keeps what later stages read: the
// type, the modifiers, the annotations and the initializer. No children.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/codegen/nodes/AbstractNode.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AnnotationNode;
class ExpressionNode;

class FieldNode : public AbstractNode {
public:
  FieldNode(std::string name, std::string type, std::vector<std::string> modifiers,
            std::vector<std::shared_ptr<AnnotationNode>> annotations, std::shared_ptr<ExpressionNode> initializer,
            std::shared_ptr<Context> context, TokenPtr token);
  ~FieldNode() override;
  std::shared_ptr<AbstractNode> foldConstants() override;  // leaves the field as it is
  void generateILCode(std::ostream &out) override;         // writes nothing; the class lays out its fields
  // The initializer's value as the field holds it: a list literal given to a
  // field of an array type makes that array, as it does for a local.
  ILValue generateInitialValue() const;

  std::string type;  // resolved, or the auto-typed marker
  std::vector<std::string> modifiers;
  std::vector<std::shared_ptr<AnnotationNode>> annotations;
  std::shared_ptr<ExpressionNode> initializer;  // null without one
};

// A field or property whose modifiers hold "static" or "const" (exact words);
// false for any other node.
bool isStaticMember(const AbstractNode &node);

} // namespace zolv::compiler
