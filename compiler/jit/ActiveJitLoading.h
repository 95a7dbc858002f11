// The rules by which sources and plug-in bundles are loaded into the running
// program (Compiler::ensureSourceLoadedInActiveJit and
// Compiler::ensureObjectBundleLoadedInActiveJit): a bundle's source
// identities and the admission of each of its objects against what the
// session has loaded. LLVM-free header.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

// Empties the calling thread's last object-load error text.
void clearLastObjectLoadError();

// The identity in generic form ("pkg/./Main.zv" -> "pkg/Main.zv"). Throws
// std::runtime_error for an empty or absolute one, one with a ".." element
// (tested as written) and one that normalises to nothing or ".".
std::string normalizeBundleSourceIdentity(const std::string &identity);

// Whether a dependency source is one the bundle provides: its normal generic
// form equals an identity or ends with "/" + the identity.
bool matchesBundleSourceIdentity(const std::vector<std::string> *identities, const std::string &path);

// What to do with one object of a bundle, from its defined and duplicable
// (weak or COMDAT) "__zolv_" symbols and what the session holds: skipped when
// its compile unit is loaded already, refused when it overlaps a loaded unit
// only in part, admitted otherwise.
struct BundleAdmission {
  enum Decision { Admit, Skip, ProgramOverlap, MetadataOverlap };
  Decision decision = Admit;
  std::string duplicateSymbol;     // first strong program symbol loaded already
  std::string duplicateDefinition; // first strong definition of any kind loaded already
};
BundleAdmission admitBundleObject(const std::vector<std::string> &definedSymbols,
                                  const std::vector<std::string> &duplicableSymbols,
                                  const std::unordered_set<std::string> &loadedDefinitions,
                                  const std::unordered_set<std::string> &loadedProgramSymbols);

} // namespace zolv::compiler
