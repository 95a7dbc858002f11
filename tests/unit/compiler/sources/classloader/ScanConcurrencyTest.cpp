// Threads asking the declaration metadata and the fingerprints of the same
// files at once: every thread sees the same answers. Also run under
// ThreadSanitizer (label "tsan").
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "compiler/sources/DeclarationFingerprint.h"
#include "compiler/sources/SourceDeclarationReader.h"
#include "compiler/sources/SourceManager.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

namespace zolv::compiler {
namespace {

constexpr int kThreads = 8;
// More files than threads: in any one round the eight threads ask for eight different files, and
// over 50 rounds each thread passes through all twelve at least four times.
constexpr int kFiles = 12;
constexpr int kRounds = 50;

TEST(ScanConcurrencyTest, MetadataAndFingerprintsAgreeAcrossThreads) {
  testing::ScratchDirectory scratch;
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "Type" + std::to_string(i);
    const std::filesystem::path path = scratch / ("app/" + name + ".zv");
    testing::writeFile(path, "package app\nimport util\npublic class " + name + ":\n    def run(a as Int) as Int:\n" +
                                 "        return a\nclass Helper" + std::to_string(i) + ":\n    pass\n");
    files.push_back(path.string());
  }
  // The answers of one thread alone, before the caches are emptied.
  std::vector<std::string> expectedHashes;
  for (const std::string &file : files) expectedHashes.push_back(computeSourceApiHash(file));
  // Without this the threads would find the entries that the lines above filled, and would not
  // compete to fill them.
  SourceManager::instance().clearCaches();

  std::atomic<int> failures{0};
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing it. The rest is
    // captured by reference, which holds because all threads are joined before these locals end.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        const int i = (t + round) % kFiles;
        const std::string &file = files[i];
        const auto record = SourceManager::instance().declarationMetadata(
            file, [&] { return readSourceDeclarationMetadata(file); });
        // The size checks come before the index into topLevelTypes. The second type is the Helper,
        // which is declared without public and so must be file-private.
        const bool goodRecord = record && record->packageName == "app" && record->imports.size() == 1 &&
                                record->topLevelTypes.size() == 2 && record->topLevelTypes[1].filePrivate == 1;
        if (!goodRecord) failures.fetch_add(1);
        if (computeSourceApiHash(file) != expectedHashes[i]) failures.fetch_add(1);
        // Thread 0 drops an entry every tenth round while others may be using it: rounds 9, 19,
        // 29, 39 and 49 drop files 9, 7, 5, 3 and 1.
        if (round % 10 == 9 && t == 0) SourceManager::instance().invalidateEntry(file);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace zolv::compiler
