// One forced compilation of a unit, timed by phase:
//   bench_compile_phases SCRIPT     one line per phase on standard error
// The phases are those the Compiler marks, from the start of the process;
// "(setup)" covers the collector, the settings and the cache check.
#include "compiler/jit/CompilePhases.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/CompilerCacheCheck.h"
#include "driver/Runtime.h"
#include "runtime/core/objects/GcFront.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

namespace {

using PhaseClock = std::chrono::steady_clock;
PhaseClock::time_point compilePhaseStart = PhaseClock::now();

void printCompilePhase(const char *name) {
  const PhaseClock::time_point now = PhaseClock::now();
  std::fprintf(stderr, "%-22s %9.3f ms\n", name,
               std::chrono::duration<double, std::milli>(now - compilePhaseStart).count());
  compilePhaseStart = PhaseClock::now();
}

} // namespace

int main(int argc, char **argv) {
  using namespace zolv::compiler;
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_compile_phases SCRIPT\n");
    return 2;
  }
  Zolv_gcInitialize();
  Runtime &runtime = Runtime::getInstance();
  runtime.setExecutablePath("/proc/self/exe");
  runtime.initialize(argc, argv, argv[1]);
  ensureCompilerCacheAbi();
  printCompilePhase("(setup)");
  setCompilePhaseObserver(printCompilePhase);
  try {
    const PhaseClock::time_point start = PhaseClock::now();
    { const Compiler compiler(argv[1], true, false, true); }
    printCompilePhase("(rest)");
    std::fprintf(stderr, "%-22s %9.3f ms\n", "total",
                 std::chrono::duration<double, std::milli>(PhaseClock::now() - start).count());
  } catch (const std::exception &error) {
    std::fprintf(stderr, "compilation failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
