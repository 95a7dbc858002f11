#include "driver/CacheCleaner.h"
#include "driver/CacheLocations.h"
#include "driver/Runtime.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using zolv::testing::ArgumentVector;
using zolv::testing::ScopedEnvironment;
using zolv::testing::TempTree;

TEST(SettingsRuntimeTest, OneInstanceForEveryThread) {
  Runtime *seen[4] = {};
  std::vector<std::thread> threads;
  for (Runtime *&slot : seen) threads.emplace_back([&slot] { slot = &Runtime::getInstance(); });
  for (std::thread &thread : threads) thread.join();
  for (Runtime *runtime : seen) EXPECT_EQ(runtime, &Runtime::getInstance());
}

// Every stage reads the Runtime through the settings seam of the floor, which
// the binary's start-up installed (driver/RuntimeSettingsInstall.cpp).
// zolvw's main installs the Runtime itself.
TEST(SettingsRuntimeTest, TheRuntimeIsTheInstalledSettings) {
  Settings *atStartUp = &settings();
  EXPECT_EQ(atStartUp->versionCacheRoot(), Runtime::getInstance().versionCacheRoot());
  EXPECT_EQ(atStartUp->classPathVersion(), Runtime::getInstance().classPathVersion());
  installRuntimeSettings();
  EXPECT_EQ(&settings(), static_cast<Settings *>(&Runtime::getInstance()));
  settingsSeam().install(atStartUp);
}

// The checks below need a process whose Runtime was never initialised and
// whose current directory is chosen by the test: they run in a re-executed
// child process.
class FreshProcessTest : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs the check in a child that starts in the given directory, removes the
// child's own tree and ends the child with 0 when the check held.
[[noreturn]] void runInDirectory(const TempTree &tree, const fs::path &directory, bool (*check)()) {
  const int code = ::chdir(directory.c_str()) != 0 ? 2 : (check() ? 0 : 1);
  std::error_code error;
  fs::remove_all(tree.root(), error);
  std::exit(code);
}

TEST_F(FreshProcessTest, NothingBeforeInitialize) {
  EXPECT_EXIT(
      {
        Runtime &runtime = Runtime::getInstance();
        const bool fresh = runtime.classPathRoots().empty() && runtime.generation() == 1 &&
                           runtime.scriptPath().empty() && runtime.applicationArguments().empty();
        std::exit(fresh ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FreshProcessTest, NoStandardLibraryAnywhere) {
  TempTree tree;
  ScopedEnvironment environment;
  zolv::testing::clearSettingsEnvironment(environment);
  environment.set("ZOLV_CACHE_HOME", (tree / "cache").string());
  const fs::path start = tree.directory("a/b");
  const std::string executable = tree.file("prefix/bin/zolvw").string();
  EXPECT_EXIT(
      {
        runInDirectory(tree, start, [] {
          const ArgumentVector arguments({"/nonexistent/prefix/bin/zolvw"});
          Runtime &runtime = Runtime::getInstance();
          runtime.initialize(arguments.count(), arguments.vector(), nullptr);
          return runtime.standardLibraryRoot().empty() &&
                 runtime.standardLibraryCacheDirectory().ends_with("/lib/14650fb0739d0383") &&
                 !zolv::standardLibraryNeedsRebuild();
        });
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FreshProcessTest, LibraryFoundNearTheCurrentDirectory) {
  TempTree tree;
  ScopedEnvironment environment;
  zolv::testing::clearSettingsEnvironment(environment);
  environment.set("ZOLV_CACHE_HOME", (tree / "cache").string());
  tree.standardLibrary("lib");
  const fs::path start = tree.directory("a/b/c");
  EXPECT_EXIT(
      {
        runInDirectory(tree, start, [] {
          const ArgumentVector arguments({"/nonexistent/prefix/bin/zolvw"});
          Runtime &runtime = Runtime::getInstance();
          runtime.initialize(arguments.count(), arguments.vector(), nullptr);
          const std::string root = runtime.standardLibraryRoot();
          // The cache branch follows the root that was found.
          return root.ends_with("/lib") &&
                 runtime.standardLibraryCacheDirectory().ends_with(standardLibraryRootKey(root));
        });
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FreshProcessTest, LibraryDiscoveredAfterTheBranchWasComputed) {
  TempTree tree;
  ScopedEnvironment environment;
  zolv::testing::clearSettingsEnvironment(environment);
  environment.set("ZOLV_CACHE_HOME", (tree / "cache").string());
  const fs::path start = tree.directory("work");
  const std::string library = tree.standardLibrary("late").string();
  environment.set("SETTINGS_TEST_LIBRARY", library);
  EXPECT_EXIT(
      {
        runInDirectory(tree, start, [] {
          const ArgumentVector arguments({"/nonexistent/prefix/bin/zolvw"});
          Runtime &runtime = Runtime::getInstance();
          runtime.initialize(arguments.count(), arguments.vector(), nullptr);
          const std::string before = runtime.standardLibraryCacheDirectory();
          const std::string late = std::getenv("SETTINGS_TEST_LIBRARY");
          if (!runtime.addClassPathRoot(late)) return false;
          // The root found now names the branch; the empty root's branch is not reused.
          return runtime.standardLibraryRoot() == late && runtime.standardLibraryCacheDirectory() != before &&
                 runtime.standardLibraryCacheDirectory().ends_with(standardLibraryRootKey(late));
        });
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zolv::compiler
