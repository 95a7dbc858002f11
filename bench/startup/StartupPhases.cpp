// The phases of a warm script run, timed in one process:
//   bench_startup_phases SCRIPT     times each phase once, one line each
// SCRIPT's cached object must be current (run zolvw on it first). The phases
// follow the Compiler and the session's run: collector, settings, ABI stamp,
// currency, the unit's declarations, JIT session, object load, registration,
// link, entry.
#include "compiler/context/Context.h"
#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/CompilerCacheCheck.h"
#include "compiler/jit/DependencyLoading.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/LoadedObjectRegistry.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/RegistrationFunctions.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/jit/symbols/HostSymbolsJit.h"
#include "compiler/sources/FileLoading.h"
#include "compiler/sources/SourceManager.h"
#include "driver/Runtime.h"
#include "runtime/core/objects/GcFront.h"

#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/Support/MemoryBuffer.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
// Runs one script from its cached object and prints the time of each step to stderr. main is a
// straight sequence, and endPhase charges everything since the previous mark to the name it is
// given, so moving a statement across a mark moves its cost to another phase. This start time is
// taken during static initialisation, so the first phase does not include earlier process loading.
Clock::time_point phaseStart = Clock::now();

void endPhase(const char *name) {
  const Clock::time_point now = Clock::now();
  std::fprintf(stderr, "%-14s %8.3f ms\n", name, std::chrono::duration<double, std::milli>(now - phaseStart).count());
  // The clock is read again after printing, so the cost of the output line falls in no phase.
  phaseStart = Clock::now();
}

} // namespace

int main(int argc, char **argv) {
  using namespace zolv::compiler;
  // Exit status 2 means wrong usage and 1 a failed step; otherwise the status is the entry's own
  // result.
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_startup_phases SCRIPT\n");
    return 2;
  }
  const std::string script = argv[1];
  endPhase("(to main)");
  Zolv_gcInitialize();
  endPhase("collector");
  Runtime &runtime = Runtime::getInstance();
  runtime.setExecutablePath("/proc/self/exe");
  runtime.initialize(argc, argv, script.c_str());
  endPhase("settings");
  ensureCompilerCacheAbi();
  endPhase("abi stamp");
  // This one spelling of the path selects the object, the currency check, the context, the
  // dependencies and the entry symbol, so all of them refer to the same unit.
  const std::string key = SourceManager::instance().canonicalPath(script);
  const std::string object = objectPathForSourcePath(key).string();
  const CachedObjectCurrency currency = isCachedObjectStale(key, object, false);
  endPhase("currency");
  // Stops here because nothing below compiles the script itself; the later phases only load its
  // existing object.
  if (currency.stale) {
    std::fprintf(stderr, "the cached object of %s is not current\n", key.c_str());
    return 1;
  }
  auto context = std::make_shared<Context>(nullptr);
  context->setSourcePath(key);
  parseFileIntoContext(key, context);
  endPhase("declarations");
  // LLVM needs the native target registered before a JIT for it can be created.
  initializeNativeTargetOnce();
  ScriptExecutionSession session;
  endPhase("jit session");
  llvm::orc::LLJIT *jit = &session.jit();
  const auto required = requiredSourcesOfObject(object);
  // The callbacks tie the loader to this session: whether an object is already loaded, how to add
  // it to the main dylib, and how to record it. The returned list drives the registration step.
  const std::vector<std::string> loaded = compileAndLoadDependencies(
      key, std::vector<std::string>(required->begin(), required->end()),
      [jit](const std::string &o) { return isObjectLoadedInSession(jit, o); },
      [jit](const std::string &o) { return addObjectToMainDylib(*jit, o); },
      [jit](const std::string &o) { recordLoadedObject(jit, o); }, nullptr, DependencyLoadMode::Transitive, {});
  llvm::orc::JITDylib &unit = session.createUnitDylib();
  // An llvm::Error converts to true on failure, and toString consumes it.
  if (llvm::Error error = addObjectFileToJitDylib(*jit, unit, ObjectArtifactStore::createJitObjectBuffer(object))) {
    std::fprintf(stderr, "%s\n", llvm::toString(std::move(error)).c_str());
    return 1;
  }
  endPhase("object load");
  runObjectRegistrationFunctions(*jit, loaded, nullptr);
  endPhase("registration");
  const std::string entry = entrySymbolName(key);
  // ORC links lazily, so this lookup forces the unit's linking now; without it that cost would
  // appear under "entry". The address itself is not kept.
  if (auto address = jit->lookup(unit, entry); !address) {
    std::fprintf(stderr, "%s\n", llvm::toString(address.takeError()).c_str());
    return 1;
  }
  endPhase("link");
  const int result = session.callEntry(unit, entry, nullptr);
  // Flushed before the mark so that writing the script's buffered output counts as part of the
  // entry.
  std::fflush(stdout);
  endPhase("entry");
  return result;
}
