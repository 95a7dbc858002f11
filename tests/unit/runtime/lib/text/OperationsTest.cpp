// Runtime text operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/text/TextNatives.h"
#include "tests/unit/runtime/lib/text/TextTestSupport.h"

namespace zolv::runtime {
namespace {

using texttest::rs;
using texttest::takeError;
using texttest::textOf;

// Exercises the runtime's string natives: owned appends, concatenation, search, hashing,
// replacement, splitting, case conversion and trimming. Results are read back through textOf(),
// and the lists that splitting returns through this helper, which copies the stored pointers out
// and then reads each as a text. Many tests also compare pointers, since whether a native returns
// its argument or a new block is part of what they check. Hashes are compared with a python3
// script, and the one-byte splits with a plain search written in the test.
std::vector<std::string> elementsOf(void *list) {
  std::vector<void *, RootedAllocator<void *>> values;
  listStorageOf(list)->copyTo(values);
  std::vector<std::string> out;
  for (void *value : values) out.push_back(textOf(static_cast<const char *>(value)));
  return out;
}

// A loop's appends: the first copies the text it is given (which others may
// hold) into a block of the loop's own, later ones fill that block and then
// move to a larger one; the state follows the length and the block's size.
TEST(TextOperationsTest, OwnedAppendsCopyFirstThenGrowInPlace) {
  char *start = rs("ab");
  // The first entry is the length in bytes without the NUL, the second the size of the block. Both
  // zero means that the loop owns no block yet.
  std::uint64_t state[2] = {0, 0};
  char *text = Zolv_stringAppendOwned(start, "\xC3\xA9", state);
  EXPECT_NE(text, start);
  EXPECT_EQ(textOf(start), "ab");
  EXPECT_EQ(textOf(text), "ab\xC3\xA9");
  EXPECT_EQ(state[0], 4u);
  // Four bytes of text and the NUL need at least five.
  ASSERT_GE(state[1], 5u);
  std::string expected = "ab\xC3\xA9";
  char *previous = text;
  // The loop adds 5000 pieces of four bytes and 5000 of one, 25,000 in all, on top of the first
  // four. Doubling from a 16-byte block would reach 32,768 in 11 moves, which is within the limit
  // checked below.
  std::uint64_t moves = 0;
  for (int i = 0; i < 10000; ++i) {
    text = Zolv_stringAppendOwned(text, i % 2 == 0 ? "\xF0\x9F\x98\x80" : "x", state);
    expected += i % 2 == 0 ? "\xF0\x9F\x98\x80" : "x";
    if (text != previous) ++moves;
    previous = text;
    ASSERT_EQ(state[0], expected.size());
    // Strictly less, because the block must also hold the terminating NUL.
    ASSERT_LT(state[0], state[1]);
  }
  EXPECT_EQ(textOf(text), expected);
  // Doubling: a few dozen blocks for 25,000 bytes, not one per append.
  EXPECT_LE(moves, 12u);
  // Null texts and pieces are empty; a fresh state copies again.
  std::uint64_t fresh[2] = {0, 0};
  EXPECT_EQ(textOf(Zolv_stringAppendOwned(nullptr, nullptr, fresh)), "");
  EXPECT_EQ(fresh[0], 0u);
  // text already sits in a block made by earlier appends, but ownership is read from the state and
  // not from the pointer. With a zeroed state it must be copied even though nothing is appended.
  std::uint64_t again[2] = {0, 0};
  char *copy = Zolv_stringAppendOwned(text, nullptr, again);
  EXPECT_NE(copy, text);
  EXPECT_EQ(textOf(copy), expected);
}

TEST(TextOperationsTest, ConcatenationAndRepetition) {
  char *both = Zolv_stringConcat(nullptr, nullptr);
  // Joining two nulls gives an empty text, not null.
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(textOf(both), "");
  EXPECT_EQ(textOf(Zolv_stringConcat(rs("ab"), nullptr)), "ab");
  EXPECT_EQ(textOf(Zolv_stringConcat("\xC3\xA9", "\xF0\x9F\x98\x80")), "\xC3\xA9\xF0\x9F\x98\x80");
  struct Case {
    const char *text;
    std::int64_t count;
    std::string expected;
  };
  // Zero and negative counts give an empty text without an error, as does a null text.
  for (const Case &c : std::vector<Case>{{"ab", 3, "ababab"},
                                         {"ab", 0, ""},
                                         {"ab", -1, ""},
                                         {nullptr, 3, ""},
                                         {"", 5, ""},
                                         {"xyz", 1, "xyz"},
                                         {"\xC3\xA9", 5, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}})
    EXPECT_EQ(textOf(Zolv_stringRepeat(c.text, c.count)), c.expected) << textOf(c.text) << " x " << c.count;
  const std::string many = textOf(Zolv_stringRepeat("abc", 1001));
  EXPECT_EQ(many.size(), 3003u);
  // In a correct repetition each c is followed by an a or by the end, so cc would betray a copy
  // placed at the wrong offset. The size check alone would miss that.
  EXPECT_EQ(many.find("cc"), std::string::npos);
  EXPECT_EQ(takeError(), "");
  // A length that 64 bits cannot hold is an allocation failure, not a wrap.
  EXPECT_EQ(Zolv_stringRepeat("ab", INT64_MAX), nullptr);
  // Here the result is null with an error pending, unlike the empty text for a count of zero or
  // less.
  EXPECT_EQ(takeError(), "OutOfMemoryError: Out of memory");
}

TEST(TextOperationsTest, PrefixSuffixAndContains) {
  char *text = rs("hello");
  EXPECT_TRUE(Zolv_stringStartsWith(text, "he"));
  EXPECT_TRUE(Zolv_stringStartsWith(text, ""));
  EXPECT_FALSE(Zolv_stringStartsWith(text, "hello!"));
  // Null matches nothing, not even the empty prefix that a real text always starts with.
  EXPECT_FALSE(Zolv_stringStartsWith(nullptr, ""));
  EXPECT_TRUE(Zolv_stringEndsWith(text, "llo"));
  EXPECT_TRUE(Zolv_stringEndsWith(text, ""));
  // A suffix longer than the text must be rejected before comparing, or the comparison would begin
  // ahead of the text.
  EXPECT_FALSE(Zolv_stringEndsWith(text, "xhello"));
  EXPECT_FALSE(Zolv_stringEndsWith(text, nullptr));
  EXPECT_TRUE(zolv_String_contains(text, "ell"));
  EXPECT_TRUE(zolv_String_contains(text, ""));
  EXPECT_FALSE(zolv_String_contains(text, "elo"));
  EXPECT_FALSE(zolv_String_contains(nullptr, "a"));
}

TEST(TextOperationsTest, HashIsFnv1aWithItsOwnBasis) {
  // With no bytes to mix in, the hash is the starting basis itself, and null hashes like the empty
  // text.
  EXPECT_EQ(static_cast<std::uint64_t>(zolv_String_hash("")), 0x14650fb0739d0383u);
  EXPECT_EQ(static_cast<std::uint64_t>(zolv_String_hash(nullptr)), 0x14650fb0739d0383u);
  EXPECT_EQ(static_cast<std::uint64_t>(zolv_String_hash("a")), 0x44bd8ad473cd9906u);
  // The 64-bit hash is returned as a signed number, so one with its top bit set is negative. The
  // script below makes the same conversion before printing.
  EXPECT_EQ(zolv_String_hash("abc"), -2204510569963675907);
  // The bytes FF and FE have to be mixed in as 255 and 254; sign-extending a char would change the
  // upper bits of the hash. None of the texts may contain a newline, since the script takes one
  // text per line.
  const std::vector<std::string> texts = {"hello", "\xC3\xA9t\xC3\xA9", "\xFF\xFE", "a much longer text of words",
                                          "0123456789"};
  std::string input;
  for (const std::string &text : texts) input += text + "\n";
  const std::string oracle = texttest::runPython(R"PY(
import sys
for line in sys.stdin.buffer:
    h = 0x14650fb0739d0383
    for b in line.rstrip(b'\n'):
        h = ((h ^ b) * 0x100000001b3) % (1 << 64)
    print(h - (1 << 64) if h >= (1 << 63) else h)
)PY",
                                                 input);
  std::stringstream lines(oracle);
  for (const std::string &text : texts) {
    std::int64_t expected = 0;
    ASSERT_TRUE(lines >> expected);
    EXPECT_EQ(zolv_String_hash(text.c_str()), expected) << text;
  }
}

TEST(TextOperationsTest, Replacement) {
  // Matches are taken left to right without overlap, so aaaa holds two of aa. Inserted text is not
  // searched again; otherwise replacing a with aa, as in the next line, would never end.
  EXPECT_EQ(textOf(zolv_String_replace(rs("aaaa"), "aa", "b")), "bb");
  EXPECT_EQ(textOf(zolv_String_replace(rs("aaa"), "a", "aa")), "aaaaaa");
  char *abc = rs("abc");
  // When nothing can match, the very same pointer comes back instead of a copy. That holds for an
  // absent pattern, an empty one and one longer than the text.
  EXPECT_EQ(zolv_String_replace(abc, "x", "y"), abc);
  EXPECT_EQ(zolv_String_replace(abc, "", "y"), abc);
  EXPECT_EQ(zolv_String_replace(abc, "abcd", "y"), abc);
  EXPECT_EQ(textOf(zolv_String_replace(nullptr, "a", "b")), "");
  EXPECT_EQ(textOf(zolv_String_replace(abc, "b", nullptr)), "ac");
  EXPECT_EQ(textOf(zolv_String_replaceFirst(rs("a-b-c"), "-", "+")), "a+b-c");
  EXPECT_EQ(textOf(zolv_String_replaceLast(rs("a-b-c"), "-", "+")), "a-b+c");
  // The last match may overlap an earlier one: in aaa the last aa starts at offset 1, giving aX.
  // Keeping the final hit of a non-overlapping scan would give Xa.
  EXPECT_EQ(textOf(zolv_String_replaceLast(rs("aaa"), "aa", "X")), "aX");
}

TEST(TextOperationsTest, Splitting) {
  struct Case {
    const char *text;
    const char *separator;
    std::vector<std::string> expected;
  };
  // A null or empty separator splits into characters, with an invalid byte as a piece of its own.
  // The empty text then gives an empty list, but with a real separator it gives one empty piece.
  // Some literals are written in two parts because a hex escape would otherwise swallow a
  // following letter such as b.
  for (const Case &c : std::vector<Case>{{"a,b,", ",", {"a", "b", ""}},
                                         {"", ",", {""}},
                                         {nullptr, ",", {""}},
                                         {"a\xC3\xA9", "", {"a", "\xC3\xA9"}},
                                         {"a\xFF" "b", nullptr, {"a", "\xFF", "b"}},
                                         {"", "", {}},
                                         {"no separator", ";", {"no separator"}},
                                         {"x::y::z", "::", {"x", "y", "z"}},
                                         {" a  b ", " ", {"", "a", "", "b", ""}},
                                         {"  ", " ", {"", "", ""}},
                                         {"aaa", "aa", {"", "a"}},
                                         {"a\xC3\xA9" "b\xC3\xA9" "c", "\xC3\xA9", {"a", "b", "c"}},
                                         {"\xC3\xA9 \xC3\xA9", " ", {"\xC3\xA9", "\xC3\xA9"}},
                                         {"\xFF \xFE\xC3", " ", {"\xFF", "\xFE\xC3"}}}) {
    void *list = zolv_String_split(c.text, c.separator);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(elementsOf(list), c.expected) << textOf(c.text);
  }
  // Texts short and long (the two searches of a one-byte separator), with
  // more separators than a split keeps in place, and a long separator: the
  // pieces as python3's str.split gives them.
  struct Built {
    std::string text;
    std::string separator;
    // Left empty for the long repeated texts and filled in by index after the table, so reordering
    // the table means changing those indexes too.
    std::vector<std::string> expected;
  };
  const auto repeated = [](const std::string &piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
  };
  std::vector<Built> built = {
      {repeated("x,", 100), ",", {}},
      {repeated("ab ", 300), " ", {}},
      {std::string(255, 'a') + " ", " ", {std::string(255, 'a'), ""}},
      {std::string(256, 'a') + " b", " ", {std::string(256, 'a'), "b"}},
      {repeated("w--", 90) + "-", "--", {}},
  };
  // Every x is followed by a comma, so the 100 pieces are followed by one empty piece after the
  // last comma.
  built[0].expected.assign(100, "x");
  built[0].expected.push_back("");
  built[1].expected.assign(300, "ab");
  built[1].expected.push_back("");
  // The text ends in w followed by three dashes. The leftmost two are the separator, which leaves
  // a single dash as the last piece.
  built[4].expected.assign(90, "w");
  built[4].expected.push_back("-");
  for (const Built &b : built) {
    void *list = zolv_String_split(b.text.c_str(), b.separator.c_str());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(elementsOf(list), b.expected) << b.text.substr(0, 12) << " (" << b.text.size() << " bytes)";
  }
  EXPECT_EQ(takeError(), "");
}

// A one-byte split at every start within a 16-byte chunk and every length
// across a few chunks, the bytes past the text's NUL all separators: none of
// them is taken. The pieces are those of a plain left-to-right search.
TEST(TextOperationsTest, OneByteSplitsEndAtTheTextsEndWhereverItLies) {
  // 16 starts times 51 lengths, 816 splits in all, so the NUL falls at each position of a chunk.
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t length = 0; length <= 50; ++length) {
      std::string bytes;
      // Two overlapping rules place the commas, giving pieces of different lengths and some empty
      // ones: eight bytes read ,b,de,g, and the commas at positions 7 and 8 are adjacent.
      for (std::size_t k = 0; k < length; ++k) bytes += k % 3 == 2 || k % 7 == 0 ? ',' : static_cast<char>('a' + k % 26);
      char *block = static_cast<char *>(Zolv_gcAllocAtomic(128));
      // The commas go in before the text and its NUL. The text with its NUL ends at byte 66 at the
      // latest (15 + 50 + 1), so at least 62 commas follow for a search that runs too far to find.
      std::memset(block, ',', 128);
      std::memcpy(block + start, bytes.data(), length);
      block[start + length] = '\0';
      std::vector<std::string> expected;
      std::size_t from = 0;
      for (std::size_t at = bytes.find(','); at != std::string::npos; at = bytes.find(',', from)) {
        expected.push_back(bytes.substr(from, at - from));
        from = at + 1;
      }
      // The rest after the last comma is added even when empty, so a text of length 0 expects one
      // empty piece.
      expected.push_back(bytes.substr(from));
      void *list = zolv_String_split(block + start, ",");
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(elementsOf(list), expected) << "start " << start << " length " << length;
    }
  }
  EXPECT_EQ(takeError(), "");
}

TEST(TextOperationsTest, CaseConversionTrimmingAndCleaning) {
  struct Case {
    // The natives share this signature, so one table can mix them, each row naming the function to
    // call.
    char *(*native)(const char *);
    const char *text;
    std::string expected;
  };
  // Trimming here also removes wide and no-break spaces, which trimWhitespaceInPlace keeps. Title
  // case raises a letter after any non-letter, hence It'S and 3Rd. Accent removal leaves the N
  // with tilde alone. Zolv_stringRemoveSGR also drops carriage returns and the 2K sequence,
  // reduces repeated leading prompts to one, and keeps an escape that is cut off.
  for (const Case &c : std::vector<Case>{
           {Zolv_stringToUpper, "\xC3\x9F\xC5\x89", "\xC3\x9F\xC5\x89"}, // ß ŉ stay
           {Zolv_stringToLower, "\xC4\xB0", "\xC4\xB0"},                 // İ stays
           {Zolv_stringToUpper, "\xC2\xB5", "\xCE\x9C"},                 // µ -> Μ
           {Zolv_stringToUpper, "a\xE9zz!", "A\xC3\x89!"},              // a stray é byte takes the two it announces
           {Zolv_stringToLower, "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
           {Zolv_stringToLower, nullptr, ""},
           {Zolv_stringCapitalize, "hELLO", "Hello"},
           {Zolv_stringCapitalize, nullptr, ""},
           {Zolv_stringTitle, "HELLO wORLD", "Hello World"},
           {Zolv_stringTitle, "it's 3rd", "It'S 3Rd"},
           {Zolv_stringTrim, "\xE3\x80\x80x\xC2\xA0", "x"},
           {Zolv_stringTrim, "   ", ""},
           {Zolv_stringTrim, "\t a b \n", "a b"},
           {Zolv_stringTrimStart, "\t a b \n", "a b \n"},
           {Zolv_stringTrimStart, "\xE3\x80\x80x\xC2\xA0", "x\xC2\xA0"},
           {Zolv_stringTrimStart, "   ", ""},
           {Zolv_stringTrimStart, "", ""},
           {Zolv_stringTrimEnd, "\t a b \n", "\t a b"},
           {Zolv_stringTrimEnd, "\xE3\x80\x80x\xC2\xA0", "\xE3\x80\x80x"},
           {Zolv_stringTrimEnd, "   ", ""},
           {Zolv_stringTrimEnd, "\xC3\xA9", "\xC3\xA9"},
           {Zolv_stringTrimTitle, "  hello world ", "Hello World"},
           {Zolv_stringTrimTitle, nullptr, ""},
           {Zolv_stringRemoveAccents, "\xC3\x87" "a \xC3\xA9t\xC3\xA9", "Ca ete"},
           {Zolv_stringRemoveAccents, "\xC3\x91" "and\xC3\xBA", "\xC3\x91" "andu"},
           {Zolv_stringRemoveAccents, "caf\xE9", "cafe"},
           {Zolv_stringRemoveSGR, "\x1B[31mRED\x1B[0m\r", "RED"},
           {Zolv_stringRemoveSGR, "x\x1B[", "x\x1B["},
           {Zolv_stringRemoveSGR, ">>> >>> >>> x", ">>> x"},
           {Zolv_stringRemoveSGR, "... ... y", "... y"},
           {Zolv_stringRemoveSGR, "\x1B[2Kline", "line"},
       })
    EXPECT_EQ(textOf(c.native(c.text)), c.expected) << textOf(c.text);
  EXPECT_EQ(takeError(), "");
  // The three trims pass null through, whereas Zolv_stringTrimTitle turns it into an empty text.
  EXPECT_EQ(Zolv_stringTrim(nullptr), nullptr);
  EXPECT_EQ(Zolv_stringTrimStart(nullptr), nullptr);
  EXPECT_EQ(Zolv_stringTrimEnd(nullptr), nullptr);
  char *trimmed = rs("kept");
  // Even with nothing to trim the result is a new block, unlike zolv_String_replace, which hands
  // back its argument when nothing matches.
  EXPECT_NE(Zolv_stringTrim(trimmed), trimmed);
  // Null is an error for upper case, while Zolv_stringToLower above returns an empty text for it
  // and leaves no error.
  EXPECT_EQ(Zolv_stringToUpper(nullptr), nullptr);
  EXPECT_EQ(takeError(), "NullException: Cannot call String.toUpper() on null");
}

} // namespace
} // namespace zolv::runtime
