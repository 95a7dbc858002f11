/*
 * Runs the cache cleaner, its work partitioning and the compiler stamp checks against real
 * directories in a temporary tree. The fixture points the cache home into that tree and
 * initialises the process-wide Runtime, from which the cleaner takes its paths, so this has to
 * come before any cleaning. The cleaning tests fill a branch, count its entries while it still
 * exists and compare that number with the printed report. Links and an undeletable file cover what
 * must survive a clean and what must make it fail. The stamp tests write small files and check
 * which contents count as current.
 */
#include "driver/CacheCleaner.h"
#include "compiler/jit/CompilerCacheAbi.h"
#include "driver/Runtime.h"
#include "platform/FileStat.h"
#include "platform/FileSystem.h"
#include "tests/support/TestTree.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zolv {
namespace {

namespace fs = std::filesystem;
using zolv::testing::ArgumentVector;
using zolv::testing::ScopedEnvironment;
using zolv::testing::TempTree;

// Every entry below a path, the path itself included, links not followed.
std::uint64_t countEntries(const fs::path &root) {
  std::uint64_t count = 1;
  // The iterator throws on a missing root, so the count has to be taken before the branch is
  // cleaned.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) ++count;
  return count;
}

// A tree of `directories` directories with `files` files each, some nested.
void fillBranch(const TempTree &tree, const fs::path &branch, int directories, int files) {
  for (int d = 0; d < directories; ++d) {
    // The directories share five parents: with six of them, sub0 and sub5 both lie in d0. Callers
    // that place links in d0 and d1 need at least two directories.
    const fs::path directory = branch / ("d" + std::to_string(d % 5)) / ("sub" + std::to_string(d));
    for (int f = 0; f < files; ++f) tree.file(directory / ("f" + std::to_string(f) + ".o"), "x");
  }
  tree.file(branch / ".zolv-compiler-abi", "275\n");
}

class CacheCleanerTest : public ::testing::Test {
protected:
  void SetUp() override {
    zolv::testing::clearSettingsEnvironment(environment);
    environment.set("ZOLV_CACHE_HOME", (tree / "cache").string());
    const ArgumentVector arguments({(tree / "prefix/bin/zolvw").string()});
    // Runtime is a singleton that still holds the settings of the test before, so it must be
    // initialised again after the environment has changed.
    compiler::Runtime::getInstance().initialize(arguments.count(), arguments.vector(), nullptr);
    version = tree / "cache/0.1.6";
    mirror = tree / "cache/_seed/0.1.6";
  }

  // For runs that are expected to succeed. An exception would leave stdout captured, which is why
  // the failure test does its own capturing.
  std::string clean() {
    ::testing::internal::CaptureStdout();
    cleanCurrentVersionCache();
    return ::testing::internal::GetCapturedStdout();
  }

  TempTree tree;
  ScopedEnvironment environment;
  fs::path version;
  fs::path mirror;
};

TEST_F(CacheCleanerTest, MissingCacheReportsZeroAndNothingForTheMirror) {
  // A missing version branch is still reported, with zero, while a missing mirror gets no line.
  EXPECT_EQ(clean(), "[clean] removed 0 file(s) from " + version.string() + "\n");
}

TEST_F(CacheCleanerTest, BranchAndMirrorAreRemovedWithTheirCounts) {
  // Makes 167 entries: 5 parents, 40 directories, 120 files, the stamp and the branch itself. The
  // mirror below has 3 + 3 + 6 + 1 + 1 = 14.
  fillBranch(tree, version, 40, 3);
  fillBranch(tree, mirror, 3, 2);
  const std::uint64_t versionEntries = countEntries(version);
  const std::uint64_t mirrorEntries = countEntries(mirror);
  EXPECT_EQ(clean(), "[clean] removed " + std::to_string(versionEntries) + " file(s) from " + version.string() +
                         "\n[clean] removed " + std::to_string(mirrorEntries) +
                         " legacy cache mirror file(s) from " + mirror.string() + "\n");
  EXPECT_FALSE(fs::exists(version));
  EXPECT_FALSE(fs::exists(mirror));
  // No hidden sibling is left behind.
  for (const auto &entry : fs::directory_iterator(tree / "cache")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".zolv-clean-")) << entry.path();
  }
}

TEST_F(CacheCleanerTest, LinksInsideTheBranchAreRemovedWithoutTouchingTheirTargets) {
  const fs::path outsideFile = tree.file("precious/data.txt", "keep");
  const fs::path outsideDirectory = tree.directory("precious/dir");
  tree.file("precious/dir/inner.txt", "keep");
  fillBranch(tree, version, 6, 1);
  fs::create_symlink(outsideFile, version / "d0/linkToFile");
  fs::create_symlink(outsideDirectory, version / "d1/linkToDirectory");
  // A link directly in the branch, beside the two one level down, since work may be split at
  // either level.
  fs::create_symlink(outsideDirectory, version / "linkAtTop");
  // Taken after the links are made, each of which counts as one entry: 5 + 6 + 6 files, the stamp,
  // the branch and 3 links give 22.
  const std::uint64_t entries = countEntries(version);

  EXPECT_EQ(clean(), "[clean] removed " + std::to_string(entries) + " file(s) from " + version.string() + "\n");
  EXPECT_FALSE(fs::exists(version));
  EXPECT_TRUE(fs::exists(outsideFile));
  EXPECT_TRUE(fs::exists(outsideDirectory / "inner.txt"));
}

// The real zolvw --clean, with links in the branch that lead out of it.
TEST_F(CacheCleanerTest, ZolvwCleanLeavesLinkTargetsAlone) {
  const fs::path outsideFile = tree.file("precious/data.txt", "keep");
  const fs::path outsideDirectory = tree.directory("precious/dir");
  tree.file("precious/dir/inner.txt", "keep");
  fillBranch(tree, version, 12, 2);
  fs::create_symlink(outsideFile, version / "d0/linkToFile");
  fs::create_symlink(outsideDirectory, version / "d1/linkToDirectory");
  const std::uint64_t entries = countEntries(version);

  // The assignment in front of the command sets the cache home for the child alone. The quotes
  // keep paths with spaces in one piece.
  const std::string command = "ZOLV_CACHE_HOME='" + (tree / "cache").string() + "' '" + zolv::test::buildTreePath("bin/zolvw").string() + "' --clean";
  FILE *pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // pclose gives the wait status, so zero means a normal exit with code 0.
  EXPECT_EQ(::pclose(pipe), 0);

  EXPECT_EQ(output, "[clean] removed " + std::to_string(entries) + " file(s) from " + version.string() + "\n");
  EXPECT_FALSE(fs::exists(version));
  EXPECT_EQ(zolv::testing::readFile(outsideFile), "keep");
  EXPECT_EQ(zolv::testing::readFile(outsideDirectory / "inner.txt"), "keep");
}

TEST_F(CacheCleanerTest, BranchOfFilesOnlyAndBranchThatIsALink) {
  for (int index = 0; index < 5; ++index) tree.file(version / ("f" + std::to_string(index)), "x");
  // Five files and the branch directory make six. With no subdirectory there is nothing to divide
  // among workers.
  EXPECT_EQ(removeCacheBranchesConcurrently(version, currentBranchKind), 6u);
  EXPECT_FALSE(fs::exists(version));

  const fs::path target = tree.directory("target");
  tree.file("target/kept.o");
  // The link takes the place of the version directory itself, so its parent has to exist first.
  fs::create_directories(version.parent_path());
  fs::create_symlink(target, version);
  // The link is the one entry removed; the directory it points to and its file stay.
  EXPECT_EQ(clean(), "[clean] removed 1 file(s) from " + version.string() + "\n");
  EXPECT_TRUE(fs::exists(target / "kept.o"));
}

// Makes a file impossible to delete: immutable for root, a read-only
// directory for everybody else. False when the file system cannot do it.
bool pinFile(const fs::path &file, bool pin) {
  if (platform::effectiveUserId() != 0) {
    // Deleting a file needs write permission on its directory, not on the file, so the parent's
    // mode is changed.
    return ::chmod(file.parent_path().c_str(), pin ? 0500 : 0700) == 0;
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first so that the others survive the change. If reading fails,
  // nothing is written, and the descriptor is closed either way.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = pin ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

TEST_F(CacheCleanerTest, UnremovableBranchFailsAndSkipsTheMirror) {
  fillBranch(tree, version, 6, 2);
  fillBranch(tree, mirror, 1, 1);
  // The file gets a directory of its own, so pinning it leaves the rest of the branch removable.
  const fs::path pinned = tree.file(version / "d0/pinned/file.o", "x");
  if (!pinFile(pinned, true)) GTEST_SKIP() << "cannot make a file undeletable here";

  ::testing::internal::CaptureStdout();
  try {
    cleanCurrentVersionCache();
    // Records the failure without leaving the test, so the capture is still ended and the file
    // unpinned below.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("Failed to clean current cache branch '")) << error.what();
  }
  // Nothing is reported for a clean that did not finish, not even a partial count.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(fs::exists(mirror));

  // Unpin wherever the branch was moved to, so that the tree can be removed.
  for (const auto &entry : fs::recursive_directory_iterator(tree / "cache")) {
    if (entry.path().filename() == "file.o" && entry.path().parent_path().filename() == "pinned") {
      pinFile(entry.path(), false);
    }
  }
}

TEST(CacheCleanerPartitionTest, BreadthFirstWorkList) {
  TempTree tree;
  for (const char *leaf : {"a/a1", "a/a2", "b/b1", "b/b2", "c/c1/c11"}) tree.directory(leaf);
  tree.file("a/file.o");
  // A link to a directory must not become a work item, or the contents of "a" would be reached
  // twice.
  fs::create_symlink(tree / "a", tree / "linked");

  const auto sorted = [](std::vector<fs::path> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  const fs::path root = tree.root();
  struct Case {
    std::size_t target;
    std::vector<fs::path> expected;
  };
  // The list is opened level by level until it has at least the wanted number of paths or no
  // directory can be opened further. For 4, the first level gives 3, which is too few, and the
  // second gives 5. For 100, a directory without subdirectories stays in the list while c/c1 is
  // opened down to c11. Files such as a/file.o are not listed.
  const Case cases[] = {
      {1, {root}},
      {2, {root / "a", root / "b", root / "c"}},
      {4, {root / "a/a1", root / "a/a2", root / "b/b1", root / "b/b2", root / "c/c1"}},
      {100, {root / "a/a1", root / "a/a2", root / "b/b1", root / "b/b2", root / "c/c1/c11"}},
  };
  // Directory iteration has no fixed order, so both sides are sorted.
  for (const Case &c : cases) EXPECT_EQ(sorted(partitionCacheTree(root, c.target)), sorted(c.expected)) << c.target;
  EXPECT_EQ(partitionCacheTree(tree / "missing", 8), std::vector<fs::path>{tree / "missing"});
}

TEST(CacheCleanerPartitionTest, TemporaryCleanPathIsAHiddenSibling) {
  const fs::path moved = temporaryCleanPath("/c/0.1.6");
  // Staying in the same directory lets the branch be moved by a plain rename.
  EXPECT_EQ(moved.parent_path(), fs::path("/c"));
  const std::string name = moved.filename().string();
  ASSERT_TRUE(name.starts_with(".zolv-clean-0.1.6-"));
  const std::string digits = name.substr(std::string(".zolv-clean-0.1.6-").size());
  EXPECT_FALSE(digits.empty());
  EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// The announcement reads the stamp as the pipeline does: the number on the
// first line, so a first line without one is announced and rebuilt alike.
TEST_F(CacheCleanerTest, DriverStampCheckReadsTheFirstLineAsThePipelineDoes) {
  struct Case {
    std::optional<std::string> content;
    bool stale;
  };
  // The number may follow blanks and be followed by other text, as in "275abc", but must stand on
  // the first line, so "\n275" is stale. A number too large for an integer is stale as well, not
  // an error.
  const Case cases[] = {
      {std::nullopt, true}, {"275\n", false}, {"275\r\n", false}, {"275abc", false}, {" \n275", true},
      {"", true},           {"abc", true},    {"276\n", true},    {"-275", true},    {"99999999999999999999", true},
      {" 275\n", false},   {"\n275", true},
  };
  for (const Case &c : cases) {
    // Removes the stamp of the round before, so that the case without content really has no file.
    // Removing a file that does not exist is no error.
    fs::remove(version / ".zolv-compiler-abi");
    if (c.content) tree.file(version / ".zolv-compiler-abi", *c.content);
    EXPECT_EQ(isCompilerAbiStampStale(), c.stale) << c.content.value_or("<missing>");
  }
}

TEST_F(CacheCleanerTest, RebuildIsAnnouncedOnlyWithALibrary) {
  tree.standardLibrary("inst/lib");
  environment.set("ZOLV_HOME", (tree / "inst").string());
  const ArgumentVector arguments({(tree / "prefix/bin/zolvw").string()});
  // SetUp initialised Runtime before the library existed, so it has to read the environment again.
  compiler::Runtime::getInstance().initialize(arguments.count(), arguments.vector(), nullptr);
  EXPECT_TRUE(standardLibraryNeedsRebuild());
  tree.file(version / ".zolv-compiler-abi", "275\n");
  EXPECT_FALSE(standardLibraryNeedsRebuild());
}

TEST_F(CacheCleanerTest, CompilerStampReadsTheFirstLine) {
  // The stamps written in these tests repeat this number, so a new compiler version has to be
  // entered there too.
  EXPECT_EQ(compiler::compilerAbiVersion(), 275);
  EXPECT_EQ(compiler::compilerAbiStampPath(), version / ".zolv-compiler-abi");
  struct Case {
    std::string content;
    bool current;
  };
  const Case cases[] = {
      {"275\n", true}, {"275\r\n", true}, {" 275", true}, {"275 and more", true}, {"+275\n", true},
      {"\n275\n", false}, {"276\n", false}, {"abc", false}, {"", false},
  };
  for (const Case &c : cases) {
    // Every round overwrites the same file.
    const fs::path stamp = tree.file("stamp", c.content);
    EXPECT_EQ(compiler::compilerAbiStampIsCurrent(stamp), c.current) << c.content;
  }
  EXPECT_FALSE(compiler::compilerAbiStampIsCurrent(tree / "missing"));
}

TEST_F(CacheCleanerTest, StampStateFollowsTheFile) {
  const compiler::CompilerAbiStampState missing = compiler::readCompilerAbiStampState();
  EXPECT_FALSE(missing.exists);
  // The smallest value marks the missing file, so that every real file time is later.
  EXPECT_EQ(missing.lastWriteTime, INT64_MIN);

  const std::int64_t before = platform::currentFileTime();
  tree.file(version / ".zolv-compiler-abi", "275\n");
  const compiler::CompilerAbiStampState written = compiler::readCompilerAbiStampState();
  EXPECT_TRUE(written.exists);
  // "Now" and file times come from one clock: a fresh file is not older than now.
  EXPECT_GE(written.lastWriteTime + 100'000, before);
  // Both bounds allow some slack, because file times may be coarser than the clock they are
  // compared with.
  EXPECT_LE(written.lastWriteTime, platform::currentFileTime() + 100'000);
  EXPECT_NE(written, missing);
}

} // namespace
} // namespace zolv
