// ScriptExecutionSession::run: one compiled unit run in a session.
#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/DependencyLoading.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/LoadedObjectRegistry.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/RegistrationFunctions.h"
#include "compiler/jit/RuntimeEntryPoints.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/jit/symbols/HostSymbolsJit.h"
#include "compiler/sources/SourceManager.h"

#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/Support/MemoryBuffer.h>

#include <stdexcept>

namespace zolv::compiler {

int ScriptExecutionSession::run(const std::string &sourcePath, const std::string &objectPath,
                                std::shared_ptr<Context> context) {
  // The session's JIT is the thread's collector root scope for the whole run.
  struct RootScope {
    void *previous;
    ~RootScope() { restoreJitRootScope(previous); }
  } rootScope{enterJitRootScope(jit_.get())};
  llvm::orc::LLJIT *session = jit_.get();
  // The dependencies, compiled when needed and loaded into the main library.
  const std::string unitKey = SourceManager::instance().canonicalPath(sourcePath);
  const auto required = requiredSourcesOfObject(objectPath);
  const std::vector<std::string> dependencies(required->begin(), required->end());
  // A program whose dependency does not compile (a generic class of its own
  // whose body is wrong for the arguments) leaves no object of its own behind:
  // the next run reports the same error from a fresh compile, not from the cache.
  std::vector<std::string> loaded;
  try {
    loaded = compileAndLoadDependencies(
        unitKey, dependencies,
        [session](const std::string &object) { return isObjectLoadedInSession(session, object); },
        [session](const std::string &object) { return addObjectToMainDylib(*session, object); },
        [session](const std::string &object) { recordLoadedObject(session, object); }, context,
        DependencyLoadMode::Transitive, {});
  } catch (...) {
    dropCachedObject(objectPath);
    throw;
  }
  // The unit in a library of its own, added before the dependencies'
  //    registrations run: a generic instance of one of the unit's classes
  //    constructs or throws the unit's other classes, whose symbols only the
  //    unit's library defines, so the main library searches it as well,
  //    before the libraries of the units run earlier in this process: a
  //    function that an instance of the unit's class calls by its name is
  //    this unit's, not one of the same name that an earlier unit defines.
  llvm::orc::JITDylib &unit = createUnitDylib();
  llvm::orc::JITDylib &main = session->getMainJITDylib();
  llvm::orc::JITDylibSearchOrder order{{&unit, llvm::orc::JITDylibLookupFlags::MatchAllSymbols}};
  main.withLinkOrderDo([&](const llvm::orc::JITDylibSearchOrder &current) {
    for (const auto &entry : current)
      if (entry.first != &main) order.push_back(entry);
  });
  main.setLinkOrder(std::move(order));
  std::unique_ptr<llvm::MemoryBuffer> buffer = ObjectArtifactStore::createJitObjectBuffer(objectPath);
  if (!buffer) throw std::runtime_error("Failed to read object file: " + objectPath);
  // An object the JIT cannot take or link leaves the cache: the next run
  // compiles the unit again instead of meeting the same failure.
  if (llvm::Error error = addObjectFileToJitDylib(*session, unit, std::move(buffer))) {
    dropCachedObject(objectPath);
    throw std::runtime_error("Failed to add object file: " + llvm::toString(std::move(error)));
  }
  // The dependencies' registrations, in one batch.
  runObjectRegistrationFunctions(*session, loaded, nullptr);
  recordLoadedObject(session, objectPath);
  // The unit's own registration functions are left to its entry, which
  //     runs them once, with the session active (they would run twice else).
  // The entry, with the session, the unit's library and the Context active.
  return callEntry(unit, entrySymbolName(sourcePath), std::move(context), [&objectPath] { dropCachedObject(objectPath); });
}

} // namespace zolv::compiler
