// The sharded process-wide caches, their lock guard and the per-thread
// in-progress guard.
#include "compiler/context/ProcessWideCaches.h"

#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace zolv::compiler {
namespace {

TEST(ProcessWideCaches, Fnv1aAndShards) {
  struct Case {
    const char *key;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {"", 0xcbf29ce484222325ULL},
      {"a", 0xaf63dc4c8601ec8cULL},
      {"foobar", 0x85944171f73967e8ULL},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(fnv1a64(c.key), c.hash) << c.key;
    // The shard index is the low six bits of the hash, so it runs from 0 to 63: the hash of "a"
    // ends in 0x8c, and 0x8c & 63 is 12.
    EXPECT_EQ(ShardedCache<bool>::shardOf(c.key), c.hash & 63U) << c.key;
  }
}

TEST(ProcessWideCaches, TheFirstStoredValueStays) {
  ShardedCache<std::string> cache;
  EXPECT_TRUE(cache.store("1\nList<Int>.size", "zolv.collections.List"));
  EXPECT_FALSE(cache.store("1\nList<Int>.size", "other"));
  std::string owner;
  ASSERT_TRUE(cache.lookup("1\nList<Int>.size", owner));
  EXPECT_EQ(owner, "zolv.collections.List");
  EXPECT_FALSE(cache.lookup("1\nList<Int>.missing", owner));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(&processFieldOwnerCache(), &processFieldOwnerCache());
  EXPECT_EQ(assignabilityGeneration(), 1u);
}

TEST(ProcessWideCaches, LockGuardReleasesOnlyWhatItOwns) {
  std::shared_mutex lock;
  {
    SrwLockGuard shared(lock, SrwLockGuard::Mode::Shared);
    EXPECT_FALSE(lock.try_lock());
    shared.releaseShared();
    shared.releaseShared();  // released once only
    EXPECT_TRUE(lock.try_lock());
    // The test took this lock itself, so it gives it back by hand; the guard has already released
    // its share and has nothing left to unlock when the block ends.
    lock.unlock();
  }
  {
    SrwLockGuard exclusive(lock, SrwLockGuard::Mode::Exclusive);
    EXPECT_FALSE(lock.try_lock_shared());
  }
  // Can succeed only if the destructor of the exclusive guard unlocked the mutex.
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

TEST(ProcessWideCaches, RecursionGuardRemovesOnlyItsOwnKey) {
  std::unordered_set<std::string> inProgress;
  {
    RecursionGuard outer(inProgress, "7|Node.next");
    EXPECT_TRUE(outer.inserted());
    {
      RecursionGuard inner(inProgress, "7|Node.next");
      // The key is already present, so this guard inserts nothing and its destructor must leave
      // the entry alone; otherwise the outer guard would lose its mark while still in scope.
      EXPECT_FALSE(inner.inserted());
    }
    EXPECT_EQ(inProgress.count("7|Node.next"), 1u);
  }
  EXPECT_TRUE(inProgress.empty());
}

}  // namespace
}  // namespace zolv::compiler
