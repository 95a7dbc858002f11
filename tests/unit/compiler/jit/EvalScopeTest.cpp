// The scope eval snippets compile in: the calling file parsed once per
// version, the function, method or constructor found by the frame's function
// name, the innermost block at the call's line, the caller's locals (types and
// readonly marks) declared on a private copy, and the class's constants.
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
#include "compiler/jit/EvalScope.h"
#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <chrono>

namespace zolv::compiler {
namespace {

using pipeline_test::PipelineTree;
namespace fs = std::filesystem;

// Line numbers are part of the cases below.
constexpr const char *kCallerSource =
    "class Point:\n"                        // 1
    "    const LIMIT as Int = 10\n"         // 2
    "    static readonly ORIGIN as Int = 3\n" // 3
    "    static counter as Int = 0\n"       // 4
    "    readonly tag as String = \"p\"\n"  // 5
    "    x as Int\n"                        // 6
    "    Point(start as Int):\n"            // 7
    "        this.x = start\n"              // 8
    "    shifted(by as Int) as Int:\n"      // 9
    "        if by > 0:\n"                  // 10
    "            step = 1\n"                // 11
    "            by += step\n"              // 12
    "        return x + by\n"               // 13
    "def total(a as Int) as Int:\n"         // 14
    "    return a\n"                        // 15
    "if true:\n"                            // 16
    "    outer = 1\n"                       // 17
    "    if outer > 0:\n"                   // 18
    "        deeper = 2\n"                  // 19
    "        print(deeper)\n"               // 20
    "    sibling = 3\n"                     // 21
    "print(1)\n";                           // 22

class EvalScope : public PipelineTree {
protected:
  void SetUp() override {
    PipelineTree::SetUp();
    caller = source("app/caller.zv", kCallerSource);
  }
  void TearDown() override {
    while (runtime::callDepth() > 0) Zolv_exitCall();
    Zolv_clearLastErrorState();
    PipelineTree::TearDown();
  }
  fs::path caller;
};

TEST_F(EvalScope, FunctionsMethodsAndConstructorsByName) {
  const std::shared_ptr<FileNode> tree = parseCallerSourceFile(caller.string());
  ASSERT_NE(tree, nullptr);
  struct Case {
    const char *functionName;
    const char *declared; // a parameter of that scope
  };
  const std::vector<Case> cases = {
      {"caller$Point.<init>", "start"}, {"caller$Point.shifted", "by"}, {"shifted", "by"}, {"total", "a"}};
  for (const Case &c : cases) {
    const std::shared_ptr<Context> scope = findFunctionScope(tree, c.functionName, "");
    ASSERT_NE(scope, nullptr) << c.functionName;
    EXPECT_EQ(scope->variableType(c.declared), "Int") << c.functionName;
  }
  EXPECT_EQ(findFunctionScope(tree, "caller$Point.missing", ""), nullptr);
  EXPECT_EQ(findFunctionScope(tree, "", ""), nullptr);
}

TEST_F(EvalScope, TheInnermostBlockAtALine) {
  const std::shared_ptr<FileNode> tree = parseCallerSourceFile(caller.string());
  ASSERT_NE(tree, nullptr);
  struct Case {
    std::int32_t line;
    const char *visible;   // declared in the chosen scope or above it
    const char *invisible; // declared only in a deeper or sibling scope
  };
  const std::vector<Case> cases = {
      {20, "deeper", ""},        // the nested block wins over the outer one
      {21, "sibling", "deeper"}, // after the nested block: the outer block
      {12, "step", ""},          // a block inside a method
  };
  for (const Case &c : cases) {
    const std::shared_ptr<Context> scope = innermostScopeAtLine(tree, c.line);
    ASSERT_NE(scope, nullptr) << c.line;
    EXPECT_FALSE(scope->variableType(c.visible).empty()) << c.line;
    if (*c.invisible) EXPECT_TRUE(scope->variableType(c.invisible).empty()) << c.line;
  }
  EXPECT_EQ(innermostScopeAtLine(tree, 0), nullptr);
  EXPECT_EQ(innermostScopeAtLine(tree, 400), nullptr);
}

TEST_F(EvalScope, ParsedOncePerVersionOfTheFile) {
  const std::uint64_t before = callerSourceParseCount();
  const std::shared_ptr<FileNode> first = parseCallerSourceFile(caller.string());
  const std::shared_ptr<FileNode> second = parseCallerSourceFile(caller.string());
  EXPECT_EQ(first, second);
  EXPECT_EQ(callerSourceParseCount(), before + 1);
  // Saved again (a later write time): parsed again.
  fs::last_write_time(caller, fs::last_write_time(caller) + std::chrono::seconds(5));
  const std::shared_ptr<FileNode> third = parseCallerSourceFile(caller.string());
  EXPECT_NE(third, first);
  EXPECT_EQ(callerSourceParseCount(), before + 2);
  EXPECT_EQ(parseCallerSourceFile((app / "gone.zv").string()), nullptr);
}

TEST_F(EvalScope, CallerLocalsAndClassConstantsOnAPrivateCopy) {
  // A class of a file named otherwise is "file$Class" to the frames.
  Zolv_enterCall("caller$Point.shifted", caller.c_str(), 12, 13);
  Zolv_bindCallLocal_i64("by", "Long", 0, 4);
  Zolv_bindCallLocal_i64("count", "", 0, 4);
  Zolv_bindCallLocal_double("ratio", "", 1, 0.5);
  Zolv_bindCallLocal_ptr("label", "String", 0, nullptr);
  Zolv_bindCallLocal_ptr("thing", "", 0, nullptr);
  const std::shared_ptr<Context> context = buildEvalContext({caller.string(), 12, 13, "caller$Point.shifted"});
  ASSERT_NE(context, nullptr);
  struct Case {
    const char *name;
    const char *type;
    bool readonly;
  };
  const std::vector<Case> cases = {
      {"by", "Long", false}, {"count", "Int", false}, {"ratio", "Double", true}, {"label", "String", false}, {"thing", "Object", false}};
  for (const Case &c : cases) {
    EXPECT_EQ(context->variableType(c.name), c.type) << c.name;
    EXPECT_EQ(context->isReadonlyVariable(c.name), c.readonly) << c.name;
  }
  // The class's constants and static readonly fields, by their simple names.
  EXPECT_TRUE(context->isReadonlyVariable("LIMIT"));
  EXPECT_TRUE(context->isReadonlyVariable("ORIGIN"));
  EXPECT_FALSE(context->isReadonlyVariable("counter"));
  EXPECT_FALSE(context->isReadonlyVariable("tag"));
  // The cached tree's own scope saw none of it: its parameter keeps its type.
  const std::shared_ptr<Context> cached = findFunctionScope(parseCallerSourceFile(caller.string()), "shifted", "");
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->variableType("by"), "Int");
  EXPECT_TRUE(cached->variableType("ratio").empty());
  EXPECT_FALSE(cached->isReadonlyVariable("ratio"));
}

TEST_F(EvalScope, NoScopeWithoutAPathOrAFile) {
  EXPECT_EQ(buildEvalContext({}), nullptr);
  EXPECT_EQ(buildEvalContext({(app / "gone.zv").string(), 1, 1, ""}), nullptr);
}

} // namespace
} // namespace zolv::compiler
