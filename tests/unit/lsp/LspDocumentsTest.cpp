/*
 * Checks the text and path helpers behind open documents: UTF-16 positions turned into byte
 * offsets, ranged edits, URIs turned into paths and back, percent coding and file reads. Most
 * tests walk a table of cases and print the failing input with the expectation. The helpers lean
 * on each other: an edit takes its ends as the same line and character positions the first test
 * covers, and a URI must survive the trip to a path and back. The last test works on real files in
 * a temporary directory of its own.
 */
#include "lsp/Documents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace zolv::lsp {
namespace {

// The largest size_t can't be an offset into these short texts, so one column of the table holds
// either the expected offset or a refusal.
constexpr std::size_t fails = static_cast<std::size_t>(-1);

// Searches from the start of the text, position 0:0 at offset 0, and folds the bool result and the
// out parameter into one value.
std::size_t offsetOf(std::string_view text, std::uint32_t line, std::uint32_t character) {
  std::size_t offset = 0;
  return positionToOffset(text, TextPosition{line, character}, TextPosition{}, 0, offset) ? offset : fails;
}

// U+1F600 takes four bytes but two UTF-16 units, so in the first text character 1 is byte 1 and
// character 3 is byte 5, while character 2 falls inside the surrogate pair and is refused. A
// carriage return that ends a line is not part of it, which makes 0:3 in "ab\r\n" a refusal, yet
// one in mid-line counts as a character.
TEST(LspDocuments, PositionsInUtf16Units) {
  struct Case {
    std::string text;
    std::uint32_t line;
    std::uint32_t character;
    std::size_t offset;
  };
  // The literal is split before the b because a hex escape takes every hex digit that follows, and
  // b is one.
  const std::string astral = "a\xf0\x9f\x98\x80" "b";  // a letter, U+1F600, a letter
  const std::vector<Case> cases = {
      {astral, 0, 0, 0},           {astral, 0, 1, 1},          {astral, 0, 2, fails},       {astral, 0, 3, 5},
      {astral, 0, 4, 6},           {astral, 0, 5, fails},      {astral, 1, 0, fails},
      {"ab\r\n", 0, 2, 2},         {"ab\r\n", 0, 3, fails},    {"ab\r\n", 1, 0, 4},         {"ab\r\n", 2, 0, fails},
      {"ab\n", 1, 0, 3},           {"ab\n", 1, 1, fails},      {"ab\r", 0, 2, 2},           {"ab\r", 0, 3, fails},
      {"a\rb\n", 0, 2, 2},         {"a\rb\n", 0, 3, 3},        {"\xc3\xbcx", 0, 1, 2},       {"\xc3\xbcx", 0, 2, 3},
      {"", 0, 0, 0},               {"", 0, 1, fails},
      // Invalid UTF-8 before the position: a stray continuation byte, an
      // overlong form, a surrogate, a sequence cut by the line's end.
      {"\x80x", 0, 1, fails},      {"\xc0\xafx", 0, 1, fails}, {"\xed\xa0\x80x", 0, 1, fails}, {"\xe2\x82\nx", 0, 1, fails},
      // Before the invalid byte all is well.
      {"x\x80", 0, 1, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(offsetOf(c.text, c.line, c.character), c.offset)
        << "'" << c.text << "' " << c.line << ":" << c.character;
  }
}

TEST(LspDocuments, RangedEdits) {
  struct Case {
    std::string text;
    TextPosition start;
    TextPosition end;
    std::string newText;
    bool applied;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"abc\ndef\n", {1, 1}, {1, 2}, "X", true, "abc\ndXf\n"},
      {"abc\ndef\n", {0, 3}, {1, 0}, "", true, "abcdef\n"},
      {"abc\ndef\n", {2, 0}, {2, 0}, "ghi", true, "abc\ndef\nghi"},
      {"abc\ndef\n", {3, 0}, {3, 0}, "x", false, "abc\ndef\n"},
      {"abc\ndef\n", {1, 2}, {1, 1}, "x", false, "abc\ndef\n"},
      {"abc\ndef\n", {1, 2}, {0, 3}, "x", false, "abc\ndef\n"},
      {"abc\ndef\n", {0, 1}, {0, 9}, "x", false, "abc\ndef\n"},
      {"a\xf0\x9f\x98\x80" "b\r\nc", {0, 1}, {0, 3}, "-", true, "a-b\r\nc"},
      {"a\xf0\x9f\x98\x80" "b\r\nc", {0, 2}, {0, 3}, "-", false, "a\xf0\x9f\x98\x80" "b\r\nc"},
      {"a\r\nb", {0, 1}, {1, 0}, "", true, "ab"},
      {"", {0, 0}, {0, 0}, "new", true, "new"},
  };
  for (const Case &c : cases) {
    // The edit works in place, so each case gets its own copy.
    std::string text = c.text;
    EXPECT_EQ(applyRangeEdit(text, c.start, c.end, c.newText), c.applied) << c.text;
    EXPECT_EQ(text, c.result) << c.text;
  }
}

// The slash before a drive letter is dropped, also when the colon arrives as %3A, but stays for
// other absolute paths. The scheme is matched in lower case only, and what is not a local file URI
// comes back unchanged, except that an empty URI gets a fixed name.
TEST(LspDocuments, UrisToPaths) {
  struct Case {
    std::string uri;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"file:///C:/data/a%20b.zv", "C:/data/a b.zv"},
      {"file://localhost/C:/x.zv", "C:/x.zv"},
      {"file:///home/u/x.zv", "/home/u/x.zv"},
      {"file:///c%3A/x.zv", "c:/x.zv"},
      {"file://localhost/home/u/x.zv", "/home/u/x.zv"},
      {"file:///tmp/%C3%BC%2Fx.zv", "/tmp/\xc3\xbc/x.zv"},
      // A file of another host names no local file: the URI stays.
      {"file://server/share/x.zv", "file://server/share/x.zv"},
      {"FILE:///home/u/x.zv", "FILE:///home/u/x.zv"},
      {"untitled:Untitled-1", "untitled:Untitled-1"},
      {"", "<LSP>.zv"},
  };
  for (const Case &c : cases) EXPECT_EQ(uriToPath(c.uri), c.path) << c.uri;
  EXPECT_TRUE(isLocalFileUri("file:///x.zv"));
  EXPECT_TRUE(isLocalFileUri("file://localhost/x.zv"));
  EXPECT_FALSE(isLocalFileUri("file://server/x.zv"));
  EXPECT_FALSE(isLocalFileUri("untitled:x"));
}

// A percent sign without two hex digits after it stays as text and decoding resumes at the next
// byte: in "%%41" the first sign is kept and "%41" becomes A.
TEST(LspDocuments, PercentCoding) {
  struct Case {
    std::string encoded;
    std::string decoded;
  };
  const std::vector<Case> decoding = {
      {"%41", "A"}, {"%zz", "%zz"}, {"a%", "a%"}, {"%4", "%4"}, {"%4g", "%4g"}, {"%c3%BC", "\xc3\xbc"}, {"%%41", "%A"},
  };
  for (const Case &c : decoding) EXPECT_EQ(percentDecode(c.encoded), c.decoded) << c.encoded;
  // Here slash and colon are encoded too, whereas pathToUri below keeps both as they are.
  EXPECT_EQ(percentEncode("a b/\xc3\xbc-._~Z9:"), "a%20b%2F%C3%BC-._~Z9%3A");
  EXPECT_EQ(pathToUri("/tmp/x.zv"), "file:///tmp/x.zv");
  // The path is normalized before encoding, so "my file/.." disappears and its blank never shows
  // up as %20.
  EXPECT_EQ(pathToUri("/tmp/my file/../\xc3\xbc.zv"), "file:///tmp/%C3%BC.zv");
  EXPECT_EQ(pathToUri("/a/b:c~d_e-f.zv"), "file:///a/b:c~d_e-f.zv");
  // A relative path is resolved against the working directory, hence the expected value is built
  // at run time.
  const std::string relative = pathToUri("x y.zv");
  EXPECT_EQ(relative, "file://" + (std::filesystem::current_path() / "x").generic_string() + "%20y.zv");
  // Back and forth.
  EXPECT_EQ(uriToPath(pathToUri("/tmp/a b/\xc3\xbc%.zv")), "/tmp/a b/\xc3\xbc%.zv");
}

TEST(LspDocuments, OnlyRegularFilesAreRead) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zolv-lsp-read-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "a.zv").string();
  { std::ofstream(file, std::ios::binary) << "x = 1\r\n\xff"; }
  const std::string fifo = (dir / "pipe.zv").string();
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
  // plain open and read would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The bytes come back as stored: the carriage return is kept and 0xff, which is no UTF-8, is not
  // replaced.
  EXPECT_EQ(readFileText(file), "x = 1\r\n\xff");
  EXPECT_EQ(readFileText(fifo), "");
  EXPECT_EQ(readFileText(dir.string()), "");
  EXPECT_EQ(readFileText((dir / "missing.zv").string()), "");
  // A device that never reaches its end; reading until end of file would not return.
  EXPECT_EQ(readFileText("/dev/zero"), "");
  std::filesystem::remove_all(dir);
}

} // namespace
} // namespace zolv::lsp
