// The archive layer's threads: the read-ahead workers of the ZIP writer, the
// extraction workers of the ZIP reader, and several unpackings at once, into
// destinations of their own or one shared (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include "runtime/lib/archives/Extraction.h"
#include "runtime/lib/archives/ZipReader.h"
#include "runtime/lib/archives/ZipWriter.h"
#include "tests/unit/runtime/lib/archives/ArchiveTestSupport.h"

#include <atomic>
#include <set>
#include <thread>

namespace zolv::runtime::archives {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

TEST(ArchivesConcurrency, ParallelPackingAndUnpackingAgree) {
  ScratchFolder folder("concurrency");
  const fs::path tree = folder / "tree";
  for (int i = 0; i < 120; ++i) {
    std::string content(static_cast<std::size_t>(1000 + i * 37), static_cast<char>('a' + i % 26));
    testing::writeBytes(tree / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i)), content);
  }
  const fs::path stored = folder / "stored.zip";
  makeZipArchive(tree, stored, false);
  ASSERT_EQ(testing::runCommand("cd " + testing::quoted(tree) + " && zip -q -r ../deflated.zip ."), 0);
  // Four unpackings at once, two of each archive, each with its own workers.
  std::vector<std::thread> threads;
  std::vector<std::string> errors(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      const fs::path archive = i % 2 == 0 ? stored : folder / "deflated.zip";
      if (!unpackZipArchiveTo(archive, folder / ("out" + std::to_string(i)), false, kDefaultMaxExtractedBytes,
                              errors[i]))
        errors[i] = "failed: " + errors[i];
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(errors[i], "") << i;
    EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(tree) + " " +
                                  testing::quoted(folder / ("out" + std::to_string(i)))),
              0)
        << i;
  }
  // Every staging folder was moved into place: nothing else beside the outputs.
  std::set<std::string> names;
  for (const auto &item : fs::directory_iterator(folder.path())) names.insert(item.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"deflated.zip", "out0", "out1", "out2", "out3", "stored.zip", "tree"}));
}

// Four unpackings into one new destination at once: one installs its tree,
// which is unzip's; the others find the destination taken, before they start
// or while they extract, and replace nothing.
TEST(ArchivesConcurrency, OnlyOneUnpackingCreatesADestination) {
  ScratchFolder folder("concurrency-create");
  const fs::path tree = folder / "tree";
  for (int i = 0; i < 60; ++i)
    testing::writeBytes(tree / ("d" + std::to_string(i % 5)) / ("f" + std::to_string(i)), std::string(3000, 'a' + i % 26));
  ASSERT_EQ(testing::runCommand("cd " + testing::quoted(tree) + " && zip -q -r ../tree.zip ."), 0);
  const fs::path destination = folder / "site";
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  std::vector<std::string> errors(4);
  std::vector<char> installed(4, 0); // one byte each: threads write their own
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < 4) std::this_thread::yield();
      installed[i] = unpackZipArchiveTo(folder / "tree.zip", destination, false, kDefaultMaxExtractedBytes, errors[i]);
    });
  }
  for (std::thread &thread : threads) thread.join();
  int successes = 0;
  for (int i = 0; i < 4; ++i) {
    if (installed[i]) {
      ++successes;
      continue;
    }
    EXPECT_TRUE(errors[i] == "Destination already exists" || errors[i] == kDestinationAppeared + destination.string())
        << errors[i];
  }
  EXPECT_EQ(successes, 1);
  ASSERT_EQ(testing::runCommand("unzip -q " + testing::quoted(folder / "tree.zip") + " -d " +
                                testing::quoted(folder / "theirs")),
            0);
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(folder / "theirs") + " " + testing::quoted(destination)), 0);
  EXPECT_EQ(testing::namesIn(folder.path()), (std::vector<std::string>{"site", "theirs", "tree", "tree.zip"}));
}

} // namespace
} // namespace zolv::runtime::archives
