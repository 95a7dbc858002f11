/*
 * Gives each thread its own state object, and empties its tables or swaps its generated unit
 * through one accessor. A new thread starts with empty tables.
 */
#include "compiler/semantic/generics/GenericThreadState.h"

#include "compiler/sources/SourceManager.h"

namespace zolv::compiler {

GenericThreadState &genericThreadState() {
  thread_local GenericThreadState state;
  return state;
}

void resetGenericMethodCaches() {
  GenericThreadState &state = genericThreadState();
  state.replFunctionSpecializationCache.clear();
  state.replFunctionSpecializationCopies.clear();
  state.resolvedGenericMethodSpecializations.clear();
  state.usedGenericMethodBundles.clear();
  state.genericMethodBundleIndex.clear();
  state.scannedBundleOwners.clear();
}

std::string replaceThreadGenericOwner(const std::string &unitPath) {
  std::string &current = genericThreadState().threadGenericOwnerUnit;
  // Copied before the assignment, since current refers to the stored text itself; without the copy
  // the caller would get the new path back.
  std::string saved = current;
  current = SourceManager::instance().canonicalPath(unitPath);
  return saved;
}

void setThreadGenericOwner(const std::string &savedValue) { genericThreadState().threadGenericOwnerUnit = savedValue; }

}  // namespace zolv::compiler
