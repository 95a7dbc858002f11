// The compile-time range check of integer constructor arguments: literals by
// their text, floating constants by range only, non-constants never.
#include "compiler/codegen/expressions/PrimitiveConstructorCalls.h"
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

// Each literal gets a Context of its own, so nothing is shared between the operands of a case.
std::shared_ptr<ExpressionNode> literalNode(TokenTypes kind, const std::string &text) {
  return std::make_shared<ValueExpressionNode>(std::make_shared<Context>(nullptr),
                                               makeToken(nullptr, kind, text, 1, 1));
}

// Wraps the operand in a unary minus. Calls can be nested, which gives the double negation in the
// table below.
std::shared_ptr<ExpressionNode> negated(std::shared_ptr<ExpressionNode> operand) {
  auto node = std::make_shared<OperatorExpressionNode>(std::make_shared<Context>(nullptr),
                                                       makeToken(nullptr, TokenTypes::OPERATOR, "u-", 1, 1));
  node->children.push_back(std::move(operand));
  return node;
}

// Turns the outcome into one comparable string: empty when the check passes, otherwise the error
// kind, a colon and the message. Exceptions of other types are not caught and fail the test.
std::string checkError(const std::shared_ptr<ExpressionNode> &argument, const std::string &argumentType,
                       const std::string &target) {
  try {
    checkIntegerConstructorArgument(argument, argumentType, target, makeToken(nullptr, TokenTypes::IDENTIFIER, target, 5, 3));
  } catch (const CompilerException &error) {
    return std::to_string(error.kind()) + ": " + error.message();
  }
  return "";
}

TEST(IntegerConstructorArgument, ConstantsOutsideTheTypeFail) {
  struct Case {
    std::shared_ptr<ExpressionNode> argument;
    std::string argumentType, target, error;
  };
  const auto integer = [](const std::string &text) { return literalNode(TokenTypes::INT_VALUE, text); };
  const auto real = [](const std::string &text) { return literalNode(TokenTypes::FLOAT_VALUE, text); };
  // Signs are counted through nested minuses: -(-256) is 256 again and too large for a Byte, while
  // 128 fits an SByte because it is negated. A floating constant may exceed the top by a fraction,
  // as 255.9 does for Byte, but -0.5 is refused although it would truncate to 0. For Int the edges
  // differ: 2147483648.0 fails and its negative passes. A Float target has no integer range to
  // check, and a null argument passes without an error.
  for (const Case &c : std::vector<Case>{
           {integer("255"), "Int", "Byte", ""},
           {integer("256"), "Int", "Byte", "1: Invalid Byte value"},
           {negated(negated(integer("256"))), "Int", "Byte", "1: Invalid Byte value"},
           {negated(integer("128")), "Int", "SByte", ""},
           {negated(integer("129")), "Int", "SByte", "1: Invalid SByte value"},
           {negated(integer("1")), "Int", "UInt", "1: Invalid UInt value"},
           {negated(integer("5")), "Int", "ULong", "1: Invalid ULong value"},
           {negated(integer("9000000000")), "Long", "Long", ""},
           {real("255.9"), "Double", "Byte", ""},
           {negated(real("0.5")), "Double", "Byte", "1: Invalid Byte value"},
           {real("2147483648.0"), "Double", "Int", "1: Invalid Int value"},
           {negated(real("2147483648.0")), "Double", "Int", ""},
           {integer("70000"), "Int", "Float", ""},
           {literalNode(TokenTypes::IDENTIFIER, "variable"), "Int", "Byte", ""},
           {nullptr, "", "Byte", ""},
       }) {
    EXPECT_EQ(checkError(c.argument, c.argumentType, c.target), c.error) << c.target;
  }
}

} // namespace
} // namespace zolv::compiler
