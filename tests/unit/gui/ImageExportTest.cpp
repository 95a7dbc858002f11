// The BMP writer, the writer chosen by extension and the export checks.
#include "runtime/lib/gui/paint/ImageExport.h"
#include "tests/unit/gui/GuiTestSupport.h"

#include "runtime/core/frames/PendingErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace zolv::runtime::gui {
namespace {

using testing::readBytes;
using testing::ScratchFolder;

// Builds the value from the highest byte down, since BMP fields are little-endian: B6 A9 03 00 at
// offset 2 reads as 0x0003A9B6, which is 240054. Indexing is unchecked, so at + 3 must lie inside
// the bytes.
std::uint32_t bmpU32(const std::string &bytes, std::size_t at) {
  std::uint32_t value = 0;
  // The cast to an unsigned byte comes first because a signed char such as B6 would widen with its
  // sign bits set and overwrite the higher bytes already gathered.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}
std::uint16_t bmpU16(const std::string &bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

TEST(ExportSizeTest, AcceptsOneTo16384) {
  EXPECT_TRUE(isValidExportSize(16384, 16384));
  EXPECT_TRUE(isValidExportSize(1, 1));
  // Each refused pair breaks the bound on one side only, so a check that looked at just the width
  // or just the height would fail here.
  EXPECT_FALSE(isValidExportSize(16385, 10));
  EXPECT_FALSE(isValidExportSize(10, 16385));
  EXPECT_FALSE(isValidExportSize(0, 10));
  EXPECT_FALSE(isValidExportSize(10, -4));
}

TEST(ImageSuffixTest, IgnoresLetterCaseAndNeedsFourCharacters) {
  EXPECT_TRUE(hasImageSuffix("shot.bmp", ".bmp"));
  EXPECT_TRUE(hasImageSuffix("SHOT.BMP", ".bmp"));
  EXPECT_TRUE(hasImageSuffix("a.PnG", ".png"));
  EXPECT_FALSE(hasImageSuffix("shot.jpg", ".bmp"));
  // Three characters cannot hold a four-character suffix; a comparison that started four from the
  // end would begin before the string.
  EXPECT_FALSE(hasImageSuffix("bmp", ".bmp"));
  EXPECT_TRUE(hasImageSuffix(".bmp", ".bmp"));
}

TEST(BmpWriterTest, WritesTheHeaderAndThePixels) {
  ScratchFolder folder;
  std::vector<std::uint8_t> pixels(300 * 200 * 4);
  // The values wrap at 256, and as 7 is odd the pattern repeats only every 256 bytes. A row takes
  // 1200 bytes, no multiple of 256, so swapped rows or shifted bytes show up in the comparison
  // below.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  const std::string path = (folder.path() / "capture.bmp").string();
  ASSERT_TRUE(writeBmpFile(path.c_str(), 300, 200, pixels));
  const std::string bytes = readBytes(path);
  // This must stop the test on a short file, because the field reads that follow index the bytes
  // without a check.
  ASSERT_EQ(bytes.size(), 54u + 240000u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(bmpU32(bytes, 2), 240054u);
  EXPECT_EQ(bmpU32(bytes, 6), 0u);
  EXPECT_EQ(bmpU32(bytes, 10), 54u);
  EXPECT_EQ(bmpU32(bytes, 14), 40u);
  EXPECT_EQ(bmpU32(bytes, 18), 300u);
  // A negative height marks a BMP whose rows run from top to bottom, which is why the pixels can
  // be compared below in the order they were passed. The cast turns the unsigned reading back into
  // -200.
  EXPECT_EQ(static_cast<std::int32_t>(bmpU32(bytes, 22)), -200);
  EXPECT_EQ(bmpU16(bytes, 26), 1);
  EXPECT_EQ(bmpU16(bytes, 28), 32);
  EXPECT_EQ(bmpU32(bytes, 30), 0u);
  EXPECT_EQ(bmpU32(bytes, 34), 240000u);
  EXPECT_EQ(bmpU32(bytes, 38), 2835u);
  EXPECT_EQ(bmpU32(bytes, 42), 2835u);
  EXPECT_EQ(bmpU32(bytes, 46), 0u);
  EXPECT_EQ(bmpU32(bytes, 50), 0u);
  EXPECT_EQ(std::memcmp(bytes.data() + 54, pixels.data(), pixels.size()), 0);
  // A smaller image replaces the file whole.
  ASSERT_TRUE(writeBmpFile(path.c_str(), 1, 1, {1, 2, 3, 4}));
  // 54 bytes of header and 4 of pixels; a writer that did not truncate would leave the earlier
  // 240054 bytes in place.
  EXPECT_EQ(readBytes(path).size(), 58u);
}

TEST(BmpWriterTest, RefusesBadInputAndLeavesNoFileBehind) {
  ScratchFolder folder;
  const std::vector<std::uint8_t> four{1, 2, 3, 4};
  const std::string path = (folder.path() / "a.bmp").string();
  EXPECT_FALSE(writeBmpFile(nullptr, 1, 1, four));
  EXPECT_FALSE(writeBmpFile("", 1, 1, four));
  EXPECT_FALSE(writeBmpFile(path.c_str(), 0, 1, four));
  // Two pixels need 8 bytes and only 4 are passed, so the buffer must match the size.
  EXPECT_FALSE(writeBmpFile(path.c_str(), 2, 1, four));
  EXPECT_FALSE(std::filesystem::exists(path));
  // A folder that is a file: nothing can be written, nothing is left.
  testing::writeText(folder.path() / "plain", "x");
  const std::string inside = (folder.path() / "plain" / "b.bmp").string();
  EXPECT_FALSE(writeBmpFile(inside.c_str(), 1, 1, four));
  const std::string missing = (folder.path() / "no" / "such" / "c.bmp").string();
  EXPECT_FALSE(writeBmpFile(missing.c_str(), 1, 1, four));
  // The one entry left is the file "plain": the failed writes added no temporary file, and the
  // missing folder "no" was not created on the way.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(ExportWriterTest, ChoosesTheWriterByExtension) {
  ScratchFolder folder;
  const std::vector<std::uint8_t> four{1, 2, 3, 4};
  const std::string upper = (folder.path() / "UP.BMP").string();
  EXPECT_TRUE(writeImageByExtension(upper.c_str(), 1, 1, four));
  EXPECT_EQ(readBytes(upper).size(), 58u);
  const std::string png = (folder.path() / "x.png").string();
  EXPECT_FALSE(writeImageByExtension(png.c_str(), 1, 1, four));
  EXPECT_FALSE(writeImageByExtension(nullptr, 1, 1, four));
  EXPECT_FALSE(std::filesystem::exists(png));
}

TEST(ExportWriterTest, RaisesTheExportMessages) {
  ScratchFolder folder;
  const std::vector<std::uint8_t> four{1, 2, 3, 4};
  struct Case {
    std::string path;
    const char *message;
  };
  const Case cases[] = {
      {"", "Export path is empty"},
      {(folder.path() / "x.jpg").string(), "Painter.exportImage supports BMP, PNG and PDF files"},
      {(folder.path() / "x.pdf").string(), "Cannot write exported image"},
      {(folder.path() / "x.png").string(), "Cannot write exported image"},
      {(folder.path() / "none" / "x.bmp").string(), "Cannot write exported image"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // Clearing before each call keeps the error of the previous case from satisfying the checks of
    // this one.
    Zolv_clearLastErrorState();
    // The outcome is read from the pending error state, not from a result of the call.
    writeExportImage(c.path.c_str(), 1, 1, four);
    ASSERT_TRUE(Zolv_hasPendingError());
    EXPECT_STREQ(Zolv_lastErrorTypeName(), "IOException");
    EXPECT_STREQ(Zolv_lastErrorMessage(), c.message);
  }
  // The last refused case leaves its error pending, which would make the success check below fail.
  Zolv_clearLastErrorState();
  const std::string good = (folder.path() / "ok.Bmp").string();
  writeExportImage(good.c_str(), 1, 1, four);
  EXPECT_FALSE(Zolv_hasPendingError());
  EXPECT_TRUE(std::filesystem::exists(good));
}

} // namespace
} // namespace zolv::runtime::gui
