// Every fixed message of the syntax node classes, against its text as the
// specification words it (typed here, not taken from the code).
#include "compiler/codegen/nodes/NodeMessages.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zolv::compiler {
namespace {

TEST(NodeMessages, EveryMessageReadsAsSpecified) {
  struct Row {
    std::string_view code;
    std::string_view specified;
  };
  const Row rows[] = {
      {node_messages::expressionRequiresToken, "ExpressionNode requires a token"},
      {node_messages::codeGenerationUnavailable, "code generation is not available in this build"},
      {node_messages::missingSingleEvaluation, "Missing single-evaluation expression"},
      {node_messages::readOnlyVariablePrefix, "Cannot assign to read-only variable '"},
      {node_messages::readOnlyMemberPrefix, "Cannot assign to read-only member '"},
  };
  for (const Row &row : rows) EXPECT_EQ(row.code, row.specified);
}

} // namespace
} // namespace zolv::compiler
