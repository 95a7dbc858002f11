/*
 * Compares type texts that may be spelled differently, and rewrites generic parameters into
 * arguments. The comparisons run from cheap to costly: equal text settles the matter first, then
 * names or keys resolved through the context, and simple names where a side carries no package.
 * Overload matching hands generic and array types to the structural comparison, which calls itself
 * on elements and arguments until plain names remain. Nothing is stored here, so results depend on
 * what the context and class loader know at the time of the call.
 */
#include "compiler/context/TypeEquivalence.h"

#include "compiler/context/ClassLoaderCalls.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"

#include <algorithm>

namespace zolv::compiler {

std::string substituteGenericParameters(std::string_view type, const std::vector<std::string> &parameters,
                                        const std::vector<std::string> &arguments) {
  // Trim blanks and tabs.
  std::string text = trimSpacesAndTabs(type);
  if (text.empty()) return text;
  // The whole text is a parameter.
  const std::size_t pairs = std::min(parameters.size(), arguments.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    // The argument is returned without being substituted again, so parameters can be swapped: K, V
    // replaced by V, K turns "Map<K, V>" into "Map<V, K>".
    if (text == parameters[i]) return arguments[i];
  }
  // Function types: every part.
  FunctionTypeParts parts;
  // This has to come before the bracket search: with generics in two parts of a function type, the
  // first '<' and last '>' would belong to different parts.
  if (parseFunctionType(text, parts)) {
    for (std::string &parameter : parts.parameterTypes) parameter = substituteGenericParameters(parameter, parameters, arguments);
    parts.returnType = substituteGenericParameters(parts.returnType, parameters, arguments);
    return formatFunctionType(parts);
  }
  // Generic arguments between the first '<' and the last '>', split at
  // top-level commas so that function-type arguments stay whole.
  const std::size_t open = text.find('<');
  const std::size_t close = text.rfind('>');
  if (open == std::string::npos || close == std::string::npos || close < open) return text;
  const std::string_view view(text);
  std::vector<std::string_view> pieces = splitTopLevelCommas(view.substr(open + 1, close - open - 1));
  if (trimSpacesAndTabs(pieces.back()).empty()) pieces.pop_back();
  std::string result = trimSpacesAndTabs(view.substr(0, open));
  result += '<';
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i != 0) result += ", ";
    result += substituteGenericParameters(pieces[i], parameters, arguments);
  }
  result += '>';
  // Text after the last '>' is kept, so "List<T>[]" with T as Int becomes "List<Int>[]".
  result += view.substr(close + 1);
  return result;
}

// Not transitive: a.Shape and b.Shape can each match Shape without matching each other, so the
// result cannot be used to group types.
bool typesEquivalentForOverload(const Context *context, std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Generic and array types compare structurally.
  if (a.find('<') != std::string_view::npos || b.find('<') != std::string_view::npos || endsWithArraySuffix(a) ||
      endsWithArraySuffix(b)) {
    return typeNamesEquivalent(context, a, b);
  }
  // Plain names: equal package-qualified bases.
  if (Context::qualifiedBaseTypeName(context, a) == Context::qualifiedBaseTypeName(context, b)) return true;
  // Two qualified names differ; otherwise the simple names decide.
  if (hasDot(a) && hasDot(b)) return false;
  return sameTypeName(a, b);
}

bool typeNamesEquivalent(const Context *context, std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Equal resolved keys.
  std::string keyA = Context::resolvedTypeKey(context, a);
  std::string keyB = Context::resolvedTypeKey(context, b);
  // "Array<Int>" and "Int[]" already meet here, since both resolve to the element's key plus "[]".
  if (keyA == keyB) return true;
  // Arrays only match arrays, by element.
  const bool arrayA = endsWithArraySuffix(keyA);
  const bool arrayB = endsWithArraySuffix(keyB);
  if (arrayA != arrayB) return false;
  if (arrayA) {
    keyA.resize(keyA.size() - 2);
    keyB.resize(keyB.size() - 2);
    // One dimension is removed per call, so "Int[][]" against "Int[]" becomes "Int[]" against
    // "Int" and fails the array test above.
    return typeNamesEquivalent(context, keyA, keyB);
  }
  // Base and arguments of both keys.
  std::string baseA;
  std::string baseB;
  std::vector<std::string> argumentsA;
  std::vector<std::string> argumentsB;
  const bool genericA = splitBaseAndGenericArguments(keyA, baseA, argumentsA);
  const bool genericB = splitBaseAndGenericArguments(keyB, baseB, argumentsB);
  // A raw type equals its instance over Object arguments.
  if (genericA != genericB) {
    const std::string &genericBase = genericA ? baseA : baseB;
    const std::string &rawKey = genericA ? keyB : keyA;
    const std::vector<std::string> &arguments = genericA ? argumentsA : argumentsB;
    // "List" therefore equals "List<Object>" but not "List<Int>".
    if (!sameTypeName(genericBase, rawKey)) return false;
    return std::all_of(arguments.begin(), arguments.end(),
                       [&](const std::string &argument) { return typeNamesEquivalent(context, argument, "Object"); });
  }
  // Two instances: same base, pairwise equivalent arguments.
  if (genericA) {
    if (!sameTypeName(baseA, baseB) || argumentsA.size() != argumentsB.size()) return false;
    for (std::size_t i = 0; i < argumentsA.size(); ++i) {
      // The recursion receives resolved keys, not the original spellings: if Shape resolved to
      // pkg.Shape, it no longer matches other.Shape by simple name here.
      if (!typeNamesEquivalent(context, argumentsA[i], argumentsB[i])) return false;
    }
    return true;
  }
  // Plain names: an unqualified side compares by simple name.
  if (!hasDot(a) || !hasDot(b)) return sameTypeName(keyA, keyB);
  return false;
}

std::string qualifiedTypeNameThroughLoader(const Context *context, std::string_view typeName) {
  if (context == nullptr || typeName.empty()) return {};
  const std::string name(typeName);
  std::string qualified = classloadercalls::instantiate(context, name);
  if (qualified.empty()) qualified = name;
  if (hasDot(qualified)) return qualified;
  std::string package = context->packageOfType(qualified);
  // A result can thus still lack a '.', when no package is known for the name.
  if (package.empty()) return qualified;
  package += '.';
  package += qualified;
  return package;
}

bool sameClassForAccess(const Context *context, std::string_view a, std::string_view b) {
  // Normalizing drops array suffixes and generic arguments, so "pkg.Box<Int>[]" and "pkg.Box"
  // count as one class.
  const std::string normalizedA = Context::normalizedClassName(context, a);
  const std::string normalizedB = Context::normalizedClassName(context, b);
  if (normalizedA == normalizedB) return true;
  if (normalizedA.empty() || normalizedB.empty() || !hasDot(normalizedA) || !hasDot(normalizedB)) {
    return sameTypeName(normalizedA, normalizedB);
  }
  return false;
}

bool sameTypeName(std::string_view a, std::string_view b) {
  return a == b || simpleTypeNameView(a) == simpleTypeNameView(b);
}

}  // namespace zolv::compiler
