// Blocks, if, while, break, continue, pass and throw, written through a
// function body's emission context.
#include "compiler/codegen/ir/AccessTags.h"
#include "tests/unit/compiler/codegen/statements/StatementTestSupport.h"
#include "tests/support/Sanitizers.h"

namespace zolv::compiler {
namespace {

using namespace testing;

// A body being written: a context over a plain stream with an error target,
// current for the test's life.
class ControlFlowTest : public ::testing::Test {
protected:
  // Prepares the state that lives outside the fixture, so that each test starts with the same
  // numbering and the same expression types.
  void SetUp() override {
    // The pool outlives a single test. Emptied, it numbers the next constant @.str0, which the
    // throw test expects.
    currentStringConstantPool().clear();
    CodegenDoubleTables tables;
    // Types for the names the tests read. A name that is not listed, such as a, b or q, has no
    // known type, and then its IR type is what a check has to go by.
    tables.expressionTypes = {{"n", "Int"}, {"i", "Int"}, {"c", "Boolean"}, {"e", "Failure"}, {"s", "String"}};
    tables.loadableClasses = {"Failure"};
    setCodegenDoubles(tables);
    setCurrentILGenContext(&context);
    // Takes label number 0, so the handler is entry_error0 and the first label a test draws ends
    // in 1.
    context.setErrorTarget(context.newLabel("entry_error"));
  }
  // The context is a member and dies with the fixture, so the global pointer to it must be cleared
  // first.
  void TearDown() override { setCurrentILGenContext(nullptr); }

  // Returns everything written to the stream so far, not just this statement's text. A test that
  // compares a second statement exactly has to empty the stream in between.
  std::string generate(const std::shared_ptr<AbstractNode> &statement) {
    statement->generateILCode(out);
    return out.str();
  }

  std::shared_ptr<Context> scope = std::make_shared<Context>(nullptr);
  // Declared before the context, which keeps its address; members are destroyed in reverse order,
  // so the stream outlives the context.
  std::ostringstream out;
  ILGenContext context{&out};
};

TEST_F(ControlFlowTest, IfChainsShareOneEndLabel) {
  // The end label is drawn once, as number 1. The outer link then draws 2 and 3 and the inner one
  // 4 and 5, and both then-blocks as well as the else block branch to if_end_1.
  auto chain = ifOf(scope, name("a", "i1", "%a"), {std::make_shared<PassNode>(scope, keyword("pass"))},
                    ifOf(scope, name("b", "i1", "%b"), {std::make_shared<PassNode>(scope, keyword("pass"))},
                         block("else", {std::make_shared<PassNode>(scope, keyword("pass"))})));
  EXPECT_EQ(generate(chain),
            "    br i1 %a, label %if_then_2, label %if_else_3\n"
            "if_then_2:\n"
            "    br label %if_end_1\n"
            "if_else_3:\n"
            "    br i1 %b, label %if_then_4, label %if_else_5\n"
            "if_then_4:\n"
            "    br label %if_end_1\n"
            "if_else_5:\n"
            "    br label %if_end_1\n"
            "if_end_1:\n");
}

TEST_F(ControlFlowTest, ALongElifChainIsWrittenWithoutAFramePerLink) {
  // 20,000 links on a 256 KiB stack: a frame per link would need several
  // megabytes.
  constexpr int links = 20'000;
  std::shared_ptr<AbstractNode> rest = block("else", {std::make_shared<PassNode>(scope, keyword("pass"))});
  // Built from the last link outward, since each link takes the rest of the chain as its else
  // part. The outermost condition is therefore %c1 and the innermost %c20000.
  for (int i = links; i >= 1; --i)
    rest = ifOf(scope, name("c" + std::to_string(i), "i1", "%c" + std::to_string(i)),
                {std::make_shared<PassNode>(scope, keyword("pass"))}, std::move(rest));
  std::string text;
  zolv::testing::runOnLargeStack(
      [&] {
        // Set and cleared inside the action, so the lowering does not rely on the pointer SetUp
        // left, wherever the action runs.
        setCurrentILGenContext(&context);
        text = generate(std::static_pointer_cast<IfNode>(rest));
        setCurrentILGenContext(nullptr);
      },
      std::size_t{256} << 10);
  std::size_t conditions = 0;
  // Each link writes one conditional branch, so the count shows that no link was dropped or
  // written twice.
  for (std::size_t at = text.find("br i1 "); at != std::string::npos; at = text.find("br i1 ", at + 1)) ++conditions;
  EXPECT_EQ(conditions, static_cast<std::size_t>(links));
  // After the shared end label took 1, link k draws 2k and 2k+1 for its two blocks: link 20000
  // gets 40000 and 40001.
  EXPECT_NE(text.find("    br i1 %c20000, label %if_then_40000, label %if_else_40001\n"), std::string::npos);
  // The else block after the last link, then the shared end.
  EXPECT_TRUE(text.ends_with("if_else_40001:\n    br label %if_end_1\nif_end_1:\n")) << text.substr(text.size() - 200);
}

TEST_F(ControlFlowTest, IfBranchesThatExitAndConditionsThatRaise) {
  // No else: false goes to the end; a then-branch that returns writes no branch.
  auto file = std::make_shared<Context>(nullptr);
  // The return inside the branch needs a context that belongs to a function, because a return
  // elsewhere is an error. The empty result type makes it a void function.
  auto function = std::make_shared<FunctionNode>("f", std::vector<FunctionParam>{}, "", file,
                                                 codegenToken(TokenTypes::IDENTIFIER, "f"));
  // With call tracking off the return pops no call frame, so a bare "ret void" is expected.
  context.callTracking = false;
  const std::string text = generate(ifOf(function->context, callDouble("zolv_test_ready", "i1"),
                                         {returnOf(function->context)}));
  // The condition's result stays in %t0 while the pending error is tested through %t1 and %t2.
  // Since if_end_1 is drawn before the condition is lowered, the check's label gets 2 and the
  // then-block 3.
  EXPECT_EQ(text,
            "    %t0 = call i1 @zolv_test_ready()\n"
            // The condition raised: its error goes to the handler before the branch.
            "    %pending_word_thread = call i8* @llvm.thread.pointer.p0()\n"
            "    %pending_word_offset = load i64, i64* @Zolv_pendingWordOffset\n"
            "    %pending_word_byte = getelementptr i8, i8* %pending_word_thread, i64 %pending_word_offset\n"
            "    %pending_word = bitcast i8* %pending_word_byte to i32*\n"
            "    %t1 = load i32, i32* %pending_word" + std::string(kPendingWordTag) + "\n"
            "    %t2 = icmp eq i32 %t1, 0\n"
            "    br i1 %t2, label %stmt_ok2, label %entry_error0\n"
            "stmt_ok2:\n"
            "    br i1 %t0, label %if_then_3, label %if_end_1\n"
            "if_then_3:\n"
            "    ret void\n"
            "if_end_1:\n");
}

TEST_F(ControlFlowTest, ADefinitionInABranchIsNotWrittenThere) {
  // One function node serves as the statement of both branches; neither may write its definition
  // in the middle of the surrounding body.
  auto nested = functionOf("helper", {}, "", [](const auto &) {
    return std::vector<std::shared_ptr<AbstractNode>>{};
  });
  auto statement = ifOf(scope, name("c", "i1", "%c"), {nested}, block("else", {nested}));
  const std::string text = generate(statement);
  EXPECT_EQ(text.find("define"), std::string::npos) << text;
}

TEST_F(ControlFlowTest, ConditionsMustBeBoolean) {
  struct Case {
    // A factory instead of a node, because each row is lowered twice and the if and the while
    // should each get a condition of their own.
    std::function<std::shared_ptr<ExpressionNode>()> condition;
    const char *message;
  };
  const Case cases[] = {
      {[] { return name("n", "i64", "%n"); }, "Boolean condition required; expression is not Boolean"},
      {[] { return callDouble("zolv_test_nothing", "void"); },
       "Expression of type Void cannot be used as a Boolean condition"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(compilerError([&] { generate(ifOf(scope, c.condition(), {})); }), c.message);
    EXPECT_EQ(compilerError([&] { generate(whileOf(scope, c.condition(), {})); }), c.message);
  }
  // Built directly and not through ifOf, so that the node has no condition at all.
  auto noCondition = std::make_shared<IfNode>(scope, keyword("if"));
  EXPECT_EQ(compilerError([&] { generate(noCondition); }), "if condition is not a valid expression");
  auto noLoopCondition = std::make_shared<WhileNode>(scope, keyword("while"));
  EXPECT_EQ(compilerError([&] { generate(noLoopCondition); }), "while condition is not a valid expression");
}

TEST_F(ControlFlowTest, WhileLoopsBreakAndContinue) {
  auto loop = whileOf(scope, name("c", "i1", "%c"),
                      {ifOf(scope, name("d", "i1", "%d"), {std::make_shared<BreakNode>(scope, keyword("break"))}),
                       std::make_shared<ContinueNode>(scope, keyword("continue"))});
  // The loop draws labels 1 to 3 and the inner if draws 4 for its end and 5 for its then-block.
  // The two equal branches at the end of the body are the continue and the loop's own way back to
  // its condition.
  EXPECT_EQ(generate(loop),
            "    br label %while_cond_1\n"
            "while_cond_1:\n"
            "    br i1 %c, label %while_body_2, label %while_end_3\n"
            "while_body_2:\n"
            "    br i1 %d, label %if_then_5, label %if_end_4\n"
            "if_then_5:\n"
            // A jump does not end the branch: its own branch follows, unreached.
            "    br label %while_end_3\n"
            "    br label %if_end_4\n"
            "if_end_4:\n"
            "    br label %while_cond_1\n"
            "    br label %while_cond_1\n"
            "while_end_3:\n");
  // The loop must leave the context's loop state as it found it, or a later break would be
  // accepted outside any loop.
  EXPECT_FALSE(context.isInLoop());
}

TEST_F(ControlFlowTest, JumpsRunTheCleanupsInsideTheLoopOnly) {
  // Stands for a finally block around the whole loop. A break does not leave that block, so this
  // text must not appear. Returning false says that the cleanup did not end the control flow
  // itself.
  context.pushCleanup([&] {
    context.emit("call void @zolv_test_outer_finally()");
    return false;
  });
  auto loop = std::make_shared<WhileNode>(scope, keyword("while"));
  loop->condition = name("c", "i1", "%c");
  // A body statement that pushes a cleanup, then breaks through it.
  struct TryLike : AbstractNode {
    explicit TryLike(ILGenContext &context) : AbstractNode("try", nullptr, nullptr), context(context) {}
    std::shared_ptr<AbstractNode> foldConstants() override { return nullptr; }
    void generateILCode(std::ostream &out) override {
      context.pushCleanup([this] {
        context.emit("call void @zolv_test_finally()");
        return false;
      });
      // The break is lowered while the cleanup is still pushed, so the jump has to write the
      // cleanup's text before its own branch.
      BreakNode(nullptr, keyword("break")).generateILCode(out);
      // Keeps push and pop balanced; the statement hands the cleanup stack back as it got it.
      context.popCleanup();
    }
    ILGenContext &context;
  };
  loop->addChild(std::make_shared<TryLike>(context));
  const std::string text = generate(loop);
  // Both lines are searched as one text, so the cleanup must stand directly before the jump to the
  // loop's end.
  EXPECT_NE(text.find("    call void @zolv_test_finally()\n    br label %while_end_3\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("outer_finally"), std::string::npos) << text;
}

TEST_F(ControlFlowTest, JumpsOutsideALoopAreErrors) {
  EXPECT_EQ(compilerError([&] { generate(std::make_shared<BreakNode>(scope, keyword("break"))); }),
            "break used outside of a loop");
  EXPECT_EQ(compilerError([&] { generate(std::make_shared<ContinueNode>(scope, keyword("continue"))); }),
            "continue used outside of a loop");
}

TEST_F(ControlFlowTest, LoopsRecordBoundsAndForgetWhatTheyAssign) {
  struct Case {
    const char *op;
    bool nameFirst;
    const char *constant;
    std::int64_t expected;  // -1: nothing recorded
  };
  // The recorded value is the smallest i for which the condition holds. i > 10 gives 11 and i >=
  // 10 gives 10; with the constant on the left, 10 < i means the same as i > 10. An inequality
  // gives no lower bound, and for i > 9223372036854775807 the bound plus one would overflow, so
  // nothing is recorded.
  const Case cases[] = {
      {">", true, "10", 11},   {">=", true, "10", 10},  {"<", false, "10", 11}, {"<=", false, "0", 0},
      {"!=", true, "0", -1},   {">", true, "9223372036854775807", -1},
  };
  for (const Case &c : cases) {
    std::vector<std::shared_ptr<ExpressionNode>> operands = {name("i", "i64", "%i"), literal(c.constant)};
    // Swapping the operands yields the form with the constant on the left, such as 10 < i.
    if (!c.nameFirst) std::swap(operands[0], operands[1]);
    auto condition = operatorDouble(c.op, "icmp ne i64", "i1", operands);
    // The facts of one row end with this scope. Otherwise the "!=" row would still find the bound
    // recorded by the row before it.
    ILGenContext::ScopeGuard level(context);
    recordLoopConditionBound(condition);
    std::int64_t value = -1;
    EXPECT_EQ(context.tryGetKnownIntegerValue("i", value), c.expected >= 0) << c.op << " " << c.constant;
    if (c.expected >= 0) {
      EXPECT_EQ(value, c.expected) << c.op;
    }
  }
  // A fact known before the loop does not hold in its later iterations when
  // the loop assigns the variable; it still holds for what the loop leaves alone.
  context.setKnownIntegerValue("i", 5);
  context.setKnownIntegerValue("n", 7);
  // The loop body will be i += 1, which makes the known value 5 wrong from the second iteration
  // on, while n is untouched.
  auto assignment = std::make_shared<AssignmentNode>("i", "+=", scope, keyword("i"));
  assignment->addChild(literal("1"));
  // (Assignments themselves are lowered by a later stage.)
  (void)compilerError([&] { generate(whileOf(scope, name("c", "i1", "%c"), {assignment})); });
  std::int64_t value = 0;
  EXPECT_FALSE(context.tryGetKnownIntegerValue("i", value));
  EXPECT_TRUE(context.tryGetKnownIntegerValue("n", value));
}

TEST_F(ControlFlowTest, BlocksSequenceTheirStatements) {
  // Empty: nothing written, the scope still pushed and popped.
  EXPECT_EQ(generate(block("then", {})), "");
  // Even an empty block has to close the scope it opened.
  EXPECT_FALSE(context.isInNestedScope());
  // A pending-error test follows only what may raise; nothing follows a return.
  auto file = std::make_shared<Context>(nullptr);
  auto function = std::make_shared<FunctionNode>("f", std::vector<FunctionParam>{}, "", file,
                                                 codegenToken(TokenTypes::IDENTIFIER, "f"));
  context.callTracking = false;
  // Reading x writes no line and cannot raise, so no check follows it. The call after it may raise
  // and gets one, and the last call stands behind the return and must leave no trace.
  auto body = block("then", {name("x", "i64", "%x"), callDouble("zolv_test_step", "void"), returnOf(function->context),
                             callDouble("zolv_test_never", "void")});
  // Set beforehand to show that a block puts the flag back to its earlier value once its
  // statements are written.
  context.setTopLevelBlock(true);
  const std::string text = generate(body);
  EXPECT_TRUE(context.isTopLevelBlock());
  EXPECT_EQ(text,
            "    call void @zolv_test_step()\n"
            "    %pending_word_thread = call i8* @llvm.thread.pointer.p0()\n"
            "    %pending_word_offset = load i64, i64* @Zolv_pendingWordOffset\n"
            "    %pending_word_byte = getelementptr i8, i8* %pending_word_thread, i64 %pending_word_offset\n"
            "    %pending_word = bitcast i8* %pending_word_byte to i32*\n"
            "    %t0 = load i32, i32* %pending_word" + std::string(kPendingWordTag) + "\n"
            "    %t1 = icmp eq i32 %t0, 0\n"
            "    br i1 %t1, label %stmt_ok1, label %entry_error0\n"
            "stmt_ok1:\n"
            "    ret void\n");
}

TEST_F(ControlFlowTest, ThrowChecksAndRaisesTheObject) {
  auto throwOf = [&](std::shared_ptr<ExpressionNode> value, TokenPtr token) {
    auto node = std::make_shared<ThrowNode>(scope, std::move(token));
    // A null value leaves the node without a child, which is the throw without an expression in
    // the first row.
    if (value) node->addChild(std::move(value));
    return node;
  };
  struct Case {
    const char *name;
    std::function<std::shared_ptr<ExpressionNode>()> value;
    const char *message;
  };
  // The name q has no entry in the type tables, so it can only be refused by its IR type, i64. The
  // others are refused by what they are: null, an Int or a String.
  const Case cases[] = {
      {"nothing", nullptr, "throw requires an expression"},
      {"null", [] { return literal("null", "i8*"); }, "throw expects an exception object"},
      {"an Int", [] { return name("n", "i64", "%n"); }, "throw expects an exception object"},
      {"a String", [] { return name("s", "i8*", "%s"); }, "throw expects an exception object"},
      {"an untyped value that lowers to a number", [] { return name("q", "i64", "%q"); },
       "throw expects an exception object"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(compilerError([&] { generate(throwOf(c.value ? c.value() : nullptr, keyword("throw", 4))); }), c.message)
        << c.name;
  // The next comparison is exact, so anything written by the failed statements has to go first.
  out.str("");
  // A class named Exception after its last dot needs no assignability test.
  CodegenDoubleTables tables;
  tables.expressionTypes = {{"e", "zolv.Exception"}};
  tables.loadableClasses = {"zolv.Exception"};
  setCodegenDoubles(tables);
  // An exception handler on the stack takes precedence over the error target, hence the branch to
  // catch_7.
  context.pushExceptionHandler("catch_7");
  EXPECT_EQ(generate(throwOf(name("e", "i8*", "%e"), keyword("throw", 4))),
            "    %t0 = getelementptr [8 x i8], [8 x i8]* @.str0, i32 0, i32 0\n"
            "    call void @Zolv_updateCurrentCallSite(i8* %t0, i64 4, i64 1)\n"
            "    call void @Zolv_raiseObject(i8* %e)\n"
            "    br label %catch_7\n");
  out.str("");
  // With the handler gone, the next throw falls back to the error target from SetUp.
  context.popExceptionHandler();
  // Without a token: no call-site update; the branch goes to the error target.
  auto tokenless = std::make_shared<ThrowNode>(scope, nullptr);
  tokenless->addChild(name("e", "i8*", "%e"));
  EXPECT_EQ(generate(tokenless), "    call void @Zolv_raiseObject(i8* %e)\n    br label %entry_error0\n");
}

}  // namespace
}  // namespace zolv::compiler
