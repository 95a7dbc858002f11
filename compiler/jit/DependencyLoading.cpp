/*
 * Works off a queue of source names from the front: a name is resolved, mapped to its object,
 * compiled when that object is missing or stale, and handed to the caller's loader. A batch
 * precompilation runs first, and what it leaves is compiled here, one unit at a time. In the
 * transitive modes a dependency with unloaded requirements is put back behind them, so that
 * requirements load first; a limit on such deferrals breaks cycles. Deferral also undoes the
 * duplicate records of the dependency, and compiling an object again drops its cached
 * requirements.
 */
#include "compiler/jit/DependencyLoading.h"

#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/DependencyPrecompilation.h"
#include "compiler/jit/DependencySources.h"
#include "compiler/jit/GenericUnits.h"
#include "compiler/jit/LoadedObjectRegistry.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/jit/symbols/HostSymbolTable.h"
#include "compiler/sources/GenericInstanceErrors.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/Settings.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace dependency_loading_detail {

using RequiredSet = std::shared_ptr<const std::unordered_set<std::string>>;

// An empty path stays empty, so the later tests for a missing source or object still work after
// canonicalisation.
std::string canonical(const std::string &path) {
  return path.empty() ? std::string() : SourceManager::instance().canonicalPath(path);
}

std::string lastComponent(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isGenericInstanceObjectName(const std::string &name) {
  return name.size() >= 4 && name.find("__T_") != std::string::npos;
}

// The state of one compileAndLoadDependencies call.
class DependencyLoader {
public:
  DependencyLoader(const std::string &unitPath, const ObjectPathPredicate &alreadyLoaded,
                   const ObjectPathPredicate &loadObject, const ObjectPathAction &onLoaded,
                   std::shared_ptr<Context> context, DependencyLoadMode mode, const ObjectPathPredicate &skip)
      : unitKey_(canonical(unitPath)), alreadyLoaded_(alreadyLoaded), loadObject_(loadObject), onLoaded_(onLoaded),
        context_(std::move(context)), transitive_(mode != DependencyLoadMode::GivenOnly), skip_(skip) {}

  // Names the batch step did not compile go to leftToCompile_, which makes load compile them even
  // when their object looks current. The result is moved out at the end, so a loader serves one
  // run.
  std::vector<std::string> run(const std::vector<std::string> &dependencies, DependencyLoadMode mode) {
    // What can be compiled on its own, possibly on workers.
    leftToCompile_ = precompileIndependentDependencyObjects(unitKey_, dependencies, context_, mode, skip_, {}, {}, {});
    // The queue.
    queue_.assign(dependencies.begin(), dependencies.end());
    while (!queue_.empty()) {
      // The name is moved out before take runs, because take may insert at the front of this queue
      // when it defers a dependency.
      std::string dependency = std::move(queue_.front());
      queue_.pop_front();
      take(std::move(dependency));
    }
    return std::move(result_);
  }

private:
  // The unit itself and empty names are tested before and after resolution, since resolving can
  // yield either. skip_ is asked before the name enters seen_, so a skipped source leaves no
  // record and is asked about again if it turns up again.
  void take(std::string d) {
    if (seen_.contains(d)) return;
    d = canonical(d);
    if (isReplChunkPath(lastComponent(d)) || d.empty() || d == unitKey_) return;
    d = resolveDependencySourcePath(d, context_);
    if (d.empty() || d == unitKey_) return;
    if (skip_ && skip_(d)) return;
    if (!seen_.insert(d).second) return;
    const std::string o = canonical(settings().objectPathForSource(d));
    const std::string n = lastComponent(o);
    // These objects are told apart by file name alone: once x/A__T_1.o is taken, y/A__T_1.o is
    // dropped. The others are told apart by their full path in the next test.
    if (isGenericInstanceObjectName(n) && !genericObjectNames_.insert(n).second) return;
    if (!o.empty() && !objects_.insert(o).second) return;
    // An object the target already has is not loaded or returned again, but its requirements may
    // still be absent, so they are queued in the transitive modes.
    if (alreadyLoaded_ && alreadyLoaded_(o)) {
      if (transitive_ && isExistingRegularFile(o)) queueRequirements(d, o);
      return;
    }
    try {
      load(d, o, n);
    } catch (CompilerException &error) {
      CompilerException framed(error);
      if (relocateGenericInstanceError(error, d, framed)) throw framed;
      framed.addFrame("<compile dependency>", d, 0, 0);
      throw framed;
    } catch (const std::exception &error) {
      throw std::runtime_error("Failed to compile dependency: " + d + " (" + error.what() + ")");
    }
  }

  // Step 4: one dependency d with its object o (file name n).
  void load(const std::string &d, const std::string &o, const std::string &n) {
    // Deferral comes before any compile or load: if it succeeds, d is back in the queue and this
    // call must leave it alone.
    if (defer(d, o, n)) return;
    std::shared_ptr<Context> chosen = context_;
    // A null context means that d is compiled independently of the caller; the last Compiler
    // argument follows from the same choice.
    if (isSharedCacheSource(d) && !genericInstanceNeedsCallerContext(d, context_)) chosen.reset();
    if (compilesWithoutCallerContext(d)) chosen.reset();
    // Runs before the staleness check, so that the check judges the refreshed source.
    refreshGeneratedGenericSourceIfNeeded(d, chosen);
    // A current object the JIT refused is compiled again, not taken as it is.
    bool refused = false;
    if (!dependencyNeedsCompile(d, o)) {
      if (loadAttempt(o)) {
        if (transitive_) queueRequirements(d, o);
        return;
      }
      refused = isExistingRegularFile(o);
    }
    {
      const bool unparsable = isExistingRegularFile(o) && !ObjectArtifactStore::isLoadableObject(o);
      const Compiler compiler(d, chosen, unparsable || refused, false, !chosen);
      // The object is new from here on. The mark stops leftToCompile_ from forcing another
      // compile, the cached requirements described the old object, and clearing deferredOnce_ lets
      // d wait once more for requirements that only the new object names. If it is deferred, a
      // later take loads it.
      compiledHere_.insert(d);
      requirementCache_.erase(o);
      deferredOnce_.erase(d);
      if (defer(d, o, n)) return;
      if (!loadAttempt(o)) {
        throw std::runtime_error(dependencyLoadFailureMessage("Failed to add dependency object file: ", o));
      }
    }
    if (transitive_) queueRequirements(d, o);
  }

  RequiredSet requirementsOf(const std::string &o) {
    // Reading an object's requirements can mean inspecting several objects, so the set is kept per
    // object path until load compiles that object again.
    auto found = requirementCache_.find(o);
    if (found == requirementCache_.end()) found = requirementCache_.emplace(o, requiredSourcesOfObject(o)).first;
    return found->second;
  }

  bool admissibleRequirement(const std::string &r, const std::string &d) const {
    if (r.empty() || isReplChunkPath(r) || r == unitKey_ || r == d) return false;
    if (skip_ && skip_(r)) return false;
    return !seen_.contains(r);
  }

  void queueRequirements(const std::string &d, const std::string &o) {
    const RequiredSet requirements = requirementsOf(o);
    for (const std::string &r : *requirements) {
      if (admissibleRequirement(r, d)) queue_.push_back(r);
    }
  }

  // Puts the unloaded requirements of d in front of it, once per dependency
  // (again after it was compiled here). An object whose class-path names now
  // find other files names requirements the program no longer has: d is
  // compiled first, and its new object's requirements are loaded.
  bool defer(const std::string &d, const std::string &o, const std::string &n) {
    // Example of a cycle with current objects: A needs B and B needs A. A is deferred, giving B,
    // A; B is deferred, giving A, B, A. A may not be deferred twice, so it loads now and B after
    // it; the remaining entries are dropped as seen.
    if (!transitive_ || o.empty() || !isExistingRegularFile(o)) return false;
    if (!compiledHere_.contains(d) && hasClassPathNameMoved(o)) return false;
    if (!deferredOnce_.insert(d).second) return false;
    std::vector<std::string> collected;
    for (const std::string &r : *requirementsOf(o)) {
      if (admissibleRequirement(r, d)) collected.push_back(r);
    }
    if (collected.empty()) return false;
    // Without these erasures the second take of d would drop it as a duplicate and it would never
    // load.
    seen_.erase(d);
    objects_.erase(o);
    if (n.size() > 3 && n.find("__T_") != std::string::npos) genericObjectNames_.erase(n);
    // d goes in first and its requirements are then inserted before it, so they are taken ahead of
    // d and of everything queued earlier.
    queue_.push_front(d);
    queue_.insert(queue_.begin(), collected.begin(), collected.end());
    return true;
  }

  bool dependencyNeedsCompile(const std::string &d, const std::string &o) const {
    // The order matters: a name left by the batch step is compiled whatever its times say, until
    // it has been compiled here once.
    if (leftToCompile_.contains(d) && !compiledHere_.contains(d)) return true;
    if (o.empty() || !isExistingRegularFile(o)) return true;
    if (isGenericMethodBundleFile(d) && isGenericMethodBundleStale(d, o)) return true;
    if (isTransientGenericInstanceObjectStale(d, o)) return true;
    // With no source file on disk there is nothing to compare with, so the existing object is
    // used.
    if (!isExistingRegularFile(d)) return false;
    std::int64_t sourceTime = 0;
    std::int64_t objectTime = 0;
    SourceManager &sources = SourceManager::instance();
    // A time that cannot be read counts as stale. Equal times do not: source 100 and object 100 go
    // on to the checks below, source 101 is compiled.
    if (!sources.lastWriteTime(d, sourceTime) || !sources.lastWriteTime(o, objectTime)) return true;
    if (sourceTime > objectTime) return true;
    // The library's objects are rebuilt with the library as a whole.
    if (isStandardLibraryUnitSource(d)) return false;
    // An object built against declarations that have changed since (its
    // recorded API hashes) is rebuilt, however old its own source is.
    return !hasCurrentCachedObject(d);
  }

  bool loadAttempt(const std::string &o) {
    if (o.empty() || !isExistingRegularFile(o)) return false;
    // Cleared first, so that a failure message built afterwards cannot quote the reason of an
    // earlier object.
    lastObjectLoadError().clear();
    if (!loadObject_(o)) return false;
    if (onLoaded_) onLoaded_(o);
    result_.push_back(o);
    return true;
  }

  const std::string unitKey_;
  // The callbacks are held by reference and belong to the caller of compileAndLoadDependencies, so
  // a loader must not outlive that call.
  const ObjectPathPredicate &alreadyLoaded_;
  const ObjectPathPredicate &loadObject_;
  const ObjectPathAction &onLoaded_;
  const std::shared_ptr<Context> context_;
  const bool transitive_;
  const ObjectPathPredicate &skip_;
  std::deque<std::string> queue_;
  std::unordered_set<std::string> seen_;
  std::unordered_set<std::string> objects_;
  std::unordered_set<std::string> genericObjectNames_;
  std::unordered_set<std::string> deferredOnce_;
  std::unordered_set<std::string> compiledHere_;
  std::unordered_map<std::string, RequiredSet> requirementCache_;
  std::unordered_set<std::string> leftToCompile_;
  std::vector<std::string> result_;
};

} // namespace dependency_loading_detail

namespace dld = dependency_loading_detail;

std::vector<std::string> compileAndLoadDependencies(const std::string &unitPath,
                                                    const std::vector<std::string> &dependencies,
                                                    const ObjectPathPredicate &alreadyLoaded,
                                                    const ObjectPathPredicate &loadObject,
                                                    const ObjectPathAction &onLoaded, std::shared_ptr<Context> context,
                                                    DependencyLoadMode mode, const ObjectPathPredicate &skip) {
  dld::DependencyLoader loader(unitPath, alreadyLoaded, loadObject, onLoaded, std::move(context), mode, skip);
  return loader.run(dependencies, mode);
}

std::shared_ptr<const std::unordered_set<std::string>> requiredSourcesOfObject(const std::string &objectPath) {
  // The returned pointer shares ownership of the whole manifest while pointing at its set, so the
  // set is not copied and stays alive as long as the caller holds it.
  if (auto manifest = ObjectArtifactStore::runtimeManifest(objectPath); manifest && manifest->isVersion2) {
    return std::shared_ptr<const std::unordered_set<std::string>>(manifest, &manifest->requiredObjects);
  }
  auto required = std::make_shared<std::unordered_set<std::string>>();
  const auto inspection = ObjectArtifactStore::inspect(objectPath);
  // An object that cannot be inspected gives an empty set, which callers can iterate without a
  // null test.
  if (!inspection) return required;
  const std::unordered_set<std::string> undefined(inspection->undefinedSymbols.begin(),
                                                  inspection->undefinedSymbols.end());
  for (const std::string &symbol : inspection->undefinedSymbols) {
    if (isHostRuntimeSymbol(symbol)) continue;
    const std::string source = sourceFileDefiningSymbol(objectPath, symbol);
    if (!source.empty()) required->insert(dld::canonical(source));
  }
  // A recorded dependency counts if it defines a symbol this object lacks: with f and g undefined,
  // one defining g and h is kept, one defining just h is dropped. If its own object cannot be
  // inspected, it is kept, as the question cannot be settled.
  for (const std::string &path : inspection->jitDependencies) {
    const std::string key = dld::canonical(path);
    if (key.empty() || required->contains(key)) continue;
    const auto dependency = ObjectArtifactStore::inspect(dld::canonical(settings().objectPathForSource(key)));
    if (!dependency) {
      required->insert(key);
      continue;
    }
    for (const std::string &symbol : dependency->definedSymbols) {
      if (!undefined.contains(symbol)) continue;
      required->insert(key);
      break;
    }
  }
  // These two lists are taken without the symbol test.
  for (const auto *list : {&inspection->jitRequiredDependencies, &inspection->jitInitDependencies}) {
    for (const std::string &path : *list) {
      if (!path.empty()) required->insert(dld::canonical(path));
    }
  }
  return required;
}

// Reads the error left by the latest attempt, so it must be called before another load clears it.
std::string dependencyLoadFailureMessage(const std::string &prefix, const std::string &objectPath) {
  std::string message = prefix + objectPath;
  const std::string &reason = lastObjectLoadError();
  if (!reason.empty()) message += " (" + reason + ")";
  return message;
}

} // namespace zolv::compiler
