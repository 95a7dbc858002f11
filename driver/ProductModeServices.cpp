/*
 * Binds the modes of the main routine to the compile pipeline, the language server, the
 * interactive loop and the archive builders. ProductModeServices holds no data, so its methods
 * mostly forward their arguments to a routine elsewhere. The script run and the executable and
 * object builds first go through prepareHeapForOwnUnit, which has to act before the compiler
 * starts allocating. The run list and the first launch are driven by routines that call back: each
 * gets a small adapter object, made on the stack for that one call, and the run list's adapter
 * also owns the execution sessions.
 */
#include "driver/ProductModeServices.h"

#include "archive/BinaryArchiveBuilder.h"
#include "archive/SourceArchiveBuilder.h"
#include "compiler/base/CompilerException.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/CompilerCacheCheck.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/ScriptFailure.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "driver/CompilationHeap.h"
#include "driver/FirstLaunch.h"
#include "driver/FirstLaunchProgressDisplay.h"
#include "driver/ReplLoop.h"
#include "driver/Runtime.h"
#include "driver/ScriptListRunner.h"
#include "driver/Version.h"
#include "lsp/LanguageServerMain.h"
#include "platform/Heap.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"

#include <cstdlib>
#include <filesystem>
#include <exception>
#include <string>
#include <string_view>

namespace zolv {

namespace {

// The script run's compilation, released by main after the test report.
class CompiledScript final : public ScriptCompilation {
public:
  explicit CompiledScript(std::unique_ptr<compiler::Compiler> compiler) : compiler_(std::move(compiler)) {}

private:
  // Sole owner of the compiler that ran the script, so the compiler lives exactly as long as this
  // object; main resets it once the report is closed.
  std::unique_ptr<compiler::Compiler> compiler_;
};

// The run list's work done by the compile pipeline and the JIT.
class ProductScriptListBackend final : public ScriptListBackend {
public:
  // Releases sessions that are still held when the run list is left early, for instance by an
  // exception. The class is final, so the virtual call in the destructor reaches the override
  // below.
  ~ProductScriptListBackend() override { destroySessions(); }

  compiler::CompilerAbiStampState readAbiStamp() override { return compiler::readCompilerAbiStampState(); }

  // Drops the cache state, the class-loader caches and the generic-method caches together. They
  // are separate stores, so leaving one out would let a later compile reuse an answer from before
  // the invalidation.
  void invalidateCaches() override {
    compiler::invalidateCompilerCacheState();
    compiler::ClassLoader::resetThreadCaches();
    compiler::ClassLoader::resetResolutionCaches();
    compiler::ClassLoader::resetSharedSourceMaps();
    compiler::resetGenericMethodCaches();
  }

  // The native target is initialized before the session is constructed. The new session goes to
  // the back of the vector, where compileAndRun looks for it.
  void createSession() override {
    compiler::initializeNativeTargetOnce();
    sessions_.push_back(std::make_unique<compiler::ScriptExecutionSession>());
  }

  void destroySessions() override {
    // Resets the sessions one by one in creation order, because the standard does not fix the
    // order in which clear destroys elements. A second call finds an empty vector and does
    // nothing.
    for (auto &session : sessions_) session.reset();
    sessions_.clear();
  }

  // A script of the list gets an empty argument list, whatever the command line held; the
  // process-wide settings are set again for the script given here.
  void initializeRuntime(int argc, char **argv, const std::string &scriptPath) override {
    compiler::Runtime &runtime = compiler::Runtime::getInstance();
    runtime.initialize(argc, argv, scriptPath.c_str());
    runtime.setApplicationArguments({});
  }

  // Needs a live session: back() on an empty vector is undefined, so createSession must have run
  // since the last destroySessions. An error while compiling leaves before any session is touched.
  int compileAndRun(const std::string &scriptPath, bool rebuild) override {
    const compiler::Compiler compiler(scriptPath, nullptr, rebuild, /*runAfterCompile=*/false,
                                      /*resetClassLoaderCaches=*/true);
    // The constructor above only compiled; the session now runs the object at the script's cache
    // path. The compiler is a local that outlives this call, which keeps its context valid during
    // the run.
    return sessions_.back()->run(scriptPath, compiler::cachedObjectPathFor(scriptPath), compiler.context);
  }

  [[noreturn]] void throwScriptFailure() override {
    throw compiler::makeScriptFailureException("Script execution failed");
  }

  void clearPendingError() override { Zolv_clearLastErrorState(); }

private:
  // Owned sessions, oldest first. Holding them by pointer keeps each session at its address when
  // the vector grows.
  std::vector<std::unique_ptr<compiler::ScriptExecutionSession>> sessions_;
};

} // namespace

namespace {

// A large script whose own unit compiles gets the heap made for a
// compilation first; its currency answer is memoised for the compiler's
// own test. A cache that cannot be checked leaves the heap alone: the
// compiler reports what failed.
void prepareHeapForOwnUnit(const std::string &sourcePath, bool force) {
  // Passed on as a callable rather than a value, so the cache is consulted only if
  // prepareHeapWhenCompiling asks.
  const auto ownObjectCurrent = [&] {
    try {
      return compiler::hasCurrentCachedObject(sourcePath);
    } catch (const std::exception &) {
      return true;
    }
  };
  std::error_code error;
  // This overload reports failure through error instead of throwing, and then returns the largest
  // uintmax_t. The next line turns that into 0, otherwise a missing script would pass for an
  // enormous one.
  const std::uintmax_t size = std::filesystem::file_size(sourcePath, error);
  prepareHeapWhenCompiling(error ? 0 : size, force, ownObjectCurrent, platform::prepareHeapForLargeWork);
}

} // namespace

void ProductModeServices::gcInitialize() { Zolv_gcInitialize(); }

int ProductModeServices::runLanguageServer(std::uint16_t port) { return lsp::runLanguageServer(port, zolvVersion); }

namespace {

// The first-launch steps of the product, each bound to the routine of its name.
class ProductFirstLaunchSteps final : public FirstLaunchSteps {
public:
  bool needsPreparation() override { return standardLibraryCacheNeedsPreparation(); }
  // The zolv:: prefix is needed: the member hides the function of the same name, and an
  // unqualified call would recurse without end. The same holds for removeOldVersionCaches and
  // runReplLoop.
  std::vector<std::filesystem::path> listOldVersionCaches() override { return zolv::listOldVersionCaches(); }
  std::unique_ptr<runtime::FirstLaunchProgressDisplay> createDisplay(std::string version,
                                                                     std::uint64_t oldCacheCount) override {
    return createFirstLaunchProgressDisplay(std::move(version), oldCacheCount);
  }
  compiler::StandardLibraryBootstrapResult
  ensure(const compiler::StandardLibraryBootstrap::ProgressCallback &progress) override {
    // Units compile when a program first needs them, unless the whole
    // library is asked for.
    const char *whole = std::getenv(compiler::wholeLibraryPreparationVariable);
    // Only the exact text 1 selects the whole library; an unset variable, 0 or true all mean on
    // demand. The null test comes first because a string_view must not be built from a null
    // pointer.
    const bool wholeLibrary = whole != nullptr && std::string_view(whole) == "1";
    return compiler::StandardLibraryBootstrap::ensure(progress, wholeLibrary
                                                                    ? compiler::StandardLibraryPreparation::WholeLibrary
                                                                    : compiler::StandardLibraryPreparation::OnDemand);
  }
  std::uint64_t removeOldVersionCaches() override { return zolv::removeOldVersionCaches(); }
};

} // namespace

// The first launch of a version prepares the standard library's cache once,
// behind the progress display; later runs read its marker.
void ProductModeServices::prepareStandardLibraryAfterFirstLaunch(bool enabled) {
  ProductFirstLaunchSteps steps;
  zolv::prepareStandardLibraryAfterFirstLaunch(enabled, steps);
}

void ProductModeServices::runReplLoop() { zolv::runReplLoop(); }

int ProductModeServices::runScriptList(const std::vector<std::string> &paths, bool rebuild, int argc, char **argv) {
  // Lives for this one list. The result is computed before the backend is destroyed, so remaining
  // sessions end after the last script and before main closes the test report.
  ProductScriptListBackend backend;
  return zolv::runScriptList(paths, rebuild, argc, argv, backend);
}

void ProductModeServices::buildExecutable(const std::string &sourcePath, const std::string &outputPath, bool force,
                                          bool keepSymbols) {
  prepareHeapForOwnUnit(sourcePath, force);
  compiler::Compiler::buildExecutable(sourcePath, outputPath, force, keepSymbols);
}

std::string ProductModeServices::buildObjectFile(const std::string &sourcePath, const std::string &outputPath,
                                                 bool force) {
  prepareHeapForOwnUnit(sourcePath, force);
  return compiler::Compiler::buildObjectFile(sourcePath, outputPath, force);
}

std::string ProductModeServices::buildSourceArchive(const std::string &sourceDirectory, const std::string &outputPath) {
  return compiler::buildSourceArchive(sourceDirectory, outputPath);
}

std::string ProductModeServices::buildBinaryArchive(const std::string &sourceDirectory, const std::string &outputPath,
                                                    bool force) {
  // The version is added here, since the interface does not carry it. Archive builds take no
  // prepareHeapForOwnUnit step, which measures one script file and not a directory.
  return compiler::buildBinaryArchive(sourceDirectory, outputPath, force, zolvVersion);
}

std::unique_ptr<ScriptCompilation> ProductModeServices::compileAndRunScript(const std::string &scriptPath,
                                                                           bool force) {
  prepareHeapForOwnUnit(scriptPath, force);
  // The script runs inside the inner make_unique, so it has finished before the wrapper exists. If
  // it throws, the caller receives no compilation and the exception travels on to runMain's
  // handlers.
  return std::make_unique<CompiledScript>(std::make_unique<compiler::Compiler>(scriptPath, force, true, true));
}

} // namespace zolv
