// Snippets run in the active session: their values, their numbering (also
// after a failure), and the active state put back after a snippet that raised.
#include "compiler/base/CompilerException.h"
#include "compiler/context/Context.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/JitSession.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <llvm/ExecutionEngine/Orc/LLJIT.h>

#include <cstring>
#include <thread>

namespace zolv::compiler {
namespace {

using pipeline_test::PipelineTree;

class SnippetExecution : public PipelineTree {
protected:
  void SetUp() override {
    PipelineTree::SetUp();
    initializeNativeTargetOnce();
  }
  void TearDown() override {
    Zolv_clearLastErrorState();
    PipelineTree::TearDown();
  }
  static bool hasSnippetDylib(llvm::orc::LLJIT &jit, int number) {
    return jit.getExecutionSession().getJITDylibByName("active_eval_chunk_" + std::to_string(number) + "_jd") !=
           nullptr;
  }
};

TEST_F(SnippetExecution, ValuesNumbersAndTheStateAfterAFailure) {
  EXPECT_THROW(Compiler::executeSnippetInActiveJit("/tmp/zolv_eval_none.zv", "1", nullptr), std::runtime_error);
  ScriptExecutionSession session;
  auto callerContext = std::make_shared<Context>(nullptr);
  const ActiveJitScope active(&session.jit(), nullptr, callerContext);

  // 0: a value, boxed by its static type.
  void *value = Compiler::executeSnippetInActiveJit("/tmp/zolv_eval_a.zv", "40 + 2", nullptr);
  std::int64_t number = 0;
  ASSERT_TRUE(runtime::unboxInteger(value, number));
  EXPECT_EQ(number, 42);
  EXPECT_TRUE(hasSnippetDylib(session.jit(), 0));

  // A snippet that does not parse takes no number.
  EXPECT_THROW(Compiler::executeSnippetInActiveJit("/tmp/zolv_eval_b.zv", "x = = 1", nullptr), CompilerException);

  // 1: raises while it runs: the run's error as the exception, nothing left
  // pending, the session, library and Context as before.
  try {
    Compiler::executeSnippetInActiveJit("/tmp/zolv_eval_c.zv", "[1, 2][5]", nullptr);
    ADD_FAILURE() << "the snippet raised nothing";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.errorTypeName(), "IndexException");
  }
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "None");
  EXPECT_EQ(activeJitSession.load(), &session.jit());
  EXPECT_EQ(activeDylib.load(), nullptr);
  EXPECT_EQ(threadActiveDylibOverride(), nullptr);
  EXPECT_EQ(currentThreadContext(), callerContext);
  EXPECT_TRUE(hasSnippetDylib(session.jit(), 1));

  // 2: the next number; a string comes back as a copy of its own.
  void *text = Compiler::executeSnippetInActiveJit("/tmp/zolv_eval_d.zv", "\"text\"", nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(static_cast<const char *>(text), "text");
  EXPECT_TRUE(hasSnippetDylib(session.jit(), 2));
  EXPECT_FALSE(hasSnippetDylib(session.jit(), 3));

  // A snippet ending in a declaration returns null.
  EXPECT_EQ(Compiler::executeSnippetInActiveJit("/tmp/zolv_eval_e.zv", "y = 1", nullptr), nullptr);
}

// The library a snippet runs in is the calling thread's only: another thread
// keeps resolving against the process-wide one.
TEST_F(SnippetExecution, TheSnippetLibraryIsTheCallingThreadsOnly) {
  ScriptExecutionSession session;
  llvm::orc::JITDylib &unit = session.createUnitDylib();
  llvm::orc::JITDylib &snippet = session.createUnitDylib();
  const ActiveJitScope active(&session.jit(), &unit, nullptr);
  {
    const ThreadActiveDylibScope own(&snippet);
    EXPECT_EQ(currentActiveDylib(), &snippet);
    llvm::orc::JITDylib *seenElsewhere = nullptr;
    std::thread other([&seenElsewhere] { seenElsewhere = currentActiveDylib(); });
    other.join();
    EXPECT_EQ(seenElsewhere, &unit);
    EXPECT_EQ(activeDylib.load(), &unit);
  }
  EXPECT_EQ(currentActiveDylib(), &unit);
}

} // namespace
} // namespace zolv::compiler
