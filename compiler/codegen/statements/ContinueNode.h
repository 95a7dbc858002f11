// ContinueNode: the statement continue. Jumps to the next iteration of the innermost loop. Text "continue"; no children.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

namespace zolv::compiler {

class ContinueNode : public AbstractNode {
public:
  ContinueNode(std::shared_ptr<Context> context, TokenPtr token);
  ~ContinueNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;  // null
  void generateILCode(std::ostream &out) override;
};

} // namespace zolv::compiler
