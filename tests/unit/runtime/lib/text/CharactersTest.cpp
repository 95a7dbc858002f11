// Characters, code units and the Unicode tables.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "runtime/core/objects/CharacterConversions.h"
#include "runtime/lib/text/TextNatives.h"
#include "runtime/lib/text/UnicodeTables.h"
#include "tests/unit/runtime/lib/text/TextTestSupport.h"

namespace zolv::runtime {
namespace {

using texttest::takeError;
using texttest::textOf;

// Pins down the letter, digit and case tables, the lookups built over them, and the native
// conversions for Char and CodeUnit values. The tables are checked first by row and total, then by
// walking the whole code space through the lookups, so that rows and lookups have to give the same
// totals. The native tests call a function and then compare the pending error with takeError(),
// because a failing call also returns an ordinary-looking 0, false or empty text.
const std::string kScalarError =
    "ValueException: Char value must be a Unicode scalar (0..0x10FFFF, excluding surrogates)";
const std::string kCodeUnitError = "TypeError: CodeUnit code unit out of range (0..0xFFFF)";

// Both ends of a row are inclusive, hence the + 1: the row 0x41..0x5A adds 26. An overlap between
// rows would be counted twice here but once by a lookup, so comparing the two totals exposes it.
template <typename Rows> std::uint64_t codePointTotal(const Rows &rows) {
  std::uint64_t total = 0;
  for (const auto &row : rows) total += row.last - row.first + 1;
  return total;
}

TEST(UnicodeTablesTest, RowCountsTotalsAndTellingRows) {
  EXPECT_EQ(letterRangeRows().size(), 659u);
  EXPECT_EQ(codePointTotal(letterRangeRows()), 136104u);
  EXPECT_EQ(digitRangeRows().size(), 83u);
  EXPECT_EQ(codePointTotal(digitRangeRows()), 808u);
  EXPECT_EQ(lowerCaseMapRows().size(), 667u);
  EXPECT_EQ(codePointTotal(lowerCaseMapRows()), 1432u);
  EXPECT_EQ(upperCaseMapRows().size(), 678u);
  EXPECT_EQ(codePointTotal(upperCaseMapRows()), 1423u);

  // The leading rows are compared by position, which also fixes their ascending order and the gaps
  // between them, such as 0xD7 (the multiplication sign) between 0xD6 and 0xD8.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> letterStart = {
      {0x41, 0x5A}, {0x61, 0x7A}, {0xAA, 0xAA}, {0xB5, 0xB5}, {0xBA, 0xBA}, {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x2C1}};
  for (std::size_t i = 0; i < letterStart.size(); ++i) {
    EXPECT_EQ(letterRangeRows()[i].first, letterStart[i].first);
    EXPECT_EQ(letterRangeRows()[i].last, letterStart[i].second);
  }
  EXPECT_EQ(letterRangeRows().back().first, 0x31350u);
  EXPECT_EQ(letterRangeRows().back().last, 0x323AFu);
  EXPECT_EQ(digitRangeRows()[1].first, 0xB2u);
  EXPECT_EQ(digitRangeRows()[3].last, 0x669u);
  EXPECT_EQ(digitRangeRows().back().first, 0x1FBF0u);

  // Asks for an exact row, not for a mapping that merely comes out the same: splitting 0x41..0x5A
  // into two rows with delta 32 would fail here.
  const auto hasRow = [](std::span<const CaseMapRange> rows, std::uint32_t first, std::uint32_t last, int delta) {
    for (const CaseMapRange &row : rows)
      if (row.first == first && row.last == last && row.delta == delta) return true;
    return false;
  };
  // The delta is added to the code point. For the capital sharp s, 0x1E9E is 7838, and 7838 - 7615
  // = 223, which is 0xDF; for the Kelvin sign, 8490 - 8383 = 107, the letter k.
  for (auto [first, last, delta] : std::vector<std::tuple<std::uint32_t, std::uint32_t, int>>{
           {0x41, 0x5A, 32}, {0xC0, 0xD6, 32}, {0xD8, 0xDE, 32}, {0x100, 0x100, 1}, {0x1C5, 0x1C5, 1},
           {0x1E9E, 0x1E9E, -7615}, {0x2126, 0x2126, -7517}, {0x212A, 0x212A, -8383}, {0x212B, 0x212B, -8262}})
    EXPECT_TRUE(hasRow(lowerCaseMapRows(), first, last, delta)) << std::hex << first;
  // Upper deltas can cross blocks in either direction: 0xFF + 121 = 0x178, while 0x131 - 232 =
  // 0x49, a plain I. The title-case 0x1C5 has a row in both tables, +1 for lower and -1 for upper.
  for (auto [first, last, delta] : std::vector<std::tuple<std::uint32_t, std::uint32_t, int>>{
           {0x61, 0x7A, -32}, {0xB5, 0xB5, 743}, {0xE0, 0xF6, -32}, {0xF8, 0xFE, -32}, {0xFF, 0xFF, 121},
           {0x131, 0x131, -232}, {0x17F, 0x17F, -300}, {0x1C5, 0x1C5, -1}, {0x1FBE, 0x1FBE, -7205}})
    EXPECT_TRUE(hasRow(upperCaseMapRows(), first, last, delta)) << std::hex << first;
  EXPECT_EQ(lowerCaseMapRows()[0].first, 0x41u);
  EXPECT_EQ(upperCaseMapRows()[4].first, 0xFFu);
}

// Every code point: the lookups agree with the rows, and with the character
// database's own general categories and digit values when it is installed.
TEST(UnicodeTablesTest, EveryCodePointAgainstTheDatabase) {
  // Code points that the database does not list keep the initial false, so unassigned ones are
  // expected to be neither letter nor digit.
  std::vector<bool> letter(0x110000), digit(0x110000);
  std::ifstream data("/usr/share/unicode/UnicodeData.txt");
  const bool haveDatabase = data.good();
  std::string line;
  // Large blocks appear in the database as two lines, a First and a Last. The start is remembered
  // here until the Last line supplies the end.
  long rangeStart = -1;
  while (haveDatabase && std::getline(data, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
    // Splitting with getline drops an empty field after the final semicolon. Padding to 15 keeps
    // the indexed fields below within bounds.
    fields.resize(15);
    const long code = std::stol(fields[0], nullptr, 16);
    if (fields[1].ends_with(", First>")) {
      rangeStart = code;
      continue;
    }
    // An ordinary line covers one code point, so first equals code and the loop below runs once.
    const long first = fields[1].ends_with(", Last>") ? rangeStart : code;
    const std::string &category = fields[2];
    for (long c = first; c <= code; ++c) {
      letter[c] = category == "Lu" || category == "Ll" || category == "Lt" || category == "Lm" || category == "Lo";
      // Field 7 is the digit value, which superscripts and circled digits have too. A fraction
      // such as one half has only a numeric value in the next field and is therefore no digit.
      digit[c] = !fields[7].empty();
    }
  }
  std::uint64_t letters = 0, digits = 0;
  for (std::uint32_t c = 0; c < 0x110000; ++c) {
    letters += isUnicodeLetter(c);
    digits += isUnicodeDigit(c);
    if (haveDatabase) {
      // ASSERT stops at the first disagreement; EXPECT could report over a million code points one
      // by one.
      ASSERT_EQ(isUnicodeLetter(c), letter[c]) << std::hex << c;
      ASSERT_EQ(isUnicodeDigit(c), digit[c]) << std::hex << c;
    }
  }
  // These are the totals that the rows gave above, now counted through the lookups.
  EXPECT_EQ(letters, 136104u);
  EXPECT_EQ(digits, 808u);
  std::uint64_t lowered = 0, uppered = 0;
  for (std::uint32_t c = 0; c < 0x110000; ++c) {
    // Counts code points that change. Matching the row totals means that a lookup leaves alone as
    // many code points as lie outside the rows.
    lowered += toLowerCodePoint(c) != c;
    uppered += toUpperCodePoint(c) != c;
  }
  EXPECT_EQ(lowered, 1432u);
  EXPECT_EQ(uppered, 1423u);
  // The skip comes last so that the totals are still checked without the database. It marks the
  // run as incomplete instead of letting it pass unnoticed.
  if (!haveDatabase) GTEST_SKIP() << "unicode-data is not installed: only the totals were checked";
}

TEST(CharacterNativesTest, ConversionsAndTheirErrors) {
  struct Case {
    std::int64_t value;
    std::int64_t expected;
    std::string error;
  };
  // The edges on both sides of the surrogate gap and of the upper limit. The value 0 is valid and
  // also what a failure returns, so the error text alone tells the two apart.
  for (const Case &c : std::vector<Case>{{0x10FFFF, 0x10FFFF, ""},
                                         {0x110000, 0, kScalarError},
                                         {0xD800, 0, kScalarError},
                                         {0xDFFF, 0, kScalarError},
                                         {0xD7FF, 0xD7FF, ""},
                                         {-1, 0, kScalarError},
                                         {0, 0, ""}}) {
    EXPECT_EQ(Zolv_intToChar(c.value), c.expected) << c.value;
    EXPECT_EQ(takeError(), c.error) << c.value;
  }
  EXPECT_EQ(Zolv_charToCodeUnit(0xFFFF), 0xFFFF);
  EXPECT_EQ(takeError(), "");
  // Beyond 0xFFFF a Char is valid but needs two units, so the message differs from the one for
  // 0xD800, which fits in 16 bits but is no scalar.
  EXPECT_EQ(Zolv_charToCodeUnit(0x1F600), 0);
  EXPECT_EQ(takeError(), "ValueException: A supplementary Char requires two UTF-16 code units");
  EXPECT_EQ(Zolv_charToCodeUnit(0xD800), 0);
  EXPECT_EQ(takeError(), kScalarError);

  EXPECT_EQ(textOf(Zolv_charToString(0x1F600)), "\xF0\x9F\x98\x80");
  EXPECT_EQ(textOf(Zolv_charToString(0xE9)), "\xC3\xA9");
  // U+0000 passes as a Char above and is refused only on the way into a String.
  EXPECT_EQ(textOf(Zolv_charToString(0)), "");
  EXPECT_EQ(takeError(), "ValueException: U+0000 cannot be stored in a String");
  EXPECT_EQ(textOf(Zolv_charToString(0x110000)), "");
  EXPECT_EQ(takeError(), kScalarError);

  EXPECT_EQ(textOf(Zolv_codeUnitToString(0x20AC)), "\xE2\x82\xAC");
  // A surrogate is a legal code unit, so it gets its own message; 0x10000 below is out of range
  // and gets the range error.
  EXPECT_EQ(textOf(Zolv_codeUnitToString(0xD83D)), "");
  EXPECT_EQ(takeError(), "ValueException: An isolated UTF-16 surrogate cannot be converted to String");
  EXPECT_EQ(textOf(Zolv_codeUnitToString(0x10000)), "");
  EXPECT_EQ(takeError(), kCodeUnitError);
  EXPECT_EQ(textOf(Zolv_codeUnitToString(0)), "");
  EXPECT_EQ(takeError(), "ValueException: U+0000 cannot be stored in a String");
}

TEST(CharacterNativesTest, ClassesAndCaseOfCharAndCodeUnit) {
  struct Case {
    std::int64_t c;
    bool alpha;
    bool digit;
  };
  // Digit follows the database's digit value, letter the five letter categories. The Roman numeral
  // and the fraction have numeric values but fall in neither class.
  for (const Case &c : std::vector<Case>{{0xB2, false, true},    // ²
                                         {0x2460, false, true},  // ①
                                         {0x663, false, true},   // ٣
                                         {0x2163, false, false}, // Ⅳ
                                         {0xBD, false, false},   // ½
                                         {0xAA, true, false},    // ª
                                         {0x1C5, true, false},   // ǅ
                                         {0x4E2D, true, false},  // 中
                                         {0x2103, false, false}, // ℃
                                         {'7', false, true}}) {
    EXPECT_EQ(zolv_Char_isAlpha(c.c), c.alpha) << std::hex << c.c;
    EXPECT_EQ(zolv_Char_isDigit(c.c), c.digit) << std::hex << c.c;
    EXPECT_EQ(zolv_Char_isAlnum(c.c), c.alpha || c.digit) << std::hex << c.c;
  }
  EXPECT_EQ(takeError(), "");
  EXPECT_FALSE(zolv_Char_isAlpha(0xD800));
  EXPECT_EQ(takeError(), kScalarError);
  // Case mapping is one code point to one. Characters whose full case form needs several, such as
  // sharp s becoming SS, come back unchanged and raise no error.
  EXPECT_EQ(zolv_Char_toUpper(0xDF), 0xDF);    // ß
  EXPECT_EQ(zolv_Char_toUpper(0x1C5), 0x1C4);  // ǅ -> Ǆ
  EXPECT_EQ(zolv_Char_toLower(0x1C5), 0x1C6);  // ǅ -> ǆ
  EXPECT_EQ(zolv_Char_toLower(0x212A), 'k');   // Kelvin sign
  EXPECT_EQ(zolv_Char_toLower(0x130), 0x130);  // İ
  EXPECT_EQ(zolv_Char_toUpper(0x1F80), 0x1F80); // ᾀ
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(zolv_Char_toLower(0x110000), 0);
  EXPECT_EQ(takeError(), kScalarError);
  EXPECT_EQ(zolv_Char_toInt(0x263A), 0x263A);

  EXPECT_EQ(zolv_CodeUnit_toUpper(0x61), 0x41);
  // A lone surrogate is in range for a CodeUnit: it maps to itself and belongs to no class,
  // without an error. The same value given to zolv_Char_isAlpha above raises one.
  EXPECT_EQ(zolv_CodeUnit_toUpper(0xD83D), 0xD83D);
  EXPECT_FALSE(zolv_CodeUnit_isAlpha(0xD83D));
  EXPECT_TRUE(zolv_CodeUnit_isDigit(0x663));
  EXPECT_EQ(takeError(), "");
  EXPECT_FALSE(zolv_CodeUnit_isAlnum(0x10000));
  EXPECT_EQ(takeError(), kCodeUnitError);
  EXPECT_EQ(zolv_CodeUnit_toLower(0x10000), 0);
  EXPECT_EQ(takeError(), kCodeUnitError);
  EXPECT_EQ(zolv_CodeUnit_toInt(0x10000), 0);
  EXPECT_EQ(takeError(), kCodeUnitError);
}

} // namespace
} // namespace zolv::runtime
