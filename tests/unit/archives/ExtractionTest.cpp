// Staging and installation: the destination checks, the naming of staging
// folders, overwriting without a backup left behind, links planted where the
// next staging folder would go, quiet removal that never follows a link.
#include <gtest/gtest.h>

#include "runtime/lib/archives/Extraction.h"
#include "tests/unit/archives/ArchiveTestSupport.h"

#include <sys/stat.h>

namespace zolv::runtime::archives {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::ScratchFolder;

// Runs the staging cycle on real folders: preparing checks the destination and reserves an empty
// folder beside it, the test fills that folder, and installing puts it in the destination's place.
// Names of staging and backup folders take their numbers from one shared counter, which a test
// reads beforehand to predict them, so no other reservation may come between. The link tests plant
// symbolic links where a name or a path would lead outside, then check that the outside folder is
// untouched. Scratch folders hold the leftovers, so listing one shows whether a staging or backup
// folder stayed behind.
TEST(Extraction, PreparingChecksTheDestination) {
  ScratchFolder folder("staging-prepare");
  struct Case {
    fs::path destination;
    bool overwrite;
    const char *message; // empty: a staging folder is made
  };
  testing::writeBytes(folder / "taken" / "file", "x");
  // The spellings "//" and "/.." also lead to the root, so comparing the path with "/" alone would
  // miss them. Root rows pass overwrite as true to show that it does not lift this check. The same
  // existing folder is refused or accepted by the flag alone, and missing parents such as
  // "new/deeper" are no obstacle.
  const Case cases[] = {
      {"/", true, "Archive destination must not be a filesystem root"},
      {"//", true, "Archive destination must not be a filesystem root"},
      {"/..", true, "Archive destination must not be a filesystem root"},
      {folder / "taken", false, "Destination already exists"},
      {folder / "taken" / "file", false, "Destination already exists"},
      {folder / "taken", true, ""},
      {folder / "new" / "deeper" / "site", false, ""},
      {folder / "blocked" / "site", false, "Cannot create destination parent directory"},
  };
  // Has to exist before the loop: with a plain file at "blocked", the parent of "blocked/site"
  // cannot be made a folder.
  testing::writeBytes(folder / "blocked", "a file where a folder is needed");
  for (const Case &c : cases) {
    fs::path staging;
    std::string error;
    const bool made = prepareArchiveExtraction(c.destination, c.overwrite, staging, error);
    EXPECT_EQ(made, c.message[0] == '\0') << c.destination;
    EXPECT_EQ(error, c.message) << c.destination;
    if (!made) {
      // A refusal hands back no path, so a caller cannot mistake it for a folder to fill or
      // remove.
      EXPECT_TRUE(staging.empty());
      continue;
    }
    EXPECT_TRUE(fs::is_directory(staging));
    EXPECT_TRUE(fs::is_empty(staging));
    // Sharing the parent normally means sharing the filesystem, where a folder can be renamed into
    // place without copying.
    EXPECT_EQ(staging.parent_path(), c.destination.parent_path());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // name has this prefix.
    EXPECT_EQ(staging.filename().string().rfind("." + c.destination.filename().string() + ".zolv-unpack-", 0), 0u)
        << staging;
    struct stat status {};
    ASSERT_EQ(::lstat(staging.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "nobody else may write into a staging folder";
    removeTreeQuietly(staging);
  }
}

TEST(Extraction, NamesCountUpAndSkipWhatIsThere) {
  ScratchFolder folder("staging-names");
  // If the counter stands at 7, the link takes number 7, the first reservation skips to 8 and the
  // backup below gets 9: both kinds of folder draw from the same counter.
  const std::uint64_t next = peekArchiveTemporaryCounter();
  // A link planted at the next name, pointing outside: never followed.
  fs::create_directories(folder / "outside");
  fs::create_directory_symlink(folder / "outside", folder / (".site.zolv-unpack-" + std::to_string(next)));
  std::string error;
  const fs::path first = reserveArchiveTemporaryDirectory(folder / "site", "unpack", error);
  ASSERT_FALSE(first.empty()) << error;
  EXPECT_EQ(first.filename().string(), ".site.zolv-unpack-" + std::to_string(next + 1));
  const fs::path second = reserveArchiveTemporaryDirectory(folder / "site", "backup", error);
  EXPECT_EQ(second.filename().string(), ".site.zolv-backup-" + std::to_string(next + 2));
  EXPECT_TRUE(fs::is_empty(folder / "outside"));
  EXPECT_TRUE(fs::is_symlink(folder / (".site.zolv-unpack-" + std::to_string(next))));
}

TEST(Extraction, InstallingReplacesAndLeavesNoBackup) {
  ScratchFolder folder("staging-install");
  const fs::path destination = folder / "site";
  testing::writeBytes(destination / "old.txt", "old");
  fs::path staging;
  std::string error;
  ASSERT_TRUE(prepareArchiveExtraction(destination, true, staging, error)) << error;
  testing::writeBytes(staging / "new.txt", "new");
  ASSERT_TRUE(installExtractedDestination(staging, destination, error)) << error;
  // The listing includes names that begin with a dot, so a staging or backup folder left beside
  // the destination would show up here.
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"site"});
  // The old file is gone because the folder is replaced as a whole and not merged with the new
  // one.
  EXPECT_EQ(namesIn(destination), std::vector<std::string>{"new.txt"});
  struct stat status {};
  ASSERT_EQ(::lstat(destination.c_str(), &status), 0);
  // The staging folder was made with mode 0700; moving it without changing the mode would lock
  // other users out of the result.
  EXPECT_NE(status.st_mode & 0777, 0700u) << "the installed tree has the usual mode";

  // A file in the way is replaced by the folder too.
  testing::writeBytes(folder / "plain", "file");
  ASSERT_TRUE(prepareArchiveExtraction(folder / "plain", true, staging, error)) << error;
  ASSERT_TRUE(installExtractedDestination(staging, folder / "plain", error)) << error;
  EXPECT_TRUE(fs::is_directory(folder / "plain"));
}

TEST(Extraction, StagedWritesNeverFollowLinks) {
  ScratchFolder folder("staging-links");
  fs::create_directories(folder / "outside");
  fs::create_directories(folder / "stage");
  fs::create_directory_symlink(folder / "outside", folder / "stage" / "sub");
  StagingFolder staging;
  ASSERT_TRUE(staging.open(folder / "stage"));
  // The link sits in the middle of the path, so guarding the last component alone would not be
  // enough: each step down has to refuse links.
  EXPECT_LT(staging.openFileForWriting("sub/x", true, false), 0);
  EXPECT_FALSE(staging.makeFolders("sub/inner"));
  EXPECT_TRUE(fs::is_empty(folder / "outside"));
  // Neither "a" nor "b" exists yet, so this call makes them on the way. The descriptor belongs to
  // the test, which closes it before the content is read back.
  const int fd = staging.openFileForWriting("a/b/c.txt", true, false);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(writeAllToDescriptor(fd, "abc", 3));
  ::close(fd);
  EXPECT_EQ(testing::readBytes(folder / "stage" / "a" / "b" / "c.txt"), "abc");
  EXPECT_LT(staging.openFileForWriting("a/b/c.txt", false, false), 0) << "entries are created exclusively";

  // Quiet removal takes the link, not what it points at.
  testing::writeBytes(folder / "outside" / "keep.txt", "keep");
  removeTreeQuietly(folder / "stage");
  EXPECT_FALSE(fs::exists(folder / "stage"));
  EXPECT_EQ(testing::readBytes(folder / "outside" / "keep.txt"), "keep");
}

} // namespace
} // namespace zolv::runtime::archives
