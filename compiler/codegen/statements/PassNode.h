// PassNode: the statement pass. Does nothing. Text "pass"; no children.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

namespace zolv::compiler {

class PassNode : public AbstractNode {
public:
  PassNode(std::shared_ptr<Context> context, TokenPtr token);
  ~PassNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;  // null
  void generateILCode(std::ostream &out) override;
};

} // namespace zolv::compiler
