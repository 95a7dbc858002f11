#include "compiler/context/ThreadTypeQueryCaches.h"

#include "compiler/context/Context.h"

#include <algorithm>
#include <atomic>

namespace zolv::compiler {

namespace {

// Written once at start-up, read on every recorded change by any thread.
std::atomic<ThreadTypeQueryCacheClearer> installedClearer{nullptr};

// The calling thread's active watches, outermost first.
std::vector<PrivateScopeWatch *> &activeWatches() {
  thread_local std::vector<PrivateScopeWatch *> watches;
  return watches;
}

} // namespace

void clearThreadTypeQueryCaches() { clearThreadTypeQueryCaches(nullptr); }

void clearThreadTypeQueryCaches(const Context *changed) {
  noteContextChange(changed);
  ThreadTypeQueryCacheClearer clearer = installedClearer.load(std::memory_order_acquire);
  if (clearer != nullptr) clearer();
}

ThreadTypeQueryCacheClearer installThreadTypeQueryCacheClearer(ThreadTypeQueryCacheClearer clearer) {
  return installedClearer.exchange(clearer, std::memory_order_acq_rel);
}

void noteContextChange(const Context *changed) {
  for (PrivateScopeWatch *watch : activeWatches()) watch->note(changed);
}

void notePrivateScope(const Context *scope) {
  if (scope == nullptr) return;
  for (PrivateScopeWatch *watch : activeWatches()) watch->privateScopes_.push_back(scope);
}

PrivateScopeWatch::PrivateScopeWatch() { activeWatches().push_back(this); }

PrivateScopeWatch::~PrivateScopeWatch() {
  std::vector<PrivateScopeWatch *> &watches = activeWatches();
  watches.erase(std::remove(watches.begin(), watches.end(), this), watches.end());
}

void PrivateScopeWatch::note(const Context *changed) {
  if (changedOutside_) return;
  // A change inside a private scope: the scope itself or one below it.
  for (const Context *scope = changed; scope != nullptr; scope = scope->parent().get()) {
    if (std::find(privateScopes_.begin(), privateScopes_.end(), scope) != privateScopes_.end()) return;
  }
  changedOutside_ = true;
}

} // namespace zolv::compiler
