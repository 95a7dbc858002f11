// DeclarationNode: one variable declaration statement. Text: the variable
// name; children: none, or the initial-value expression. Creating it enters
// the variable into its Context.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/base/StartupState.h"

#include <string>

namespace zolv::compiler {

class DeclarationNode : public AbstractNode {
public:
  DeclarationNode(std::string name, std::string declaredType, std::shared_ptr<Context> context, TokenPtr token);
  ~DeclarationNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;
  void generateILCode(std::ostream &out) override;

  std::string declaredType;  // as written, or autoTypedVariableMarker
};

} // namespace zolv::compiler
