// AssertNode: the assert statement. Text "assert"; first child the condition,
// second child (when written) the message expression.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <string>

namespace zolv::compiler {

class AssertNode : public AbstractNode {
public:
  // Declares nothing; the parser adds the condition and the message.
  AssertNode(std::shared_ptr<Context> context, TokenPtr token, std::string sourceText);
  ~AssertNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;  // foldChildStatements
  void generateILCode(std::ostream &out) override;

  // The asserted source text as written after the keyword; empty when the
  // source line was not available.
  std::string sourceText;
};

} // namespace zolv::compiler
