// One forced compilation of a unit, timed by phase:
//   bench_compile_phases SCRIPT [IR-FILE]
// One line per phase on standard error; with IR-FILE, the script's own
// unit's IR text (as the back end receives it) is written there.
// The phases are those the Compiler marks, from the start of the process;
// "(setup)" covers the collector, the settings and the cache check.
#include "compiler/jit/CompilePhases.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/CompilerCacheCheck.h"
#include "compiler/jit/ObjectEmission.h"
#include "driver/Runtime.h"
#include "runtime/core/objects/GcFront.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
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
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: bench_compile_phases SCRIPT [IR-FILE]\n");
    return 2;
  }
  Zolv_gcInitialize();
  Runtime &runtime = Runtime::getInstance();
  runtime.setExecutablePath("/proc/self/exe");
  runtime.initialize(2, argv, argv[1]);
  ensureCompilerCacheAbi();
  printCompilePhase("(setup)");
  setCompilePhaseObserver(printCompilePhase);
  if (argc == 3) {
    const std::string irFile = argv[2];
    setUnitIrObserver([irFile, script = std::string(argv[1])](const std::string &sourcePath, const std::string &irText) {
      if (sourcePath.size() >= script.size() && sourcePath.ends_with(script)) std::ofstream(irFile) << irText;
    });
  }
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
