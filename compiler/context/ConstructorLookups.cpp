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

namespace {

// The number of an overload in a type's lineage (0 when the type's own table
// does not hold it). An overload that a supertype declares keeps the
// supertype's number (the smallest when several declare it); one that only
// the type declares is numbered above every number its supertypes' overloads
// of the name written in Zolv can have, so an override declared after a new
// overload never takes that overload's number. (Native overloads keep the
// numbers their runtime symbols are named with and are not counted.)
// Supertypes are asked in turn, up to a depth that no valid hierarchy
// reaches.
std::uint64_t lineageOverloadIndex(const Context &r, const std::string &typeName, const std::string &methodName,
                                   const MethodOverload &record, int depth) {
  const StringList lineage = r.typeAndAncestors(typeName);
  std::uint64_t inherited = 0;
  std::uint64_t above = 0;
  for (std::size_t i = 1; i < lineage.size() && depth < 64; ++i) {
    const std::vector<MethodOverload> overloads = r.methodOverloads(lineage[i], methodName);
    std::uint64_t largest = 0;
    for (const MethodOverload &registered : overloads) {
      if (!registered.isNative) largest = std::max(largest, registered.overloadIndex);
      if (!MethodOverload::sameSignature(r, registered, record)) continue;
      const std::uint64_t number = lineageOverloadIndex(r, lineage[i], methodName, registered, depth + 1);
      if (number != 0 && (inherited == 0 || number < inherited)) inherited = number;
    }
    above += largest;
  }
  if (inherited != 0) return inherited;
  if (lineage.empty()) return 0;
  for (const MethodOverload &registered : r.methodOverloads(lineage.front(), methodName))
    if (MethodOverload::sameSignature(r, registered, record)) return above + registered.overloadIndex;
  return 0;
}

} // namespace

std::uint64_t Context::methodOverloadIndex(const std::string &typeName, const std::string &methodName,
                                           const MethodOverload &record) const {
  const std::uint64_t number = lineageOverloadIndex(root(), typeName, methodName, record, 0);
  return number != 0 ? number : record.overloadIndex;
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
