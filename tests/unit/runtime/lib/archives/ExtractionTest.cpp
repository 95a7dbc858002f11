// Staging and installation: the destination checks, the random names of
// staging folders, overwriting without a backup left behind, a destination
// that appears meanwhile never replaced without overwriting, names planted
// ahead, quiet removal that never follows a link.
#include <gtest/gtest.h>

#include "platform/FileDescriptor.h"
#include "platform/HeldFolder.h"
#include "runtime/lib/archives/Extraction.h"
#include "tests/unit/runtime/lib/archives/ArchiveTestSupport.h"

#include <fstream>
#include <sys/stat.h>

namespace zolv::runtime::archives {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::ScratchFolder;

TEST(Extraction, PreparingChecksTheDestination) {
  ScratchFolder folder("staging-prepare");
  struct Case {
    fs::path destination;
    bool overwrite;
    const char *message; // empty: a staging folder is made
  };
  testing::writeBytes(folder / "taken" / "file", "x");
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
  testing::writeBytes(folder / "blocked", "a file where a folder is needed");
  for (const Case &c : cases) {
    fs::path staging;
    std::string error;
    const bool made = prepareArchiveExtraction(c.destination, c.overwrite, staging, error);
    EXPECT_EQ(made, c.message[0] == '\0') << c.destination;
    EXPECT_EQ(error, c.message) << c.destination;
    if (!made) {
      EXPECT_TRUE(staging.empty());
      continue;
    }
    EXPECT_TRUE(fs::is_directory(staging));
    EXPECT_TRUE(fs::is_empty(staging));
    EXPECT_EQ(staging.parent_path(), c.destination.parent_path());
    EXPECT_EQ(staging.filename().string().rfind("." + c.destination.filename().string() + ".zolv-unpack-", 0), 0u)
        << staging;
    struct stat status {};
    ASSERT_EQ(::lstat(staging.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "nobody else may write into a staging folder";
    removeTreeQuietly(staging);
  }
}

// Random names: another user who makes every counted name ahead (and a
// link at one of them) blocks nothing and catches no write.
TEST(Extraction, NamesAreRandomAndCannotBeBlocked) {
  ScratchFolder folder("staging-names");
  fs::create_directories(folder / "outside");
  for (int i = 0; i < 10000; ++i) std::ofstream(folder / (".site.zolv-unpack-" + std::to_string(i)));
  fs::create_directory_symlink(folder / "outside", folder / ".site.zolv-unpack-10000");
  const std::size_t planted = namesIn(folder.path()).size();
  std::string error;
  const fs::path first = reserveArchiveTemporaryDirectory(folder / "site", "unpack", error);
  ASSERT_FALSE(first.empty()) << error;
  const fs::path second = reserveArchiveTemporaryDirectory(folder / "site", "backup", error);
  ASSERT_FALSE(second.empty()) << error;
  for (const auto &[made, prefix] : {std::pair{first, ".site.zolv-unpack-"}, {second, ".site.zolv-backup-"}}) {
    const std::string name = made.filename().string();
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string(prefix).size() + 6) << name;
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(made))) << name;
    EXPECT_TRUE(fs::is_empty(made));
  }
  EXPECT_NE(first.filename().string().substr(18), second.filename().string().substr(18));
  EXPECT_EQ(namesIn(folder.path()).size(), planted + 2);
  EXPECT_TRUE(fs::is_empty(folder / "outside"));
  // The whole protocol still works there.
  fs::path staging;
  ASSERT_TRUE(prepareArchiveExtraction(folder / "site", false, staging, error)) << error;
  testing::writeBytes(staging / "new.txt", "new");
  ASSERT_TRUE(installExtractedDestination(staging, folder / "site", false, error)) << error;
  EXPECT_EQ(testing::readBytes(folder / "site" / "new.txt"), "new");
}

// What appears at the destination while an archive is extracted is never
// replaced without overwriting: the install fails, naming the destination,
// and the user's files stay; with overwriting it is replaced, as asked.
TEST(Extraction, ADestinationThatAppearsMeanwhileIsKept) {
  ScratchFolder folder("staging-appeared");
  struct Case {
    const char *label;
    void (*appear)(const fs::path &destination);
  };
  const Case cases[] = {
      {"empty folder", [](const fs::path &d) { fs::create_directory(d); }},
      {"folder with a file", [](const fs::path &d) { testing::writeBytes(d / "mine.txt", "mine"); }},
      {"file", [](const fs::path &d) { testing::writeBytes(d, "mine"); }},
      {"link", [](const fs::path &d) { fs::create_directory_symlink("/", d); }},
  };
  for (const Case &c : cases) {
    for (const bool overwrite : {false, true}) {
      const fs::path work = folder / (std::string(c.label) + (overwrite ? "-over" : "-create"));
      fs::create_directories(work);
      const fs::path destination = work / "site";
      fs::path staging;
      std::string error;
      ASSERT_TRUE(prepareArchiveExtraction(destination, overwrite, staging, error)) << error;
      testing::writeBytes(staging / "new.txt", "new");
      c.appear(destination);
      const bool installed = installExtractedDestination(staging, destination, overwrite, error);
      EXPECT_EQ(installed, overwrite) << c.label;
      if (overwrite) {
        EXPECT_EQ(testing::readBytes(destination / "new.txt"), "new") << c.label;
        EXPECT_EQ(namesIn(work), std::vector<std::string>{"site"}) << c.label;
        continue;
      }
      EXPECT_EQ(error, kDestinationAppeared + destination.string()) << c.label;
      EXPECT_TRUE(fs::exists(staging)) << c.label << ": the caller still owns the staging folder";
      removeTreeQuietly(staging);
      EXPECT_EQ(namesIn(work), std::vector<std::string>{"site"}) << c.label;
      EXPECT_FALSE(fs::exists(fs::symlink_status(destination / "new.txt"))) << c.label;
      if (std::string(c.label) == "folder with a file") EXPECT_EQ(testing::readBytes(destination / "mine.txt"), "mine");
      if (std::string(c.label) == "file") EXPECT_EQ(testing::readBytes(destination), "mine");
      if (std::string(c.label) == "link") EXPECT_TRUE(fs::is_symlink(destination));
    }
  }
}

TEST(Extraction, InstallingReplacesAndLeavesNoBackup) {
  ScratchFolder folder("staging-install");
  const fs::path destination = folder / "site";
  testing::writeBytes(destination / "old.txt", "old");
  fs::path staging;
  std::string error;
  ASSERT_TRUE(prepareArchiveExtraction(destination, true, staging, error)) << error;
  testing::writeBytes(staging / "new.txt", "new");
  ASSERT_TRUE(installExtractedDestination(staging, destination, true, error)) << error;
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"site"});
  EXPECT_EQ(namesIn(destination), std::vector<std::string>{"new.txt"});
  struct stat status {};
  ASSERT_EQ(::lstat(destination.c_str(), &status), 0);
  EXPECT_NE(status.st_mode & 0777, 0700u) << "the installed tree has the usual mode";

  // A file in the way is replaced by the folder too.
  testing::writeBytes(folder / "plain", "file");
  ASSERT_TRUE(prepareArchiveExtraction(folder / "plain", true, staging, error)) << error;
  ASSERT_TRUE(installExtractedDestination(staging, folder / "plain", true, error)) << error;
  EXPECT_TRUE(fs::is_directory(folder / "plain"));
}

TEST(Extraction, StagedWritesNeverFollowLinks) {
  ScratchFolder folder("staging-links");
  fs::create_directories(folder / "outside");
  fs::create_directories(folder / "stage");
  fs::create_directory_symlink(folder / "outside", folder / "stage" / "sub");
  platform::HeldFolder staging;
  ASSERT_TRUE(staging.open(folder / "stage"));
  EXPECT_LT(staging.openFileForWriting("sub/x", true, false), 0);
  EXPECT_FALSE(staging.makeFolders("sub/inner"));
  EXPECT_TRUE(fs::is_empty(folder / "outside"));
  platform::FileDescriptor file(staging.openFileForWriting("a/b/c.txt", true, false));
  ASSERT_TRUE(file);
  EXPECT_TRUE(platform::writeAll(file.get(), "abc", 3));
  EXPECT_TRUE(file.close());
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
