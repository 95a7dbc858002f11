// Lines per second of the IR text spine on a generated module of about
// 100,000 lines (functions with allocas, object stores into local slots and
// module globals, runtime calls, string constants, branches), against LLVM's
// parse of the finished text as the yardstick.
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"

#include <benchmark/benchmark.h>
#include <llvm/AsmParser/Parser.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Support/SourceMgr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zolv::compiler;

constexpr int kFunctions = 1400;  // about 70 lines each: 100,000 lines

// Writes the module through an emission context per function, as the
// generators do; the same text goes to a module stream or a plain stream.
void writeModule(std::ostream &out) {
  currentStringConstantPool().clear();
  out << "target triple = \"x86_64-pc-linux-gnu\"\n\n";
  for (int g = 0; g < 64; ++g) out << "@global_g" << g << " = global i8* null\n";
  out << "\n";
  for (int f = 0; f < kFunctions; ++f) {
    out << "define i64 @f" << f << "(i8* %__zolv_arg_o, i64 %__zolv_arg_n) nounwind {\nentry:\n";
    ILGenContext context(&out);
    setCurrentILGenContext(&context);
    const std::string error = context.newLabel("entry_error");
    context.setErrorTarget(error);
    const std::string frame = context.newTemporary();
    const ILValue name = context.stringConstant("f" + std::to_string(f));
    const ILValue file = context.stringConstant("bench/generated.zv");
    context.emit(frame + " = call i1 @Zolv_enterCall(i8* " + name.value + ", i8* " + file.value + ", i64 1, i64 1)");
    const std::string body = context.newLabel("entry_body");
    context.emit("br i1 " + frame + ", label %" + body + ", label %" + error);
    context.emitLabel(body);
    const std::string n = context.newTemporary();
    context.emit(n + " = alloca i32");
    context.declareLocal("n", "i64", n, "i32", false);
    context.emitLocalStore(context.lookupLocal("n"), makeILValue("i64", "%__zolv_arg_n"), false);
    for (int s = 0; s < 4; ++s) {
      const std::string slot = context.newTemporary();
      context.emit(slot + " = alloca i8*");
      const std::string boxed = context.newTemporary();
      const ILValue loaded = context.emitLocalLoad(context.lookupLocal("n"), false);
      context.emit(boxed + " = call i8* @Zolv_boxInt(i64 " + loaded.value + ")");
      context.emit("store i8* " + boxed + ", i8** " + slot);
      context.emit("store i8* " + boxed + ", i8** @global_g" + std::to_string((f + s) % 64));
      const ILValue text = context.stringConstant("value " + std::to_string(s));
      context.emit("call void @Zolv_printText(i8* " + text.value + ")");
      emitPendingErrorCheck(context);
    }
    const ILValue result = context.emitLocalLoad(context.lookupLocal("n"), false);
    context.emit("call void @Zolv_exitCall()");
    context.emit("ret i64 " + result.value);
    context.emitLabel(error);
    context.emit("ret i64 0");
    setCurrentILGenContext(nullptr);
    out << "}\n\n";
  }
  const auto &entries = currentStringConstantPool().entries();
  for (std::size_t index = 0; index < entries.size(); ++index)
    out << "@.str" << index << " = internal constant [" << entries[index]->size() + 1 << " x i8] c\""
        << escapeIrString(*entries[index]) << "\\00\"\n";
}

std::string finishedText() {
  zir::Module module;
  zir::ModuleOutputStream stream(module);
  writeModule(stream);
  stream.finish();
  return finishModuleTextForCompile(module);
}

std::int64_t lineCount(const std::string &text) {
  return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
}

// The module's lines, as the generators hand them to the stream.
std::vector<std::string> moduleLines() {
  std::ostringstream out;
  writeModule(out);
  const std::string text = out.str();
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// Lines through the module stream: each is recorded or held back, and
// finish() adds the referenced declarations and constants.
void BM_ModuleStreamLines(benchmark::State &state) {
  const std::vector<std::string> lines = moduleLines();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> copy = lines;
    state.ResumeTiming();
    auto module = std::make_unique<zir::Module>();
    {
      zir::ModuleOutputStream stream(*module);
      for (std::string &line : copy) stream.appendLine(std::move(line));
      stream.finish();
    }
    benchmark::DoNotOptimize(module);
    state.PauseTiming();  // freeing the records is not the stream's work
    module.reset();
    copy = {};
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(lines.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}

// Finishing alone: GC roots, validation, rendering, runtime declarations.
void BM_FinishModuleTextForCompile(benchmark::State &state) {
  zir::Module written;
  {
    zir::ModuleOutputStream stream(written);
    writeModule(stream);
    stream.finish();
  }
  std::int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto module = std::make_unique<zir::Module>(written);
    state.ResumeTiming();
    std::string text = finishModuleTextForCompile(*module);
    benchmark::DoNotOptimize(text);
    state.PauseTiming();
    lines = lineCount(text);
    module.reset();
    text = {};
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetItemsProcessed(state.iterations() * lines);
}

// The yardstick: LLVM parses the finished text into a module.
void BM_LlvmParsesFinishedText(benchmark::State &state) {
  const std::string text = finishedText();
  const std::int64_t lines = lineCount(text);
  for (auto _ : state) {
    llvm::LLVMContext context;
    llvm::SMDiagnostic diagnostic;
    std::unique_ptr<llvm::Module> module = llvm::parseAssemblyString(text, diagnostic, context);
    if (!module) {
      diagnostic.print("bench", llvm::errs());
      std::abort();
    }
    benchmark::DoNotOptimize(module);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetItemsProcessed(state.iterations() * lines);
}

// A compile is one pass in a fresh process: the cold runs come first, one
// iteration each, before anything has warmed the heap for the module's
// records and text; the steady runs follow.
BENCHMARK(BM_ModuleStreamLines)->Name("BM_ModuleStreamLines/cold")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinishModuleTextForCompile)
    ->Name("BM_FinishModuleTextForCompile/cold")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlvmParsesFinishedText)->Name("BM_LlvmParsesFinishedText/cold")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleStreamLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinishModuleTextForCompile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlvmParsesFinishedText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
