// BreakNode: the statement break. Jumps out of the innermost loop. Text "break"; no children.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

namespace zolv::compiler {

class BreakNode : public AbstractNode {
public:
  BreakNode(std::shared_ptr<Context> context, TokenPtr token);
  ~BreakNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;  // null
  void generateILCode(std::ostream &out) override;
};

} // namespace zolv::compiler
