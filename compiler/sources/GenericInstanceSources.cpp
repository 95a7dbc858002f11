// Finding the generated source of an instance below the generated-generics
// directories. The refresh of a stale generated source comes with generic
// class instantiation; until then a found instance source counts as current.
#include "compiler/sources/ClassSourceLookup.h"

#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/LoadingSessions.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/SourcePathServices.h"

#include <algorithm>

namespace zolv::compiler {

namespace fs = std::filesystem;

bool refreshGeneratedGenericSourceIfNeeded(const fs::path &, const std::shared_ptr<Context> &) { return true; }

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
  // 1.-2. The package's directory below each generated-generics directory.
  const std::size_t dot = instanceName.rfind('.');
  const std::string package = dot == std::string::npos ? std::string() : instanceName.substr(0, dot);
  const std::string simple = dot == std::string::npos ? instanceName : instanceName.substr(dot + 1);
  const DirectoryList directories = generatedGenericsDirectories();
  if (std::string found = findConcreteSourceInDirectories(*directories, simple, package); !found.empty()) return found;
  // 3. The package of the generic class's own source.
  const std::size_t marker = simple.find("__T_");
  if (simple.size() > 3 && marker != std::string::npos && marker > 0) {
    const fs::path baseFile = classFileFor(simple.substr(0, marker), context);
    if (!baseFile.empty()) {
      const std::string &basePackage = sourceMetadataForPath(baseFile)->packageName;
      if (std::string found = findConcreteSourceInDirectories(*directories, simple, basePackage); !found.empty()) {
        return found;
      }
    }
  }
  // 4. The package of the registered generic class.
  for (const std::string *key : {&instanceName, &simple}) {
    const GenericInstanceInfo *record = findGenericInstanceInfo(*key);
    if (record == nullptr || record->base.find('.') == std::string::npos) continue;
    const std::string basePackage = record->base.substr(0, record->base.rfind('.'));
    if (std::string found = findConcreteSourceInDirectories(*directories, simple, basePackage); !found.empty()) {
      return found;
    }
    break;
  }
  // 5.-7. The concrete generic index and its recorded resolutions.
  const auto index = concreteGenericSourceIndex();
  if (const auto hit = index->find(instanceName); hit != index->end()) return hit->second;
  if (std::string recorded = ClasspathIndex::instance().lookup(concreteGenericIndexKey(), simple); !recorded.empty()) {
    return recorded;
  }
  const auto hit = index->find(simple);
  return hit == index->end() ? std::string() : hit->second;
}

} // namespace zolv::compiler
