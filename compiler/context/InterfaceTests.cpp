// Yes/no questions about a class as a whole: interface implementation,
// abstract and annotation types, declared constructors.
#include "compiler/context/Context.h"
#include "compiler/context/TypeRelationSupport.h"

#include <unordered_set>

namespace zolv::compiler {

namespace {

// The walk of implementsInterface over interfaces, then the superclass.
bool interfaceWalk(const Context &context, const std::string &name, const std::string &interfaceName,
                   std::unordered_set<std::string> &visited) {
  // 1-2. Empty or seen before.
  if (name.empty() || !visited.insert(name).second) return false;
  // The interface implements itself.
  if (typerelations::sameClassName(context, name, interfaceName) && context.isInterface(name)) return true;
  // Its interfaces, each with its own interfaces.
  for (const std::string &implemented : context.interfacesOf(name)) {
    const std::string qualified = Context::qualifySupertypeReference(&context, name, implemented);
    if (typerelations::sameClassName(context, qualified, interfaceName)) return true;
    if (interfaceWalk(context, qualified, interfaceName, visited)) return true;
  }
  // The superclass.
  const std::string superclass = context.superClassOf(name);
  if (superclass.empty()) return false;
  return interfaceWalk(context, Context::qualifySupertypeReference(&context, name, superclass), interfaceName,
                       visited);
}

// A root set holds the name as written, qualified, by simple name, or by
// package-qualified simple name.
bool rootSetHolds(const Context &root, const NameSet &set, const std::string &name) {
  auto holds = [&](std::string_view text) { return !text.empty() && set.find(text) != set.end(); };
  if (holds(name) || holds(root.qualifyTypeName(name))) return true;
  const std::string_view simple = simpleTypeNameView(name);
  if (holds(simple)) return true;
  const std::string package = root.packageOfType(name);
  return !package.empty() && holds(package + "." + std::string(simple));
}

} // namespace

bool Context::implementsInterface(const std::string &type, const std::string &interfaceName) const {
  // 1-2. Per-file cache.
  validateQueryCaches(this);
  const std::string key = type + "\n" + interfaceName;
  if (auto cached = queryCacheScope().implementsInterfaceCache_.find(key);
      cached != queryCacheScope().implementsInterfaceCache_.end())
    return cached->second;
  // Nothing to ask.
  if (type.empty() || interfaceName.empty()) return false;
  // 4-5. The walk.
  std::unordered_set<std::string> visited;
  bool answer = interfaceWalk(*this, type, interfaceName, visited);
  // The parent qualifies through its own package and imports.
  if (!answer && parent_) answer = parent_->implementsInterface(type, interfaceName);
  validateQueryCaches(this);
  queryCacheScope().implementsInterfaceCache_[key] = answer;
  return answer;
}

bool Context::isAbstractType(const std::string &type) const {
  const Context &r = root();
  return rootSetHolds(r, r.abstractTypeSet_, type);
}

bool Context::isAnnotationType(const std::string &type) const {
  const Context &r = root();
  return rootSetHolds(r, r.annotationTypeSet_, type);
}

bool Context::hasDeclaredConstructor(const std::string &className) const {
  const auto &table = root().constructorOverloadTable_;
  for (const std::string &lookupName : constructorLookupNames(className)) {
    if (table.find(lookupName) != table.end()) return true;
    const std::string_view simple = simpleTypeNameView(lookupName);
    if (simple.empty()) continue;
    // A key of the same simple name counts only when it is the same class.
    for (const auto &entry : table)
      if (simpleTypeNameView(entry.first) == simple && typerelations::sameClassName(*this, entry.first, lookupName))
        return true;
  }
  return false;
}

} // namespace zolv::compiler
