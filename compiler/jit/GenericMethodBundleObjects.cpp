/*
 * Makes sure that the bundles a unit depends on have complete cached objects. The walk starts from
 * the sources the unit's object requires and keeps those that are bundle files. Each bundle is
 * checked, compiled if needed and checked again, and then its own object is read for further
 * bundles. Queue and seen set belong to one call; the replacement for compilation is shared
 * between threads under its mutex.
 */
#include "compiler/jit/GenericMethodBundleObjects.h"

#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/DependencyLoading.h"
#include "compiler/jit/DependencySources.h"
#include "compiler/jit/GenericUnits.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"
#include "compiler/sources/SourceManager.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

namespace bundle_objects_detail {

// Tests replace the compilation of a bundle; guarded for the workers that
// compile units at the same time.
struct BundleCompilationSlot {
  std::mutex mutex;
  BundleCompilation compile;
};

BundleCompilationSlot &bundleCompilationSlot() {
  static BundleCompilationSlot slot;
  return slot;
}

// Copies the replacement under the lock and calls it after the lock is released, so workers do not
// wait for each other's compilations and a replacement may itself set another one without a
// deadlock.
void compileBundle(const std::string &bundle, const std::shared_ptr<Context> &context) {
  BundleCompilation replacement;
  {
    BundleCompilationSlot &slot = bundleCompilationSlot();
    const std::lock_guard lock(slot.mutex);
    replacement = slot.compile;
  }
  if (replacement) {
    replacement(bundle, context);
    return;
  }
  // Constructing the Compiler does the work; the object is not used afterwards.
  const Compiler compiler(bundle, context, true, false, false);
}

std::string canonicalKey(const std::string &path) {
  return path.empty() ? std::string() : SourceManager::instance().canonicalPath(path);
}

// The canonical key of a source's cached object; empty when it has none.
std::string objectKeyOf(const std::string &source) {
  return canonicalKey(objectPathForSourcePath(source).string());
}

// One call of compileGenericMethodBundlesOfUnit.
struct BundleWalk {
  std::shared_ptr<Context> context;
  std::unordered_set<std::string> seen;
  std::deque<std::string> pending;
};

// Queues the bundle sources the object requires that were not queued yet.
void enqueueRequiredBundles(BundleWalk &walk, const std::string &objectKey) {
  const auto required = requiredSourcesOfObject(objectKey);
  std::vector<std::string> sources(required->begin(), required->end());
  // Sorting makes the compile order independent of the order in which the sources are listed.
  std::sort(sources.begin(), sources.end());
  for (const std::string &entry : sources) {
    const std::string bundle = canonicalKey(resolveDependencySourcePath(canonicalKey(entry), walk.context));
    if (bundle.empty() || !isGenericMethodBundleFile(bundle)) continue;
    // A key is marked when it is queued, not when it is compiled, so two bundles that require each
    // other do not keep the walk going.
    if (walk.seen.insert(bundle).second) walk.pending.push_back(bundle);
  }
}

} // namespace bundle_objects_detail

namespace bod = bundle_objects_detail;

void setBundleCompilationForTesting(BundleCompilation compile) {
  bod::BundleCompilationSlot &slot = bod::bundleCompilationSlot();
  const std::lock_guard lock(slot.mutex);
  slot.compile = std::move(compile);
}

void compileGenericMethodBundlesOfUnit(const std::string &sourcePath, const std::shared_ptr<Context> &context) {
  if (sourcePath.empty() || !context) return;
  bod::BundleWalk walk{context, {}, {}};
  bod::enqueueRequiredBundles(walk, bod::objectKeyOf(sourcePath));
  while (!walk.pending.empty()) {
    const std::string bundle = std::move(walk.pending.front());
    walk.pending.pop_front();
    if (!isGenericMethodBundleObjectComplete(bundle, true)) bod::compileBundle(bundle, context);
    if (!isGenericMethodBundleObjectComplete(bundle, false)) {
      throw std::runtime_error("Incomplete generic method bundle object: " + bundle);
    }
    // Read after compiling, because a new object can require bundles that the old one did not.
    bod::enqueueRequiredBundles(walk, bod::objectKeyOf(bundle));
  }
}

bool isGenericMethodBundleObjectComplete(const std::string &bundleSourcePath, bool invalidateFirst) {
  // A bundle that declares nothing is never complete.
  const std::vector<std::string> declared = declaredBundleSymbols(bundleSourcePath);
  if (declared.empty()) return false;
  const std::string objectKey = bod::objectKeyOf(bundleSourcePath);
  if (objectKey.empty()) return false;
  if (invalidateFirst) ObjectArtifactStore::invalidate(objectKey);
  if (!hasCurrentCachedObject(bundleSourcePath)) return false;
  const auto inspection = ObjectArtifactStore::inspect(objectKey);
  if (!inspection) return false;
  const std::unordered_set<std::string> defined(inspection->definedSymbols.begin(), inspection->definedSymbols.end());
  // Extra symbols do not matter: declared a and b against defined a, b and c is complete, against
  // a alone it is not.
  return std::all_of(declared.begin(), declared.end(),
                     [&defined](const std::string &symbol) { return defined.contains(symbol); });
}

} // namespace zolv::compiler
