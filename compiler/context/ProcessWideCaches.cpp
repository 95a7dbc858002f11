/*
 * Provides the caches shared by the whole process, each a function-local static built on its first
 * use, together with two scope guards. SrwLockGuard holds a shared or exclusive lock until it is
 * released or destroyed, and RecursionGuard keeps a key marked as in progress for its lifetime.
 */
#include "compiler/context/ProcessWideCaches.h"

namespace zolv::compiler {

SrwLockGuard::SrwLockGuard(std::shared_mutex &lock, Mode mode) : lock_(&lock), mode_(mode) {
  if (mode_ == Mode::Shared)
    lock_->lock_shared();
  else
    lock_->lock();
}

SrwLockGuard::~SrwLockGuard() {
  if (mode_ == Mode::Shared)
    releaseShared();
  else
    releaseExclusive();
}

void SrwLockGuard::releaseShared() {
  // Clearing the flag makes a second release do nothing, so the destructor does not unlock again
  // after an early release.
  if (!owned_) return;
  owned_ = false;
  lock_->unlock_shared();
}

void SrwLockGuard::releaseExclusive() {
  if (!owned_) return;
  owned_ = false;
  lock_->unlock();
}

ShardedCache<std::string> &processMethodOwnerCache() {
  static ShardedCache<std::string> cache;
  return cache;
}

ShardedCache<bool> &processAssignabilityCache() {
  static ShardedCache<bool> cache;
  return cache;
}

ShardedCache<MethodResolutionEntry> &processMethodResolutionCache() {
  static ShardedCache<MethodResolutionEntry> cache;
  return cache;
}

ShardedCache<SharedFieldRecord> &processFieldRecordCache() {
  static ShardedCache<SharedFieldRecord> cache;
  return cache;
}

ShardedCache<std::string> &processFieldOwnerCache() {
  static ShardedCache<std::string> cache;
  return cache;
}

namespace {
std::atomic<std::uint64_t> generation{1};
} // namespace

std::uint64_t assignabilityGeneration() { return generation.load(std::memory_order_acquire); }

RecursionGuard::RecursionGuard(std::unordered_set<std::string> &inProgress, std::string key)
    : inProgress_(&inProgress), key_(std::move(key)) {
  inserted_ = inProgress_->insert(key_).second;
}

RecursionGuard::~RecursionGuard() {
  // Only the guard that inserted the key removes it, so a nested guard for the same key leaves the
  // outer mark in place.
  if (inserted_) inProgress_->erase(key_);
}

} // namespace zolv::compiler
