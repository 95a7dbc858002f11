// Two threads building eval scopes from one cached calling file at the same
// time: each gets its own locals' types, and the cached tree is never written
// (run under ThreadSanitizer).
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
#include "compiler/jit/EvalScope.h"
#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <atomic>
#include <thread>

namespace zolv::compiler {
namespace {

using pipeline_test::PipelineTree;

class EvalScopeThreads : public PipelineTree {};

TEST_F(EvalScopeThreads, TwoThreadsEvaluatingInOneFile) {
  const std::filesystem::path caller =
      source("app/shared.zv", "def work(n as Int) as Int:\n    m = n + 1\n    return m\nprint(work(1))\n");
  ASSERT_NE(parseCallerSourceFile(caller.string()), nullptr);
  std::atomic<int> mismatches{0};
  auto evaluate = [&](const char *type, double seed) {
    for (int i = 0; i < 40; ++i) {
      Zolv_enterCall("work", caller.c_str(), 3, 12);
      Zolv_bindCallLocal_double("n", type, 0, seed + i);
      Zolv_bindCallLocal_double("m", type, 1, seed + i + 1);
      const std::shared_ptr<Context> context = buildEvalContext({caller.string(), 3, 12, "work"});
      if (!context || context->variableType("n") != type || context->variableType("m") != type ||
          !context->isReadonlyVariable("m"))
        ++mismatches;
      Zolv_exitCall();
    }
  };
  std::thread first(evaluate, "Double", 0.5);
  std::thread second(evaluate, "Float", 100.5);
  first.join();
  second.join();
  EXPECT_EQ(mismatches.load(), 0);
  // The cached function's own scope still has its parameter as declared.
  const std::shared_ptr<Context> cached = findFunctionScope(parseCallerSourceFile(caller.string()), "work", "");
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->variableType("n"), "Int");
  EXPECT_FALSE(cached->isReadonlyVariable("m"));
}

} // namespace
} // namespace zolv::compiler
