// String positions: size, indexing, slicing and search, against the edge
// cases of the natives and a python3 oracle that reads malformed bytes with
// 'surrogateescape' (one character per malformed byte, as the natives do).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "runtime/lib/text/StringIndexCache.h"
#include "runtime/lib/text/TextNatives.h"
#include "tests/unit/runtime/lib/text/TextTestSupport.h"

namespace zolv::runtime {
namespace {

using texttest::rs;
using texttest::takeError;
using texttest::textOf;

// Lowercase hex, two digits a byte, the form that Python's bytes.hex() writes and bytes.fromhex()
// reads. The oracle test depends on that match when it compares lines.
std::string hexOf(const std::string &bytes) {
  static const char *digits = "0123456789abcdef";
  std::string out;
  // The bytes must be unsigned: where char is signed, 0xC3 would be negative and the shift would
  // give an index outside the digits. As unsigned it gives 12 and 3, thus "c3".
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(StringPositionsTest, SizeAndIndexing) {
  // Five characters in eleven bytes (1 + 2 + 1 + 3 + 4). The literal is split before "b" because a
  // hex escape takes every hex digit that follows, and b is one.
  EXPECT_EQ(__zolv_propget_zolv_String_size(rs("a\xC3\xB1" "b\xE2\x82\xAC\xF0\x9F\x98\x80")), 5);
  EXPECT_EQ(__zolv_propget_zolv_String_size(nullptr), 0);
  EXPECT_EQ(__zolv_propget_zolv_String_size(rs("a\xFF" "b")), 3);
  char *abc = rs("abc");
  // Negative indexes count from the end: -1 is 3 - 1 = 2, the last character, and -3 is the first.
  EXPECT_EQ(Zolv_stringCharAt(abc, -1), 'c');
  EXPECT_EQ(Zolv_stringCharAt(abc, -3), 'a');
  EXPECT_EQ(takeError(), "");
  // The first index past each end of a three-character text. The message reports the index as the
  // caller gave it, not the one counted from the end.
  for (std::int64_t index : {3, -4}) {
    EXPECT_EQ(Zolv_stringCharAt(abc, index), 0);
    EXPECT_EQ(takeError(), "IndexException: Index out of bounds: index " + std::to_string(index) + ", size 3") << index;
  }
  // Indexing null raises an error, unlike the size of null, which is 0.
  EXPECT_EQ(Zolv_stringCharAt(nullptr, 0), 0);
  EXPECT_EQ(takeError(), "NullException: Cannot call String.operator[]() on null");
  // A lone 0xE9 starts a sequence that never comes, so it counts as one character whose value is
  // the byte itself.
  EXPECT_EQ(Zolv_stringCharAt(rs("\xE9"), 0), 0xE9);
  EXPECT_EQ(Zolv_charCode(rs("\xE2\x82\xAC!")), 0x20AC);
  EXPECT_EQ(Zolv_charCode(rs("")), 0);
  EXPECT_EQ(Zolv_charCode(nullptr), 0);
}

TEST(StringPositionsTest, SlicesOfAbcdef) {
  struct Case {
    // An empty optional is an omitted bound, which differs from 0: with a negative step an omitted
    // start means the last character.
    std::optional<std::int64_t> start, stop;
    std::int64_t step;
    std::string expected;
  };
  char *text = rs("abcdef");
  // The stop is excluded in both directions: 4 to 1 by -1 takes indexes 4, 3 and 2, "edc". Bounds
  // out of range are clamped, not refused: -10 becomes -4, still before the first character, so
  // the reversed slice runs through index 0.
  for (const Case &c : std::vector<Case>{{1, 4, 1, "bcd"},
                                         {{}, {}, 2, "ace"},
                                         {{}, {}, -1, "fedcba"},
                                         {-2, {}, 1, "ef"},
                                         {4, 1, -1, "edc"},
                                         {10, {}, 1, ""},
                                         {{}, -10, -1, "fedcba"}}) {
    // The native takes plain integers plus two flags that say whether each bound was given. The 0
    // passed for an omitted bound is only a placeholder.
    EXPECT_EQ(textOf(zolv_String__slice(text, c.start.value_or(0), c.stop.value_or(0), c.step, c.start.has_value(),
                                        c.stop.has_value())),
              c.expected);
  }
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(textOf(zolv_String__slice(text, 0, 0, 0, false, false)), "");
  EXPECT_EQ(takeError(), "Exception: slice step cannot be zero");
  // Null text gives an empty string and no error even with a zero step, so the null case is
  // settled before the step is checked. textOf would show a null result as "<null>".
  EXPECT_EQ(textOf(zolv_String__slice(nullptr, 0, 0, 0, false, false)), "");
  EXPECT_EQ(takeError(), "");
}

TEST(StringPositionsTest, Search) {
  char *text = rs("aXbXc");
  EXPECT_EQ(zolv_String_indexOf(text, "X", 2), 3);
  // The index limits where a match may start, searching backwards: from 2 the X at 3 is out of
  // reach and the one at 1 is found. With -1 the search covers the whole text.
  EXPECT_EQ(zolv_String_lastIndexOf(text, "X", 2), 1);
  EXPECT_EQ(zolv_String_lastIndexOf(text, "X", -1), 3);
  char *abc = rs("abc");
  // An empty needle is found at the start position, clamped to the size: 5 becomes 3. A needle
  // that is absent gives -1 from the same start.
  EXPECT_EQ(zolv_String_indexOf(abc, "", 5), 3);
  EXPECT_EQ(zolv_String_indexOf(abc, "z", 5), -1);
  EXPECT_EQ(zolv_String_indexOf(abc, "", 1), 1);
  EXPECT_EQ(zolv_String_lastIndexOf(abc, "", -1), 3);
  EXPECT_EQ(zolv_String_indexOf(nullptr, "a", 0), -1);
  EXPECT_EQ(zolv_String_lastIndexOf(abc, nullptr, 0), -1);
  // A byte match inside a character is no match.
  EXPECT_EQ(zolv_String_indexOf(rs("\xE2\x82\xAC"), "\x82", 0), -1);
  // Repeated searches continue from the cursor.
  char *many = rs("\xC3\xA9x\xC3\xA9x\xC3\xA9x");
  // Starting at -1 makes the first search begin at 0; each later one begins just after the
  // previous hit.
  std::int64_t at = -1;
  std::vector<std::int64_t> found;
  while ((at = zolv_String_indexOf(many, "x", at + 1)) >= 0) found.push_back(at);
  // Results are character positions. The x bytes lie at offsets 2, 5 and 8, because each accented
  // letter before them takes two bytes.
  EXPECT_EQ(found, (std::vector<std::int64_t>{1, 3, 5}));
}

// A character write never changes the string it was given: other holders
// (variables, map keys) keep their text.
TEST(StringPositionsTest, CharacterWriteMakesANewString) {
  char *original = rs("h\xC3\xA9llo");
  // Asking for the size first gives the original an index entry before the write, so the later
  // read at index 1 also shows that its positions still hold.
  EXPECT_EQ(__zolv_propget_zolv_String_size(original), 5);
  char *written = Zolv_stringSetCharAt(original, 1, 'e');
  EXPECT_NE(written, original);
  EXPECT_EQ(textOf(written), "hello");
  EXPECT_EQ(textOf(original), "h\xC3\xA9llo");
  EXPECT_EQ(Zolv_stringCharAt(original, 1), 0xE9);
  // The replacement may take more bytes than the character it replaces: the one-byte "o" becomes a
  // four-byte character, and the text grows from 5 to 8 bytes.
  EXPECT_EQ(textOf(Zolv_stringSetCharAt(written, -1, 0x1F600)), "hell\xF0\x9F\x98\x80");

  // A string literal is accepted as the source too, and must not be written to.
  const char *constant = "abc";
  char *fromConstant = Zolv_stringSetCharAt(constant, 0, 'x');
  EXPECT_EQ(textOf(fromConstant), "xbc");
  EXPECT_STREQ(constant, "abc");

  // A refused write still returns a new string with the old text, neither null nor the original.
  // Only a null source gives null, and without an error.
  char *copy = Zolv_stringSetCharAt(original, 0, 0);
  EXPECT_EQ(takeError(), "ValueException: U+0000 cannot be stored in a String");
  EXPECT_EQ(textOf(copy), "h\xC3\xA9llo");
  EXPECT_NE(copy, original);
  copy = Zolv_stringSetCharAt(original, 5, 'x');
  EXPECT_EQ(takeError(), "IndexException: Index out of bounds: index 5, size 5");
  EXPECT_EQ(textOf(copy), "h\xC3\xA9llo");
  EXPECT_EQ(Zolv_stringSetCharAt(nullptr, 0, 'x'), nullptr);
  EXPECT_EQ(takeError(), "");
}

// The index cache holds sixteen strings. Asking for a size enters a string, so the seventeenth
// pushes out the first.
TEST(StringPositionsTest, SeventeenStringsEvictTheLeastRecentlyUsed) {
  std::vector<char *> texts;
  for (int i = 0; i < 17; ++i) texts.push_back(rs("text " + std::to_string(i)));
  // "text 0" to "text 9" have six characters, "text 10" to "text 16" seven.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(__zolv_propget_zolv_String_size(texts[i]), i < 10 ? 6 : 7);
  EXPECT_FALSE(hasStringIndexEntry(texts[0]));
  for (int i = 1; i < 17; ++i) EXPECT_TRUE(hasStringIndexEntry(texts[i])) << i;
  // The first string is entered again, which makes the second one the oldest and evicts it.
  EXPECT_EQ(__zolv_propget_zolv_String_size(texts[0]), 6);
  EXPECT_TRUE(hasStringIndexEntry(texts[0]));
  EXPECT_FALSE(hasStringIndexEntry(texts[1]));
  forgetStringIndex(texts[0]);
  EXPECT_FALSE(hasStringIndexEntry(texts[0]));
}

// Indexing, slicing and search on texts with malformed bytes, against python3.
TEST(StringPositionsTest, AgreesWithPythonOnMalformedText) {
  const std::vector<std::string> texts = {
      "a\xC3\xB1" "b\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xFF" "b", "\xE2\x82" "a\xE2\x82\xAC", "\xED\xA0\x80x\xC3\xA9",
      "\xC0\x80z\xE9\xF4\x90\x80\x80!", "", "\xF0\x9F\x98\x80\xF0\x9F\x98", "abcabc\xC3\xA9" "abc"};
  // Must stay in the same order as N in the Python program: the output lines name a needle by its
  // position only.
  const std::vector<std::string> needles = {"a", "b", "\xC3\xA9", "\xFF", "abc", "\xE2\x82\xAC", "x"};
  // One line of hex per text, so that malformed bytes and the empty text pass through standard
  // input unchanged.
  std::string input;
  for (const std::string &text : texts) input += hexOf(text) + "\n";
  // Python decodes a malformed byte such as 0xFF to U+DCFF; value() subtracts 0xDC00 to get 0xFF
  // back, the number the native returns. For rfind, the end f + m lets a match start at f at the
  // latest, as the native's index does.
  const std::string program = R"PY(
import sys
N = [b'a', b'b', b'\xc3\xa9', b'\xff', b'abc', b'\xe2\x82\xac', b'x']
N = [n.decode('utf-8', 'surrogateescape') for n in N]
def value(ch):
    o = ord(ch)
    return o - 0xDC00 if 0xDC80 <= o <= 0xDCFF else o
def enc(s):
    return s.encode('utf-8', 'surrogateescape').hex()
for line in sys.stdin:
    s = bytes.fromhex(line.strip()).decode('utf-8', 'surrogateescape')
    n = len(s)
    out = ['size %d' % n]
    for i in range(-n - 1, n + 1):
        out.append('at %d %s' % (i, value(s[i]) if -n <= i < n else 'E'))
    bounds = [None] + list(range(-7, 8))
    for step in (-3, -2, -1, 1, 2, 3):
        for a in bounds:
            for b in bounds:
                out.append('slice %s %s %d %s' % (a, b, step, enc(s[a:b:step])))
    for k, needle in enumerate(N):
        m = len(needle)
        for f in range(0, n + 1):
            out.append('find %d %d %d' % (k, f, s.find(needle, f)))
        for f in range(-1, n + 2):
            r = s.rfind(needle) if f < 0 or f > n - m else s.rfind(needle, 0, f + m)
            out.append('rfind %d %d %d' % (k, f, r))
    print('\n'.join(out))
)PY";
  const std::string expected = texttest::runPython(program, input);
  std::string actual;
  // Writes the same lines in the same order and format as the Python program. The two are compared
  // line by line, so a change to a loop or a label here has to be made there as well.
  for (const std::string &bytes : texts) {
    char *s = rs(bytes);
    const std::int64_t n = __zolv_propget_zolv_String_size(s);
    actual += "size " + std::to_string(n) + "\n";
    for (std::int64_t i = -n - 1; i <= n; ++i) {
      // Read into a variable first: the call has to happen before takeError looks for the error it
      // may have left.
      const std::int64_t value = Zolv_stringCharAt(s, i);
      actual += "at " + std::to_string(i) + " " + (takeError().empty() ? std::to_string(value) : "E") + "\n";
    }
    for (std::int64_t step : {-3, -2, -1, 1, 2, 3})
      for (int a = -8; a < 8; ++a)
        for (int b = -8; b < 8; ++b) {
          const std::string sliced = textOf(zolv_String__slice(s, a, b, step, a != -8, b != -8));
          actual += "slice " + (a == -8 ? std::string("None") : std::to_string(a)) + " " +
                    (b == -8 ? std::string("None") : std::to_string(b)) + " " + std::to_string(step) + " " +
                    hexOf(sliced) + "\n";
        }
    for (std::size_t k = 0; k < needles.size(); ++k) {
      for (std::int64_t f = 0; f <= n; ++f)
        actual += "find " + std::to_string(k) + " " + std::to_string(f) + " " +
                  std::to_string(zolv_String_indexOf(s, needles[k].c_str(), f)) + "\n";
      for (std::int64_t f = -1; f <= n + 1; ++f)
        actual += "rfind " + std::to_string(k) + " " + std::to_string(f) + " " +
                  std::to_string(zolv_String_lastIndexOf(s, needles[k].c_str(), f)) + "\n";
    }
  }
  EXPECT_EQ(takeError(), "");
  std::stringstream expectedLines(expected), actualLines(actual);
  std::string e, a;
  int mismatches = 0;
  while (std::getline(expectedLines, e)) {
    ASSERT_TRUE(std::getline(actualLines, a)) << "missing after " << e;
    // Only the first ten differences are printed, but all are counted for the final check.
    if (e != a && ++mismatches <= 10) ADD_FAILURE() << "python: " << e << "\nnative: " << a;
  }
  // The native side must have no lines left once the oracle's are used up.
  EXPECT_FALSE(std::getline(actualLines, a)) << "extra line " << a;
  EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace zolv::runtime
