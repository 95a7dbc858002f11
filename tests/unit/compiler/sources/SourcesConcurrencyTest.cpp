// Many threads reading, invalidating and publishing the same files at once.
// Run under ThreadSanitizer (label "tsan") as well as in the normal build.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "compiler/sources/ClasspathIndex.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceDirectoryIndex.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;
using testing::writeFile;

// With more threads than files, some files are shared in every round: threads 0 and 6 always pick
// the same one.
constexpr int kThreads = 8;
constexpr int kFiles = 6;
constexpr int kRounds = 400;

// Every text any thread writes: a version line, then a fixed second line.
std::string versionText(int thread, int round) {
  return "version " + std::to_string(thread) + "." + std::to_string(round) + "\nsecond line\n";
}

bool isWholeVersion(const SourceContents &contents) {
  // Accepts any version but no mixture or fragment of two. Exactly two lines also means that the
  // final newline does not count as starting a third.
  return contents.lines.size() == 2 && contents.lines[0].starts_with("version ") && contents.lines[1] == "second line";
}

// Each thread runs its own copy of body, but the lambdas passed here capture by reference, so the
// copies share the caller's variables. Joining before the return keeps those variables alive for
// as long as a thread uses them.
template <typename Body>
void runThreads(Body body) {
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) threads.emplace_back(body, thread);
  for (std::thread &thread : threads) thread.join();
}

TEST(SourcesConcurrencyTest, ReadersWritersAndInvalidationsAgree) {
  ScratchDirectory scratch;
  std::vector<fs::path> files;
  for (int file = 0; file < kFiles; ++file) {
    files.push_back(scratch / ("pkg/F" + std::to_string(file) + ".zv"));
    writeFile(files.back(), versionText(0, 0));
  }
  std::atomic<int> failures{0};
  const auto check = [&failures](bool good) {
    // Relaxed order is enough: joining the threads makes all increments visible before the total
    // is read.
    if (!good) failures.fetch_add(1, std::memory_order_relaxed);
  };

  runThreads([&](int thread) {
    SourceManager &manager = SourceManager::instance();
    ClasspathIndex &index = ClasspathIndex::instance();
    for (int round = 0; round < kRounds; ++round) {
      const fs::path &file = files[(thread + round) % kFiles];
      // The extra /./ makes the spelling differ from the canonical key, so reads through it must
      // still meet the entries that writers change under file.native().
      const std::string spelled = file.parent_path().native() + "/./" + file.filename().native();

      // Readers: keys, text, status, times, existence, metadata.
      check(manager.canonicalPath(spelled) == file.native());
      const auto contents = manager.readContents(spelled);
      check(contents != nullptr && isWholeVersion(*contents));
      // Finding nothing is fine, as the file may not have been published yet; only a damaged text
      // is a failure.
      if (const auto memory = findInMemorySource(file.native())) check(isWholeVersion(*memory));
      // The files are written before the threads start and no step in the loop removes one, so
      // existence must hold whatever invalidation runs alongside.
      check(manager.status(file.native()).exists);
      std::int64_t time = 0;
      check(manager.lastWriteTime(file.native(), time));
      check(sourceFileExists(file));
      // The record depends only on the file, so the check holds whichever thread's callback
      // supplied it.
      const auto metadata = manager.declarationMetadata(file.native(), [&file] {
        SourceDeclarationMetadata record;
        record.packageName = file.stem().native();
        return record;
      });
      check(metadata != nullptr && metadata->packageName == file.stem().native());

      // Class-path index: one built map, recordings and resolutions on shared keys.
      const auto built = index.getOrBuild("pkg", [&files] {
        ClasspathIndex::Map map;
        for (const fs::path &each : files) map.emplace(each.stem().native(), each.native());
        return map;
      });
      // The names R0 to R7 recorded below under the same key must not show up in the built map, so
      // its size stays 6.
      check(built->size() == kFiles);
      index.recordResolution("pkg", "R" + std::to_string(round % 8), "recorded", false);
      const std::string resolved =
          index.resolve("rel", "K" + std::to_string(round % 16), [round] { return "v" + std::to_string(round % 16); });
      check(resolved == "v" + std::to_string(round % 16));
      const std::string looked = index.lookup("pkg", file.stem().native());
      check(looked.empty() || looked == file.native());

      // Writers and invalidations.
      switch ((thread * 7 + round) % 10) {
      case 0: {
        std::string error;
        check(publishGeneratedSource(file.native(), versionText(thread, round), &error));
        break;
      }
      case 1:
        manager.invalidateEntry(file.native());
        break;
      case 2:
        manager.noteFileWrittenKey(file.native(), true, true, false);
        break;
      case 3:
        manager.invalidatePath(file);
        SourceDirectoryIndex::instance().noteAdded(file);
        break;
      case 4:
        if (thread == 0 && round % 50 == 4) clearSourceCaches();
        if (thread == 1 && round % 60 == 4) index.clear();
        break;
      default:
        break;
      }
    }
  });
  EXPECT_EQ(failures.load(), 0);
  // Removes the texts published above, whose files disappear with the scratch directory.
  for (const fs::path &file : files) removeInMemorySource(file.native());
}

TEST(SourcesConcurrencyTest, OneReadServesEveryThread) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "Shared.zv";
  writeFile(file, versionText(1, 1));
  // Sized in advance, so each thread writes only its own slot and no lock is needed.
  std::vector<std::shared_ptr<const SourceContents>> seen(kThreads);
  std::barrier start(kThreads);
  runThreads([&](int thread) {
    // Releases all threads together, so that they meet the caches emptied by the scratch directory
    // at about the same time.
    start.arrive_and_wait();
    seen[thread] = SourceManager::instance().readContents(file.native());
  });
  // Checked first, because eight null pointers would also be equal to each other. The loop then
  // compares pointers, not text: all threads must hold the same object.
  ASSERT_NE(seen[0], nullptr);
  for (const auto &contents : seen) EXPECT_EQ(contents, seen[0]);
}

TEST(SourcesConcurrencyTest, OneBuildServesEveryThread) {
  ClasspathIndex &index = ClasspathIndex::instance();
  // A map left under this key by an earlier run in the same process would keep the callback from
  // running, and the count would be 0.
  index.clear();
  std::atomic<int> runs{0};
  std::vector<std::shared_ptr<const ClasspathIndex::Map>> seen(kThreads);
  std::barrier start(kThreads);
  runThreads([&](int thread) {
    start.arrive_and_wait();
    seen[thread] = index.getOrBuild("once", [&runs] {
      runs.fetch_add(1);
      // Keeps the build open long enough for the other threads to ask for the same key while it is
      // still running.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return ClasspathIndex::Map{{"a", "b"}};
    });
  });
  EXPECT_EQ(runs.load(), 1);
  for (const auto &map : seen) EXPECT_EQ(map, seen[0]);
}

TEST(SourcesConcurrencyTest, ScopedAndPersistentRegistrationsRace) {
  ScratchDirectory scratch;
  const std::string path = (scratch / "Doc.zv").native();
  std::atomic<int> failures{0};
  runThreads([&](int thread) {
    for (int round = 0; round < kRounds; ++round) {
      // Even threads register inside a raised scope depth and odd threads without one, all on the
      // same path. The depth is lowered only after the lookup, so register and read happen within
      // one scope.
      if (thread % 2 == 0) {
        ++generatedSourceScopeDepth();
        registerScopedInMemorySource(path, versionText(thread, round));
        // An empty result is allowed, since another thread may have removed the entry in between.
        if (const auto contents = findInMemorySource(path); contents && !isWholeVersion(*contents)) ++failures;
        --generatedSourceScopeDepth();
      } else {
        registerInMemorySourceText(path, versionText(thread, round));
        if (const auto contents = findInMemorySource(path); contents && !isWholeVersion(*contents)) ++failures;
      }
      // Every thread removes the entry at rounds 0, 37, 74 and so on, so removals also race with
      // both kinds of registration.
      if (round % 37 == 0) removeInMemorySource(path);
    }
  });
  EXPECT_EQ(failures.load(), 0);
  removeInMemorySource(path);
}

} // namespace
} // namespace zolv::compiler
