#include "compiler/jit/GenericUnits.h"

#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"
#include "compiler/semantic/generics/GenericMethodBundleUnits.h"

#include <algorithm>

namespace zolv::compiler {

bool isGenericMethodBundleFile(const std::filesystem::path &source) {
  return isGenericMethodBundleFile(source.string());
}

bool isGenericMethodBundleStale(const std::filesystem::path &source, const std::filesystem::path &objectPath) {
  if (isBundleObjectStale(source.string(), objectPath.string())) return true;
  // An object that lacks a specialisation the bundle declares by now.
  const std::vector<std::string> declared = declaredBundleSymbols(source.string());
  if (declared.empty()) return false;
  const auto inspection = ObjectArtifactStore::inspect(objectPath.string());
  if (!inspection) return true;
  const std::vector<std::string> &defined = inspection->definedSymbols;
  return std::any_of(declared.begin(), declared.end(), [&](const std::string &symbol) {
    return std::find(defined.begin(), defined.end(), symbol) == defined.end();
  });
}

bool genericInstanceNeedsCallerContext(const std::filesystem::path &, const std::shared_ptr<Context> &) {
  return false;
}

} // namespace zolv::compiler
