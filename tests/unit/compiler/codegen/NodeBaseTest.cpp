/*
 * Checks what AbstractNode gives its subclasses: ids drawn in blocks per thread, context
 * inheritance in addChild, indentation from the token column, dump output and child lookup.
 * FoldProbe serves as a minimal concrete node, while value and callable nodes are used where an
 * expression or a printed type name matters. Exact ids depend on how many nodes the process has
 * already built, so they are checked in a separate process, and the in-process test relies on
 * order and uniqueness alone. The diagnostic token is per-thread state that must be null on entry
 * and is put back to null.
 */
#include "NodeTestSupport.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace zolv::compiler {
namespace {

using testing::FoldProbe;
using testing::tokenOf;

// Builds a temporary node and reads its id before it is destroyed, so one call uses up one id of
// the calling thread.
std::int64_t buildNodeId() { return FoldProbe("n").nodeId; }

// Runs in a fresh process (see the test below); exits 0 when the ids follow
// the block scheme, else prints the first mismatch and exits 1.
[[noreturn]] void checkNodeIdsOfFreshProcess() {
  // A mismatch ends the process with code 1 at once, so the checks after it do not run and stderr
  // holds just the first failure.
  auto expect = [](const char *what, std::int64_t actual, std::int64_t expected) {
    if (actual == expected) return;
    std::fprintf(stderr, "%s: %lld, expected %lld\n", what, static_cast<long long>(actual),
                 static_cast<long long>(expected));
    std::exit(1);
  };

  // The first node of the process is 1.
  expect("first node", buildNodeId(), 1);
  // A second thread draws the next block.
  std::int64_t secondThreadFirst = 0;
  // Joining right away fixes the order in which threads draw blocks and makes the captured result
  // readable here; overlapping threads would make the expected numbers depend on scheduling.
  std::thread([&] { secondThreadFirst = buildNodeId(); }).join();
  // Blocks hold 1,024 ids: the first thread owns 1 to 1024, so the next block starts at 1025.
  expect("second thread's first node", secondThreadFirst, 1025);
  // The first thread goes on in its own block.
  expect("second node of the first thread", buildNodeId(), 2);

  // A thread building 1,025 nodes draws two blocks; its 1,025th node opens
  // the second.
  std::vector<std::int64_t> ids;
  // Blocks 1 to 1024 and 1025 to 2048 are taken, so this thread gets 2049 to 3072 and then 3073,
  // the start of another block. It would not be 3073 if some other thread had drawn a block in
  // between.
  std::thread([&] {
    for (int i = 0; i < 1025; ++i) ids.push_back(buildNodeId());
  }).join();
  expect("third thread's first node", ids.front(), 2049);
  expect("third thread's 1,024th node", ids[1023], 3072);
  expect("third thread's 1,025th node", ids[1024], 3073);
  // Only ids 1 and 2 of the first block were used so far, so other threads' draws must not move
  // this thread past 3.
  expect("first thread after the others", buildNodeId(), 3);
  std::exit(0);
}

TEST(NodeIds, FollowPerThreadBlocksInAFreshProcess) {
  // The threadsafe style re-runs this test alone in a new process, so the
  // process-wide counter starts at 1 there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement must end the child process with code 0; the empty pattern puts no demand on
  // stderr.
  EXPECT_EXIT(checkNodeIdsOfFreshProcess(), ::testing::ExitedWithCode(0), "");
}

TEST(NodeIds, AreUniqueAcrossThreads) {
  constexpr int threads = 4;
  // 3,000 is more than two blocks (1,024 + 1,024 + 952), so each worker has to draw new blocks
  // while the others may be doing the same.
  constexpr int perThread = 3000;
  std::vector<std::vector<std::int64_t>> ids(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // The outer vector already has its full size and each worker appends to its own inner list, so
    // no lock is needed. The index t is captured by value because the loop changes it.
    workers.emplace_back([&ids, t] {
      for (int i = 0; i < perThread; ++i) ids[t].push_back(buildNodeId());
    });
  }
  for (auto &worker : workers) worker.join();

  std::vector<std::int64_t> all;
  for (const auto &list : ids) {
    // Increasing within a thread.
    for (std::size_t i = 1; i < list.size(); ++i) ASSERT_LT(list[i - 1], list[i]);
    all.insert(all.end(), list.begin(), list.end());
  }
  // Sorting puts equal ids side by side, which is what adjacent_find needs to detect a duplicate
  // from two different threads.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_GT(all.front(), 0);
}

// A child keeps a context it already has, takes the parent's if it has none, and stays without one
// if neither has any.
TEST(AbstractNode, AddChildGivesOnlyAContextlessChildTheParentsContext) {
  auto parentContext = std::make_shared<Context>(nullptr);
  auto ownContext = std::make_shared<Context>(nullptr);
  enum class Expect { Own, Parents, None };
  struct Case {
    bool parentHasContext;
    bool childHasContext;
    Expect expected;
  };
  const Case cases[] = {
      {true, false, Expect::Parents},
      {true, true, Expect::Own},
      {false, true, Expect::Own},
      {false, false, Expect::None},
  };
  for (const auto &c : cases) {
    FoldProbe parent("parent");
    if (c.parentHasContext) parent.context = parentContext;
    auto child = std::make_shared<FoldProbe>("child");
    auto grandchild = std::make_shared<FoldProbe>("grandchild");
    // The grandchild is attached while the child has no context, so it has none either; the later
    // addChild on the parent must not pass one down to it.
    child->addChild(grandchild);
    if (c.childHasContext) child->context = ownContext;

    parent.addChild(child);
    ASSERT_EQ(parent.children.size(), 1u);
    EXPECT_EQ(parent.children[0], child);
    const std::shared_ptr<Context> expected =
        c.expected == Expect::Own ? ownContext : c.expected == Expect::Parents ? parentContext : nullptr;
    EXPECT_EQ(child->context, expected) << c.parentHasContext << c.childHasContext;
    // Descendants are not touched.
    EXPECT_EQ(grandchild->context, nullptr);
  }
}

// A null child still takes a slot, so positions stay as added, and setting the context must not
// dereference it.
TEST(AbstractNode, AddChildAppendsNullChildren) {
  FoldProbe parent("parent");
  parent.context = std::make_shared<Context>(nullptr);
  parent.addChild(nullptr);
  parent.addChild(std::make_shared<FoldProbe>("second"));
  ASSERT_EQ(parent.children.size(), 2u);
  EXPECT_EQ(parent.children[0], nullptr);
  EXPECT_EQ(parent.children[1]->text, "second");
}

TEST(AbstractNode, ConstructorTakesOverContextAndToken) {
  auto context = std::make_shared<Context>(nullptr);
  auto token = tokenOf(TokenTypes::IDENTIFIER, "x");
  // These copies keep the objects comparable, since the originals are moved from and must be null
  // afterwards.
  auto keptContext = context;
  auto keptToken = token;
  auto node = std::make_shared<ValueExpressionNode>(std::move(context), std::move(token));
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(token, nullptr);
  EXPECT_EQ(node->getContext(), keptContext);
  EXPECT_EQ(node->token, keptToken);
  EXPECT_TRUE(node->children.empty());
}

// Columns count from 1 and four columns make one level: column 8 gives (8 - 1) / 4 = 1 and column
// 9 gives 2. A missing token and columns below 1 give level 0.
TEST(AbstractNode, IndentLevelFromTokenColumn) {
  struct Case {
    bool hasToken;
    std::int32_t column;
    std::int32_t expected;
  };
  const Case cases[] = {
      {false, 0, 0}, {true, 1, 0}, {true, 4, 0}, {true, 5, 1}, {true, 8, 1},
      {true, 9, 2},  {true, 13, 3}, {true, 0, 0}, {true, -7, 0},
  };
  for (const auto &c : cases) {
    FoldProbe node("n");
    if (c.hasToken) node.token = tokenOf(TokenTypes::IDENTIFIER, "n", c.column);
    EXPECT_EQ(node.indentLevel(), c.expected) << "column " << c.column;
  }
}

TEST(AbstractNode, DumpWritesOneLinePerNodeWithFourSpaceSteps) {
  auto call = std::make_shared<CallableExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, "max"));
  call->addChild(makeValueNode(nullptr, tokenOf(TokenTypes::INT_VALUE, "1")));
  call->addChild(makeValueNode(nullptr, tokenOf(TokenTypes::INT_VALUE, "2")));

  std::ostringstream out;
  call->dump(out, "");
  EXPECT_EQ(out.str(), "zolv::compiler::CallableExpressionNode: max\n"
                       "    zolv::compiler::ValueExpressionNode: 1\n"
                       "    zolv::compiler::ValueExpressionNode: 2\n");
}

TEST(AbstractNode, DumpNestsIndentAndShowsNullChildren) {
  auto outer = std::make_shared<CallableExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, "f"));
  auto inner = std::make_shared<CallableExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, "g"));
  inner->addChild(makeValueNode(nullptr, tokenOf(TokenTypes::IDENTIFIER, "x")));
  outer->addChild(inner);
  outer->addChild(nullptr);

  std::ostringstream out;
  // The caller's prefix starts each line and the depth indentation follows it, so x at depth two
  // gets "> " plus eight spaces. A null child prints as <null> at its own depth.
  outer->dump(out, "> ");
  EXPECT_EQ(out.str(), "> zolv::compiler::CallableExpressionNode: f\n"
                       ">     zolv::compiler::CallableExpressionNode: g\n"
                       ">         zolv::compiler::ValueExpressionNode: x\n"
                       ">     <null>\n");
}

// firstChildExpression returns the first child if that is an expression node; a FoldProbe is not
// one and yields null even though firstChild finds it.
TEST(AbstractNode, FirstChildAndFirstChildExpression) {
  FoldProbe node("n");
  EXPECT_EQ(node.firstChild(), nullptr);
  EXPECT_EQ(node.firstChildExpression(), nullptr);

  node.addChild(std::make_shared<FoldProbe>("statement"));
  EXPECT_EQ(node.firstChild()->text, "statement");
  EXPECT_EQ(node.firstChildExpression(), nullptr);

  FoldProbe withExpression("n");
  auto value = makeValueNode(nullptr, tokenOf(TokenTypes::IDENTIFIER, "v"));
  withExpression.addChild(value);
  EXPECT_EQ(withExpression.firstChildExpression(), value);
}

TEST(DiagnosticToken, IsThreadLocalAndRestorable) {
  const auto token = tokenOf(TokenTypes::IDENTIFIER, "x");
  EXPECT_EQ(currentDiagnosticToken(), nullptr);
  setCurrentDiagnosticToken(token.get());
  EXPECT_EQ(currentDiagnosticToken(), token.get());
  // Starts non-null so that the null seen after the join proves the other thread wrote its own
  // value.
  const Token *seenByOtherThread = token.get();
  std::thread([&] { seenByOtherThread = currentDiagnosticToken(); }).join();
  EXPECT_EQ(seenByOtherThread, nullptr);
  // The token dies with this test, so the thread's raw pointer has to be cleared before later
  // tests on the same thread read it.
  setCurrentDiagnosticToken(nullptr);
  EXPECT_EQ(currentDiagnosticToken(), nullptr);
}

TEST(ILValue, MakeILValueKeepsTypeThenValue) {
  const ILValue value = makeILValue("i64", "%t3");
  EXPECT_EQ(value.type, "i64");
  EXPECT_EQ(value.value, "%t3");
  const ILValue empty;
  EXPECT_TRUE(empty.type.empty() && empty.value.empty());
}

} // namespace
} // namespace zolv::compiler
