// ASCII case folding and whitespace trimming of configuration texts.
#include "runtime/lib/text/AsciiText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::runtime {
namespace {

// Runs the lowercase folding and the whitespace trimming over tables of inputs and expected texts.
// Folding is tried both as a function that returns a new text and as one that rewrites its
// argument; both must agree on bytes past an embedded NUL.
TEST(AsciiTextTest, LowerFoldsAsciiLettersOnly) {
  struct Case {
    std::string text;
    std::string expected;
  };
  for (const Case &c : std::vector<Case>{{"", ""},
                                         {"DSN", "dsn"},
                                         {"Database_Name-9", "database_name-9"},
                                         {"[SECTION]", "[section]"},
                                         {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},
                                         {std::string("A\0B", 3), std::string("a\0b", 3)}}) {
    EXPECT_EQ(toLowerAscii(c.text), c.expected) << c.text;
    std::string inPlace = c.text;
    // The returned reference must be the argument itself, so calls can be chained without a copy.
    EXPECT_EQ(&asciiLowerInPlace(inPlace), &inPlace);
    EXPECT_EQ(inPlace, c.expected);
  }
}

TEST(AsciiTextTest, TrimRemovesLeadingAndTrailingSpaceBytes) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A text of nothing but space bytes becomes empty, and inner runs stay. The bytes C2 A0, a
  // no-break space in UTF-8, are kept because neither is an ASCII space.
  for (const Case &c : std::vector<Case>{{"", ""},
                                         {" \t\r\n\v\f", ""},
                                         {"x", "x"},
                                         {"  Dsn = Sales ", "Dsn = Sales"},
                                         {"value\r", "value"},
                                         {"\tkey=value\n", "key=value"},
                                         {"a  b", "a  b"},
                                         {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}}) {
    std::string text = c.text;
    EXPECT_EQ(&trimWhitespaceInPlace(text), &text);
    EXPECT_EQ(text, c.expected) << '"' << c.text << '"';
  }
}

} // namespace
} // namespace zolv::runtime
