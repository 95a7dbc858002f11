// The per-thread state of generic specialisation: the specialisation caches,
// the bundles a thread loaded and the owners it scanned, the interactive
// loop's generic function cache, and the unit whose IR the thread generates.
//
// Ownership: one GenericThreadState per thread, created empty on first use and
// destroyed with the thread; only its own thread reads or writes it, so it has
// no lock. resetGenericMethodCaches empties the tables of the calling thread
// before each independent compilation on it.
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/semantic/generics/GenericSpecialization.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

class FunctionNode;

// One generic method specialisation as the caches keep it.
struct GenericMethodSpecializationEntry {
  GenericFunctionSpec spec;
  GenericMethodDeclaration declaration;
  std::string owner;  // genericMethodOwnerKey of the method's owner
  std::vector<std::string> typeArguments;
  std::string memberStem;        // of a native method; "" otherwise
  std::string callerSourceUnit;  // of the bundle holding it; "" for a shared bundle
};

struct GenericThreadState {
  // Interactive-loop generic function calls: replSpecializationKey -> result.
  std::unordered_map<std::string, GenericFunctionSpec> replFunctionSpecializationCache;
  // The specialised copy registered for each symbol of that cache: a later
  // chunk that reuses the symbol registers the copy in its own unit, so its
  // module declares what an earlier chunk's module defined.
  std::unordered_map<std::string, std::shared_ptr<FunctionNode>> replFunctionSpecializationCopies;
  // Specialisation key -> entry.
  std::unordered_map<std::string, GenericMethodSpecializationEntry> resolvedGenericMethodSpecializations;
  // Normalised paths of the bundles whose specialisations this thread loaded.
  std::unordered_set<std::string> usedGenericMethodBundles;
  // Index key -> the entries of one method.
  std::unordered_map<std::string, std::vector<GenericMethodSpecializationEntry>> genericMethodBundleIndex;
  // Owner key + "|caller:" + canonical caller unit of every scanned owner.
  std::unordered_set<std::string> scannedBundleOwners;
  // Canonical path of the unit whose IR this thread generates; "" otherwise.
  std::string threadGenericOwnerUnit;
};

// The calling thread's state.
GenericThreadState &genericThreadState();

// Empties, for the calling thread only, the interactive generic function
// cache, the resolved specialisations, the used bundles, the bundle index and
// the scanned owners. The unit being generated and lock holds stay.
void resetGenericMethodCaches();

// Returns the thread's current generated unit and makes the canonical path of
// unitPath the current one; setThreadGenericOwner puts a saved value back.
std::string replaceThreadGenericOwner(const std::string &unitPath);
void setThreadGenericOwner(const std::string &savedValue);

// Sets the thread's generated unit for one scope and restores the previous
// one on every exit.
class ThreadGenericOwnerScope {
public:
  explicit ThreadGenericOwnerScope(const std::string &unitPath) : saved_(replaceThreadGenericOwner(unitPath)) {}
  ThreadGenericOwnerScope(const ThreadGenericOwnerScope &) = delete;
  ThreadGenericOwnerScope &operator=(const ThreadGenericOwnerScope &) = delete;
  ~ThreadGenericOwnerScope() { setThreadGenericOwner(saved_); }

private:
  std::string saved_;
};

}  // namespace zolv::compiler
