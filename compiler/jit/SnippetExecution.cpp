// Compiler::executeSnippetInActiveJit: a snippet of source text compiled as a
// chunk module into a library of its own in the active session, linked to the
// running unit's (or the calling snippet's) library and the main library, and
// its entry run on the calling thread.
#include "compiler/jit/Compiler.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/codegen/ir/DeclaredTypeNames.h"
#include "compiler/codegen/ir/JitDependencyScan.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/ChunkModule.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/jit/DependencyLoading.h"
#include "compiler/jit/JitRuntimeUnitState.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/LoadedObjectRegistry.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/jit/RegistrationFunctions.h"
#include "compiler/jit/ScriptFailure.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"

#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/ThreadSafeModule.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <set>
#include <stdexcept>

namespace zolv::compiler {

namespace snippet_detail {

// Removes the snippet's tracker unless the module was handed to the session.
struct SnippetModuleGuard {
  llvm::orc::ResourceTrackerSP tracker;
  bool keep = false;
  SnippetModuleGuard() = default;
  SnippetModuleGuard(const SnippetModuleGuard &) = delete;
  SnippetModuleGuard &operator=(const SnippetModuleGuard &) = delete;
  ~SnippetModuleGuard() {
    if (tracker && !keep) {
      if (llvm::Error error = tracker->remove())
        std::cerr << "[snippet-cleanup] Failed to remove snippet module: " << llvm::toString(std::move(error)) << "\n";
    }
    tracker.reset();
  }
};

// Ends a class-loader loading session unless the caller ended it.
struct LoadingSessionGuard {
  std::int64_t id;
  bool ended = false;
  ~LoadingSessionGuard() {
    if (!ended) {
      try {
        ClassLoader::endLoadingSession(id);
      } catch (...) {
      }
    }
  }
  std::vector<std::string> end() {
    ended = true;
    return ClassLoader::endLoadingSession(id);
  }
};

} // namespace snippet_detail

void *Compiler::executeSnippetInActiveJit(const std::string &sourceName, const std::string &text,
                                          std::shared_ptr<Context> context) {
  llvm::orc::LLJIT *session = activeJitSession.load();
  if (session == nullptr) throw std::runtime_error("No active JIT session available");
  initializeNativeTargetOnce();
  currentStringConstantPool().clear();
  registerInMemorySourceText(sourceName, text);
  TokenizerPtr tokenizer = makeTokenizerFromText(std::make_shared<const std::string>(text), sourceName);
  // The caller's Context is never changed: the snippet works on a copy.
  std::shared_ptr<Context> base;
  if (context) context->snapshotInto(base);
  else base = std::make_shared<Context>(nullptr);
  auto snippetContext = std::make_shared<Context>(base);
  snippetContext->setSourcePath(sourceName);
  // The caller's variables, unless the snippet declares a type of that name.
  const std::unordered_set<std::string> declaredTypeNames =
      collectDeclaredTypeNames(text, snippetContext->packageName());
  OrderedNameMap<std::string> visible;
  base->collectVisibleVariables(visible);
  std::set<std::string> parameterNames;
  for (const auto &[name, type] : visible) {
    if (declaredTypeNames.contains(name)) continue;
    snippetContext->declareParameter(name, type);
    parameterNames.insert(name);
  }
  snippetContext->setCurrentMemberName("Object");
  TreeGenerator parser(sourceName, tokenizer, snippetContext, false);
  parser.generateTree();
  const auto root = std::dynamic_pointer_cast<FileNode>(parser.root);
  if (!root) throw std::runtime_error("Snippet root node is not a FileNode");
  // The number is used even when a later step fails.
  const std::uint64_t number = nextJitSnippetIndex(*session);
  const std::string unitName = "active_eval_chunk_" + std::to_string(number);
  // The module's text; the loading session collects the sources it needs.
  std::string irText;
  std::vector<std::string> dependencies;
  {
    zir::Module module;
    snippet_detail::LoadingSessionGuard loading{ClassLoader::beginLoadingSession()};
    {
      zir::ModuleOutputStream stream(module);
      generateChunkModuleIR(*root, stream, unitName, {}, parameterNames, {}, {}, false, "", true);
      stream.finish();
    }
    irText = finishModuleText(module);
    dependencies = loading.end();
  }
  // Type dependencies the text names; a source declaring (or instancing)
  // a type the snippet declares anew is left out.
  for (std::string &dependency : collectTypeDependencies(irText, snippetContext))
    if (std::find(dependencies.begin(), dependencies.end(), dependency) == dependencies.end())
      dependencies.push_back(std::move(dependency));
  if (!declaredTypeNames.empty()) {
    std::erase_if(dependencies, [&](const std::string &dependency) {
      return sourceDeclaresAnyTypeName(dependency, declaredTypeNames);
    });
  }
  // The interactive loop's units and chunks have no file: what they declare
  // is in the JIT already.
  std::erase_if(dependencies,
                [](const std::string &dependency) { return isReplUnitPath(dependency) || isReplChunkPath(dependency); });
  auto llvmContext = std::make_unique<llvm::LLVMContext>();
  std::unique_ptr<llvm::Module> llvmModule = parseGeneratedIr(irText, *llvmContext);
  bridgeNativeBoolAbi(*llvmModule);
  const std::vector<std::string> loaded = compileAndLoadDependencies(
      sourceName, dependencies, [session](const std::string &object) { return isObjectLoadedInSession(session, object); },
      [session](const std::string &object) { return addObjectToMainDylib(*session, object); },
      [session](const std::string &object) { recordLoadedObject(session, object); }, snippetContext,
      DependencyLoadMode::Transitive, {});
  runObjectRegistrationFunctions(*session, loaded, nullptr);
  // The snippet's own library sees the calling code's and the main one.
  auto created = session->createJITDylib(unitName + "_jd");
  if (!created) throw std::runtime_error("Failed to create snippet JITDylib: " + llvm::toString(created.takeError()));
  llvm::orc::JITDylib &snippetDylib = *created;
  recordJitSnippetDylib(*session, snippetDylib);
  snippet_detail::SnippetModuleGuard guard;
  guard.tracker = snippetDylib.createResourceTracker();
  llvm::orc::JITDylib *calling = currentActiveDylib();
  if (calling != nullptr) snippetDylib.addToLinkOrder(*calling, llvm::orc::JITDylibLookupFlags::MatchAllSymbols);
  if (calling != &session->getMainJITDylib())
    snippetDylib.addToLinkOrder(session->getMainJITDylib(), llvm::orc::JITDylibLookupFlags::MatchAllSymbols);
  if (llvm::Error error = session->addIRModule(
          guard.tracker, llvm::orc::ThreadSafeModule(std::move(llvmModule), std::move(llvmContext))))
    throw std::runtime_error("Failed to add module: " + llvm::toString(std::move(error)));
  recordJitResourceTracker(*session, guard.tracker);
  guard.keep = true;
  auto address = session->lookup(snippetDylib, unitName);
  if (!address) {
    llvm::consumeError(address.takeError());
    throw std::runtime_error("Entry point not found: " + unitName);
  }
  if (address->getValue() == 0) throw std::runtime_error("Invalid entry point address: " + unitName);
  // The snippet's library is this thread's only; the session, the
  // process-wide library and the Context are back on every exit.
  void *result = nullptr;
  {
    ActiveJitScope active(session, activeDylib.load(), snippetContext);
    const ThreadActiveDylibScope own(&snippetDylib);
    result = address->toPtr<void *(*)()>()();
    if (std::strcmp(Zolv_lastErrorTypeName(), "None") != 0) throw makeScriptFailureException("Script execution failed");
    if (result != nullptr && std::strcmp(Zolv_objectTypeName(result), "String") == 0)
      result = Zolv_stringDuplicate(static_cast<const char *>(result));
    active.restoreGlobals();
  }
  return result;
}

} // namespace zolv::compiler
