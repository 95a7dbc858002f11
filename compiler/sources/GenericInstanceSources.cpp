// Finding the generated source of an instance below the generated-generics
// directories, and bringing a found one up to date with its template and
// arguments before it is used.
#include "compiler/sources/ClassSourceLookup.h"

#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/sources/GenericMethodBundleReader.h"
#include "compiler/sources/ClassHeaders.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/EvaluationUnits.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/GenericInstanceGenerator.h"
#include "compiler/sources/GenericInstanceHeaders.h"
#include "compiler/sources/GenericInstanceNaming.h"
#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/SourceHashing.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourceUnits.h"
#include "compiler/sources/TypeNameParts.h"
#include "compiler/sources/UnitQualification.h"
#include "compiler/sources/LoadingSessions.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/SourcePathServices.h"

#include <algorithm>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace generic_refresh_detail {

// Every class the text names can be resolved from the unit.
bool resolvableFrom(const std::string &text, const std::string &unit) {
  std::string name = normalizeGenericInstanceName(text);
  while (name.size() >= 2 && name.ends_with("[]")) name.resize(name.size() - 2);
  if (name.empty()) return true;
  if (name.find('<') != std::string::npos) {
    const TypeNameParts parts = splitArraySuffixes(name);
    if (!resolvableFrom(parts.base, unit)) return false;
    return std::all_of(parts.arguments.begin(), parts.arguments.end(),
                       [&unit](const std::string &argument) { return resolvableFrom(argument, unit); });
  }
  if (name.size() > 3 && name.find("__T_") != std::string::npos) return true;
  if (name.find('.') != std::string::npos || builtinTypeNames().contains(name) ||
      !mentionsUnqualifiedClassName(name)) {
    return true;
  }
  if (unit.empty()) return false;
  return !qualifyThroughUnitDeclarations(name, unit).empty() || sourceDeclaresType(name, unit) ||
         !referencedSourceFile(name, unit).empty();
}

// Removes the key from the thread's refreshes in progress when the refresh ends.
struct RefreshInProgress {
  std::string key;
  ~RefreshInProgress() { classLoaderState().genericSourceRefreshesInProgress.erase(key); }
};

} // namespace generic_refresh_detail

bool refreshGeneratedGenericSourceIfNeeded(const fs::path &path, const std::shared_ptr<Context> &context) {
  namespace grd = generic_refresh_detail;
  // Only instance sources (a method bundle, "__GM_" or not, is none), once per thread at a time.
  if (!isGeneratedClassInstancePath(path)) return true;
  if (isGenericMethodBundleFile(path.string())) return true;
  const std::string key = canonicalSourcePath(path);
  if (!classLoaderState().genericSourceRefreshesInProgress.insert(key).second) return true;
  const grd::RefreshInProgress guard{key};
  const std::string pathText = path.string();
  // Its description.
  const std::string name = path.stem().string();
  ClassLoader::loadGenericInstanceInfo(name, context);
  GenericInstanceInfo description;
  if (const GenericInstanceInfo *found = findGenericInstanceInfo(name);
      found != nullptr && !found->base.empty() && !found->args.empty()) {
    description = *found;
  } else if (!readGenericInstanceHeader(name, pathText, context, description.base, description.params,
                                        description.args)) {
    return false;
  }
  // The template.
  const std::size_t dot = description.base.rfind('.');
  std::string package = dot == std::string::npos ? std::string() : description.base.substr(0, dot);
  const std::string simple = dot == std::string::npos ? description.base : description.base.substr(dot + 1);
  fs::path templatePath;
  // A class nested in others (a base Outer.Nested, with the outer class's
  // file key when it is file-private): the template its unit's source gives.
  if (const std::string unit = readGenericTemplateSourceUnit(path);
      dot != std::string::npos && !unit.empty() && !isPseudoUnit(unit) && !isGeneratedClassInstancePath(unit)) {
    const std::string declared = sourceMetadataFor(unit)->packageName;
    if (package != declared && (declared.empty() || package.starts_with(declared + "."))) {
      std::vector<std::string> enclosing;
      std::string_view outers = std::string_view(package).substr(declared.empty() ? 0 : declared.size() + 1);
      while (!outers.empty()) {
        const std::size_t next = outers.find('.');
        enclosing.emplace_back(outers.substr(0, next));
        if (next == std::string_view::npos) break;
        outers.remove_prefix(next + 1);
      }
      // The outermost class is one of a generic class's instances: its
      // generated source (which names it in full) holds the nested class as
      // that instance has it.
      std::string declaring = unit;
      if (!enclosing.empty() && enclosing.front().find("__T_") != std::string::npos) {
        const std::string outer = declared.empty() ? enclosing.front() : declared + "." + enclosing.front();
        const fs::path outerFile = classFileFor(outer, context);
        if (outerFile.empty()) return false;
        declaring = outerFile.string();
      } else if (!enclosing.empty()) {
        enclosing.front() = afterLastDollar(enclosing.front());
      }
      templatePath = generateTemplateSource(declaring, simple, enclosing);
      if (templatePath.empty()) return false;
      package = declared;
    }
  }
  if (templatePath.empty()) templatePath = classFileFor(description.base, context);
  if (templatePath.empty()) templatePath = classFileFor(simple, nullptr);
  // A second class of a file (Shelf$Labelled) has no class file of its own:
  // its template is the unit the header names as the declaring source, not
  // the caller's unit an argument of the caller brings.
  if (templatePath.empty()) {
    const std::string unit = readGenericTemplateSourceUnit(path);
    if (!unit.empty() && !isPseudoUnit(unit) && !isGeneratedClassInstancePath(unit) &&
        sourceFileStatus(unit).isRegularFile && sourceDeclaresType(afterLastDollar(simple), unit)) {
      templatePath = unit;
    }
  }
  if (templatePath.empty()) {
    const std::string unit = ClassLoader::sourceUnitOf(pathText);
    std::string text;
    if (!unit.empty() && (sourceFileStatus(unit).isRegularFile || readInMemorySource(unit, text)) &&
        !isGeneratedClassInstancePath(unit)) {
      templatePath = unit;
    }
  }
  if (templatePath.empty()) return false;
  const std::string templateText = templatePath.string();
  // The arguments as they read now, the units they depend on.
  std::vector<std::string> arguments = description.args;
  std::string templateUnit = ClassLoader::sourceUnitOf(templateText);
  if (templateUnit.empty()) templateUnit = templateText;
  const std::string headerUnit = readGenericCallerSourceUnit(path);
  std::string callerUnit = headerUnit;
  if (callerUnit.empty() && context) callerUnit = ClassLoader::sourceUnitOf(context->sourcePath());
  for (std::string &argument : arguments) argument = qualifyGeneratedTypeText(argument, context, callerUnit, templateUnit);
  std::string dependency = instanceCallerUnit(arguments, callerUnit);
  if (!dependency.empty() && ClassLoader::sourceUnitOf(dependency) == ClassLoader::sourceUnitOf(templateUnit)) {
    dependency.clear();
  }
  if (!dependency.empty() && std::none_of(arguments.begin(), arguments.end(), [&dependency](const std::string &a) {
        return referencesSourceUnitType(a, dependency);
      })) {
    dependency.clear();
  }
  const std::string resolutionUnit = dependency.empty() ? templateUnit : dependency;
  for (const std::string &argument : arguments) {
    if (!grd::resolvableFrom(argument, resolutionUnit)) return false;
  }
  // A file whose name no longer matches its inputs is refused; a current one is kept.
  const bool stale =
      !(isGeneratedSourceVersionCurrent(path) && isGeneratedFileCurrent(path, templateText, dependency));
  const std::string expected = genericInstanceClassName(
      simple, arguments, stableNameHash(genericInstanceKey(description.base, arguments, dependency, templateText)));
  if (expected != name) return false;
  if (!stale && arguments == description.args &&
      ClassLoader::sourceUnitOf(headerUnit) == dependency) {
    return true;
  }
  // Regenerated under the same name.
  std::unordered_map<std::string, std::string> defaults;
  std::vector<GenericParamSpec> parameters = readClassGenericParameters(templatePath, simple, defaults);
  if (parameters.empty()) {
    for (const std::string &parameter : description.params) parameters.push_back({parameter, {}, {}, false});
  }
  const std::string requesting = dependency.empty() ? templateUnit : dependency;
  return genericInstanceGenerationFlight().run(SourceManager::instance().canonicalPath(pathText), [&]() {
    return generateGenericInstanceUncoordinated(name, simple, package, templateText, requesting, parameters,
                                                arguments, pathText, description.base);
  });
}

std::string findConcreteSourceInDirectories(const std::vector<std::string> &directories, const std::string &simpleName,
                                            const std::string &package) {
  std::string packagePath = package;
  std::replace(packagePath.begin(), packagePath.end(), '.', '/');
  for (const std::string &directory : directories) {
    const fs::path candidate = package.empty() ? fs::path(directory) / (simpleName + ".zv")
                                               : fs::path(directory) / packagePath / (simpleName + ".zv");
    if (!isExistingSourceFile(candidate)) continue;
    noteGeneratedInstanceSource(candidate);
    return canonicalSourcePath(candidate);
  }
  return {};
}

std::string locateConcreteGenericSource(const std::string &instanceName, const std::shared_ptr<Context> &context) {
  // The package's directory below each generated-generics directory.
  const std::size_t dot = instanceName.rfind('.');
  const std::string package = dot == std::string::npos ? std::string() : instanceName.substr(0, dot);
  const std::string simple = dot == std::string::npos ? instanceName : instanceName.substr(dot + 1);
  const DirectoryList directories = generatedGenericsDirectories();
  if (std::string found = findConcreteSourceInDirectories(*directories, simple, package); !found.empty()) return found;
  // The package of the generic class's own source.
  const std::size_t marker = simple.find("__T_");
  if (simple.size() > 3 && marker != std::string::npos && marker > 0) {
    const fs::path baseFile = classFileFor(simple.substr(0, marker), context);
    if (!baseFile.empty()) {
      const std::string basePackage = sourceMetadataForPath(baseFile)->packageName;
      if (std::string found = findConcreteSourceInDirectories(*directories, simple, basePackage); !found.empty()) {
        return found;
      }
    }
  }
  // The package of the registered generic class.
  for (const std::string *key : {&instanceName, &simple}) {
    const GenericInstanceInfo *record = findGenericInstanceInfo(*key);
    if (record == nullptr || record->base.find('.') == std::string::npos) continue;
    const std::string basePackage = record->base.substr(0, record->base.rfind('.'));
    if (std::string found = findConcreteSourceInDirectories(*directories, simple, basePackage); !found.empty()) {
      return found;
    }
    break;
  }
  // The concrete generic index and its recorded resolutions.
  const auto index = concreteGenericSourceIndex();
  if (const auto hit = index->find(instanceName); hit != index->end()) return hit->second;
  if (std::string recorded = ClasspathIndex::instance().lookup(concreteGenericIndexKey(), simple); !recorded.empty()) {
    return recorded;
  }
  const auto hit = index->find(simple);
  return hit == index->end() ? std::string() : hit->second;
}

} // namespace zolv::compiler
