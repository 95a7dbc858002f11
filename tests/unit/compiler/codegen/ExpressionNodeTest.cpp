/*
 * Checks the rules that the expression nodes share, namely that each needs a token, takes its text
 * from it and survives folding, by running one table of factories through the same tests. The
 * remaining tests cover two kinds more closely: which tokens make a ValueExpressionNode a literal,
 * and how a SingleEvaluationExpressionNode keeps its state when lowering fails. Lowering an
 * operand needs a current ILGenContext, which CurrentEmissionContext installs for the length of a
 * test body.
 */
#include "NodeTestSupport.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ConditionalExpressionNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

namespace zolv::compiler {
namespace {

using testing::tokenOf;

using ExpressionFactory = std::function<std::shared_ptr<ExpressionNode>(TokenPtr)>;

// The name goes into failure messages, since one loop runs over several node kinds.
struct NamedFactory {
  const char *name;
  ExpressionFactory make;
};

// The lambdas hide the different ways of construction behind one signature. The single evaluation
// node gets a null operand here, which construction accepts; the error comes only when the node is
// lowered.
const NamedFactory expressionFactories[] = {
    {"CallableExpressionNode", [](TokenPtr t) { return std::make_shared<CallableExpressionNode>(nullptr, t); }},
    {"ConditionalExpressionNode",
     [](TokenPtr t) { return std::make_shared<ConditionalExpressionNode>(nullptr, t); }},
    {"OperatorExpressionNode", [](TokenPtr t) { return std::make_shared<OperatorExpressionNode>(nullptr, t); }},
    {"SingleEvaluationExpressionNode", [](TokenPtr t) { return makeSingleEvaluationNode(nullptr, t, nullptr); }},
    {"ValueExpressionNode", [](TokenPtr t) { return makeValueNode(nullptr, t); }},
};

TEST(ExpressionNodes, NullTokenIsRefused) {
  for (const auto &factory : expressionFactories) {
    try {
      factory.make(nullptr);
      // ADD_FAILURE records the failure and goes on, so one kind that accepts null does not keep
      // the others from being checked.
      ADD_FAILURE() << factory.name << " accepted a null token";
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(std::string(error.what()), node_messages::expressionRequiresToken) << factory.name;
    }
  }
}

TEST(ExpressionNodes, TextIsTheTokensTextAndFoldingKeepsTheNode) {
  for (const auto &factory : expressionFactories) {
    // ("+" without operands would be refused by the operator's fold.)
    const auto token = tokenOf(TokenTypes::OPERATOR, "not", 5, 2);
    const auto node = factory.make(token);
    EXPECT_EQ(node->text, "not") << factory.name;
    EXPECT_EQ(node->token, token) << factory.name;
    EXPECT_EQ(node->foldConstants(), nullptr) << factory.name;
  }
}

// Lowering comes with the expression generators; every slot reports that at
// the node's token.
// Expressions are lowered inside a function body: a current emission context.
struct CurrentEmissionContext {
  // The sink has to be declared before the context that takes its address: members are built in
  // this order and destroyed in reverse.
  std::ostringstream sink;
  ILGenContext context{&sink};
  CurrentEmissionContext() { setCurrentILGenContext(&context); }
  // Clears the global pointer before the context dies, so that no later test sees a dangling one.
  // It resets to null, not to an earlier value, so two of these must not overlap.
  ~CurrentEmissionContext() { setCurrentILGenContext(nullptr); }
};

TEST(ValueExpressionNode, IsLiteralDecision) {
  struct Case {
    TokenTypes type;
    const char *text;
    bool expected;
  };
  // For keywords the exact text decides, case included: "true" is a literal, "True" and "infinity"
  // are not. For the other types the token type decides, so an identifier spelled "true" is no
  // literal, while number, character, string and regex tokens are.
  const Case cases[] = {
      {TokenTypes::KEYWORD, "true", true},        {TokenTypes::KEYWORD, "false", true},
      {TokenTypes::KEYWORD, "null", true},        {TokenTypes::KEYWORD, "nan", true},
      {TokenTypes::KEYWORD, "nanf", true},        {TokenTypes::KEYWORD, "inf", true},
      {TokenTypes::KEYWORD, "inff", true},        {TokenTypes::KEYWORD, "this", false},
      {TokenTypes::KEYWORD, "super", false},      {TokenTypes::KEYWORD, "True", false},
      {TokenTypes::KEYWORD, "infinity", false},   {TokenTypes::IDENTIFIER, "true", false},
      {TokenTypes::IDENTIFIER, "count", false},   {TokenTypes::INT_VALUE, "42", true},
      {TokenTypes::FLOAT_VALUE, "1.5", true},     {TokenTypes::CHAR, "'a'", true},
      {TokenTypes::CODE_UNIT, "u'a'", true},      {TokenTypes::STRING, "\"s\"", true},
      {TokenTypes::REGEX, "r\"a+\"", true},       {TokenTypes::OPERATOR, "+", false},
      {TokenTypes::ANNOTATION, "@Test", false},   {TokenTypes::COMMENT, "# c", false},
      {TokenTypes::NONE, "", false},              {TokenTypes::LINE_RETURN, "\n", false},
  };
  for (const auto &c : cases) {
    const auto node = makeValueNode(nullptr, tokenOf(c.type, c.text));
    EXPECT_EQ(node->isLiteral, c.expected) << tokenTypeName(c.type) << " " << c.text;
  }
}

TEST(SingleEvaluationExpressionNode, StartsUnevaluatedWithItsOperand) {
  const auto operand = makeValueNode(nullptr, tokenOf(TokenTypes::IDENTIFIER, "x"));
  const auto node = makeSingleEvaluationNode(nullptr, tokenOf(TokenTypes::IDENTIFIER, "x"), operand);
  EXPECT_EQ(node->operand, operand);
  EXPECT_FALSE(node->evaluated);
  EXPECT_TRUE(node->cachedValue.type.empty() && node->cachedValue.value.empty());
  // The operand is held apart from children, so code that walks only the children does not reach
  // it.
  EXPECT_TRUE(node->children.empty());
}

TEST(SingleEvaluationExpressionNode, MissingOperandIsASyntaxErrorAtFirstLowering) {
  // The last argument of tokenOf is the line, and the error has to report that same 9.
  const auto node = makeSingleEvaluationNode(nullptr, tokenOf(TokenTypes::KEYWORD, "match", 3, 9), nullptr);
  try {
    node->generateILValueImpl();
    FAIL();
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), node_messages::missingSingleEvaluation);
    EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
    EXPECT_EQ(error.line(), 9);
  }
  // FAIL() leaves the test at once, so this line is reached only after the expected error was
  // caught.
  EXPECT_FALSE(node->evaluated);
}

TEST(SingleEvaluationExpressionNode, FailedOperandLoweringLeavesItUnevaluated) {
  CurrentEmissionContext body;
  const auto operand = makeValueNode(nullptr, tokenOf(TokenTypes::IDENTIFIER, "x"));
  const auto node = makeSingleEvaluationNode(nullptr, tokenOf(TokenTypes::IDENTIFIER, "x"), operand);
  EXPECT_THROW(node->generateILValueImpl(), CompilerException);
  // The flag may be set only after the operand was lowered. Set earlier, it would mark the still
  // empty cachedValue as a finished result.
  EXPECT_FALSE(node->evaluated);
}

} // namespace
} // namespace zolv::compiler
