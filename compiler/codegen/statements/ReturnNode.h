// ReturnNode: the return statement. Text "return"; at most one child, the
// returned expression. The declared result type is read from the Context.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/codegen/nodes/AbstractNode.h"

#include <string>
#include <string_view>

namespace zolv::compiler {

class ExpressionNode;
class ILGenContext;

class ReturnNode : public AbstractNode {
public:
  ReturnNode(std::shared_ptr<Context> context, TokenPtr token);
  ~ReturnNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;  // foldChildStatements
  void generateILCode(std::ostream &out) override;
};

// Whether a value of the given static type may be returned from a function
// declared with the type (IR result type resultType).
bool isReturnTypeCompatible(const std::shared_ptr<Context> &context, const std::string &declared,
                            const std::string &valueType, const std::string &resultType,
                            const std::shared_ptr<ExpressionNode> &value);
// The value converted to the IR result type (integer to floating point,
// boxing for object results, CodeUnit to Char); TypeError on a mismatch.
ILValue convertReturnValue(ILGenContext &generation, const ILValue &value, const std::string &resultType,
                           const TokenPtr &token, const std::string &declared, const std::string &valueType,
                           const std::shared_ptr<Context> &context, const std::shared_ptr<ExpressionNode> &expression);
// The type name a message shows for an IR type: "i64" Int, "double" Double,
// "i1" Boolean, "i8*" String; any other text unchanged.
std::string irTypeDisplayName(std::string_view irType);

} // namespace zolv::compiler
