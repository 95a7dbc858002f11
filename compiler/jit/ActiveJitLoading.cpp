// Growing the running program: a source unit's object, or a plug-in's bundle
// of precompiled objects, loaded into the active session's main library with
// what they need, and their types registered.
#include "compiler/jit/ActiveJitLoading.h"

#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/DependencyLoading.h"
#include "compiler/jit/DependencySources.h"
#include "compiler/jit/JitRuntimeUnitState.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/LoadedObjectRegistry.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/RegistrationFunctions.h"
#include "compiler/jit/SymbolFamilies.h"
#include "compiler/jit/symbols/HostSymbolsJit.h"
#include "compiler/sources/SourceManager.h"

#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/Support/MemoryBuffer.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

namespace zolv::compiler {

namespace active_jit_loading_detail {

llvm::orc::LLJIT &requireActiveSession() {
  llvm::orc::LLJIT *session = activeJitSession.load();
  if (session == nullptr) throw std::runtime_error("No active JIT session available");
  return *session;
}

// Removes a tracker and everything added under it; errors are dropped.
void removeResourceTracker(const llvm::orc::ResourceTrackerSP &tracker) {
  if (!tracker) return;
  llvm::consumeError(tracker->remove());
}

// What one admitted object of a bundle brings.
struct AdmittedObject {
  std::string path;
  std::shared_ptr<const ObjectArtifactStore::InspectionData> inspection;
};

} // namespace active_jit_loading_detail

namespace ajl = active_jit_loading_detail;

void clearLastObjectLoadError() { lastObjectLoadError().clear(); }

std::string normalizeBundleSourceIdentity(const std::string &identity) {
  // Relative: a root directory without a root name (as "/x") counts as
  // relative on the design's platform; here it is refused as absolute.
  const std::filesystem::path path(identity);
  if (identity.empty() || path.has_root_directory() || path.has_root_name())
    throw std::runtime_error("Plugin source identity must be a non-empty relative path: " + identity);
  // Before normalisation, so that a/../b is refused too.
  for (const auto &element : path)
    if (element == "..") throw std::runtime_error("Plugin source identity cannot escape its bundle: " + identity);
  std::string normal = path.lexically_normal().generic_string();
  if (normal.empty() || normal == "." || normal == "./")
    throw std::runtime_error("Invalid plugin source identity: " + identity);
  return normal;
}

bool matchesBundleSourceIdentity(const std::vector<std::string> *identities, const std::string &path) {
  if (identities == nullptr || path.empty()) return false;
  const std::string rendered = std::filesystem::path(path).lexically_normal().generic_string();
  for (const std::string &identity : *identities) {
    if (rendered == identity) return true;
    if (identity.size() < rendered.size() && rendered.ends_with(identity) &&
        rendered[rendered.size() - identity.size() - 1] == '/')
      return true;
  }
  return false;
}

BundleAdmission admitBundleObject(const std::vector<std::string> &definedSymbols,
                                  const std::vector<std::string> &duplicableSymbols,
                                  const std::unordered_set<std::string> &loadedDefinitions,
                                  const std::unordered_set<std::string> &loadedProgramSymbols) {
  const std::unordered_set<std::string> duplicable(duplicableSymbols.begin(), duplicableSymbols.end());
  BundleAdmission result;
  std::size_t programCount = 0;
  std::size_t duplicateProgramCount = 0;
  std::size_t duplicateCount = 0;
  for (const std::string &symbol : definedSymbols) {
    const bool program = classifyZolvSymbol(symbol);
    const bool strong = !duplicable.contains(symbol);
    if (program) ++programCount;
    if (program && strong && loadedProgramSymbols.contains(symbol)) {
      if (result.duplicateSymbol.empty()) result.duplicateSymbol = symbol;
      ++duplicateProgramCount;
    }
    if (strong && loadedDefinitions.contains(symbol)) {
      if (result.duplicateDefinition.empty()) result.duplicateDefinition = symbol;
      ++duplicateCount;
    }
  }
  if (programCount > 0 && duplicateProgramCount == programCount) result.decision = BundleAdmission::Skip;
  else if (programCount == 0 && !definedSymbols.empty() && duplicateCount == definedSymbols.size())
    result.decision = BundleAdmission::Skip;
  else if (duplicateProgramCount > 0) result.decision = BundleAdmission::ProgramOverlap;
  else if (duplicateCount > 0) result.decision = BundleAdmission::MetadataOverlap;
  else result.decision = BundleAdmission::Admit;
  return result;
}

void Compiler::ensureSourceLoadedInActiveJit(const std::string &sourcePath, std::shared_ptr<Context> context) {
  llvm::orc::LLJIT *session = activeJitSession.load();
  if (session == nullptr) return;
  const std::string canonical = SourceManager::instance().canonicalPath(sourcePath);
  if (canonical.empty()) return;
  const std::string objectPath = objectPathForSourcePath(canonical).string();
  if (objectPath.empty()) return;
  if (isObjectLoadedInSession(session, objectPath)) return;
  // Compiled into its cached object, not run.
  if (!hasCurrentCachedObject(canonical)) Compiler(canonical, context, false, false, false);
  // What it needs, first.
  const auto required = requiredSourcesOfObject(objectPath);
  const std::vector<std::string> requirements(required->begin(), required->end());
  std::vector<std::string> loadedDependencies;
  compileAndLoadDependencies(
      canonical, requirements, [session](const std::string &object) { return isObjectLoadedInSession(session, object); },
      [session](const std::string &object) { return addObjectToMainDylib(*session, object); },
      [session, &loadedDependencies](const std::string &object) {
        recordLoadedObject(session, object);
        loadedDependencies.push_back(object);
      },
      context, DependencyLoadMode::Transitive, {});
  runObjectRegistrationFunctions(*session, loadedDependencies, nullptr);
  // The unit itself, registered after its dependencies.
  clearLastObjectLoadError();
  // An object the JIT refuses leaves the cache, so the next load compiles it.
  if (!addObjectToMainDylib(*session, objectPath)) {
    const std::string message = dependencyLoadFailureMessage("Failed to add object file: ", objectPath);
    dropCachedObject(objectPath);
    throw std::runtime_error(message);
  }
  recordLoadedObject(session, objectPath);
  resolveRegistrationFunction(*session, objectPath, nullptr);
}

void Compiler::ensureObjectBundleLoadedInActiveJit(const std::vector<std::string> &objectPaths,
                                                    const std::vector<std::string> &sourceIdentities) {
  llvm::orc::LLJIT &session = ajl::requireActiveSession();
  if (objectPaths.empty() || objectPaths.size() != sourceIdentities.size())
    throw std::runtime_error("Plugin object bundle requires one stable source identity per object");
  std::vector<std::string> identities;
  for (const std::string &identity : sourceIdentities) identities.push_back(normalizeBundleSourceIdentity(identity));
  // Admit the objects; later ones are checked against earlier ones too.
  std::unordered_set<std::string> loadedDefinitions = collectLoadedDefinitions(&session);
  std::unordered_set<std::string> loadedProgramSymbols;
  for (const std::string &symbol : loadedDefinitions)
    if (classifyZolvSymbol(symbol)) loadedProgramSymbols.insert(symbol);
  std::vector<ajl::AdmittedObject> admitted;
  for (const std::string &object : objectPaths) {
    const std::string path = SourceManager::instance().canonicalPath(object);
    if (path.empty()) throw std::runtime_error("Invalid plugin object path: " + object);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error)
      throw std::runtime_error("Plugin object file does not exist: " + path);
    if (isObjectLoadedInSession(&session, path)) continue;
    const auto inspection = ObjectArtifactStore::inspect(path);
    if (!inspection) continue;
    const BundleAdmission admission = admitBundleObject(inspection->definedSymbols, inspection->duplicableSymbols,
                                                        loadedDefinitions, loadedProgramSymbols);
    switch (admission.decision) {
    case BundleAdmission::Skip: continue;
    case BundleAdmission::ProgramOverlap:
      throw std::runtime_error("Plugin object partially overlaps an already loaded compile unit: " + path +
                               " (duplicate symbol " + admission.duplicateSymbol + ")");
    case BundleAdmission::MetadataOverlap:
      throw std::runtime_error("Plugin metadata object partially overlaps an already loaded compile unit: " + path +
                               " (duplicate symbol " + admission.duplicateDefinition + ")");
    case BundleAdmission::Admit: break;
    }
    for (const std::string &symbol : inspection->definedSymbols) {
      loadedDefinitions.insert(symbol);
      if (classifyZolvSymbol(symbol)) loadedProgramSymbols.insert(symbol);
    }
    admitted.push_back({path, inspection});
  }
  if (admitted.empty()) return;
  // What the bundle needs from outside, except what it provides itself.
  std::unordered_set<std::string> admittedDefinitions;
  for (const ajl::AdmittedObject &object : admitted)
    admittedDefinitions.insert(object.inspection->definedSymbols.begin(), object.inspection->definedSymbols.end());
  std::set<std::string> dependencySources;
  for (const ajl::AdmittedObject &object : admitted) {
    for (const std::string &symbol : object.inspection->undefinedSymbols) {
      if (admittedDefinitions.contains(symbol) || loadedProgramSymbols.contains(symbol)) continue;
      const std::string source = sourceFileDefiningSymbol(object.path, symbol);
      if (source.empty()) continue;
      const std::string canonical = SourceManager::instance().canonicalPath(source);
      dependencySources.insert(canonical.empty() ? source : canonical);
    }
  }
  std::vector<std::string> loadedDependencies;
  compileAndLoadDependencies(
      "", std::vector<std::string>(dependencySources.begin(), dependencySources.end()),
      [&session](const std::string &object) { return isObjectLoadedInSession(&session, object); },
      [&session](const std::string &object) { return addObjectToMainDylib(session, object); },
      [&session, &loadedDependencies](const std::string &object) {
        recordLoadedObject(&session, object);
        loadedDependencies.push_back(object);
      },
      nullptr, DependencyLoadMode::Transitive,
      [&identities](const std::string &source) { return matchesBundleSourceIdentity(&identities, source); });
  runObjectRegistrationFunctions(session, loadedDependencies, nullptr);
  // One tracker for the whole bundle: a failure unloads all of it.
  llvm::orc::ResourceTrackerSP tracker = session.getMainJITDylib().createResourceTracker();
  for (const ajl::AdmittedObject &object : admitted) {
    std::unique_ptr<llvm::MemoryBuffer> buffer = ObjectArtifactStore::createJitObjectBuffer(object.path);
    if (!buffer) {
      ajl::removeResourceTracker(tracker);
      throw std::runtime_error("Unable to read plugin object file: " + object.path);
    }
    if (llvm::Error error = addObjectFileUnderTracker(session, *tracker, std::move(buffer))) {
      ajl::removeResourceTracker(tracker);
      throw std::runtime_error("Failed to add plugin object file " + object.path + ": " +
                               llvm::toString(std::move(error)));
    }
  }
  try {
    for (const ajl::AdmittedObject &object : admitted) resolveRegistrationFunction(session, object.path, nullptr);
  } catch (...) {
    ajl::removeResourceTracker(tracker);
    throw;
  }
  // Recorded only once all of it is in.
  for (const ajl::AdmittedObject &object : admitted) recordLoadedObject(&session, object.path);
  recordJitResourceTracker(session, std::move(tracker));
}

} // namespace zolv::compiler
