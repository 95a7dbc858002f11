// The per-thread memo of expression typing: one computation per node and
// revision, nothing kept for unknown types or failed typing, cycles answered
// by the initializer fallback, and deep trees within the stack.
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ContextMutationBatch.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "tests/support/Sanitizers.h"
#include "tests/unit/compiler/semantic/TypingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace zolv::compiler::test {
namespace {

class TypingMemoTest : public ::testing::Test {
protected:
  void SetUp() override {
    useTypingDoubles();
    clearThreadTypeQueryCaches();
    context = std::make_shared<Context>(nullptr);
    resetTypingMemoStatistics();
  }

  std::shared_ptr<ValueExpressionNode> name(const char *text) {
    return makeValueNode(context, makeToken(nullptr, TokenTypes::IDENTIFIER, text, 1, 1));
  }

  std::shared_ptr<Context> context;
};

TEST_F(TypingMemoTest, AnswersOncePerRevision) {
  context->declareVariable("v", "Int");
  auto node = name("v");
  EXPECT_EQ(inferExpressionType(node), "Int");
  EXPECT_EQ(inferExpressionType(node), "Int");
  TypingMemoStatistics statistics = typingMemoStatistics();
  EXPECT_EQ(statistics.queries, 2u);
  EXPECT_EQ(statistics.hits, 1u);
  // A recorded mutation moves the revision: the next request computes again.
  context->declareVariable("w", "Long");
  EXPECT_EQ(inferExpressionType(node), "Int");
  statistics = typingMemoStatistics();
  EXPECT_EQ(statistics.hits, 1u);
  EXPECT_EQ(statistics.queries, 3u);
  // A change of the variable's own type is seen at once.
  context->setVariableType("v", "Long");
  EXPECT_EQ(inferExpressionType(node), "Long");
}

// A function declared, filled in or withdrawn after a call was typed changes
// the call's type: the memo (and the context's resolution cache) must not
// answer with the type computed before, whether or not the changes are made
// inside a mutation batch. Each step acts on the scope of the call, then the
// call is typed again.
TEST_F(TypingMemoTest, FunctionDeclarationsMadeAfterACallWasTyped) {
  for (const bool inBatch : {false, true}) {
    ParsedProgram program = parseProgram("def f(n as Int) as Double:\n"
                                         "    return 1.5\n"
                                         "def probe():\n"
                                         "    f(1)\n"
                                         "    g(1)\n");
    ASSERT_EQ(program.probes.size(), 2u);
    Context &scope = *program.probes[0]->context;
    std::optional<ContextMutationBatch> batch;
    if (inBatch) batch.emplace(&scope);
    testing::specializationReturnTypes()["f"] = "Long";
    struct Step {
      const char *what;
      std::function<void()> change;
      std::size_t probe;
      const char *type;  // of the probe after the change
    };
    const std::vector<Step> steps = {
        {"as parsed", [] {}, 0, "Double"},
        {"an inner overload of the same parameters",
         [&] { scope.declareFunction("f", {"Int"}, "String", {"n"}, {}, false, -1, {}, false, -1, {}, nullptr, ""); },
         0, "String"},
        {"the inner overload withdrawn", [&] { scope.removeFunctionOverload("f", 2); }, 0, "Double"},
        {"a generic function of the name",
         [&] { scope.declareFunctionInfo("f", "test.zv", 1, {"n"}, {"Int"}, {}, false, -1, {}, false, -1, {}); }, 0,
         "Long"},
        {"a valueless function",
         [&] { scope.declareFunction("g", {"Int"}, "Void", {"n"}, {}, false, -1, {}, false, -1, {}, nullptr, ""); },
         1, "Void"},
        {"its result type filled in by a redeclaration",
         [&] { scope.declareFunction("g", {"Int"}, "Int", {"n"}, {}, false, -1, {}, false, -1, {}, nullptr, ""); },
         1, "Int"},
    };
    for (const Step &step : steps) {
      step.change();
      EXPECT_EQ(typeOrError(program.probes[step.probe]), step.type) << step.what << (inBatch ? " (in a batch)" : "");
      EXPECT_EQ(typeOrError(program.probes[step.probe]), step.type) << step.what << " (again)";
    }
  }
}

TEST_F(TypingMemoTest, ComprehensionsKeepTheEntriesTypedBeforeThem) {
  ParsedProgram program = parseProgram("def probe(xs as ArrayList<Int>, n as Long):\n"
                                       "    n\n"
                                       "    [x * n for x in xs]\n");
  ASSERT_EQ(program.probes.size(), 2u);
  EXPECT_EQ(inferExpressionType(program.probes[0]), "Long");
  EXPECT_EQ(inferExpressionType(program.probes[1]), "zolv.collections.ArrayList<Long>");
  resetTypingMemoStatistics();
  // Binding x for the element leaves the entries of n and of the
  // comprehension itself in place.
  EXPECT_EQ(inferExpressionType(program.probes[0]), "Long");
  EXPECT_EQ(inferExpressionType(program.probes[1]), "zolv.collections.ArrayList<Long>");
  EXPECT_EQ(typingMemoStatistics().hits, 2u);
  EXPECT_FALSE(program.probes[1]->context->isVariableDeclared("x"));
}

// A member path is typed once per scope and revision, whatever node reads
// it: another node of the same text answers from the memo, but a change of
// the head's variable, of the member's declaration or a scope of its own
// gives the path's type at that moment.
TEST_F(TypingMemoTest, MemberPathsAnswerForTheirScopeAtEachChange) {
  ParsedProgram program = parseProgram("class Box:\n"
                                       "    property size as Int\n"
                                       "class Crate:\n"
                                       "    property size as Long\n"
                                       "def probe(b as Box, c as Crate):\n"
                                       "    b.size\n"
                                       "    c.size\n");
  ASSERT_EQ(program.probes.size(), 2u);
  const std::shared_ptr<Context> scope = program.probes[0]->context;
  const auto path = [](const std::shared_ptr<Context> &in, const char *text) {
    return makeValueNode(in, makeToken(nullptr, TokenTypes::IDENTIFIER, text, 6, 5));
  };
  EXPECT_EQ(inferExpressionType(program.probes[0]), "Int");
  EXPECT_EQ(inferExpressionType(program.probes[1]), "Long");
  EXPECT_EQ(inferExpressionType(path(scope, "b.size")), "Int");
  // The head's variable takes another type.
  scope->setVariableType("b", "Crate");
  EXPECT_EQ(inferExpressionType(path(scope, "b.size")), "Long");
  scope->setVariableType("b", "Box");
  EXPECT_EQ(inferExpressionType(path(scope, "b.size")), "Int");
  // A scope below declares its own b.
  auto inner = std::make_shared<Context>(scope);
  inner->declareVariable("b", "Crate");
  EXPECT_EQ(inferExpressionType(path(inner, "b.size")), "Long");
  EXPECT_EQ(inferExpressionType(path(scope, "b.size")), "Int");
  // The member is declared again with another type.
  program.context()->declareField("Box", "size", "Double", false, false, 0, false);
  EXPECT_EQ(inferExpressionType(path(scope, "b.size")), "Double");
  EXPECT_EQ(inferExpressionType(path(inner, "b.size")), "Long");
}

TEST_F(TypingMemoTest, UnknownTypesAreNeverKept) {
  auto unknown = name("nothing");
  EXPECT_EQ(inferExpressionType(unknown), "");
  EXPECT_EQ(inferExpressionType(unknown), "");
  const TypingMemoStatistics statistics = typingMemoStatistics();
  EXPECT_EQ(statistics.hits, 0u);
  EXPECT_EQ(statistics.entries, 0u);
  // Neither a missing node nor a node without a Context touches the tables.
  EXPECT_EQ(inferExpressionType(nullptr), "");
  EXPECT_EQ(inferExpressionType(makeValueNode(nullptr, makeToken(nullptr, TokenTypes::STRING, "\"s\"", 1, 1))), "");
  EXPECT_EQ(typingMemoStatistics().entries, 0u);
  EXPECT_EQ(typingMemoStatistics().queries, 2u);
}

TEST_F(TypingMemoTest, ValuelessIdentifiersFallBackToTheirInitializer) {
  context->declareVariable("v", "Void");
  context->setVariableInitializerType("v", "Int");
  EXPECT_EQ(inferExpressionType(name("v")), "Int");
  context->declareVariable("w", "Void");
  context->setVariableInitializerType("w", "Void");
  auto w = name("w");
  EXPECT_EQ(inferExpressionType(w), "Void");
  // "Void" that nothing replaces is kept.
  EXPECT_EQ(inferExpressionType(w), "Void");
  EXPECT_EQ(typingMemoStatistics().hits, 1u);
}

TEST_F(TypingMemoTest, FailedTypingLeavesNoNodeInProgress) {
  ParsedProgram program = parseProgram("def probe():\n    (lambda (x as Int) as String: x)\n");
  ASSERT_EQ(program.probes.size(), 1u);
  // The second request fails the same way: the node was not left in progress.
  EXPECT_EQ(typeOrError(program.probes[0]), "!lambda return type must be String (not Int)");
  EXPECT_EQ(typeOrError(program.probes[0]), "!lambda return type must be String (not Int)");
}

TEST_F(TypingMemoTest, SelfReferencesEnd) {
  // A node reached again while it is being typed answers by the fallback.
  auto plus = std::make_shared<OperatorExpressionNode>(context, makeToken(nullptr, TokenTypes::OPERATOR, "+", 1, 1));
  plus->addChild(plus);
  plus->addChild(makeValueNode(context, makeToken(nullptr, TokenTypes::INT_VALUE, "1", 1, 1)));
  EXPECT_EQ(inferExpressionType(plus), "");
  plus->children.clear();  // breaks the ownership cycle

  // An identifier met while its own variable's type is unknown answers by
  // the recorded initializer type.
  context->declareVariable("x", AutoTypedMarker);
  context->setVariableInitializerType("x", "Double");
  EXPECT_EQ(inferExpressionType(name("x")), "Double");
}

// The parser accepts a tree as deep as its nesting limit; typing it must fit
// a thread stack of ordinary size (larger under a sanitizer, whose frames
// carry guard zones around every local).
TEST_F(TypingMemoTest, DeepTreesFitTheStack) {
  std::string source = "def probe(v as Long):\n    v";
  for (std::uint32_t i = 1; i < maxExpressionNestingDepth; ++i) source += " + 1";
  ParsedProgram program = parseProgram(source + "\n");
  ASSERT_EQ(program.probes.size(), 1u);
  std::string type;
  const std::size_t ordinaryStack = std::size_t{2} << 20;
  zolv::testing::runOnLargeStack([&] { type = typeOrError(program.probes[0]); },
                                 zolv::testing::underSanitizer ? 8 * ordinaryStack : ordinaryStack);
  EXPECT_EQ(type, "Long");
}

}  // namespace
}  // namespace zolv::compiler::test
