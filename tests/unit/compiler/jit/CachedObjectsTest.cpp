// Cached object locations: containment in the cache root (byte for byte, no
// case folding), the unit compile lock, and which files dropping an object
// that did not link may remove.
#include "compiler/jit/CachedObjects.h"

#include "compiler/base/Settings.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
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
  // The root itself counts as inside, but not with a separator after it. "/cache/0.1.60/a.o"
  // starts with the whole text of "/cache/0.1.6", so a bare prefix comparison would accept it; the
  // match has to end at a separator. An empty path or root matches nothing.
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
  // An empty key yields a lock that owns nothing, so callers have to check owns_lock().
  EXPECT_FALSE(lockUnitCompilation("").owns_lock());
  std::atomic<bool> otherUnitLocked{false}, sameUnitLocked{false};
  std::thread other([&] {
    // The temporary lock is released at the end of the statement, so this thread holds nothing
    // when it goes on to wait for the contested unit.
    otherUnitLocked = lockUnitCompilation("/srv/other.zv").owns_lock();
    sameUnitLocked = lockUnitCompilation("/srv/unit.zv").owns_lock();
  });
  while (!otherUnitLocked.load()) std::this_thread::yield();
  // The first flag shows only that the thread got past the other unit. The pause gives it time to
  // try for the held one, so a lock that let it through would show in the next check.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sameUnitLocked.load()) << "another thread waits for the unit";
  // Both holds have to go before the join: the other thread cannot finish while this one still
  // owns the unit.
  again.unlock();
  first.unlock();
  other.join();
  EXPECT_TRUE(sameUnitLocked.load());
}

namespace fs = std::filesystem;

class DroppingCachedObjects : public pipeline_test::PipelineTree {};

TEST_F(DroppingCachedObjects, OnlyARegularFileInsideTheCacheIsRemoved) {
  const fs::path unitObject = objectPathForSourcePath(app / "unit.zv");
  ASSERT_TRUE(isObjectPathInsideCache(unitObject)) << unitObject;
  const fs::path cacheFolder = unitObject.parent_path();
  const fs::path outside = tree.file("app/outside.o", "object bytes");
  const fs::path versionRoot = settings().versionCacheRoot();
  // The case with ".." relies on this depth: two levels up from the version root, "app/outside.o"
  // names the file that really exists, so its refusal is not just a missing file.
  ASSERT_EQ(fs::weakly_canonical(versionRoot / ".." / ".."), fs::weakly_canonical(tree.root()));
  struct Case {
    const char *name;
    fs::path path;
    std::function<void(const fs::path &)> make;
    bool removed;
  };
  const auto regular = [](const fs::path &path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "object bytes";
  };
  const Case cases[] = {
      {"the unit's object", unitObject, regular, true},
      {"a file outside the cache", outside, {}, false},
      {"a path leaving the cache through ..", versionRoot / ".." / ".." / "app" / "outside.o", {}, false},
      {"a link inside the cache to a file outside", cacheFolder / "linked.o",
       [&](const fs::path &path) {
         fs::create_directories(path.parent_path());
         fs::create_symlink(outside, path);
       },
       false},
      {"a folder inside the cache", cacheFolder / "folder.o",
       [](const fs::path &path) { fs::create_directories(path); }, false},
      {"nothing there", cacheFolder / "missing.o", {}, false},
      {"no path", fs::path(), {}, false},
  };
  for (const Case &c : cases) {
    if (c.make) c.make(c.path);
    // symlink_status looks at the link itself, not its target.
    const bool existed = !c.path.empty() && fs::exists(fs::symlink_status(c.path));
    EXPECT_EQ(dropCachedObject(c.path.string()), c.removed) << c.name;
    if (!c.path.empty()) EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), existed && !c.removed) << c.name;
  }
  // A drop that followed the link would leave it dangling yet still present, which the loop's
  // check accepts; only this line would notice.
  EXPECT_TRUE(fs::is_regular_file(outside));
}

} // namespace
} // namespace zolv::compiler
