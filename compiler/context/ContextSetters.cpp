// Context setters and removals: the operations through which the parser, the
// class loader and the code generators change single facts of a scope or of
// the root, each with its rule on when it counts as a change.
#include "compiler/context/Context.h"

#include "compiler/context/ThreadTypeQueryCaches.h"

#include <algorithm>
#include <limits>

namespace zolv::compiler {

namespace {

// Inserts the value under a new key and assigns over an old one only when the two differ, so an
// equal value leaves the stored object alone.
template <class Map, class Value>
void writeIfDifferent(Map &map, const std::string &key, const Value &value) {
  auto [entry, inserted] = map.try_emplace(key, value);
  if (!inserted && !(entry->second == value)) entry->second = value;
}

} // namespace

// The write lands where the variable is declared, not where the call is made: if only the parent
// declares x, a call on the child changes the parent's entry. Repeating the stored type returns
// before any stamp or cache is touched.
void Context::setVariableType(const std::string &name, const std::string &type) {
  // The nearest scope that declares the name; this scope when none does.
  Context *scope = this;
  for (Context *current = this; current != nullptr; current = current->parent_.get()) {
    if (current->variableTypeTable_.count(name) != 0) {
      scope = current;
      break;
    }
  }
  auto [entry, inserted] = scope->variableTypeTable_.try_emplace(name, type);
  if (!inserted) {
    if (entry->second == type) return;
    entry->second = type;
  }
  // From here on the notices go to the scope that was written, which may be an ancestor of this
  // one. touchVariables gives it a new stamp from a counter shared by all contexts.
  scope->touchVariables();
  scope->setVariableTypeInScope(name);
  clearThreadTypeQueryCaches(scope);
}

// The search reads variableTypeTable_, not the signature table, so the signature ends up beside
// the variable's type. Set before the variable has a type anywhere in the chain, it goes to the
// root.
void Context::setVariableFunctionSignature(const std::string &name, const FunctionTypeParts &signature) {
  // The nearest scope that declares the name; the root when none does.
  Context *scope = &root();
  for (Context *current = this; current != nullptr; current = current->parent_.get()) {
    if (current->variableTypeTable_.count(name) != 0) {
      scope = current;
      break;
    }
  }
  auto [entry, inserted] = scope->variableSignatureTable_.try_emplace(name, signature);
  if (!inserted) {
    if (entry->second == signature) return;
    // A signature is complete when its return type and all of its parameter types are non-empty;
    // one without parameters needs only the return type.
    const auto complete = [](const FunctionTypeParts &parts) {
      return !parts.returnType.empty() &&
             std::none_of(parts.parameterTypes.begin(), parts.parameterTypes.end(),
                          [](const std::string &type) { return type.empty(); });
    };
    // Replacing one complete signature by a different complete one marks the variable as mixed,
    // while filling in a partial one does not: (Int) returning Int, then (String) returning Int,
    // sets the mark. The test reads the old signature, so it must come before the assignment.
    if (complete(entry->second) && complete(signature)) scope->mixedSignatureTable_[name] = true;
    entry->second = signature;
  }
  clearThreadTypeQueryCaches(scope);
}

void Context::setVariableUntypedLambda(const std::string &name, const std::shared_ptr<ExpressionNode> &lambda) {
  // The nearest scope that declares the name; the root when none does.
  Context *scope = &root();
  for (Context *current = this; current != nullptr; current = current->parent_.get()) {
    if (current->variableTypeTable_.count(name) != 0) {
      scope = current;
      break;
    }
  }
  // A null lambda means removal, and the caches are cleared only when there was an entry to
  // remove.
  if (!lambda) {
    if (scope->untypedLambdaTable_.erase(name) > 0) clearThreadTypeQueryCaches(scope);
    return;
  }
  scope->untypedLambdaTable_[name] = lambda;
  clearThreadTypeQueryCaches(scope);
}

void Context::setVariableInitializerType(const std::string &name, const std::string &type) {
  // Uninformative types are ignored rather than stored, so an earlier useful answer survives:
  // after "Int", a call with "Void" leaves "Int". The write is to this scope, without a search for
  // the declaring one.
  if (name.empty() || type.empty() || type == "Void" || type == AutoTypedMarker) return;
  initializerTypeTable_[name] = type;
}

// Replaces the whole map of the name in this scope and leaves the facts that outer scopes hold for
// the same name.
void Context::setVariableMemberFacts(const std::string &name, const OrderedNameMap<std::string> &facts) {
  variableMemberFactTable_[name] = facts;
  clearThreadTypeQueryCaches(this);
}

// Goes on to the root instead of stopping at the first hit, because setVariableMemberFacts writes
// to the scope it is called on and several scopes can hold facts for one name. An empty factKey
// drops the whole map of the name; otherwise just that fact goes and the map stays, even if it
// becomes empty.
void Context::forgetVariableMemberFacts(std::string_view name, std::string_view factKey) {
  for (Context *c = this; c != nullptr; c = c->parent_.get()) {
    auto facts = c->variableMemberFactTable_.find(name);
    if (facts == c->variableMemberFactTable_.end()) continue;
    if (factKey.empty()) {
      c->variableMemberFactTable_.erase(facts);
    } else if (auto found = facts->second.find(factKey); found != facts->second.end()) {
      facts->second.erase(found);
    } else {
      continue;
    }
    clearThreadTypeQueryCaches(c);
  }
}

bool Context::undeclareVariable(const std::string &name) {
  bool removed = false;
  // The |= form runs each erase whatever the earlier ones returned. A short-circuiting || would
  // stop at the first hit and leave the name in the remaining tables. Outer scopes are not
  // touched, so a variable of the same name there is found again.
  removed |= variableTypeTable_.erase(name) > 0;
  removed |= variableSignatureTable_.erase(name) > 0;
  removed |= untypedLambdaTable_.erase(name) > 0;
  removed |= autoTypedVariableSet_.erase(name) > 0;
  removed |= initializerTypeTable_.erase(name) > 0;
  removed |= emptyListVariableSet_.erase(name) > 0;
  removed |= varDeclaredVariableSet_.erase(name) > 0;
  removed |= atomicVariableSet_.erase(name) > 0;
  removed |= readonlyVariableSet_.erase(name) > 0;
  removed |= constantSet_.erase(name) > 0;
  removed |= constantValueTable_.erase(name) > 0;
  removed |= variableMemberFactTable_.erase(name) > 0;
  if (removed) {
    touchVariables();
    clearThreadTypeQueryCaches(this);
  }
  return removed;
}

void Context::setConstantValue(const std::string &name, TokenPtr value) {
  // A null token stands for "no value" and erases the entry, so this method stores no null
  // pointers in the table.
  if (!value) {
    constantValueTable_.erase(name);
    return;
  }
  constantValueTable_[name] = std::move(value);
}

void Context::setCurrentFunctionSymbol(const std::string &symbol) {
  // The address is compared, not the text: handing the member back to its own setter does nothing,
  // while equal text from another string is still assigned.
  if (&symbol == &ownFunctionSymbol_) return;
  ownFunctionSymbol_ = symbol;
}

void Context::setCurrentMemberName(const std::string &name) {
  if (&name == &ownMemberName_) return;
  ownMemberName_ = name;
}

void Context::setCurrentClassName(const std::string &name) {
  if (ownClassName_ == name) return;
  ownClassName_ = name;
  // The class name is one of the facts namesTypesAsParent compares, so a change can alter which
  // scope's memo is used and has to move the revision.
  markMutated();
}

void Context::setPackageName(const std::string &name) {
  // The flag keeps "set to empty" apart from "not set": a first call with an empty name still
  // records it and counts as a change, a second one does not.
  if (ownPackageNameSet_ && ownPackageName_ == name) return;
  ownPackageName_ = name;
  ownPackageNameSet_ = true;
  markMutated();
}

void Context::setSourcePath(const std::string &path) {
  // The canonical key is what gets stored and compared, so two spellings of a path with the same
  // key are no change. An empty path bypasses the conversion and clears the value.
  const std::string key = path.empty() ? std::string() : canonicalSourceKey(path);
  if (key == ownSourcePath_) return;
  ownSourcePath_ = key;
  touchVariables();
  markMutated();
}

void Context::setStaticScope(bool isStatic) { staticScopeFlag_ = isStatic; }

void Context::setConstructorScope(bool isConstructor) { constructorScopeFlag_ = isConstructor; }

// Replaces the whole set, where addImportedPackage adds one name; an equal set leaves the revision
// alone.
void Context::setImportedPackages(const NameSet &packages) {
  if (importedPackageSet_ == packages) return;
  importedPackageSet_ = packages;
  markMutated();
}

void Context::setRegisteredPackageOfType(const std::string &typeName, const std::string &package) {
  auto [entry, inserted] = root().typePackageTable_.try_emplace(typeName, package);
  // A known type reaches the overwrite only if its package differs and neither of the next two
  // rules holds on to the old one. A name containing a '.' is not subject to the second rule.
  if (!inserted) {
    if (entry->second == package) return;
    if (keepsPackageOfType(typeName, entry->second)) return;
    // A simple name that is the key of a declared class of a package stays
    // that class's: a class of another package of that simple name has its
    // records under its package-qualified name.
    if (typeName.find('.') == std::string::npos && root().superclassTable_.contains(typeName)) return;
    entry->second = package;
  }
  root().markMutated();
}

void Context::setEntityIdClass(const std::string &entityClass, const std::string &identityClass) {
  if (entityClass.empty() || identityClass.empty()) return;
  root().idClassTable_[entityClass] = identityClass;
}

void Context::setMemberType(const std::string &owner, const std::string &member, const std::string &type) {
  auto found = root().memberTable_.find(owner + "." + member);
  // Corrects existing records only: an unknown member is ignored, not created, and flags and
  // visibility stay as declared.
  if (found == root().memberTable_.end() || found->second.type == type) return;
  found->second.type = type;
  root().markMutated();
}

void Context::setMethodOverloadReturnType(const std::string &owner, const std::string &method,
                                          std::uint64_t overloadIndex, const std::string &returnType) {
  // Overload numbers start at 1, so 0 names no overload.
  if (returnType.empty() || overloadIndex == 0) return;
  Context &r = root();
  StringList owners = r.typeAndAncestors(owner);
  // When the hierarchy gives no answer for the owner, its own key is still tried.
  if (owners.empty()) owners.push_back(owner);
  bool written = false;
  auto assign = [&](std::string &target) {
    if (target == returnType) return;
    target = returnType;
    written = true;
  };
  // The same method can be recorded under several types, so the owner and its ancestors are all
  // visited. With owners B and A and index 2, overload 2 of both "B.run" and "A.run" gets the
  // type.
  for (const std::string &type : owners) {
    const std::string key = type + "." + method;
    if (auto found = r.methodOverloadTable_.find(key); found != r.methodOverloadTable_.end())
      for (MethodOverload &overload : found->second)
        if (overload.overloadIndex == overloadIndex) assign(overload.returnType);
    // The primary table holds a copy of an overload, so writing the list above does not reach it.
    if (auto found = r.primaryMethodOverloadTable_.find(key); found != r.primaryMethodOverloadTable_.end())
      if (found->second.overloadIndex == overloadIndex) assign(found->second.returnType);
    if (auto found = r.genericMethodDeclarationTable_.find(key); found != r.genericMethodDeclarationTable_.end())
      for (GenericMethodDeclaration &declaration : found->second)
        if (declaration.overloadIndex == overloadIndex) assign(declaration.returnType);
  }
  // All writes are published as one mutation, and none is reported if the type was already there
  // everywhere.
  if (written) r.markMutated();
}

bool Context::setFunctionOverloadSymbol(const std::string &name, std::uint64_t overloadIndex,
                                        const std::string &symbol) {
  auto found = functionOverloadTable_.find(name);
  if (found == functionOverloadTable_.end()) return false;
  bool hit = false;
  for (FunctionOverload &overload : found->second) {
    if (overload.overloadIndex != overloadIndex) continue;
    overload.emittedSymbol = symbol;
    hit = true;
  }
  if (!hit) return false;
  refreshPrimaryFunctionSignature(name);
  return true;
}

bool Context::setFunctionOverloadReturnType(const std::string &name, std::uint64_t overloadIndex,
                                            const std::string &type) {
  auto found = functionOverloadTable_.find(name);
  if (found == functionOverloadTable_.end()) return false;
  bool hit = false;
  bool written = false;
  for (FunctionOverload &overload : found->second) {
    if (overload.overloadIndex != overloadIndex) continue;
    // The result tells whether the overload exists, not whether it changed: a hit with the same
    // type returns true without moving the revision.
    hit = true;
    if (overload.returnType == type) continue;
    overload.returnType = type;
    written = true;
  }
  if (!hit) return false;
  if (written) {
    refreshPrimaryFunctionSignature(name);
    markMutated();  // this scope's table
  }
  return true;
}

bool Context::removeFunctionOverload(const std::string &name, std::uint64_t overloadIndex) {
  auto found = functionOverloadTable_.find(name);
  if (found == functionOverloadTable_.end()) return false;
  std::vector<FunctionOverload> &overloads = found->second;
  const auto removedFrom = std::remove_if(overloads.begin(), overloads.end(), [&](const FunctionOverload &overload) {
    return overload.overloadIndex == overloadIndex;
  });
  // This must be read before the erase, which invalidates the iterator.
  const bool removed = removedFrom != overloads.end();
  overloads.erase(removedFrom, overloads.end());
  // An emptied list loses its key, after which found and overloads may no longer be used. The
  // refresh below then finds no list and drops the primary entries.
  if (overloads.empty()) functionOverloadTable_.erase(found);
  refreshPrimaryFunctionSignature(name);
  if (removed) markFunctionRecordsChanged();
  return removed;
}

// Copies the overload with the smallest index into the four primary tables, whatever its position:
// with indexes 3, 1, 2 the second is taken. Being copies, they go stale unless this runs after a
// change to the overload list.
void Context::refreshPrimaryFunctionSignature(const std::string &name) {
  auto found = functionOverloadTable_.find(name);
  if (found == functionOverloadTable_.end() || found->second.empty()) {
    primaryParameterTypeTable_.erase(name);
    primaryParameterNameTable_.erase(name);
    primaryDefaultValueTable_.erase(name);
    primaryReturnTypeTable_.erase(name);
    return;
  }
  const FunctionOverload *primary = &found->second.front();
  for (const FunctionOverload &overload : found->second)
    if (overload.overloadIndex < primary->overloadIndex) primary = &overload;
  writeIfDifferent(primaryParameterTypeTable_, name, primary->parameterTypes);
  writeIfDifferent(primaryParameterNameTable_, name, primary->parameterNames);
  writeIfDifferent(primaryDefaultValueTable_, name, primary->defaultValues);
  writeIfDifferent(primaryReturnTypeTable_, name, primary->returnType);
}

} // namespace zolv::compiler
