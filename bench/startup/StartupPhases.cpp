// The phases of a warm script run, timed in one process:
//   bench_startup_phases SCRIPT            times each phase once, one line each
//   bench_startup_phases --seed SCRIPT     first writes SCRIPT's cached object
//                                          from a hand-written hello module
// The phases follow the Compiler and the session's run: collector, settings,
// ABI stamp, currency, JIT session, object load, registration, link, entry.
#include "compiler/jit/ArtifactManifest.h"
#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/CompilerCacheCheck.h"
#include "compiler/jit/DependencyLoading.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/LoadedObjectRegistry.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/jit/RegistrationFunctions.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/sources/SourceManager.h"
#include "driver/Runtime.h"
#include "runtime/core/objects/GcFront.h"

#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/Support/MemoryBuffer.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point phaseStart = Clock::now();

void endPhase(const char *name) {
  const Clock::time_point now = Clock::now();
  std::fprintf(stderr, "%-14s %8.3f ms\n", name, std::chrono::duration<double, std::milli>(now - phaseStart).count());
  phaseStart = Clock::now();
}

// The cached object of a hello unit, from IR written here (the compile road
// is timed elsewhere; the warm path never parses or generates).
void seedHello(const std::string &source) {
  using namespace zolv::compiler;
  const std::string key = SourceManager::instance().canonicalPath(source);
  const std::string ir = "@text = private constant [14 x i8] c\"Hello, World!\\00\"\n"
                         "declare i32 @puts(i8*)\n"
                         "define i32 @" + entrySymbolName(key) + "() {\n"
                         "  %r = call i32 @puts(i8* @text)\n  ret i32 0\n}\n";
  const std::string object = objectPathForSourcePath(key).string();
  const ArtifactManifest manifest = writeArtifactManifestText(ir, key, {}, {}, {}, {}, {}, false);
  compileUnitIrToObject(ir, manifest.symbolName, manifest.text, true, key, object);
}

} // namespace

int main(int argc, char **argv) {
  using namespace zolv::compiler;
  const bool seed = argc == 3 && std::strcmp(argv[1], "--seed") == 0;
  if (argc != 2 && !seed) {
    std::fprintf(stderr, "usage: bench_startup_phases [--seed] SCRIPT\n");
    return 2;
  }
  const std::string script = argv[argc - 1];
  endPhase("(to main)");
  Zolv_gcInitialize();
  endPhase("collector");
  Runtime &runtime = Runtime::getInstance();
  runtime.setExecutablePath("/proc/self/exe");
  runtime.initialize(argc, argv, script.c_str());
  endPhase("settings");
  ensureCompilerCacheAbi();
  endPhase("abi stamp");
  const std::string key = SourceManager::instance().canonicalPath(script);
  if (seed) {
    seedHello(key);
    return 0;
  }
  const std::string object = objectPathForSourcePath(key).string();
  const CachedObjectCurrency currency = isCachedObjectStale(key, object, false);
  endPhase("currency");
  if (currency.stale) {
    std::fprintf(stderr, "the cached object of %s is not current\n", key.c_str());
    return 1;
  }
  initializeNativeTargetOnce();
  ScriptExecutionSession session;
  endPhase("jit session");
  llvm::orc::LLJIT *jit = &session.jit();
  const auto required = requiredSourcesOfObject(object);
  const std::vector<std::string> loaded = compileAndLoadDependencies(
      key, std::vector<std::string>(required->begin(), required->end()),
      [jit](const std::string &o) { return isObjectLoadedInSession(jit, o); },
      [jit](const std::string &o) { return addObjectToMainDylib(*jit, o); },
      [jit](const std::string &o) { recordLoadedObject(jit, o); }, nullptr, DependencyLoadMode::Transitive, {});
  llvm::orc::JITDylib &unit = session.createUnitDylib();
  if (llvm::Error error = jit->addObjectFile(unit, ObjectArtifactStore::createJitObjectBuffer(object))) {
    std::fprintf(stderr, "%s\n", llvm::toString(std::move(error)).c_str());
    return 1;
  }
  endPhase("object load");
  runObjectRegistrationFunctions(*jit, loaded, nullptr);
  endPhase("registration");
  const std::string entry = entrySymbolName(key);
  if (auto address = jit->lookup(unit, entry); !address) {
    std::fprintf(stderr, "%s\n", llvm::toString(address.takeError()).c_str());
    return 1;
  }
  endPhase("link");
  const int result = session.callEntry(unit, entry, nullptr);
  std::fflush(stdout);
  endPhase("entry");
  return result;
}
