/*
 * Checks the shared index that tells whether a name exists in a directory by consulting a recorded
 * listing instead of the disk. A lookup splits the path into directory and name, lists the
 * directory if there is no record yet, and lets reported additions and removals override that
 * listing. Missing directories are recorded too and answer for the paths below them. The tests
 * share one instance, so each works below its own scratch directory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "compiler/sources/SourceDirectoryIndex.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;
using testing::writeFile;

// Undetermined is an answer of its own, given for paths without a usable directory and name and
// for directories that cannot be listed. A caller must not take it for absent.
constexpr int kAbsent = SourceDirectoryIndex::kAbsent;
constexpr int kPresent = SourceDirectoryIndex::kPresent;
constexpr int kUndetermined = SourceDirectoryIndex::kUndetermined;

TEST(SourceDirectoryIndexTest, AnswersFromOneListing) {
  ScratchDirectory scratch;
  writeFile(scratch / "Foo.zv", "");
  fs::create_directories(scratch / "pkg");
  SourceDirectoryIndex &index = SourceDirectoryIndex::instance();

  struct Case {
    fs::path path;
    int expected;
  };
  // The directory "sub" does not exist, yet the path through "sub/.." is found, so ".." is
  // resolved in the text of the path and not on disk.
  const Case cases[] = {
      {scratch / "Foo.zv", kPresent},
      {scratch / "foo.zv", kAbsent},  // names compare byte for byte
      {scratch / "pkg", kPresent},    // directories are names too
      {scratch / "Bar.zv", kAbsent},
      {scratch.path() / "sub" / ".." / "Foo.zv", kPresent},
      {fs::path(scratch.path().native() + "/"), kUndetermined},  // no final element
      {fs::path("Foo.zv"), kUndetermined},                       // no parent directory
      {fs::path(), kUndetermined},
  };
  for (const Case &c : cases) EXPECT_EQ(index.contains(c.path), c.expected) << c.path;

  // Changes by others are not seen until the index is cleared.
  writeFile(scratch / "Late.zv", "");
  EXPECT_EQ(index.contains(scratch / "Late.zv"), kAbsent);
  index.clear();
  EXPECT_EQ(index.contains(scratch / "Late.zv"), kPresent);
}

TEST(SourceDirectoryIndexTest, ReportsWinOverTheListing) {
  ScratchDirectory scratch;
  writeFile(scratch / "A.zv", "");
  SourceDirectoryIndex &index = SourceDirectoryIndex::instance();
  const fs::path file = scratch / "A.zv";
  const fs::path fresh = scratch / "B.zv";
  ASSERT_EQ(index.contains(file), kPresent);

  // The file stays on disk throughout, so the absent answer can come only from the report.
  index.noteRemoved(file);
  EXPECT_EQ(index.contains(file), kAbsent);
  index.noteAdded(file);
  EXPECT_EQ(index.contains(file), kPresent);
  index.noteRemoved(file);
  index.invalidate(file);
  EXPECT_EQ(index.contains(file), kPresent);  // the listing answers again

  // B.zv is never written. It is present only through the report, and invalidating the report
  // brings back the listing's answer.
  index.noteAdded(fresh);
  EXPECT_EQ(index.contains(fresh), kPresent);
  index.invalidate(fresh);
  EXPECT_EQ(index.contains(fresh), kAbsent);
}

TEST(SourceDirectoryIndexTest, MissingDirectoriesAnswerAbsentBelowThem) {
  ScratchDirectory scratch;
  SourceDirectoryIndex &index = SourceDirectoryIndex::instance();
  const fs::path missing = scratch / "missing";
  EXPECT_EQ(index.contains(missing / "a.zv"), kAbsent);
  EXPECT_TRUE(index.isMissingDirectory((missing).native()));
  // A recorded missing directory also covers deeper paths that were never asked for.
  EXPECT_TRUE(index.isMissingDirectory((missing / "deeper" / "still").native()));

  // Created behind the index's back: still answered from the record, without listing.
  writeFile(missing / "sub" / "b.zv", "");
  EXPECT_EQ(index.contains(missing / "sub" / "b.zv"), kAbsent);
  EXPECT_EQ(index.contains(missing / "a.zv"), kAbsent);

  // A reported file below it clears the record for the directory and its ancestors.
  index.noteAdded(missing / "sub" / "c.zv");
  EXPECT_FALSE(index.isMissingDirectory(missing.native()));
  // b.zv is found because the directory is now listed afresh, while c.zv, which is not on disk, is
  // present only through the report.
  EXPECT_EQ(index.contains(missing / "sub" / "b.zv"), kPresent);
  EXPECT_EQ(index.contains(missing / "sub" / "c.zv"), kPresent);

  // A file in the way of a directory counts as a missing directory as well.
  writeFile(scratch / "plain", "");
  EXPECT_EQ(index.contains(scratch / "plain" / "x.zv"), kAbsent);
}

TEST(SourceDirectoryIndexTest, IncompleteListingIsDroppedWhenAFileIsAdded) {
  ScratchDirectory scratch;
  SourceDirectoryIndex &index = SourceDirectoryIndex::instance();
  const fs::path missing = scratch / "later";
  EXPECT_EQ(index.contains(missing / "a.zv"), kAbsent);
  writeFile(missing / "a.zv", "");
  // The report names b.zv, but the lookup below asks for a.zv. Merely adding b.zv to the old
  // record would leave a.zv absent, so the record taken while the directory was missing has to go.
  index.noteAdded(missing / "b.zv");
  EXPECT_EQ(index.contains(missing / "a.zv"), kPresent);  // listed again
}

TEST(SourceDirectoryIndexTest, UnlistableDirectoryIsUndetermined) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
  ScratchDirectory scratch;
  const fs::path locked = scratch / "locked";
  writeFile(locked / "a.zv", "");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  SourceDirectoryIndex &index = SourceDirectoryIndex::instance();
  // The existing and the missing file get the same answer, since without a listing the index
  // cannot tell them apart.
  EXPECT_EQ(index.contains(locked / "a.zv"), kUndetermined);
  EXPECT_EQ(index.contains(locked / "b.zv"), kUndetermined);
  ::chmod(locked.c_str(), 0700);
}

TEST(SourceDirectoryIndexTest, EntriesAndNameKeys) {
  ScratchDirectory scratch;
  SourceDirectoryIndex &index = SourceDirectoryIndex::instance();
  EXPECT_EQ(index.entryFor(fs::path()), nullptr);
  const auto entry = index.entryFor(scratch.path() / "x" / "..");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->key, scratch.path().native());
  EXPECT_EQ(entry->listing.load(), nullptr);  // not listed by asking for the entry
  EXPECT_EQ(index.entryFor(scratch.path()), entry);
  index.clear();
  // Clearing replaces the entries, so an entry fetched earlier is no longer the one the index
  // uses.
  EXPECT_NE(index.entryFor(scratch.path()), entry);

  EXPECT_EQ(SourceDirectoryIndex::fileNameKey("/a/B.Zv"), "B.Zv");
  // An empty name is what makes a path with a trailing slash undetermined in the lookups above.
  EXPECT_EQ(SourceDirectoryIndex::fileNameKey("/a/"), "");
}

} // namespace
} // namespace zolv::compiler
