// Image loading: PNG, JPEG and BMP files made by tests/gui/image_fixtures.py
// decode to the pixels PIL reads from them; damaged, hostile and refused
// files fail with their message; paths and the cache of decoded buffers.
#include "runtime/lib/gui/images/ImageLoading.h"

#include "runtime/core/frames/PendingErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace zolv::runtime::gui {
namespace {

// Gives a test a folder of its own, named from the process id and a counter so that two folders of
// one run or of parallel runs do not meet. It lasts as long as the object.
class ScratchFolder {
public:
  ScratchFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("zolv-images-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A folder left behind by an earlier process with the same id would otherwise bring its old
    // files into this test.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    // With an error code remove_all reports a failure instead of throwing it; an exception leaving
    // a destructor would end the whole test run.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path &path() const { return path_; }

private:
  static inline int counter = 0;
  std::filesystem::path path_;
};

void writeText(const std::filesystem::path &path, const std::string &text) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before the next load. Opening it also truncates, which lets a test replace a file.
  std::ofstream(path, std::ios::binary) << text;
}

std::string readBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::uint32_t le32(const std::string &bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Goes from the highest byte down, so the bytes 02 01 00 00 give 0x0102 = 258. The cast keeps a
  // byte such as 0xFF from being sign-extended where char is signed. Four bytes must exist from
  // the offset on.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

TEST(ImageLoadingTest, FixturesDecodeAsPilReadsThem) {
  ScratchFolder folder;
  const std::string command = std::string(ZOLV_TEST_PIL_PYTHON) + " '" + ZOLV_IMAGE_FIXTURES + "' '" +
                              folder.path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::istringstream manifest(readBytes(folder.path() / "manifest.txt"));
  std::string line;
  int cases = 0;
  while (std::getline(manifest, line)) {
    if (line.empty()) continue;
    // A manifest line is name, tab, kind, tab, value. For the kind "error" the value is a message;
    // for the others it is the tolerance allowed per byte.
    const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    const std::string name = line.substr(0, tab1), kind = line.substr(tab1 + 1, tab2 - tab1 - 1),
                      value = line.substr(tab2 + 1);
    const std::string path = (folder.path() / name).string();
    // A marker text, so that a successful load can be shown to leave the caller's error string
    // alone.
    std::string error = "untouched";
    const auto image = loadRasterImage(path, &error);
    ++cases;
    if (kind == "error") {
      EXPECT_EQ(image, nullptr) << name;
      const std::size_t at = value.find("{path}");
      // The message either names the place of the path with {path}, whose six characters are cut
      // out here, or has the path added at its end.
      EXPECT_EQ(error, at == std::string::npos ? value + path : value.substr(0, at) + path + value.substr(at + 6))
          << name;
      continue;
    }
    ASSERT_NE(image, nullptr) << name << ": " << error;
    EXPECT_EQ(error, "untouched") << name;
    // The expected file starts with width and height, four bytes each, followed by the pixel
    // bytes; hence the offset 8 below.
    const std::string expected = readBytes(folder.path() / (name + ".rgba"));
    ASSERT_EQ(image->width, static_cast<std::int32_t>(le32(expected, 0))) << name;
    ASSERT_EQ(image->height, static_cast<std::int32_t>(le32(expected, 4))) << name;
    // Must stop the test on a mismatch, because the loop below indexes the expected bytes by the
    // size of the decoded ones.
    ASSERT_EQ(image->pixels.size(), expected.size() - 8) << name;
    const int tolerance = std::stoi(value);
    int worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < image->pixels.size(); ++i) {
      const int difference = std::abs(image->pixels[i] - static_cast<std::uint8_t>(expected[8 + i]));
      // A strict comparison keeps the first byte that shows the largest difference, and one
      // message per image replaces one per byte.
      if (difference > worst) worst = difference, worstAt = i;
    }
    EXPECT_LE(worst, tolerance) << name << " differs at byte " << worstAt;
  }
  // Without a lower bound, an empty or cut manifest would pass with nothing compared.
  EXPECT_GE(cases, 40);
}

// A 24-bit BMP of 1 × 1 pixel holding the given colour.
std::string tinyBmp(std::uint8_t red) {
  std::string bytes = "BM";
  // Lowest byte first, as BMP stores its numbers: 58 becomes 3A 00 00 00.
  const auto put32 = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xff);
  };
  const auto put16 = [&](std::uint16_t value) { bytes += static_cast<char>(value & 0xff), bytes += static_cast<char>(value >> 8); };
  // The pixels start at 54, after 14 bytes of file header and 40 of image header; four pixel bytes
  // make the file 58 bytes long.
  put32(58), put32(0), put32(54), put32(40), put32(1), put32(1), put16(1), put16(24), put32(0);
  put32(4), put32(0), put32(0), put32(0), put32(0);
  // Blue, green and red, then one byte of padding, since a BMP row fills a multiple of four bytes.
  // The list of characters keeps the zeros that a C string would end at.
  bytes += std::string{'\x00', '\x00', static_cast<char>(red), '\x00'};
  return bytes;
}

TEST(ImageLoadingTest, HeldBuffersAreSharedAndReleasedOnesDecodedAgain) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder.path() / "sub");
  const std::filesystem::path file = folder.path() / "one.bmp";
  writeText(file, tinyBmp(10));
  std::string error;
  auto first = loadRasterImage(file.string(), &error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(first->pixels[0], 10);
  // The same file through a relative path that climbs out of a folder.
  const std::filesystem::path before = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is put back before any check can end
  // the test.
  std::filesystem::current_path(folder.path());
  auto second = loadRasterImage("sub/../one.bmp", &error);
  std::filesystem::current_path(before);
  // Compares addresses: the second load must return the same buffer, not an equal copy.
  EXPECT_EQ(second.get(), first.get());
  writeText(file, tinyBmp(99));
  // The file now says 99, but a buffer still held is handed out without reading the file again.
  EXPECT_EQ(loadRasterImage(file.string(), &error)->pixels[0], 10);
  // Both holders have to let go; either one alone would keep the old buffer in use.
  first.reset();
  second.reset();
  auto fresh = loadRasterImage(file.string(), &error);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->pixels[0], 99);
}

TEST(ImageLoadingTest, EmptyMissingAndUnreadableFiles) {
  ScratchFolder folder;
  std::string error;
  EXPECT_EQ(loadRasterImage("", &error), nullptr);
  EXPECT_EQ(error, "Image filename cannot be empty");
  const std::string missing = (folder.path() / "missing.png").string();
  EXPECT_EQ(loadRasterImage(missing, &error), nullptr);
  EXPECT_EQ(error, "Cannot open image file: " + missing);
  const std::string empty = (folder.path() / "empty.bmp").string();
  writeText(empty, "");
  EXPECT_EQ(loadRasterImage(empty, &error), nullptr);
  EXPECT_EQ(error, "Cannot decode image: " + empty);
  EXPECT_EQ(loadRasterImage(folder.path().string(), &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// The folders named here need not exist: dots, doubled slashes and ".." are worked out on the text
// alone. An empty name stays empty instead of becoming the current folder, and letter case is
// kept.
TEST(ImageLoadingTest, ResolvesAgainstTheCurrentFolderWithoutTheFileSystem) {
  const std::string current = std::filesystem::current_path().string();
  EXPECT_EQ(resolveImagePath(""), "");
  EXPECT_EQ(resolveImagePath("/a/./b//c/../d.png"), "/a/b/d.png");
  EXPECT_EQ(resolveImagePath("no/such/../x.bmp"), current + "/no/x.bmp");
  EXPECT_EQ(resolveImagePath("/a/B.PNG"), "/a/B.PNG");
}

TEST(ImageLoadingTest, SizeNativesRaiseTheLoadersMessage) {
  ScratchFolder folder;
  const std::filesystem::path file = folder.path() / "size.bmp";
  writeText(file, tinyBmp(1));
  EXPECT_EQ(zolv_gui_images_RasterImage__widthNative(file.c_str()), 1);
  EXPECT_EQ(zolv_gui_images_RasterImage__heightNative(file.c_str()), 1);
  EXPECT_FALSE(hasPendingError());
  // A null name is treated like an empty one: the result is 0 and the reason waits as the pending
  // error.
  EXPECT_EQ(zolv_gui_images_RasterImage__widthNative(nullptr), 0);
  ASSERT_TRUE(hasPendingError());
  EXPECT_STREQ(Zolv_lastErrorMessage(), "Image filename cannot be empty");
  // The pending error outlives the call that raised it, so it is cleared before the next check
  // relies on it.
  clearPendingError();
  const std::string missing = (folder.path() / "gone.jpg").string();
  EXPECT_EQ(zolv_gui_images_RasterImage__heightNative(missing.c_str()), 0);
  ASSERT_TRUE(hasPendingError());
  EXPECT_EQ(std::string(Zolv_lastErrorMessage()), "Cannot open image file: " + missing);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "zolv.io.IOException");
  clearPendingError();
}

} // namespace
} // namespace zolv::runtime::gui
