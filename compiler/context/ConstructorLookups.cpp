// Constructor and overload lookups: the constructor and method overload lists
// of a class under any spelling, and the stable overload index of a
// declaration.
#include "compiler/context/Context.h"

#include <algorithm>

namespace zolv::compiler {

namespace {

const std::vector<ConstructorOverload> &emptyConstructorList() {
  static const std::vector<ConstructorOverload> empty;
  return empty;
}

const StringList &emptyTypeList() {
  static const StringList empty;
  return empty;
}

// The entry of the first lookup name found exactly, else the first key in key
// order whose simple name equals the lookup name's.
template <class Value>
const Value *findUnderLookupNames(const OrderedNameMap<Value> &table, const StringList &lookupNames) {
  for (const std::string &name : lookupNames) {
    if (auto exact = table.find(name); exact != table.end()) return &exact->second;
    const std::string_view simple = simpleTypeNameView(name);
    if (simple.empty()) continue;
    for (const auto &[key, value] : table)
      if (simpleTypeNameView(key) == simple) return &value;
  }
  return nullptr;
}

} // namespace

StringList Context::constructorLookupNames(const std::string &className) const {
  validateQueryCaches(this);
  const Context &owner = queryCacheScope();
  if (auto cached = owner.constructorLookupNamesCache_.find(className);
      cached != owner.constructorLookupNamesCache_.end())
    return cached->second;

  StringList names;
  const bool qualified = className.find('.') != std::string::npos;
  // 1-4. The name, its simple name, its concrete name, its package-qualified name.
  pushBackUnique(names, className);
  pushBackUnique(names, simpleTypeNameView(className));
  pushBackUnique(names, concreteQualifiedName(className));
  if (!qualified) {
    const std::string package = packageOfType(className);
    if (!package.empty()) pushBackUnique(names, package + "." + className);
  }
  const std::string erased = qualifiedBaseTypeName(this, className);
  if (className.size() >= 4 && className.find("__T_") != std::string::npos) {
    // A generated instance: also under its template's package.
    const std::string package = packageOfQualifiedName(erased);
    if (!package.empty() && !qualified) pushBackUnique(names, package + "." + className);
  }
  // The erased name and its simple name.
  pushBackUnique(names, erased);
  pushBackUnique(names, simpleTypeNameView(erased));

  owner.constructorLookupNamesCache_.emplace(className, names);
  return names;
}

const std::vector<ConstructorOverload> &Context::constructorOverloads(const std::string &className) const {
  const auto *found = findUnderLookupNames(root().constructorOverloadTable_, constructorLookupNames(className));
  return found != nullptr ? *found : emptyConstructorList();
}

const StringList &Context::firstConstructorParameterTypes(const std::string &className) const {
  const auto *found = findUnderLookupNames(root().constructorParameterTypeTable_, constructorLookupNames(className));
  return found != nullptr ? *found : emptyTypeList();
}

std::uint64_t Context::constructorOverloadIndex(const std::string &className, const ConstructorOverload &record) const {
  const Context &r = root();
  std::uint64_t smallest = 0;
  for (const std::string &name : r.constructorLookupNames(className)) {
    auto found = r.constructorOverloadTable_.find(name);
    if (found == r.constructorOverloadTable_.end()) continue;
    for (const ConstructorOverload &registered : found->second)
      if (ConstructorOverload::sameSignature(r, registered, record) &&
          (smallest == 0 || registered.overloadIndex < smallest))
        smallest = registered.overloadIndex;
  }
  return smallest != 0 ? smallest : record.overloadIndex;
}

std::uint64_t Context::methodOverloadIndex(const std::string &typeName, const std::string &methodName,
                                           const MethodOverload &record) const {
  const Context &r = root();
  std::uint64_t smallest = 0;
  for (const std::string &ancestor : r.typeAndAncestors(typeName)) {
    auto found = r.methodOverloadTable_.find(ancestor + "." + methodName);
    if (found == r.methodOverloadTable_.end()) continue;
    for (const MethodOverload &registered : found->second)
      if (MethodOverload::sameSignature(r, registered, record) &&
          (smallest == 0 || registered.overloadIndex < smallest))
        smallest = registered.overloadIndex;
  }
  return smallest != 0 ? smallest : record.overloadIndex;
}

std::vector<MethodOverload> Context::methodOverloads(const std::string &typeName, const std::string &methodName) const {
  const Context &r = root();
  StringList owners;
  pushBackUnique(owners, typeName);
  pushBackUnique(owners, r.qualifyTypeName(typeName));
  const std::string simple(simpleTypeNameView(typeName));
  pushBackUnique(owners, simple);
  const std::string erased = qualifiedBaseTypeName(&r, typeName);
  pushBackUnique(owners, erased);
  pushBackUnique(owners, simpleTypeNameView(erased));
  const std::string package = r.packageOfType(typeName);
  if (!package.empty()) pushBackUnique(owners, package + "." + simple);
  for (const std::string &owner : owners)
    if (auto found = r.methodOverloadTable_.find(owner + "." + methodName); found != r.methodOverloadTable_.end())
      return found->second;
  return {};
}

} // namespace zolv::compiler
