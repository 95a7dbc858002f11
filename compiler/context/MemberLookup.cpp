// Member lookup over the class hierarchy: which class declares a method,
// does a type have a method or a field, field initializers. Answers are
// cached per file and, for standard-library classes, process-wide.
#include "compiler/context/Context.h"
#include "compiler/context/Assignability.h"
#include "compiler/context/OverloadBinding.h"
#include "compiler/context/ProcessWideCaches.h"
#include "compiler/context/ClassLoaderCalls.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeRelationSupport.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace zolv::compiler {

namespace {

std::unordered_set<std::string> &methodGuardSet() {
  thread_local std::unordered_set<std::string> inProgress;
  return inProgress;
}

std::unordered_set<std::string> &fieldGuardSet() {
  thread_local std::unordered_set<std::string> inProgress;
  return inProgress;
}

std::string ownerQueryKey(const std::string &type, const std::string &member, const StringList &names,
                          const StringList &types) {
  return "__owner__" + callArgumentsKey(type + "." + member, names, types);
}

// The process-wide key of a member question: the generation, the type's
// file-independent spelling, "." and the member; empty unless the type is a
// declared class whose answers may be shared.
std::string processCacheKey(const Context &context, const std::string &type, const std::string &member) {
  if (member.empty() || !context.isDeclaredClass(type) || !Context::isProcessCacheableType(&context, type)) return {};
  return std::to_string(assignabilityGeneration()) + "\n" + Context::resolvedTypeKey(&context, type) + "." + member;
}

bool isDeclaredOrLoadable(const Context &context, const std::string &owner) {
  return context.isDeclaredClass(owner) || typerelations::loadClassQuietly(context, owner);
}

std::string withPackage(const Context &context, const std::string &name) {
  if (name.find('.') != std::string::npos) return name;
  const std::string package = context.packageOfType(name);
  return package.empty() ? name : package + "." + name;
}

// The walk of every inherited lookup: for each spelling of the type, its
// interfaces, then its superclass, each qualified from the spelling that
// names it. Stops at the first supertype for which visit answers true and
// says whether there was one.
template <typename Visit>
bool anyDirectSupertype(const Context &context, const std::string &type, Visit &&visit) {
  // A supertype named as written, and, when that finds nothing, under the name
  // its file registered it by: a class of a file without package is
  // registered as "file$Name" while its subclasses name it "Name".
  const auto visitSupertype = [&](const std::string &name, const std::string &written) {
    const std::string qualified = Context::qualifySupertypeReference(&context, name, written);
    if (visit(qualified)) return true;
    const std::string registered = context.qualifyTypeName(qualified);
    return registered != qualified && !registered.empty() && visit(registered);
  };
  for (const std::string &name : context.lookupNameVariants(type)) {
    for (const std::string &implemented : context.interfacesOf(name))
      if (visitSupertype(name, implemented)) return true;
    const std::string superclass = context.superClassOf(name);
    if (!superclass.empty() && visitSupertype(name, superclass)) return true;
  }
  return false;
}

// What a process-wide owner cache answers under the key: the owner, or "" for
// a member known to be absent; nothing when it holds no answer, or an owner
// that this Context neither declares nor can load.
std::optional<std::string> sharedOwnerAnswer(const Context &context, ShardedCache<std::string> &cache,
                                             const std::string &processKey) {
  std::string shared;
  if (processKey.empty() || !cache.lookup(processKey, shared)) return std::nullopt;
  if (shared.empty() || isDeclaredOrLoadable(context, shared)) return shared;
  return std::nullopt;
}

// Shares the owner found for type.member (empty: absent) process-wide, under
// the key computed now when none was before; a type whose answers are not
// shared stores nothing.
void publishOwner(const Context &context, ShardedCache<std::string> &cache, std::string &processKey,
                  const std::string &type, const std::string &member, const std::string &owner) {
  if (processKey.empty()) processKey = processCacheKey(context, type, member);
  if (processKey.empty()) return;
  const std::string shared = typerelations::sharedCacheOwnerName(context, type, owner);
  if (owner.empty() || !shared.empty()) cache.store(processKey, shared);
}

} // namespace

std::string typerelations::sharedCacheOwnerName(const Context &context, const std::string &type,
                                                const std::string &owner) {
  if (owner.empty()) return owner;
  std::string qualified = type;
  if (type.find('.') == std::string::npos) {
    const std::string package = context.packageOfType(type);
    if (!package.empty()) qualified = package + "." + type;
  }
  if (owner.find('.') == std::string::npos && simpleTypeNameView(qualified) == owner) return qualified;
  const std::string ownerKey = Context::resolvedTypeKey(&context, owner);
  const std::string typeKey = Context::resolvedTypeKey(&context, type);
  return !typeKey.empty() && typeKey == ownerKey ? qualified : ownerKey;
}

const OrderedNameMap<std::vector<MethodOverload>> &Context::methodTable() const { return root().methodOverloadTable_; }

// The candidate owner names of both method questions; empty when none holds the method.
static std::string candidateMethodOwner(const Context &context,
                                        const OrderedNameMap<std::vector<MethodOverload>> &methods,
                                        const OrderedNameMap<MethodOverload> &primaries, const std::string &type,
                                        const std::string &method) {
  auto holds = [&](const std::string &name) {
    if (name.empty()) return false;
    const std::string key = name + "." + method;
    return methods.find(key) != methods.end() || primaries.find(key) != primaries.end();
  };
  // The loader-qualified name.
  const std::string loaderQualified = qualifiedTypeNameThroughLoader(&context, type);
  std::string g = loaderQualified.empty() ? type : loaderQualified;
  if (g.find('.') == std::string::npos) {
    const std::string resolved = context.resolveSimpleTypeName(g);
    if (!resolved.empty()) g = resolved;
  }
  if (holds(g)) return g;
  // With its package.
  const std::string f = withPackage(context, g);
  if (f != g && holds(f)) return f;
  // Its simple name.
  if (g.find('.') != std::string::npos && holds(std::string(simpleTypeNameView(g)))) return g;
  // The qualified base.
  std::string e = loaderQualified;
  if (e.empty()) e = Context::qualifiedBaseTypeName(&context, type);
  if (e.empty()) e = type;
  if (e == type && e.find('.') == std::string::npos) {
    const std::string resolved = context.resolveSimpleTypeName(e);
    if (!resolved.empty()) e = resolved;
  }
  if (holds(e)) return e;
  // 5-6. With its package; its simple name.
  const std::string d = withPackage(context, e);
  if (d != e && holds(d)) return d;
  if (e.find('.') != std::string::npos && holds(std::string(simpleTypeNameView(e)))) return e;
  return {};
}

std::string Context::resolveMethodOwner(const std::string &type, const std::string &methodName,
                                        const StringList &argumentNames, const StringList &argumentTypes) const {
  // Per-file cache.
  validateQueryCaches(this);
  const std::string ownerKey = ownerQueryKey(type, methodName, argumentNames, argumentTypes);
  if (auto cached = queryCacheScope().methodOwnerCache_.find(ownerKey);
      cached != queryCacheScope().methodOwnerCache_.end())
    return cached->second;
  // Make the type known.
  typerelations::loadClassQuietly(*this, type);
  const Context &r = root();
  auto record = [&](const std::string &owner) {
    validateQueryCaches(this);
    queryCacheScope().methodOwnerCache_[ownerKey] = owner;
    queryCacheScope().hasMethodCache_[type + "." + methodName] = !owner.empty();
    return owner;
  };
  // The candidate owner names.
  std::string owner = candidateMethodOwner(*this, r.methodOverloadTable_, r.primaryMethodOverloadTable_, type, methodName);
  if (!owner.empty()) return record(owner);
  // Ancestors: interfaces, then the superclass, of each spelling.
  RecursionGuard guard(methodGuardSet(), reentryGuardKey(this, "owner:" + type + "." + methodName));
  if (!guard.inserted()) return {};
  if (anyDirectSupertype(*this, type, [&](const std::string &supertype) {
        owner = resolveMethodOwnerByName(supertype, methodName);
        return !owner.empty();
      }))
    return record(owner);
  // A generated instance through its source-level name.
  std::string sourceLevel;
  if (classloadercalls::instanceBaseName(type, sourceLevel) && !sourceLevel.empty() && sourceLevel != type) {
    owner = resolveMethodOwner(sourceLevel, methodName, argumentNames, argumentTypes);
    if (!owner.empty()) return record(owner);
  }
  // The root class, which a class that names no superclass extends.
  if (!isUniversalObjectName(type) && typerelations::loadRootObjectClass(*this)) {
    owner = resolveMethodOwnerByName("zolv.Object", methodName);
    if (!owner.empty()) return record(owner);
  }
  // None.
  return record({});
}

std::string Context::resolveMethodOwnerByName(const std::string &type, const std::string &methodName) const {
  return resolveMethodOwner(type, methodName, emptyStringList(), emptyStringList());
}

bool Context::hasMethod(const std::string &type, const std::string &methodName) const {
  // 1-2. Per-file caches.
  validateQueryCaches(this);
  const std::string key = type + "." + methodName;
  const std::string ownerKey = ownerQueryKey(type, methodName, emptyStringList(), emptyStringList());
  {
    const Context &owner = queryCacheScope();
    if (auto cached = owner.hasMethodCache_.find(key); cached != owner.hasMethodCache_.end()) return cached->second;
    if (auto cached = owner.methodOwnerCache_.find(ownerKey); cached != owner.methodOwnerCache_.end()) {
      const bool present = !cached->second.empty();
      owner.hasMethodCache_[key] = present;
      return present;
    }
  }
  auto storeLocal = [&](const std::string &owner) {
    validateQueryCaches(this);
    queryCacheScope().hasMethodCache_[key] = !owner.empty();
    queryCacheScope().methodOwnerCache_[ownerKey] = owner;
  };
  // Process-wide.
  std::string processKey = processCacheKey(*this, type, methodName);
  if (const std::optional<std::string> shared = sharedOwnerAnswer(*this, processMethodOwnerCache(), processKey)) {
    storeLocal(*shared);
    return !shared->empty();
  }
  // Re-entry.
  RecursionGuard guard(methodGuardSet(), reentryGuardKey(this, key));
  if (!guard.inserted()) return false;
  auto record = [&](const std::string &owner) {
    storeLocal(owner);
    publishOwner(*this, processMethodOwnerCache(), processKey, type, methodName, owner);
    return !owner.empty();
  };
  // The type itself.
  typerelations::loadClassQuietly(*this, type);
  const Context &r = root();
  std::string owner = candidateMethodOwner(*this, r.methodOverloadTable_, r.primaryMethodOverloadTable_, type, methodName);
  if (!owner.empty()) return record(owner);
  // Ancestors.
  auto ownerRecordedFor = [&](const std::string &ancestor) {
    const Context &scope = queryCacheScope();
    auto cached = scope.methodOwnerCache_.find(ownerQueryKey(ancestor, methodName, emptyStringList(), emptyStringList()));
    return cached != scope.methodOwnerCache_.end() && !cached->second.empty() ? cached->second : ancestor;
  };
  std::string inherited;
  if (anyDirectSupertype(*this, type, [&](const std::string &supertype) {
        if (!hasMethod(supertype, methodName)) return false;
        inherited = ownerRecordedFor(supertype);
        return true;
      }))
    return record(inherited);
  // The root class, which a class that names no superclass extends.
  if (!isUniversalObjectName(type) && typerelations::loadRootObjectClass(*this) && hasMethod("zolv.Object", methodName))
    return record(ownerRecordedFor("zolv.Object"));
  // Absent.
  return record({});
}

bool Context::hasField(const std::string &type, const std::string &fieldName) const {
  // 1-2. Per-file caches.
  validateQueryCaches(this);
  const std::string key = type + "." + fieldName;
  {
    const Context &owner = queryCacheScope();
    if (auto cached = owner.hasFieldCache_.find(key); cached != owner.hasFieldCache_.end()) return cached->second;
    if (auto cached = owner.fieldOwnerCache_.find(key); cached != owner.fieldOwnerCache_.end())
      return owner.hasFieldCache_[key] = !cached->second.empty();
    if (auto cached = owner.findFieldCache_.find(key); cached != owner.findFieldCache_.end())
      return owner.hasFieldCache_[key] = !cached->second.type.empty();
  }
  auto storeLocal = [&](const std::string &owner) {
    validateQueryCaches(this);
    queryCacheScope().hasFieldCache_[key] = !owner.empty();
    queryCacheScope().fieldOwnerCache_[key] = owner;
  };
  // Registered under the type's own key.
  const Context &r = root();
  if (r.memberTable_.find(key) != r.memberTable_.end()) {
    storeLocal(type);
    return true;
  }
  // Process-wide.
  std::string processKey = processCacheKey(*this, type, fieldName);
  if (const std::optional<std::string> shared = sharedOwnerAnswer(*this, processFieldOwnerCache(), processKey)) {
    storeLocal(*shared);
    return !shared->empty();
  }
  // Re-entry.
  RecursionGuard guard(fieldGuardSet(), reentryGuardKey(this, key));
  if (!guard.inserted()) return false;
  auto record = [&](const std::string &owner) {
    storeLocal(owner);
    publishOwner(*this, processFieldOwnerCache(), processKey, type, fieldName, owner);
    return !owner.empty();
  };
  // The names under which the type's members may be registered.
  typerelations::loadClassQuietly(*this, type);
  for (const std::string &name : memberOwnerNames(type))
    if (r.memberTable_.find(name + "." + fieldName) != r.memberTable_.end()) return record(name);
  // Ancestors.
  std::string inherited;
  if (anyDirectSupertype(*this, type, [&](const std::string &supertype) {
        if (!hasField(supertype, fieldName)) return false;
        inherited = fieldOwner(supertype, fieldName);
        return true;
      }))
    return record(inherited);
  // Absent.
  return record({});
}

std::string Context::fieldOwner(const std::string &type, const std::string &fieldName) const {
  if (!hasField(type, fieldName)) return {};
  validateQueryCaches(this);
  const Context &owner = queryCacheScope();
  auto cached = owner.fieldOwnerCache_.find(type + "." + fieldName);
  return cached != owner.fieldOwnerCache_.end() && !cached->second.empty() ? cached->second : type;
}

std::string Context::methodDeclaringType(const std::string &type, const std::string &methodName) const {
  if (!hasMethod(type, methodName)) return {};
  std::string owner = resolveMethodOwnerByName(type, methodName);
  return owner.empty() ? type : owner;
}

std::shared_ptr<ExpressionNode> Context::fieldInitializer(const std::string &className,
                                                          const std::string &fieldName) const {
  for (const Context *scope = this; scope != nullptr; scope = scope->parent_.get()) {
    const auto &table = scope->fieldInitializerTable_;
    if (table.empty()) continue;
    if (auto found = table.find(className + "." + fieldName); found != table.end()) return found->second;
    if (className.find('.') == std::string::npos) {
      const std::string package = scope->packageOfType(className);
      if (!package.empty())
        if (auto found = table.find(package + "." + className + "." + fieldName); found != table.end())
          return found->second;
    } else if (auto found = table.find(std::string(simpleTypeNameView(className)) + "." + fieldName);
               found != table.end()) {
      return found->second;
    }
  }
  return nullptr;
}

} // namespace zolv::compiler

namespace zolv::compiler {

namespace {

std::unordered_set<std::string> &findFieldGuardSet() {
  thread_local std::unordered_set<std::string> inProgress;
  return inProgress;
}

std::unordered_set<std::string> &ownerLoadGuardSet() {
  thread_local std::unordered_set<std::string> inProgress;
  return inProgress;
}

// A found record's type specialised for the asked type's generic arguments.
// A spelling with arguments whose class this Context knows no parameters of
// (a template's record found under a spelling such as Box<Int>) takes the
// parameters from the class loader: the record must not keep a parameter of
// its class, which the process-wide cache would hand to every later Context.
FieldInfo specialisedField(const Context &context, const std::string &type, FieldInfo field) {
  if (field.type.empty()) return field;
  std::vector<std::string> parameters;
  std::vector<std::string> arguments;
  if (!typerelations::genericSignature(context, type, parameters, arguments) || arguments.empty()) return field;
  if (parameters.empty() && !classloadercalls::signature(&context, type, parameters, arguments)) return field;
  if (!parameters.empty() && !arguments.empty())
    field.type = substituteGenericParameters(field.type, parameters, arguments);
  return field;
}

} // namespace

bool Context::isLoadableOwner(const std::string &owner) const {
  if (owner.empty()) return false;
  return isDeclaredClass(owner) || typerelations::loadClassQuietly(*this, owner);
}

void Context::ensureMemberOwnerLoaded(const std::string &type) const {
  if (type.empty() || root().declaredClassSet_.count(type) != 0) return;
  // 1-3. Guarded against re-entry, under the asked and the instantiated name.
  RecursionGuard guard(ownerLoadGuardSet(), reentryGuardKey(this, type));
  if (!guard.inserted()) return;
  std::string instance = classloadercalls::instantiate(&queryCacheScope(), type);
  if (instance.empty()) instance = type;
  RecursionGuard instanceGuard(ownerLoadGuardSet(), reentryGuardKey(this, instance));
  if (instance != type && !instanceGuard.inserted()) return;
  // 4-6. The class, then the template behind a generated instance.
  typerelations::loadClassQuietly(*this, instance);
  std::string base;
  if (classloadercalls::instanceBaseName(instance, base) && !base.empty()) return;
  base = std::string(typerelations::instanceBase(instance));
  if (!base.empty() && base != instance) typerelations::loadClassQuietly(*this, base);
}

FieldInfo Context::findField(const std::string &type, const std::string &memberName) const {
  // Per-file cache.
  validateQueryCaches(this);
  const std::string key = type + "." + memberName;
  if (auto cached = queryCacheScope().findFieldCache_.find(key); cached != queryCacheScope().findFieldCache_.end())
    return cached->second;
  const Context &r = root();
  auto store = [&](const FieldInfo &field, const std::string *owner) {
    validateQueryCaches(this);
    const Context &scope = queryCacheScope();
    scope.findFieldCache_[key] = field;
    scope.hasFieldCache_[key] = !field.type.empty();
    if (owner != nullptr) scope.fieldOwnerCache_[key] = *owner;
    return field;
  };
  std::string processKey;
  auto publish = [&](const FieldInfo &field, const std::string &owner) {
    if (field.type.empty() || owner.empty()) return field;
    if (processKey.empty()) processKey = processCacheKey(*this, type, memberName);
    if (processKey.empty()) return field;
    const std::string shared = typerelations::sharedCacheOwnerName(*this, type, owner);
    if (shared.empty()) return field;
    processFieldRecordCache().store(processKey, SharedFieldRecord{shared, field});
    processFieldOwnerCache().store(processKey, shared);
    return field;
  };
  // Registered under the type's own key.
  if (auto direct = r.memberTable_.find(key); direct != r.memberTable_.end())
    return store(specialisedField(*this, type, direct->second), &type);
  // Process-wide.
  processKey = processCacheKey(*this, type, memberName);
  if (!processKey.empty()) {
    SharedFieldRecord shared;
    if (processFieldRecordCache().lookup(processKey, shared) && isLoadableOwner(shared.owner))
      return store(shared.field, &shared.owner);
  }
  // Re-entry.
  RecursionGuard guard(findFieldGuardSet(), reentryGuardKey(this, key));
  if (!guard.inserted()) return FieldInfo();
  // 5-6. What the presence and owner caches know.
  {
    const Context &scope = queryCacheScope();
    if (auto absent = scope.hasFieldCache_.find(key); absent != scope.hasFieldCache_.end() && !absent->second)
      return store(FieldInfo(), nullptr);
    if (auto hint = scope.fieldOwnerCache_.find(key); hint != scope.fieldOwnerCache_.end() && !hint->second.empty()) {
      const std::string owner = hint->second;
      if (auto found = r.memberTable_.find(owner + "." + memberName); found != r.memberTable_.end())
        return publish(store(specialisedField(*this, type, found->second), &owner), owner);
    }
  }
  // The names under which the type's own members may be registered.
  ensureMemberOwnerLoaded(type);
  for (const std::string &name : memberOwnerNames(type))
    if (auto found = r.memberTable_.find(name + "." + memberName); found != r.memberTable_.end())
      return publish(store(specialisedField(*this, type, found->second), &name), name);
  // Interfaces, then the superclass, of each spelling.
  FieldInfo inherited;
  std::string inheritedOwner;
  if (anyDirectSupertype(*this, type, [&](const std::string &supertype) {
        inherited = findField(supertype, memberName);
        if (inherited.type.empty()) return false;
        inheritedOwner = fieldOwner(supertype, memberName);
        return true;
      }))
    return publish(store(specialisedField(*this, type, inherited), &inheritedOwner), inheritedOwner);
  // Absent.
  const std::string none;
  return store(FieldInfo(), &none);
}

MethodOverload Context::nearestMethodOverload(const std::string &type, const std::string &methodName) const {
  // Per-file caches.
  validateQueryCaches(this);
  const std::string key = type + "." + methodName;
  const Context &r = root();
  auto store = [&](const MethodOverload &overload) {
    validateQueryCaches(this);
    queryCacheScope().methodRecordCache_[key] = overload;
    return overload;
  };
  auto recordOf = [&](const std::string &name) -> const MethodOverload * {
    if (name.empty()) return nullptr;
    const std::string memberKey = name + "." + methodName;
    if (auto list = r.methodOverloadTable_.find(memberKey); list != r.methodOverloadTable_.end() && !list->second.empty())
      return &list->second.front();
    if (auto primary = r.primaryMethodOverloadTable_.find(memberKey); primary != r.primaryMethodOverloadTable_.end())
      return &primary->second;
    return nullptr;
  };
  {
    const Context &scope = queryCacheScope();
    if (auto cached = scope.methodRecordCache_.find(key); cached != scope.methodRecordCache_.end()) return cached->second;
    if (auto absent = scope.hasMethodCache_.find(key); absent != scope.hasMethodCache_.end() && !absent->second)
      return store(MethodOverload());
    // The owner found by an earlier question.
    if (auto hint = scope.methodOwnerCache_.find(ownerQueryKey(type, methodName, emptyStringList(), emptyStringList()));
        hint != scope.methodOwnerCache_.end() && !hint->second.empty())
      if (const MethodOverload *found = recordOf(hint->second)) {
        scope.hasMethodCache_[key] = true;
        return store(*found);
      }
  }
  RecursionGuard guard(methodGuardSet(), reentryGuardKey(this, "nearest:" + key));
  if (!guard.inserted()) return MethodOverload();
  // 3-5. The type's own spellings.
  ensureMemberOwnerLoaded(type);
  if (const MethodOverload *found = recordOf(candidateMethodOwner(*this, r.methodOverloadTable_,
                                                                  r.primaryMethodOverloadTable_, type, methodName)))
    return store(*found);
  // Interfaces, then the superclass, of each spelling.
  MethodOverload inherited;
  if (anyDirectSupertype(*this, type, [&](const std::string &supertype) {
        inherited = nearestMethodOverload(supertype, methodName);
        return !inherited.returnType.empty();
      }))
    return store(inherited);
  // Absent.
  return store(MethodOverload());
}

std::vector<GenericMethodDeclaration> Context::genericMethodDeclarationsNamed(const std::string &type,
                                                                             const std::string &methodName) const {
  std::vector<GenericMethodDeclaration> declarations;
  // A generated instance with a concrete method needs no generic declaration.
  if (type.size() > 3 && type.find("__T_") != std::string::npos && hasMethod(type, methodName)) return declarations;
  // 2-3. The type and its ancestors, at the nearest scope that has any.
  const StringList ancestors = genericMethodOwnerNames(type);
  for (const Context *scope = this; scope != nullptr; scope = scope->parent_.get()) {
    for (const std::string &ancestor : ancestors)
      if (auto found = scope->genericMethodDeclarationTable_.find(ancestor + "." + methodName);
          found != scope->genericMethodDeclarationTable_.end())
        declarations.insert(declarations.end(), found->second.begin(), found->second.end());
    if (!declarations.empty()) return declarations;
  }
  return declarations;
}

StringList Context::genericMethodOverriders(const std::string &type, const std::string &methodName) const {
  StringList owners;
  if (type.empty() || methodName.empty()) return owners;
  const std::string ending = "." + methodName;
  const StringList own = genericMethodOwnerNames(type);
  for (const Context *scope = this; scope != nullptr; scope = scope->parent_.get()) {
    for (const auto &[memberKey, list] : scope->genericMethodDeclarationTable_) {
      if (list.empty() || memberKey.size() <= ending.size() || !memberKey.ends_with(ending)) continue;
      const std::string owner = memberKey.substr(0, memberKey.size() - ending.size());
      if (std::find(own.begin(), own.end(), owner) != own.end()) continue;
      if (std::find(owners.begin(), owners.end(), owner) != owners.end()) continue;
      if (isInterface(owner) || !(isSameOrSubclassOf(owner, type) || implementsInterface(owner, type))) continue;
      owners.push_back(owner);
    }
  }
  // The most derived first: a class before each of its ancestors.
  const auto depth = [this](const std::string &owner) {
    std::size_t levels = 0;
    std::string current = owner;
    for (std::size_t guard = 0; guard < 256; ++guard) {
      current = superClassOf(current);
      if (current.empty()) break;
      ++levels;
    }
    return levels;
  };
  std::vector<std::pair<std::size_t, std::string>> ordered;
  for (const std::string &owner : owners) ordered.emplace_back(depth(owner), owner);
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  owners.clear();
  for (auto &[levels, owner] : ordered) owners.push_back(std::move(owner));
  return owners;
}

std::vector<GenericMethodDeclaration> Context::genericMethodDeclarationsOf(const std::string &type) const {
  std::vector<GenericMethodDeclaration> declarations;
  const StringList ancestors = genericMethodOwnerNames(type);
  for (const Context *scope = this; scope != nullptr; scope = scope->parent_.get()) {
    // In the order of the ancestry, the type's own first: a method it
    // declares again comes before the inherited declaration of the same
    // name and overload number, whatever the order of the owners' names.
    std::vector<std::vector<GenericMethodDeclaration>> byAncestor(ancestors.size());
    for (const auto &[memberKey, list] : scope->genericMethodDeclarationTable_) {
      const std::size_t dot = memberKey.rfind('.');
      if (dot == std::string::npos) continue;
      const std::string_view owner = std::string_view(memberKey).substr(0, dot);
      if (const auto found = std::find(ancestors.begin(), ancestors.end(), owner); found != ancestors.end()) {
        auto &bucket = byAncestor[static_cast<std::size_t>(found - ancestors.begin())];
        bucket.insert(bucket.end(), list.begin(), list.end());
      }
    }
    for (const auto &bucket : byAncestor) declarations.insert(declarations.end(), bucket.begin(), bucket.end());
    if (!declarations.empty()) return declarations;
  }
  return declarations;
}

StringList Context::implementorsOf(const std::string &interfaceName) const {
  const Context &r = root();
  StringList implementors;
  for (const std::string &name : r.knownTypeNameSet_)
    if (r.interfaceNameSet_.count(name) == 0 && r.implementsInterface(name, interfaceName)) implementors.push_back(name);
  return implementors;
}

} // namespace zolv::compiler
