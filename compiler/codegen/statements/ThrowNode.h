// ThrowNode: the throw statement. Text "throw"; the first child is the thrown
// expression, further children are ignored.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <string>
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

// The call-site update of a throw: the token's source path, line and column
// (nothing without a token).
void emitThrowCallSite(const TokenPtr &token);
// The exception-class test of thrown and caught types: the resolved name is
// "Exception" after its last '.', or a class assignable to Exception.
bool isExceptionClassName(const std::string &resolved, const Context &context);
// The 16 core built-in type names, compared whole and case-sensitively
// ("zolv.Object" is none of them).
bool isCoreBuiltinTypeName(std::string_view typeName);

} // namespace zolv::compiler
