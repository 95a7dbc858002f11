/*
 * Turns type texts into qualified class names and short names into class files. Resolving a type
 * text is a chain of early returns: function types, arrays, generated instances, built-in
 * collections, dotted names, and last instantiation, whose result is fed back into the same method
 * until the name stops changing. Short names are searched package by package instead, the nearest
 * packages first and the imports after them.
 */
#include "compiler/sources/TypeNameResolution.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/TypeNameParts.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <new>

namespace zolv::compiler {

namespace type_resolution_detail {

// A text whose base comes out empty, such as "<Int>", is returned whole, so the result is empty
// only for an empty name.
std::string baseOrSelf(const std::string &name) {
  std::string base = splitArraySuffixes(name).base;
  return base.empty() ? name : base;
}

} // namespace type_resolution_detail

std::string SourceClassLoader::resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                               const std::shared_ptr<Token> &token) {
  // Function types are invocables.
  if (isFunctionTypeName(typeName)) return "zolv.reflection.Invocable";
  // Arrays resolve through their instance, else to the array class.
  const std::string name = normalizeGenericInstanceName(typeName);
  if (name.size() >= 2 && name.ends_with("[]")) {
    try {
      const std::string instance = instantiateTypeName(name, context, token);
      // Recursion happens only when instantiation changed the text; repeating it on the same text
      // would never end.
      if (instance != name) return resolveTypeName(instance, context, token);
    } catch (const std::bad_alloc &) {
      // Running out of memory must reach the caller. Any other failure, including one from the
      // nested resolution, is dropped and the name falls back to the plain array class.
      throw;
    } catch (...) {
    }
    return "zolv.collections.Array";
  }
  // The base without generic arguments.
  const std::string base = type_resolution_detail::baseOrSelf(name);
  // A generated instance resolves to its generic class.
  if (base.size() >= 4 && base.find("__T_") != std::string::npos) {
    // The instance is loaded before its generic base is asked for. When no base is found, the name
    // goes on through the checks below like any other.
    loadGenericInstanceInfo(base, context);
    std::string generic;
    if (genericInstanceBaseName(base, generic) && !generic.empty()) return generic;
  }
  // Built-in collections, qualified names, no context.
  if (const BuiltinCollectionClass *row = findBuiltinCollectionClass(base); row && !row->qualifiedName.empty()) {
    return std::string(row->qualifiedName);
  }
  // A dotted name counts as resolved and is not checked for existence. A null context also stops
  // here, so the instantiation below has one.
  if (base.find('.') != std::string::npos || !context) return base;
  // Qualified by instantiation, then resolved again until it stays.
  const std::string instance = instantiateTypeName(base, context, token);
  if (instance.empty() || instance == base) return base;
  // An instance that only adds arguments or suffixes to the same base, such as "Box<Int>" for
  // "Box", brings no new name. Returning here keeps the recursion from coming back to the same
  // base.
  if (type_resolution_detail::baseOrSelf(instance) == base) return base;
  return resolveTypeName(instance, context, token);
}

ShortNameMatch resolveShortClassName(const std::string &shortName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token) {
  // Only short names with a context.
  if (!context || shortName.empty() || shortName.find('.') != std::string::npos) return {};
  // The token's, the source's and the context's package, in order.
  std::vector<std::string> candidates;
  auto addCandidate = [&candidates](std::string package) {
    // The three sources often name the same package; keeping each once avoids repeated file
    // lookups, and the insertion order is the search order.
    if (!package.empty() && std::find(candidates.begin(), candidates.end(), package) == candidates.end()) {
      candidates.push_back(std::move(package));
    }
  };
  if (token && token->sourceName && !token->sourceName->empty()) {
    addCandidate(ClassLoader::packageOfClassSource(*token->sourceName));
  }
  addCandidate(ClassLoader::packageOfClassSource(context->sourcePath()));
  addCandidate(context->packageName());
  for (const std::string &package : candidates) {
    const std::string qualified = package + "." + shortName;
    // The first hit wins at once, so a class in one of these packages hides imported classes of
    // the same short name without an ambiguity error.
    if (std::filesystem::path found = classFileFor(qualified, context); !found.empty()) return {qualified, found};
  }
  // The imported packages, in byte order; more than one match is ambiguous.
  NameSet imported;
  context->importedPackages(imported);
  std::vector<std::string> packages(imported.begin(), imported.end());
  // Sorting makes the order of the matches, and so of the names in the error text, independent of
  // the set's own order.
  std::sort(packages.begin(), packages.end());
  std::vector<ShortNameMatch> matches;
  for (const std::string &package : packages) {
    // Packages among the candidates have already been searched without a hit.
    if (package.empty() || std::find(candidates.begin(), candidates.end(), package) != candidates.end()) continue;
    const std::string qualified = package + "." + shortName;
    if (std::filesystem::path found = classFileFor(qualified, context); !found.empty()) {
      matches.push_back({qualified, found});
    }
  }
  // With "a.Foo" and "b.Foo" both found, the message reads "Ambiguous type name 'Foo': a.Foo,
  // b.Foo".
  if (matches.size() > 1) {
    std::string message = "Ambiguous type name '" + shortName + "': ";
    for (std::size_t i = 0; i < matches.size(); ++i) {
      if (i != 0) message += ", ";
      message += matches[i].qualifiedName;
    }
    throw CompilerException(token, message, CompilerException::TypeErrorKind);
  }
  // Not finding the name is no error here; the caller gets a match with an empty name and path.
  return matches.empty() ? ShortNameMatch{} : matches.front();
}

std::filesystem::path classFileWithRootFallback(const std::string &className) {
  std::filesystem::path found = classFileFor(className, nullptr);
  if (found.empty() && className.find('.') == std::string::npos) found = classFileFor("zolv." + className, nullptr);
  return found;
}

} // namespace zolv::compiler
