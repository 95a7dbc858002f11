// Cached object locations: containment in the cache root (byte for byte, no
// case folding) and the unit compile lock.
#include "compiler/jit/CachedObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zolv::compiler {
namespace {

TEST(CachedObjects, PathsAreWithinTheirRootByteForByte) {
  struct Case {
    const char *path;
    const char *root;
    bool within;
  };
  const Case cases[] = {
      {"/cache/0.1.6/app/a.o", "/cache/0.1.6", true},
      {"/cache/0.1.6/app/a.o", "/cache/0.1.6/", true},
      {"/cache/0.1.6", "/cache/0.1.6", true},
      {"/cache/0.1.6/", "/cache/0.1.6", false},
      {"/cache/0.1.60/a.o", "/cache/0.1.6", false},
      {"/Cache/0.1.6/a.o", "/cache/0.1.6", false},
      {"\\cache\\0.1.6\\a.o", "/cache/0.1.6", false},
      {"", "/cache", false},
      {"/cache/a.o", "", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isPathWithinRoot(c.path, c.root), c.within) << c.path << " in " << c.root;
}

TEST(CachedObjects, UnitCompileLockIsPerKeyAndReentrant) {
  auto first = lockUnitCompilation("/srv/unit.zv");
  ASSERT_TRUE(first.owns_lock());
  // The same thread may take it again (a nested compilation of the unit).
  auto again = lockUnitCompilation("/srv/./unit.zv");
  EXPECT_TRUE(again.owns_lock());
  EXPECT_FALSE(lockUnitCompilation("").owns_lock());
  std::atomic<bool> otherUnitLocked{false}, sameUnitLocked{false};
  std::thread other([&] {
    otherUnitLocked = lockUnitCompilation("/srv/other.zv").owns_lock();
    sameUnitLocked = lockUnitCompilation("/srv/unit.zv").owns_lock();
  });
  while (!otherUnitLocked.load()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sameUnitLocked.load()) << "another thread waits for the unit";
  again.unlock();
  first.unlock();
  other.join();
  EXPECT_TRUE(sameUnitLocked.load());
}

} // namespace
} // namespace zolv::compiler
