// Test doubles of the code generators' neighbours, installed in place of the
// product's class loader and expression typing: both answer from tables. And
// expression doubles: the real expression node classes (so the raise and exit
// analyses see what they expect) with a lowering of their own, since
// expression IR is a later stage.
#pragma once

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zolv::compiler::testing {

struct CodegenDoubleTables {
  // inferExpressionType: node text -> type; others: a literal's type as the
  // parser gives it (literalValueType), "null" for null, else "".
  std::map<std::string, std::string> expressionTypes;
  // ClassLoader::ensureClassLoaded answers true for these; isKnownType of the
  // Context decides the rest.
  std::set<std::string> loadableClasses;
  // ClassLoader::instantiateTypeName: text -> instance; others unchanged.
  std::map<std::string, std::string> instances;
};

void setCodegenDoubles(CodegenDoubleTables tables);
// "validate <text>" for each dotted-reference validation, in order.
const std::vector<std::string> &codegenDoubleEvents();

TokenPtr codegenToken(TokenTypes type, std::string text, std::int32_t line = 1, std::int32_t column = 1);

// The lowering gets the context and the node itself (for its children).
using Lowering = std::function<ILValue(ILGenContext &, const AbstractNode &)>;

// An expression node class with a given lowering.
template <class Node>
class LoweredDouble : public Node {
public:
  LoweredDouble(std::shared_ptr<Context> context, TokenPtr token, Lowering lowering)
      : Node(std::move(context), std::move(token)), lowering_(std::move(lowering)) {}
  ILValue generateILValueImpl() override { return lowering_(currentILGenContext(), *this); }
  // As a statement: the value, dropped (the calls' and operators' own
  // statement forms come with a later stage).
  void generateILCode(std::ostream &) override { (void)this->generateILValue(); }

private:
  Lowering lowering_;
};

// A literal or a name whose value is the IR text given ("5", "%x").
std::shared_ptr<ValueExpressionNode> valueDouble(TokenTypes kind, const std::string &text, const std::string &irType,
                                                 const std::string &irValue, std::shared_ptr<Context> context = nullptr);
// A literal value node of the real class (Int, Double, or the keywords
// true, false and null).
inline std::shared_ptr<ValueExpressionNode> literal(const std::string &text, const std::string &irType = "i64") {
  const TokenTypes kind = text == "true" || text == "false" || text == "null" ? TokenTypes::KEYWORD
                          : text.find('.') != std::string::npos           ? TokenTypes::FLOAT_VALUE
                                                                           : TokenTypes::INT_VALUE;
  return valueDouble(kind, text, irType, text == "null" ? "null" : text == "true" ? "1" : text == "false" ? "0" : text);
}
// A read of a local of the current emission context (a parameter's slot).
std::shared_ptr<ValueExpressionNode> localRead(const std::string &name);
// A call of @callee (returning irType, "void" for none) that may raise.
std::shared_ptr<CallableExpressionNode> callDouble(const std::string &callee, const std::string &irType,
                                                   std::shared_ptr<Context> context = nullptr);
// An operator over the operands whose lowering writes one binary instruction.
std::shared_ptr<OperatorExpressionNode> operatorDouble(const std::string &op, const std::string &irOpcode,
                                                       const std::string &irType,
                                                       std::vector<std::shared_ptr<ExpressionNode>> operands,
                                                       std::shared_ptr<Context> context = nullptr);

} // namespace zolv::compiler::testing
