// The BMP writer, the writer chosen by extension and the export checks.
#include "runtime/lib/gui/paint/ImageExport.h"
#include "tests/unit/runtime/lib/gui/GuiTestSupport.h"

#include "runtime/core/frames/PendingErrors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace zolv::runtime::gui {
namespace {

using testing::readBytes;
using testing::ScratchFolder;

// Reads a little-endian number from its highest byte down: B6 A9 03 00 gives 240054. The cast to
// an unsigned byte matters, since a negative char would fill the upper bits with ones. The index
// is not checked, so the caller asserts the file size first.
std::uint32_t bmpU32(const std::string &bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}
std::uint16_t bmpU16(const std::string &bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

TEST(ExportSizeTest, AcceptsOneTo16384) {
  // The limit holds for each side by itself, not for the area, so the largest square is accepted
  // too.
  EXPECT_TRUE(isValidExportSize(16384, 16384));
  EXPECT_TRUE(isValidExportSize(1, 1));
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
  // "bmp" is shorter than the suffix and must be refused before any characters are compared from
  // the end. A name that is nothing but the suffix counts.
  EXPECT_FALSE(hasImageSuffix("bmp", ".bmp"));
  EXPECT_TRUE(hasImageSuffix(".bmp", ".bmp"));
}

TEST(BmpWriterTest, WritesTheHeaderAndThePixels) {
  ScratchFolder folder;
  std::vector<std::uint8_t> pixels(300 * 200 * 4);
  // Since 7 is odd, the values run through all 256 bytes before they repeat. A row of 1200 bytes
  // is no multiple of 256, so row 1 starts with 208 where row 0 starts with 0, and swapped
  // neighbouring rows would show.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  const std::string path = (folder.path() / "capture.bmp").string();
  ASSERT_TRUE(writeBmpFile(path.c_str(), 300, 200, pixels));
  const std::string bytes = readBytes(path);
  // The 54 bytes are a 14-byte file header and a 40-byte info header. This is an assertion because
  // the reads below index into the bytes.
  ASSERT_EQ(bytes.size(), 54u + 240000u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(bmpU32(bytes, 2), 240054u);
  EXPECT_EQ(bmpU32(bytes, 6), 0u);
  EXPECT_EQ(bmpU32(bytes, 10), 54u);
  EXPECT_EQ(bmpU32(bytes, 14), 40u);
  EXPECT_EQ(bmpU32(bytes, 18), 300u);
  // A negative height marks the rows as stored from the top down. That is why the pixel data can
  // be compared with the buffer directly at the end, without turning the rows round.
  EXPECT_EQ(static_cast<std::int32_t>(bmpU32(bytes, 22)), -200);
  EXPECT_EQ(bmpU16(bytes, 26), 1);
  EXPECT_EQ(bmpU16(bytes, 28), 32);
  EXPECT_EQ(bmpU32(bytes, 30), 0u);
  EXPECT_EQ(bmpU32(bytes, 34), 240000u);
  // The resolution is given in pixels per metre; 2835 is about 72 per inch.
  EXPECT_EQ(bmpU32(bytes, 38), 2835u);
  EXPECT_EQ(bmpU32(bytes, 42), 2835u);
  EXPECT_EQ(bmpU32(bytes, 46), 0u);
  EXPECT_EQ(bmpU32(bytes, 50), 0u);
  EXPECT_EQ(std::memcmp(bytes.data() + 54, pixels.data(), pixels.size()), 0);
  // A smaller image replaces the file whole.
  ASSERT_TRUE(writeBmpFile(path.c_str(), 1, 1, {1, 2, 3, 4}));
  // 54 header bytes and one pixel of 4. Had the old file been overwritten in place without being
  // cut, its 240054 bytes would still be there.
  EXPECT_EQ(readBytes(path).size(), 58u);
}

TEST(BmpWriterTest, RefusesBadInputAndLeavesNoFileBehind) {
  ScratchFolder folder;
  const std::vector<std::uint8_t> four{1, 2, 3, 4};
  const std::string path = (folder.path() / "a.bmp").string();
  EXPECT_FALSE(writeBmpFile(nullptr, 1, 1, four));
  EXPECT_FALSE(writeBmpFile("", 1, 1, four));
  EXPECT_FALSE(writeBmpFile(path.c_str(), 0, 1, four));
  // Two pixels need 8 bytes and the buffer has 4, so the size check must refuse before anything is
  // read past its end.
  EXPECT_FALSE(writeBmpFile(path.c_str(), 2, 1, four));
  EXPECT_FALSE(std::filesystem::exists(path));
  // A folder that is a file: nothing can be written, nothing is left.
  testing::writeText(folder.path() / "plain", "x");
  const std::string inside = (folder.path() / "plain" / "b.bmp").string();
  EXPECT_FALSE(writeBmpFile(inside.c_str(), 1, 1, four));
  const std::string missing = (folder.path() / "no" / "such" / "c.bmp").string();
  EXPECT_FALSE(writeBmpFile(missing.c_str(), 1, 1, four));
  // The one entry is "plain". The count also shows that the writer did not create the missing
  // folder "no" and left no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(ExportWriterTest, ChoosesTheWriterByExtension) {
  ScratchFolder folder;
  const std::vector<std::uint8_t> four{1, 2, 3, 4};
  const std::string upper = (folder.path() / "UP.BMP").string();
  EXPECT_TRUE(writeImageByExtension(upper.c_str(), 1, 1, four));
  // The sizes identify the format that was written: 58 bytes is a BMP of one pixel. A PNG of 70
  // bytes is 8 for the signature, 25 for the header chunk, 12 + 13 for the image data and 12 for
  // the end chunk.
  EXPECT_EQ(readBytes(upper).size(), 58u);
  const std::string png = (folder.path() / "x.PNG").string();
  EXPECT_TRUE(writeImageByExtension(png.c_str(), 1, 1, four));
  EXPECT_EQ(readBytes(png).size(), 70u); // 13 bytes of image data, as zlib.compress(raw, 1) makes them
  const std::string pdf = (folder.path() / "x.Pdf").string();
  EXPECT_TRUE(writeImageByExtension(pdf.c_str(), 1, 1, four));
  EXPECT_EQ(readBytes(pdf).size(), 672u);
  const std::string jpg = (folder.path() / "x.jpg").string();
  // An unknown extension fails without falling back to some format, and no file appears under that
  // name.
  EXPECT_FALSE(writeImageByExtension(jpg.c_str(), 1, 1, four));
  EXPECT_FALSE(writeImageByExtension(nullptr, 1, 1, four));
  EXPECT_FALSE(std::filesystem::exists(jpg));
}

TEST(ExportWriterTest, RaisesTheExportMessages) {
  ScratchFolder folder;
  const std::vector<std::uint8_t> four{1, 2, 3, 4};
  struct Case {
    std::string path;
    const char *message;
  };
  // An empty path has no supported extension either, so its own message shows that it is tested
  // first. The missing folder is tried with all three formats, which must report the same text.
  const Case cases[] = {
      {"", "Export path is empty"},
      {(folder.path() / "x.jpg").string(), "Painter.exportImage supports BMP, PNG and PDF files"},
      {(folder.path() / "none" / "x.pdf").string(), "Cannot write exported image"},
      {(folder.path() / "none" / "x.png").string(), "Cannot write exported image"},
      {(folder.path() / "none" / "x.bmp").string(), "Cannot write exported image"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // The error state outlives a call, so it is cleared before each case. Otherwise an error left
    // by the previous case would satisfy the assertion below.
    Zolv_clearLastErrorState();
    // The function returns nothing; a failure shows only as a pending error with a type and a
    // message.
    writeExportImage(c.path.c_str(), 1, 1, four);
    ASSERT_TRUE(Zolv_hasPendingError());
    EXPECT_STREQ(Zolv_lastErrorTypeName(), "zolv.io.IOException");
    EXPECT_STREQ(Zolv_lastErrorMessage(), c.message);
  }
  Zolv_clearLastErrorState();
  const std::string good = (folder.path() / "ok.Bmp").string();
  writeExportImage(good.c_str(), 1, 1, four);
  EXPECT_FALSE(Zolv_hasPendingError());
  EXPECT_TRUE(std::filesystem::exists(good));
}

TEST(ExportWriterTest, CapturesAreWrittenOnlyAsBmp) {
  ScratchFolder folder;
  const std::vector<std::uint8_t> four{1, 2, 3, 4};
  struct Case {
    std::string path;
    const char *message;
  };
  // A capture accepts fewer formats than an export: ".png" is refused here although the export
  // writes it. "bmp" without the dot is a name and not an extension, so it gets the same message.
  const Case cases[] = {
      {"", "Capture path is empty"},
      {(folder.path() / "shot.png").string(), "Window.capture currently supports BMP files (.bmp)"},
      {"bmp", "Window.capture currently supports BMP files (.bmp)"},
      {(folder.path() / "none" / "shot.bmp").string(), "Cannot write capture image"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    Zolv_clearLastErrorState();
    // The capture takes a pointer and a byte count, so the vector must stay alive during the call.
    writeCaptureImage(c.path.c_str(), 1, 1, four.data(), four.size());
    ASSERT_TRUE(Zolv_hasPendingError());
    EXPECT_STREQ(Zolv_lastErrorTypeName(), "zolv.io.IOException");
    EXPECT_STREQ(Zolv_lastErrorMessage(), c.message);
  }
  Zolv_clearLastErrorState();
  // A null path is reported like an empty one and is not read.
  writeCaptureImage(nullptr, 1, 1, four.data(), four.size());
  EXPECT_STREQ(Zolv_lastErrorMessage(), "Capture path is empty");
  Zolv_clearLastErrorState();
  const std::string good = (folder.path() / "shot.BMP").string();
  writeCaptureImage(good.c_str(), 1, 1, four.data(), four.size());
  EXPECT_FALSE(Zolv_hasPendingError());
  EXPECT_EQ(readBytes(good).size(), 58u);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "shot.png"));
}

// Turns two hex digits at a time into one byte, so "8950" gives 0x89 and 0x50. An odd digit at the
// end is ignored, and a pair that does not begin with a hex digit makes std::stoi throw.
std::string fromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// The scan line to be compressed is a filter byte 0 followed by red, green, blue and alpha: 0, 30,
// 20, 10, 0. The buffer has blue first, so the writer must swap the two colours.
TEST(PngWriterTest, WritesTheOnePixelFileByteForByte) {
  ScratchFolder folder;
  const std::string path = (folder.path() / "one.png").string();
  // Blue 10, green 20, red 30 and alpha 0, which stays 0.
  ASSERT_TRUE(writePngFile(path.c_str(), 1, 1, {10, 20, 30, 0}));
  // Made with python3's struct, zlib.compress(raw, 1) and zlib.crc32.
  EXPECT_EQ(readBytes(path), fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d4944"
                                     "41547801639013e162000000cd003d36399a290000000049454e44ae426082"));
}

// Runs python3 on the PNG file: every chunk's CRC, the header, the scan
// lines inflated (zlib checks the Adler-32) against the pixels as RGBA, the
// image data the very bytes of python3's zlib.compress at level 1, and the
// file's size. Answers what it printed ("ok" and the size, or the failure).
std::string checkPngWithPython(const ScratchFolder &folder, const std::string &path, std::int32_t width,
                               std::int32_t height, const std::string &pixelsPath) {
  const std::string script = (folder.path() / "check.py").string();
  // The script rebuilds the scan lines on its own: it swaps blue and red in a copy of the buffer
  // and puts a filter byte 0 before each row. A failed assert ends it before "ok" is printed, and
  // its message becomes the answer.
  testing::writeText(script, R"(import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
w, h = int(sys.argv[2]), int(sys.argv[3])
bgra = open(sys.argv[4], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
at, chunks = 8, []
while at < len(data):
    length, kind = struct.unpack_from('>I4s', data, at)
    body = data[at + 8:at + 8 + length]
    assert struct.unpack_from('>I', data, at + 8 + length)[0] == zlib.crc32(kind + body), kind
    chunks.append((kind, body))
    at += 12 + length
assert [kind for kind, _ in chunks] == [b'IHDR', b'IDAT', b'IEND'], chunks
assert chunks[0][1] == struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)
rgba = bytearray(bgra)
rgba[0::4], rgba[2::4] = bgra[2::4], bgra[0::4]
row = 4 * w
raw = b''.join(b'\0' + bytes(rgba[y * row:(y + 1) * row]) for y in range(h))
assert zlib.decompress(chunks[1][1]) == raw, 'other scan lines'
assert chunks[1][1] == zlib.compress(raw, 1), 'other compressed bytes than zlib.compress(raw, 1)'
print('ok', len(data))
)");
  // The arguments are in the order in which the script reads them: image, width, height, pixel
  // file. Error output is joined to the normal output so that a failed assert appears in the
  // test's message.
  const std::string command = std::string(ZOLV_TEST_PYTHON) + " '" + script + "' '" + path + "' " +
                              std::to_string(width) + " " + std::to_string(height) + " '" + pixelsPath + "' 2>&1";
  FILE *pipe = ::popen(command.c_str(), "r");
  // This covers only a pipe that cannot be opened. If the interpreter itself is missing, the
  // shell's complaint arrives as output instead.
  if (pipe == nullptr) return "no python3";
  std::string output;
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ::pclose(pipe);
  // The exit status is not needed, because the caller compares the whole text and anything but
  // "ok" with the right size fails.
  return output;
}

TEST(PngWriterTest, CompressesTheScanLinesAsZlibDoesAtItsFastestLevel) {
  // The pixel bytes: all the same, a period of 251 that never lines up
  // with channels or rows, or a flat drawing of a few shapes.
  enum class Pattern { Flat, Period, Drawing };
  struct Case {
    std::int32_t width, height;
    Pattern pattern;
    std::size_t largestFile; // the file holds at most this many bytes
  };
  // A row takes 1 + 4 * width raw bytes. For 5461 by 3 that is 3 * 21845 = 65535, the largest
  // number 16 bits can hold. For 4097 by 1030 it is 16389 * 1030 = 16880670. The last limit is
  // 165888 bytes, a fiftieth of the 8294400 in the buffer.
  const Case cases[] = {
      {5461, 3, Pattern::Flat, 2000},               // one row of 65535 raw bytes and more
      {16384, 1, Pattern::Period, 16384 * 4 + 200}, // one long row
      {4097, 1030, Pattern::Period, 2000000},       // an odd pixel at each row's end, above 2^24 raw bytes
      {1920, 1080, Pattern::Drawing, 8294400 / 50}, // a drawing: far below its raw bytes
  };
  ScratchFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The fill value 7 is already the flat pattern; the loop overwrites it for the other two. The
    // cast comes first so that the product is taken in std::size_t.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width) * c.height * 4, 7);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      if (c.pattern == Pattern::Period) pixels[i] = static_cast<std::uint8_t>(i % 251);
      if (c.pattern == Pattern::Drawing) {
        // Four bytes make a pixel, so i / 4 is the pixel's index: the remainder by the width is
        // the column and the quotient the row.
        const std::size_t x = i / 4 % static_cast<std::size_t>(c.width), y = i / 4 / static_cast<std::size_t>(c.width);
        const bool band = y >= 200 && y < 320, box = x >= 300 && x < 900 && y >= 500 && y < 800;
        // Byte 3 of a pixel is alpha and stays opaque. The band is a ramp from 0 at the left to
        // 255 at column 1919, the box has the channels 0, 40 and 80, and the rest is a light grey
        // of 240. The rows of band and box do not overlap.
        pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : band ? x * 255 / 1919 : box ? 40 * (i % 4) : 240);
      }
    }
    const std::string path = (folder.path() / "image.png").string();
    const std::string pixelsPath = (folder.path() / "image.bgra").string();
    // The script needs the untouched buffer as a file. Both files keep their names from case to
    // case, so each case replaces those of the last one.
    testing::writeText(pixelsPath, std::string(pixels.begin(), pixels.end()));
    ASSERT_TRUE(writePngFile(path.c_str(), c.width, c.height, pixels));
    const std::string bytes = readBytes(path);
    // The expected text ends with the newline that print adds. The size in it shows that the
    // script read the same file as this test.
    EXPECT_EQ(checkPngWithPython(folder, path, c.width, c.height, pixelsPath), "ok " + std::to_string(bytes.size()) + "\n");
    EXPECT_LE(bytes.size(), c.largestFile);
  }
}

TEST(PngWriterTest, RefusesBadInputAndKeepsTheOldFile) {
  ScratchFolder folder;
  const std::string path = (folder.path() / "keep.png").string();
  testing::writeText(path, "old");
  // This is 12 bytes where a 2 by 2 image needs 16, so one whole pixel is missing.
  const std::vector<std::uint8_t> shortByOne(2 * 2 * 4 - 4);
  EXPECT_FALSE(writePngFile(path.c_str(), 2, 2, shortByOne));
  EXPECT_FALSE(writePngFile(path.c_str(), 0, 1, {}));
  EXPECT_FALSE(writePngFile(path.c_str(), 1, -1, {1, 2, 3, 4}));
  EXPECT_FALSE(writePngFile(nullptr, 1, 1, {1, 2, 3, 4}));
  EXPECT_FALSE(writePngFile("", 1, 1, {1, 2, 3, 4}));
  // The five refused calls must not have opened the target for writing, as that alone would have
  // emptied it.
  EXPECT_EQ(readBytes(path), "old");
  const std::string missing = (folder.path() / "no" / "such" / "x.png").string();
  EXPECT_FALSE(writePngFile(missing.c_str(), 1, 1, {1, 2, 3, 4}));
  // A target that cannot be replaced (a folder) keeps no temporary beside it.
  std::filesystem::create_directory(folder.path() / "dir.png");
  const std::string folderTarget = (folder.path() / "dir.png").string();
  EXPECT_FALSE(writePngFile(folderTarget.c_str(), 1, 1, {1, 2, 3, 4}));
  // The two entries are "keep.png" and the folder "dir.png", so the missing folder was not created
  // either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

TEST(PixelBufferTest, NeedsExactlyFourBytesAPixel) {
  EXPECT_TRUE(isValidPixelBuffer(2, 3, std::vector<std::uint8_t>(24)));
  EXPECT_FALSE(isValidPixelBuffer(2, 3, std::vector<std::uint8_t>(23)));
  EXPECT_FALSE(isValidPixelBuffer(2, 3, std::vector<std::uint8_t>(25)));
  // Zero pixels need zero bytes and the empty buffer has just that, so the sides must be tested by
  // themselves and not only through the product.
  EXPECT_FALSE(isValidPixelBuffer(0, 3, {}));
  EXPECT_FALSE(isValidPixelBuffer(3, 0, {}));
  // The product taken in 32 bits would wrap to 0.
  EXPECT_FALSE(isValidPixelBuffer(65536, 16384, {}));
}

TEST(PdfWriterTest, WritesTheOnePixelDocument) {
  ScratchFolder folder;
  const std::string path = (folder.path() / "one.pdf").string();
  ASSERT_TRUE(writePdfFile(path.c_str(), 1, 1, {10, 20, 30, 255}));
  const std::string bytes = readBytes(path);
  ASSERT_EQ(bytes.size(), 672u);
  EXPECT_EQ(bytes.substr(0, 9), "%PDF-1.4\n");
  // These are the byte offsets at which the five objects begin. The first follows the 9 bytes of
  // the version line, and the cross-reference table at the end must repeat the same numbers.
  const std::size_t objects[] = {9, 58, 115, 245, 344};
  for (std::size_t n = 1; n <= 5; ++n) {
    EXPECT_EQ(bytes.substr(objects[n - 1], 8), std::to_string(n) + " 0 obj\n");
  }
  // The length of 49 counts the drawing commands without the newline before "endstream". The
  // square is 595 - 2 * 18 = 559 points high and is centred at (842 - 559) / 2 = 141.5.
  EXPECT_EQ(bytes.substr(245, 99), "4 0 obj\n<< /Length 49 >>\nstream\nq 559.000 0 0 559.000 141.500 18.000 cm /Im0 Do "
                                   "Q\nendstream\nendobj\n");
  EXPECT_NE(bytes.find("/MediaBox [0 0 842 595]"), std::string::npos);
  // The three image bytes are 30, 20 and 10: red comes first, unlike in the buffer, and the alpha
  // is gone.
  EXPECT_NE(bytes.find("/Length 3 >>\nstream\n\x1e\x14\x0a\nendstream"), std::string::npos);
  // Readers find the table through the number after "startxref", so it must be the very offset 489
  // where "xref" begins. Any change in the length of an earlier object moves these numbers.
  EXPECT_EQ(bytes.substr(489), "xref\n0 6\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n"
                               "0000000115 00000 n \n0000000245 00000 n \n0000000344 00000 n \n"
                               "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n489\n%%EOF\n");
}

TEST(PdfWriterTest, FitsTheImageOnAnA4Page) {
  struct Case {
    std::int32_t width, height;
    const char *mediaBox;
    const char *content;
  };
  // The scale is the smaller of the two ratios of page area to image, with 18 points kept free on
  // each side. For 640 by 480 on a landscape page these are 806 / 640 = 1.259 and 559 / 480 =
  // 1.165, so the height decides and the width becomes 745.333. Only an image taller than wide
  // gets the upright page; a square stays landscape.
  const Case cases[] = {
      {100, 50, "[0 0 842 595]", "q 806.000 0 0 403.000 18.000 96.000 cm /Im0 Do Q"},
      {50, 100, "[0 0 595 842]", "q 403.000 0 0 806.000 96.000 18.000 cm /Im0 Do Q"},
      {64, 64, "[0 0 842 595]", "q 559.000 0 0 559.000 141.500 18.000 cm /Im0 Do Q"},
      {640, 480, "[0 0 842 595]", "q 745.333 0 0 559.000 48.333 18.000 cm /Im0 Do Q"},
      {16384, 1, "[0 0 842 595]", "q 806.000 0 0 0.049 18.000 297.475 cm /Im0 Do Q"},
  };
  ScratchFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    const std::string path = (folder.path() / "page.pdf").string();
    ASSERT_TRUE(writePdfFile(path.c_str(), c.width, c.height,
                             std::vector<std::uint8_t>(static_cast<std::size_t>(c.width) * c.height * 4)));
    const std::string bytes = readBytes(path);
    EXPECT_NE(bytes.find(std::string("/MediaBox ") + c.mediaBox), std::string::npos);
    EXPECT_NE(bytes.find(std::string("stream\n") + c.content + "\nendstream"), std::string::npos);
    // Object 4 starts at the same byte in each case, since both page boxes are texts of equal
    // length and the image's dimensions do not shift it.
    EXPECT_EQ(bytes.substr(245, 8), "4 0 obj\n");
  }
}

TEST(PdfWriterTest, CompositesOverWhite) {
  ScratchFolder folder;
  const std::string path = (folder.path() / "alpha.pdf").string();
  // Four pixels (blue, green, red, alpha): invisible, opaque, half and nearly clear.
  const std::vector<std::uint8_t> pixels{9, 99, 199, 0, 1, 2, 3, 255, 100, 0, 255, 128, 0, 0, 0, 1};
  ASSERT_TRUE(writePdfFile(path.c_str(), 4, 1, pixels));
  const std::string bytes = readBytes(path);
  // Four pixels at three bytes each give the length 12. The searched text is 21 characters long,
  // which is where the 21 below comes from.
  const std::size_t at = bytes.find("/Length 12 >>\nstream\n");
  ASSERT_NE(at, std::string::npos);
  // floor((c * a + 255 * (255 - a)) / 255) for red, green, blue.
  const std::string expected{'\xff', '\xff', '\xff', '\x03', '\x02', '\x01', '\xff', '\x7f', '\xb1', '\xfe', '\xfe', '\xfe'};
  // For the third pixel, with alpha 128, blue is (100 * 128 + 255 * 127) / 255 = 177, or b1, green
  // is 127 and red stays 255. The invisible pixel turns white whatever its colour, and black with
  // alpha 1 gives 254.
  EXPECT_EQ(bytes.substr(at + 21, 12), expected);
}

TEST(PdfWriterTest, RefusesBadInputAndKeepsTheOldFile) {
  ScratchFolder folder;
  const std::string path = (folder.path() / "keep.pdf").string();
  testing::writeText(path, "old");
  // The buffer has 12 of the 16 bytes needed. The check must come before the target is touched,
  // because the old text is expected unchanged afterwards.
  EXPECT_FALSE(writePdfFile(path.c_str(), 2, 2, std::vector<std::uint8_t>(12)));
  EXPECT_FALSE(writePdfFile(path.c_str(), 0, 0, {}));
  EXPECT_FALSE(writePdfFile("", 1, 1, {1, 2, 3, 4}));
  EXPECT_EQ(readBytes(path), "old");
  const std::string missing = (folder.path() / "no" / "x.pdf").string();
  EXPECT_FALSE(writePdfFile(missing.c_str(), 1, 1, {1, 2, 3, 4}));
  // Only "keep.pdf" remains: no temporary file and no folder "no".
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

} // namespace
} // namespace zolv::runtime::gui
