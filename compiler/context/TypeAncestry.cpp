// The type-and-ancestor list of a type, cached per file: the type followed by
// every supertype registered for it, interfaces before the superclass, each
// once; and the registered superclass of a type. Both read only what is
// registered at the root; they do not load classes.
#include "compiler/context/Context.h"

#include <deque>

namespace zolv::compiler {

namespace {

// The entry of a type in a root table: the name exactly, its package-qualified
// base, else (for a simple name) the first key in key order with that simple
// name, found through the table's simple-name index.
template <class Value>
const Value *findTypeEntry(const Context &context, const OrderedNameMap<Value> &table, const TypeNameIndex &index,
                           const std::string &name) {
  if (auto exact = table.find(name); exact != table.end()) return &exact->second;
  const std::string base = Context::qualifiedBaseTypeName(&context, name);
  if (!base.empty() && base != name)
    if (auto qualified = table.find(base); qualified != table.end()) return &qualified->second;
  if (name.empty() || name.find('.') != std::string::npos) return nullptr;
  const TypeNameIndex::KeySet *keys = index.keysUnder(name);
  if (keys == nullptr || keys->empty()) return nullptr;
  auto first = table.find(*keys->begin());
  return first != table.end() ? &first->second : nullptr;
}

} // namespace

std::string Context::registeredSuperclassOf(const std::string &typeName) const {
  const Context &r = root();
  const std::string *superclass = findTypeEntry(r, r.superclassTable_, r.superclassSimpleNameIndex_, typeName);
  return superclass != nullptr ? *superclass : std::string();
}

StringList Context::typeAndAncestors(const std::string &typeName) const {
  validateQueryCaches(this);
  if (auto cached = queryCacheScope().typeAndAncestorsCache_.find(typeName);
      cached != queryCacheScope().typeAndAncestorsCache_.end())
    return cached->second;
  StringList ancestors;
  collectTypeAndAncestors(typeName, ancestors);
  queryCacheScope().typeAndAncestorsCache_.emplace(typeName, ancestors);
  return ancestors;
}

void Context::collectTypeAndAncestors(const std::string &typeName, StringList &out) const {
  out.clear();
  if (typeName.empty()) return;
  const Context &r = root();
  pushBackUnique(out, typeName);
  std::deque<std::string> pending{typeName};
  while (!pending.empty()) {
    const std::string current = std::move(pending.front());
    pending.pop_front();
    auto visit = [&](const std::string &supertype) {
      const std::size_t before = out.size();
      pushBackUnique(out, supertype);
      if (out.size() != before) pending.push_back(supertype);
    };
    if (const StringList *interfaces =
            findTypeEntry(r, r.interfaceListTable_, r.interfaceListSimpleNameIndex_, current))
      for (const std::string &interfaceName : *interfaces) visit(interfaceName);
    if (const std::string *superclass = findTypeEntry(r, r.superclassTable_, r.superclassSimpleNameIndex_, current))
      visit(*superclass);
  }
}

} // namespace zolv::compiler
