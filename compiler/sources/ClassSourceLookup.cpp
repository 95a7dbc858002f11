/*
 * Turns a class name as written in some source into the file that declares it. classFileFor drives
 * the search: it asks the per-thread caches and shared indexes, then the requesting unit and its
 * siblings, then packages below the lookup roots, and last the generated overlay. The smaller
 * functions each probe one kind of place and give an empty path when it has nothing. The order of
 * the steps is the precedence between classes of the same name, so moving a step can change which
 * file wins. Empty answers of the main lookup are cached too.
 */
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassSourceMaps.h"
#include "compiler/sources/LoadingSessions.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/SourceUnits.h"
#include "compiler/sources/TypeNameParts.h"

#include <algorithm>
#include <new>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace class_source_detail {

struct DottedName {
  std::string package;  // before the last '.'; empty without one
  std::string simple;   // after the last '.'; the whole name without one
};

// Splits at the last dot: "a.b.C" gives package "a.b" and simple "C", while "C" gives an empty
// package.
DottedName splitDotted(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {{}, name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string packagePath(std::string package) {
  std::replace(package.begin(), package.end(), '.', '/');
  return package;
}

// Strips every trailing pair, so "Foo[][]" becomes "Foo". The size test keeps the resize from
// running below zero.
std::string withoutArraySuffixText(std::string name) {
  while (name.size() >= 2 && name.ends_with("[]")) name.resize(name.size() - 2);
  return name;
}

// The relative name of a package's class: "a/b/C", or "C" without a package.
std::string relativeNameOf(const std::string &package, const std::string &simple) {
  return package.empty() ? simple : packagePath(package) + "/" + simple;
}

} // namespace class_source_detail

namespace csd = class_source_detail;

// Two requesters get the same key only if they agree on the name, the package and the imports. For
// example, "Box" asked from package "app" importing "b" and "a" gives "Box|pkg=app|imports=a;b;".
std::string instanceCacheKeyWithImports(const std::string &name, const std::shared_ptr<Context> &context) {
  std::string key = name;
  if (!context) return key;
  key.append("|pkg=").append(context->packageName());
  NameSet imported;
  context->importedPackages(imported);
  if (imported.empty()) return key;
  // The views point into the imported set, which must stay alive and unchanged until the key is
  // built. Sorting makes the key independent of the set's iteration order.
  std::vector<std::string_view> packages(imported.begin(), imported.end());
  std::sort(packages.begin(), packages.end());
  key.append("|imports=");
  for (const std::string_view package : packages) key.append(package).push_back(';');
  return key;
}

std::string classLookupKey(const std::string &name, const std::shared_ptr<Context> &context) {
  std::string key = instanceCacheKeyWithImports(name, context);
  // A qualified name gets no source part, so sources that share a package and imports share its
  // entry.
  if (context && name.find('.') == std::string::npos && !context->sourcePath().empty()) {
    key.append("|from=").append(context->sourcePath());
  }
  return key;
}

// A generated instance first tries its own file and the instance tables, and falls back to the
// file of its generic base. An ordinary name skips the instance steps. An empty path means nothing
// was found.
fs::path classFileFor(const std::string &className, const std::shared_ptr<Context> &context) {
  ClassLoaderThreadState &state = classLoaderState();
  // The name without an empty argument list and array suffixes.
  const std::string name = csd::withoutArraySuffixText(normalizeGenericInstanceName(className));
  const bool isInstance = isGenericInstanceName(name);

  // A generated instance: its own file, the caches, the indexes.
  if (isInstance) {
    const std::string simple = csd::splitDotted(name).simple;
    // When the requesting source is itself the instance's file, its stem equals the simple name
    // and no table is needed.
    if (context && !context->sourcePath().empty()) {
      const fs::path own(context->sourcePath());
      if (own.stem() == simple && isExistingRegularFile(own)) return own;
    }
    // The full name is tried before the simple one. A cached path is used only while its file
    // still exists; otherwise the search goes on to the indexes.
    for (const std::string *key : {&name, &simple}) {
      if (const auto hit = state.instanceSourceCache.find(*key); hit != state.instanceSourceCache.end()) {
        if (isExistingRegularFile(hit->second)) return fs::path(hit->second);
      }
    }
    const auto index = concreteGenericSourceIndex();
    for (const std::string *key : {&name, &simple}) {
      if (const auto hit = index->find(*key); hit != index->end() && !hit->second.empty()) {
        // Stored under both spellings, so a later request by either the qualified or the simple
        // name hits the cache above.
        state.instanceSourceCache[name] = hit->second;
        state.instanceSourceCache[simple] = hit->second;
        return fs::path(hit->second);
      }
    }
    for (const std::string *key : {&name, &simple}) {
      const std::string recorded = ClasspathIndex::instance().lookup(concreteGenericIndexKey(), *key);
      if (recorded.empty()) continue;
      state.instanceSourceCache[name] = recorded;
      state.instanceSourceCache[simple] = recorded;
      if (isExistingRegularFile(recorded)) return fs::path(recorded);
      // The first recorded name decides: if its file is gone, the simple name is not tried here
      // and the later steps take over.
      break;
    }
  }

  // A qualified name seen from the requesting source.
  const bool isQualified = name.find('.') != std::string::npos;
  // With the unit in package "shapes", "shapes.Circle" is looked for in the unit and then in
  // "Circle.zv" beside it. The sibling must declare the class in that package, since a file name
  // alone does not prove it.
  if (isQualified && context) {
    const csd::DottedName parts = csd::splitDotted(name);
    const std::string unit = ClassLoader::sourceUnitOf(context->sourcePath());
    if (!unit.empty() && sourceMetadataFor(unit)->packageName == parts.package) {
      if (sourceDeclaresType(parts.simple, unit)) return fs::path(unit);
      const fs::path sibling = siblingSourceFor(context, parts.simple, unit);
      if (!sibling.empty() && fileDeclaresClassInPackage(sibling, parts.package, parts.simple)) return sibling;
    }
  }

  // The qualified-name cache.
  if (isQualified) {
    // An empty cached value is a remembered miss and is returned as an empty path, ending the
    // search.
    if (const auto hit = state.classFileByNameCache.find(name); hit != state.classFileByNameCache.end()) {
      return fs::path(hit->second);
    }
  }

  // A generated instance through the relative-sources index.
  if (isInstance) {
    csd::DottedName parts = csd::splitDotted(name);
    std::string base;
    // An instance name without a package borrows the one of its generic base, so that the package
    // directory can be probed as well as the bare name.
    if (parts.package.empty() && ClassLoader::genericInstanceBaseName(name, base)) {
      parts.package = csd::splitDotted(base).package;
    }
    for (const std::string &relative : {parts.simple, csd::relativeNameOf(parts.package, parts.simple)}) {
      const fs::path found = relativeSourceFor(context, relative);
      if (found.empty()) continue;
      state.classFileByKeyCache[classLookupKey(name, context)] = canonicalSourcePath(found);
      return found;
    }
  }

  // The main lookup, under the name of the class (of a generated instance: its base).
  std::string element = name;
  // From here an instance stands for its generic base. If no base name can be worked out, the text
  // before the marker is used: "Box__T_X" is cut to "Box".
  if (element.find('<') != std::string::npos) element = splitArraySuffixes(element).base;
  if (element.size() >= 4 && element.find("__T_") != std::string::npos) {
    std::string base;
    if (ClassLoader::genericInstanceBaseName(element, base) && !base.empty()) element = base;
    else element.resize(element.find("__T_"));
  }
  // The key is built from the reduced name, so all instances with one base share an entry for the
  // same requester.
  const std::string key = classLookupKey(element, context);
  if (const auto hit = state.classFileByKeyCache.find(key); hit != state.classFileByKeyCache.end()) {
    return fs::path(hit->second);
  }
  const bool elementQualified = element.find('.') != std::string::npos;
  // Every exit below goes through this, which is what fills the caches, misses included. The cache
  // holds the canonical path while this call returns the path as found, so compare results only
  // after making them canonical.
  auto remember = [&](const fs::path &found) {
    const std::string value = found.empty() ? std::string() : canonicalSourcePath(found);
    state.classFileByKeyCache[key] = value;
    if (elementQualified) state.classFileByNameCache[element] = value;
    return found;
  };
  const csd::DottedName parts = csd::splitDotted(element);

  // 5.4 A short name: the requesting source, its package, its imports, the root package.
  if (parts.package.empty() && context) {
    const std::string unit = ClassLoader::sourceUnitOf(context->sourcePath());
    if (!unit.empty()) {
      if (sourceDeclaresType(parts.simple, unit)) return remember(fs::path(unit));
      // A unit without a package skips this step; relativeSourceFor looks beside it in step 5.5,
      // after the packages and the class path.
      if (!sourceMetadataFor(unit)->packageName.empty()) {
        const fs::path sibling = siblingSourceFor(context, parts.simple, unit);
        if (!sibling.empty()) return remember(sibling);
      }
    }
    // The order is the precedence: the package the Context gives for the type, the requester's
    // own, the imports, then the root package. If imports "b" and "a" both declare the name,
    // sorting makes "a" win on every run.
    std::vector<std::string> packages = {context->packageOfType(parts.simple), context->packageName()};
    NameSet imported;
    context->importedPackages(imported);
    std::vector<std::string> sortedImports(imported.begin(), imported.end());
    std::sort(sortedImports.begin(), sortedImports.end());
    packages.insert(packages.end(), sortedImports.begin(), sortedImports.end());
    packages.emplace_back("zolv");
    // The maths class is found as the root package's classes are: every
    // member of Math by the one name, as its folded constants and calls are.
    if (parts.simple == "Math") packages.emplace_back("zolv.math");
    for (const std::string &package : packages) {
      if (package.empty()) continue;
      const fs::path found = packageRelativeSourceFor(context, package, parts.simple);
      if (!found.empty()) return remember(found);
    }
  }

  // 5.5 The relative name below the lookup roots.
  const fs::path relative = relativeSourceFor(context, csd::relativeNameOf(parts.package, parts.simple));
  // A short name is accepted by its location alone; a qualified one must also be declared in the
  // package it names.
  if (!relative.empty() &&
      (parts.package.empty() || fileDeclaresClassInPackage(relative, parts.package, parts.simple))) {
    return remember(relative);
  }
  // 5.6 The overlay of generated sources and the package index.
  if (!parts.package.empty()) {
    const fs::path overlay = qualifiedOverlaySourceFor(element);
    if (!overlay.empty()) return remember(overlay);
  }
  // 5.7 Not found, and remembered so.
  return remember(fs::path());
}

// Asks the thread's cache, then the index, which is handed the probing function as its resolver.
// Only a found path enters the thread's cache, so a miss is asked of the index again.
fs::path concreteGenericSourceFor(const std::string &instanceName, const std::shared_ptr<Context> &context) {
  const std::string name = csd::withoutArraySuffixText(instanceName);
  if (name.empty()) return {};
  LoaderMap<std::string> &cache = classLoaderState().instanceSourceCache;
  if (const auto hit = cache.find(name); hit != cache.end()) return fs::path(hit->second);
  const std::string found = ClasspathIndex::instance().resolve(
      concreteGenericIndexKey(), name, [&] { return locateConcreteGenericSource(name, context); });
  if (!found.empty()) cache[name] = found;
  return fs::path(found);
}

std::string SourceClassLoader::sourceFileForClass(const std::string &typeName, const std::shared_ptr<Context> &context,
                                                  const std::shared_ptr<Token> &token) {
  // The class name without arguments and suffixes.
  if (typeName.empty()) return {};
  std::string name = csd::withoutArraySuffixText(normalizeGenericInstanceName(typeName));
  if (name.find('<') != std::string::npos) name = splitArraySuffixes(name).base;
  // As the requester sees it; a failed instantiation keeps the name.
  if (context) {
    // The name is replaced only after instantiation has succeeded, so a failure leaves the
    // normalized name intact. Running out of memory is passed on rather than taken for a failed
    // instantiation.
    try {
      std::string instantiated = instantiateTypeName(name, context, token);
      if (!instantiated.empty()) name = std::move(instantiated);
    } catch (const std::bad_alloc &) {
      throw;
    } catch (...) {
    }
  }
  // The registered source, the class file, the class file of the simple name.
  if (std::string registered = registeredSourceOfClass(name); !registered.empty()) return registered;
  if (const fs::path found = classFileFor(name, context); !found.empty()) return canonicalSourcePath(found);
  // The last resort drops the package: if "a.b.C" has no file, "C" is looked up by the short-name
  // rules of the requester.
  const fs::path simple = classFileFor(csd::splitDotted(name).simple, context);
  return simple.empty() ? std::string() : canonicalSourcePath(simple);
}

fs::path relativeSourceFor(const std::shared_ptr<Context> &context, const std::string &relativeName) {
  if (relativeName.empty()) return {};
  // Found files are brought up to date and recorded as instance sources.
  auto accept = [&](const fs::path &found) {
    // A file that cannot be brought up to date counts as not found. When that happens to a
    // class-path hit, the unit's directory is not tried in its place.
    if (!refreshGeneratedGenericSourceIfNeeded(found, context)) return fs::path();
    noteGeneratedInstanceSource(found);
    return found;
  };
  const std::string onClassPath = ClasspathIndex::instance().resolve(
      classpathIndexKey("relative-sources"), relativeName,
      [&relativeName] { return findRelativeSourceOnClassPath(relativeName); });
  if (!onClassPath.empty()) return accept(fs::path(onClassPath));
  if (!context || relativeName.find('/') != std::string::npos) return {};
  const std::string unit = ClassLoader::sourceUnitOf(context->sourcePath());
  const fs::path beside = unitRelativeSourceFile(relativeName, unit);
  return beside.empty() ? beside : accept(beside);
}

std::string findRelativeSourceOnClassPath(const std::string &relativeName) {
  const std::string file = relativeName + ".zv";
  // Roots are tried in order and the first existing file wins, whatever it declares; callers that
  // care about the package check it themselves.
  for (const std::string &root : *classPathRoots()) {
    const fs::path candidate = fs::path(root) / file;
    if (isExistingSourceFile(candidate)) return canonicalSourcePath(candidate);
  }
  return {};
}

fs::path siblingSourceFor(const std::shared_ptr<Context> &context, const std::string &simpleName,
                          const std::string &unit) {
  if (simpleName.empty() || unit.empty() || isPseudoUnit(unit)) return {};
  const std::string resolvedUnit = ClassLoader::sourceUnitOf(unit);
  // Tested again because the pseudo-unit test above saw the name before sourceUnitOf resolved it.
  if (resolvedUnit.empty() || isPseudoUnit(resolvedUnit)) return {};
  std::string canonical = canonicalSourcePathString(resolvedUnit);
  if (canonical.empty()) canonical = resolvedUnit;
  // The unit must be a real file, since its directory is what is searched: "/p/Main.zv" and
  // "Shape" give "/p/Shape.zv".
  if (!isExistingRegularFile(canonical)) return {};
  const fs::path candidate = fs::path(canonical).parent_path() / (simpleName + ".zv");
  if (!isExistingSourceFile(candidate) || !refreshGeneratedGenericSourceIfNeeded(candidate, context)) return {};
  noteGeneratedInstanceSource(candidate);
  return candidate;
}

fs::path packageRelativeSourceFor(const std::shared_ptr<Context> &context, const std::string &package,
                                  const std::string &simpleName) {
  if (package.empty() || simpleName.empty()) return {};
  const fs::path found = relativeSourceFor(context, csd::relativeNameOf(package, simpleName));
  return fileDeclaresClassInPackage(found, package, simpleName) ? found : fs::path();
}

fs::path qualifiedOverlaySourceFor(const std::string &qualifiedName) {
  if (qualifiedName.empty()) return {};
  ClassLoaderThreadState &state = classLoaderState();
  if (const auto hit = state.overlayCache.find(qualifiedName); hit != state.overlayCache.end()) {
    return fs::path(hit->second);
  }
  const std::string recorded = ClasspathIndex::instance().lookup(qualifiedOverlayIndexKey(), qualifiedName);
  if (!recorded.empty()) {
    state.overlayCache[qualifiedName] = recorded;
    // Also seeds the cache of qualified names, so classFileFor answers the next request before its
    // main lookup.
    state.classFileByNameCache[qualifiedName] = recorded;
    return fs::path(recorded);
  }
  const std::size_t dot = qualifiedName.rfind('.');
  if (dot == std::string::npos) return {};
  const auto index = qualifiedPackageSourceIndex(qualifiedName.substr(0, dot));
  const auto hit = index->find(qualifiedName);
  return hit == index->end() ? fs::path() : fs::path(hit->second);
}

// Unlike findRelativeSourceOnClassPath, this goes on to the next root when a file exists but does
// not declare the type. It neither refreshes generated sources nor stores an answer in the
// thread's caches.
bool isTypeDeclaredInPackage(const std::string &simpleName, const std::string &unit, const std::string &package) {
  if (package.empty() || simpleName.empty()) return false;
  const std::string relative = csd::relativeNameOf(package, simpleName);
  const fs::path beside = unitRelativeSourceFile(relative, unit);
  if (!beside.empty() && fileDeclaresClassInPackage(beside, package, simpleName)) return true;
  for (const std::string &root : *classPathRoots()) {
    const fs::path candidate = fs::path(root) / (relative + ".zv");
    if (isExistingSourceFile(candidate) && fileDeclaresClassInPackage(candidate, package, simpleName)) return true;
  }
  return false;
}

bool isTypeDeclaredInPackage(const std::string &simpleName, const Context *context, const std::string &package) {
  const std::string unit = context ? ClassLoader::sourceUnitOf(context->sourcePath()) : std::string();
  return isTypeDeclaredInPackage(simpleName, unit, package);
}

} // namespace zolv::compiler
