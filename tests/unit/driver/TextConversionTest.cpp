/*
 * Checks the conversion of UTF-16 text to UTF-8 against a table, and the executable path against
 * the running test binary.
 */
#include "driver/ExecutablePath.h"
#include "driver/TextConversion.h"

#include <gtest/gtest.h>

namespace zolv {
namespace {

TEST(TextConversion, Utf16ToUtf8) {
  struct Case {
    std::u16string text;
    // Counts UTF-16 units, not characters: the emoji needs 2, and 2 units of "abc" give "ab". Zero
    // and -1 give an empty string.
    int length;
    std::string expected;
  };
  const Case cases[] = {
      {u"abc", 3, "abc"},
      {u"abc", 2, "ab"},
      {u"abc", 0, ""},
      {u"abc", -1, ""},
      {u"\u00e9\u20ac", 2, "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", 2, "\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t(0xD83D)) + u"x", 2, "\xEF\xBF\xBDx"},
      {std::u16string(1, char16_t(0xDE00)), 1, "\xEF\xBF\xBD"},
      {std::u16string(1, u'\0') + u"z", 2, std::string("\0z", 2)},
  };
  for (const Case &c : cases) EXPECT_EQ(toUtf8(c.text.data(), c.length), c.expected);
  // Null gives an empty string even with a positive length.
  EXPECT_EQ(toUtf8(nullptr, 4), "");
}

TEST(ExecutablePath, IsThisProcess) {
  const std::filesystem::path path = locateExecutablePath("ignored");
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path.filename(), "test_driver");
  EXPECT_EQ(locateExecutablePath(nullptr), path);
}

} // namespace
} // namespace zolv
