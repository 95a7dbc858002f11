// The process-wide type-query caches: five tables shared by every thread and
// every Context, each split into 64 shards with a reader-writer lock of their
// own. Only answers about standard-library generic classes enter them (the
// member queries decide what may be stored), so every entry is valid for the
// whole process; entries are only added, never changed or removed.
//
// Also the per-query in-progress guard (RecursionGuard) of the recursive
// member queries.
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/base/Hashing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zolv::compiler {

// Hashes keys with the same FNV-1a that picks their shard.
struct Fnv1aHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept { return static_cast<std::size_t>(fnv1a64(key)); }
};

// Holds a reader-writer lock shared or exclusive; releases it only when owned.
class SrwLockGuard {
public:
  enum class Mode { Shared, Exclusive };
  SrwLockGuard(std::shared_mutex &lock, Mode mode);
  SrwLockGuard(const SrwLockGuard &) = delete;
  SrwLockGuard &operator=(const SrwLockGuard &) = delete;
  ~SrwLockGuard();

  void releaseShared();
  void releaseExclusive();

private:
  std::shared_mutex *lock_;
  Mode mode_;
  bool owned_ = true;
};

// A table of 64 shards; a key's shard is the low six bits of its FNV-1a hash.
// Any thread may look up and store at any time.
template <class Value>
class ShardedCache {
public:
  static constexpr std::size_t ShardCount = 64;

  static std::size_t shardOf(std::string_view key) { return static_cast<std::size_t>(fnv1a64(key) & 63U); }

  // Copies the value out under the shard's shared lock.
  bool lookup(std::string_view key, Value &value) const {
    const Shard &shard = shards_[shardOf(key)];
    SrwLockGuard guard(shard.lock, SrwLockGuard::Mode::Shared);
    auto found = shard.entries.find(key);
    if (found == shard.entries.end()) return false;
    value = found->second;
    return true;
  }

  // Inserts under the shard's exclusive lock; the first value stored under a
  // key stays. True when this call inserted.
  bool store(std::string_view key, const Value &value) {
    Shard &shard = shards_[shardOf(key)];
    SrwLockGuard guard(shard.lock, SrwLockGuard::Mode::Exclusive);
    return shard.entries.try_emplace(std::string(key), value).second;
  }

  std::size_t size() const {
    std::size_t total = 0;
    for (const Shard &shard : shards_) {
      SrwLockGuard guard(shard.lock, SrwLockGuard::Mode::Shared);
      total += shard.entries.size();
    }
    return total;
  }

private:
  struct Shard {
    mutable std::shared_mutex lock;
    std::unordered_map<std::string, Value, Fnv1aHash, std::equal_to<>> entries;
  };
  std::array<Shard, ShardCount> shards_;
};

// Value of the process-wide field-record cache.
struct SharedFieldRecord {
  std::string owner;
  FieldInfo field;
};

// The five caches, created on first use and kept until exit.
ShardedCache<std::string> &processMethodOwnerCache();
ShardedCache<bool> &processAssignabilityCache();
ShardedCache<MethodResolutionEntry> &processMethodResolutionCache();
ShardedCache<SharedFieldRecord> &processFieldRecordCache();
ShardedCache<std::string> &processFieldOwnerCache();

// Begins every key of the caches; nothing advances it, so entries stay valid
// for the life of the process. Read with acquire ordering.
std::uint64_t assignabilityGeneration();

// Marks a query key as in progress in a per-thread set for the guard's
// lifetime; the key is removed only by the guard that inserted it.
class RecursionGuard {
public:
  RecursionGuard(std::unordered_set<std::string> &inProgress, std::string key);
  RecursionGuard(const RecursionGuard &) = delete;
  RecursionGuard &operator=(const RecursionGuard &) = delete;
  ~RecursionGuard();

  // False when the key was already in progress.
  bool inserted() const { return inserted_; }

private:
  std::unordered_set<std::string> *inProgress_;
  std::string key_;
  bool inserted_;
};

} // namespace zolv::compiler
