// eval in the running program, by phase, beside the LLVM floor.
//   eval_loop [COUNT] [LIBRARY_HOME]
// Runs COUNT snippets of new one-line texts, then COUNT of one repeated text,
// through Compiler::executeSnippetInActiveJit in one session (parse, chunk
// module, LLVM parse, JIT link, run), and reports per snippet: the front end
// alone (the same texts parsed and written as chunk modules), the whole
// snippet, and the yardstick: the same module texts parsed by LLVM and
// JIT-linked (entry looked up) in one LLJIT. The ratio is whole / yardstick.
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/ChunkModule.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "driver/Runtime.h"

#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/ThreadSafeModule.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace zc = zolv::compiler;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The snippet's module text as the snippet executor writes it.
std::string chunkModuleText(const std::string &sourceName, const std::string &text, const std::string &unitName) {
  zc::currentStringConstantPool().clear();
  auto context = std::make_shared<zc::Context>(std::make_shared<zc::Context>(nullptr));
  context->setSourcePath(sourceName);
  zc::TreeGenerator parser(sourceName, zc::makeTokenizerFromText(std::make_shared<const std::string>(text), sourceName),
                           context, false);
  parser.generateTree();
  auto root = std::dynamic_pointer_cast<zc::FileNode>(parser.root);
  zc::zir::Module module;
  {
    zc::zir::ModuleOutputStream stream(module);
    zc::generateChunkModuleIR(*root, stream, unitName, {}, {}, {}, {}, false, "", true);
    stream.finish();
  }
  return zc::finishModuleText(module);
}

struct Figures {
  double frontEnd = 0;
  double whole = 0;
  double yardstick = 0;
};

Figures measure(const std::vector<std::string> &texts, int firstNumber) {
  Figures figures;
  // The front end alone.
  std::vector<std::string> modules;
  auto begin = Clock::now();
  for (std::size_t i = 0; i < texts.size(); ++i)
    modules.push_back(chunkModuleText("/tmp/zolv_eval_bench_" + std::to_string(i) + ".zv", texts[i],
                                      "active_eval_chunk_" + std::to_string(firstNumber + i)));
  figures.frontEnd = secondsSince(begin);
  // The whole snippet, in the running program's session.
  zc::ScriptExecutionSession session;
  {
    const zc::ActiveJitScope active(&session.jit(), nullptr, nullptr);
    begin = Clock::now();
    for (std::size_t i = 0; i < texts.size(); ++i)
      (void)zc::Compiler::executeSnippetInActiveJit("/tmp/zolv_eval_bench_" + std::to_string(i) + ".zv", texts[i],
                                                    nullptr);
    figures.whole = secondsSince(begin);
  }
  // The floor: the same module texts parsed by LLVM and linked in one LLJIT.
  zc::ScriptExecutionSession floor;
  llvm::orc::LLJIT &jit = floor.jit();
  begin = Clock::now();
  for (std::size_t i = 0; i < modules.size(); ++i) {
    auto context = std::make_unique<llvm::LLVMContext>();
    std::unique_ptr<llvm::Module> module = zc::parseGeneratedIr(modules[i], *context);
    zc::bridgeNativeBoolAbi(*module);
    llvm::cantFail(jit.addIRModule(llvm::orc::ThreadSafeModule(std::move(module), std::move(context))));
    auto entry = jit.lookup("active_eval_chunk_" + std::to_string(firstNumber + i));
    if (!entry) {
      std::fprintf(stderr, "yardstick lookup failed: %s\n", llvm::toString(entry.takeError()).c_str());
      std::exit(1);
    }
  }
  figures.yardstick = secondsSince(begin);
  return figures;
}

void report(const char *label, const Figures &figures, std::size_t count) {
  const double perMs = 1000.0 / static_cast<double>(count);
  std::printf("%s: %zu snippets\n", label, count);
  std::printf("  front end (parse + chunk module) %.3f ms each\n", figures.frontEnd * perMs);
  std::printf("  whole snippet (+ LLVM parse, JIT link, run) %.3f ms each\n", figures.whole * perMs);
  std::printf("  yardstick (LLVM parse + JIT link of the same modules) %.3f ms each\n", figures.yardstick * perMs);
  std::printf("  ratio whole / yardstick %.2f\n", figures.whole / figures.yardstick);
}

} // namespace

int main(int argc, char **argv) {
  const std::size_t count = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 500;
  const fs::path home = argc > 2 ? fs::path(argv[2]) : fs::path(ZOLV_BENCH_LIBRARY_HOME);
  const fs::path cache = fs::temp_directory_path() / ("zolv-eval-bench-" + std::to_string(::getpid()));
  ::setenv("ZOLV_HOME", home.c_str(), 1);
  ::setenv("ZOLV_CACHE_HOME", cache.c_str(), 1);
  const char *runtimeArgs[] = {"zolvw"};
  zc::Runtime::getInstance().initialize(1, runtimeArgs, nullptr);
  zc::initializeNativeTargetOnce();

  std::vector<std::string> fresh;
  std::vector<std::string> repeated;
  for (std::size_t i = 0; i < count; ++i) {
    fresh.push_back(std::to_string(i) + " * 3 + " + std::to_string(i % 7));
    repeated.emplace_back("41 * 3 + 1");
  }
  report("new one-line texts", measure(fresh, 0), count);
  report("one repeated text", measure(repeated, 0), count);
  std::error_code ignored;
  fs::remove_all(cache, ignored);
  return 0;
}
