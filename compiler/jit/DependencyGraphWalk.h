// The walk that brings the objects of a compilation's dependencies up to
// date: it schedules units by priority and name, skips current ones, compiles
// the others once each (on the CompilationExecutor when more than one
// processor is available) and returns those it did not compile. It knows
// nothing of files: everything comes through DependencyCompilationCallbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zolv::compiler {

enum class DependencyCompilationOutcome : std::int32_t {
  UpToDate = 0,    // nothing to compile: no object key, or the object is current
  Compiled = 1,    // compiled by the walk
  NotCompiled = 2, // rejected by canCompileIndependently, or compileUnit threw
};

using DependencyNames = std::vector<std::string>;

// Members 4 to 7 are required; every argument is passed by const reference.
struct DependencyCompilationCallbacks {
  std::function<std::string(const std::string &)> canonicalName;        // 1 the key of a name
  std::function<std::string(const std::string &)> resolveName;          // 2 a key to the unit used now
  std::function<bool(const std::string &)> isExcluded;                  // 3 never scheduled
  std::function<bool(const std::string &)> canCompileIndependently;     // 4 false: returned to the caller
  std::function<std::string(const std::string &)> objectPathFor;        // 5 empty: nothing to build
  std::function<bool(const std::string &)> hasCurrentObject;            // 6 true: not compiled
  // 7 compiles one unit (possibly on a worker) and reports names it needs.
  std::function<void(const std::string &, const std::function<void(const DependencyNames &)> &)> compileUnit;
  std::function<DependencyNames(const std::string &)> knownDependencies; // 8 transitive walks only
  std::function<std::uint64_t(const std::string &)> schedulingPriority;  // 9 larger first
  std::function<DependencyNames(const std::string &)> objectDependencies; // 10 by object key; transitive only
  std::function<void(const std::string &)> onScheduled;                  // 11
  std::function<void(const std::string &)> onStarted;                    // 12
  std::function<void(const std::string &, DependencyCompilationOutcome)> onFinished; // 13
};

// The names that were not compiled, sorted byte-wise, each once. Every
// callback but compileUnit runs on the calling thread. An exception from a
// callback leaves the walk only after the jobs already submitted have ended.
DependencyNames precompileDependencyGraph(const std::string &rootSource, const DependencyNames &dependencies,
                                          bool transitive, const DependencyCompilationCallbacks &callbacks);

// Tests: the processor count the walk sees (0 restores the real one).
void setWalkProcessorCountForTesting(unsigned count);

} // namespace zolv::compiler
