// Dependency precompilation: whether any of a unit's dependencies must be
// compiled, and if so the dependency walk with the hooks that make it about
// Zolv units (canonical keys, relocated sources, cached objects, discovery
// from objects and type headers, one Compiler per dependency).
#pragma once

#include "compiler/jit/DependencyGraphWalk.h"
#include "compiler/jit/DependencyLoading.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

class Context;

using ImportObserver = std::function<void(const std::vector<std::string> &)>;

// Per thread: set while the thread compiles a dependency for the walk. The
// Compiler reads both: it skips the stale-dependency refresh and reports the
// unit's required sources to the observer.
struct DependencyCompilationState {
  bool compilingDependency = false;
  const ImportObserver *importObserver = nullptr;
};
DependencyCompilationState &dependencyCompilationState();

// The dependencies the caller must still compile itself (the walk's
// not-compiled units); empty when nothing needed compiling. A pre-scan of
// file times decides whether the walk is entered at all.
std::unordered_set<std::string> precompileIndependentDependencyObjects(
    const std::string &root, const std::vector<std::string> &dependencies, const std::shared_ptr<Context> &context,
    DependencyLoadMode mode, const std::function<bool(const std::string &)> &isLoaded,
    const std::function<void(const std::string &)> &onDiscovered,
    const std::function<void(const std::string &)> &onStarted,
    const std::function<void(const std::string &, DependencyCompilationOutcome)> &onOutcome);

// The sources the object requires, sorted byte-wise.
std::vector<std::string> sortedRequiredSourcesOfObject(const std::string &objectPath);

// The sources in the source's own directory that declare the supertypes of
// its first type declaration header.
std::vector<std::string> sameDirectorySupertypeSources(const std::string &path);

// True for a source registered only in memory and visible to this thread
// (not published to disk): it is never compiled on its own as a dependency.
bool isTransientInMemorySource(const std::string &path);

// True for a dependency that is compiled into a Context of its own, never into
// the caller's: a source file on disk that is neither generated, a generic
// method bundle, a transient unit nor registered only in memory. Its object
// then holds what its own text declares and loads (the functions of the files
// whose classes it uses, not those of the files the calling program loaded),
// whichever program first compiles it.
bool compilesWithoutCallerContext(const std::string &path);

} // namespace zolv::compiler
