// Constructor and function overload resolution: the siblings of method
// resolution, with their own candidate sources, tie-break order and caching.
#include "compiler/context/Context.h"
#include "compiler/context/OverloadBinding.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeRelationSupport.h"

#include <algorithm>
#include <climits>

namespace zolv::compiler {

namespace {

// The ranking shared by constructors and functions.
template <class Overload>
class OverloadRanking {
public:
  // Keeps references to the context and the argument types, so both must outlive the ranking. A
  // null argument is recognised by the exact type name "null".
  OverloadRanking(const Context &context, const StringList &argumentTypes)
      : context_(context), argumentTypes_(argumentTypes),
        someNull_(std::find(argumentTypes.begin(), argumentTypes.end(), "null") != argumentTypes.end()) {}

  // Compares null count first and score second: a candidate with 0 nulls and score 10 beats one
  // with 1 null and score 90. Only when both are equal does the tie-break run.
  void offer(const Overload &candidate, const OverloadScore &scored) {
    bool better = scored.nullCount < nulls_ || (scored.nullCount == nulls_ && scored.score > score_);
    if (!better && scored.nullCount == nulls_ && scored.score == score_) better = winsTie(candidate);
    if (!better) return;
    best_ = candidate;
    hasBest_ = true;
    nulls_ = scored.nullCount;
    score_ = scored.score;
    // An ambiguity concerns the previous best only, so a candidate that replaces it clears the
    // mark.
    ambiguous_ = false;
  }

  // The chosen overload; null when there is none or the call is ambiguous.
  const Overload *chosen() const { return hasBest_ && !ambiguous_ ? &best_ : nullptr; }

private:
  // Expects a candidate whose null count and score equal the current best's. Returning false keeps
  // the current best, but may also mark the call ambiguous, so this is more than a plain
  // comparison.
  bool winsTie(const Overload &candidate) {
    // Fewer parameters first.
    if (!hasBest_) return true;
    if (candidate.parameterTypes.size() != best_.parameterTypes.size())
      return candidate.parameterTypes.size() < best_.parameterTypes.size();
    // Specificity.
    const int specificity =
        compareOverloadSpecificity(context_, candidate.parameterTypes, best_.parameterTypes, argumentTypes_);
    if (specificity != 0) return specificity > 0;
    // Unbroken ties.
    if (someNull_ || argumentTypes_.size() < candidate.parameterTypes.size()) {
      // Both candidates have the same number of parameters here and neither is more specific. With
      // a null argument, or fewer arguments than parameters, the declaration order is not allowed
      // to decide; the best stays stored but chosen() returns null until a better candidate
      // arrives.
      ambiguous_ = true;
      return false;
    }
    // The lower index wins, which makes the result independent of the order in which candidates
    // are offered at this step.
    return candidate.overloadIndex < best_.overloadIndex;
  }

  const Context &context_;
  const StringList &argumentTypes_;
  const bool someNull_;
  Overload best_;
  bool hasBest_ = false;
  // The worst possible values, so the first candidate offered is accepted whatever its score.
  std::int32_t nulls_ = INT_MAX;
  std::int32_t score_ = INT_MIN;
  bool ambiguous_ = false;
};

// Runs the cheap rejections before scoring. When it returns false, the contents of out must not be
// used, as they may be unset or belong to a candidate that is not viable. The binding is scratch
// space that callers reuse from one candidate to the next.
template <class Overload>
bool scoreCandidate(const Context &context, const Overload &overload, const StringList &argumentNames,
                    const StringList &argumentTypes, AcceptRule rule, ArgumentBinding &binding, OverloadScore &out) {
  if (!bindArguments(overload, argumentNames, argumentTypes.size(), binding)) return false;
  if (!namedVariadicKeyedByString(overload.parameterTypes, overload.namedVariadic, overload.namedVariadicIndex))
    return false;
  out = scoreOverload(context, overload.parameterTypes, overload.notnullBits, overload.positionalVariadic,
                      overload.positionalVariadicIndex, overload.namedVariadic, overload.namedVariadicIndex, binding,
                      argumentTypes, rule);
  return out.viable;
}

} // namespace

// Returns false when no constructor is registered, none is accessible and viable, or the best ones
// are ambiguous; outOverload is then left untouched. On success it holds the form with generic
// parameters already replaced, not the registered declaration.
bool Context::resolveConstructor(const std::string &className, const StringList &argumentNames,
                                 const StringList &argumentTypes, ConstructorOverload &outOverload) const {
  // The registered constructors.
  const std::vector<ConstructorOverload> &constructors = constructorOverloads(className);
  if (constructors.empty()) return false;
  // Specialisation for the class's generic arguments.
  std::vector<std::string> parameters;
  std::vector<std::string> arguments;
  typerelations::genericSignature(*this, className, parameters, arguments);
  // Both lists are needed: for a class named without generic arguments the parameter types stay as
  // declared.
  const bool substitute = !parameters.empty() && !arguments.empty();
  // 3-5. Access, binding, scoring, ranking.
  OverloadRanking<ConstructorOverload> ranking(*this, argumentTypes);
  ArgumentBinding binding;
  for (const ConstructorOverload &constructor : constructors) {
    if (!isAccessibleFrom(className, constructor.visibility)) continue;
    // Works on a copy, because the list is a reference to the registered overloads and
    // substitution would otherwise change them for later calls. Substituting before scoring lets
    // arguments be compared with the actual types.
    ConstructorOverload form = constructor;
    if (substitute)
      for (std::string &type : form.parameterTypes) type = substituteGenericParameters(type, parameters, arguments);
    OverloadScore scored;
    if (!scoreCandidate(*this, form, argumentNames, argumentTypes, AcceptRule::Assignable, binding, scored)) continue;
    ranking.offer(form, scored);
  }
  const ConstructorOverload *chosen = ranking.chosen();
  if (chosen == nullptr) return false;
  outOverload = *chosen;
  return true;
}

bool Context::resolveConstructorDefault(const std::string &className, const StringList &argumentTypes,
                                        ConstructorOverload &outOverload) const {
  // An empty name list means that no argument is passed by name.
  return resolveConstructor(className, emptyStringList(), argumentTypes, outOverload);
}

// Returns true only if an overload was chosen and its return type is known. With an empty return
// type it returns false although outOverload has been filled; on the other failures outOverload is
// untouched. Cached and fresh answers behave alike in this.
bool Context::resolveFunction(const std::string &functionName, const StringList &argumentNames,
                              const StringList &argumentTypes, FunctionOverload &outOverload) const {
  // The key, separated per enclosing function.
  validateQueryCaches(this);
  std::string key = callArgumentsKey(functionName, argumentNames, argumentTypes);
  // The visible overloads can depend on the enclosing function, so the same call in two functions
  // must not share an entry. Outside a function the key has no prefix.
  if (const std::string symbol = currentFunctionSymbol(); !symbol.empty()) key = symbol + "\n" + key;
  // Per-file cache.
  {
    const Context &scope = queryCacheScope();
    if (auto hit = scope.functionResolutionCache_.find(key); hit != scope.functionResolutionCache_.end()) {
      if (!hit->second.found) return false;
      outOverload = hit->second.overload;
      return !outOverload.returnType.empty();
    }
  }
  // Failures are stored too, so a call that cannot be resolved is not ranked again. The caches are
  // validated once more before writing, since the queries made in between run after the first
  // check.
  auto store = [&](bool found, const FunctionOverload &overload) {
    validateQueryCaches(this);
    queryCacheScope().functionResolutionCache_[key] = FunctionResolutionEntry{found, overload};
  };
  // The overloads visible from this scope.
  const std::vector<FunctionOverload> overloads = functionOverloads(functionName);
  if (overloads.empty()) {
    store(false, FunctionOverload{});
    return false;
  }
  // 4-5. Bind, score, rank.
  OverloadRanking<FunctionOverload> ranking(*this, argumentTypes);
  ArgumentBinding binding;
  // Unlike constructors, functions are neither filtered by access nor specialised here, and their
  // arguments are scored under the rule that also admits widening.
  for (const FunctionOverload &overload : overloads) {
    OverloadScore scored;
    if (!scoreCandidate(*this, overload, argumentNames, argumentTypes, AcceptRule::WideningOrAssignable, binding,
                        scored))
      continue;
    ranking.offer(overload, scored);
  }
  const FunctionOverload *chosen = ranking.chosen();
  if (chosen == nullptr) {
    store(false, FunctionOverload{});
    return false;
  }
  // The chosen pointer refers to the ranking's own copy, which ends with this call, so the
  // overload is copied out and into the cache.
  outOverload = *chosen;
  store(true, *chosen);
  return !chosen->returnType.empty();
}

} // namespace zolv::compiler
