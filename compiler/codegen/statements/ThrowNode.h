// ThrowNode: the throw statement. Text "throw"; the first child is the thrown
// expression, further children are ignored.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <string_view>

namespace zolv::compiler {

class ThrowNode : public AbstractNode {
public:
  // Declares nothing in the Context.
  ThrowNode(std::shared_ptr<Context> context, TokenPtr token);
  ~ThrowNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;  // foldChildStatements
  void generateILCode(std::ostream &out) override;
};

// The 16 core built-in type names, compared whole and case-sensitively
// ("zolv.Object" is none of them).
bool isCoreBuiltinTypeName(std::string_view typeName);

} // namespace zolv::compiler
