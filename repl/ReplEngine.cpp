#include "repl/ReplEngine.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/Settings.h"
#include "compiler/codegen/ir/JitDependencyScan.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/module/DeclarationCollection.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/jit/ArtifactManifest.h"
#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/CompilePhases.h"
#include "compiler/jit/CompilerCacheCheck.h"
#include "compiler/jit/DependencyLoading.h"
#include "compiler/jit/EvalScope.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/LoadedObjectRegistry.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/jit/RegistrationFunctions.h"
#include "compiler/jit/RuntimeEntryPoints.h"
#include "compiler/jit/UncaughtErrorReport.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "platform/FileRead.h"
#include "platform/FileReplace.h"
#include "platform/Process.h"
#include "platform/ProgramRun.h"
#include "repl/ReplDeclarations.h"
#include "runtime/core/values/ValueDisplay.h"

#include <llvm/ExecutionEngine/Orc/ExecutionUtils.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/ThreadSafeModule.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace zolv::compiler {

ChunkModuleWriter::~ChunkModuleWriter() = default;

namespace {

// One per engine, and one per chunk that reaches IR generation across every
// engine of the process; neither is ever given back.
std::atomic<std::uint64_t> replUnitCounter{1};
std::atomic<std::uint64_t> replChunkCounter{1};

// Puts the unit's previous in-memory text back unless committed.
class InMemorySourceRestoreGuard {
public:
  InMemorySourceRestoreGuard(std::string path, std::string previous, bool hadPrevious)
      : path_(std::move(path)), previous_(std::move(previous)), hadPrevious_(hadPrevious) {}
  ~InMemorySourceRestoreGuard() {
    if (committed) return;
    if (hadPrevious_) {
      registerInMemorySourceText(path_, previous_);
    } else {
      removeInMemorySource(path_);
    }
  }
  InMemorySourceRestoreGuard(const InMemorySourceRestoreGuard &) = delete;
  InMemorySourceRestoreGuard &operator=(const InMemorySourceRestoreGuard &) = delete;
  bool committed = false;

private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_;
};

// Takes the types a chunk declared back out of the session's root scope
// unless committed: parsing enters them there before the chunk is known to
// compile and run.
class ChunkTypesGuard {
public:
  ChunkTypesGuard(std::shared_ptr<Context> scope, const std::unordered_set<std::string> &names)
      : scope_(std::move(scope)), names_(names.begin(), names.end()) {}
  ~ChunkTypesGuard() {
    if (committed || !scope_) return;
    if (names_.empty()) return;
    try {
      scope_->forgetTypes(names_);
      // What the class loader resolved through the chunk's text goes too.
      ClassLoader::resetResolutionCaches();
    } catch (...) {
    }
  }
  ChunkTypesGuard(const ChunkTypesGuard &) = delete;
  ChunkTypesGuard &operator=(const ChunkTypesGuard &) = delete;
  bool committed = false;

private:
  std::shared_ptr<Context> scope_;
  NameSet names_;
};

// The names of the functions that the chunk's unindented lines declare
// ("def" NAME, then "(" or "<") and that the session does not know yet.
NameSet newFunctionNames(const std::vector<std::string> &lines, const Context &session) {
  NameSet names;
  constexpr std::string_view keyword = "def ";
  for (const std::string &line : lines) {
    if (!line.starts_with(keyword)) continue;
    std::size_t start = keyword.size();
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    const std::size_t end = line.find_first_of("(<: \t", start);
    const std::string name = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!name.empty() && !session.isFunction(name)) names.insert(name);
  }
  return names;
}

// Takes the functions a chunk declared back out of the session's root scope
// unless committed: the class loader reads the unit's text, which holds the
// chunk's lines while it compiles, into that scope, and a function of a
// chunk that failed must stay unknown (its code never reached the JIT).
class ChunkFunctionsGuard {
public:
  ChunkFunctionsGuard(std::shared_ptr<Context> scope, NameSet names)
      : scope_(std::move(scope)), names_(std::move(names)) {}
  ~ChunkFunctionsGuard() {
    if (committed || !scope_) return;
    try {
      Context &root = scope_->root();
      for (const std::string &name : names_) {
        for (const FunctionOverload &overload : root.functionOverloads(name))
          root.removeFunctionOverload(name, overload.overloadIndex);
      }
    } catch (...) {
    }
  }
  ChunkFunctionsGuard(const ChunkFunctionsGuard &) = delete;
  ChunkFunctionsGuard &operator=(const ChunkFunctionsGuard &) = delete;
  bool committed = false;

private:
  std::shared_ptr<Context> scope_;
  NameSet names_;
};

// Removes the chunk's in-memory text unless committed.
class InMemorySourceGuard {
public:
  explicit InMemorySourceGuard(std::string path) : path_(std::move(path)) {}
  ~InMemorySourceGuard() {
    if (!committed) removeInMemorySource(path_);
  }
  InMemorySourceGuard(const InMemorySourceGuard &) = delete;
  InMemorySourceGuard &operator=(const InMemorySourceGuard &) = delete;
  bool committed = false;

private:
  std::string path_;
};

// A class-loader loading session, ended once: by finish or on the way out.
class LoadingSessionGuard {
public:
  LoadingSessionGuard() : id_(ClassLoader::beginLoadingSession()) {}
  ~LoadingSessionGuard() {
    try {
      finish();
    } catch (...) {
      // The chunk is already failing; the session is gone either way.
    }
  }
  LoadingSessionGuard(const LoadingSessionGuard &) = delete;
  LoadingSessionGuard &operator=(const LoadingSessionGuard &) = delete;

  std::vector<std::string> finish() {
    if (ended_ || id_ == 0) return {};
    ended_ = true;
    return ClassLoader::endLoadingSession(id_);
  }

private:
  std::int64_t id_;
  bool ended_ = false;
};

// The JIT is the calling thread's collector root scope while a chunk runs:
// the roots its globals register are dropped with the JIT.
class JitRootScopeGuard {
public:
  explicit JitRootScopeGuard(llvm::orc::LLJIT *jit) : previous_(enterJitRootScope(jit)) {}
  ~JitRootScopeGuard() { restoreJitRootScope(previous_); }
  JitRootScopeGuard(const JitRootScopeGuard &) = delete;
  JitRootScopeGuard &operator=(const JitRootScopeGuard &) = delete;

private:
  void *previous_;
};

// The thread's cache of the generic function specialisations that chunks
// made: a chunk that does not commit never emitted what it added there, so
// the cache is put back as it was.
class SpecializationCacheGuard {
public:
  SpecializationCacheGuard() : saved_(genericThreadState().replFunctionSpecializationCache) {}
  ~SpecializationCacheGuard() {
    if (!committed) genericThreadState().replFunctionSpecializationCache = std::move(saved_);
  }
  SpecializationCacheGuard(const SpecializationCacheGuard &) = delete;
  SpecializationCacheGuard &operator=(const SpecializationCacheGuard &) = delete;
  bool committed = false;

private:
  std::unordered_map<std::string, GenericFunctionSpec> saved_;
};

std::string llvmErrorText(llvm::Error error) { return llvm::toString(std::move(error)); }

// Entries of the dependency list with an empty or repeated key ('\' read as
// '/') dropped; a kept entry keeps its first spelling.
std::vector<std::string> distinctDependencies(const std::vector<std::string> &found) {
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (const std::string &entry : found) {
    std::string key = entry;
    std::replace(key.begin(), key.end(), '\\', '/');
    if (key.empty() || !seen.insert(key).second) continue;
    kept.push_back(entry);
  }
  return kept;
}

// The names a chunk module defines that no other module may define again:
// every definition with external linkage that is not weak, linkonce or
// common. Taken before the module goes to the JIT.
llvm::orc::SymbolNameSet strongChunkDefinitions(llvm::orc::LLJIT &jit, const llvm::Module &module) {
  llvm::orc::SymbolNameSet names;
  for (const llvm::GlobalValue &value : module.global_values()) {
    if (value.isDeclarationForLinker() || value.hasLocalLinkage() || value.isWeakForLinker()) continue;
    if (!value.hasName()) continue;
    names.insert(jit.mangleAndIntern(value.getName()));
  }
  return names;
}

// A chunk whose code raised stays loaded, and what it defined stays
// reachable until a later chunk defines the same name: then the old name
// leaves the dylib's table just before the new module arrives. Code already
// linked against the old definition keeps its address.
void releaseAbandonedDefinitions(llvm::orc::LLJIT &jit, llvm::orc::SymbolNameSet &abandoned,
                                 const llvm::orc::SymbolNameSet &chunkDefinitions) {
  llvm::orc::SymbolNameSet released;
  for (const llvm::orc::SymbolStringPtr &name : chunkDefinitions)
    if (abandoned.erase(name) != 0) released.insert(name);
  if (released.empty()) return;
  if (llvm::Error error = jit.getMainJITDylib().remove(released)) {
    std::cerr << "[repl] Failed to release the names of a failed chunk: " << llvmErrorText(std::move(error)) << "\n";
  }
}

} // namespace

struct ReplEngine::Session {
  // The session's own directory for the generated sources of generic
  // instances and their objects: what the session declares never reaches
  // the shared cache. Removed with the session.
  std::filesystem::path privateGenericsDirectory;
  std::unique_ptr<llvm::orc::LLJIT> jit;
  std::shared_ptr<Context> sessionContext;
  ReplDeclarationTables tables;
  std::string unitName;
  std::vector<std::string> chunkNames;
  std::string sessionSource;
  bool initialized = false;
  std::shared_ptr<ChunkModuleWriter> writer;
  std::function<void(const std::string &, const std::string &)> chunkTextObserver;
  // The strong names that chunks whose code raised defined and that no later
  // chunk has defined again.
  llvm::orc::SymbolNameSet abandonedDefinitions;
};

namespace {

constexpr std::string_view privateGenericsPrefix = "zolv-session-";

// The chunk's scope as the scope of the snippets its code evaluates, for as
// long as the chunk runs.
class InteractiveEvalScopeGuard {
public:
  explicit InteractiveEvalScopeGuard(std::shared_ptr<Context> scope) : previous_(interactiveEvalScope()) {
    setInteractiveEvalScope(std::move(scope));
  }
  ~InteractiveEvalScopeGuard() { setInteractiveEvalScope(std::move(previous_)); }
  InteractiveEvalScopeGuard(const InteractiveEvalScopeGuard &) = delete;
  InteractiveEvalScopeGuard &operator=(const InteractiveEvalScopeGuard &) = delete;

private:
  std::shared_ptr<Context> previous_;
};

// A new directory of mode 0700 in the system's temporary directory (the
// current one when there is none), named with the process id so that a later
// session removes one a killed process left; its canonical path.
std::filesystem::path createPrivateGenericsDirectory() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path parent = fs::temp_directory_path(error);
  if (error || parent.empty()) parent = fs::current_path();
  platform::removeFoldersOfEndedProcesses(parent, privateGenericsPrefix);
  const fs::path directory = platform::createUniqueDirectory(
      parent, std::string(privateGenericsPrefix) + std::to_string(platform::processId()) + "-", error);
  if (error) throw std::runtime_error("Unable to create the session's generics directory: " + error.message());
  const fs::path canonical = fs::canonical(directory, error);
  return error ? directory : canonical;
}

void removePrivateGenericsDirectory(std::filesystem::path &directory) {
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  directory.clear();
}

// The classes a file's text declares, nested ones included, when they are
// all it declares: the session can then forget everything it knows from the
// file. Nothing when the text declares more (functions, module variables,
// statements) or does not parse.
std::optional<NameSet> classesDeclaredAlone(const std::string &path, const std::shared_ptr<const std::string> &text) {
  try {
    TreeGenerator parser(path, makeTokenizerFromText(text, path));
    parser.generateTree();
    const auto root = std::dynamic_pointer_cast<FileNode>(parser.root);
    if (!root) return std::nullopt;
    for (const std::shared_ptr<AbstractNode> &child : root->children)
      if (!std::dynamic_pointer_cast<ClassNode>(child)) return std::nullopt;
    std::vector<std::shared_ptr<ClassNode>> classes;
    collectClassNodes(root->children, classes);
    NameSet names;
    for (const std::shared_ptr<ClassNode> &classNode : classes) names.insert(qualifiedClassName(*classNode));
    return names;
  } catch (...) {
    return std::nullopt;
  }
}

// Files that changed on disk since the session read them (an editor saved a
// class beside the session, a checkout restored one) are read again by the
// next chunk: their texts are dropped, and the classes they declared leave
// the session's scope, so the class loader declares them from the new text.
// A file that kept its time and size is told by the hash of its bytes, the
// hash cached objects record of their sources. A file stays as the session
// knows it when the JIT already holds its code (that code cannot be
// replaced, and the declarations must go on describing it) or when it
// declares more than classes (what else it declared cannot be taken back).
// The standard library and the caches' own sources change only through this
// process; texts in memory have no file.
void forgetSourcesChangedOnDisk(llvm::orc::LLJIT *jit, Context &scope) {
  SourceManager &sources = SourceManager::instance();
  const std::vector<std::string> changed = sources.keysChangedOnDisk(
      [](const std::string &key) {
        return isCacheStableSource(std::string_view(key)) || findInMemorySource(key) != nullptr;
      },
      [](const std::string &key, const SourceContents &) {
        std::string bytes;
        if (!platform::readFileBytes(key, bytes)) return true;
        return sourceContentHash(bytes) != cachedSourceContentHash(key);
      });
  NameSet declared;
  bool reread = false;
  for (const std::string &key : changed) {
    if (isObjectLoadedInSession(jit, cachedObjectPathFor(key))) continue;
    const std::shared_ptr<SourceManager::Entry> entry = sources.findOrCreateEntry(key);
    const auto contents = entry ? entry->contentsSnapshot.load() : nullptr;
    if (contents && contents->contents) {
      const std::optional<NameSet> classes =
          classesDeclaredAlone(key, std::make_shared<const std::string>(contents->contents->text));
      if (!classes) continue;
      declared.insert(classes->begin(), classes->end());
    }
    sources.invalidateEntry(key);
    reread = true;
  }
  if (!reread) return;
  scope.forgetTypes(declared);
  ClassLoader::resetResolutionCaches();
}

} // namespace

ReplEngine::ReplEngine() : ReplEngine(productChunkModuleWriter()) {}

ReplEngine::ReplEngine(std::shared_ptr<ChunkModuleWriter> writer) {
  auto session = std::make_unique<Session>();
  session->writer = std::move(writer);
  // A current cache, the session's own generics directory, and none of this
  // thread's cached lookups.
  ensureCompilerCacheAbi();
  session->privateGenericsDirectory = createPrivateGenericsDirectory();
  if (!settings().setPrivateGenericsDirectory(session->privateGenericsDirectory.string())) {
    removePrivateGenericsDirectory(session->privateGenericsDirectory);
  }
  ClassLoader::resetAllThreadCaches();
  resetGenericMethodCaches();
  session->unitName = "<REPL-" + std::to_string(replUnitCounter.fetch_add(1)) + ">.zv";
  // The JIT for this host.
  initializeNativeTargetOnce();
  auto machine = llvm::orc::JITTargetMachineBuilder::detectHost();
  if (!machine) throw std::runtime_error("Failed to detect the REPL JIT target: " + llvmErrorText(machine.takeError()));
  machine->getOptions().TrapUnreachable = true;
  llvm::orc::LLJITBuilder builder;
  builder.setJITTargetMachineBuilder(std::move(*machine));
  auto jit = builder.create();
  if (!jit) throw std::runtime_error("Failed to create LLVM JIT: " + llvmErrorText(jit.takeError()));
  // The host runtime symbols, then every other name of the process.
  defineReplHostSymbols(jit->get());
  const char prefix = (*jit)->getDataLayout().getGlobalPrefix();
  auto generator = llvm::orc::DynamicLibrarySearchGenerator::GetForCurrentProcess(prefix);
  if (!generator) {
    throw std::runtime_error("Failed to create symbol generator: " + llvmErrorText(generator.takeError()));
  }
  (*jit)->getMainJITDylib().addGenerator(std::move(*generator));
  session->jit = std::move(*jit);
  session->initialized = true;
  session->sessionContext = std::make_shared<Context>(nullptr);
  session_ = std::move(session);
}

ReplEngine::~ReplEngine() {
  if (!session_) return;
  // Nothing may escape here.
  try {
    if (session_->jit) shutdownReplJit(session_->jit.get());
    for (const std::string &chunk : session_->chunkNames) removeInMemorySource(chunk);
    removeInMemorySource(session_->unitName);
  } catch (...) {
    std::terminate();
  }
  // The Contexts before the JIT whose code they describe; the names kept
  // from the JIT's string pool before the pool itself.
  session_->sessionContext.reset();
  session_->abandonedDefinitions.clear();
  session_->jit.reset();
  if (!session_->privateGenericsDirectory.empty()) {
    settings().setPrivateGenericsDirectory({});
    removePrivateGenericsDirectory(session_->privateGenericsDirectory);
  }
}

void ReplEngine::setChunkTextObserver(std::function<void(const std::string &, const std::string &)> observer) {
  session_->chunkTextObserver = std::move(observer);
}

const std::string &ReplEngine::unitName() const { return session_->unitName; }
const std::vector<std::string> &ReplEngine::chunkNames() const { return session_->chunkNames; }
const std::string &ReplEngine::sessionSource() const { return session_->sessionSource; }

bool ReplEngine::executeLines(const std::vector<std::string> &lines, bool echo) {
  Session &session = *session_;
  if (!session.initialized) throw std::runtime_error("REPL engine not initialized");
  if (lines.empty()) return true;
  forgetSourcesChangedOnDisk(session.jit.get(), *session.sessionContext);
  // A type declared again: nothing has changed yet.
  const std::unordered_set<std::string> chunkTypeNames =
      checkReplTypeDeclarations(lines, session.tables, session.unitName);
  SpecializationCacheGuard specializationGuard;
  ChunkTypesGuard typesGuard(session.sessionContext, chunkTypeNames);
  ChunkFunctionsGuard functionsGuard(session.sessionContext, newFunctionNames(lines, *session.sessionContext));
  // The unit's in-memory text is the session's plus the chunk.
  std::string chunkText;
  for (const std::string &line : lines) chunkText += line + "\n";
  const auto sharedChunkText = std::make_shared<const std::string>(chunkText);
  std::string newSource = session.sessionSource;
  if (!newSource.empty() && newSource.back() != '\n') newSource += "\n";
  newSource += chunkText;
  registerInMemorySourceText(session.unitName, newSource);
  InMemorySourceRestoreGuard unitGuard(session.unitName, session.sessionSource, !session.chunkNames.empty());
  // Only the chunk is tokenised: error lines count from its first line.
  currentStringConstantPool().clear();
  TokenizerPtr tokenizer = makeTokenizerFromText(sharedChunkText, session.unitName);
  LoadingSessionGuard parseGuard;
  auto chunkContext = std::make_shared<Context>(session.sessionContext);
  chunkContext->setCurrentClassName("");
  for (const auto &[name, type] : session.tables.variableTypes) chunkContext->setVariableType(name, type);
  TreeGenerator parser(session.unitName, tokenizer, chunkContext, false);
  parser.generateTree();
  const auto root = std::dynamic_pointer_cast<FileNode>(parser.root);
  if (!root) throw std::runtime_error("REPL root node is not a FileNode");
  // A function the session already has.
  checkReplFunctionRedefinitions(*root, session.sessionContext, session.tables, *tokenizer);
  endCompilePhase("repl-parse");
  const std::shared_ptr<Context> fileContext = root->context ? root->context : chunkContext;
  // Only a one-line chunk of one expression is echoed.
  std::string resultType;
  if (echo && lines.size() == 1 && root->children.size() == 1) {
    if (const auto expression = std::dynamic_pointer_cast<ExpressionNode>(root->children.front())) {
      resultType = inferExpressionType(expression);
    } else {
      echo = false;
    }
  }
  std::set<std::string> knownVariables;
  for (const auto &entry : session.tables.variableTypes) knownVariables.insert(entry.first);
  zir::Module module;
  const std::string chunkName = "repl_chunk_" + std::to_string(replChunkCounter.fetch_add(1));
  registerInMemorySourceText(chunkName, newSource);
  InMemorySourceGuard chunkGuard(chunkName);
  std::string irText;
  {
    LoadingSessionGuard irGuard;
    {
      zir::ModuleOutputStream stream(module);
      session.writer->writeChunkModule(*root, stream, chunkName, knownVariables, session.tables.genericFunctionNames,
                                       session.tables.genericMethodNames, echo, resultType);
      stream.finish();
    }
    endCompilePhase("repl-il-build");
    irText = finishModuleText(module);
    endCompilePhase("repl-il-prepare");
    irGuard.finish();
  }
  // What the JIT must load before the chunk.
  const std::vector<std::string> dependencies = distinctDependencies(collectJitDependencies(irText, fileContext).dependencies);
  parseGuard.finish();
  endCompilePhase("repl-jit-deps");
  if (session.chunkTextObserver) session.chunkTextObserver(chunkName, irText);
  auto llvmContext = std::make_unique<llvm::LLVMContext>();
  std::unique_ptr<llvm::Module> llvmModule = parseGeneratedIr(irText, *llvmContext);
  bridgeNativeBoolAbi(*llvmModule);
  endCompilePhase("repl-llvm-parse");
  // The dependency objects, then their registrations.
  llvm::orc::LLJIT *jit = session.jit.get();
  std::vector<std::string> registrationPaths;
  compileAndLoadDependencies(
      session.unitName, dependencies, [jit](const std::string &path) { return isObjectLoadedInSession(jit, path); },
      [jit](const std::string &path) { return addObjectToMainDylib(*jit, path); },
      [jit, &registrationPaths](const std::string &path) {
        recordLoadedObject(jit, path);
        registrationPaths.push_back(path);
      },
      fileContext, DependencyLoadMode::Interactive, {});
  runObjectRegistrationFunctions(*jit, registrationPaths, nullptr);
  endCompilePhase("repl-load");
  const llvm::orc::SymbolNameSet chunkDefinitions = strongChunkDefinitions(*jit, *llvmModule);
  releaseAbandonedDefinitions(*jit, session.abandonedDefinitions, chunkDefinitions);
  if (llvm::Error error = jit->addIRModule(llvm::orc::ThreadSafeModule(std::move(llvmModule), std::move(llvmContext)))) {
    throw std::runtime_error("Failed to add module: " + llvmErrorText(std::move(error)));
  }
  auto entry = jit->lookup(chunkName);
  if (!entry) {
    llvm::consumeError(entry.takeError());
    throw std::runtime_error("Entry point not found: " + chunkName);
  }
  if (entry->getValue() == 0) throw std::runtime_error("Invalid entry point address: " + chunkName);
  endCompilePhase("repl-jit-link");
  // The chunk runs with this JIT active and as the thread's root scope.
  {
    const JitRootScopeGuard rootScope(jit);
    const ActiveJitScope active(jit, &jit->getMainJITDylib(), nullptr);
    // What eval compiles from the chunk's code sees the session's classes.
    const InteractiveEvalScopeGuard evalScope(fileContext);
    entry->toPtr<void *(*)()>()();
    // What an error left of a print goes out before the error's report.
    ::zolv::runtime::flushPendingPrint();
    std::fflush(stdout);
    std::cout.flush();
    // A runtime error: reported, and the chunk rolls back.
    endCompilePhase("repl-run");
    const PendingRuntimeError pending = takePendingRuntimeError();
    if (!pending.typeName.empty() && pending.typeName != "None") {
      std::cout << "\033[31m" << printReplError(pending.typeName, pending.message, pending.stackTrace) << "\033[0m";
      std::cout.flush();
      session.abandonedDefinitions.insert(chunkDefinitions.begin(), chunkDefinitions.end());
      return false;
    }
  }
  // Commit.
  commitReplDeclarations(session.tables, session.sessionContext, fileContext, *root, chunkName, chunkTypeNames);
  session.sessionSource = newSource;
  unitGuard.committed = true;
  session.chunkNames.push_back(chunkName);
  chunkGuard.committed = true;
  specializationGuard.committed = true;
  typesGuard.committed = true;
  functionsGuard.committed = true;
  return true;
}

} // namespace zolv::compiler
