// The reflection descriptor batching pass, run from C++ on .ll fixtures whose
// FileCheck patterns describe the rewritten module.
#include "compiler/codegen/ir/ReflectionDescriptorBatching.h"
#include "tests/support/TestTree.h"
#include "tests/unit/compiler/codegen/ir/LlvmTools.h"

#include <gtest/gtest.h>
#include <llvm/AsmParser/Parser.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/SourceMgr.h>
#include <llvm/Support/raw_ostream.h>

#include <stdexcept>

namespace zolv::compiler {
namespace {

// Returns null when the text does not parse, after recording the parser's diagnostic as a test
// failure. ADD_FAILURE does not stop the caller, so callers assert on the result before
// dereferencing it. The module refers to the context, which must outlive it.
std::unique_ptr<llvm::Module> parseFixture(llvm::LLVMContext &context, const std::string &text) {
  llvm::SMDiagnostic diagnostic;
  std::unique_ptr<llvm::Module> module = llvm::parseAssemblyString(text, diagnostic, context);
  if (!module) {
    std::string message;
    llvm::raw_string_ostream out(message);
    diagnostic.print("fixture", out);
    ADD_FAILURE() << message;
  }
  return module;
}

TEST(ReflectionBatchingTest, FixturesRewriteAsTheirPatternsSay) {
  for (const char *name : {"runs.ll", "kinds.ll"}) {
    SCOPED_TRACE(name);
    const std::string path = zolv::test::sourceTreePath("tests/unit/compiler/codegen/ir/batching").string() + "/" + name;
    const std::string fixture = testing::readWholeFile(path);
    // Declared before the module so that it is destroyed after it; LLVM types and constants live
    // in the context.
    llvm::LLVMContext context;
    std::unique_ptr<llvm::Module> module = parseFixture(context, fixture);
    ASSERT_TRUE(module);
    batchReflectionDescriptors(*module);
    std::string printed;
    llvm::raw_string_ostream out(printed);
    // verifyModule returns true for a broken module, hence EXPECT_FALSE. Its messages go to the
    // same string that then takes the printed module.
    EXPECT_FALSE(llvm::verifyModule(*module, &out)) << printed;
    module->print(out, nullptr);
    // The fixture serves as both input and pattern file: the IR parser skips its CHECK lines as
    // comments.
    const testing::ToolResult checked = testing::fileCheck(printed, fixture);
    EXPECT_EQ(checked.exitCode, 0) << checked.output << printed;
  }
}

TEST(ReflectionBatchingTest, FourBytePointersAreRefusedBeforeAnyChange) {
  llvm::LLVMContext context;
  // "e-p:32:32" makes pointers 32 bits, that is four bytes, wide. The function only returns, so
  // the refusal depends on the data layout alone.
  std::unique_ptr<llvm::Module> module = parseFixture(context,
                                                      "target datalayout = \"e-p:32:32\"\n"
                                                      "define void @f() {\n  ret void\n}\n");
  ASSERT_TRUE(module);
  try {
    batchReflectionDescriptors(*module);
    ADD_FAILURE();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Reflection descriptor table layout mismatch");
  }
}

}  // namespace
}  // namespace zolv::compiler
