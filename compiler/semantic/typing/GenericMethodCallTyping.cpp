/*
 * Works out the type of a generic method call by treating types as text throughout.
 * genericMethodCallResultType takes the declarations the Context finds for the receiver type and
 * runs each through the same steps: bind the arguments by name and position, turn that binding
 * into one type per parameter, match those against the declared parameter types to find the type
 * arguments, and substitute them into the return type. The steps must run in that order, since
 * each reads what the one before filled in. Nothing is kept between calls.
 */
#include "compiler/semantic/typing/GenericMethodCallTyping.h"

#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/typing/ContextualTyping.h"

#include <algorithm>

namespace zolv::compiler {

bool bindGenericCallArguments(const GenericMethodDeclaration &declaration,
                              const std::vector<std::string> &argumentNames, GenericCallBinding &binding) {
  // The argument count comes from argumentNames alone, so that list needs an entry for positional
  // arguments too; argument types play no part in the binding.
  return bindArgumentsTo(declaration.parameterNames, declaration.parameterCount, declaration.positionalVariadic,
                         declaration.positionalVariadicIndex, declaration.namedVariadic,
                         declaration.namedVariadicIndex, nullptr, argumentNames, argumentNames.size(), binding, false);
}

std::string commonTypeOfArguments(const std::vector<std::string> &argumentTypes,
                                  const std::vector<std::size_t> &indices) {
  if (indices.empty()) return "Object";
  // An index past the end reads as an empty type, so a type list shorter than the call's arguments
  // is never overrun.
  const auto typeAt = [&](std::size_t index) { return index < argumentTypes.size() ? argumentTypes[index] : ""; };
  const std::string first = typeAt(indices.front());
  // Types are compared as text, with no search for a shared ancestor: String and String give
  // String, while Integer and String give Object.
  const bool allSame = std::all_of(indices.begin(), indices.end(), [&](std::size_t index) { return typeAt(index) == first; });
  return allSame ? first : "Object";
}

std::vector<std::string> boundParameterTypes(const GenericMethodDeclaration &declaration,
                                             const GenericCallBinding &binding,
                                             const std::vector<std::string> &argumentTypes) {
  // The bound argument's type per parameter.
  std::vector<std::string> types(declaration.parameterCount);
  for (std::size_t i = 0; i < types.size() && i < binding.parameterArguments.size(); ++i) {
    // A negative index leaves the parameter's type empty, and the inference later skips empty
    // types.
    const std::int32_t bound = binding.parameterArguments[i];
    if (bound >= 0 && static_cast<std::size_t>(bound) < argumentTypes.size()) types[i] = argumentTypes[bound];
  }
  // The collected arguments as one list or one String-keyed map.
  const auto setAt = [&](std::int32_t index, std::string type) {
    if (index >= 0 && static_cast<std::size_t>(index) < types.size()) types[index] = std::move(type);
  };
  // This runs after the loop above, so the collected type replaces whatever the loop put in a
  // variadic slot. Two String arguments give zolv.collections.ArrayList<String>; with none
  // collected the element type is Object.
  if (declaration.positionalVariadic) {
    setAt(declaration.positionalVariadicIndex,
          "zolv.collections.ArrayList<" + commonTypeOfArguments(argumentTypes, binding.variadicArguments) + ">");
  }
  if (declaration.namedVariadic) {
    setAt(declaration.namedVariadicIndex,
          "zolv.collections.Map<String," + commonTypeOfArguments(argumentTypes, binding.namedVariadicArguments) + ">");
  }
  return types;
}

void inferTypeArgumentsFromPattern(const std::string &pattern, const std::string &argumentType,
                                   const std::vector<std::string> &typeParameterNames,
                                   std::vector<std::string> &typeArguments) {
  // The pattern is a type parameter: the first binding wins.
  const auto named = std::find(typeParameterNames.begin(), typeParameterNames.end(), pattern);
  if (named != typeParameterNames.end()) {
    const auto index = static_cast<std::size_t>(named - typeParameterNames.begin());
    // An empty string marks a type parameter as still unbound. If T has been bound to Integer, a
    // later String argument leaves it at Integer and reports no conflict.
    if (index < typeArguments.size() && typeArguments[index].empty()) typeArguments[index] = argumentType;
    return;
  }
  // Generic forms with as many arguments match argument by argument.
  std::string patternBase;
  std::vector<std::string> patternArguments;
  std::string argumentBase;
  std::vector<std::string> argumentArguments;
  // Only the numbers of type arguments are compared, not the base names, so List<T> matched with
  // zolv.collections.ArrayList<String> still binds T to String.
  if (!splitBaseAndGenericArguments(pattern, patternBase, patternArguments) ||
      !splitBaseAndGenericArguments(argumentType, argumentBase, argumentArguments) || patternArguments.empty() ||
      patternArguments.size() != argumentArguments.size()) {
    return;
  }
  // Nested forms are reached by recursion: Map<String,List<T>> against Map<String,List<Integer>>
  // finds nothing to bind in the first pair, then descends into the second and binds T to Integer.
  for (std::size_t i = 0; i < patternArguments.size(); ++i) {
    inferTypeArgumentsFromPattern(patternArguments[i], argumentArguments[i], typeParameterNames, typeArguments);
  }
}

std::string genericMethodCallResultType(const std::shared_ptr<Context> &context, const std::string &receiverType,
                                        const std::string &methodName, bool isStatic,
                                        const std::vector<std::string> &explicitTypeArguments,
                                        const std::vector<std::string> &argumentNames,
                                        const std::vector<std::string> &argumentTypes) {
  // The generic declarations of the method on the type and its ancestors.
  if (!context) return {};
  const std::vector<GenericMethodDeclaration> declarations =
      context->genericMethodDeclarationsNamed(receiverType, methodName);
  // Every fitting declaration must agree.
  std::string result;
  for (const GenericMethodDeclaration &declaration : declarations) {
    if (declaration.isStatic != isStatic) continue;
    GenericCallBinding binding;
    if (!bindGenericCallArguments(declaration, argumentNames, binding)) continue;
    const std::vector<std::string> parameterTypes = boundParameterTypes(declaration, binding, argumentTypes);
    std::vector<std::string> names;
    for (const GenericParameterEntry &parameter : declaration.genericParameters) names.push_back(parameter.name);
    std::vector<std::string> typeArguments(names.size());
    if (!explicitTypeArguments.empty()) {
      // Type arguments written in the call replace inference entirely, and a declaration with a
      // different number of type parameters is passed over.
      if (explicitTypeArguments.size() != names.size()) continue;
      typeArguments = explicitTypeArguments;
    } else {
      for (std::size_t i = 0; i < declaration.parameterTypes.size() && i < parameterTypes.size(); ++i) {
        if (!parameterTypes[i].empty()) {
          inferTypeArgumentsFromPattern(declaration.parameterTypes[i], parameterTypes[i], names, typeArguments);
        }
      }
      for (std::size_t i = 0; i < names.size(); ++i) {
        // A type parameter that no argument settled stands for itself, so its own name, such as T,
        // remains in the substituted return type.
        if (typeArguments[i].empty()) typeArguments[i] = names[i];
      }
    }
    const std::string returnType = substituteGenericParameters(declaration.returnType, names, typeArguments);
    // The first known result becomes the reference. If one declaration yields String and a later
    // one Integer, the answer is empty rather than a choice between them.
    if (result.empty()) result = returnType;
    else if (returnType != result) return {};
  }
  return result;
}

}  // namespace zolv::compiler
