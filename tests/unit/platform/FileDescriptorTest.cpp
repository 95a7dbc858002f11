// The one descriptor owner and its reads and writes, the sibling file named
// when complete, the lock tried without waiting and the directory listing.
#include "platform/FileDescriptor.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/ProgramRun.h"
#include "platform/SiblingFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zolv::platform {
namespace {

namespace fs = std::filesystem;

// A new private folder for one test, removed with everything in it.
struct Scratch {
  fs::path root;
  // ASSERT macros return from the function and cannot stand in a constructor, so a folder that
  // could not be made is recorded as a failure and the test body still runs.
  Scratch() {
    std::error_code error;
    root = createUniqueDirectory(fs::temp_directory_path(), "zolv-descriptor-test-", error);
    EXPECT_FALSE(root.empty()) << error.message();
  }
  // The overload with an error code keeps a failed removal from throwing out of the destructor;
  // the error is dropped.
  ~Scratch() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

// Reads the bytes unchanged to the end; a file that cannot be opened gives an empty string, just
// as an empty file does.
std::string contents(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileDescriptor, ReadsWritesAndClosesOnce) {
  Scratch scratch;
  const fs::path file = scratch.root / "bytes";
  { std::ofstream(file, std::ios::binary) << "0123456789"; }
  // The writing stream ended with its braces, so all ten bytes are in the file before it is opened
  // here.
  FileDescriptor opened = openForReading(file);
  ASSERT_TRUE(opened);
  FileStat status;
  ASSERT_TRUE(descriptorStatus(opened.get(), status));
  EXPECT_TRUE(status.isRegularFile);
  EXPECT_EQ(status.size, 10u);
  char buffer[4] = {};
  EXPECT_EQ(readSome(opened.get(), buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // Four bytes are asked for at offset 8 of 10, so only two come back: a short count at the end is
  // no failure.
  EXPECT_EQ(readSomeAt(opened.get(), buffer, 4, 8), 2);
  EXPECT_EQ(std::string(buffer, 2), "89");
  // The first read left the position at 4, so bytes 4 to 7 are still there to read; a position
  // moved to the end would give 0.
  EXPECT_EQ(readSome(opened.get(), buffer, 4), 4) << "a read at an offset leaves the position";
  FileDescriptor moved = std::move(opened);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(moved.close());
  EXPECT_FALSE(moved.close()) << "nothing left to close";
  EXPECT_FALSE(openForReading(scratch.root / "absent"));
}

TEST(SiblingFile, GetsItsNameOnlyWhenNamedAndADiscardLeavesNothing) {
  Scratch scratch;
  const fs::path target = scratch.root / "archive.zip";
  {
    // Goes out of scope without name() having been called, so its destructor alone has to clean
    // up.
    SiblingFile file;
    std::string reason;
    ASSERT_TRUE(file.create(target, reason)) << reason;
    ASSERT_TRUE(writeAll(file.descriptor(), "abc", 3));
  }
  EXPECT_TRUE(fs::is_empty(scratch.root)) << "a file never named leaves nothing";
  SiblingFile file;
  std::string reason;
  ASSERT_TRUE(file.create(target, reason)) << reason;
  ASSERT_TRUE(writeAll(file.descriptor(), "abc", 3));
  // The name lies in the target's own folder, so the rename below stays within one directory;
  // putting the file at the target is the caller's step.
  fs::path named;
  ASSERT_TRUE(file.name(named));
  EXPECT_EQ(named.parent_path(), scratch.root);
  EXPECT_EQ(contents(named), "abc");
  fs::rename(named, target);
  // After keep() the discard must do nothing: the target still has to hold its three bytes.
  file.keep();
  file.discard();
  EXPECT_EQ(contents(target), "abc");
}

TEST(FileLock, ASecondHolderFindsTheLockBusyUntilItIsGiven) {
  Scratch scratch;
  const fs::path path = scratch.root / "cache.lock";
  std::error_code error;
  FileLock first = FileLock::openUnlocked(path, true, error);
  ASSERT_TRUE(first.owns()) << error.message();
  EXPECT_EQ(first.tryLock(error), FileLock::Attempt::Taken);
  // Opens while the first holds the lock: owns() tells of an open lock file, not of a lock taken.
  // Two openings in one process exclude each other.
  FileLock second = FileLock::openUnlocked(path, true, error);
  ASSERT_TRUE(second.owns()) << error.message();
  EXPECT_EQ(second.tryLock(error), FileLock::Attempt::Busy);
  first.release();
  EXPECT_FALSE(first.owns());
  EXPECT_EQ(second.tryLock(error), FileLock::Attempt::Taken);
  // The link leads to an existing lock file, so the refusal comes from the link itself and not
  // from a missing target.
  fs::create_symlink(path, scratch.root / "link.lock");
  FileLock throughLink = FileLock::openUnlocked(scratch.root / "link.lock", true, error);
  EXPECT_FALSE(throughLink.owns()) << "a link at a lock's path is refused";
  EXPECT_TRUE(error);
}

TEST(DirectoryListing, NamesEveryEntryWithItsKind) {
  Scratch scratch;
  fs::create_directory(scratch.root / "folder");
  { std::ofstream(scratch.root / "file") << "x"; }
  fs::create_symlink(scratch.root / "folder", scratch.root / "link");
  std::vector<DirectoryEntry> entries;
  std::error_code error;
  ASSERT_TRUE(listDirectory(scratch.root, entries, error)) << error.message();
  // The listing promises no order, so the entries are sorted before they are checked by index.
  std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "file");
  EXPECT_EQ(entries[0].kind, DirectoryEntry::Kind::Other);
  EXPECT_EQ(entries[1].name, "folder");
  EXPECT_EQ(entries[1].kind, DirectoryEntry::Kind::Directory);
  EXPECT_EQ(entries[2].name, "link");
  // The link leads to a directory yet is not reported as one: the kind describes the entry, not
  // what it points to.
  EXPECT_EQ(entries[2].kind, DirectoryEntry::Kind::LinkOrUnknown);
  EXPECT_FALSE(listDirectory(scratch.root / "absent", entries, error));
  EXPECT_TRUE(error);
  EXPECT_TRUE(makeDirectory(scratch.root / "made", error));
  EXPECT_FALSE(makeDirectory(scratch.root / "made", error)) << "something stands there";
}

} // namespace
} // namespace zolv::platform
