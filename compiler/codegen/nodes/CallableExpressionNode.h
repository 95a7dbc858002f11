// CallableExpressionNode: a call. Text: the callee (plain, dotted, or a parser
// marker "__zolv_...__"); children: the arguments in source order.
#pragma once

#include "compiler/codegen/nodes/ExpressionNode.h"

namespace zolv::compiler {

class CallableExpressionNode : public ExpressionNode {
public:
  CallableExpressionNode(std::shared_ptr<Context> context, TokenPtr token);
  ~CallableExpressionNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;
  // The statement form (with its in-place sort special case).
  void generateILCode(std::ostream &out) override;
  ILValue generateILValueImpl() override;

  // Texts that typing records for the code generators; all empty when the
  // node is built.
  std::string functionalMethodName;  // the interface method a lambda implements
  std::string lambdaTypeText;        // a type recorded for a lambda node
  std::string listLiteralType;       // the concrete class chosen for a list-like literal
  std::string mapLiteralType;        // the concrete class chosen for a map literal
};

} // namespace zolv::compiler
