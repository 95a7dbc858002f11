// Generic method calls: the declarations a call can mean, the chosen one
// (argument fit, score, specificity), its type arguments, its concrete
// parameter and return types, its symbol, and the unit that defines it.
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/generics/BodySubstitution.h"

#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/generics/GenericArgumentMatching.h"
#include "compiler/semantic/generics/GenericMessages.h"
#include "compiler/semantic/generics/GenericMethodBundles.h"
#include "compiler/semantic/generics/GenericMethodResolution.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/semantic/generics/GenericTypeMatching.h"
#include "compiler/semantic/generics/ReturnTypeInference.h"
#include "compiler/semantic/generics/SpecializationKeys.h"
#include "compiler/semantic/generics/SpecializationSymbols.h"
#include "compiler/semantic/generics/SpecializedMethodNode.h"
#include "compiler/semantic/generics/TemplateSource.h"
#include "compiler/semantic/generics/TypeArgumentInference.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/semantic/typing/LambdaTyping.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

namespace zolv::compiler {

namespace method_specialization_detail {

// One declaration as evaluate specialised it. The two type lists about arguments and parameters
// run by parameter position, typeArguments by the order of the declaration's generic parameters.
struct Candidate {
  // Already carries the receiver's class arguments. An untyped parameter stays untyped here, while
  // parameterTypes below has the type it took from its argument.
  GenericMethodDeclaration declaration;
  std::shared_ptr<MethodNode> method;  // null when the declaration has a return type
  // An empty entry adds nothing to the score; evaluate empties the one of a lambda meant for an
  // interface parameter.
  std::vector<std::string> boundArgumentTypes;
  std::vector<std::string> parameterTypes;
  std::vector<std::string> typeArguments;
  std::string returnType;
  std::int32_t score = 0;
};

// One request: what the call asks for and the keys it is cached under.
struct Request {
  std::shared_ptr<Context> context;
  // Keeps the type arguments of a receiver such as Bag<Int>, which bindReceiverClassParameters
  // reads. The owner below may be replaced by its resolved name.
  std::string writtenOwner;
  std::string owner;
  std::string name;
  // Refers to the caller's list, so a Request must not outlive the call it was made for.
  const std::vector<std::shared_ptr<AbstractNode>> &argumentNodes;
  TokenPtr token;
  bool isStatic = false;
  // The explicit ones, completed for repository calls; empty means that they are inferred.
  std::vector<std::string> typeArguments;
  std::string ownerKey;
  GenericCallArguments arguments;
  std::string caller;
  std::string requestKey;
  std::string sharedKey;

  // Thrown inside the overload loop, this error is remembered and the next declaration is tried;
  // elsewhere it ends the call.
  [[noreturn]] void fail(const std::string &message) const {
    throw CompilerException(token, message, CompilerException::TypeErrorKind);
  }
  std::string ownerOf(const GenericMethodDeclaration &declaration) const {
    return declaration.owner.empty() ? owner : declaration.owner;
  }
  // Access is judged from the class that declares the method, which for an inherited one is not
  // the receiver's.
  bool accessible(const GenericMethodDeclaration &declaration) const {
    return context->isAccessibleFrom(ownerOf(declaration), declaration.visibility);
  }
  // Can still be empty; native registration is skipped then.
  std::string unitPath() const {
    std::string unit = genericCallerSourceUnit(context, token);
    return unit.empty() ? context->sourcePath() : unit;
  }
};

// Whether the declaration belongs to the receiver's own class (not to one of
// its supertypes, whose parameters are named and bound by that supertype).
bool declaredByReceiverClass(const Request &request, const GenericMethodDeclaration &declaration) {
  if (declaration.owner.empty() || declaration.owner == request.owner) return true;
  // A declaration may carry a shorter name: Bag matches the owner app.Bag only once it is
  // resolved.
  const std::string declaring = ClassLoader::resolveTypeName(declaration.owner, request.context, request.token);
  return !declaring.empty() && declaring == request.owner;
}

// A receiver that applies a generic class (Bag<Int>) binds the class's
// parameters: they are replaced in every parameter type and in the result
// type of the class's own generic methods, inside function types and generic
// arguments too, before the call's type arguments are applied. A parameter of
// the method with the same name hides the class's.
void bindReceiverClassParameters(const Request &request, std::vector<GenericMethodDeclaration> &declarations) {
  std::vector<std::string> names;
  std::vector<std::string> arguments;
  // Names and arguments must pair up one to one, otherwise the declarations keep their class
  // parameters as they are.
  if (!ClassLoader::genericSignatureOf(request.writtenOwner, request.context, request.token, names, arguments) ||
      names.empty() || names.size() != arguments.size()) {
    return;
  }
  for (GenericMethodDeclaration &declaration : declarations) {
    if (!declaredByReceiverClass(request, declaration)) continue;
    std::vector<std::string> classNames;
    std::vector<std::string> classArguments;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool hidden = std::any_of(declaration.genericParameters.begin(), declaration.genericParameters.end(),
                                      [&](const GenericParameterEntry &own) { return own.name == names[i]; });
      // For Bag<Int> with class parameter T, a parameter type T becomes Int, but a method that
      // declares its own T keeps it for the call to fill. An empty argument is left out so that it
      // does not wipe out the name.
      if (hidden || arguments[i].empty()) continue;
      classNames.push_back(names[i]);
      classArguments.push_back(arguments[i]);
    }
    if (classNames.empty()) continue;
    // The list holds this call's copies, so the context's declarations keep their class parameters
    // for receivers with other arguments.
    for (std::string &type : declaration.parameterTypes) {
      type = substituteGenericParameters(type, classNames, classArguments);
    }
    declaration.returnType = substituteGenericParameters(declaration.returnType, classNames, classArguments);
  }
}

// Registers a native specialisation with the unit that calls it.
void realiseNatively(const std::string &path, const std::string &symbol, const std::string &owner,
                     const std::shared_ptr<MethodNode> &node, const std::string &memberStem,
                     const std::shared_ptr<Context> &context) {
  // Without a node the symbol is still declared, with its owner and member stem.
  if (node) setSourcePathInTree(path, node);
  Context::declareGenericMethodTemplate(context.get(), path, symbol, owner, node, memberStem);
}

// A cached entry answers the call.
GenericFunctionSpec answerFromEntry(const Request &request, const GenericMethodSpecializationEntry &entry) {
  // A cache hit gives the signature but does not show that a body is defined for this caller, so
  // the bundle step runs on a hit as well.
  if (!entry.spec.isNative) return ensureSpecializationInBundle(request.context, request.token, entry);
  GenericFunctionSpec spec = entry.spec;
  // Only the copy gets the new symbol; the cached entry stays as it was stored.
  spec.symbolName = nativeSpecializationSymbol(request.context, entry.owner, request.name,
                                               entry.declaration.overloadIndex, entry.typeArguments, request.token);
  const std::string path = request.unitPath();
  // A second call in the same unit finds the template and does not register it again.
  if (!path.empty() && !Context::hasGenericMethodTemplate(request.context.get(), path, spec.symbolName)) {
    realiseNatively(path, spec.symbolName, entry.owner, nativeSpecializationNode(entry, request.context, request.token),
                    entry.memberStem, request.context);
  }
  return spec;
}

// Tries the caller's own key before the shared one. An entry this context may not access is passed
// over, not refused, so the resolution can still find another overload. The pointer leads into the
// thread's cache, which owns the entry.
const GenericMethodSpecializationEntry *cachedEntry(const Request &request) {
  auto &cache = genericThreadState().resolvedGenericMethodSpecializations;
  for (const std::string *key : {&request.requestKey, &request.sharedKey}) {
    auto found = cache.find(*key);
    if (found != cache.end() && request.accessible(found->second.declaration)) return &found->second;
  }
  return nullptr;
}

// Score of a declaration's parameter types against the bound argument types.
std::int32_t scoreOf(const Request &request, const GenericMethodDeclaration &declaration,
                     const std::vector<std::string> &parameterTypes, const std::vector<std::string> &bound) {
  const auto namesList = genericParameterNamesOf(declaration);
  const GenericNameSet names(namesList.begin(), namesList.end());
  const auto &context = request.context;
  const auto &token = request.token;
  // Passing Int and Dog to (Int, Animal) scores 4 for the equal type and 1 for the assignable one,
  // plus 2 because the argument count equals the parameter count: 7 in all.
  std::int32_t score = 0;
  for (std::size_t i = 0; i < parameterTypes.size() && i < bound.size(); ++i) {
    const auto position = static_cast<std::int32_t>(i);
    if (bound[i].empty()) continue;
    // Variadic positions add no points, so such an overload is rated by its fixed parameters and
    // then pays the deduction below.
    if (declaration.positionalVariadic && declaration.positionalVariadicIndex == position) continue;
    if (declaration.namedVariadic && declaration.namedVariadicIndex == position) continue;
    const std::string parameter = instantiatedTypeText(parameterTypes[i], names, context, token);
    const std::string argument = instantiatedTypeText(bound[i], names, context, token);
    if (parameter == argument) {
      score += 4;
    } else if (resolvedTypeText(parameterTypes[i], names, context, token) ==
               resolvedTypeText(bound[i], names, context, token)) {
      score += 3;
    } else if (context->isAssignable(parameter, argument)) {
      // A position that is not assignable adds 0 and does not exclude the declaration; callers
      // check the fit before they ask for a score.
      score += 1;
    }
  }
  // At equal fit a fixed parameter list beats a variadic one. One Int passed to (Int) scores 4 + 2
  // = 6; to a fixed list with a second, unfilled parameter it scores 4, and with a positional
  // variadic after it 4 - 1 = 3.
  if (declaration.positionalVariadic && declaration.namedVariadic) {
    score -= 3;
  } else if (declaration.positionalVariadic) {
    score -= 1;
  } else if (declaration.namedVariadic) {
    score -= 2;
  } else if (request.argumentNodes.size() == declaration.parameterTypes.size()) {
    score += 2;
  }
  return score;
}

// The best-scored items, then the one more specific than every other
// overload among them; nullopt when there is no single winner.
template <class Item, class DeclarationOf>
std::optional<std::size_t> chooseBest(const std::vector<Item> &items, const std::vector<std::int32_t> &scores,
                                      DeclarationOf declarationOf, const Request &request) {
  // With no items this stays empty and the result is nullopt, which bundleIndexMatch relies on
  // when nothing matched.
  std::vector<std::size_t> tied;
  // Scores can be negative, down to -3 for a method with both variadics and no points, so the
  // search cannot start from zero.
  std::int32_t best = INT32_MIN;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (scores[i] > best) {
      best = scores[i];
      tied.assign(1, i);
    } else if (scores[i] == best) {
      tied.push_back(i);
    }
  }
  std::optional<std::size_t> chosen;
  for (std::size_t x : tied) {
    const GenericMethodDeclaration &dx = declarationOf(items[x]);
    bool winner = true;
    for (std::size_t y : tied) {
      const GenericMethodDeclaration &dy = declarationOf(items[y]);
      // Copies of one overload are not measured against each other, as neither could be the
      // narrower; if several survive, the step below picks one.
      if (x == y || dx.overloadIndex == dy.overloadIndex) continue;
      // A result of 0 rules x out as well: two tied overloads of which neither is narrower leave
      // no winner at all.
      if (compareGenericMethodSpecificity(dx, dy, request.context, request.token) != 1) winner = false;
    }
    if (!winner) continue;
    if (!chosen) {
      chosen = x;
    } else if (declarationOf(items[*chosen]).overloadIndex == dx.overloadIndex) {
      // The same overload once more: a later copy of the same owner's
      // declaration replaces it, a supertype's (listed after the class's
      // own) does not override the class's.
      if (request.ownerOf(declarationOf(items[*chosen])) == request.ownerOf(dx)) chosen = x;
    } else {
      return std::nullopt;
    }
  }
  return chosen;
}

// Step 11: an existing bundle specialisation whose parameter types match the
// argument types exactly.
std::optional<GenericMethodSpecializationEntry> bundleIndexMatch(const Request &request) {
  auto &index = genericThreadState().genericMethodBundleIndex;
  std::vector<GenericMethodSpecializationEntry> matches;
  std::vector<std::int32_t> scores;
  // The caller's entries come before the shared ones. When both hold the same overload of the same
  // owner at equal score, chooseBest takes the later copy, so the shared one is returned.
  std::vector<std::string> keys = {genericMethodIndexKey(request.ownerKey, request.name, request.isStatic, request.caller)};
  if (!request.caller.empty()) keys.push_back(genericMethodIndexKey(request.ownerKey, request.name, request.isStatic, ""));
  for (const std::string &key : keys) {
    auto found = index.find(key);
    if (found == index.end()) continue;
    for (const GenericMethodSpecializationEntry &entry : found->second) {
      // Native specialisations are not answered by this route, but by the exact cache keys or the
      // full resolution.
      if (!request.accessible(entry.declaration) || entry.spec.isNative) continue;
      ArgumentBinding binding;
      if (!genericCallArgumentsFit(request.arguments.names, GenericCallableParameters::of(entry.declaration), binding)) {
        continue;
      }
      std::vector<std::string> bound;
      try {
        bound = matchGenericCallArguments(request.arguments.types, request.arguments.names,
                                          GenericCallableParameters::of(entry.declaration), request.token);
      } catch (const CompilerException &) {
        // Arguments that this declaration cannot take rule out the entry, not the call.
        continue;
      }
      if (!request.typeArguments.empty()) {
        if (entry.typeArguments.size() != request.typeArguments.size()) continue;
        bool same = true;
        // Only the call's side is normalised, so a match needs the entry's type arguments to be
        // stored in normal form.
        for (std::size_t i = 0; same && i < request.typeArguments.size(); ++i) {
          same = normalizeTypeArgument(request.typeArguments[i], request.context, request.token) ==
                 entry.typeArguments[i];
        }
        if (!same) continue;
      }
      const auto namesList = genericParameterNamesOf(entry.declaration);
      const GenericNameSet names(namesList.begin(), namesList.end());
      // Being assignable is not enough: with only an Animal specialisation in a bundle, a call
      // that passes a Dog goes on to the full resolution, which can make one for Dog. The size
      // test comes first because the loop indexes the parameter types by argument position.
      bool exact = entry.spec.parameterTypes.size() >= bound.size();
      for (std::size_t i = 0; exact && i < bound.size(); ++i) {
        exact = bound[i].empty() ||
                instantiatedTypeText(entry.spec.parameterTypes[i], names, request.context, request.token) ==
                    instantiatedTypeText(bound[i], names, request.context, request.token);
      }
      if (!exact || !argumentTypesFitParameters(entry.spec.parameterTypes, bound, {}, request.context, request.token)) {
        continue;
      }
      scores.push_back(scoreOf(request, entry.declaration, entry.spec.parameterTypes, bound));
      // Copied, so the result does not depend on the index staying unchanged.
      matches.push_back(entry);
    }
  }
  const auto chosen = chooseBest(matches, scores, [](const auto &entry) -> const auto & { return entry.declaration; },
                                 request);
  // A tie is no error here; the full resolution then decides, and reports the ambiguity if it
  // remains.
  if (!chosen) return std::nullopt;
  return matches[*chosen];
}

// Step 13: one declaration specialised for the call.
Candidate evaluate(const Request &request, const GenericMethodDeclaration &declaration, const ArgumentBinding &binding,
                   bool &dropped) {
  // The steps refine bound one after the other and cannot change places: lambdas need the types of
  // the other arguments, the fit check needs the lambdas settled, and the return type needs the
  // final type arguments. Arguments that do not fit set dropped; other failures are thrown.
  const auto &context = request.context;
  const auto &token = request.token;
  const GenericCallableParameters callable = GenericCallableParameters::of(declaration);
  Candidate candidate;
  candidate.declaration = declaration;
  const std::string owner = request.ownerOf(declaration);
  std::vector<std::string> bound =
      matchGenericCallArguments(request.arguments.types, request.arguments.names, callable, token);
  // Explicit type arguments: arguments typed against the specialised parameters.
  std::vector<std::string> expected;
  if (!request.typeArguments.empty()) {
    expected = applyTypeArgumentsToMethodDeclaration(declaration, bound, request.typeArguments, context, token);
    for (std::size_t k = 0; k < request.arguments.arguments.size() && k < binding.argumentParameters.size(); ++k) {
      const std::int32_t p = binding.argumentParameters[k];
      // An argument whose index is negative or past either list keeps the type it was first bound
      // with.
      if (p < 0 || static_cast<std::size_t>(p) >= bound.size() || static_cast<std::size_t>(p) >= expected.size()) {
        continue;
      }
      // A variadic parameter can gather several arguments, so its single entry must not be
      // overwritten with the type of one of them.
      if (declaration.positionalVariadic && declaration.positionalVariadicIndex == p) continue;
      if (declaration.namedVariadic && declaration.namedVariadicIndex == p) continue;
      const auto &value = request.arguments.arguments[k].value;
      if (!value) continue;
      std::string typed = inferExpressionTypeWithExpected(value, expected[p], bound[p]);
      // When typing against the parameter gives nothing, the earlier type stays.
      if (!typed.empty()) bound[p] = std::move(typed);
    }
  }
  // A lambda literal for an interface parameter, typed as a function so
  // far, takes no part in the inference: the other arguments settle the
  // type parameters, and the lambda is typed against the specialised
  // interface where the call is generated.
  const std::vector<std::string> genericNames = genericParameterNamesOf(declaration);
  for (std::size_t k = 0; k < request.arguments.arguments.size() && k < binding.argumentParameters.size(); ++k) {
    const std::int32_t p = binding.argumentParameters[k];
    if (p < 0) continue;
    const auto index = static_cast<std::size_t>(p);
    if (index >= bound.size() || index >= declaration.parameterTypes.size()) continue;
    const std::string &parameter = declaration.parameterTypes[index];
    FunctionTypeParts parts;
    // The entry is emptied only when the parameter is neither a function type nor a bare type
    // parameter. A lambda passed for T keeps its function type and can bind T; passed for an
    // interface such as Mapper<T>, it is left out.
    if (isLambdaNode(request.arguments.arguments[k].value) && !parameter.empty() &&
        !parseFunctionType(parameter, parts) &&
        std::find(genericNames.begin(), genericNames.end(), parameter) == genericNames.end() &&
        parseFunctionType(bound[index], parts)) {
      bound[index].clear();
    }
  }
  // A lambda argument without parameter types takes them from its
  // parameter, once the other arguments (and the receiver's class) have
  // bound what they name; its result then binds a result parameter.
  if (request.typeArguments.empty()) {
    // Indexed by parameter, not by argument; null where no function value was passed or the
    // parameter is variadic.
    std::vector<std::shared_ptr<ExpressionNode>> lambdas(declaration.parameterTypes.size());
    for (std::size_t k = 0; k < request.arguments.arguments.size() && k < binding.argumentParameters.size(); ++k) {
      const std::int32_t p = binding.argumentParameters[k];
      if (p < 0 || static_cast<std::size_t>(p) >= lambdas.size()) continue;
      if (!isFunctionValueArgument(request.arguments.arguments[k].value)) continue;
      if (declaration.positionalVariadic && declaration.positionalVariadicIndex == p) continue;
      if (declaration.namedVariadic && declaration.namedVariadicIndex == p) continue;
      lambdas[static_cast<std::size_t>(p)] = request.arguments.arguments[k].value;
    }
    typeLambdaArgumentsAgainstParameters(genericNames, declaration.parameterTypes, bound, lambdas, context, token);
  }
  // An untyped parameter takes its argument's type, as for generic functions.
  GenericMethodDeclaration typed = declaration;
  // Only the copy is filled. If an untyped parameter receives an Int, the checks and the
  // substitution below see Int, while the candidate keeps the declaration without a type.
  for (std::size_t i = 0; i < typed.parameterTypes.size() && i < bound.size(); ++i) {
    if (typed.parameterTypes[i].empty()) typed.parameterTypes[i] = bound[i];
  }
  if (!argumentTypesFitParameters(typed.parameterTypes, bound, typed.genericParameters, context, token)) {
    // With its type arguments given, the method is the one named: an
    // argument that does not fit its specialised parameter is the
    // declaration's error, as for a generic function.
    if (!request.typeArguments.empty()) {
      // If this check finds nothing to report, the declaration is dropped like one without
      // explicit type arguments.
      checkExplicitCallArguments(declaration.name, request.arguments, binding, callable, expected, bound, context,
                                 token);
    }
    // No message goes with this. If no candidate is left and no declaration raised a type error,
    // the call is reported as an unknown method.
    dropped = true;
    return candidate;
  }
  std::string returnType;
  std::vector<std::string> typeArguments;
  // Returns the concrete parameter types and fills typeArguments, explicit or inferred, together
  // with the return type.
  std::vector<std::string> parameterTypes = applyTypeArgumentsToMethodDeclaration(
      typed, bound, request.typeArguments, context, token, &typeArguments, &returnType);
  // The earlier check ran with the type parameters still open; this one compares concrete types. A
  // mismatch is an error with both lists in its message, which the overload loop keeps in case no
  // other declaration fits.
  if (!argumentTypesFit(parameterTypes, bound, context)) {
    request.fail(GenericMessages::methodSignatureMismatchPrefix + joinTypeList(parameterTypes) +
                 GenericMessages::methodSignatureMismatchGot + joinTypeList(bound) + GenericMessages::closingParenthesis);
  }
  // No declared return type: inferred from a specialised copy of the body.
  if (returnType.empty()) {
    const std::vector<std::string> names = genericParameterNamesOf(declaration);
    // Built from the filled copy, so the body sees a type for a parameter that was declared
    // without one.
    std::shared_ptr<MethodNode> node = buildSpecializedMethodNode(typed, context, token, names, typeArguments);
    if (!node) node = loadGenericMethodTemplate(declaration.sourcePath, owner, declaration.name, declaration.line, context);
    if (!node) {
      // Not a type error, so the overload loop passes it on and the whole call stops, even if
      // another overload would fit.
      throw CompilerException(token, GenericMessages::cannotLoadGenericMethodPrefix + owner + "." + declaration.name,
                              CompilerException::GeneralErrorKind);
    }
    node->isGeneric = false;
    // Has to precede the inference, which reads the body and should meet concrete types instead of
    // type parameters.
    applyTypeArgumentsToMethod(node, bound, typeArguments, context, token);
    returnType = inferGenericReturnType(node->children, node->context);
    // A body that yields no type is taken to return nothing.
    if (returnType.empty()) returnType = "Void";
    node->setReturnType(returnType);
    // Kept so that the unit or bundle that defines the specialisation can use this body without
    // building it again.
    candidate.method = std::move(node);
  }
  // Rated on the specialised types: a T bound to Int earns the same 4 points as a parameter
  // written Int, and specificity has to settle such a tie. The score must be taken before the
  // moves below empty bound and parameterTypes.
  candidate.score = scoreOf(request, declaration, parameterTypes, bound);
  candidate.boundArgumentTypes = std::move(bound);
  candidate.parameterTypes = std::move(parameterTypes);
  candidate.typeArguments = std::move(typeArguments);
  candidate.returnType = std::move(returnType);
  return candidate;
}

// Types come from the winner, names, flags and passing modes from its declaration.
GenericFunctionSpec specOf(const Candidate &winner, const std::string &symbol) {
  const GenericMethodDeclaration &d = winner.declaration;
  GenericFunctionSpec spec;
  spec.symbolName = symbol;
  spec.parameterNames = d.parameterNames;
  spec.parameterTypes = winner.parameterTypes;
  spec.notnullFlags = d.notnullBits;
  spec.passingModes.assign(d.passingModes.begin(), d.passingModes.end());
  // Default values can mention the type parameters, so they are specialised along with the
  // signature.
  spec.defaultValues = substituteTypeParametersInDefaults(d.defaultValues, genericParameterNamesOf(d), winner.typeArguments);
  spec.returnType = winner.returnType;
  spec.isStatic = d.isStatic;
  spec.isNative = d.isNative;
  spec.positionalVariadic = d.positionalVariadic;
  // Set to -1 without a positional variadic, whatever index the declaration carries; the named one
  // below follows the same rule.
  spec.positionalVariadicIndex = d.positionalVariadic ? d.positionalVariadicIndex : -1;
  spec.namedVariadic = d.namedVariadic;
  spec.namedVariadicIndex = d.namedVariadic ? d.namedVariadicIndex : -1;
  return spec;
}

}  // namespace method_specialization_detail

// Tries the cheaper sources first: the thread's caches, the owner's bundles loaded into them, an
// exact match among bundle specialisations, and only then a full evaluation of the overloads. A
// resolved call is stored, so that an equal one later ends at the cache.
GenericFunctionSpec SemanticGenericSpecialization::specializeGenericMethodCall(const std::shared_ptr<Context> &context, const std::string &ownerType,
                                                const std::string &methodName,
                                                const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                                const TokenPtr &token, bool isStaticCall,
                                                const std::vector<std::string> &explicitTypeArguments) {
  using namespace method_specialization_detail;
  // The empty members are filled further down, and their order matters: the owner key needs the
  // final owner, and the cache keys need the owner key, the completed type arguments, the argument
  // signature and the caller.
  Request request{context, ownerType, ownerType, methodName, arguments, token, isStaticCall, {}, {}, {}, {}, {}, {}};
  const std::string unknown = GenericMessages::unknownGenericMethodPrefix + shownTypeName(ownerType) + "." + methodName;
  // The owner: as written, else its resolved name.
  if (!context) request.fail(unknown);
  if (!context->hasGenericMethod(request.owner, methodName)) {
    std::string resolved = ClassLoader::resolveTypeName(ownerType, context, token);
    if (!resolved.empty()) request.owner = std::move(resolved);
  }
  // Asked again because the owner may have been replaced; if its name could not be resolved, the
  // written one fails here.
  if (!context->hasGenericMethod(request.owner, methodName)) request.fail(unknown);
  // The declarations the caller may use.
  const std::vector<GenericMethodDeclaration> all = context->genericMethodDeclarationsNamed(request.owner, methodName);
  if (all.empty()) request.fail(unknown);
  std::vector<GenericMethodDeclaration> declarations;
  for (const GenericMethodDeclaration &declaration : all) {
    // Overloads out of reach drop out silently. The access error is raised only when none is left,
    // so a private overload does not get in the way of a usable one.
    if (request.accessible(declaration)) declarations.push_back(declaration);
  }
  if (declarations.empty()) {
    request.fail(GenericMessages::cannotAccessGenericMethodPrefix + methodName +
                 GenericMessages::cannotAccessGenericMethodIn + shownTypeName(request.owner));
  }
  // Done before the overloads are evaluated, because on a Bag<Int> the class's T is already fixed
  // and is not the call's to infer.
  bindReceiverClassParameters(request, declarations);
  // Type arguments, owner key, arguments, caller and keys.
  refuseUnknownTypeArguments(explicitTypeArguments, context, token);
  // Completed before the keys are built, so find<User> with an Int identity is cached under both
  // User and Int.
  request.typeArguments = effectiveExplicitTypeArguments(context, token, request.owner, methodName, explicitTypeArguments);
  request.ownerKey = genericMethodOwnerKey(context, token, request.owner);
  if (request.ownerKey.empty()) {
    // The list was checked above, so there is a first declaration to take the owner from.
    request.ownerKey = genericMethodOwnerKey(context, token, request.ownerOf(declarations.front()));
  }
  request.arguments = collectGenericCallArguments(arguments, token);
  request.caller = resolveCallerSourceUnit(context, token);
  request.requestKey = genericMethodSpecializationKey(request.ownerKey, methodName, isStaticCall,
                                                      request.arguments.signaturePieces, request.typeArguments,
                                                      request.caller);
  // The same key with the caller left blank finds entries not tied to one calling unit. Without a
  // caller the two keys are the same.
  request.sharedKey = request.caller.empty()
                          ? request.requestKey
                          : genericMethodSpecializationKey(request.ownerKey, methodName, isStaticCall,
                                                           request.arguments.signaturePieces, request.typeArguments, "");
  // The thread's caches, after loading the owner's bundles if needed.
  const GenericMethodSpecializationEntry *hit = cachedEntry(request);
  if (!hit) {
    // Runs on a miss only, and loads once per thread, owner and caller, so later misses do not
    // scan the folders again.
    findBundlesForCaller(context, request.ownerKey, token);
    hit = cachedEntry(request);
  }
  if (hit) return answerFromEntry(request, *hit);
  // An existing bundle specialisation that fits exactly.
  if (auto indexed = bundleIndexMatch(request)) {
    // Stored under this call's own key, so the next equal call is answered by cachedEntry without
    // a search of the index.
    genericThreadState().resolvedGenericMethodSpecializations[request.requestKey] = *indexed;
    return ensureSpecializationInBundle(context, token, *indexed);
  }
  // Full resolution.
  std::vector<Candidate> candidates;
  std::vector<std::int32_t> scores;
  // The first type error waits here until the other declarations have been tried, and is reported
  // only if no candidate remains.
  std::optional<std::string> remembered;
  for (const GenericMethodDeclaration &declaration : declarations) {
    if (declaration.isStatic != isStaticCall) continue;
    ArgumentBinding binding;
    if (!genericCallArgumentsFit(request.arguments.names, GenericCallableParameters::of(declaration), binding)) continue;
    try {
      bool dropped = false;
      Candidate candidate = evaluate(request, declaration, binding, dropped);
      if (dropped) continue;
      // Both lists grow together, after evaluate has returned, so an index chosen by score also
      // names the right candidate.
      scores.push_back(candidate.score);
      candidates.push_back(std::move(candidate));
    } catch (const CompilerException &error) {
      // Only type errors mean that this overload does not suit the call; other kinds end the
      // resolution.
      if (error.kind() != CompilerException::TypeErrorKind) throw;
      if (!remembered) remembered = error.what();
    }
  }
  if (candidates.empty()) request.fail(remembered ? *remembered : unknown);
  const auto chosen = chooseBest(candidates, scores, [](const Candidate &c) -> const auto & { return c.declaration; },
                                 request);
  // Candidates exist at this point, so a missing choice means a tie that specificity could not
  // break.
  if (!chosen) request.fail(GenericMessages::ambiguousGenericMethodCallPrefix + shownTypeName(ownerType) + "." + methodName);
  const Candidate &winner = candidates[*chosen];
  const GenericMethodDeclaration &declaration = winner.declaration;
  // The declaring class, not the receiver, so an inherited method is named and bundled under its
  // supertype. A non-native symbol is also built from the parameter types, because an untyped
  // parameter takes its argument's type: with equal type arguments, an Int and a String there are
  // two specialisations.
  const std::string owner = request.ownerOf(declaration);
  // The symbol and the result.
  const std::string symbol =
      declaration.isNative
          ? nativeSpecializationSymbol(context, owner, methodName, declaration.overloadIndex, winner.typeArguments, token)
          : bundleSpecializationSymbol(context, owner, methodName, declaration.overloadIndex, winner.typeArguments,
                                       token, winner.parameterTypes);
  const GenericFunctionSpec spec = specOf(winner, symbol);
  // The unit that defines it.
  std::string memberStem;
  // Native methods need no bundle: the calling unit registers the symbol and the member stem
  // itself.
  if (declaration.isNative) {
    memberStem = genericMethodMemberStem(context, owner, methodName, declaration.overloadIndex, token);
    const std::string path = request.unitPath();
    if (!path.empty() && !Context::hasGenericMethodTemplate(context.get(), path, symbol)) {
      std::shared_ptr<MethodNode> node = winner.method;
      // A node exists already only when the return type had to be inferred. Otherwise one is made
      // from the declaration and given the winner's concrete types, and if that fails the symbol
      // is registered without a node.
      if (!node) {
        node = methodNodeFromDeclaration(declaration, context, token);
        if (node) {
          node->genericParameters.clear();
          node->isGeneric = false;
          node->setParameterTypes(winner.parameterTypes);
          node->setReturnType(winner.returnType);
        }
      }
      realiseNatively(path, symbol, owner, node, memberStem, context);
    }
  } else if (!materializeSpecializationInCurrentUnit(context, token, ownerType, owner, declaration, winner.method,
                                                     winner.typeArguments, winner.parameterTypes, winner.returnType,
                                                     spec)) {
    const SpecializedGenericMethod bundled{declaration, winner.method, spec, winner.typeArguments, ""};
    // A bundle that cannot be created throws here, before the entry below is stored. The returned
    // path is not needed.
    generateGenericMethodBundle(context, owner, winner.typeArguments, winner.parameterTypes, request.arguments.types,
                                request.arguments.names, token, bundled);
  }
  // Remembered for the typing and lowering of later calls, under the
  // owner key that every key of the method uses.
  const std::string ownerKey = genericMethodOwnerKey(context, token, owner);
  GenericMethodSpecializationEntry entry{spec, declaration, ownerKey, winner.typeArguments, memberStem,
                                         request.caller};
  // The two stores can use different owners for an inherited method: requestKey was built from the
  // receiver's owner key, the index entry from that of the declaring class.
  genericThreadState().resolvedGenericMethodSpecializations[request.requestKey] = entry;
  addGenericMethodIndexEntry(ownerKey, methodName, declaration.isStatic, entry);
  registerCollectionSiblingKeys(context, token, ownerKey, methodName, declaration.isStatic, entry);
  return spec;
}

}  // namespace zolv::compiler
