// Queries of the later stages: which class to construct for a type name, the
// instance of a class with one variadic generic parameter, whether a plain
// type is the requesting unit's own and whether a class is variadic.
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassHeaders.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/TypeNameParts.h"
#include "compiler/base/Token.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace zolv::compiler {

namespace class_loader_queries_detail {

// Cuts at the last '.' alone: app.Box$Shelf gives Box$Shelf, and a name without a dot comes back
// unchanged.
std::string simpleNameOf(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// The class's source: as named, else by its simple name.
std::filesystem::path classSourceOf(const std::string &name, const std::shared_ptr<Context> &context) {
  std::filesystem::path path = classFileFor(name, context);
  // Reached only when the full name finds no file: zolv.util.Box is then looked up as plain Box,
  // so the package no longer narrows the search.
  if (path.empty()) path = classFileFor(simpleNameOf(name), context);
  return path;
}

// The generic class an instance name instantiates; the name itself otherwise; empty when unregistered.
std::string genericBaseOf(const std::string &name) {
  // A name without the instance marker passes through unchecked. One with it must be known to the
  // registry, so an empty result tells the callers to give up.
  if (name.find("__T_") == std::string::npos) return name;
  std::string base;
  return ClassLoader::genericInstanceBaseName(name, base) ? base : std::string();
}

// instantiateTypeName's answer, or empty when it is empty or fails.
std::string instantiatedOrEmpty(const std::string &text, const std::shared_ptr<Context> &context,
                                const std::shared_ptr<Token> &token) {
  // Failure and an empty answer look alike to the callers, which then keep the text they already
  // had.
  try {
    return ClassLoader::instantiateTypeName(text, context, token);
  } catch (const std::exception &) {
    return {};
  }
}

std::string lenientTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                            const std::shared_ptr<Token> &token) {
  // The instantiated form where there is one.
  std::string name = typeName;
  if (context) {
    if (std::string instance = instantiatedOrEmpty(typeName, context, token); !instance.empty()) name = instance;
  }
  // Its arguments.
  std::vector<std::string> arguments;
  // A '<' is still here when instantiation failed or there was no context, so the arguments are
  // split from the text. A generated instance name no longer spells them out and has to ask the
  // registry.
  if (name.find('<') != std::string::npos) {
    arguments = splitArraySuffixes(name).arguments;
  } else if (!ClassLoader::genericInstanceArguments(name, arguments)) {
    arguments.clear();
  }
  // A built-in collection interface becomes the class implementing it.
  const std::string resolved = ClassLoader::resolveTypeName(name, context, token);
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(resolved);
  // The resolved name serves only to find the table row; a type without a replacement keeps its
  // instantiated name.
  if (row == nullptr || row->defaultImplementation.empty()) return name;
  std::string text(row->defaultImplementation);
  if (!arguments.empty()) {
    text += "<";
    for (std::size_t i = 0; i < arguments.size(); ++i) text += (i == 0 ? "" : ", ") + arguments[i];
    text += ">";
  }
  if (context) {
    if (std::string instance = instantiatedOrEmpty(text, context, token); !instance.empty()) return instance;
  }
  // Without a context, or when the replacement cannot be instantiated, the caller gets the written
  // form, such as C<A, B>.
  return text;
}

} // namespace class_loader_queries_detail

// Errors from name resolution, which the helper does not catch itself, end here as an empty
// string. For a non-empty input, empty therefore means failure.
std::string SourceClassLoader::resolveTypeNameLenient(const std::string &typeName, const std::shared_ptr<Context> &context,
                                                      const std::shared_ptr<Token> &token) {
  if (typeName.empty()) return typeName;
  try {
    return class_loader_queries_detail::lenientTypeName(typeName, context, token);
  } catch (const std::exception &) {
    return {};
  }
}

bool SourceClassLoader::isDeclaredInSourceUnit(const std::string &typeName, const std::shared_ptr<Context> &context,
                                               const std::shared_ptr<Token> &token) {
  // Plain names only.
  if (typeName.empty()) return false;
  // Normalizing comes before the tests below, and array suffixes are peeled one by one, so Box[][]
  // is judged as Box.
  std::string name = normalizeGenericInstanceName(typeName);
  while (name.size() >= 2 && name.ends_with("[]")) name.resize(name.size() - 2);
  // Applications and generated instances are refused even when their generic class is declared in
  // the unit.
  if (name.find('<') != std::string::npos || name.find("__T_") != std::string::npos) return false;
  const std::size_t dot = name.rfind('.');
  const std::string simple = dot == std::string::npos ? name : name.substr(dot + 1);
  // The token's source, its unit, the context's unit; each once.
  std::vector<std::string> candidates;
  // Insertion order is the search order, since the first declaring unit ends the search; hence a
  // list with a linear duplicate test rather than a set.
  auto add = [&candidates](std::string unit) {
    if (!unit.empty() && std::find(candidates.begin(), candidates.end(), unit) == candidates.end()) {
      candidates.push_back(std::move(unit));
    }
  };
  if (token && token->sourceName && !token->sourceName->empty()) {
    add(*token->sourceName);
    add(sourceUnitOf(*token->sourceName));
  }
  if (context && !context->sourcePath().empty()) add(sourceUnitOf(context->sourcePath()));
  // The first unit declaring it decides: declared there and not generic.
  for (const std::string &unit : candidates) {
    if (!sourceDeclaresType(name, unit) && !sourceDeclaresType(simple, unit)) continue;
    std::unordered_map<std::string, std::string> defaults;
    // A generic declaration answers false at once, without trying later units. A header whose
    // parameter list cannot be read counts as not generic.
    return readClassGenericParameters(unit, simple, defaults).empty();
  }
  return false;
}

bool SourceClassLoader::hasVariadicGenericParameter(const std::string &typeName, const std::shared_ptr<Context> &context,
                                                    const std::shared_ptr<Token> &token) {
  if (typeName.empty()) return false;
  std::string resolved = resolveTypeName(typeName, context, token);
  if (resolved.empty()) resolved = typeName;
  const std::filesystem::path path = class_loader_queries_detail::classSourceOf(resolved, context);
  // False also covers a class whose source was not found, so it does not prove that the class has
  // fixed parameters.
  if (path.empty()) return false;
  std::unordered_map<std::string, std::string> defaults;
  const std::vector<GenericParamSpec> parameters =
      readClassGenericParameters(path, class_loader_queries_detail::simpleNameOf(resolved), defaults);
  // A variadic parameter in any position is enough here, while instantiateGenericType requires it
  // to be the only one.
  return std::any_of(parameters.begin(), parameters.end(), [](const GenericParamSpec &p) { return p.variadic; });
}

// Builds the text of an application and instantiates it: class Pack with Int and String goes
// through "Pack<Int, String>". Each refusal or failure returns an empty string. An empty argument
// list is not refused and yields "Pack<>".
std::string SourceClassLoader::instantiateGenericType(const std::string &className,
                                                      const std::vector<std::string> &argumentTypes,
                                                      const std::shared_ptr<Context> &context,
                                                      const std::shared_ptr<Token> &token) {
  namespace clq = class_loader_queries_detail;
  // The generic class.
  if (className.empty()) return {};
  std::string name = normalizeGenericInstanceName(className);
  while (name.size() >= 2 && name.ends_with("[]")) name.resize(name.size() - 2);
  if (name.empty() || name.find('<') != std::string::npos) return {};
  // An instance name is reduced to its generic class, so the new argument types replace the ones
  // it was made with.
  name = clq::genericBaseOf(name);
  if (name.empty()) return {};
  std::string base = name;
  if (context) {
    if (std::string instance = clq::instantiatedOrEmpty(name, context, token); !instance.empty()) base = instance;
  }
  // Instantiating the bare name may itself have produced an instance name, so the reduction is
  // repeated before the source lookup.
  base = clq::genericBaseOf(base);
  if (base.empty() || base.find('<') != std::string::npos) return {};
  // One variadic parameter.
  const std::filesystem::path path = clq::classSourceOf(base, context);
  if (path.empty()) return {};
  std::unordered_map<std::string, std::string> defaults;
  const std::vector<GenericParamSpec> parameters = readClassGenericParameters(path, clq::simpleNameOf(base), defaults);
  if (parameters.size() != 1 || !parameters.front().variadic) return {};
  // The application over the argument types.
  std::string text = base + "<";
  for (std::size_t i = 0; i < argumentTypes.size(); ++i) {
    // One empty or Void argument rejects the whole application; none is skipped, as that would
    // shift the rest.
    if (argumentTypes[i].empty() || argumentTypes[i] == "Void") return {};
    // Arguments are instantiated first, so a nested application enters the text under its instance
    // name; one that fails stays as written.
    std::string argument = clq::instantiatedOrEmpty(argumentTypes[i], context, token);
    text += (i == 0 ? "" : ", ") + (argument.empty() ? argumentTypes[i] : argument);
  }
  return clq::instantiatedOrEmpty(text + ">", context, token);
}

// The loader is static because the seam receives its address: it outlives this call, and a
// repeated call installs the same object.
void installSourceClassLoader() {
  static SourceClassLoader loader;
  classLoaderSeam().install(&loader);
}

} // namespace zolv::compiler
