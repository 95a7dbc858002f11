// Eight threads instantiate overlapping sets of generic classes at once,
// among them classes whose instances need the same supertype instances, so
// that one thread's generation waits for another's. Every thread gets the
// names one thread alone gets, every file is complete and no temporary file
// is left. Also run under ThreadSanitizer (label "tsan").
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <tuple>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Watchdog.h"
#include "tests/unit/compiler/sources/classloader/ClassLoaderTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Generic classes whose instances need each other's instances as supertypes
// (Right extends Left implements Seq) or as defaults (Duo's B names Left<A>).
void writeConcurrencyLibrary(const testing::LoaderFixtureTree &tree) {
  tree.write("home/lib/zolv/collections/Array.zv", "package zolv.collections\npublic class Array<T>:\n    pass\n");
  tree.write("home/lib/zolv/collections/Seq.zv", "package zolv.collections\npublic interface Seq<T>:\n    get() as T\n");
  tree.write("home/lib/zolv/collections/Left.zv",
             "package zolv.collections\npublic class Left<T> implements Seq<T>:\n    native get() as T\n");
  tree.write("home/lib/zolv/collections/Right.zv",
             "package zolv.collections\npublic class Right<T> extends Left<T> implements Seq<T>:\n    other as T\n");
  tree.write("home/lib/zolv/collections/Duo.zv",
             "package zolv.collections\npublic class Duo<A, B = zolv.collections.Left<A>>:\n    first as A\n    second as B\n");
}

const std::vector<std::string> &concurrencyTypeTexts() {
  static const std::vector<std::string> texts = {
      "zolv.collections.Right<Int>", "zolv.collections.Left<Int>",   "zolv.collections.Seq<Int>",
      "zolv.collections.Duo<Long>",  "zolv.collections.Right<Long>", "zolv.collections.Duo<Int, String>",
      "zolv.collections.Left<Int>[]",
  };
  return texts;
}

TEST(GenericConcurrencyTest, ThreadsAgreeOnInstanceNamesAndFiles) {
  testing::LoaderFixtureTree tree;
  writeConcurrencyLibrary(tree);
  tree.configure({"src"});
  const std::vector<std::string> &texts = concurrencyTypeTexts();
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

// ---- Two processes over one cache ----------------------------------------------------------

// The cache's files: path -> {inode, write time, size}.
std::map<std::string, std::tuple<std::uintmax_t, std::int64_t, std::uintmax_t>> cacheSnapshot(const fs::path &cache) {
  std::map<std::string, std::tuple<std::uintmax_t, std::int64_t, std::uintmax_t>> files;
  for (const auto &entry : fs::recursive_directory_iterator(cache)) {
    if (!entry.is_regular_file()) continue;
    struct stat status {};
    ::stat(entry.path().c_str(), &status);
    files[entry.path().string()] = {status.st_ino, status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec,
                                    static_cast<std::uintmax_t>(status.st_size)};
  }
  return files;
}

// The helper process: waits for the start file, then instantiates the set
// in the tree named by ZOLV_TEST_SHARED_TREE and prints the names.
TEST(GenericTwoProcessTest, DISABLED_InstantiateInSharedTree) {
  const char *shared = std::getenv("ZOLV_TEST_SHARED_TREE");
  if (shared == nullptr) GTEST_SKIP() << "run by GenericTwoProcessTest.NamesAndFilesAgree";
  const fs::path tree(shared);
  testing::LoaderFixtureTree::configureAt(tree, {"src"});
  for (int i = 0; i < 10'000 && !fs::exists(tree / "start"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (const std::string &text : concurrencyTypeTexts()) {
    std::printf("instance %s\n", ClassLoader::instantiateTypeName(text, nullptr, nullptr).c_str());
  }
}

// Starts the helper process over the tree; its output is read by finishHelper.
FILE *startHelper(const fs::path &tree) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // The helper runs one test whole, whatever shard of the binary this process is.
  const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_SHARD_STATUS_FILE "
                              "ZOLV_TEST_SHARED_TREE='" + tree.string() + "' '" + self +
                              "' --gtest_also_run_disabled_tests"
                              " --gtest_filter=GenericTwoProcessTest.DISABLED_InstantiateInSharedTree 2>&1";
  return ::popen(command.c_str(), "r");
}

// The names the helper printed; empty when it failed.
std::vector<std::string> finishHelper(FILE *helper) {
  std::vector<std::string> names;
  std::string output;
  char line[4096];
  while (std::fgets(line, sizeof line, helper) != nullptr) {
    output += line;
    std::string_view text(line);
    if (!text.starts_with("instance ")) continue;
    text.remove_prefix(9);
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    names.emplace_back(text);
  }
  if (::pclose(helper) != 0) {
    ADD_FAILURE() << "helper process failed:\n" << output;
    return {};
  }
  return names;
}

TEST(GenericTwoProcessTest, NamesAndFilesAgree) {
  testing::LoaderFixtureTree tree;
  writeConcurrencyLibrary(tree);
  zolv::testing::Watchdog watchdog("two processes instantiating generic classes", std::chrono::seconds(120));
  // Two processes over one empty cache, started together.
  FILE *first = startHelper(tree.path());
  FILE *second = startHelper(tree.path());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  testing::writeFile(tree / "start", "");
  const std::vector<std::string> names = finishHelper(first);
  EXPECT_EQ(finishHelper(second), names);
  ASSERT_EQ(names.size(), concurrencyTypeTexts().size());
  for (const std::string &name : names) EXPECT_NE(name.find("__T_"), std::string::npos) << name;
  // Complete files and nothing else.
  const fs::path cache = tree / "cache";
  std::map<std::string, std::string> texts;
  for (const auto &[path, facts] : cacheSnapshot(cache)) {
    const fs::path file(path);
    if (file.extension() != ".zv" || file.filename().string().find("__T_") == std::string::npos) {
      ADD_FAILURE() << "left behind: " << path;
      continue;
    }
    texts[path] = fileText(file);
    EXPECT_NE(texts[path].find("# @zolv-generic-version 72\n"), std::string::npos) << path;
  }
  EXPECT_GE(texts.size(), 6u);
  // A third process finds every file current and writes nothing.
  const auto before = cacheSnapshot(cache);
  EXPECT_EQ(finishHelper(startHelper(tree.path())), names);
  EXPECT_EQ(cacheSnapshot(cache), before);
  // Each file is what one process alone writes.
  tree.configure({"src"});
  for (const auto &[path, text] : texts) fs::remove(path);
  for (const std::string &text : concurrencyTypeTexts()) ClassLoader::instantiateTypeName(text, nullptr, nullptr);
  for (const auto &[path, text] : texts) EXPECT_EQ(fileText(path), text) << path;
}

} // namespace
} // namespace zolv::compiler
