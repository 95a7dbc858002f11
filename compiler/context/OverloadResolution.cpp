// Method overload resolution: the owner that declares the name, its own and
// inherited overloads, argument binding and scoring, ranking, and the
// per-file and process-wide resolution caches.
#include "compiler/context/OverloadBinding.h"

#include "compiler/context/ClassLoaderCalls.h"
#include "compiler/context/Context.h"
#include "compiler/context/ProcessWideCaches.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeRelationSupport.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <unordered_set>

namespace zolv::compiler {

namespace {

// An untyped argument fits whatever parameter it is bound to but earns no points, is skipped when
// specificity is compared, and keeps the call out of the process-wide cache.
bool isUntypedArgument(const std::string &type) { return type.empty() || type == AutoTypedMarker; }

// The name list may be shorter than the argument list. A missing name reads as empty, which the
// binding code treats as a positional argument. The static string keeps the returned reference
// valid.
const std::string &nameAt(const StringList &names, std::size_t i) {
  static const std::string empty;
  return i < names.size() ? names[i] : empty;
}

// Same static flag, variadic shape and pairwise equivalent parameter types.
bool duplicatesOverload(const Context &context, const MethodOverload &a, const MethodOverload &b) {
  // Return type, visibility and default values are not compared, so an inherited overload that
  // differs only in those still counts as a duplicate.
  if (a.isStatic != b.isStatic || a.positionalVariadic != b.positionalVariadic ||
      a.positionalVariadicIndex != b.positionalVariadicIndex || a.namedVariadic != b.namedVariadic ||
      a.namedVariadicIndex != b.namedVariadicIndex || a.parameterTypes.size() != b.parameterTypes.size())
    return false;
  for (std::size_t i = 0; i < a.parameterTypes.size(); ++i)
    if (!typeNamesEquivalent(&context, a.parameterTypes[i], b.parameterTypes[i])) return false;
  return true;
}

// Filter 0 accepts both kinds, 1 only instance methods, 2 only static ones; another value would
// match nothing.
bool matchesStaticMode(std::uint8_t filter, const MethodOverload &overload) {
  return filter == 0 || (filter == 1 && !overload.isStatic) || (filter == 2 && overload.isStatic);
}

// The overload pointer is borrowed from the method table, so a candidate must not outlive the
// table entry it was collected from.
struct Candidate {
  std::string declaringClass;  // empty for the owner's own overloads
  const MethodOverload *overload;
};

std::string erasedName(const Context &context, const std::string &name) {
  return Context::qualifiedBaseTypeName(&context, typerelations::instanceBase(name));
}

// The instantiated form of the owner in the receiver's ancestry that has the method.
std::string findInstanceAncestorWithMethod(const Context &context, const std::string &receiver, const std::string &owner,
                                      const std::string &method) {
  // A name with the "__T_" marker is already an instantiated form, so there is nothing to search
  // for.
  if (owner.find("__T_") != std::string::npos) return owner;
  const std::string ownerErased = erasedName(context, owner);
  if (ownerErased.empty()) return owner;
  std::deque<std::string> queue{receiver};
  // The receiver is marked as visited from the start, so only its supertypes can be returned,
  // never the receiver itself.
  std::unordered_set<std::string> visited{receiver};
  while (!queue.empty()) {
    const std::string current = std::move(queue.front());
    queue.pop_front();
    StringList next = context.interfacesOf(current);
    // The superclass is appended after the interfaces, so at the same depth an interface that has
    // the method is found first.
    if (std::string superclass = context.superClassOf(current); !superclass.empty()) next.push_back(superclass);
    for (const std::string &written : next) {
      // A supertype is written as its declaring class spelled it, so it is qualified from that
      // class and then instantiated before it is compared or marked as visited.
      const std::string supertype = instantiateTypeNameOrSelf(
          &context, Context::qualifySupertypeReference(&context, current, written));
      if (!visited.insert(supertype).second) continue;
      const bool sameTemplate = erasedName(context, supertype) == ownerErased ||
                                simpleTypeNameView(supertype) == simpleTypeNameView(owner);
      // The search is breadth first, so the first match is the one nearest to the receiver. The
      // uninstantiated owner itself is passed over, but its own supertypes are still searched.
      if (sameTemplate && supertype != owner && context.hasMethod(supertype, method)) return supertype;
      queue.push_back(supertype);
    }
  }
  return owner;
}

// The owner instantiated with a generic receiver's arguments, when it has the method.
std::string instanceOwnerForReceiver(const Context &context, const std::string &receiver, const std::string &owner,
                                  const std::string &method) {
  if (owner.find("__T_") != std::string::npos) return owner;
  std::vector<std::string> arguments;
  // The arguments are read from the instantiated receiver when that works, otherwise from the
  // receiver's name as written. If neither yields arguments, the owner stays as it is.
  const std::string instantiated = classloadercalls::instantiate(&context, receiver);
  if (instantiated.empty() || !classloadercalls::instanceArguments(instantiated, arguments) || arguments.empty())
    classloadercalls::instanceArguments(receiver, arguments);
  if (arguments.empty()) return owner;
  // Builds the written generic form from the receiver's arguments in their order: owner Box with
  // arguments A and B becomes "Box<A, B>".
  std::string applied = stripGenericArguments(owner) + "<";
  for (std::size_t i = 0; i < arguments.size(); ++i) applied += (i == 0 ? "" : ", ") + arguments[i];
  applied += ">";
  const std::string instance = classloadercalls::instantiate(&context, applied);
  if (instance.empty() || instance == owner) return owner;
  // The instance is loaded before it is asked for the method, and the plain owner is kept if the
  // instance does not have it.
  typerelations::loadClassQuietly(context, instance);
  return context.hasMethod(instance, method) ? instance : owner;
}

// A copy specialised for the receiver's generic arguments and "this", or the
// stored record when nothing changes.
const MethodOverload &specialised(const MethodOverload &overload, const std::vector<std::string> &parameters,
                                  const std::vector<std::string> &arguments, const std::string &receiver,
                                  MethodOverload &storage) {
  // Both lists are needed for substitution; a receiver without generic arguments leaves the
  // parameter types untouched.
  const bool substitute = !parameters.empty() && !arguments.empty();
  if (!substitute && overload.returnType != "this") return overload;
  // The table record is shared by all receivers, so changes go into the caller's storage. The
  // returned reference points either at that storage or at the record, and both must outlive its
  // use.
  storage = overload;
  if (substitute) {
    for (std::string &type : storage.parameterTypes) type = substituteGenericParameters(type, parameters, arguments);
    storage.returnType = substituteGenericParameters(storage.returnType, parameters, arguments);
  }
  substituteThisReturnType(receiver, storage);
  return storage;
}

// The key of the process-wide cache; empty when the call may not be shared.
std::string processResolutionKey(const Context &context, const std::string &owner, const std::string &method,
                                 const StringList &argumentNames, const StringList &argumentTypes,
                                 std::string_view suffix) {
  // An owner that is not declared here, or whose type may not be cached for the process, gives the
  // empty key, which callers read as "do not share".
  if (!context.isDeclaredClass(owner) || !Context::isProcessCacheableType(&context, owner)) return {};
  StringList keyTypes;
  keyTypes.reserve(argumentTypes.size());
  for (const std::string &type : argumentTypes) {
    // One untyped or uncacheable argument is enough to keep the whole call out of the shared
    // cache.
    if (isUntypedArgument(type) || !Context::isProcessCacheableType(&context, type)) return {};
    keyTypes.push_back(Context::resolvedTypeKey(&context, type));
  }
  std::string key = callArgumentsKey(Context::resolvedTypeKey(&context, owner) + "." + method, argumentNames, keyTypes);
  // The suffix separates static, instance and unfiltered lookups of the same call, which may
  // choose different overloads.
  key += suffix;
  return key;
}

} // namespace

// Fills the binding in both directions: which argument a parameter gets and which parameter an
// argument goes to, with -1 for unbound. Named and positional arguments are handled in one pass in
// call order. On a false result the binding is only partly filled and must not be used.
bool bindArgumentsTo(const std::vector<std::string> &parameterNames, std::size_t parameterCount,
                     bool positionalVariadic, std::int32_t positionalVariadicIndex, bool namedVariadic,
                     std::int32_t namedVariadicIndex, const DefaultValueRuns *defaultValues,
                     const std::vector<std::string> &argumentNames, std::size_t argumentCount,
                     ArgumentBinding &binding, bool positionalAfterNamedFails) {
  // Reset.
  binding.parameterArguments.assign(parameterCount, -1);
  // Callers reuse one binding for several candidates, so nothing from the previous candidate may
  // remain.
  binding.argumentParameters.assign(argumentCount, -1);
  binding.variadicArguments.clear();
  binding.namedVariadicArguments.clear();
  const auto count = static_cast<std::int64_t>(parameterCount);
  // An index outside the parameter list counts as having no variadic parameter, so p and q are
  // either valid positions or -1.
  const std::int64_t p = positionalVariadic && positionalVariadicIndex >= 0 && positionalVariadicIndex < count
                             ? positionalVariadicIndex
                             : -1;
  const std::int64_t q =
      namedVariadic && namedVariadicIndex >= 0 && namedVariadicIndex < count ? namedVariadicIndex : -1;
  std::int64_t next = 0;
  // Binds argument k to the next free positional parameter or the variadic one.
  auto bindPositional = [&](std::size_t k) {
    while (next < count && (next == p || next == q || binding.parameterArguments[next] >= 0)) ++next;
    // The cursor skips p itself, so reaching it means all further positional arguments are
    // collected by the variadic parameter. With parameters (a, rest, c) and p = 1, three
    // positional arguments bind the first to a and the other two to rest; c can then only be bound
    // by name or left to its default.
    if (p >= 0 && next >= p) {
      binding.variadicArguments.push_back(k);
      binding.argumentParameters[k] = static_cast<std::int32_t>(p);
      return true;
    }
    // There are more positional arguments than free parameters, and no variadic one takes the
    // surplus.
    if (next >= count) return false;
    binding.parameterArguments[next] = static_cast<std::int32_t>(k);
    binding.argumentParameters[k] = static_cast<std::int32_t>(next);
    ++next;
    return true;
  };
  std::unordered_set<std::string_view> usedNames;
  bool sawNamed = false;
  for (std::size_t k = 0; k < argumentCount; ++k) {
    const std::string &name = nameAt(argumentNames, k);
    if (name.empty()) {
      // 2-3. Positional, after a named argument only where the caller allows it.
      if ((sawNamed && positionalAfterNamedFails) || !bindPositional(k)) return false;
      continue;
    }
    // Named: once, to the parameter of that name, else the named variadic one.
    sawNamed = true;
    // A repeated name fails even when both arguments would have gone to the named variadic
    // parameter.
    if (!usedNames.insert(name).second) return false;
    std::int64_t target = -1;
    // Variadic parameters are excluded, so an argument that carries the name of one is treated as
    // an unknown name and needs a named variadic parameter to take it.
    for (std::int64_t i = 0; i < count && i < static_cast<std::int64_t>(parameterNames.size()); ++i)
      if (i != p && i != q && parameterNames[i] == name) target = i;
    if (target >= 0) {
      // A positional argument already took this parameter: for (a, b), the call (1, a = 2) fails
      // here.
      if (binding.parameterArguments[target] >= 0) return false;
      binding.parameterArguments[target] = static_cast<std::int32_t>(k);
      binding.argumentParameters[k] = static_cast<std::int32_t>(target);
      continue;
    }
    if (q < 0) return false;
    binding.namedVariadicArguments.push_back(k);
    binding.argumentParameters[k] = static_cast<std::int32_t>(q);
  }
  // Every other unbound parameter needs a default value.
  if (defaultValues == nullptr) return true;
  // This check runs only when default values were passed in; with a null pointer, missing
  // arguments have already been accepted.
  for (std::int64_t i = 0; i < count; ++i) {
    if (i == p || i == q || binding.parameterArguments[i] >= 0) continue;
    // A default list that is too short and an empty entry both mean that the parameter has no
    // default.
    if (static_cast<std::size_t>(i) >= defaultValues->size() || (*defaultValues)[i].empty()) return false;
  }
  return true;
}

// Returns 1 when a is more specific, -1 when b is, and 0 when neither wins. Each position can give
// a point to one side, and a win holds only if the other side wins nowhere.
int compareOverloadSpecificity(const Context &context, const std::vector<std::string> &a,
                               const std::vector<std::string> &b, const std::vector<std::string> &argumentTypes) {
  bool aWins = false;
  bool bWins = false;
  // Positions past the shortest list are not compared, so lists of two and three parameters with
  // two arguments are judged on the first two.
  const std::size_t positions = std::min({a.size(), b.size(), argumentTypes.size()});
  for (std::size_t i = 0; i < positions; ++i) {
    const std::string &pa = a[i];
    const std::string &pb = b[i];
    const std::string &t = argumentTypes[i];
    // Positions that cannot decide.
    if (pa.empty() || pb.empty() || isUntypedArgument(t) || pa == pb || typeNamesEquivalent(&context, pa, pb)) continue;
    // An exact match wins.
    const bool aExact = pa == t || typeNamesEquivalent(&context, pa, t);
    const bool bExact = pb == t || typeNamesEquivalent(&context, pb, t);
    // Exactness is decided before assignability, so a parameter equal to the argument type wins
    // the position even if the other one is narrower.
    if (aExact != bExact) {
      (aExact ? aWins : bWins) = true;
      continue;
    }
    // Object loses against any other accepting type.
    if (context.isAssignable(pa, t) && context.isAssignable(pb, t)) {
      // Only the simple name is looked at. This rule applies when both parameters accept the
      // argument and neither or both match it exactly.
      const bool aObject = simpleTypeNameView(pa) == "Object";
      const bool bObject = simpleTypeNameView(pb) == "Object";
      if (aObject != bObject) {
        (aObject ? bWins : aWins) = true;
        continue;
      }
    }
    // The narrower type wins.
    const bool aToB = context.isAssignable(pb, pa);
    // The target comes first in isAssignable. If Cat fits Animal but not the reverse, the side
    // that declares Cat wins; if both or neither fit, the position stays undecided.
    const bool bToA = context.isAssignable(pa, pb);
    if (aToB && !bToA) aWins = true;
    else if (bToA && !aToB) bWins = true;
  }
  // Wins on both sides cancel out: (Cat, Animal) against (Animal, Cat) gives 0 and leaves the
  // choice to the caller's next rule.
  if (aWins == bWins) return 0;
  return aWins ? 1 : -1;
}

// Argument names become the keys of a named variadic parameter, so its first generic argument has
// to be String: Map<String, Integer> passes, Map<Integer, Integer> does not. Overloads without
// such a parameter pass as well.
bool namedVariadicKeyedByString(const std::vector<std::string> &parameterTypes, bool namedVariadic,
                                std::int32_t namedVariadicIndex) {
  if (!namedVariadic) return true;
  if (namedVariadicIndex < 0 || static_cast<std::size_t>(namedVariadicIndex) >= parameterTypes.size()) return false;
  const std::string key = genericArgumentOrObject(parameterTypes[namedVariadicIndex], 0);
  return key == "String" || key == "zolv.String";
}

// Scores an overload that has already been bound. The early returns leave before viable is set, so
// one argument that does not fit rules the overload out, whatever the others earned.
OverloadScore scoreOverload(const Context &context, const std::vector<std::string> &parameterTypes,
                            const std::vector<bool> &notnullBits, bool positionalVariadic,
                            std::int32_t positionalVariadicIndex, bool namedVariadic,
                            std::int32_t namedVariadicIndex, const ArgumentBinding &binding,
                            const std::vector<std::string> &argumentTypes, AcceptRule rule) {
  OverloadScore result;
  for (std::size_t i = 0; i < argumentTypes.size(); ++i) {
    const std::int32_t p = i < binding.argumentParameters.size() ? binding.argumentParameters[i] : -1;
    if (p < 0 || static_cast<std::size_t>(p) >= parameterTypes.size()) return result;
    std::string expected = parameterTypes[p];
    // A variadic argument is compared with the element type, not the container: List<String>
    // expects String for each positional argument, and Map<String, Integer> expects Integer for
    // each named one.
    if (positionalVariadic && p == positionalVariadicIndex) expected = genericArgumentOrObject(expected, 0);
    else if (namedVariadic && p == namedVariadicIndex) expected = genericArgumentOrObject(expected, 1);
    const std::string &actual = argumentTypes[i];
    const bool notnull = static_cast<std::size_t>(p) < notnullBits.size() && notnullBits[p];
    // A null for a notnull parameter does not rule the overload out. It is counted separately, so
    // that the ranking can put such overloads behind those with fewer of these nulls.
    if (actual == "null" && notnull) {
      ++result.nullCount;
    } else if (isUntypedArgument(actual)) {
      // matches without points
    } else if (actual == expected || typesEquivalentForOverload(&context, expected, actual)) {
      // An exact or equivalent type earns 8 and a merely assignable one 2, so one exact match
      // outweighs three assignable arguments.
      result.score += 8;
    } else if ((rule == AcceptRule::WideningOrAssignable && Context::isNumericWidening(expected, actual)) ||
               context.isAssignable(expected, actual)) {
      result.score += 2;
    } else {
      return result;
    }
  }
  // Arity adjustments.
  if (positionalVariadic) {
    // A fixed parameter list is preferred over a variadic one that fits equally well. For one
    // String argument, a single String parameter scores 8 + 1 = 9, while a variadic String
    // parameter scores 8 - 1 = 7.
    result.score -= namedVariadic ? 3 : 1;
  } else if (namedVariadic) {
    result.score -= 2;
  } else if (argumentTypes.size() == parameterTypes.size()) {
    // The extra point goes only to overloads that need no default value for this call.
    result.score += 1;
  }
  // Each argument swept up by the named variadic parameter costs 2 more, which favours overloads
  // that declare the name.
  result.score -= 2 * static_cast<std::int32_t>(binding.namedVariadicArguments.size());
  result.viable = true;
  return result;
}

// Names are part of the key because they change the binding. Name "Box.put" with types String and
// Integer, the second named size, gives "Box.put(String,size=Integer)".
std::string callArgumentsKey(std::string_view name, const std::vector<std::string> &argumentNames,
                             const std::vector<std::string> &argumentTypes) {
  std::string key(name);
  key += '(';
  for (std::size_t i = 0; i < argumentTypes.size(); ++i) {
    if (i != 0) key += ',';
    const std::string &argumentName = nameAt(argumentNames, i);
    if (!argumentName.empty()) {
      key += argumentName;
      key += '=';
    }
    key += argumentTypes[i];
  }
  key += ')';
  return key;
}

// Tries the per-file cache, then the process-wide one, and only then resolves: it finds the owner,
// replaces it with an instantiated form where one applies, collects own and inherited candidates,
// and ranks them. Failures are remembered per file but not process-wide.
bool Context::resolveMethod(const std::string &owner, const std::string &methodName, const StringList &argumentNames,
                            const StringList &argumentTypes, std::uint8_t staticFilter, std::string &outOwner,
                            MethodOverload &outOverload) const {
  // Keys.
  validateQueryCaches(this);
  const std::string_view suffix = staticFilter == 1 ? "|instance" : staticFilter == 2 ? "|static" : "";
  std::string key = callArgumentsKey(owner + "." + methodName, argumentNames, argumentTypes);
  key += suffix;
  // The caches are validated again before the write, because the work since the first validation
  // may have loaded classes.
  auto store = [&](MethodResolutionEntry entry) {
    validateQueryCaches(this);
    queryCacheScope().methodResolutionCache_[key] = std::move(entry);
  };
  // Stores a negative entry, so a repeated failing call ends at the cache lookup. The output
  // parameters are left alone.
  auto fail = [&]() {
    store(MethodResolutionEntry{});
    return false;
  };
  // Per-file cache.
  {
    const Context &scope = queryCacheScope();
    if (auto hit = scope.methodResolutionCache_.find(key); hit != scope.methodResolutionCache_.end()) {
      if (hit->second.found) {
        outOwner = hit->second.owner;
        outOverload = hit->second.overload;
      }
      return hit->second.found;
    }
  }
  // Process-wide cache.
  const std::string processKey = processResolutionKey(*this, owner, methodName, argumentNames, argumentTypes, suffix);
  // A shared hit is used only if its owner is declared here or can be loaded now. Otherwise the
  // call is resolved from the start as if nothing had been found.
  if (!processKey.empty()) {
    MethodResolutionEntry shared;
    if (processMethodResolutionCache().lookup(processKey, shared) &&
        (isDeclaredClass(shared.owner) || typerelations::loadClassQuietly(*this, shared.owner))) {
      outOwner = shared.owner;
      outOverload = shared.overload;
      // The outputs are copied first because this moves the shared entry into the per-file cache.
      store(std::move(shared));
      return true;
    }
  }
  // Records a chosen overload per file and, when found and shareable,
  // process-wide under the owner's shared spelling (nothing when it is empty).
  auto choose = [&](const std::string &declaringOwner, const MethodOverload &overload, bool found) {
    outOwner = declaringOwner;
    outOverload = overload;
    MethodResolutionEntry entry{found, declaringOwner, overload};
    store(entry);
    if (found && !processKey.empty()) {
      // The per-file entry keeps the owner's name as this file sees it; only the shared entry gets
      // the other spelling, so the per-file store has to come first.
      entry.owner = typerelations::sharedCacheOwnerName(*this, owner, declaringOwner);
      if (!entry.owner.empty()) processMethodResolutionCache().store(processKey, entry);
    }
    return !overload.returnType.empty();
  };

  // Owner resolution.
  std::string resolved = resolveMethodOwner(owner, methodName, argumentNames, argumentTypes);
  if (resolved.empty()) return fail();
  // The method owner may be the plain template, while the receiver inherits from an instance of
  // it. The instance is looked for among the ancestors first, and the receiver's own arguments are
  // applied only if that gives no "__T_" name.
  resolved = findInstanceAncestorWithMethod(*this, owner, resolved, methodName);
  std::string registered;
  const bool receiverIsInstance = (classloadercalls::instanceBaseName(owner, registered) && !registered.empty()) ||
                                  owner.find('<') != std::string::npos;
  if (resolved.find("__T_") == std::string::npos && receiverIsInstance)
    resolved = instanceOwnerForReceiver(*this, owner, resolved, methodName);

  // Own overloads; without any, the fallback (12).
  const auto &table = methodTable();
  auto own = table.find(resolved + "." + methodName);
  std::vector<std::string> parameters;
  std::vector<std::string> arguments;
  // These lists belong to the receiver, not to the resolved owner, and are used to specialise each
  // candidate below.
  typerelations::genericSignature(*this, owner, parameters, arguments);
  if (own == table.end() || own->second.empty()) {
    const Context &r = root();
    const MethodOverload *first = nullptr;
    // Only the first entry found along the ancestors is considered. If it is of the wrong static
    // kind the lookup fails, without trying an ancestor further up.
    for (const std::string &name : typeAndAncestors(resolved)) {
      if (auto found = r.primaryMethodOverloadTable_.find(name + "." + methodName);
          found != r.primaryMethodOverloadTable_.end()) {
        first = &found->second;
        break;
      }
    }
    if (first == nullptr || !matchesStaticMode(staticFilter, *first)) return fail();
    // Replacing "this" changes the record, so it is done on a copy and the root's table stays as
    // it was.
    MethodOverload copy = *first;
    substituteThisReturnType(owner, copy);
    return choose(resolved, copy, !copy.returnType.empty());
  }

  // Inherited candidates, breadth first from the receiver.
  std::vector<Candidate> candidates;
  // Own overloads go in first, so an inherited one with the same signature is later dropped as a
  // duplicate and the override stays.
  for (const MethodOverload &overload : own->second) candidates.push_back({std::string(), &overload});
  {
    std::deque<std::string> queue{owner};
    std::unordered_set<std::string> visited;
    while (!queue.empty()) {
      const std::string current = std::move(queue.front());
      queue.pop_front();
      // The check is made on leaving the queue, so a type reached along several paths is queued
      // more than once but handled once, and cyclic ancestry ends.
      if (current.empty() || !visited.insert(current).second) continue;
      if (std::string superclass = superClassOf(current); !superclass.empty())
        queue.push_back(instantiateTypeNameOrSelf(this, qualifySupertypeReference(this, current, superclass)));
      for (const std::string &implemented : interfacesOf(current))
        queue.push_back(instantiateTypeNameOrSelf(this, qualifySupertypeReference(this, current, implemented)));
      // The resolved owner's overloads are already in the list. The skip comes after its
      // supertypes were queued, so their overloads are still found.
      if (current == resolved || typesEquivalentForOverload(this, current, resolved)) continue;
      auto inherited = table.find(current + "." + methodName);
      if (inherited == table.end()) continue;
      for (const MethodOverload &overload : inherited->second) {
        // A private overload of another class is not inherited, and it must not hide an accessible
        // one further up either.
        if (overload.visibility == VisibilityPrivate) continue;
        bool duplicate = false;
        for (const Candidate &candidate : candidates)
          if (duplicatesOverload(*this, *candidate.overload, overload)) duplicate = true;
        if (!duplicate) candidates.push_back({current, &overload});
      }
    }
  }
  auto declaringOf = [&](const Candidate &candidate) {
    return candidate.declaringClass.empty() ? resolved : candidate.declaringClass;
  };

  // Selection without arguments.
  if (argumentTypes.empty()) {
    // An overload is callable here if every non-variadic parameter has a default. Fewer such
    // parameters win, then non-variadic over variadic, then the lower overload index: f() beats
    // f(rest...), and both beat f(a = 1).
    const Candidate *best = nullptr;
    std::size_t bestRegular = 0;
    bool bestVariadic = false;
    for (const Candidate &candidate : candidates) {
      const MethodOverload &overload = *candidate.overload;
      if (!matchesStaticMode(staticFilter, overload)) continue;
      std::size_t regular = 0;
      bool callable = true;
      for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        if ((overload.positionalVariadic && index == overload.positionalVariadicIndex) ||
            (overload.namedVariadic && index == overload.namedVariadicIndex))
          continue;
        ++regular;
        if (i >= overload.defaultValues.size() || overload.defaultValues[i].empty()) callable = false;
      }
      if (!callable) continue;
      const bool variadic = overload.positionalVariadic || overload.namedVariadic;
      const bool better = best == nullptr || regular < bestRegular ||
                          (regular == bestRegular && bestVariadic && !variadic) ||
                          (regular == bestRegular && bestVariadic == variadic &&
                           overload.overloadIndex < best->overload->overloadIndex);
      if (!better) continue;
      best = &candidate;
      bestRegular = regular;
      bestVariadic = variadic;
    }
    // When no overload can be called without arguments, the first one of the right static kind is
    // returned, so success here does not prove that an empty call is valid.
    if (best == nullptr)
      for (const Candidate &candidate : candidates)
        if (matchesStaticMode(staticFilter, *candidate.overload)) {
          best = &candidate;
          break;
        }
    if (best == nullptr) return fail();
    MethodOverload storage;
    const MethodOverload &chosen = specialised(*best->overload, parameters, arguments, owner, storage);
    return choose(declaringOf(*best), chosen, !chosen.returnType.empty());
  }

  // 9-10. Scoring and ranking.
  const bool someNull = std::find(argumentTypes.begin(), argumentTypes.end(), "null") != argumentTypes.end();
  const Candidate *best = nullptr;
  MethodOverload bestForm;
  std::int32_t bestNulls = INT_MAX;
  std::int32_t bestScore = INT_MIN;
  bool ambiguous = false;
  ArgumentBinding binding;
  for (const Candidate &candidate : candidates) {
    if (!matchesStaticMode(staticFilter, *candidate.overload)) continue;
    MethodOverload storage;
    // Specialising comes before scoring, so arguments are compared with the receiver's actual
    // types and not with the generic parameter names.
    const MethodOverload &form = specialised(*candidate.overload, parameters, arguments, owner, storage);
    if (!bindArguments(form, argumentNames, argumentTypes.size(), binding)) continue;
    if (!namedVariadicKeyedByString(form.parameterTypes, form.namedVariadic, form.namedVariadicIndex)) continue;
    const OverloadScore scored =
        scoreOverload(*this, form.parameterTypes, form.notnullBits, form.positionalVariadic,
                      form.positionalVariadicIndex, form.namedVariadic, form.namedVariadicIndex, binding,
                      argumentTypes, AcceptRule::Assignable);
    if (!scored.viable) continue;
    // The null count is compared before the score: an overload with no such null and score 2 beats
    // one with a single null and score 20.
    bool better = scored.nullCount < bestNulls || (scored.nullCount == bestNulls && scored.score > bestScore);
    if (!better && scored.nullCount == bestNulls && scored.score == bestScore) {
      if (best == nullptr) {
        // Equal candidates are separated by specificity, then by fewer parameters, and only then
        // by ambiguity or overload index.
        better = true;
      } else if (const int specificity =
                     compareOverloadSpecificity(*this, form.parameterTypes, bestForm.parameterTypes, argumentTypes);
                 specificity != 0) {
        better = specificity > 0;
      } else if (form.parameterTypes.size() != bestForm.parameterTypes.size()) {
        better = form.parameterTypes.size() < bestForm.parameterTypes.size();
      } else if (someNull || argumentTypes.size() < form.parameterTypes.size()) {
        // The current best is kept and the tie only flagged, because a later candidate that is
        // strictly better clears the flag. The overload index decides only when no null was passed
        // and no argument was left out.
        ambiguous = true;
      } else {
        better = form.overloadIndex < bestForm.overloadIndex;
      }
    }
    if (!better) continue;
    best = &candidate;
    // The form may refer to storage that ends with this iteration, so it has to be copied.
    bestForm = form;
    bestNulls = scored.nullCount;
    bestScore = scored.score;
    ambiguous = false;
  }
  if (best == nullptr || ambiguous) return fail();
  return choose(declaringOf(*best), bestForm, true);
}

bool Context::resolveMethodWithDefaults(const std::string &owner, const std::string &methodName,
                                        std::string &outOwner, MethodOverload &outOverload) const {
  // The empty type list leads to the selection without arguments, and filter 0 admits static and
  // instance methods.
  return resolveMethod(owner, methodName, emptyStringList(), emptyStringList(), 0, outOwner, outOverload);
}

bool Context::resolveMethodAnyKind(const std::string &owner, const std::string &methodName,
                                   const StringList &argumentNames, const StringList &argumentTypes,
                                   std::string &outOwner, MethodOverload &outOverload) const {
  return resolveMethod(owner, methodName, argumentNames, argumentTypes, 0, outOwner, outOverload);
}

bool Context::resolveMethodOfKind(const std::string &owner, const std::string &methodName,
                                  const StringList &argumentNames, const StringList &argumentTypes, bool isStatic,
                                  std::string &outOwner, MethodOverload &outOverload) const {
  // Turns the flag into the filter values: 2 for static, 1 for instance.
  return resolveMethod(owner, methodName, argumentNames, argumentTypes, isStatic ? 2 : 1, outOwner, outOverload);
}

bool Context::resolveMethodPositional(const std::string &owner, const std::string &methodName,
                                      const StringList &argumentTypes, std::string &outOwner,
                                      MethodOverload &outOverload) const {
  // With an empty name list, every argument is bound by position.
  return resolveMethod(owner, methodName, emptyStringList(), argumentTypes, 0, outOwner, outOverload);
}

bool Context::resolveMethodTypesOnly(const std::string &owner, const std::string &methodName,
                                     const StringList &argumentTypes, bool isStatic, std::string &outOwner,
                                     MethodOverload &outOverload) const {
  return resolveMethod(owner, methodName, emptyStringList(), argumentTypes, isStatic ? 2 : 1, outOwner, outOverload);
}

} // namespace zolv::compiler
