/*
 * Compares and rewrites type names as text, to decide whether a call's argument types fit the
 * declared parameter types of a generic callable. argumentTypesFitParameters runs the test per
 * argument: it lets bare type parameters through, asks genericShapesConflict for a quick refusal,
 * then compares resolved classes and last their type arguments, with derivesFromGenericBase
 * walking the ancestry. The other group turns a type text into its instantiated, resolved or
 * erased form. Nothing is stored here between calls; what is known of classes comes from the
 * ClassLoader and the Context passed in.
 */
#include "compiler/semantic/generics/GenericTypeMatching.h"

#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/syntax/TypeNameText.h"

namespace zolv::compiler {

namespace type_matching_detail {

std::string resolveOrEmpty(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  return ClassLoader::resolveTypeName(type, context, token);
}

// The fallback is the type text itself in the calls below, so a text that parses to no base is
// still looked up by its full name.
std::string shapeBaseOr(const TypeShape &shape, const std::string &fallback) {
  return shape.base.empty() ? fallback : shape.base;
}

}  // namespace type_matching_detail

// The shape is both input and output: the caller fills it with parseTypeShape(type) first. On
// false it is left as it came, so the caller can go on using the parsed shape.
bool genericViewOfType(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token,
                       TypeShape &shape) {
  // A shape with arguments or an array suffix is its own view.
  if (!shape.arguments.empty() || !shape.arraySuffix.empty()) {
    if (shape.base.empty()) shape.base = type;
    return true;
  }
  // A generated instance through its registered base and arguments.
  if (type.size() >= 4 && type.find("__T_") != std::string::npos) {
    // The marker in the name is only a hint; both lookups must succeed with non-empty results.
    // They write to locals so that a half-successful lookup does not change the caller's shape.
    std::string base;
    std::vector<std::string> arguments;
    if (ClassLoader::genericInstanceBaseName(type, base) && !base.empty() &&
        ClassLoader::genericInstanceArguments(type, arguments) && !arguments.empty()) {
      shape.base = base;
      shape.arguments = arguments;
      return true;
    }
  }
  return false;
}

// Searches the nested arguments by recursion and compares whole names. With T in names,
// "Map<String, List<T>>" is found through its second argument and then that one's own argument,
// while "Tree" does not count as a mention of T.
bool mentionsTypeParameter(const std::string &type, const GenericNameSet &names) {
  if (type.empty()) return false;
  const std::string trimmed = trimTypeText(type);
  if (names.count(trimmed) != 0) return true;
  const TypeShape shape = parseTypeShape(trimmed);
  if (!shape.base.empty() && names.count(shape.base) != 0) return true;
  for (const std::string &argument : shape.arguments) {
    if (mentionsTypeParameter(argument, names)) return true;
  }
  return false;
}

std::string instantiatedTypeText(const std::string &type, const GenericNameSet &names,
                                 const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // An open type such as "List<T>" stays text, because there is no concrete argument yet from
  // which to make an instance.
  if (mentionsTypeParameter(type, names)) return trimTypeText(type);
  try {
    std::string instance = ClassLoader::instantiateTypeName(type, context, token);
    // An empty answer and an exception end the same way: the trimmed input is returned, so a type
    // that cannot be instantiated does not stop the caller.
    if (!instance.empty()) return instance;
  } catch (const std::exception &) {
  }
  return trimTypeText(type);
}

// Gives the resolved class name where there is one. A type that is still open, or whose lookup
// throws, is reduced to its base, so "List<T>" gives "List"; a lookup that merely finds nothing
// keeps the full instance text.
std::string resolvedTypeText(const std::string &type, const GenericNameSet &names,
                             const std::shared_ptr<Context> &context, const TokenPtr &token) {
  using namespace type_matching_detail;
  const std::string instance = instantiatedTypeText(type, names, context, token);
  const auto baseOfOpenType = [&] { return trimTypeText(shapeBaseOr(parseTypeShape(instance), instance)); };
  if (mentionsTypeParameter(instance, names)) return baseOfOpenType();
  try {
    std::string resolved = resolveOrEmpty(instance, context, token);
    return resolved.empty() ? trimTypeText(instance) : resolved;
  } catch (const std::exception &) {
    return baseOfOpenType();
  }
}

// Replaces each type parameter by its bound, or by Object when it has none. names and bounds are
// parallel: the entry at one index of both belongs to the same parameter, and substitution relies
// on that.
std::string erasedParameterType(const GenericMethodDeclaration &declaration, const std::string &type,
                                const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // Names and bounds.
  std::vector<std::string> names;
  std::vector<std::string> bounds;
  for (const GenericParameterEntry &parameter : declaration.genericParameters) {
    names.push_back(parameter.name);
    bounds.push_back(parameter.constraint.empty() ? "Object" : parameter.constraint);
  }
  // Bounds that name other parameters, resolved pass by pass.
  for (std::size_t pass = 0; pass < bounds.size(); ++pass) {
    bool changed = false;
    for (std::string &bound : bounds) {
      std::string substituted = substituteGenericParameters(bound, names, bounds);
      if (substituted != bound) {
        bound = std::move(substituted);
        changed = true;
      }
    }
    if (!changed) break;
  }
  // The erased type, instantiated when it no longer mentions a parameter.
  const std::string erased = substituteGenericParameters(type, names, bounds);
  const GenericNameSet nameSet(names.begin(), names.end());
  // Still true after substitution when a bound refers to itself; such a type is returned as text
  // and not instantiated.
  if (mentionsTypeParameter(erased, nameSet)) return trimTypeText(erased);
  try {
    const std::string instance = ClassLoader::instantiateTypeName(erased, context, token);
    if (!instance.empty()) return trimTypeText(instance);
  } catch (const std::exception &) {
  }
  return trimTypeText(erased);
}

// Gives an empty text for a class outside these families, which argumentTypesFitParameters takes
// as "no family" and does not compare.
std::string collectionFamilyOf(const std::string &type) {
  switch (builtinCollectionClassKind(type)) {
  case CollectionKind::Array: return "array";
  case CollectionKind::List: return "list";
  case CollectionKind::Map: return "map";
  case CollectionKind::Set: return "set";
  case CollectionKind::Tuple: return "tuple";
  case CollectionKind::NDArray: return "ndarray";
  default: return {};
  }
}

bool sameResolvedTypeName(const std::string &a, const std::string &b, const std::shared_ptr<Context> &context,
                          const TokenPtr &token) {
  // An empty name matches nothing, not even another empty one. derivesFromGenericBase depends on
  // this when it passes a resolved argument that may be empty.
  if (a.empty() || b.empty()) return false;
  // Only a is resolved; b is compared as given, so a caller that has a resolved name should pass
  // it as b. The last test ignores qualification, so "zolv.Object" matches "Object".
  const std::string resolved = ClassLoader::resolveTypeName(a, context, token);
  if (!resolved.empty() && resolved == b) return true;
  if (a == b) return true;
  return simpleTypeName(a) == simpleTypeName(b);
}

// True means a certain mismatch, false only that this test has no objection. For parameter
// "List<T>", the argument "String" conflicts unless its ancestry leads to List, whereas a
// non-generic parameter gives false and is left to the class comparison in
// argumentTypesFitParameters.
bool genericShapesConflict(const std::string &parameterType, const std::string &argumentType,
                           const GenericNameSet &names, const std::shared_ptr<Context> &context,
                           const TokenPtr &token) {
  using namespace type_matching_detail;
  // Only a parameter with a generic view can conflict.
  if (parameterType.empty() || argumentType.empty() || names.count(parameterType) != 0) return false;
  TypeShape parameter = parseTypeShape(parameterType);
  TypeShape argument = parseTypeShape(argumentType);
  if (!genericViewOfType(parameterType, context, token, parameter)) return false;
  const bool argumentViewed = genericViewOfType(argumentType, context, token, argument);
  // An array against a non-array.
  if (parameter.arraySuffix.empty() != argument.arraySuffix.empty()) return true;
  // A generic argument type matches later; a plain one must share the
  // simple name, or derive from the parameter's class or interface.
  if (argumentViewed) return false;
  const std::string parameterName = simpleTypeName(shapeBaseOr(parameter, parameterType));
  const std::string argumentName = simpleTypeName(shapeBaseOr(argument, argumentType));
  if (parameterName.empty() || argumentName.empty() || parameterName == argumentName) return false;
  const std::string parameterBase = shapeBaseOr(parameter, parameterType);
  std::string resolvedBase = ClassLoader::resolveTypeName(parameterBase, context, token);
  // An unresolved base keeps its written name, since derivesFromGenericBase answers false for an
  // empty one and that would turn into a conflict.
  if (resolvedBase.empty()) resolvedBase = parameterBase;
  return !derivesFromGenericBase(argumentType, ClassLoader::resolveTypeName(argumentType, context, token), resolvedBase,
                                 context, token);
}

bool derivesFromGenericBase(const std::string &argumentType, const std::string &resolvedArgument,
                            const std::string &parameterBase, const std::shared_ptr<Context> &context,
                            const TokenPtr &token) {
  // Something to compare, with the classes loaded.
  if (!context || argumentType.empty() || parameterBase.empty()) return false;
  // The second spelling is used only when it adds something; otherwise the same questions would be
  // asked twice.
  const bool distinctResolved = !resolvedArgument.empty() && resolvedArgument != argumentType;
  tryEnsureClassLoaded(parameterBase, context, token);
  tryEnsureClassLoaded(argumentType, context, token);
  if (distinctResolved) tryEnsureClassLoaded(resolvedArgument, context, token);
  // The same class, or an implemented interface.
  if (sameResolvedTypeName(argumentType, parameterBase, context, token) ||
      sameResolvedTypeName(resolvedArgument, parameterBase, context, token) ||
      context->implementsInterface(argumentType, parameterBase) ||
      (distinctResolved && context->implementsInterface(resolvedArgument, parameterBase))) {
    return true;
  }
  // Its interfaces.
  StringList interfaces = context->interfacesOf(argumentType);
  // The Context may know the class only under its resolved name, so that name is tried when the
  // first gives nothing. The superclass lookup below does the same.
  if (interfaces.empty() && distinctResolved) interfaces = context->interfacesOf(resolvedArgument);
  for (const std::string &interface : interfaces) {
    if (sameResolvedTypeName(interface, parameterBase, context, token)) return true;
  }
  // Its superclasses, each once: a cycle answers false.
  std::string superclass = context->superClassOf(argumentType);
  if (superclass.empty() && distinctResolved) superclass = context->superClassOf(resolvedArgument);
  GenericNameSet visited;
  while (!superclass.empty()) {
    if (!visited.insert(superclass).second) return false;
    if (sameResolvedTypeName(superclass, parameterBase, context, token)) return true;
    superclass = context->superClassOf(superclass);
  }
  return false;
}

namespace type_matching_detail {

// T[] (or T[][]) of a type parameter T.
bool isArrayOfTypeParameter(std::string_view parameter, const GenericNameSet &names) {
  // A bare T is not an array and must fail here; the caller has accepted it already. "T[][]" loses
  // both suffixes and is looked up as "T".
  if (!parameter.ends_with("[]")) return false;
  while (parameter.ends_with("[]")) parameter.remove_suffix(2);
  return names.count(trimSpacesAndTabs(parameter)) != 0;
}

// An array type: written with brackets, or an instance of Array.
bool isArrayTypeText(std::string_view type) {
  if (type.ends_with("[]")) return true;
  // A find without a hit gives npos, the largest value, so min takes the earlier marker or keeps
  // the whole text. The cut comes before the search for the last dot, because in
  // "Array<zolv.Object>" that dot belongs to the argument.
  std::string_view base = type.substr(0, std::min(type.find('<'), type.find("__T_")));
  if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos) base.remove_prefix(dot + 1);
  return base == "Array";
}

} // namespace type_matching_detail

bool argumentTypesFitParameters(const std::vector<std::string> &parameterTypes,
                                const std::vector<std::string> &argumentTypes,
                                const std::vector<GenericParameterEntry> &genericParameters,
                                const std::shared_ptr<Context> &context, const TokenPtr &token) {
  using namespace type_matching_detail;
  // Enough parameters; nothing more to test without a Context.
  if (parameterTypes.size() < argumentTypes.size()) return false;
  if (!context) return true;
  GenericNameSet names;
  for (const GenericParameterEntry &parameter : genericParameters) names.insert(parameter.name);
  // Each supplied argument.
  for (std::size_t i = 0; i < argumentTypes.size(); ++i) {
    const std::string &argument = argumentTypes[i];
    const std::string &parameter = parameterTypes[i];
    // An argument of unknown type is accepted, but a known argument against a parameter without a
    // type is refused.
    if (argument.empty()) continue;
    if (parameter.empty()) return false;
    if (names.count(parameter) != 0) continue;
    // An array of a type parameter takes an array: the arguments are bound
    // and checked against the specialised parameter.
    if (isArrayOfTypeParameter(parameter, names) && isArrayTypeText(argument)) continue;
    if (genericShapesConflict(parameter, argument, names, context, token)) return false;
    TypeShape parameterShape = parseTypeShape(parameter);
    const bool parameterViewed = genericViewOfType(parameter, context, token, parameterShape);
    // The base is resolved and not the full text, so "List<T>" is compared as List. If either side
    // does not resolve, the argument is accepted, since there is no class to compare.
    const std::string resolvedParameter = resolveOrEmpty(shapeBaseOr(parameterShape, parameter), context, token);
    if (resolvedParameter.empty()) continue;
    const std::string resolvedArgument = resolveOrEmpty(argument, context, token);
    if (resolvedArgument.empty()) continue;
    TypeShape argumentShape = parseTypeShape(argument);
    const bool argumentViewed = genericViewOfType(argument, context, token, argumentShape);
    if (resolvedParameter != resolvedArgument) {
      // Different classes: never across collection families; a generic
      // parameter type through the argument's ancestry; else by assignability.
      const std::string parameterFamily = collectionFamilyOf(resolvedParameter);
      const std::string argumentFamily = collectionFamilyOf(resolvedArgument);
      if (!parameterFamily.empty() && !argumentFamily.empty() && parameterFamily != argumentFamily) return false;
      if (!parameterShape.arguments.empty() && argumentViewed) {
        if (derivesFromGenericBase(argument, resolvedArgument, resolvedParameter, context, token)) continue;
        return false;
      }
      // Either spelling of the argument is enough, as the Context may know the class under one of
      // them only.
      if (context->isAssignable(resolvedParameter, argument) ||
          context->isAssignable(resolvedParameter, resolvedArgument)) {
        continue;
      }
      return false;
    }
    // The same class: open parameter arguments accept anything; otherwise
    // the arguments must be equal, or Object on the parameter's side.
    bool open = false;
    // One open argument is enough to skip the comparison: with K a type parameter, "Map<K,
    // String>" is not compared argument by argument here.
    for (const std::string &text : parameterShape.arguments) open = open || mentionsTypeParameter(text, names);
    if (open) continue;
    if (parameterViewed || argumentViewed || !parameterShape.arguments.empty() || !argumentShape.arguments.empty()) {
      if (parameterShape.arguments.size() != argumentShape.arguments.size()) return false;
      for (std::size_t j = 0; j < parameterShape.arguments.size(); ++j) {
        const std::string &p = parameterShape.arguments[j];
        // Compared as text and in one direction: List<Object> takes a List<Int>, but List<Int>
        // refuses a List<Object>.
        if (p != argumentShape.arguments[j] && p != "Object" && p != "zolv.Object") return false;
      }
    }
  }
  return true;
}

}  // namespace zolv::compiler
