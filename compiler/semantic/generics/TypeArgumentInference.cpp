/*
 * Turns a call to a generic function or method into concrete types. Unification walks each
 * declared parameter type beside the argument type and records what every generic name stands for;
 * a resolver then fills in bounds and defaults in declaration order. The finished list is
 * normalised, checked against the constraints and substituted into the signature. Only the node
 * variants write the result back and rewrite the body, after all those steps have succeeded.
 * Lambdas with untyped parameters are typed by a separate function that uses the same unification,
 * and its results are meant to be argument types for the main inference.
 */
#include "compiler/semantic/generics/TypeArgumentInference.h"

#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/generics/BodySubstitution.h"
#include "compiler/semantic/generics/GenericMessages.h"
#include "compiler/semantic/generics/GenericTypeMatching.h"
#include "compiler/semantic/generics/TypeShapes.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/GenericConstraints.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace zolv::compiler {

namespace type_inference_detail {

// Where types are resolved, instantiated and compared, and the diagnostic position.
struct Inference {
  // May be null: assignable then answers false, and unification stops before it climbs to
  // supertypes.
  std::shared_ptr<Context> context;
  TokenPtr token;

  // ClassLoader::instantiateTypeName; its errors propagate. An empty answer keeps the text.
  std::string instantiate(const std::string &text) const {
    std::string instance = ClassLoader::instantiateTypeName(text, context, token);
    return instance.empty() ? text : instance;
  }
  // The same, keeping the text on any failure.
  std::string instantiateKeeping(const std::string &text) const {
    // Catches every std::exception, so use this form only where the written text is an acceptable
    // answer. Places that must report a bad type call instantiate.
    try {
      return instantiate(text);
    } catch (const std::exception &) {
      return text;
    }
  }
  std::string resolve(const std::string &text) const { return ClassLoader::resolveTypeName(text, context, token); }
  bool assignable(const std::string &target, const std::string &source) const {
    return context && context->isAssignable(target, source);
  }
};

using Bindings = std::unordered_map<std::string, std::string>;

// A type seen as a generic class and its arguments.
struct GenericView {
  std::string base;
  std::vector<std::string> arguments;
};

// The names and argument texts of a type's own generic class.
struct OwnGenerics {
  std::vector<std::string> names;
  std::vector<std::string> arguments;
};

// Clears the record before the lookup, so a record reused after a failed attempt, as in
// ownGenerics, carries nothing over from it.
bool genericSignature(const Inference &inference, const std::string &type, OwnGenerics &out) {
  out = {};
  return ClassLoader::genericSignatureOf(type, inference.context, inference.token, out.names, out.arguments);
}

// Step 4 of the unification: a type text without arguments seen through its
// generated instance record or its generic signature.
GenericView genericViewOf(const Inference &inference, const std::string &type) {
  // Arguments written in the text win, so Map<String, Int> needs no lookup. Only a text without
  // arguments goes on to the instance record and then to the signature.
  TypeShape shape = parseTypeShape(type);
  GenericView view{shape.base, shape.arguments};
  if (!view.arguments.empty()) return view;
  std::string base;
  std::vector<std::string> arguments;
  if (ClassLoader::genericInstanceBaseName(type, base) && !base.empty() &&
      ClassLoader::genericInstanceArguments(type, arguments) && !arguments.empty()) {
    return {base, arguments};
  }
  OwnGenerics signature;
  if (genericSignature(inference, type, signature) && !signature.arguments.empty()) {
    // Here the base is the resolved type itself, since the arguments came from its own signature
    // and not from a recorded base.
    return {inference.resolve(type), signature.arguments};
  }
  // The view has a base and no arguments. Unification can still compare that base or climb from
  // it.
  return view;
}

// Matches one way only: generic names are looked for on the parameter side, and the argument side
// supplies the types. Shapes that don't fit bind nothing and raise no error; the one error raised
// here is a name bound to two types that disagree. The inference and bindings are held by
// reference and must outlive the object.
class Unifier {
public:
  Unifier(const Inference &inference, const std::vector<std::string> &names, Bindings &bindings)
      : inference_(inference), names_(names.begin(), names.end()), bindings_(bindings) {}

  void unify(const std::string &parameter, const std::string &argument) {
    // Nothing to unify, or a bare generic parameter.
    if (parameter.empty() || argument.empty()) return;
    // Tested before the text is parsed, so a bare T takes the argument whole: T against List<Int>
    // binds T to List<Int>, not to Int.
    if (names_.count(parameter) != 0) {
      bind(parameter, argument);
      return;
    }
    // An array parameter: element with element, against an array written
    // with brackets or an instance of Array (T[] against Int[] binds T).
    FunctionTypeParts arrayOfFunction;
    // A function type that returns an array can also end in brackets, as (T) -> R[] does. When the
    // text parses as a function type, it is left to the function branch, because cutting the
    // brackets would break it apart.
    if (parameter.ends_with("[]") && !parseFunctionType(parameter, arrayOfFunction)) {
      const std::string element = trimSpacesAndTabs(std::string_view(parameter).substr(0, parameter.size() - 2));
      if (argument.ends_with("[]")) {
        unify(element, trimSpacesAndTabs(std::string_view(argument).substr(0, argument.size() - 2)));
      } else {
        // Rewriting T[] as Array<T> sends it through the generic path. Against Array<Int> the
        // bases agree and T is unified with Int; against another class the supertypes are tried.
        unify("Array<" + element + ">", argument);
      }
      return;
    }
    // Two function types: parameter by parameter, and result with result
    // ((T) -> R against (Int) -> String binds T and R).
    FunctionTypeParts parameterFunction;
    FunctionTypeParts argumentFunction;
    if (parseFunctionType(parameter, parameterFunction) && parseFunctionType(argument, argumentFunction)) {
      // A different parameter count binds nothing from this pair, and the names must then come
      // from other arguments or from defaults.
      if (parameterFunction.parameterTypes.size() != argumentFunction.parameterTypes.size()) return;
      for (std::size_t j = 0; j < parameterFunction.parameterTypes.size(); ++j) {
        unify(parameterFunction.parameterTypes[j], argumentFunction.parameterTypes[j]);
      }
      unify(parameterFunction.returnType, argumentFunction.returnType);
      return;
    }
    // Both as generic views.
    const GenericView p = genericViewOf(inference_, parameter);
    const GenericView a = genericViewOf(inference_, argument);
    // The same generic class: argument by argument.
    const std::string parameterBase = inference_.resolve(p.base);
    const std::string argumentBase = inference_.resolve(a.base);
    // Resolved names are compared, so two spellings of one class can meet. The test for an empty
    // base keeps two unresolvable names from counting as the same class. Map<K, V> against
    // Map<String, Int> binds K to String and V to Int; for equal classes without arguments the
    // loop does nothing and the match ends here.
    if (!parameterBase.empty() && parameterBase == argumentBase && p.arguments.size() == a.arguments.size()) {
      for (std::size_t j = 0; j < p.arguments.size(); ++j) unify(p.arguments[j], a.arguments[j]);
      return;
    }
    // Otherwise through the argument type's supertypes, each type once:
    // a cycle in the hierarchy ends the climb.
    if (!inference_.context) return;
    if (!visited_.insert(argument).second) return;
    climbSupertypes(parameter, argument, a.base, argumentBase, parameterBase);
  }

private:
  // Looks for the parameter's class among the argument's direct supertypes. Each one found is
  // handed back to unify, which climbs again from it if it doesn't match, so the whole hierarchy
  // is reached by recursion.
  void climbSupertypes(const std::string &parameter, const std::string &argument, const std::string &argumentShapeBase,
                       const std::string &argumentBase, const std::string &parameterBase) {
    // 7.1-7.2 Load both classes, and the argument's instance.
    tryEnsureClassLoaded(argumentBase, inference_.context, inference_.token);
    tryEnsureClassLoaded(parameterBase, inference_.context, inference_.token);
    std::string instance = inference_.instantiateKeeping(argument);
    try {
      ClassLoader::ensureClassLoaded(instance, inference_.context, inference_.token);
    } catch (const std::exception &) {
      // If the instance cannot be loaded, the written argument takes its place, and the first two
      // candidates below are then the same text.
      instance = argument;
    }
    // 7.3 The argument's own generic parameter names and arguments.
    OwnGenerics own;
    if (!ownGenerics(argument, argumentBase, own)) return;
    // 7.4-7.5 Its interfaces, then its superclass.
    const std::array<std::string, 6> candidates = {instance, argument, argumentShapeBase, argumentBase,
                                                   simpleTypeName(argumentShapeBase), simpleTypeName(argumentBase)};
    // The candidates are different names for one class, tried from the most specific. The first
    // that has interfaces is used alone, so the same interfaces are not unified again under
    // another name.
    for (const std::string &candidate : candidates) {
      StringList interfaces = inference_.context->interfacesOf(candidate);
      if (interfaces.empty()) continue;
      for (const std::string &interface : interfaces) unifyWithSupertype(parameter, interface, argument, argumentBase, own);
      break;
    }
    // Searched afresh from the first candidate, since the name that has a superclass recorded may
    // not be the one that had the interfaces.
    for (const std::string &candidate : candidates) {
      const std::string superclass = inference_.context->superClassOf(candidate);
      if (superclass.empty()) continue;
      unifyWithSupertype(parameter, superclass, argument, argumentBase, own);
      break;
    }
  }

  // Pairs the class's generic names with the arguments this type gives them, to be put into its
  // supertypes. For a class Box<T> and the argument Box<Int>, the names are {T} and the arguments
  // {Int}.
  bool ownGenerics(const std::string &argument, const std::string &argumentBase, OwnGenerics &own) {
    const TypeShape shape = parseTypeShape(argument);
    OwnGenerics signature;
    const bool known = genericSignature(inference_, argument, signature) ||
                       genericSignature(inference_, argumentBase, signature);
    if (!shape.arguments.empty() && known) {
      std::vector<std::string> arguments;
      // Uses the throwing form, so a written argument that cannot be instantiated ends the
      // inference with that error.
      for (const std::string &text : shape.arguments) arguments.push_back(inference_.instantiate(text));
      // Names and arguments are paired by position, so the written ones are used only when the
      // counts agree; otherwise the signature's own are taken.
      if (arguments.size() == signature.names.size()) {
        own = {signature.names, arguments};
        return true;
      }
    }
    // A class without generic parameters of its own still binds through
    // the generic interfaces and base classes it names (a class that
    // implements Visitor<Int> passes for Visitor<R>): nothing to substitute.
    own = known ? signature : OwnGenerics{};
    return true;
  }

  // Sees the supertype with the argument's own types filled in before unifying. If Box<T>
  // implements Source<T> and the argument is Box<Int>, the supertype becomes Source<Int>, and a
  // parameter Source<R> binds R to Int.
  void unifyWithSupertype(const std::string &parameter, const std::string &supertype, const std::string &argument,
                          const std::string &argumentBase, const OwnGenerics &own) {
    if (supertype.empty()) return;
    const std::string viewed =
        substituteGenericParameters(inference_.instantiateKeeping(supertype), own.names, own.arguments);
    // A supertype that turns out to be the argument itself would lead straight back here, so it is
    // dropped.
    if (viewed != argument && viewed != argumentBase) unify(parameter, viewed);
  }

  // Used only to compare two bindings. The map keeps the text that was bound first, not this form.
  std::string canonicalBindingType(const std::string &type) const {
    if (type.empty()) return {};
    const std::string instance = inference_.instantiateKeeping(type);
    const std::string resolved = inference_.resolve(instance);
    return resolved.empty() ? instance : resolved;
  }

  // Two names of one generated instance, with its package and without
  // (zolv.collections.HashMap__T_String_Int__h beside HashMap__T_String_Int__h):
  // the instance name carries the hash of its qualified base and arguments.
  static bool sameInstance(const std::string &first, const std::string &second) {
    if (first == second) return true;
    // Without the instance marker, two classes from different packages may share a simple name and
    // must stay different. A text with '<' is not a generated name, so only exact equality counts
    // for it.
    if (first.find("__T_") == std::string::npos || first.find('<') != std::string::npos ||
        second.find('<') != std::string::npos) {
      return false;
    }
    const auto simple = [](const std::string &text) {
      const std::size_t dot = text.rfind('.');
      return dot == std::string::npos ? text : text.substr(dot + 1);
    };
    return simple(first) == simple(second);
  }

  // The first binding of a name stays, and later ones must agree with it. Nothing is widened here:
  // for two parameters of type T, the arguments Int and Long conflict and throw.
  void bind(const std::string &name, const std::string &argument) {
    // try_emplace leaves an existing entry untouched and returns it, so one lookup both stores a
    // new binding and finds the earlier one.
    auto [found, inserted] = bindings_.try_emplace(name, argument);
    if (inserted) return;
    const std::string &earlier = found->second;
    if (earlier == argument) return;
    // A built-in type named once with its package and once without
    // (zolv.String, the type String() gives, beside String) is one binding.
    if (normalizeLookupTypeName(earlier) == normalizeLookupTypeName(argument)) return;
    const std::string canonicalEarlier = canonicalBindingType(earlier);
    // Both tests must hold: the resolved forms are equal, and the instantiated names denote one
    // instance.
    const bool consistent = !canonicalEarlier.empty() && canonicalEarlier == canonicalBindingType(argument) &&
                            sameInstance(inference_.instantiateKeeping(argument), inference_.instantiateKeeping(earlier));
    if (!consistent) {
      throw CompilerException(inference_.token, GenericMessages::inconsistentGenericArgumentPrefix + name,
                              CompilerException::TypeErrorKind);
    }
  }

  const Inference &inference_;
  std::unordered_set<std::string> names_;
  Bindings &bindings_;
  std::unordered_set<std::string> visited_;
};

// The resolution of bound parameters to type arguments, with bounds and defaults.
class ArgumentResolver {
public:
  // Keeps a reference to the parameter list, which must outlive the resolver. The names are copied
  // in declaration order, the order in which resolve adds its choices.
  ArgumentResolver(const Inference &inference, const std::vector<GenericParameterEntry> &parameters)
      : inference_(inference), parameters_(parameters) {
    for (const GenericParameterEntry &parameter : parameters) names_.push_back(parameter.name);
  }

  // Decides the parameters in one pass, in declaration order, so a bound or default can use those
  // already decided. The choices are not cleared at the start, so one resolver serves one call.
  std::vector<std::string> resolve(const Bindings &bindings) {
    for (const GenericParameterEntry &parameter : parameters_) {
      auto found = bindings.find(parameter.name);
      std::string binding = found == bindings.end() ? std::string() : found->second;
      // An integer type bound where the abstract floating family is asked widens to Double.
      if (!binding.empty() && !satisfiesBound(parameter, binding)) {
        const std::string bound = inference_.instantiateKeeping(substituteEarlier(parameter.constraint));
        // For T bounded by AbstractFloat and an Int argument, Int fails the bound and T becomes
        // Double, provided that Int is assignable to Double and Double meets the bound. The bound
        // is compared by simple name, so its package makes no difference.
        if (resolvedSimpleTypeName(bound) == "AbstractFloat" && isIntegerName(resolvedSimpleTypeName(binding)) &&
            inference_.assignable("Double", binding) && satisfiesBound(parameter, "Double")) {
          binding = "Double";
        }
      }
      // A binding that still violates its bound gives way to the default.
      if (!binding.empty() && !satisfiesBound(parameter, binding) && !parameter.defaultType.empty()) {
        const std::string fallback = defaultOf(parameter);
        // The default replaces the binding only if the argument's type can be assigned to it,
        // since the argument still has to be passed as that type. Otherwise the inferred binding
        // is kept.
        if (!fallback.empty() && inference_.assignable(fallback, binding) && satisfiesBound(parameter, fallback)) {
          binding = fallback;
        }
      }
      // An unbound parameter takes its default, else cannot be inferred.
      if (binding.empty() && !parameter.defaultType.empty()) binding = defaultOf(parameter);
      // Still empty when no argument bound the name and there is either no default or one that
      // produced no text.
      if (binding.empty()) {
        throw CompilerException(inference_.token, GenericMessages::cannotInferTypeParameterPrefix + parameter.name,
                                CompilerException::TypeErrorKind);
      }
      // The binding stands; a bound it still violates is reported by the constraint check.
      chosen_.push_back(std::move(binding));
    }
    return chosen_;
  }

private:
  // Pairs names with choices by index: names_ lists every parameter, chosen_ only those decided so
  // far. For <K, V : Comparable<K>> with K chosen as Int, the bound of V reads Comparable<Int>.
  // Adding choices in any other order would pair names with the wrong types.
  std::string substituteEarlier(const std::string &text) const {
    return substituteGenericParameters(text, names_, chosen_);
  }

  // A parameter without a constraint accepts any non-empty candidate. Otherwise the bound is the
  // assignment target and the candidate its source, both instantiated first so that they are
  // compared in the same form.
  bool satisfiesBound(const GenericParameterEntry &parameter, const std::string &candidate) const {
    if (candidate.empty()) return false;
    if (parameter.constraint.empty()) return true;
    const std::string bound = inference_.instantiateKeeping(substituteEarlier(parameter.constraint));
    return inference_.assignable(bound, inference_.instantiateKeeping(candidate));
  }

  // A default may name an earlier parameter: for <A, B = List<A>> with A chosen as Int, B falls
  // back to List<Int>, instantiated if possible.
  std::string defaultOf(const GenericParameterEntry &parameter) const {
    if (parameter.defaultType.empty()) return {};
    return inference_.instantiateKeeping(substituteEarlier(parameter.defaultType));
  }

  std::string resolvedSimpleTypeName(const std::string &type) const {
    if (type.empty()) return {};
    std::string name = inference_.instantiateKeeping(type);
    if (std::string resolved = inference_.resolve(name); !resolved.empty()) name = std::move(resolved);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
  }

  static bool isIntegerName(const std::string &name) {
    static const std::unordered_set<std::string> integers = {"Int",   "UInt",   "Long", "ULong",
                                                             "Short", "UShort", "Byte", "SByte"};
    return integers.count(name) != 0;
  }

  const Inference &inference_;
  const std::vector<GenericParameterEntry> &parameters_;
  std::vector<std::string> names_;
  std::vector<std::string> chosen_;
};

// The signature a variant works on and what it gives back.
struct Signature {
  std::vector<GenericParameterEntry> genericParameters;
  std::vector<std::string> parameterTypes;
  std::string returnType;
};

// names and typeArguments run in parallel, one entry per generic parameter. parameterTypes has one
// entry per declared parameter, whatever number of arguments the call supplied.
struct Application {
  std::vector<std::string> names;
  std::vector<std::string> typeArguments;
  std::vector<std::string> parameterTypes;
  std::string returnType;  // "" when the declared one is empty
};

std::vector<GenericParameterEntry> entriesOf(const std::vector<GenericTypeParam> &parameters) {
  std::vector<GenericParameterEntry> entries;
  for (const GenericTypeParam &parameter : parameters) {
    // The fields are filled by position, so this order must follow that of GenericParameterEntry.
    entries.push_back({parameter.name, parameter.constraint, parameter.defaultType, parameter.variadic});
  }
  return entries;
}

std::vector<std::string> declaredTypesOf(const std::vector<FunctionParam> &parameters) {
  std::vector<std::string> types;
  for (const FunctionParam &parameter : parameters) types.push_back(parameter.type);
  return types;
}

// Steps 1 to 8 of the three variants.
Application applyTypeArguments(const Signature &signature, const std::vector<std::string> &argumentTypes,
                               const std::vector<std::string> &explicitTypeArguments, const Inference &inference) {
  Application result;
  // The names.
  for (const GenericParameterEntry &parameter : signature.genericParameters) result.names.push_back(parameter.name);
  // Inferred, or the explicit ones of the right count.
  if (explicitTypeArguments.empty()) {
    // One unifier and one map serve all the arguments, so they constrain each other. For (T,
    // List<T>) called with Int and List<Int>, the first binds T to Int and the second confirms it.
    Bindings bindings;
    Unifier unifier(inference, result.names, bindings);
    // Surplus parameters or arguments, and arguments whose type is empty, bind nothing; a name
    // mentioned only there depends on its default.
    for (std::size_t i = 0; i < signature.parameterTypes.size() && i < argumentTypes.size(); ++i) {
      if (!argumentTypes[i].empty()) unifier.unify(signature.parameterTypes[i], argumentTypes[i]);
    }
    result.typeArguments = ArgumentResolver(inference, signature.genericParameters).resolve(bindings);
  } else if (explicitTypeArguments.size() != signature.genericParameters.size()) {
    // An empty explicit list means "infer", so this is reached only when some type arguments were
    // written. Defaults don't fill a short list: one argument for two parameters throws.
    throw CompilerException(inference.token,
                            GenericMessages::typeArgumentCountPrefix +
                                std::to_string(signature.genericParameters.size()) +
                                GenericMessages::typeArgumentCountGot + std::to_string(explicitTypeArguments.size()) +
                                GenericMessages::closingParenthesis,
                            CompilerException::TypeErrorKind);
  } else {
    for (const std::string &argument : explicitTypeArguments) {
      result.typeArguments.push_back(normalizeTypeArgument(argument, inference.context, inference.token));
    }
  }
  // Normalised, then checked against the bounds.
  for (std::string &argument : result.typeArguments) {
    // An inferred binding still has the spelling of the argument that supplied it, and this brings
    // it to the common form before it is checked and substituted.
    argument = normalizeTypeArgument(argument, inference.context, inference.token);
  }
  std::vector<GenericParamSpec> specs;
  for (const GenericParameterEntry &parameter : signature.genericParameters) {
    specs.push_back({parameter.name, parameter.constraint, parameter.defaultType, parameter.variadic});
  }
  checkGenericConstraints(specs, result.typeArguments, inference.context, inference.token);
  // The concrete parameter and return types.
  const auto concrete = [&](const std::string &declared) {
    // Substitution has to come first, because only a text with its names replaced can be
    // instantiated: List<T> becomes List<Int>, then its instance, then the normalised name.
    return normalizeTypeArgument(
        inference.instantiate(substituteTypeParametersAndArrays(declared, result.names, result.typeArguments)),
        inference.context, inference.token);
  };
  for (const std::string &declared : signature.parameterTypes) result.parameterTypes.push_back(concrete(declared));
  // An empty return type stays empty in the result, which tells applyToNode to leave the node's
  // own in place.
  if (!substituteGenericParameters(signature.returnType, result.names, result.typeArguments).empty()) {
    result.returnType = concrete(signature.returnType);
  }
  return result;
}

template <class Node>
std::vector<std::string> applyToNode(const std::shared_ptr<Node> &nodePointer, const std::vector<std::string> &argumentTypes,
                                     const std::vector<std::string> &explicitTypeArguments,
                                     const std::shared_ptr<Context> &callerContext, const TokenPtr &token,
                                     std::vector<std::string> *typeArgumentsOut) {
  // The node must not be null and is changed in place, so its generic form is gone afterwards.
  // Pass a node that may be consumed, such as a copy made for this one set of type arguments.
  Node &node = *nodePointer;
  // The node's own context is preferred, so names in the signature resolve where it was declared.
  // The call's type arguments are resolved in that same context.
  const Inference inference{node.context ? node.context : callerContext, token};
  // The texts are copied out before the node is touched.
  const Signature signature{entriesOf(node.genericParameters), declaredTypesOf(node.parameters), node.returnType};
  // Errors of inference, argument count and constraints are raised in this call, before any write,
  // so a failure there leaves the node unchanged.
  Application result = applyTypeArguments(signature, argumentTypes, explicitTypeArguments, inference);
  // The type arguments to the caller.
  if (typeArgumentsOut) *typeArgumentsOut = result.typeArguments;
  // The signature written back.
  node.setParameterTypes(result.parameterTypes);
  if (!result.returnType.empty()) node.setReturnType(result.returnType);
  // The body.
  substituteTypeParametersInTree(nodePointer, result.names, result.typeArguments);
  substituteTypeParametersInDefaults(node.parameters, result.names, result.typeArguments);
  // Comes after the last rewrite, so that type answers worked out while the generic names were
  // still in the tree are not used again.
  clearThreadTypeQueryCaches(node.context.get());
  return result.parameterTypes;
}

}  // namespace type_inference_detail

// Brings different spellings of a type to one text: instantiate, convert to lookup form, then
// replace a generated instance that has a generic signature by the instance its defaults give.
// Empty input comes back empty.
std::string normalizeTypeArgument(const std::string &typeText, const std::shared_ptr<Context> &context,
                                  const TokenPtr &token) {
  // Instantiated and in lookup form.
  if (typeText.empty()) return typeText;
  std::string instance = ClassLoader::instantiateTypeName(typeText, context, token);
  if (instance.empty()) return instance;
  instance = normalizeLookupTypeName(std::move(instance));
  // A generated instance name becomes the instance of its class's defaults
  // (a function type whose parts name instances is none).
  if (instance.find('<') != std::string::npos || instance.size() <= 3 || instance.find("__T_") == std::string::npos ||
      isFunctionTypeName(instance)) {
    return instance;
  }
  std::vector<std::string> names;
  std::vector<std::string> arguments;
  if (ClassLoader::genericSignatureOf(instance, context, token, names, arguments)) {
    // The empty argument list asks for an instance built from defaults alone. The earlier name is
    // kept if that gives nothing or the same name.
    std::string defaulted = ClassLoader::instantiateTypeName(instance + "<>", context, token);
    if (!defaulted.empty() && defaulted != instance) return defaulted;
  }
  return instance;
}

// Works in two passes: the first marks the lambdas that need types, the second types them from
// left to right. For map(List<T>, (T) -> R) called with a List<Int> and a lambda that turns x into
// a String, the list binds T to Int and the lambda becomes (Int) -> String, from which R can be
// inferred later.
void typeLambdaArgumentsAgainstParameters(const std::vector<std::string> &genericNames,
                                          const std::vector<std::string> &parameterTypes,
                                          std::vector<std::string> &argumentTypes,
                                          const std::vector<std::shared_ptr<ExpressionNode>> &lambdas,
                                          const std::shared_ptr<Context> &context, const TokenPtr &token) {
  using namespace type_inference_detail;
  if (!context || genericNames.empty()) return;
  const Inference inference{context, token};
  // The shortest list sets the limit, so each index below is valid in all three.
  const std::size_t count = std::min({parameterTypes.size(), argumentTypes.size(), lambdas.size()});
  std::vector<bool> pending(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    const auto *signature = lambdas[i] ? dynamic_cast<const LambdaExpressionToken *>(lambdas[i]->token.get()) : nullptr;
    if (signature == nullptr) {
      // A function named as the value (map(half)): its own signature.
      FunctionTypeParts named;
      // The named function's signature is used only if it is complete. With no result or an
      // untyped parameter it would unify as a half-known type, so the argument stays as it was.
      if (lambdas[i] && parseFunctionType(parameterTypes[i], named) && lambdaParameterTypes(lambdas[i], named) &&
          !named.returnType.empty() &&
          std::none_of(named.parameterTypes.begin(), named.parameterTypes.end(),
                       [](const std::string &type) { return type.empty(); })) {
        argumentTypes[i] = formatFunctionType(named);
      }
      continue;
    }
    // The last child is the body and those before it are the parameters. The test for no children
    // keeps the unsigned subtraction from wrapping round.
    const std::size_t own = lambdas[i]->children.empty() ? 0 : lambdas[i]->children.size() - 1;
    for (std::size_t j = 0; j < own; ++j) {
      // One untyped parameter is enough to mark the lambda. A fully declared one keeps the
      // argument type the caller gave and helps to type the others.
      if (j >= signature->parameterTypes.size() || signature->parameterTypes[j].empty()) pending[i] = true;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!pending[i]) continue;
    FunctionTypeParts expected;
    if (!parseFunctionType(parameterTypes[i], expected)) continue;
    const ExpressionNode &lambda = *lambdas[i];
    // The static cast holds because pending is set only where the dynamic cast above found a
    // lambda token.
    const auto *signature = static_cast<const LambdaExpressionToken *>(lambda.token.get());
    // One child per parameter plus the body: (T, T) -> R needs a lambda with three children.
    if (expected.parameterTypes.size() + 1 != lambda.children.size()) continue;
    // The bindings the other arguments give (the lambdas typed so far among them).
    Bindings bindings;
    try {
      // Bindings are built afresh for each lambda, without its own argument type and without those
      // still pending, whose types are not known yet.
      Unifier unifier(inference, genericNames, bindings);
      for (std::size_t j = 0; j < count; ++j) {
        if (j != i && !pending[j] && !argumentTypes[j].empty()) unifier.unify(parameterTypes[j], argumentTypes[j]);
      }
    } catch (const CompilerException &) {
      // A conflict between the other arguments isn't reported here. The lambda is left untyped,
      // and applyTypeArguments meets the same conflict when it infers from those types.
      continue;
    }
    std::vector<std::string> boundNames;
    std::vector<std::string> boundTypes;
    for (const auto &[name, type] : bindings) {
      boundNames.push_back(name);
      boundTypes.push_back(type);
    }
    const GenericNameSet names(genericNames.begin(), genericNames.end());
    std::map<std::string, std::string> table;
    FunctionTypeParts typed;
    bool known = true;
    for (std::size_t j = 0; j < expected.parameterTypes.size(); ++j) {
      std::string type = j < signature->parameterTypes.size() ? signature->parameterTypes[j] : std::string();
      // A type declared on the lambda itself wins; only the gaps are filled from the expected
      // function type.
      if (type.empty()) type = substituteGenericParameters(expected.parameterTypes[j], boundNames, boundTypes);
      // If only T of (T, U) -> R is bound, the second type still reads U, so the lambda cannot be
      // typed from what is known.
      if (type.empty() || mentionsTypeParameter(type, names)) known = false;
      std::string name = lambda.children[j] && lambda.children[j]->token ? lambda.children[j]->token->text : "";
      // The parameter's name may be stored in quotes, and the body is typed against bare names.
      // The length test keeps a single quote character from being cut.
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      table[name] = type;
      typed.parameterTypes.push_back(std::move(type));
    }
    if (!known) continue;
    std::string result;
    try {
      // A declared result is taken as written; otherwise the body is typed with the parameter
      // types in the table.
      result = signature->returnType.empty()
                   ? lambdaBodyExpressionTypeImpl(std::dynamic_pointer_cast<ExpressionNode>(lambda.children.back()),
                                                  table)
                   : inference.instantiateKeeping(signature->returnType);
    } catch (const CompilerException &) {
      continue;
    }
    // None of these is a usable type to infer a result parameter from, so the lambda stays
    // pending.
    if (result.empty() || result == AutoTypedMarker || result == "Void") continue;
    typed.returnType = std::move(result);
    argumentTypes[i] = formatFunctionType(typed);
    // Lambdas further right can now use this one: with (Int) -> A followed by (A) -> B, typing the
    // first binds A for the second. Earlier ones are not tried again.
    pending[i] = false;
  }
}

std::vector<std::string> applyTypeArgumentsToFunction(const std::shared_ptr<FunctionNode> &function,
                                                      const std::vector<std::string> &argumentTypes,
                                                      const std::vector<std::string> &explicitTypeArguments,
                                                      const std::shared_ptr<Context> &callerContext,
                                                      const TokenPtr &token,
                                                      std::vector<std::string> *typeArgumentsOut) {
  return type_inference_detail::applyToNode(function, argumentTypes, explicitTypeArguments, callerContext, token,
                                            typeArgumentsOut);
}

std::vector<std::string> applyTypeArgumentsToMethod(const std::shared_ptr<MethodNode> &method,
                                                    const std::vector<std::string> &argumentTypes,
                                                    const std::vector<std::string> &explicitTypeArguments,
                                                    const std::shared_ptr<Context> &callerContext,
                                                    const TokenPtr &token,
                                                    std::vector<std::string> *typeArgumentsOut) {
  return type_inference_detail::applyToNode(method, argumentTypes, explicitTypeArguments, callerContext, token,
                                            typeArgumentsOut);
}

std::vector<std::string> applyTypeArgumentsToMethodDeclaration(
    const GenericMethodDeclaration &declaration, const std::vector<std::string> &argumentTypes,
    const std::vector<std::string> &explicitTypeArguments, const std::shared_ptr<Context> &callerContext,
    const TokenPtr &token, std::vector<std::string> *typeArgumentsOut, std::string *resultTypeOut) {
  using namespace type_inference_detail;
  // A declaration record has no node context to prefer, so all names resolve in the caller's.
  const Inference inference{callerContext, token};
  const Signature signature{declaration.genericParameters, declaration.parameterTypes, declaration.returnType};
  Application result = applyTypeArguments(signature, argumentTypes, explicitTypeArguments, inference);
  if (typeArgumentsOut) *typeArgumentsOut = result.typeArguments;
  // Written even when empty, so the caller can tell that no return type was declared.
  if (resultTypeOut) *resultTypeOut = result.returnType;
  return result.parameterTypes;
}

}  // namespace zolv::compiler
