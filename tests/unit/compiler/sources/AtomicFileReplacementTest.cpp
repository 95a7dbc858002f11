/*
 * Checks that a finished temporary file takes the place of a target in one step, and that the
 * source caches learn of it. Some tests go through replaceFileAtomically and look at the
 * SourceManager and SourceDirectoryIndex singletons afterwards. Others hand
 * platform::replaceFileUsing a rename function that fails on demand, steered by the file-level
 * counters that a FlakyRename object sets. Such an object must be constructed before each scripted
 * call, because the counters keep their values between calls.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "compiler/sources/AtomicFileReplacement.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceDirectoryIndex.h"
#include "compiler/sources/SourceManager.h"
#include "platform/FileReplace.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::fileText;
using testing::ScratchDirectory;
using testing::writeFile;

// Builds the whole message, so the tests pin the error code, the order of the two paths and the
// quoting together.
std::string expectedFailure(int code, const fs::path &target, const fs::path &temporary) {
  return "rename failed with code " + std::to_string(code) + " while replacing '" + target.native() + "' with '" +
         temporary.native() + "'";
}

// Rename calls that fail the way a busy or shared target would.
int failures = 0;
int failingCode = 0;
int calls = 0;
// Fails the first calls, as many as failures says, with errno set to failingCode, then passes on
// to the real rename. With failures at 2, calls 1 and 2 return -1 and call 3 moves the file.
int renameFailingFirst(const char *from, const char *to) {
  ++calls;
  if (calls <= failures) {
    errno = failingCode;
    return -1;
  }
  return ::rename(from, to);
}

// Holds no state of its own: the constructor writes the globals and nothing restores them, so a
// later object simply overrides an earlier one.
class FlakyRename {
public:
  // Resetting calls lets each scenario in a test count its own attempts from zero.
  FlakyRename(int failing, int code) {
    failures = failing;
    failingCode = code;
    calls = 0;
  }
};

TEST(AtomicFileReplacementTest, ReplacesAnExistingTargetAndTellsTheCaches) {
  ScratchDirectory scratch;
  const fs::path target = scratch / "A.zv";
  const fs::path temporary = platform::makeTemporarySiblingPath(target);
  const fs::path fresh = scratch / "B.zv";
  writeFile(target, "old");
  SourceManager &manager = SourceManager::instance();
  SourceDirectoryIndex &index = SourceDirectoryIndex::instance();
  // Reading the old text and asking the index before the replacement gives both caches something
  // stale to hold; without these two lines the later checks could pass on a first read.
  ASSERT_EQ(manager.readContents(target.native())->text, "old");
  ASSERT_EQ(index.contains(fresh), SourceDirectoryIndex::kAbsent);  // the directory is listed now

  writeFile(temporary, "new");
  // A marker text, to show that success does not write to the error string.
  std::string error = "untouched";
  ASSERT_TRUE(replaceFileAtomically(temporary, target, error, false));
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(fileText(target), "new");
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(manager.readContents(target.native())->text, "new");
  const auto status = manager.statusOf(target);
  EXPECT_TRUE(status.exists && status.isRegularFile && !status.isDirectory);

  // A new file is found through the index without listing the directory again.
  const fs::path second = platform::makeTemporarySiblingPath(fresh);
  writeFile(second, "b");
  ASSERT_TRUE(replaceFileAtomically(second, fresh, error, false));
  EXPECT_EQ(index.contains(fresh), SourceDirectoryIndex::kPresent);

  // Objects skip the directory index.
  const fs::path object = scratch / "C.o";
  const fs::path third = platform::makeTemporarySiblingPath(object);
  writeFile(third, "o");
  ASSERT_TRUE(replaceFileAtomically(third, object, error, true));
  // The file is on disk here, yet the index still answers from its earlier listing, because the
  // last argument was true. The status check on the next line shows that the manager was told all
  // the same.
  EXPECT_EQ(index.contains(object), SourceDirectoryIndex::kAbsent);
  EXPECT_TRUE(manager.statusOf(object).exists);
}

// A missing temporary is not retried: one rename call, and none of the
// back-off (510 ms over all attempts), whatever else runs on the machine.
TEST(AtomicFileReplacementTest, MissingTemporaryFailsAtOnce) {
  ScratchDirectory scratch;
  const fs::path target = scratch / "A.o";
  const fs::path temporary = scratch / ".zolv-missing.tmp";
  std::string error;
  FlakyRename missing(1000, ENOENT);
  EXPECT_FALSE(platform::replaceFileUsing(&renameFailingFirst, temporary, target, error));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(error, expectedFailure(ENOENT, target, temporary));
  // This second half uses the real rename. The 500 ms limit lies just under the full back-off, so
  // a run through all attempts would break it.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(replaceFileAtomically(temporary, target, error, true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(error, expectedFailure(ENOENT, target, temporary));
}

TEST(AtomicFileReplacementTest, FailureLeavesTemporaryAndTargetInPlace) {
  ScratchDirectory scratch;
  const fs::path target = scratch / "A.zv";
  fs::create_directories(target / "inside");  // a non-empty directory cannot be replaced by a file
  const fs::path temporary = platform::makeTemporarySiblingPath(target);
  writeFile(temporary, "new");
  std::string error;
  EXPECT_FALSE(replaceFileAtomically(temporary, target, error, false));
  // EISDIR is what rename reports when a plain file is to replace a directory.
  EXPECT_EQ(error, expectedFailure(EISDIR, target, temporary));
  EXPECT_EQ(fileText(temporary), "new");
  EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST(AtomicFileReplacementTest, BusyTargetsAreRetriedWithBackOff) {
  ScratchDirectory scratch;
  const fs::path target = scratch / "A.o";
  const fs::path temporary = platform::makeTemporarySiblingPath(target);
  std::string error;

  writeFile(temporary, "v1");
  // Two failures, then success: three calls, with waits of at least 2 and 4 ms between them.
  FlakyRename twice(2, EBUSY);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(platform::replaceFileUsing(&renameFailingFirst, temporary, target, error));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 + 4));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(fileText(target), "v1");

  writeFile(temporary, "v2");
  // 1000 is far above the number of attempts, so no call succeeds. The lower bound fits waits that
  // double from 2 ms: 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256 = 510.
  FlakyRename always(1000, EACCES);
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::replaceFileUsing(&renameFailingFirst, temporary, target, error));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(510));
  EXPECT_EQ(calls, platform::kReplaceAttempts);
  EXPECT_EQ(error, expectedFailure(EACCES, target, temporary));
  EXPECT_EQ(fileText(temporary), "v2");
  EXPECT_EQ(fileText(target), "v1");

  FlakyRename other(1000, EPERM);  // not retried
  EXPECT_FALSE(platform::replaceFileUsing(&renameFailingFirst, temporary, target, error));
  EXPECT_EQ(calls, 1);
}

TEST(AtomicFileReplacementTest, MoveAcrossFileSystemsStillReplacesInOneStep) {
  ScratchDirectory scratch;
  const fs::path target = scratch / "A.o";
  const fs::path temporary = scratch / "staging" / "a.tmp";
  writeFile(target, "old");
  writeFile(temporary, "moved");
  // Only the first rename reports a different file system; any later one is real, so the
  // replacement can still end in a rename onto the target.
  FlakyRename crossDevice(1, EXDEV);
  std::string error;
  ASSERT_TRUE(platform::replaceFileUsing(&renameFailingFirst, temporary, target, error)) << error;
  EXPECT_EQ(fileText(target), "moved");
  EXPECT_FALSE(fs::exists(temporary));
  // The iterator does not descend into staging, so a count of 2 proves that no intermediate file
  // was left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 2);  // A.o, staging
}

TEST(AtomicFileReplacementTest, TemporaryNamesAreSiblingsWithACounter) {
  const fs::path first = platform::makeTemporarySiblingPath("/cache/app/x/A.o");
  const fs::path second = platform::makeTemporarySiblingPath("/elsewhere/B.zv");
  const std::string prefix = ".zolv-" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(first.parent_path(), fs::path("/cache/app/x"));
  EXPECT_EQ(second.parent_path(), fs::path("/elsewhere"));
  ASSERT_TRUE(first.filename().native().starts_with(prefix));
  ASSERT_TRUE(first.filename().native().ends_with(".tmp"));
  const auto counterOf = [&prefix](const fs::path &path) {
    const std::string name = path.filename().native();
    // Cuts off the prefix and the four characters of ".tmp". For process 42, ".zolv-42-7.tmp" has
    // 14 characters and a prefix of 9, which leaves 14 - 9 - 4 = 1 digit, "7".
    return std::stoull(name.substr(prefix.size(), name.size() - prefix.size() - 4));
  };
  // The counter is shared by all directories, so nothing may ask for another temporary name
  // between the two calls above.
  EXPECT_EQ(counterOf(second), counterOf(first) + 1);
  EXPECT_EQ(platform::makeTemporarySiblingPath("A.o").parent_path(), fs::path());
}

} // namespace
} // namespace zolv::compiler
