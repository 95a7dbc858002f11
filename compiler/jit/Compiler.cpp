#include "compiler/jit/Compiler.h"

#include "compiler/codegen/ir/JitDependencyScan.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
#include "compiler/jit/ArtifactManifest.h"
#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/CompilePhases.h"
#include "compiler/jit/CompilerCacheCheck.h"
#include "compiler/jit/DependencyPrecompilation.h"
#include "compiler/jit/DependencySources.h"
#include "compiler/jit/GenericMethodBundleObjects.h"
#include "compiler/jit/GenericUnits.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/NativeMemberCheck.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/jit/ScriptFailure.h"
#include "compiler/jit/SourceTextCheck.h"
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"
#include "compiler/semantic/generics/GenericMethodBundleUnits.h"
#include "compiler/semantic/generics/GenericMethodCacheLock.h"
#include "compiler/semantic/generics/TemplateSource.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/FileLoading.h"
#include "compiler/sources/GenericInstanceErrors.h"
#include "compiler/sources/GenericInstanceHeaders.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/GeneratedSourceUnits.h"
#include "compiler/syntax/TreeGenerator.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/base/LogCompileOptions.h"
#include "compiler/base/Settings.h"
#include "platform/FileSystem.h"
#include "platform/Heap.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace compiler_detail {

// Tests replace the code generator of a parsed unit; guarded for the
// workers that compile dependencies at the same time.
struct UnitIrWriterSlot {
  std::mutex mutex;
  UnitIrWriter writer;
};

UnitIrWriterSlot &unitIrWriterSlot() {
  static UnitIrWriterSlot slot;
  return slot;
}

void writeUnitIr(FileNode &file, std::ostream &out) {
  checkNativeMembersImplemented(file);
  UnitIrWriter writer;
  {
    UnitIrWriterSlot &slot = unitIrWriterSlot();
    const std::lock_guard lock(slot.mutex);
    writer = slot.writer;
  }
  if (writer) {
    writer(file, out);
  } else {
    file.generateILCode(out);
  }
}

// Units whose dependencies this thread is refreshing right now.
std::unordered_set<std::string> &refreshingSources() {
  thread_local std::unordered_set<std::string> sources;
  return sources;
}

// Ends the class loader's loading session when the compilation leaves early.
struct LoadingSession {
  std::int64_t id = ClassLoader::beginLoadingSession();
  bool ended = false;
  std::vector<std::string> end() {
    ended = true;
    return ClassLoader::endLoadingSession(id);
  }
  ~LoadingSession() {
    if (!ended) (void)ClassLoader::endLoadingSession(id);
  }
};

// The unit's entry on the thread's logging-reference stack, popped on every path.
struct UnitLoggingReference {
  UnitLoggingReference() { LogCompileOptions::unitLoggingReferences.push_back(false); }
  ~UnitLoggingReference() { LogCompileOptions::unitLoggingReferences.pop_back(); }
  bool innermost() const { return LogCompileOptions::unitLoggingReferences.back(); }
};

void appendOnce(std::vector<std::string> &list, const std::string &value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// The source an error's shown path names: shown relative to the current
// folder when it lies below it (displaySourcePath).
std::string shownSourcePath(const std::string &shown) {
  if (shown.empty() || shown.front() == '/' || shown.front() == '<') return shown;
  std::error_code error;
  const fs::path current = fs::current_path(error);
  return error ? shown : (current / shown).lexically_normal().string();
}

} // namespace compiler_detail

namespace cd = compiler_detail;

void writeUnitIrText(FileNode &file, std::ostream &out) { cd::writeUnitIr(file, out); }

void setUnitIrWriterForTesting(UnitIrWriter writer) {
  cd::UnitIrWriterSlot &slot = cd::unitIrWriterSlot();
  const std::lock_guard lock(slot.mutex);
  slot.writer = std::move(writer);
}

Compiler::Compiler(const std::string &path, bool forceRebuild, bool runAfterCompile, bool resetClassLoaderCaches)
    : Compiler(path, nullptr, forceRebuild, runAfterCompile, resetClassLoaderCaches) {}

Compiler::~Compiler() = default;

Compiler::Compiler(const std::string &path, std::shared_ptr<Context> given, bool forceRebuild, bool runAfterCompile,
                   bool resetClassLoaderCaches, bool loadDeclarations) {
  // Setting up. 1.-5. The unit's key, and its host unit when it is an eval
  // unit compiled into another unit's Context.
  if (resetClassLoaderCaches) ClassLoader::resetAllThreadCaches();
  sourcePath = path;
  fs::path unitPath(path);
  SourceManager &sources = SourceManager::instance();
  std::string hostUnit;
  if (given && isEvalUnitPath(unitPath)) hostUnit = sources.canonicalPath(given->sourcePath());
  if (const std::string key = sources.canonicalPath(path); !key.empty()) {
    sourcePath = key;
    unitPath = key;
  }
  // Only a regular file (or nothing) can be a unit.
  const SourceManager::StatusSnapshot status = sources.statusOf(unitPath);
  if (status.exists && status.isDirectory) {
    throw std::runtime_error("Input path is a directory; expected a Zolv source file: " + sourcePath);
  }
  if (status.exists && !status.isRegularFile) {
    throw std::runtime_error("Input path is not a regular Zolv source file: " + sourcePath);
  }
  // The cache is this compiler's; a shared unit does not compile
  //    against the caller's private declarations.
  ensureCompilerCacheAbi();
  if (given && isSharedCacheSource(sourcePath) && !genericInstanceNeedsCallerContext(unitPath, given)) given.reset();
  // A generic method bundle unit holds its bundle's cache lock (so it
  //    is never compiled while it is being extended), then the unit compile
  //    lock; both are held across the compilation and the run.
  std::unique_ptr<GenericMethodCacheLock> bundleLock;
  if (hasGenericMethodBundleName(sourcePath)) bundleLock = makeGenericMethodCacheLock(sourcePath);
  const std::unique_lock<std::recursive_mutex> unitLock = lockUnitCompilation(unitPath);

  // Deciding whether to compile. 11.-13.
  const fs::path object = objectPathForSourcePath(unitPath);
  CachedObjectCurrency currency;
  if (!object.empty()) {
    if (!isObjectPathInsideCache(object)) {
      throw std::runtime_error("Internal compiler error: object path is outside the Zolv cache: " + object.string());
    }
    objectPath = object.string();
    (void)refreshGeneratedGenericSourceIfNeeded(sourcePath, given);
    currency = isCachedObjectStale(unitPath, object, forceRebuild);
    const auto neitherPresent = [&currency] { return !currency.sourcePresent && !currency.objectPresent; };
    if (neitherPresent() && refreshGeneratedGenericSourceIfNeeded(sourcePath, given)) {
      currency = isCachedObjectStale(unitPath, object, forceRebuild);
    }
    if (neitherPresent() && given) {
      const std::string stem = unitPath.stem().string();
      if (!stem.empty() && ClassLoader::ensureClassLoaded(stem, given, nullptr)) {
        currency = isCachedObjectStale(unitPath, object, forceRebuild);
      }
    }
    if (neitherPresent()) throw std::runtime_error("Missing source file: " + sourcePath);
  } else {
    objectPath.clear();
    (void)refreshGeneratedGenericSourceIfNeeded(sourcePath, given);
    currency.stale = true;
    currency.sourcePresent = true;
  }
  context = given;
  if (currency.stale) {
    // The object's folder, made only when an object will be written there.
    if (!objectPath.empty()) {
      std::error_code ignored;
      platform::createPrivateDirectories(object.parent_path(), ignored);
    }
    const bool objectNotOlder = currency.objectPresent &&
                                (!currency.sourcePresent || currency.objectTime >= currency.sourceTime);
    // Then the generic method bundles an ordinary unit's object needs. A
    // generic method of a generic class's instance is parsed from the
    // instance's source: an error in it is told at the class's own text.
    // A unit whose bundles do not compile keeps no object (the one just
    // written), so that the next run compiles it again and tells the same
    // error; one that does not compile itself keeps its previous object.
    bool written = false;
    try {
      const bool bundleUnit = compileUnit(given, hostUnit, forceRebuild, objectNotOlder);
      written = true;
      if (!bundleUnit) compileGenericMethodBundlesOfUnit(sourcePath, context);
    } catch (const CompilerException &error) {
      if (written && !objectPath.empty()) {
        std::error_code ignored;
        fs::remove(objectPath, ignored);
      }
      // An error in this unit's own text is told by the code that asked
      // for the unit (an instance's, at the instantiation too).
      const std::string shown = cd::shownSourcePath(error.displayPath());
      CompilerException relocated(error);
      SourceManager &sources = SourceManager::instance();
      if (sources.canonicalPath(shown) != sources.canonicalPath(sourcePath) &&
          relocateGenericInstanceError(error, shown, relocated))
        throw relocated;
      throw;
    }
  } else if (loadDeclarations || runAfterCompile) {
    loadCachedUnit(currency.sourcePresent);
  }
  // Running; the locks go with the constructor.
  if (runAfterCompile) {
    platform::finishLargeWork();
    runUnit(given);
  }
}

bool Compiler::compileUnit(const std::shared_ptr<Context> &given, const std::string &hostUnit, bool forceRebuild,
                           bool objectPresentAndNotOlder) {
  // Dependencies first, while the object still names them.
  if (!objectPath.empty() && objectPresentAndNotOlder && !forceRebuild &&
      !dependencyCompilationState().compilingDependency) {
    refreshStaleDependencies(sourcePath, objectPath);
  }
  cd::LoadingSession loadingSession;
  currentStringConstantPool().clear();
  // A generic method bundle unit is not parsed.
  const bool bundleUnit = isGenericMethodBundleFile(sourcePath);
  std::shared_ptr<FileNode> file;
  std::size_t sourceBytes = 0;
  if (!bundleUnit) {
    // Phase "parse".
    std::shared_ptr<const SourceContents> text = findInMemorySource(sourcePath);
    if (!text) text = SourceManager::instance().readContents(sourcePath);
    if (!text) throw std::runtime_error("Could not open Zolv source file: " + sourcePath);
    // An archive or a binary file is refused before it is tokenized.
    requireSourceText(sourcePath, text->text);
    sourceBytes = text->text.size();
    const std::shared_ptr<const std::string> textView(text, &text->text);
    // The methods of a generic class's instance read and write the module
    // variables of the file that declares the class, where that file keeps
    // them: the instance is parsed below a scope that holds them.
    const bool instance = isGeneratedGenericSource(sourcePath);
    const std::string templateUnit = instance ? readGenericTemplateSourceUnit(fs::path(sourcePath)) : std::string();
    const std::shared_ptr<Context> instanceScope =
        instance ? instanceParseScope(sourcePath, templateUnit, readGenericSourceLineDirective(sourcePath),
                                      given)
                 : nullptr;
    std::unique_ptr<TreeGenerator> parser =
        instanceScope ? std::make_unique<TreeGenerator>(sourcePath, makeTokenizerFromText(textView, sourcePath),
                                                        instanceScope, false)
        : given ? std::make_unique<TreeGenerator>(sourcePath, makeTokenizerFromText(textView, sourcePath), given, true)
                : std::make_unique<TreeGenerator>(sourcePath, makeTokenizerFromText(textView, sourcePath));
    parser->generateTree();
    if (instanceScope) instanceScope->setHiddenOuterVariables({});
    file = std::dynamic_pointer_cast<FileNode>(parser->root);
    context = file ? file->context : nullptr;
    // Without such a scope (the file's definitions cannot be read), the
    // instance has no storage of them, and an assignment of one is refused;
    // with it, a use of one that its definitions do not type.
    if (file && context && instance) checkModuleVariableUses(*file, templateUnit, *context);
    endCompilePhase("parse");
  }
  // Phases "il-build" and "il-prepare". A bundle's IR is its
  //    specialisations, rebuilt from the owner's declarations.
  const cd::UnitLoggingReference loggingReference;
  std::string irText;
  // A bundle is materialised in the Context of the unit that loads it, under
  // the bundle's own source path; that Context goes on as its unit's (an
  // interactive chunk's scope holds the session's variables, whose symbols
  // are named by that path), so it gets its own path back.
  struct SourcePathRestore {
    std::shared_ptr<Context> scope;
    std::string path;
    ~SourcePathRestore() {
      if (scope) scope->setSourcePath(path);
    }
  } restoreGivenPath{bundleUnit ? given : nullptr, given ? given->sourcePath() : std::string()};
  if (bundleUnit) {
    context = given ? given : std::make_shared<Context>(nullptr);
    irText = materializeGenericMethodBundles(sourcePath, context);
    endCompilePhase("il-build");
    normalizeModuleText(irText);
    endCompilePhase("il-prepare");
  } else {
    zir::Module module;
    // About one IR line per byte of source (0.86 for a program of small
    // classes and functions): the records are made room for at once (up to
    // a megabyte of source) rather than copied at each doubling of their
    // list.
    module.instructions.reserve(std::min<std::size_t>(sourceBytes, std::size_t{1} << 20));
    {
      zir::ModuleOutputStream stream(module);
      if (file) cd::writeUnitIr(*file, stream);
      stream.finish();
    }
    endCompilePhase("il-build");
    irText = finishModuleTextForCompile(module);
    endCompilePhase("il-prepare");
  }
  // The cut of a large text into its parts' texts goes on beside the
  // dependency scan and the manifest.
  Settings &runtime = settings();
  const bool optimise =
      !isPathWithinRoot(sourcePath, SourceManager::instance().canonicalPath(runtime.versionCacheRoot())) &&
      !runtime.isStandardLibrarySource(sourcePath);
  UnitTextCut cut(irText, optimise, objectPath);
  // Phases "il-jit-deps" and "build-capture-finish".
  JitDependencyLists scanned;
  collectJitDependenciesInto(irText, context, scanned);
  endCompilePhase("il-jit-deps");
  const std::vector<std::string> usedSources = loadingSession.end();
  endCompilePhase("build-capture-finish");
  // The dependency lists of the manifest.
  std::vector<std::string> jitDependencies;
  for (const std::string &path : scanned.dependencies) cd::appendOnce(jitDependencies, path);
  std::vector<std::string> typeDependencies = scanned.typeDependencies;
  std::vector<std::string> staticDependencies = scanned.staticDependencies;
  std::vector<std::string> symbolDependencies = scanned.memberDependencies;
  const bool hasHost = !hostUnit.empty() && hostUnit != sourcePath;
  if (hasHost && std::find(jitDependencies.begin(), jitDependencies.end(), hostUnit) == jitDependencies.end()) {
    jitDependencies.push_back(hostUnit);
    symbolDependencies.push_back(hostUnit);
  }
  std::vector<std::string> compileDependencies = usedSources;
  if (hasHost) cd::appendOnce(compileDependencies, hostUnit);
  for (const std::string &dependency : compileDependencies) {
    if (dependency.empty() || !isGenericMethodBundleFile(dependency)) continue;
    if (std::find(jitDependencies.begin(), jitDependencies.end(), dependency) != jitDependencies.end()) continue;
    jitDependencies.push_back(dependency);
    symbolDependencies.push_back(dependency);
  }
  std::vector<std::string> requiredSources = symbolDependencies;
  for (const auto *list : {&typeDependencies, &staticDependencies}) {
    for (const std::string &path : *list) {
      if (!path.empty()) cd::appendOnce(requiredSources, path);
    }
  }
  if (const ImportObserver *observer = dependencyCompilationState().importObserver;
      observer != nullptr && *observer && !requiredSources.empty()) {
    (*observer)(requiredSources);
  }
  // Phase "inject-artifact".
  const ArtifactManifest manifest =
      writeArtifactManifestText(irText, sourcePath, compileDependencies, jitDependencies, typeDependencies,
                                staticDependencies, symbolDependencies, loggingReference.innermost());
  endCompilePhase("inject-artifact");
  // LLVM: parse, bridge, target, manifest, optimise (not inside the
  //    cache, not the standard library), emit and publish.
  compileUnitIrToObject(irText, manifest.symbolName, manifest.text, optimise, sourcePath, objectPath, &cut);
  if (!objectPath.empty()) recordFreshObject(sourcePath, objectPath);
  // Released by scope.
  return bundleUnit;
}

void Compiler::loadCachedUnit(bool sourcePresent) {
  // Without a Context, a new root gets the unit's declarations.
  if (context) return;
  context = std::make_shared<Context>(nullptr);
  context->setSourcePath(sourcePath);
  // The class loader reads the object's metadata, or the source when that
  // is the better road. An object whose source is gone still runs (the
  // currency test accepted it); it has no declarations to offer.
  if (sourcePresent) parseFileIntoContext(sourcePath, context);
}

void Compiler::runUnit(const std::shared_ptr<Context> &given) {
  // One session for the one run, destroyed however the run ends.
  initializeNativeTargetOnce();
  const std::shared_ptr<Context> runContext = given ? given : context;
  ScriptExecutionSession session;
  const int result = session.run(sourcePath, objectPath, runContext);
  if (result != 0) throw makeScriptFailureException("Script execution failed");
}

void refreshStaleDependencies(const std::string &source, const std::string &objectPath) {
  SourceManager &sources = SourceManager::instance();
  const std::string key = sources.canonicalPath(source);
  if (key.empty()) return;
  std::unordered_set<std::string> &refreshing = cd::refreshingSources();
  if (!refreshing.insert(key).second) return;
  struct Leave {
    std::unordered_set<std::string> &set;
    const std::string &key;
    ~Leave() { set.erase(key); }
  } leave{refreshing, key};
  if (objectPath.empty() || !isExistingRegularFile(objectPath)) return;
  const auto inspection = inspectObjectArtifact(objectPath);
  if (!inspection || inspection->dependencies.empty()) return;
  const std::vector<std::string> dependencies = inspection->dependencies;
  const auto objectFacts = [&sources](const fs::path &object, std::int64_t &time) {
    if (!isExistingRegularFile(object)) return false;
    if (!sources.lastWriteTimeOf(object, time)) time = std::numeric_limits<std::int64_t>::min();
    return true;
  };
  for (std::size_t pass = 0; pass < dependencies.size() + 2; ++pass) {
    bool changed = false;
    for (const std::string &dependency : dependencies) {
      if (dependency.empty()) continue;
      const std::string dependencyKey = sources.canonicalPath(dependency);
      if (dependencyKey.empty() || dependencyKey == key || !isExistingRegularFile(dependencyKey)) continue;
      // The standard library's objects are the start-up's to build and keep
      // current, never a dependant's: a unit recompiled because another
      // dependency changed or vanished goes on to its own compilation.
      if (settings().isStandardLibrarySource(dependencyKey)) continue;
      // A generic method bundle that no longer reads as one is written anew by
      // the unit's own compilation; compiled now it would be read as a script.
      if (hasGenericMethodBundleName(dependencyKey) && !isGenericMethodBundleFile(dependencyKey)) continue;
      if (!refreshGeneratedGenericSourceIfNeeded(dependencyKey, nullptr)) continue;
      const fs::path dependencyObject = objectPathForSourcePath(dependencyKey);
      std::int64_t before = 0;
      const bool presentBefore = objectFacts(dependencyObject, before);
      { const Compiler compiler(dependencyKey, nullptr, false, false, false); }
      std::int64_t after = 0;
      const bool presentAfter = objectFacts(dependencyObject, after);
      const auto unknown = std::numeric_limits<std::int64_t>::min();
      if (!presentBefore || (presentAfter && (before == unknown || after == unknown || before != after))) {
        changed = true;
      }
    }
    if (!changed) break;
  }
}

} // namespace zolv::compiler
