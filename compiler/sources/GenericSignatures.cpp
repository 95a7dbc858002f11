// ClassLoader::genericSignatureOf: the generic parameters a type's class
// declares and the arguments bound to them (defaults completed), for an
// instance name, a generic form Base<A, B> and a plain class name; answers
// are kept per thread.
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/context/Context.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/sources/ClassHeaders.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/GenericInstanceNaming.h"
#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/TypeNameParts.h"
#include "compiler/sources/UnitQualification.h"
#include "compiler/base/Token.h"

#include <cstdint>
#include <optional>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace generic_signature_detail {

// The last dot counts wherever it stands: "a.Box" gives "Box", but "a.Box<b.C>" would give "C>",
// so type arguments must be cut off beforehand.
std::string simpleOf(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// The full name is tried before the simple one, so a qualified match wins. The path is empty when
// neither has a file.
fs::path classSource(const std::string &name) {
  fs::path path = classFileFor(name, nullptr);
  if (path.empty()) path = classFileFor(simpleOf(name), nullptr);
  return path;
}

// One signature under construction.
struct Signature {
  const std::shared_ptr<Context> &context;
  const std::shared_ptr<Token> &token;
  // This and the next field refer to the caller's output vectors and are written in place. A step
  // that returns false can leave them partly filled, so only its result tells whether they count.
  std::vector<std::string> &names;
  std::vector<std::string> &arguments;
  std::vector<GenericParamSpec> parameters;
  // Default type texts keyed by parameter name, as the last header read gave them.
  std::unordered_map<std::string, std::string> defaults;

  // Reads the class header; false without generic parameters.
  bool readHeader(const fs::path &path, const std::string &simple) {
    // A plain name can read a header here twice, first directly and then through instanceStep, so
    // defaults of the earlier read must go.
    defaults.clear();
    parameters = readClassGenericParameters(path, simple, defaults);
    if (parameters.empty()) return false;
    names.clear();
    for (const GenericParamSpec &parameter : parameters) names.push_back(parameter.name);
    return true;
  }

  // Missing arguments from the defaults, each seeing those bound before it.
  bool completeArguments() {
    try {
      // Starts after the arguments already given. With parameters K and V = K, a minimum count of
      // 2 and the single argument String, i is 1, the default "K" becomes "String" and is
      // appended. Surplus arguments are left for the count check of the calling step.
      for (std::size_t i = arguments.size(); i < minimumGenericArgumentCount(parameters); ++i) {
        const auto found = defaults.find(parameters[i].name);
        // A required parameter with neither argument nor default leaves the signature incomplete.
        if (found == defaults.end() || found->second.empty()) return false;
        arguments.push_back(ClassLoader::instantiateTypeName(
            substituteGenericParameters(found->second, names, arguments), context, token));
      }
    } catch (...) {
      return false;
    }
    return true;
  }

  // Each argument as the requesting unit writes it.
  void qualifyArguments() {
    // The token's source decides how names are read; the context's source is used only when the
    // token yields no unit.
    std::string unit;
    if (token && token->sourceName && !token->sourceName->empty()) unit = ClassLoader::sourceUnitOf(*token->sourceName);
    if (unit.empty() && context) unit = ClassLoader::sourceUnitOf(context->sourcePath());
    for (std::string &argument : arguments) {
      // Imports of the unit come first. The costlier steps below run only while the text still
      // mentions an unqualified type name.
      argument = qualifyThroughUnitImports(normalizeLookupTypeName(normalizeGenericInstanceName(argument)), unit);
      if (mentionsUnqualifiedTypeName(argument)) {
        try {
          // An empty result or an exception keeps the argument as it is, so one unresolvable
          // argument does not fail the signature here.
          if (std::string instance = ClassLoader::instantiateTypeName(argument, context, token); !instance.empty()) {
            argument = instance;
          }
        } catch (...) {
        }
      }
      // Tested again because the instantiation above may already have settled the name.
      if (mentionsUnqualifiedTypeName(argument)) argument = qualifyThroughUsedSources(argument);
      argument = normalizeLookupTypeName(argument);
    }
  }

  // Answers for the name of an instance. The base and arguments come from the loader when it knows
  // the instance, otherwise from splitting the name. An instance record then supplies the
  // parameter names, and without one the header of the base class does.
  bool instanceStep(const std::string &name) {
    std::string base;
    if (ClassLoader::genericInstanceBaseName(name, base)) {
      ClassLoader::loadGenericInstanceInfo(name, context);
      if (!ClassLoader::genericInstanceArguments(name, arguments)) return false;
    } else {
      const TypeNameParts parts = splitArraySuffixes(name);
      if (parts.base.empty()) return false;
      base = ClassLoader::instantiateTypeName(parts.base, context, token);
      arguments = parts.arguments;
    }
    const std::string simpleInstance = simpleOf(name);
    ClassLoader::loadGenericInstanceInfo(simpleInstance, context);
    // This way out uses the arguments just as found: no defaults are added, nothing is qualified
    // and the count is not checked.
    if (const GenericInstanceInfo *record = findGenericInstanceInfo(simpleInstance);
        record != nullptr && !record->params.empty()) {
      names = record->params;
      return true;
    }
    const fs::path path = classSource(base);
    if (path.empty() || !readHeader(path, simpleOf(base))) return false;
    if (!completeArguments()) return false;
    // Comes after completion so that arguments taken from defaults are qualified too.
    qualifyArguments();
    return acceptsGenericArgumentCount(parameters, arguments.size());
  }

  // Answers for a form such as Box<A, B>. The base must resolve and have a class header with
  // parameters, while an argument that fails to resolve is kept for qualifyArguments to try again.
  bool genericFormStep(const std::string &name) {
    const TypeNameParts parts = splitArraySuffixes(name);
    if (parts.base.empty()) return false;
    std::string resolved;
    try {
      resolved = ClassLoader::instantiateTypeName(parts.base, context, token);
    } catch (...) {
      return false;
    }
    // The bare base may itself resolve to an instance; the class header is looked up under the
    // base of that instance.
    if (std::string base; ClassLoader::genericInstanceBaseName(resolved, base) && !base.empty()) resolved = base;
    for (const std::string &argument : parts.arguments) {
      try {
        arguments.push_back(ClassLoader::instantiateTypeName(argument, context, token));
      } catch (...) {
        arguments.push_back(argument);
      }
    }
    const fs::path path = classSource(resolved);
    if (path.empty() || !readHeader(path, simpleOf(resolved))) return false;
    if (!completeArguments()) return false;
    qualifyArguments();
    // Too many arguments, or too few, fail here.
    return acceptsGenericArgumentCount(parameters, arguments.size());
  }

  // Answers for a name without arguments by finding its class, asking for the instance with an
  // empty argument list and passing that to instanceStep. The search goes from near to far: the
  // token's source, the context's unit, the source declaring the class, the context's qualified
  // name, and last the name as written.
  bool plainNameStep(const std::string &name) {
    std::optional<fs::path> path;
    std::string qualified;
    std::string simple = simpleOf(name);
    // Never reset: once a probed unit declares the name without generic parameters the answer is
    // false, so a plain class is not passed over for a generic one of that name elsewhere.
    bool noParameters = false;
    auto probe = [&](const std::string &unit) {
      if (unit.empty()) return;
      const std::string declared = qualifyThroughUnitDeclarations(name, unit);
      // The unit does not declare the name, so path, qualified and simple keep their values and
      // the search goes on.
      if (declared.empty()) return;
      path = fs::path(unit);
      qualified = declared;
      simple = simpleOf(declared);
      std::unordered_map<std::string, std::string> unused;
      // Only tests for parameters, with a throwaway map; readHeader fills the members once the
      // class is settled.
      if (readClassGenericParameters(*path, simple, unused).empty()) {
        noParameters = true;
        path.reset();
      }
    };
    if (token && token->sourceName && !token->sourceName->empty()) probe(*token->sourceName);
    if (context) {
      const std::string unit = ClassLoader::sourceUnitOf(context->sourcePath());
      if (!path) probe(unit);
      // A class of the program asked about by code compiled apart from it
      // (an eval snippet): the source that declares it.
      if (!path && !noParameters) {
        if (const std::string declaring = ClassLoader::sourceFileForClass(name, context, token);
            !declaring.empty() && declaring != unit) {
          probe(declaring);
        }
      }
      if (!path) {
        qualified = context->qualifyTypeName(name);
        if (!qualified.empty()) {
          fs::path found = classFileFor(qualified, nullptr);
          if (found.empty()) found = classFileFor(simpleOf(qualified), nullptr);
          if (!found.empty()) {
            std::unordered_map<std::string, std::string> unused;
            // The class the context means has no parameters, which settles the answer without the
            // wider search below.
            if (readClassGenericParameters(found, simpleOf(qualified), unused).empty()) return false;
            simple = simpleOf(qualified);
            path = found;
          }
        }
      }
    }
    if (noParameters) return false;
    // Also the only search left when there is neither a context nor a usable token.
    if (!path) {
      const fs::path found = classSource(name);
      if (found.empty()) return false;
      path = found;
    }
    if (!readHeader(*path, simple)) return false;
    // Empty when neither a probe nor the context supplied a name. The package of the file found
    // then completes it: package "shop" and class "Box" give "shop.Box".
    std::string base = qualified;
    if (base.empty()) {
      const std::string package = sourceMetadataForPath(*path)->packageName;
      if (!package.empty()) {
        base = package + "." + simple;
      } else {
        try {
          base = ClassLoader::instantiateTypeName(name, context, nullptr);
        } catch (...) {
          base.clear();
        }
        if (base.empty()) base = name;
      }
    }
    std::string instance;
    try {
      // The empty list asks for the instance made of defaults alone, for example "shop.Box<>".
      instance = ClassLoader::instantiateTypeName(base + "<>", context, token);
    } catch (...) {
      return false;
    }
    // Without this marker the result does not name an instance, so there are no bound arguments to
    // report.
    if (instance.find("__T_") == std::string::npos) return false;
    arguments.clear();
    return instanceStep(instance);
  }
};

// The key of a name that depends on the asking scope carries the scope.
std::string cacheKey(const std::string &typeName, const std::string &name, const std::shared_ptr<Context> &context) {
  // A plain name, or one mentioning an unqualified class, can mean different classes in different
  // scopes. With the root context at address 4096, "Box" asked from "src/Main.zv" in package
  // "shop" gets the key "Box|4096|src/Main.zv|shop". Other names share one entry across scopes.
  const bool dependsOnScope = (!isGenericInstanceName(name) && name.find('<') == std::string::npos) ||
                              mentionsUnqualifiedClassName(name);
  if (!dependsOnScope || !context) return typeName;
  std::string key = typeName + "|" + std::to_string(reinterpret_cast<std::uintptr_t>(&context->root()));
  if (!context->sourcePath().empty()) key += "|" + context->sourcePath();
  if (!context->packageName().empty()) key += "|" + context->packageName();
  return key;
}

} // namespace generic_signature_detail

// Normalises the name, tries the cache, then lets one of the three steps fill the output vectors.
// An exception leaving a step passes through and nothing is stored.
bool SourceClassLoader::genericSignatureOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                                           const std::shared_ptr<Token> &token, std::vector<std::string> &parameterNames,
                                           std::vector<std::string> &argumentTypes) {
  namespace gsd = generic_signature_detail;
  // The cache: positive answers always, negative ones for the same revision.
  parameterNames.clear();
  // Both outputs are emptied before typeName is read, so typeName must not refer to an element of
  // either.
  argumentTypes.clear();
  if (typeName.empty()) return false;
  std::string name = normalizeGenericInstanceName(typeName);
  while (name.size() >= 2 && name.ends_with("[]")) name.resize(name.size() - 2);
  const bool instance = isGenericInstanceName(name);
  const std::string key = gsd::cacheKey(typeName, name, context);
  // Read before the steps run: if they raise the revision, a negative answer stored below is
  // already stale at the next call.
  const std::uint64_t revision = context ? context->revision() : 0;
  LoaderMap<GenericSignatureEntry> &cache = classLoaderState().genericSignatureCache;
  if (const auto hit = cache.find(key); hit != cache.end()) {
    // A negative answer for an instance name is not reused, since the instance may become known
    // without a change of revision.
    if (hit->second.found || (hit->second.revision == revision && !instance)) {
      parameterNames = hit->second.parameterNames;
      argumentTypes = hit->second.argumentTypes;
      return hit->second.found;
    }
    cache.erase(hit);
  }
  // Dispatch.
  gsd::Signature signature{context, token, parameterNames, argumentTypes, {}, {}};
  bool found = false;
  // The '<' test must come first: "Box<List__T_x>" holds both markers but is a generic form.
  if (name.find('<') != std::string::npos) found = signature.genericFormStep(name);
  else if (name.find("__T_") != std::string::npos) found = signature.instanceStep(name);
  else found = signature.plainNameStep(name);
  // finish: negative answers for instance names are never kept.
  if (found || !instance) {
    classLoaderState().genericSignatureCache[key] = GenericSignatureEntry{found, revision, parameterNames, argumentTypes};
  } else {
    classLoaderState().genericSignatureCache.erase(key);
  }
  return found;
}

} // namespace zolv::compiler
