// AssignmentNode::foldConstants: a plain assignment to a variable records the
// function signature its value carries, or forgets an earlier one; a member
// target keeps the records; the node itself is never replaced.
#include "tests/unit/compiler/codegen/statements/StatementTestSupport.h"

namespace zolv::compiler {
namespace {

using namespace testing;

std::shared_ptr<AssignmentNode> assignmentOf(const std::string &target, const std::string &op,
                                             const std::shared_ptr<Context> &scope,
                                             std::shared_ptr<AbstractNode> value) {
  auto node = std::make_shared<AssignmentNode>(target, op, scope, codegenToken(TokenTypes::IDENTIFIER, target, 2, 1));
  node->addChild(std::move(value));
  return node;
}

TEST(AssignmentFold, RecordsTheSignatureOfAFunctionValue) {
  auto scope = std::make_shared<Context>(nullptr);
  scope->declareFunction("add", {"Int", "Int"}, "Int", {"a", "b"}, {}, false, -1, {false, false}, false, -1, {0, 0},
                         scope, "add");
  scope->declareVariable("op", "Object");
  FunctionTypeParts recorded;
  struct Case {
    const char *target;
    const char *op;
    std::shared_ptr<AbstractNode> value;
    bool recordedAfter;
  };
  const Case cases[] = {
      {"op", "=", makeValueNode(scope, codegenToken(TokenTypes::IDENTIFIER, "add")), true},
      // A member target leaves the record as it is.
      {"box.op", "=", makeValueNode(scope, codegenToken(TokenTypes::INT_VALUE, "1")), true},
      // A compound operator neither.
      {"op", "+=", makeValueNode(scope, codegenToken(TokenTypes::INT_VALUE, "1")), true},
      // A number assigned forgets it.
      {"op", "=", makeValueNode(scope, codegenToken(TokenTypes::INT_VALUE, "1")), false},
  };
  for (const Case &c : cases) {
    auto node = assignmentOf(c.target, c.op, scope, c.value);
    EXPECT_EQ(node->foldConstants(), nullptr) << c.target << " " << c.op;
    EXPECT_EQ(scope->variableFunctionSignature("op", recorded), c.recordedAfter) << c.target << " " << c.op;
  }
  // The recorded signature is the function's.
  auto again = assignmentOf("op", "=", scope, makeValueNode(scope, codegenToken(TokenTypes::IDENTIFIER, "add")));
  (void)again->foldConstants();
  ASSERT_TRUE(scope->variableFunctionSignature("op", recorded));
  EXPECT_EQ(recorded.parameterTypes, (std::vector<std::string>{"Int", "Int"}));
  EXPECT_EQ(recorded.returnType, "Int");
}

} // namespace
} // namespace zolv::compiler
