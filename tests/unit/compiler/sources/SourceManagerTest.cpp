/*
 * Checks the shared manager that caches, per canonical path, a file's text, its status and its
 * declaration metadata. A path is first normalized to a key, the key leads to an entry, and the
 * entry holds snapshots that are filled on first request and then answer without looking at the
 * disk. The disk is not watched, so a change shows up only after a reported write, an invalidation
 * or a clearing of the caches, and these differ in what they drop. Many tests therefore change a
 * file behind the manager's back and check which snapshot still answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceManager.h"
#include "platform/FileStat.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;
using testing::writeFile;

// Asks the system directly, so the expected paths do not depend on the manager. A failure gives an
// empty string, which the caller has to check for.
std::string currentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

TEST(SourceManagerTest, CanonicalKeysOfAbsolutePaths) {
  struct Case {
    std::string input;
    std::string key;
  };
  // The paths need not exist, as the rules work on the text alone. A ".." at the root stays at the
  // root: "/a/../../b" goes to "/", stays there and ends as "/b".
  const Case cases[] = {
      {"", ""},
      {"/proj/src/", "/proj/src"},
      {"/proj//src///", "/proj/src"},
      {"/", "/"},
      {"//", "/"},
      {"/a/b/../c/./d.zv", "/a/c/d.zv"},
      {"/..", "/"},
      {"/a/b/..", "/a"},
      {"/a/../../b", "/b"},
      {"/Src/A.zv", "/Src/A.zv"},  // case is kept
      {"/src/a.zv", "/src/a.zv"},
      {"/a\\b/c", "/a\\b/c"},      // a backslash is part of a name here
  };
  SourceManager &manager = SourceManager::instance();
  // Starting with empty caches makes the first lookup below compute the key and the second one
  // find it cached.
  manager.clearCaches();
  for (const Case &c : cases) {
    EXPECT_EQ(manager.canonicalPath(c.input), c.key) << c.input;
    EXPECT_EQ(manager.canonicalPath(c.input), c.key) << c.input << " (cached)";
    // A key must map to itself, because keys are passed back in where paths are expected.
    EXPECT_EQ(manager.canonicalPath(c.key), c.key) << "key of a key: " << c.key;
  }
}

TEST(SourceManagerTest, CaseVariantsAreDifferentEntries) {
  SourceManager &manager = SourceManager::instance();
  manager.clearCaches();
  const auto upper = manager.findOrCreateEntry("/Src/A.zv");
  const auto lower = manager.findOrCreateEntry("/src/a.zv");
  ASSERT_TRUE(upper && lower);
  EXPECT_NE(upper, lower);
  // Another spelling of the same path reaches the same entry, so its snapshots are shared and not
  // read twice.
  EXPECT_EQ(manager.findOrCreateEntry("/Src/./A.zv"), upper);
  EXPECT_EQ(upper->key, "/Src/A.zv");
  EXPECT_EQ(upper->path, fs::path("/Src/A.zv"));
}

TEST(SourceManagerTest, RelativePathsUseTheDirectoryCapturedFirst) {
  SourceManager &manager = SourceManager::instance();
  // The expectations hold only if the process is still in the directory that the manager captured.
  const std::string start = currentDirectory();
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(manager.canonicalPath("src/a.zv"), start + "/src/a.zv");
  EXPECT_EQ(manager.canonicalPath("./src/../b.zv/"), start + "/b.zv");

  ScratchDirectory scratch;
  ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
  // Resolved while the process is elsewhere, yet the result must lie under the first directory.
  // Otherwise one relative path could get two keys during a run.
  const std::string later = manager.canonicalPath("later.zv");
  ASSERT_EQ(::chdir(start.c_str()), 0);
  EXPECT_EQ(later, start + "/later.zv");
}

TEST(SourceManagerTest, EmptyPathAnswersEmptyResults) {
  SourceManager &manager = SourceManager::instance();
  // The value 42 shows that a failed time query leaves the output argument untouched.
  std::int64_t time = 42;
  EXPECT_EQ(manager.canonicalPath(""), "");
  EXPECT_EQ(manager.canonicalPathOf(fs::path()), "");
  EXPECT_EQ(manager.findOrCreateEntry(""), nullptr);
  EXPECT_EQ(manager.readContents(""), nullptr);
  EXPECT_EQ(manager.readContentsAtPath(fs::path()), nullptr);
  const auto status = manager.status("");
  EXPECT_FALSE(status.exists || status.isRegularFile || status.isDirectory || status.writeTimeKnown);
  EXPECT_FALSE(manager.lastWriteTime("", time));
  EXPECT_FALSE(manager.lastWriteTimeOf(fs::path(), time));
  EXPECT_EQ(time, 42);
  // The factory is usable here, so the null result comes from the empty path.
  EXPECT_EQ(manager.declarationMetadata("", [] { return SourceDeclarationMetadata{}; }), nullptr);
}

TEST(SourceManagerTest, ReadsBytesExactlyAndOnce) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "a.zv";
  // The literal is split after the mark because the "c" of "class" is a hex digit and would be
  // read as part of the last escape.
  const std::string bytes = "\xEF\xBB\xBF" "class A:\r\n    pass\n";
  writeFile(file, bytes);
  SourceManager &manager = SourceManager::instance();

  const auto first = manager.readContents(file.native());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, bytes.substr(3));  // all but the byte order mark
  ASSERT_EQ(first->lines.size(), 2u);
  EXPECT_EQ(first->lines[0], "class A:\r");

  writeFile(file, "changed on disk by someone else");
  // The "." in the path disappears in the key, so this finds the first snapshot although the file
  // has changed. The comparison is by pointer: the very same object is returned.
  EXPECT_EQ(manager.readContentsAtPath(scratch.path() / "." / "a.zv"), first);  // one snapshot per key
}

// A file's write time set to a whole second, in file-clock ticks (100 ns
// since 1601-01-01 UTC, 11,644,473,600 s before the Unix epoch).
std::int64_t setWriteTime(const fs::path &file, std::int64_t unixSeconds) {
  // The first element is the access time and the second the write time, both without a fraction of
  // a second.
  const struct timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
  // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  // For 1577836800 the sum is 13222310400 seconds, which gives 132223104000000000 ticks.
  return (unixSeconds + 11644473600LL) * 10000000LL;
}

TEST(SourceManagerTest, ReadingTheTextGivesTheStatusOfTheFileRead) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "a.zv";
  writeFile(file, "class A\n");
  const std::int64_t whenRead = setWriteTime(file, 1577836800);  // 2020-01-01
  EXPECT_EQ(whenRead, 132223104000000000LL);
  SourceManager &manager = SourceManager::instance();
  ASSERT_NE(manager.readContents(file.native()), nullptr);

  // Changed on disk without a report: the status stays that of the text read.
  setWriteTime(file, 1609459200);  // 2021-01-01
  // This is the first status query, made when the disk already shows 2021. Getting the time of
  // 2020 proves that the read itself stored the status.
  const SourceManager::StatusSnapshot status = manager.status(file.native());
  EXPECT_TRUE(status.exists);
  EXPECT_TRUE(status.isRegularFile);
  EXPECT_FALSE(status.isDirectory);
  std::int64_t time = 0;
  ASSERT_TRUE(manager.lastWriteTime(file.native(), time));
  EXPECT_EQ(time, whenRead);

  // Once invalidated, both are read again.
  manager.invalidateEntry(file.native());
  ASSERT_TRUE(manager.lastWriteTime(file.native(), time));
  EXPECT_EQ(time, 132539328000000000LL);

  // A status taken before the text is not replaced by the read.
  const fs::path other = scratch / "b.zv";
  writeFile(other, "class B\n");
  const std::int64_t first = setWriteTime(other, 1577836800);
  // Here the status comes first, then the file's time changes, then the text is read. The older
  // status stays, so text and status of one entry need not stem from the same moment.
  EXPECT_TRUE(manager.status(other.native()).exists);
  setWriteTime(other, 1609459200);
  ASSERT_NE(manager.readContents(other.native()), nullptr);
  ASSERT_TRUE(manager.lastWriteTime(other.native(), time));
  EXPECT_EQ(time, first);

  // A file that cannot be read gives no status of its own.
  EXPECT_EQ(manager.readContents(scratch.path().native()), nullptr);
  // The failed read left no status behind, so this query looks at the disk itself and finds the
  // directory.
  EXPECT_TRUE(manager.status(scratch.path().native()).isDirectory);
}

TEST(SourceManagerTest, EmptyFileHasContentsWithoutLines) {
  ScratchDirectory scratch;
  writeFile(scratch / "empty.zv", "");
  const auto contents = SourceManager::instance().readContents((scratch / "empty.zv").native());
  // An empty file gives an object with nothing in it, while null means that there was no text to
  // read.
  ASSERT_NE(contents, nullptr);
  EXPECT_TRUE(contents->text.empty());
  EXPECT_TRUE(contents->lines.empty());
}

// A directory and a pipe give null just as a missing file does, so a caller who needs to tell them
// apart has to ask for the status.
TEST(SourceManagerTest, OnlyRegularFilesHaveContents) {
  ScratchDirectory scratch;
  const fs::path pipe = scratch / "pipe.zv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(SourceManager::instance().readContents(scratch.path().native()), nullptr);
  EXPECT_EQ(SourceManager::instance().readContents(pipe.native()), nullptr);  // and does not wait for a writer
}

TEST(SourceManagerTest, FailedReadIsCachedUntilAWriteIsReported) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "late.zv";
  SourceManager &manager = SourceManager::instance();
  EXPECT_EQ(manager.readContents(file.native()), nullptr);

  writeFile(file, "now here");
  EXPECT_EQ(manager.readContents(file.native()), nullptr);  // the disk is not watched

  // The three flags are exists, regular file and directory. The report also drops the remembered
  // failure, so the next read goes to the disk.
  manager.noteFileWrittenKey(file.native(), true, true, false);
  const auto contents = manager.readContents(file.native());
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(contents->text, "now here");
}

TEST(SourceManagerTest, FailedReadIsForgottenAfterInvalidation) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "late.zv";
  SourceManager &manager = SourceManager::instance();
  EXPECT_EQ(manager.readContents(file.native()), nullptr);
  writeFile(file, "text");
  // Invalidating has the same effect on a failed read without stating anything about the file.
  manager.invalidateEntry(file.native());
  ASSERT_NE(manager.readContents(file.native()), nullptr);
}

TEST(SourceManagerTest, ReportedWriteKeepsTextUntilInvalidated) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "a.zv";
  writeFile(file, "old");
  SourceManager &manager = SourceManager::instance();
  ASSERT_EQ(manager.readContents(file.native())->text, "old");

  writeFile(file, "new");
  manager.noteFileWrittenKey(file.native(), true, true, false);
  // Unlike a failed read, a text that was read successfully survives the report. Whoever changes
  // the content must also invalidate the entry to have the new text served.
  EXPECT_EQ(manager.readContents(file.native())->text, "old");
  const auto status = manager.status(file.native());
  // The report carries no time, so the write time becomes unknown.
  EXPECT_TRUE(status.exists && status.isRegularFile && !status.isDirectory && !status.writeTimeKnown);

  manager.invalidateEntry(file.native());
  EXPECT_EQ(manager.readContents(file.native())->text, "new");
}

TEST(SourceManagerTest, ReportedRemovalAnswersMissing) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "a.zv";
  writeFile(file, "x");
  SourceManager &manager = SourceManager::instance();
  ASSERT_TRUE(manager.statusOf(file).exists);
  // The file is still on disk, so the missing status below can come only from this report.
  manager.noteFileWritten(file, false, false, false);
  std::int64_t time = 7;
  EXPECT_FALSE(manager.statusOf(file).exists);
  EXPECT_FALSE(manager.lastWriteTimeOf(file, time));  // answered from the snapshot
  EXPECT_EQ(time, 7);
}

TEST(SourceManagerTest, StatusAndWriteTimes) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "a.zv";
  writeFile(file, "x");
  SourceManager &manager = SourceManager::instance();

  platform::FileStat onDisk;
  // The expected times come from the platform layer directly, past the manager's cache.
  ASSERT_TRUE(platform::statFile(scratch.path(), onDisk));
  std::int64_t time = 0;
  EXPECT_TRUE(manager.lastWriteTimeOf(scratch.path(), time));
  EXPECT_EQ(time, onDisk.writeTime);
  const auto directory = manager.statusOf(scratch.path());
  EXPECT_TRUE(directory.exists && directory.isDirectory && !directory.isRegularFile);
  EXPECT_TRUE(directory.writeTimeKnown);

  ASSERT_TRUE(platform::statFile(file, onDisk));
  const auto plain = manager.statusOf(file);  // the status query reads the time too
  EXPECT_TRUE(plain.exists && plain.isRegularFile && plain.writeTimeKnown);
  EXPECT_EQ(plain.writeTime, onDisk.writeTime);
  EXPECT_TRUE(manager.lastWriteTimeOf(file, time));
  EXPECT_EQ(time, onDisk.writeTime);
  EXPECT_TRUE(manager.statusOf(file).writeTimeKnown);

  const fs::path missing = scratch / "missing.zv";
  time = 5;
  EXPECT_FALSE(manager.lastWriteTimeOf(missing, time));
  EXPECT_EQ(time, 5);
  const auto none = manager.statusOf(missing);
  EXPECT_FALSE(none.exists || none.isRegularFile || none.isDirectory || none.writeTimeKnown);
}

TEST(SourceManagerTest, KeysChangedOnDiskAreWhatAnotherProcessChanged) {
  ScratchDirectory scratch;
  SourceManager &manager = SourceManager::instance();
  const fs::path edited = scratch / "edited.zv";           // text read, then rewritten
  const fs::path resized = scratch / "resized.zv";         // a new size under the old time
  const fs::path vanished = scratch / "vanished.zv";       // status only, then removed
  const fs::path appeared = scratch / "appeared.zv";       // missing, then created
  const fs::path untouched = scratch / "untouched.zv";
  const fs::path skipped = scratch / "skipped.zv";         // changed, but the caller passes it over
  const fs::path unasked = scratch / "unasked.zv";         // an entry with no snapshot
  // Six files start with the same six bytes and the same time, so each later change can alter just
  // what its case is about. The file "appeared" is left out because it must be missing at first.
  for (const fs::path &file : {edited, resized, vanished, untouched, skipped, unasked}) {
    writeFile(file, "x = 1\n");
    setWriteTime(file, 1700000000);
  }
  ASSERT_TRUE(manager.readContentsAtPath(edited));
  ASSERT_TRUE(manager.readContentsAtPath(resized));
  ASSERT_TRUE(manager.statusOf(vanished).exists);
  ASSERT_FALSE(manager.statusOf(appeared).exists);
  ASSERT_TRUE(manager.readContentsAtPath(untouched));
  ASSERT_TRUE(manager.readContentsAtPath(skipped));
  // This creates an entry without reading text or status, so there is nothing to compare the disk
  // with and the key is not reported later.
  ASSERT_TRUE(manager.findOrCreateEntry(unasked.native()));
  const auto skipNone = [](const std::string &) { return false; };
  // This holds only while nothing else recorded in the shared manager has changed on disk.
  EXPECT_TRUE(manager.keysChangedOnDisk(skipNone).empty());

  // The same size with a new time is enough to be reported, and so is the new size under the old
  // time for the next file, which grows from six to seven bytes.
  writeFile(edited, "x = 2\n");
  setWriteTime(edited, 1700000100);
  writeFile(resized, "x = 10\n");
  setWriteTime(resized, 1700000000);
  fs::remove(vanished);
  writeFile(appeared, "x = 1\n");
  writeFile(skipped, "x = 22\n");
  writeFile(unasked, "x = 22\n");
  std::vector<std::string> changed =
      manager.keysChangedOnDisk([&](const std::string &key) { return key == skipped.native(); });
  // Both lists are sorted because the test does not rely on any order of the returned keys.
  std::sort(changed.begin(), changed.end());
  std::vector<std::string> expected = {appeared.native(), edited.native(), resized.native(), vanished.native()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(changed, expected);
  // The caches still answer as before until the caller invalidates.
  EXPECT_EQ(manager.readContentsAtPath(edited)->text, "x = 1\n");
  manager.invalidateEntry(edited.native());
  EXPECT_EQ(manager.readContentsAtPath(edited)->text, "x = 2\n");
  // The other changed files have not been invalidated and are still reported, so from here on
  // single keys are counted instead of comparing whole lists.
  changed = manager.keysChangedOnDisk(skipNone);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), edited.native()), 0);
  // Other bytes under the same time and size: found only by a caller that
  // compares the texts.
  const fs::path restored = scratch / "restored.zv";
  writeFile(restored, "x = 4\n");
  setWriteTime(restored, 1700000000);
  ASSERT_TRUE(manager.readContentsAtPath(restored));
  writeFile(restored, "x = 5\n");
  setWriteTime(restored, 1700000000);
  std::vector<std::string> compared;
  // Receives the key and the cached text, and returns true if the file now holds other bytes.
  // Recording the keys shows later which files were compared at all.
  const auto bytesDiffer = [&](const std::string &key, const SourceContents &text) {
    compared.push_back(key);
    std::ifstream in(key, std::ios::binary);
    // The raw file bytes can be compared with the cached text because none of these files starts
    // with a byte order mark, which the cached text would lack.
    return std::string(std::istreambuf_iterator<char>(in), {}) != text.text;
  };
  changed = manager.keysChangedOnDisk(skipNone);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), restored.native()), 0);
  changed = manager.keysChangedOnDisk(skipNone, bytesDiffer);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), restored.native()), 1);
  // This file was open to comparison too, but its bytes are equal, so it is not reported.
  EXPECT_EQ(std::count(changed.begin(), changed.end(), untouched.native()), 0);
  // Only texts whose file kept its time and size are compared.
  EXPECT_EQ(std::count(compared.begin(), compared.end(), restored.native()), 1);
  // Its size already differs, which settles the case without reading the file.
  EXPECT_EQ(std::count(compared.begin(), compared.end(), resized.native()), 0);
  // A write the program reports itself keeps no time to compare.
  manager.noteFileWritten(untouched, true, true, false);
  // The file now differs from the cached text, but the reported status has no write time, so the
  // program's own write is not taken for a change by another process.
  writeFile(untouched, "x = 3\n");
  changed = manager.keysChangedOnDisk(skipNone);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), untouched.native()), 0);
}

TEST(SourceManagerTest, FileTimesAreTicksSince1601) {
  // 1970-01-01 is 11644473600 s after 1601-01-01; a tick is 100 ns.
  EXPECT_EQ(platform::fileTimeTicks(0, 0), 116444736000000000LL);
  // One second is 10000000 ticks, and 250 ns make two full ticks, with the remaining 50 ns
  // dropped.
  EXPECT_EQ(platform::fileTimeTicks(1, 250), 116444736010000002LL);
}

TEST(SourceManagerTest, MetadataFactoryRunsOnceAndFailuresAreNotCached) {
  ScratchDirectory scratch;
  const std::string path = (scratch / "m.zv").native();
  SourceManager &manager = SourceManager::instance();
  // An empty factory gives null instead of being called.
  EXPECT_EQ(manager.declarationMetadata(path, SourceManager::MetadataFactory()), nullptr);

  // The exception reaches the caller and nothing is stored, so the next call with the same path
  // runs its factory.
  EXPECT_THROW(manager.declarationMetadata(path, []() -> SourceDeclarationMetadata { throw std::runtime_error("bad"); }),
               std::runtime_error);
  int runs = 0;
  const auto factory = [&runs] {
    ++runs;
    SourceDeclarationMetadata metadata;
    // The run number in the name shows which run a result came from. The file itself is never
    // created, as the metadata depends only on the factory.
    metadata.packageName = "p" + std::to_string(runs);
    return metadata;
  };
  const auto first = manager.declarationMetadata(path, factory);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->packageName, "p1");
  EXPECT_EQ(manager.declarationMetadata(path, factory), first);

  // Drops the stored metadata, so the factory runs a second time and yields "p2".
  manager.invalidatePath(fs::path(path));
  EXPECT_EQ(manager.declarationMetadata(path, factory)->packageName, "p2");
  EXPECT_EQ(runs, 2);
}

TEST(SourceManagerTest, InvalidatePathKeepsStatusAndText) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "a.zv";
  writeFile(file, "old");
  SourceManager &manager = SourceManager::instance();
  const auto text = manager.readContents(file.native());
  ASSERT_TRUE(manager.statusOf(file).exists);
  writeFile(file, "new");
  fs::remove(file);
  // The file is gone from the disk, yet the old text and the existing status remain. Only the
  // metadata is tied to this call, and invalidateEntry is the one that makes text and status be
  // read again.
  manager.invalidatePath(file);
  EXPECT_EQ(manager.readContents(file.native()), text);
  EXPECT_TRUE(manager.statusOf(file).exists);
}

TEST(SourceManagerTest, ClearCachesGivesNewEntries) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "a.zv";
  writeFile(file, "one");
  SourceManager &manager = SourceManager::instance();
  const std::string key = manager.canonicalPathOf(file);
  const auto before = manager.findOrCreateEntry(key);
  ASSERT_EQ(manager.readContents(key)->text, "one");

  writeFile(file, "two");
  manager.clearCaches();
  EXPECT_EQ(manager.canonicalPathOf(file), key);
  const auto after = manager.findOrCreateEntry(key);
  // Code that keeps an entry across clearCaches is cut off from later reads and has to look the
  // entry up again.
  EXPECT_NE(after, before);
  // The new entry starts without text, and the read below fills it from the disk.
  EXPECT_EQ(after->contentsSnapshot.load(), nullptr);
  EXPECT_EQ(manager.readContents(key)->text, "two");
  EXPECT_NE(before->contentsSnapshot.load(), nullptr);  // an old entry stays a valid object
}

} // namespace
} // namespace zolv::compiler
