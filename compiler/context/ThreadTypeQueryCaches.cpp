#include "compiler/context/ThreadTypeQueryCaches.h"

#include <atomic>

namespace zolv::compiler {

namespace {

// Written once at start-up, read on every recorded change by any thread.
std::atomic<ThreadTypeQueryCacheClearer> installedClearer{nullptr};

} // namespace

void clearThreadTypeQueryCaches() {
  ThreadTypeQueryCacheClearer clearer = installedClearer.load(std::memory_order_acquire);
  if (clearer != nullptr) clearer();
}

ThreadTypeQueryCacheClearer installThreadTypeQueryCacheClearer(ThreadTypeQueryCacheClearer clearer) {
  return installedClearer.exchange(clearer, std::memory_order_acq_rel);
}

} // namespace zolv::compiler
