// Context revision: the root's revision counter, mutation batches, the
// validation of the per-file query caches and the revision-stamped memo.
#include "compiler/context/Context.h"
#include "compiler/context/ContextMutationBatch.h"
#include "compiler/context/ThreadTypeQueryCaches.h"

#include <atomic>
#include <cstdint>

namespace zolv::compiler {

ContextMutationBatch::ContextMutationBatch(Context *context) : context_(context) {
  if (context_ == nullptr) return;
  Context &root = context_->root();
  if (root.batchDepth_++ != 0) return;
  clearThreadTypeQueryCaches(context_);
  ++root.revisionCounter_;
  root.dirtyFlag_ = false;
  root.revisionObservedFlag_ = false;
}

ContextMutationBatch::~ContextMutationBatch() {
  if (context_ == nullptr) return;
  Context &root = context_->root();
  if (root.batchDepth_ == 0) return;
  if (--root.batchDepth_ != 0) return;
  const bool dirty = root.dirtyFlag_;
  root.dirtyFlag_ = false;
  root.revisionObservedFlag_ = false;
  if (!dirty) return;
  clearThreadTypeQueryCaches(context_);
  ++root.revisionCounter_;
}

namespace {

std::atomic<std::uint64_t> nextVariablesStamp{1};

} // namespace

void Context::touchVariables() { variablesStamp_ = nextVariablesStamp.fetch_add(1, std::memory_order_relaxed); }

void Context::markMutated() {
  Context &r = root();
  // Inside a batch: the revision moves only when it was observed.
  if (r.batchDepth_ > 0) {
    noteContextChange(this);
    r.dirtyFlag_ = true;
    if (r.revisionObservedFlag_) {
      ++r.revisionCounter_;
      r.revisionObservedFlag_ = false;
    }
    return;
  }
  // Outside a batch: every mutation moves it.
  clearThreadTypeQueryCaches(this);
  ++r.revisionCounter_;
}

void Context::markFunctionRecordsChanged() {
  Context &r = root();
  if (r.batchDepth_ == 0) {
    markMutated();
    return;
  }
  r.dirtyFlag_ = true;
  clearThreadTypeQueryCaches(this);
  queryCacheScope().functionResolutionCache_.clear();
}

std::uint64_t Context::revision() const {
  const Context &r = root();
  if (r.batchDepth_ > 0) r.revisionObservedFlag_ = true;
  return r.revisionCounter_;
}

void Context::validateQueryCaches(const Context *c) {
  if (c == nullptr) return;
  const Context *owner = cacheOwner(c);
  if (owner == nullptr) owner = c->parent_ ? &c->root() : c;
  const Context &r = c->root();
  if (r.batchDepth_ > 0) r.revisionObservedFlag_ = true;
  if (owner->cacheRevision_ == r.revisionCounter_) return;
  owner->clearQueryCaches();
  owner->cacheRevision_ = r.revisionCounter_;
}

void Context::clearQueryCaches() const {
  hasFieldCache_.clear();
  findFieldCache_.clear();
  fieldOwnerCache_.clear();
  hasMethodCache_.clear();
  methodRecordCache_.clear();
  methodOwnerCache_.clear();
  methodResolutionCache_.clear();
  functionResolutionCache_.clear();
  assignabilityCache_.clear();
  isInterfaceCache_.clear();
  superclassCache_.clear();
  memberLookupNamesCache_.clear();
  memberSearchRootsCache_.clear();
  constructorLookupNamesCache_.clear();
  typeAndAncestorsCache_.clear();
  knownTypeBySimpleNameCache_.clear();
  assignabilityInProgressSet_.clear();
  interfacesCache_.clear();
  implementsInterfaceCache_.clear();
  directSupertypesCache_.clear();
  instanceNameMemo_.clear();
  sharedScopeMemo_.clear();
  lookupNameVariantsCache_.clear();
}

// A scope names types as its parent does while nothing that type names are
// read from differs from the parent: no known type of its own, the same
// package, source path, class, generic parameters and imports (its variables
// and functions name no type).
bool Context::namesTypesAsParent() const {
  if (!parent_) return false;
  const Context &p = *parent_;
  return knownTypeNameSet_.empty() && !ownPackageNameSet_ && ownPackageName_ == p.ownPackageName_ &&
         ownSourcePath_ == p.ownSourcePath_ && ownClassName_ == p.ownClassName_ &&
         genericParameterSet_ == p.genericParameterSet_ && importedPackageSet_ == p.importedPackageSet_;
}

// This scope's memo, or the shared memo of the nearest scope above that
// names types on its own; emptied when the revision moved.
NameMap<std::string> &Context::currentScopeMemo() const {
  const Context *holder = this;
  while (holder->namesTypesAsParent()) holder = holder->parent_.get();
  NameMap<std::string> &memo = holder == this ? instanceNameMemo_ : holder->sharedScopeMemo_;
  std::uint64_t &stamp = holder == this ? instanceNameMemoRevision_ : holder->sharedScopeMemoRevision_;
  const std::uint64_t current = revision();
  if (stamp != current) {
    memo.clear();
    stamp = current;
  }
  return memo;
}

bool Context::getScopeMemo(const std::string &key, std::string &value) const {
  const NameMap<std::string> &memo = currentScopeMemo();
  auto found = memo.find(key);
  if (found == memo.end()) return false;
  value = found->second;
  return true;
}

void Context::putScopeMemo(const std::string &key, const std::string &value) const { currentScopeMemo()[key] = value; }

} // namespace zolv::compiler
