// Class facts and the class hierarchy: superclass and interface lists, final,
// interface and subclass tests, generic method presence, member owner names
// and the re-entry keys of the recursive member queries.
#include "compiler/context/ClassFacts.h"

#include "compiler/context/ClassLoaderCalls.h"
#include "compiler/context/Context.h"
#include "compiler/context/ProcessWideCaches.h"
#include "compiler/context/TypeRelationSupport.h"

#include <unordered_set>

namespace zolv::compiler {

namespace {

// trailing "[]" pairs removed, cut at '<', prefixed with its package when simple.
std::string erasedQualifiedName(const Context &context, std::string_view name) {
  std::string erased = stripGenericArguments(withoutArraySuffixes(name));
  if (erased.empty() || erased.find('.') != std::string::npos) return erased;
  const std::string package = context.packageOfType(erased);
  return package.empty() ? erased : package + "." + erased;
}

// The table match of superClassOf and interfacesOf. A key found only by a
// simple name (through the table's simple-name index, in key order) must
// denote the same class as the asked name.
template <class Value>
const Value *matchTypeEntry(const Context &context, const OrderedNameMap<Value> &table, const TypeNameIndex &index,
                            const std::string &name) {
  auto exact = [&](std::string_view key) -> const Value * {
    if (key.empty()) return nullptr;
    auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
  };
  // As asked.
  if (const Value *hit = exact(name)) return hit;
  // The concrete qualified name, then its simple name.
  const std::string concrete = context.concreteQualifiedName(name);
  if (!concrete.empty() && concrete != name) {
    if (const Value *hit = exact(concrete)) return hit;
    if (const Value *hit = exact(simpleTypeNameView(concrete))) return hit;
  }
  // The erased qualified name, then its simple name.
  const std::string erased = erasedQualifiedName(context, name);
  if (!erased.empty() && erased != name) {
    if (const Value *hit = exact(erased)) return hit;
    if (const Value *hit = exact(simpleTypeNameView(erased))) return hit;
  }
  // By simple name.
  if (name.empty()) return nullptr;
  if (name.find('.') != std::string::npos) return exact(simpleTypeNameView(name));
  const TypeNameIndex::KeySet *keys = index.keysUnder(name);
  if (keys == nullptr) return nullptr;
  for (const std::string_view key : *keys)
    if (typerelations::sameClassName(context, key, name)) return exact(key);
  return nullptr;
}

// Found supertype names are made known to the context before they are returned.
void makeKnown(const Context &context, const std::string &name) {
  if (name.empty()) return;
  std::string resolved = classloadercalls::resolve(&context, name);
  typerelations::loadClassQuietly(context, resolved.empty() ? name : resolved);
}

} // namespace

void storeSharedFieldOwner(std::string_view key, std::string_view owner) {
  processFieldOwnerCache().store(key, std::string(owner));
}

std::string Context::reentryGuardKey(const Context *context, std::string_view queryText) {
  std::string key = std::to_string(context != nullptr ? context->queryCacheScope().treeId() : 0);
  key += '|';
  key += queryText;
  return key;
}

const StringList *Context::genericParametersOfClass(const std::string &className) const {
  const auto &table = root().classGenericParameterTable_;
  if (auto exact = table.find(className); exact != table.end()) return &exact->second;
  const std::string qualified = qualifiedBaseTypeName(this, className);
  if (auto found = table.find(qualified); found != table.end()) return &found->second;
  return nullptr;
}

std::string Context::superClassOf(const std::string &type) const {
  // Per-file cache.
  validateQueryCaches(this);
  if (auto cached = queryCacheScope().superclassCache_.find(type); cached != queryCacheScope().superclassCache_.end())
    return cached->second;
  // The root's table (registration fills only the root's).
  const Context &r = root();
  const std::string *found = matchTypeEntry(*this, r.superclassTable_, r.superclassSimpleNameIndex_, type);
  // Load the class and look again.
  if (found == nullptr && !type.empty()) {
    typerelations::loadClassQuietly(*this, type);
    if (auto exact = r.superclassTable_.find(type); exact != r.superclassTable_.end()) found = &exact->second;
  }
  std::string answer = found != nullptr ? *found : std::string();
  makeKnown(*this, answer);
  // Store.
  validateQueryCaches(this);
  queryCacheScope().superclassCache_[type] = answer;
  return answer;
}

StringList Context::interfacesOf(const std::string &type) const {
  validateQueryCaches(this);
  if (auto cached = queryCacheScope().interfacesCache_.find(type); cached != queryCacheScope().interfacesCache_.end())
    return cached->second;
  typerelations::loadClassQuietly(*this, type);
  const Context &r = root();
  StringList answer;
  if (const StringList *found = matchTypeEntry(*this, r.interfaceListTable_, r.interfaceListSimpleNameIndex_, type)) {
    answer = *found;
    for (const std::string &name : answer) makeKnown(*this, name);
  }
  validateQueryCaches(this);
  queryCacheScope().interfacesCache_[type] = answer;
  return answer;
}

bool Context::isFinalClass(const std::string &type) const {
  const Context &r = root();
  const NameSet &finals = r.finalClassSet_;
  auto holds = [&](std::string_view name) { return !name.empty() && finals.find(name) != finals.end(); };
  // 1-4. As written, qualified, by simple name, package-qualified simple name.
  if (holds(type)) return true;
  if (holds(r.qualifyTypeName(type))) return true;
  const std::string_view simple = simpleTypeNameView(type);
  if (holds(simple)) return true;
  const std::string package = r.packageOfType(type);
  return !package.empty() && holds(package + "." + std::string(simple));
}

bool Context::isInterface(const std::string &type) const {
  // Per-file cache.
  validateQueryCaches(this);
  const Context &holder = queryCacheScope();
  if (auto cached = holder.isInterfaceCache_.find(type); cached != holder.isInterfaceCache_.end()) return cached->second;
  const std::string_view base = typerelations::instanceBase(withoutArraySuffixes(type));
  const std::size_t dot = base.rfind('.');
  const std::string_view lastSegment = dot == std::string_view::npos ? base : base.substr(dot + 1);
  bool answer = false;
  // 2-4. Each scope of the chain towards the root.
  for (const Context *scope = this; scope != nullptr && !answer; scope = scope->parent_.get()) {
    const NameSet &interfaces = scope->interfaceNameSet_;
    if (interfaces.empty()) continue;
    if (interfaces.count(type) != 0 || interfaces.count(base) != 0) {
      answer = true;
      break;
    }
    if (lastSegment.empty()) continue;
    // By last segment: the registered interface must be the same class.
    for (const std::string &entry : interfaces) {
      const std::string_view entryBase = typerelations::instanceBase(entry);
      const std::size_t entryDot = entryBase.rfind('.');
      const std::string_view entryLast = entryDot == std::string_view::npos ? entryBase : entryBase.substr(entryDot + 1);
      if (entryLast == lastSegment && typerelations::sameClassName(*this, entryBase, base)) {
        answer = true;
        break;
      }
    }
  }
  holder.isInterfaceCache_[type] = answer;
  return answer;
}

bool Context::isSameOrSubclassOf(const std::string &type, const std::string &ancestor) const {
  std::unordered_set<std::string> visited;
  std::string current = type;
  while (!current.empty()) {
    if (typerelations::sameClassName(*this, current, ancestor)) return true;
    if (!visited.insert(current).second) return false;  // a cycle before validation rejected it
    const std::string superclass = superClassOf(current);
    if (superclass.empty()) return false;
    // The superclass as written is qualified through its subclass's package.
    current = qualifySupertypeReference(this, qualifiedBaseTypeName(this, current), superclass);
  }
  return false;
}

bool Context::hasGenericMethod(const std::string &type, const std::string &methodName) const {
  // A generated instance with a concrete method of the name.
  if (type.size() > 3 && type.find("__T_") != std::string::npos && hasMethod(type, methodName)) return false;
  // 2-3. The type and its ancestors, at every scope of the chain.
  const StringList names = genericMethodOwnerNames(type);
  for (const Context *scope = this; scope != nullptr; scope = scope->parent_.get()) {
    const auto &table = scope->genericMethodDeclarationTable_;
    if (table.empty()) continue;
    for (const std::string &name : names) {
      auto found = table.find(name + "." + methodName);
      if (found != table.end() && !found->second.empty()) return true;
    }
  }
  return false;
}

StringList Context::genericMethodOwnerNames(const std::string &type) const {
  StringList names = typeAndAncestors(type);
  const std::size_t written = names.size();
  for (std::size_t i = 0; i < written; ++i) {
    // A packaged class declares its members under its name without the
    // package: util.Tools under Tools.
    const std::string ancestor = names[i];
    if (ancestor.find('<') != std::string::npos) continue;
    for (std::size_t dot = ancestor.find('.'); dot != std::string::npos; dot = ancestor.find('.', dot + 1)) {
      const std::string declared = ancestor.substr(dot + 1);
      if (packageOfType(declared) == std::string_view(ancestor).substr(0, dot)) {
        pushBackUnique(names, declared);
        break;
      }
    }
  }
  return names;
}

StringList Context::memberOwnerNames(const std::string &type) const {
  validateQueryCaches(this);
  if (auto cached = queryCacheScope().memberLookupNamesCache_.find(type);
      cached != queryCacheScope().memberLookupNamesCache_.end())
    return cached->second;
  StringList names;
  pushBackUnique(names, type);
  pushBackUnique(names, qualifyTypeName(type));
  pushBackUnique(names, concreteQualifiedName(type));
  if (type.find('.') == std::string::npos) {
    const std::string package = packageOfType(type);
    if (!package.empty()) pushBackUnique(names, package + "." + type);
  } else if (type.find('<') == std::string::npos) {
    // A packaged class registers its members under its declared name, the
    // name without the package (a superclass is asked for by its qualified
    // name).
    for (std::size_t dot = type.find('.'); dot != std::string::npos; dot = type.find('.', dot + 1)) {
      const std::string declared = type.substr(dot + 1);
      if (packageOfType(declared) == std::string_view(type).substr(0, dot)) {
        pushBackUnique(names, declared);
        break;
      }
    }
  }
  std::string registered;
  if (classloadercalls::instanceBaseName(type, registered)) pushBackUnique(names, registered);
  const std::string base(typerelations::instanceBase(withoutArraySuffixes(type)));
  pushBackUnique(names, base);
  pushBackUnique(names, qualifiedBaseTypeName(this, base));
  validateQueryCaches(this);
  queryCacheScope().memberLookupNamesCache_.emplace(type, names);
  return names;
}

} // namespace zolv::compiler
