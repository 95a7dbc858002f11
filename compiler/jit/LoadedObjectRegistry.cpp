#include "compiler/jit/LoadedObjectRegistry.h"

#include <map>
#include <mutex>
#include <unordered_set>

namespace zolv::compiler {
namespace loaded_object_registry_detail {

struct LoadedObjectRegistry {
  std::mutex mutex;
  std::map<const llvm::orc::LLJIT *, std::unordered_set<std::string>> sessions;
};

LoadedObjectRegistry &loadedObjectRegistry() {
  static LoadedObjectRegistry registry;
  return registry;
}

} // namespace loaded_object_registry_detail

void recordLoadedObject(llvm::orc::LLJIT *session, const std::string &objectPath) {
  if (session == nullptr || objectPath.empty()) return;
  auto &registry = loaded_object_registry_detail::loadedObjectRegistry();
  const std::lock_guard lock(registry.mutex);
  registry.sessions[session].insert(objectPath);
}

bool isObjectLoadedInSession(llvm::orc::LLJIT *session, const std::string &objectPath) {
  if (session == nullptr || objectPath.empty()) return false;
  auto &registry = loaded_object_registry_detail::loadedObjectRegistry();
  const std::lock_guard lock(registry.mutex);
  const auto found = registry.sessions.find(session);
  return found != registry.sessions.end() && found->second.contains(objectPath);
}

void eraseLoadedObjectsOf(llvm::orc::LLJIT *session) {
  auto &registry = loaded_object_registry_detail::loadedObjectRegistry();
  const std::lock_guard lock(registry.mutex);
  registry.sessions.erase(session);
}

} // namespace zolv::compiler
