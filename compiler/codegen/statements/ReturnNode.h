// ReturnNode: the return statement. Text "return"; at most one child, the
// returned expression. The declared result type is read from the Context.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"

#include <string>
#include <string_view>

namespace zolv::compiler {

class ReturnNode : public AbstractNode {
public:
  ReturnNode(std::shared_ptr<Context> context, TokenPtr token);
  ~ReturnNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;  // foldChildStatements
  void generateILCode(std::ostream &out) override;
};

// The type name a message shows for an IR type: "i64" Int, "double" Double,
// "i1" Boolean, "i8*" String; any other text unchanged.
std::string irTypeDisplayName(std::string_view irType);

} // namespace zolv::compiler
