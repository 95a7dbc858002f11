/*
 * Keeps, for each JIT session, a record of the object files loaded into it, and decides from that
 * record whether a file still has to be loaded. A path is first turned into a key; recording
 * stores the file's current snapshot under that key, and the load check compares the stored
 * snapshot with the present one. Adding an object to the main library and recording it are
 * separate steps: the add leaves no record, so a caller that skips recordLoadedObject will find
 * the object reported as not loaded.
 */
#include "compiler/jit/LoadedObjectRegistry.h"

#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/SymbolFamilies.h"
#include "compiler/jit/symbols/HostSymbolsJit.h"
#include "compiler/sources/SourceManager.h"

#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/Support/MemoryBuffer.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace zolv::compiler {
namespace loaded_object_registry_detail {

using InspectionPointer = std::shared_ptr<const ObjectArtifactStore::InspectionData>;

struct LoadedObjectEntry {
  std::string path;
  // Holding the reference keeps the buffer alive, so no later version can reuse its address and
  // pass the pointer comparison as unchanged.
  std::shared_ptr<llvm::MemoryBuffer> snapshot; // identity = content version
  InspectionPointer inspection;                 // generic-method objects only
  // Names defined by snapshots this entry held before the current one. The set only grows, because
  // replacing a record does not unload code already in the JIT.
  std::unordered_set<std::string> earlierDefinitions;
  bool genericMethodObject = false;
};

// Process-wide; the mutex guards the whole map and is held only for lookups,
// copies and updates of entries, never while files are read.
struct LoadedObjectRegistry {
  std::mutex mutex;
  // Keyed by the session's address, which is never dereferenced here.
  std::map<const llvm::orc::LLJIT *, std::unordered_map<std::string, LoadedObjectEntry>> sessions;
};

LoadedObjectRegistry &loadedObjectRegistry() {
  static LoadedObjectRegistry registry;
  return registry;
}

} // namespace loaded_object_registry_detail

namespace lord = loaded_object_registry_detail;

// Each thread has its own text, so a failure must be read on the thread that called
// addObjectToMainDylib, before its next call there overwrites or clears it.
std::string &lastObjectLoadError() {
  thread_local std::string text;
  return text;
}

// Different spellings of one path must give one key, or the same object would count as two.
// Without a canonical path the key is normalised by text alone: "a/./b/../c.o" becomes "a/c.o".
std::string objectRegistryKey(const std::string &objectPath) {
  if (objectPath.empty()) return {};
  std::string key = SourceManager::instance().canonicalPath(objectPath);
  if (key.empty()) key = std::filesystem::path(objectPath).lexically_normal().string();
  return key;
}

void recordLoadedObject(llvm::orc::LLJIT *session, const std::string &objectPath) {
  if (session == nullptr) return;
  const std::string key = objectRegistryKey(objectPath);
  if (key.empty()) return;
  std::shared_ptr<llvm::MemoryBuffer> snapshot = ObjectArtifactStore::objectBytes(objectPath);
  const bool genericMethodObject = isGenericMethodObjectPath(objectPath);
  lord::InspectionPointer inspection = genericMethodObject ? ObjectArtifactStore::inspect(objectPath) : nullptr;
  lord::LoadedObjectRegistry &registry = lord::loadedObjectRegistry();
  const std::lock_guard lock(registry.mutex);
  lord::LoadedObjectEntry &entry = registry.sessions[session][key];
  if (entry.snapshot == snapshot) return;
  // The old definitions are saved before the inspection is replaced below; afterwards nothing else
  // in the entry would name them.
  if (entry.inspection) {
    entry.earlierDefinitions.insert(entry.inspection->definedSymbols.begin(), entry.inspection->definedSymbols.end());
  }
  entry.path = objectPath;
  entry.snapshot = std::move(snapshot);
  entry.inspection = std::move(inspection);
  entry.genericMethodObject = genericMethodObject;
}

// True means nothing needs loading. For a generic-method object recorded with symbols {a, b}, a
// file now defining {a} gives true; one defining {a, b, c} gives false when c is duplicable and
// throws when it is not.
bool isObjectLoadedInSession(llvm::orc::LLJIT *session, const std::string &objectPath) {
  if (session == nullptr) return false;
  const std::string key = objectRegistryKey(objectPath);
  if (key.empty()) return false;
  const std::shared_ptr<llvm::MemoryBuffer> current = ObjectArtifactStore::objectBytes(objectPath);
  std::unordered_set<std::string> earlierDefinitions;
  lord::InspectionPointer recorded;
  bool genericMethodObject = false;
  {
    lord::LoadedObjectRegistry &registry = lord::loadedObjectRegistry();
    const std::lock_guard lock(registry.mutex);
    const auto found = registry.sessions.find(session);
    if (found == registry.sessions.end()) return false;
    const auto entry = found->second.find(key);
    if (entry == found->second.end()) return false;
    if (entry->second.snapshot == current) return true;
    earlierDefinitions = entry->second.earlierDefinitions;
    recorded = entry->second.inspection;
    genericMethodObject = entry->second.genericMethodObject;
  }
  // An ordinary object is never loaded twice, even when its file changed.
  if (!current || !genericMethodObject) return true;
  const lord::InspectionPointer now = ObjectArtifactStore::inspect(objectPath);
  if (!now) return true;
  const std::unordered_set<std::string> duplicable(now->duplicableSymbols.begin(), now->duplicableSymbols.end());
  bool newDuplicable = false;
  for (const std::string &symbol : now->definedSymbols) {
    // Without a recorded inspection, only earlierDefinitions can excuse a symbol from the
    // duplicable test.
    if (recorded && std::find(recorded->definedSymbols.begin(), recorded->definedSymbols.end(), symbol) !=
                        recorded->definedSymbols.end()) {
      continue;
    }
    if (earlierDefinitions.contains(symbol)) continue;
    if (!duplicable.contains(symbol)) {
      throw std::runtime_error("Loaded object changed by adding a strong definition: " + objectPath + " (" + symbol +
                               ")");
    }
    newDuplicable = true;
  }
  return !newDuplicable;
}

bool addObjectToMainDylib(llvm::orc::LLJIT &session, const std::string &objectPath) {
  std::unique_ptr<llvm::MemoryBuffer> buffer = ObjectArtifactStore::createJitObjectBuffer(objectPath);
  if (!buffer) {
    lastObjectLoadError() = "unable to read object file";
    return false;
  }
  if (llvm::Error error = addObjectFileToJitDylib(session, session.getMainJITDylib(), std::move(buffer))) {
    lastObjectLoadError() = llvm::toString(std::move(error));
    return false;
  }
  lastObjectLoadError().clear();
  return true;
}

// The result also holds names from replaced snapshots. Entries without an inspection are inspected
// during this call, so they contribute what their path yields now.
std::unordered_set<std::string> collectLoadedDefinitions(llvm::orc::LLJIT *session) {
  std::unordered_set<std::string> definitions;
  if (session == nullptr) return definitions;
  std::vector<std::string> uninspected;
  {
    lord::LoadedObjectRegistry &registry = lord::loadedObjectRegistry();
    const std::lock_guard lock(registry.mutex);
    const auto found = registry.sessions.find(session);
    if (found == registry.sessions.end()) return definitions;
    for (const auto &[key, entry] : found->second) {
      definitions.insert(entry.earlierDefinitions.begin(), entry.earlierDefinitions.end());
      if (entry.inspection) definitions.insert(entry.inspection->definedSymbols.begin(), entry.inspection->definedSymbols.end());
      else if (!entry.path.empty()) uninspected.push_back(entry.path);
    }
  }
  // Objects are read outside the registry's lock.
  for (const std::string &path : uninspected)
    if (const lord::InspectionPointer inspection = ObjectArtifactStore::inspect(path))
      definitions.insert(inspection->definedSymbols.begin(), inspection->definedSymbols.end());
  return definitions;
}

// Must run before the address can belong to another LLJIT, which would otherwise inherit these
// records. An unknown session is a no-op.
void eraseLoadedObjectsOf(llvm::orc::LLJIT *session) {
  lord::LoadedObjectRegistry &registry = lord::loadedObjectRegistry();
  const std::lock_guard lock(registry.mutex);
  registry.sessions.erase(session);
}

} // namespace zolv::compiler
