// CallableExpressionNode: a call. Text: the callee (plain, dotted, or a parser
// marker "__zolv_...__"); children: the arguments in source order.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/codegen/nodes/ExpressionNode.h"

#include <string>

namespace zolv::compiler {

// The receiver of a method call once it is classified: a class for a static
// call, or a value with its static type.
struct MemberCallReceiver {
  std::string type;              // the receiver's static type, or the class a static call names
  ILValue value;                 // the receiver's value (unused for a static call)
  bool isStatic = false;         // the receiver is a class
  bool throughSuper = false;     // super.method(...): never dispatched (the call fills type and value)
  std::string variableName;      // the receiver is this plain variable (String short forms store back into it)
};

class CallableExpressionNode : public ExpressionNode {
public:
  CallableExpressionNode(std::shared_ptr<Context> context, TokenPtr token);
  ~CallableExpressionNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;
  // The statement form (with its in-place sort special case).
  void generateILCode(std::ostream &out) override;
  ILValue generateILValueImpl() override;
  // This call written after the member operator ((s).area(), f().m()): the
  // token names the method, the children are its arguments, the receiver was
  // evaluated by the operator's lowering.
  ILValue generateMemberCallValue(const MemberCallReceiver &receiver);

  // Texts that typing records for the code generators; all empty when the
  // node is built.
  std::string functionalMethodName;  // the interface method a lambda implements
  std::string lambdaTypeText;        // a type recorded for a lambda node
  std::string listLiteralType;       // the concrete class chosen for a list-like literal
  std::string mapLiteralType;        // the concrete class chosen for a map literal
};

} // namespace zolv::compiler
