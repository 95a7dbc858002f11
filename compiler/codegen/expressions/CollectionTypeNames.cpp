/*
 * Answers questions about collection, numeric and generic type names from their resolved or
 * written form. The collection tests share one path: canonicalCollectionTypeName resolves the
 * name, defaultCollectionClassFor reduces it to a representative class, and the test compares that
 * result. Other functions walk a class's ancestors to find a built-in ArrayList beneath a user
 * class, or recover type arguments from the spelling, a generated instance or the generic
 * signature. Failure is reported as an empty string, an empty list or false. Nothing is cached
 * here, so each question is worked out anew.
 */
#include "compiler/codegen/expressions/CollectionTypeNames.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

#include <cctype>

namespace zolv::compiler {

namespace collection_type_names_detail {

std::string resolvedOrSame(const std::string &name, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // An empty name is returned before the class loader is asked; a failed or empty resolution
  // likewise gives the name back.
  if (!context || name.empty()) return name;
  try {
    const std::string resolved = ClassLoader::resolveTypeName(name, context, token);
    return resolved.empty() ? name : resolved;
  } catch (const CompilerException &) {
    return name;
  }
}

} // namespace collection_type_names_detail

std::string defaultCollectionClassFor(const std::string &resolvedName) {
  // Only the text after the last dot is looked up, so the package plays no part in the choice. A
  // name without a row comes back unchanged.
  const std::size_t dot = resolvedName.rfind('.');
  const std::string simple = dot == std::string::npos ? resolvedName : resolvedName.substr(dot + 1);
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(simple);
  if (row == nullptr) return resolvedName;
  switch (row->kind) {
  case CollectionKind::Array: return "zolv.collections.Array";
  case CollectionKind::Map: return "zolv.collections.Map";
  // "Set" keeps its own name while each other Set row becomes HashSet, which is why isSetTypeName
  // has to accept two results.
  case CollectionKind::Set: return simple == "Set" ? "zolv.collections.Set" : "zolv.collections.HashSet";
  case CollectionKind::List:
    // These four keep their identity, so they do not pass as ArrayList in
    // isArrayListCollectionName. Any other List row is represented by ArrayList.
    if (simple == "IList") return "zolv.collections.IList";
    if (simple == "List") return "zolv.collections.List";
    if (simple == "Collection") return "zolv.collections.Collection";
    if (simple == "ImmutableList") return "zolv.collections.ImmutableList";
    return "zolv.collections.ArrayList";
  case CollectionKind::Tuple: return "zolv.collections.Tuple";
  // A row of a kind without a representative class keeps its full resolved name.
  default: return resolvedName;
  }
}

bool isSetTypeName(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  const std::string name = canonicalCollectionTypeName(context, token, typeName);
  return name == "zolv.collections.HashSet" || name == "zolv.collections.Set";
}

bool isMapTypeName(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  return canonicalCollectionTypeName(context, token, typeName) == "zolv.collections.Map";
}

bool isTupleClassName(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  return canonicalCollectionTypeName(context, token, typeName) == "zolv.collections.Tuple";
}

bool isArrayListCollectionName(const std::string &typeName, const std::shared_ptr<Context> &context,
                               const TokenPtr &token) {
  return canonicalCollectionTypeName(context, token, typeName) == "zolv.collections.ArrayList";
}

std::string arrayListAncestorOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                                const TokenPtr &token) {
  // A type that already reduces to ArrayList has no ancestor to report: the empty result means
  // "not a subclass", not "not a list".
  if (!context || typeName.empty() || isArrayListCollectionName(typeName, context, token)) return {};
  // Built-in classes are ruled out by table, so the walk below is only for classes outside it.
  if (findBuiltinCollectionClass(typeName) != nullptr) return {};
  for (const std::string &ancestor : context->typeAndAncestors(typeName)) {
    // The type itself may be in the list and is skipped. The ancestor is returned as the Context
    // spells it, not in its canonical form.
    if (ancestor != typeName && isArrayListCollectionName(ancestor, context, token)) return ancestor;
  }
  return {};
}

std::string arrayListReaderAncestorOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                                      const TokenPtr &token) {
  const std::string ancestor = arrayListAncestorOf(typeName, context, token);
  // A non-empty ancestor also proves that the Context is not null, since arrayListAncestorOf
  // returns empty without one; the call below relies on this.
  if (ancestor.empty()) return {};
  std::string owner = typeName;
  MethodOverload overload;
  if (!context->resolveMethodPositional(typeName, "operator[]", {"Int"}, owner, overload)) return {};
  // The ancestor is reported only if indexing by Int still ends in ArrayList's native method. A
  // subclass with its own "operator[]" gives an empty result, so a direct read cannot bypass that
  // override.
  return overload.isNative && isArrayListCollectionName(owner, context, token) ? ancestor : std::string();
}

bool isImmutableListTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                             const TokenPtr &token) {
  return canonicalCollectionTypeName(context, token, typeName) == "zolv.collections.ImmutableList";
}

bool isFixedArrayClassName(const std::string &typeName, const std::shared_ptr<Context> &context,
                           const TokenPtr &token) {
  return canonicalCollectionTypeName(context, token, typeName) == "zolv.collections.Array";
}

bool isArrayListOrLinkedListSimpleName(std::string_view simpleName) {
  static constexpr std::string_view kFamilies[] = {"ArrayList", "ArrayListSync", "LinkedList", "LinkedListSync"};
  for (std::string_view family : kFamilies) {
    if (simpleName == family) return true;
    // The suffix must directly follow the family name. For "ArrayListSync__T_Int" the family
    // "ArrayList" leaves "Sync__T_Int" and fails, then "ArrayListSync" leaves "__T_Int" and
    // matches.
    if (simpleName.starts_with(family) && simpleName.substr(family.size()).starts_with("__T_")) return true;
  }
  return false;
}

bool isNumericSimpleTypeName(std::string_view typeName) {
  static constexpr std::string_view kNumeric[] = {"Double", "Float", "Long",   "ULong", "Int",
                                                  "UInt",   "Short", "UShort", "Byte",  "SByte"};
  const std::string simple = simpleTypeName(typeName);
  for (std::string_view name : kNumeric) {
    if (simple == name) return true;
  }
  return false;
}

bool isComplexTypeName(std::string_view typeName) { return simpleTypeName(typeName) == "Complex"; }

std::string canonicalCollectionClassName(std::string_view typeName) {
  // Cut at the generic arguments, then at a generated instance's suffix.
  std::string_view name = typeName.substr(0, typeName.find('<'));
  if (name.size() >= 4) name = name.substr(0, name.find("__T_"));
  // The row's qualified name.
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(name);
  return row != nullptr ? std::string(row->qualifiedName) : std::string(name);
}

std::string genericTypeBaseText(std::string_view typeName) { return simpleTypeName(typeName); }

std::string_view stripRootPackagePrefix(std::string_view typeName) {
  constexpr std::string_view root = "zolv.";
  if (!typeName.starts_with(root) || typeName.find('<') != std::string_view::npos) return typeName;
  const std::string_view rest = typeName.substr(root.size());
  // Only a class directly in the root package is shortened: "zolv.String" gives "String", but
  // "zolv.math.Complex" has a further dot and stays whole. The result views the caller's text.
  return rest.find('.') == std::string_view::npos ? rest : typeName;
}

std::string genericMethodOwnerOf(const std::shared_ptr<Context> &context, const TokenPtr &nodeToken,
                                 const std::string &methodName, const std::string &typeName) {
  // Nothing to ask; the type itself.
  if (typeName.empty() || !context) return {};
  // The written name is tried first, so the class loader is needed only when that name has no such
  // generic method. The caller learns from the result which spelling to use.
  if (context->hasGenericMethod(typeName, methodName)) return typeName;
  // Its resolved name.
  const std::string resolved = ClassLoader::resolveTypeName(typeName, context, nodeToken);
  return !resolved.empty() && context->hasGenericMethod(resolved, methodName) ? resolved : std::string();
}

bool resolveTypeOperand(const std::shared_ptr<Context> &context, bool &found, std::string &resolvedName,
                        const TokenPtr &token, const std::string &typeName) {
  // On each false return both outputs are left untouched, so the caller has to initialise found
  // and resolvedName itself.
  if (!token || !context || typeName.empty()) return false;
  const std::string qualified = qualifyTypeName(context, token, typeName);
  if (qualified.empty()) return false;
  found = true;
  const std::string instance = ClassLoader::instantiateTypeName(qualified, context, token);
  // If no instance name comes back, the qualified name is used; success therefore always sets a
  // non-empty name.
  resolvedName = instance.empty() ? qualified : instance;
  return true;
}

void flushGenericArgument(std::string &piece, std::vector<std::string> &pieces) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t first = 0;
  std::size_t last = piece.size();
  while (first < last && blank(piece[first])) ++first;
  while (last > first && blank(piece[last - 1])) --last;
  // A blank piece adds no argument: " Int " is stored as "Int", while "  " is dropped. The piece
  // is cleared either way so that the caller can collect the next argument in it.
  if (last > first) pieces.push_back(piece.substr(first, last - first));
  piece.clear();
}

bool isIntegerLikeTypeName(std::string_view typeName) {
  for (std::string_view name : {"Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "CodeUnit", "Char"}) {
    // The comparison is exact, so a caller has to strip the package first, as
    // isNumericIndexTypeName does; "zolv.Int" does not match.
    if (typeName == name) return true;
  }
  return false;
}

bool isNumericIndexTypeName(const std::string &typeName) {
  const std::string simple = simpleTypeName(typeName);
  // An empty name and the broad types "Object" and "Number" are accepted along with the numeric
  // ones, as is each name beginning with "Abstract". "String" is refused.
  return simple.empty() || simple == "Object" || simple == "Boolean" || simple == "Double" || simple == "Float" ||
         isIntegerLikeTypeName(simple) || simple.starts_with("Abstract") || simple == "Number";
}

bool isFlaggedBuiltinCollectionType(const std::string &typeName) {
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(typeName);
  return row != nullptr && row->synchronized;
}

void completeTypeArguments(const std::string &typeName, std::vector<std::string> &arguments,
                           const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // Arguments that the caller already has take precedence; the sources below are tried only for an
  // empty list.
  if (!arguments.empty()) return;
  if (ClassLoader::genericInstanceArguments(typeName, arguments) && !arguments.empty()) return;
  // Whatever an unsuccessful lookup wrote is discarded, so the list is either complete or empty.
  arguments.clear();
  if (!context) return;
  std::vector<std::string> parameters;
  std::vector<std::string> bound;
  // A CompilerException here means only that no arguments are known. The list is assigned after
  // the lookup has succeeded, so it stays empty in that case.
  try {
    if (ClassLoader::genericSignatureOf(typeName, context, token, parameters, bound) && !bound.empty()) {
      arguments = bound;
    }
  } catch (const CompilerException &) {
  }
}

std::vector<std::string> elementTypeArgumentsOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                                                const TokenPtr &token) {
  std::string base;
  std::vector<std::string> arguments;
  // Only the last suffix is removed: "Int[][]" yields "Int[]" as its element. The length check
  // keeps a bare "[]" from producing an empty element name.
  if (typeName.size() > 2 && typeName.ends_with("[]")) {
    arguments.push_back(typeName.substr(0, typeName.size() - 2));
    return arguments;
  }
  // Cleared on a failed split because completeTypeArguments leaves a non-empty list as it is.
  if (!splitBaseAndGenericArguments(typeName, base, arguments)) arguments.clear();
  completeTypeArguments(typeName, arguments, context, token);
  return arguments;
}

// True only for zolv.math.NDArray with Double elements; the element's name itself is not returned.
bool ndArrayElementTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                            const TokenPtr &token) {
  if (typeName.empty() || !context) return false;
  std::string base;
  std::vector<std::string> arguments;
  std::string name = typeName;
  // The base alone is resolved, but the full typeName is kept for completeTypeArguments, which may
  // need the instance name to find the arguments.
  if (splitBaseAndGenericArguments(typeName, base, arguments) && !base.empty()) name = base;
  if (collection_type_names_detail::resolvedOrSame(name, context, token) != "zolv.math.NDArray") return false;
  completeTypeArguments(typeName, arguments, context, token);
  // With no known element the type counts as holding "Object", so the answer is false.
  const std::string element = arguments.empty() || arguments.front().empty() ? "Object" : arguments.front();
  return simpleTypeName(element) == "Double";
}

} // namespace zolv::compiler
