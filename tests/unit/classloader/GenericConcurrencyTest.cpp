// Eight threads instantiate overlapping sets of generic classes at once,
// among them classes whose instances need the same supertype instances, so
// that one thread's generation waits for another's. Every thread gets the
// names one thread alone gets, every file is complete and no temporary file
// is left. Also run under ThreadSanitizer (label "tsan").
#include <gtest/gtest.h>

#include <barrier>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Watchdog.h"
#include "tests/unit/classloader/ClassLoaderTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

TEST(GenericConcurrencyTest, ThreadsAgreeOnInstanceNamesAndFiles) {
  testing::LoaderFixtureTree tree;
  tree.write("home/lib/zolv/collections/Array.zv", "package zolv.collections\npublic class Array<T>:\n    pass\n");
  tree.write("home/lib/zolv/collections/Seq.zv", "package zolv.collections\npublic interface Seq<T>:\n    get() as T\n");
  tree.write("home/lib/zolv/collections/Left.zv",
             "package zolv.collections\npublic class Left<T> implements Seq<T>:\n    native get() as T\n");
  tree.write("home/lib/zolv/collections/Right.zv",
             "package zolv.collections\npublic class Right<T> extends Left<T> implements Seq<T>:\n    other as T\n");
  tree.write("home/lib/zolv/collections/Duo.zv",
             "package zolv.collections\npublic class Duo<A, B = zolv.collections.Left<A>>:\n    first as A\n    second as B\n");
  tree.configure({"src"});
  const std::vector<std::string> texts = {
      "zolv.collections.Right<Int>", "zolv.collections.Left<Int>",   "zolv.collections.Seq<Int>",
      "zolv.collections.Duo<Long>",  "zolv.collections.Right<Long>", "zolv.collections.Duo<Int, String>",
      "zolv.collections.Left<Int>[]",
  };
  auto instantiate = [&](std::size_t rotation) {
    std::vector<std::string> names(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::size_t k = (i + rotation) % texts.size();
      try {
        names[k] = ClassLoader::instantiateTypeName(texts[k], nullptr, nullptr);
      } catch (const std::exception &error) {
        names[k] = std::string("failed: ") + error.what();
      }
    }
    return names;
  };

  zolv::testing::Watchdog watchdog("eight threads instantiating generic classes", std::chrono::seconds(120));
  std::vector<std::vector<std::string>> results(8);
  std::barrier start(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      results[t] = instantiate(t);
    });
  }
  for (std::thread &thread : threads) thread.join();

  for (const std::string &name : results[0]) EXPECT_NE(name.find("__T_"), std::string::npos) << name;
  for (std::size_t t = 1; t < results.size(); ++t) EXPECT_EQ(results[t], results[0]) << "thread " << t;
  // One file per instance, each as a single thread writes it again now.
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto &entry : fs::recursive_directory_iterator(tree.libraryCacheDirectory())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name.find("__T_"), std::string::npos) << "left behind: " << name;
    files.emplace_back(entry.path(), fileText(entry.path()));
  }
  EXPECT_GE(files.size(), 6u);
  for (const auto &[path, text] : files) fs::remove(path);
  testing::LoaderFixtureTree::resetLoader();
  EXPECT_EQ(instantiate(0), results[0]);
  for (const auto &[path, text] : files) EXPECT_EQ(fileText(path), text) << path;
}

} // namespace
} // namespace zolv::compiler
