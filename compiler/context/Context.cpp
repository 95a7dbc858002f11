// Context structure and lifecycle: construction, root delegation, the cache
// owner of a scope and the non-owning alias pointer.
#include "compiler/context/Context.h"

#include "compiler/context/KnownTypes.h"
#include "compiler/context/SourceKeys.h"

#include <atomic>

namespace zolv::compiler {

namespace {

// Identifies context trees. Shared by all threads; the first root gets 1.
std::atomic<std::uint64_t> nextTreeId{1};

} // namespace

Context::Context(std::shared_ptr<Context> parent) : parent_(std::move(parent)) {
  touchVariables();
  if (parent_) {
    // A child copies these; nothing else is inherited (lookups walk parent_).
    // The member name is not copied: a function's scope learns its result
    // type after its body's blocks were made (inferred from the returns, or
    // set when a generic is specialised), and every block of the body must
    // read the final text through the chain.
    ownPackageName_ = parent_->ownPackageName_;
    ownSourcePath_ = parent_->ownSourcePath_;
    ownClassName_ = parent_->ownClassName_;
    importedPackageSet_ = parent_->importedPackageSet_;
    genericParameterSet_ = parent_->genericParameterSet_;
    treeId_ = parent_->treeId_;
    return;
  }
  treeId_ = nextTreeId.fetch_add(1, std::memory_order_relaxed);
  cacheRevision_ = revisionCounter_;
  for (std::string_view name : builtinTypeNameList()) {
    knownTypeNameSet_.emplace(name);
    knownTypeSuffixIndex_.insert(name);
  }
}

Context::Context(std::shared_ptr<Context> parent, std::string ownPackageName) : Context(std::move(parent)) {
  ownPackageName_ = std::move(ownPackageName);
  ownPackageNameSet_ = true;
}

// Members are destroyed in reverse declaration order, so the parent is
// released last.
Context::~Context() = default;

Context &Context::root() {
  Context *current = this;
  while (current->parent_) current = current->parent_.get();
  return *current;
}

const Context &Context::root() const {
  const Context *current = this;
  while (current->parent_) current = current->parent_.get();
  return *current;
}

const Context *Context::cacheOwner(const Context *c) {
  if (c == nullptr) return nullptr;
  // The topmost scope above c whose source path (its own, else the nearest
  // one set above it) is still c's. One climb, so a deeply nested scope costs
  // its depth, not its depth squared.
  const std::string &path = c->sourcePath();
  const Context *current = c;
  for (const Context *probe = c->parent_.get(); probe != nullptr;) {
    // probe and the scopes above it without a path of their own share the
    // path of the first scope that has one (or none, up to the root).
    const Context *last = probe;
    while (last->ownSourcePath_.empty() && last->parent_) last = last->parent_.get();
    // (A run without any path up to the root has the empty path.)
    if (last->ownSourcePath_ != path) break;
    current = last;
    probe = last->parent_.get();
  }
  return current;
}

Context *Context::cacheOwner(Context *c) {
  return const_cast<Context *>(cacheOwner(static_cast<const Context *>(c)));
}

const Context &Context::queryCacheScope() const {
  const Context *owner = cacheOwner(this);
  return owner != nullptr ? *owner : root();
}

std::string Context::canonicalSourceKey(const std::string &path) {
  return canonicalSourceKeyOf(path);
}

std::shared_ptr<Context> aliasContextPtr(const Context *context) {
  return std::shared_ptr<Context>(const_cast<Context *>(context), [](Context *) {});
}

const StringList &emptyStringList() {
  static const StringList empty;
  return empty;
}

void pushBackUnique(StringList &list, std::string_view text) {
  if (text.empty()) return;
  for (const std::string &entry : list)
    if (entry == text) return;
  list.emplace_back(text);
}

} // namespace zolv::compiler
