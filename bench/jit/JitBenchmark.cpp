// The costs of the JIT road of one run: first target initialisation, session
// creation (host symbols and process generator), adding, looking up and
// calling a small IR module or a small cached object, teardown, and emitting
// a small module into an object file.
#include "compiler/jit/JitSession.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/jit/symbols/HostSymbolsJit.h"

#include <benchmark/benchmark.h>

#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Support/MemoryBuffer.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace zolv::compiler;

// Both benchmarks that call into the JIT run this module, one from IR and one from an object file
// made of it. small_main calls two host functions, so their symbols must resolve, and returns 0
// only if Zolv_gcIsAvailable answers true; the callers take any other result as a failure.
const char *const smallModule = "@.s = private constant [3 x i8] c\"ok\\00\"\n"
                                "declare zeroext i1 @Zolv_gcIsAvailable()\n"
                                "declare void @Zolv_traceTest(i8*)\n"
                                "define i32 @small_main() {\n"
                                "  %p = getelementptr [3 x i8], [3 x i8]* @.s, i64 0, i64 0\n"
                                "  call void @Zolv_traceTest(i8* %p)\n"
                                "  %a = call zeroext i1 @Zolv_gcIsAvailable()\n"
                                "  %r = select i1 %a, i32 0, i32 1\n  ret i32 %r\n}\n";

// The process id keeps two runs at the same time off each other's file. The path is built once, so
// emission, loading and the removal in main agree on it.
std::filesystem::path scratchObject() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("zolv-bench-jit-" + std::to_string(::getpid()) + ".o");
  return path;
}

// The module lives in the caller's context, which must outlast it.
std::unique_ptr<llvm::Module> parsedSmallModule(llvm::LLVMContext &context) {
  auto module = parseGeneratedIr(smallModule, context);
  bridgeNativeBoolAbi(*module);
  return module;
}

// Takes the IR through target setup, the manifest global, the optimisation pipeline and emission.
// The target is applied before the pipeline and the emission that work for it, and the global is
// added while the module can still change. Each call writes to the same scratch path.
void emitSmallObject() {
  llvm::LLVMContext context;
  auto module = parsedSmallModule(context);
  LlvmCodegenState &state = threadTargetMachine();
  applyTargetToModule(state, *module);
  addArtifactManifestGlobal(*module, "__zolv_artifact_small", "ZOLV-ARTIFACT-1\nX\t2\n");
  runOptimizationPipeline(state, *module, false);
  emitAndPublishObject(state, *module, "small.zv", scratchObject().string());
}

// Measured once: the first initialisation of the native target in the process.
void firstTargetInitialisation(benchmark::State &state) {
  // The static initialiser runs once, so the loop only reports the stored time and does not
  // measure again.
  static double seconds = [] {
    const auto start = std::chrono::steady_clock::now();
    initializeNativeTargetOnce();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }();
  for (auto _ : state) state.SetIterationTime(seconds);
}
// This must stay the first registration: benchmarks run in that order, and the others initialise
// the target themselves, which would leave nothing to measure here.
BENCHMARK(firstTargetInitialisation)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The session lives for one pass of the loop, so its construction and destruction are both timed.
// Target initialisation stays outside the loop and is not.
void sessionCreationAndTeardown(benchmark::State &state) {
  initializeNativeTargetOnce();
  for (auto _ : state) {
    ScriptExecutionSession session;
    benchmark::DoNotOptimize(&session.jit());
  }
}
BENCHMARK(sessionCreationAndTeardown)->Unit(benchmark::kMillisecond);

void teardownOnly(benchmark::State &state) {
  initializeNativeTargetOnce();
  for (auto _ : state) {
    // Holding the session by pointer lets reset() destroy it between two clock readings; its
    // creation stays out of the manual time.
    auto session = std::make_unique<ScriptExecutionSession>();
    const auto start = std::chrono::steady_clock::now();
    session.reset();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(teardownOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

using BenchClock = std::chrono::steady_clock;

// Times adding the module, finding its entry and calling it; the session, the unit and the parsing
// come before the clock starts. LLJIT compiles a module when one of its symbols is looked up, so
// code generation falls inside the timed part.
void addLookUpCallIrModule(benchmark::State &state) {
  initializeNativeTargetOnce();
  for (auto _ : state) {
    ScriptExecutionSession session;
    llvm::orc::JITDylib &unit = session.createUnitDylib();
    auto context = std::make_unique<llvm::LLVMContext>();
    // Adding consumes the module and its context, so each pass parses a new pair.
    auto module = parsedSmallModule(*context);
    const auto start = BenchClock::now();
    llvm::cantFail(session.jit().addIRModule(unit, llvm::orc::ThreadSafeModule(std::move(module), std::move(context))));
    // SkipWithError does not leave the loop body; the rest of this pass still runs, and the loop
    // then ends.
    if (session.callEntry(unit, "small_main", nullptr) != 0) state.SkipWithError("entry failed");
    state.SetIterationTime(std::chrono::duration<double>(BenchClock::now() - start).count());
  }
}
BENCHMARK(addLookUpCallIrModule)->UseManualTime()->Unit(benchmark::kMillisecond);

void addLookUpCallCachedObject(benchmark::State &state) {
  initializeNativeTargetOnce();
  // The object is emitted once, ahead of the loop, so the passes pay only for loading it.
  emitSmallObject();
  const std::string object = scratchObject().string();
  for (auto _ : state) {
    ScriptExecutionSession session;
    llvm::orc::JITDylib &unit = session.createUnitDylib();
    const auto start = BenchClock::now();
    // The buffer is created after the clock starts, so obtaining the object counts as part of the
    // load.
    llvm::cantFail(addObjectFileToJitDylib(session.jit(), unit, ObjectArtifactStore::createJitObjectBuffer(object)));
    if (session.callEntry(unit, "small_main", nullptr) != 0) state.SkipWithError("entry failed");
    state.SetIterationTime(std::chrono::duration<double>(BenchClock::now() - start).count());
  }
}
BENCHMARK(addLookUpCallCachedObject)->UseManualTime()->Unit(benchmark::kMillisecond);

// Times the whole road from IR text to object file, parsing included; each pass replaces the file
// of the one before.
void emitSmallModule(benchmark::State &state) {
  initializeNativeTargetOnce();
  for (auto _ : state) emitSmallObject();
}
BENCHMARK(emitSmallModule)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // With an error code, remove does not throw, so a filtered run that emitted no object still ends
  // normally.
  std::error_code ignored;
  std::filesystem::remove(scratchObject(), ignored);
  return 0;
}
