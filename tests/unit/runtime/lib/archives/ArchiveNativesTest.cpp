// The archiver natives as compiled code calls them: the overwrite choice read
// from access-mode objects, the extraction limit from the archiver object,
// each argument refusal, and failures left as one pending IOException with
// nothing written.
#include <gtest/gtest.h>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/archives/ArchiveNatives.h"
#include "runtime/lib/archives/Extraction.h"
#include "tests/unit/runtime/lib/archives/ArchiveTestSupport.h"

namespace zolv::runtime::archives {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::ScratchFolder;

// The pending error as "Type: message", cleared; "" when none.
std::string takeError() {
  if (Zolv_hasPendingError() == 0) return "";
  std::string error = std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  Zolv_clearLastErrorState();
  return error;
}

void *enumState(const char *qualified) {
  void *mode = Zolv_allocObject("zolv.io.FileAccessMode");
  Zolv_setField_ptr(mode, "__zolvEnumStateName", newRuntimeString(std::string_view(qualified)));
  return mode;
}

void *valued(const char *className, std::int64_t value) {
  void *mode = Zolv_allocObject(className);
  Zolv_setField_i64(mode, "value", value);
  return mode;
}

void *archiver(const char *className, std::int64_t limit) {
  void *object = Zolv_allocObject(className);
  Zolv_setField_i64(object, "maxExtractedBytes", limit);
  return object;
}

TEST(ArchiveNatives, OverwriteChoiceOfAccessModes) {
  void *stateName = Zolv_allocObject("Other");
  Zolv_setField_ptr(stateName, "_stateName", newRuntimeString(std::string_view("OVERWRITE")));
  struct Case {
    const char *label;
    void *mode;
    bool overwrite;
  };
  const Case cases[] = {
      {"null", nullptr, false},
      {"enum OVERWRITE", enumState("FileAccessMode.OVERWRITE"), true},
      {"enum CREATE", enumState("FileAccessMode.CREATE"), false},
      {"bare OVERWRITE", enumState("OVERWRITE"), true},
      {"a longer name", enumState("FileAccessMode.NOT_OVERWRITE_X"), false},
      {"_stateName", stateName, true},
      {"FileAccessMode value 1", valued("FileAccessMode", 1), true},
      {"qualified value 1", valued("zolv.io.FileAccessMode", 1), true},
      {"FileAccessMode value 0", valued("FileAccessMode", 0), false},
      {"another class value 1", valued("Mode", 1), false},
  };
  for (const Case &c : cases) EXPECT_EQ(isOverwriteAccessMode(c.mode), c.overwrite) << c.label;
}

TEST(ArchiveNatives, RefusalsBeforeAnythingIsRead) {
  ScratchFolder folder("natives-refusals");
  testing::writeBytes(folder / "src" / "a.txt", "a");
  const std::string source = (folder / "src").string();
  const std::string zip = (folder / "a.zip").string();
  zolv_io_archives_ZipArchiver_makeArchive(nullptr, "", zip.c_str(), nullptr);
  EXPECT_EQ(takeError(), "zolv.io.IOException: Source and archive paths are required");
  zolv_io_archives_ZipArchiver_unpackArchive(nullptr, zip.c_str(), nullptr, nullptr);
  EXPECT_EQ(takeError(), "zolv.io.IOException: Archive and destination paths are required");
  zolv_io_archives_TarArchiver_makeArchive(nullptr, (folder / "missing").c_str(), "", nullptr);
  EXPECT_EQ(takeError(), "zolv.io.IOException: Archive path is required");
  zolv_io_archives_TgzArchiver_makeArchive(nullptr, nullptr, (folder / "x.tgz").c_str(), nullptr);
  EXPECT_EQ(takeError(), "zolv.io.IOException: Source path is required");
  zolv_io_archives_TarArchiver_unpackArchive(nullptr, source.c_str(), (folder / "out").c_str(), nullptr);
  EXPECT_EQ(takeError(), "zolv.io.IOException: Archive file does not exist");
  zolv_io_archives_TgzArchiver_unpackArchive(nullptr, nullptr, (folder / "out").c_str(), nullptr);
  EXPECT_EQ(takeError(), "zolv.io.IOException: Archive path is required");
  // A path that is not UTF-8.
  zolv_io_archives_ZipArchiver_makeArchive(nullptr, source.c_str(), (folder.path().string() + "/\xFF.zip").c_str(),
                                           nullptr);
  EXPECT_NE(takeError().find("zolv.io.IOException: "), std::string::npos);
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"src"});
}

TEST(ArchiveNatives, ModesAndLimitsOfTheArchivers) {
  ScratchFolder folder("natives-modes");
  testing::writeBytes(folder / "src" / "ten.txt", "0123456789");
  const std::string source = (folder / "src").string();
  for (const char *kind : {"Zip", "Tar", "Tgz"}) {
    const std::string name = kind;
    auto make = name == "Zip"   ? zolv_io_archives_ZipArchiver_makeArchive
                : name == "Tar" ? zolv_io_archives_TarArchiver_makeArchive
                                : zolv_io_archives_TgzArchiver_makeArchive;
    auto unpack = name == "Zip"   ? zolv_io_archives_ZipArchiver_unpackArchive
                  : name == "Tar" ? zolv_io_archives_TarArchiver_unpackArchive
                                  : zolv_io_archives_TgzArchiver_unpackArchive;
    const std::string archive = (folder / (name + ".archive")).string();
    testing::writeBytes(archive, "old");
    // A null mode never overwrites; OVERWRITE replaces the file.
    make(nullptr, source.c_str(), archive.c_str(), nullptr);
    EXPECT_EQ(takeError(), "zolv.io.IOException: Archive already exists") << name;
    EXPECT_EQ(testing::readBytes(archive), "old") << name;
    make(nullptr, source.c_str(), archive.c_str(), enumState("FileAccessMode.OVERWRITE"));
    ASSERT_EQ(takeError(), "") << name;
    EXPECT_NE(testing::readBytes(archive), "old") << name;
    // The archiver's limit: the ten bytes of the file pass at ten, not at
    // nine; for gzip-TAR it bounds the TAR the member holds (ISIZE: a header,
    // the data block and the end marker).
    const std::int64_t exact = name == "Tgz" ? 2048 : 10;
    const std::string limited = (folder / (name + "-limited")).string();
    unpack(archiver("Archiver", exact - 1), archive.c_str(), limited.c_str(), nullptr);
    EXPECT_EQ(takeError(), std::string("zolv.io.IOException: ") + kExtractionLimitExceeded) << name;
    EXPECT_FALSE(fs::exists(limited)) << name;
    unpack(archiver("Archiver", exact), archive.c_str(), limited.c_str(), nullptr);
    ASSERT_EQ(takeError(), "") << name;
    EXPECT_EQ(testing::readBytes(fs::path(limited) / "ten.txt"), "0123456789") << name;
    // An existing destination stays unless the mode says OVERWRITE.
    unpack(nullptr, archive.c_str(), limited.c_str(), valued("FileAccessMode", 0));
    EXPECT_EQ(takeError(), "zolv.io.IOException: Destination already exists") << name;
    unpack(nullptr, archive.c_str(), limited.c_str(), valued("FileAccessMode", 1));
    EXPECT_EQ(takeError(), "") << name;
  }
  // A plain TAR given to the gzip-TAR archiver.
  zolv_io_archives_TgzArchiver_unpackArchive(nullptr, (folder / "Tar.archive").c_str(), (folder / "wrong").c_str(),
                                             nullptr);
  EXPECT_EQ(takeError(), "zolv.io.IOException: Invalid gzip stream");
  EXPECT_FALSE(fs::exists(folder / "wrong"));
}

} // namespace
} // namespace zolv::runtime::archives
