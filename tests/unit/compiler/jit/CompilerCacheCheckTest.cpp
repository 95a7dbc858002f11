// The compiler cache's ABI stamp: which stamps are current, what a rebuild
// leaves, and a second process holding the cache home's lock.
#include "compiler/jit/CompilerCacheAbi.h"
#include "compiler/jit/CompilerCacheCheck.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "driver/Runtime.h"
#include "tests/unit/compiler/jit/JitTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;

class CompilerCacheCheck : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("ZOLV_CACHE_HOME", home_.path().c_str(), 1);
    const char *argv[] = {"zolvw"};
    Runtime::getInstance().initialize(1, argv, nullptr);
    root_ = Runtime::getInstance().versionCacheRoot();
    resetCompilerCacheAbiCheck();
  }
  void TearDown() override {
    resetCompilerCacheAbiCheck();
    ::unsetenv("ZOLV_CACHE_HOME");
  }
  jit_test::ScratchDirectory home_{"cache-home"};
  fs::path root_;
};

TEST_F(CompilerCacheCheck, StaleStampsRebuildTheBranch) {
  struct Case {
    const char *name;
    std::optional<std::string> stamp; // none: no stamp file
    bool current;
  };
  const Case cases[] = {
      {"LF", "275\n", true},       {"CR LF", "275\r\n", true}, {"leading blank", " 275\n", true},
      {"trailing text", "275 abi\n", true},                    {"no line end", "275", true},
      {"empty first line", "\n209\n", false},                  {"other number", "276\n", false},
      {"empty", "", false},        {"no stamp", std::nullopt, false},
      {"not a number", "abc\n", false},
  };
  for (const Case &c : cases) {
    resetCompilerCacheAbiCheck();
    fs::remove_all(root_);
    fs::create_directories(root_ / "app");
    jit_test::writeFile(root_ / "app" / "unit.o", "object");
    if (c.stamp) jit_test::writeFile(compilerAbiStampPath(), *c.stamp);
    ensureCompilerCacheAbi();
    EXPECT_EQ(fs::exists(root_ / "app" / "unit.o"), c.current) << c.name;
    EXPECT_TRUE(compilerAbiStampIsCurrent(compilerAbiStampPath())) << c.name;
    if (!c.current) {
      EXPECT_EQ(jit_test::readFile(compilerAbiStampPath()), "275\n") << c.name;
    }
    // Nothing is left beside the branch.
    for (const auto &entry : fs::directory_iterator(root_.parent_path())) {
      EXPECT_EQ(entry.path().filename().string().find(".abi-old."), std::string::npos) << c.name;
    }
  }
  // Once confirmed, the process does not look again.
  jit_test::writeFile(compilerAbiStampPath(), "1\n");
  jit_test::writeFile(root_ / "kept.o", "x");
  ensureCompilerCacheAbi();
  EXPECT_TRUE(fs::exists(root_ / "kept.o"));
}

// A second process that finds the same stale stamp waits for the first and
// keeps the branch the first one rebuilt.
TEST_F(CompilerCacheCheck, WaitsForAnotherProcessHoldingTheLock) {
  fs::create_directories(root_);
  jit_test::writeFile(compilerAbiStampPath(), "1\n");
  const fs::path ready = home_ / "ready";
  const std::string holder = "flock " + compilerAbiLockPath().string() + " sh -c 'touch " + ready.string() +
                             "; sleep 1; mkdir -p " + (root_ / "app").string() + "; echo new > " +
                             (root_ / "app" / "fresh.o").string() + "; printf \"275\\n\" > " +
                             compilerAbiStampPath().string() + "' &";
  ASSERT_EQ(std::system(holder.c_str()), 0);
  for (int i = 0; i < 500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(ready));
  ensureCompilerCacheAbi();
  // The holder slept a second after it touched the file: a check that waited
  // for it ends at least that long after the file's write time (measured
  // from the file, so a test thread slowed by a loaded machine cannot start
  // the clock late; the margin is the file clock's coarse tick).
  EXPECT_GE(fs::file_time_type::clock::now() - fs::last_write_time(ready), std::chrono::milliseconds(900));
  EXPECT_TRUE(fs::exists(root_ / "app" / "fresh.o"));
}

// A run list that saw the stamp rewritten forgets the generated sources
// published under the branch, and keeps texts that editors and snippets
// registered there.
TEST_F(CompilerCacheCheck, InvalidatingTheStateKeepsUnpublishedTexts) {
  ensureCompilerCacheAbi();
  const std::string published = (root_ / "app/generics/List__T_Int.zv").string();
  const std::string editor = (root_ / "app/open.zv").string();
  const std::string outside = (home_.path() / "elsewhere/Gen__T_X.zv").string();
  registerInMemorySource(published, "class List__T_Int\n", true, false);
  registerInMemorySource(editor, "class Open\n", false, false);
  registerInMemorySource(outside, "class Gen__T_X\n", true, false);
  invalidateCompilerCacheState();
  EXPECT_EQ(findInMemorySource(published), nullptr);
  EXPECT_NE(findInMemorySource(editor), nullptr);
  EXPECT_NE(findInMemorySource(outside), nullptr);
  for (const std::string &path : {editor, outside}) removeInMemorySource(path);
}

} // namespace
} // namespace zolv::compiler
