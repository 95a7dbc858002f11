// The dependency objects of a unit: before a compiled unit runs, the objects
// of the units it needs (and, transitively, what those need) are compiled
// when missing or stale and handed to a loader, requirements before the
// objects that need them. The caller binds the loading to its target through
// four callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

class Context;

// How far loading reaches: the given list only, or (any other value) the
// requirements of requirements, with deferral. The interactive engine passes
// Interactive, every other caller Transitive.
enum class DependencyLoadMode : std::int32_t {
  GivenOnly = 0,
  Interactive = 1,
  Transitive = 2,
};

using ObjectPathPredicate = std::function<bool(const std::string &)>;
using ObjectPathAction = std::function<void(const std::string &)>;

// Loads the unit's dependencies, compiling what is missing or stale, and
// returns the object paths it loaded, in load order. alreadyLoaded and
// onLoaded may be empty; skip (may be empty) keeps a source, and what only it
// requires, out. Throws CompilerException (with a "<compile dependency>"
// frame) and std::runtime_error "Failed to compile dependency: SOURCE (...)";
// alreadyLoaded's and skip's own exceptions pass unchanged.
std::vector<std::string> compileAndLoadDependencies(const std::string &unitPath,
                                                    const std::vector<std::string> &dependencies,
                                                    const ObjectPathPredicate &alreadyLoaded,
                                                    const ObjectPathPredicate &loadObject,
                                                    const ObjectPathAction &onLoaded, std::shared_ptr<Context> context,
                                                    DependencyLoadMode mode, const ObjectPathPredicate &skip);

// The canonical sources whose code the object needs: its version-2 runtime
// manifest's required set, else what its inspection tells (undefined symbols
// and the recorded dependencies that define them, R and I records). Never
// null.
std::shared_ptr<const std::unordered_set<std::string>> requiredSourcesOfObject(const std::string &objectPath);

// prefix + objectPath, and " (" + the last load error + ")" when there is one.
std::string dependencyLoadFailureMessage(const std::string &prefix, const std::string &objectPath);

} // namespace zolv::compiler
