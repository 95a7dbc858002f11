/*
 * Checks how the bytes of a source become a text with a list of line views, and how both are
 * copied into strings the caller owns. The tables cover line ends, the byte order mark and empty
 * input, and the last test pins down that the views point into the text itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/sources/SourceContents.h"

namespace zolv::compiler {
namespace {

TEST(SourceContentsTest, SplitsLinesAtLineFeedsOnly) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A line feed ends a line and does not start another: "a\nb\n" has two lines, "\n" one empty
  // line and "" none. The text with a zero byte passes its length, 9, because a plain literal
  // would stop at the zero.
  const Case cases[] = {
      {"", {}},
      {"a\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"x\r\ny", {"x\r", "y"}},
      {"\xEF\xBB\xBFone", {"one"}},
      {"a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
      {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
  };
  for (const Case &c : cases) {
    const auto contents = makeSourceContents(c.text);
    // A leading UTF-8 byte order mark is dropped; every other byte is kept.
    const std::string_view mark = "\xEF\xBB\xBF";
    EXPECT_EQ(contents->text, c.text.starts_with(mark) ? c.text.substr(mark.size()) : c.text);
    std::vector<std::string> lines(contents->lines.begin(), contents->lines.end());
    EXPECT_EQ(lines, c.lines) << "text: " << ::testing::PrintToString(c.text);
  }
}

TEST(SourceContentsTest, CopiedLinesAndTextEndInOneLineFeed) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    std::string copiedText;
  };
  // Every line in order into its own string; a final line feed only for a
  // non-empty text without one.
  const Case cases[] = {
      {"", {}, ""},
      {"a", {"a"}, "a\n"},
      {"a\nb\n", {"a", "b"}, "a\nb\n"},
      {"a\n\nb", {"a", "", "b"}, "a\n\nb\n"},
      {"x\r\ny\r", {"x\r", "y\r"}, "x\r\ny\r\n"},
  };
  for (const Case &c : cases) {
    // Both outputs start filled, so a copy that appended instead of replacing would fail.
    std::vector<std::string> lines{"left over"};
    std::string text = "left over";
    copySourceLines(*makeSourceContents(c.text), lines, text);
    EXPECT_EQ(lines, c.lines) << "text: " << ::testing::PrintToString(c.text);
    EXPECT_EQ(text, c.copiedText) << "text: " << ::testing::PrintToString(c.text);
  }
}

// The lines hold no bytes of their own, so they must not be used after the contents object is
// gone.
TEST(SourceContentsTest, LinesViewTheOwnText) {
  const auto contents = makeSourceContents("first\nsecond\n");
  const char *begin = contents->text.data();
  const char *end = begin + contents->text.size();
  for (const std::string_view line : contents->lines) {
    EXPECT_GE(line.data(), begin);
    EXPECT_LE(line.data() + line.size(), end);
  }
}

} // namespace
} // namespace zolv::compiler
