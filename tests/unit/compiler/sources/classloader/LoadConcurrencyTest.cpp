// Eight threads, each with roots of its own, load overlapping library classes
// (among them two files whose top-level functions use each other's classes,
// so that their shared parses wait on one another) and user classes with and
// without cached objects. Every thread ends with the declarations one thread
// alone gets, and each library file is parsed once for the process. Also run
// under ThreadSanitizer (label "tsan").
#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "compiler/sources/FileLoading.h"
#include "tests/support/ContextDeclarationDump.h"
#include "tests/support/Watchdog.h"
#include "tests/unit/compiler/sources/classloader/ClassLoaderTestSupport.h"
#include "tests/unit/compiler/sources/classloader/ObjectFixtures.h"

namespace zolv::compiler {
namespace {

using testing::hexText;
using testing::MetaText;

TEST(LoadConcurrencyTest, RootsOnEveryThreadGetTheSameDeclarations) {
  testing::LoaderFixtureTree tree;
  tree.write("home/lib/zolv/Alpha.zv",
             "package zolv\npublic class Alpha:\n    size as Int\n\ndef alphaOf(b as Beta) as Alpha:\n    return Alpha()\n");
  tree.write("home/lib/zolv/Beta.zv",
             "package zolv\npublic class Beta:\n    weight as Int\n\ndef betaOf(a as Alpha) as Beta:\n    return Beta()\n");
  tree.write("home/lib/zolv/Gamma.zv", "package zolv\npublic class Gamma extends Alpha:\n    extra as String\n");
  tree.write("home/lib/zolv/Delta.zv", "package zolv\npublic interface Delta:\n    value() as Int\n");
  tree.write("src/app/Plain.zv", "package app\npublic class Plain implements Delta:\n    value() as Int:\n        return 1\n");
  tree.write("src/app/Cached.zv", "package app\npublic class Cached:\n    fromSource as Int\n");
  tree.configure({"src"});
  ASSERT_TRUE(testing::writeSourceObject(
      tree / "src/app/Cached.zv",
      MetaText()
          .record("PKG", {hexText("app")})
          .record("CLS", {hexText("Cached"), "", "32", "", hexText("Cached")})
          .record("FLD", {hexText("Cached"), hexText("fromObject"), hexText("zolv.Gamma"), "0", "", ""})
          .record("CTR", {hexText("Cached"), "1", "0", ""})
          .text()));

  const std::vector<std::string> names = {"zolv.Alpha", "zolv.Beta", "zolv.Gamma", "zolv.Delta", "app.Plain",
                                          "app.Cached"};
  auto load = [&](std::size_t rotation) {
    auto root = std::make_shared<Context>(nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string &name = names[(i + rotation) % names.size()];
      if (!ClassLoader::ensureClassLoaded(name, root, nullptr)) return "not loaded: " + name;
    }
    return dumpContextDeclarations(*root);
  };

  zolv::testing::Watchdog watchdog("eight threads loading classes", std::chrono::seconds(120));
  const std::uint64_t parsesBefore = sharedDeclarationParseCount();
  std::vector<std::vector<std::string>> dumps(8);
  std::barrier start(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < 3; ++round) {
        dumps[t].push_back(load(static_cast<std::size_t>(t + round)));
        ClassLoader::resetAllThreadCaches();
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  const std::uint64_t parses = sharedDeclarationParseCount() - parsesBefore;

  // One thread, after the others: the same text.
  const std::string expected = load(0);
  EXPECT_NE(expected.find("field fromObject as zolv.Gamma"), std::string::npos) << expected;
  EXPECT_EQ(expected.find("fromSource"), std::string::npos) << expected;
  EXPECT_NE(expected.find("field weight as Int"), std::string::npos) << expected;
  for (int t = 0; t < 8; ++t) {
    for (const std::string &dump : dumps[t]) EXPECT_EQ(dump, expected) << "thread " << t;
  }
  // Alpha, Beta, Gamma, Delta and Application (which the parses of the
  // top-level functions ask for, and which stays out of the roots): each
  // once, and nothing more when the caches are warm.
  EXPECT_EQ(expected.find("Application"), std::string::npos) << expected;
  EXPECT_EQ(parses, 5u);
  EXPECT_EQ(sharedDeclarationParseCount() - parsesBefore, parses);
}

} // namespace
} // namespace zolv::compiler
