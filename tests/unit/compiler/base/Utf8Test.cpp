// The UTF-8 decoder and encoder against python3's own codecs: Utf8Cases.txt
// holds what python3 makes of each case (utf8_cases.py wrote it; CTest's
// base.utf8_cases_current checks that it still does).
#include "compiler/base/Utf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zolv::utf8 {
namespace {

// A case line is split at white space, so empty text is written as "-" to keep its field from
// vanishing. The digits are read in pairs: "c3a9" becomes the two bytes C3 and A9.
std::string fromHex(const std::string &hex) {
  std::string out;
  if (hex == "-") return out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string toHex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and index before the digit
    // table; the cast prevents that.
    const auto byte = static_cast<unsigned char>(c);
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out.empty() ? "-" : out;
}

std::vector<std::string> fieldsOf(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

std::vector<std::string> caseLines(const char *kind) {
  std::ifstream in(ZOLV_UTF8_CASES);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The space after the kind keeps a longer kind with the same beginning from matching.
    if (line.rfind(std::string(kind) + " ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST(Utf8, DecodesAsPython) {
  const std::vector<std::string> lines = caseLines("decode");
  // A file that can't be opened gives an empty list, and the loop below would then pass without
  // checking anything.
  ASSERT_GT(lines.size(), 600u) << "no cases read from " << ZOLV_UTF8_CASES;
  for (const std::string &line : lines) {
    SCOPED_TRACE(line);
    const std::vector<std::string> field = fieldsOf(line);
    ASSERT_EQ(field.size(), 7u);
    const std::string bytes = fromHex(field[1]);
    EXPECT_EQ(toHex(withReplacements(bytes)), field[2]);
    const std::size_t invalid = firstInvalidOffset(bytes);
    EXPECT_EQ(invalid == std::string_view::npos ? "-" : std::to_string(invalid), field[3]);
    EXPECT_EQ(isWellFormed(bytes), field[3] == "-");
    EXPECT_EQ(std::to_string(utf16Length(bytes)), field[4]);
    EXPECT_EQ(std::to_string(lengthWithoutCutSequence(bytes)), field[5]);
    std::string cuts;
    // The limit runs from 0 up to the full size inclusive, so three bytes give four
    // comma-separated lengths.
    for (std::size_t limit = 0; limit <= bytes.size(); ++limit) {
      cuts += (limit == 0 ? "" : ",") + std::to_string(prefixLengthWithin(bytes, limit));
    }
    EXPECT_EQ(cuts, field[6]);
    // The decoded code points, written again, are the replaced text.
    std::string written;
    for (std::size_t at = 0; at < bytes.size();) {
      const Character character = decodeAt(bytes, at);
      // The length is 0 where the sequence at this offset is ill-formed, while character.length
      // still tells how far to move on; it must be at least 1 for the loop to end.
      EXPECT_EQ(wellFormedLengthAt(bytes, at), character.wellFormed ? character.length : 0u);
      appendUtf8(written, character.codePoint);
      at += character.length;
    }
    EXPECT_EQ(toHex(written), field[2]);
  }
}

// What messages show of text that is not UTF-8: every byte outside a
// well-formed sequence as \xHH, the rest as it is.
TEST(Utf8, EscapesAsPython) {
  const std::vector<std::string> lines = caseLines("escape");
  ASSERT_GT(lines.size(), 600u) << "no cases read from " << ZOLV_UTF8_CASES;
  for (const std::string &line : lines) {
    SCOPED_TRACE(line);
    const std::vector<std::string> field = fieldsOf(line);
    ASSERT_EQ(field.size(), 3u);
    const std::string escaped = withEscapedInvalidBytes(fromHex(field[1]));
    EXPECT_EQ(toHex(escaped), field[2]);
    // The escapes are plain ASCII, so the result has to be well-formed whatever bytes went in.
    EXPECT_TRUE(isWellFormed(escaped));
  }
}

TEST(Utf8, EncodesAsPython) {
  const std::vector<std::string> lines = caseLines("encode");
  ASSERT_GT(lines.size(), 20u);
  for (const std::string &line : lines) {
    SCOPED_TRACE(line);
    const std::vector<std::string> field = fieldsOf(line);
    ASSERT_EQ(field.size(), 3u);
    // The text starts with "x" to show that appendUtf8 adds to what is there; the comparison skips
    // that first byte.
    std::string out = "x";
    appendUtf8(out, static_cast<char32_t>(std::stoul(field[1], nullptr, 16)));
    EXPECT_EQ(toHex(std::string_view(out).substr(1)), field[2]);
  }
}

TEST(Utf8, ConvertsUtf16AsPython) {
  const std::vector<std::string> lines = caseLines("utf16");
  ASSERT_GT(lines.size(), 10u);
  for (const std::string &line : lines) {
    SCOPED_TRACE(line);
    const std::vector<std::string> field = fieldsOf(line);
    ASSERT_EQ(field.size(), 3u);
    std::u16string units;
    if (field[1] != "-") {
      std::istringstream in(field[1]);
      // The units are hex numbers separated by commas, so lone surrogates can be written as well
      // as pairs.
      for (std::string unit; std::getline(in, unit, ',');) units += static_cast<char16_t>(std::stoul(unit, nullptr, 16));
    }
    EXPECT_EQ(toHex(fromUtf16(units)), field[2]);
  }
}

// The announced length follows from the lead byte's bit pattern alone, the other also asks whether
// a well-formed sequence can begin with it. 0xC0 and 0xC1 announce 2 but could only start overlong
// forms, and 0xF5 announces 4 but would lie above U+10FFFF, so both have 0 in the last column.
// Continuation bytes such as 0x80 have 0 in both.
TEST(Utf8, LeadByteTables) {
  struct Case {
    unsigned char lead;
    std::size_t announced;
    std::size_t wellFormed;
  };
  for (const Case &c : std::vector<Case>{{0x00, 1, 1}, {0x7F, 1, 1}, {0x80, 0, 0}, {0xBF, 0, 0}, {0xC0, 2, 0},
                                         {0xC1, 2, 0}, {0xC2, 2, 2}, {0xDF, 2, 2}, {0xE0, 3, 3}, {0xEF, 3, 3},
                                         {0xF0, 4, 4}, {0xF4, 4, 4}, {0xF5, 4, 0}, {0xF7, 4, 0}, {0xF8, 0, 0},
                                         {0xFF, 0, 0}}) {
    // Printed as a number, because an unsigned char would show up as a raw character.
    EXPECT_EQ(announcedLength(c.lead), c.announced) << int(c.lead);
    EXPECT_EQ(sequenceLength(c.lead), c.wellFormed) << int(c.lead);
  }
}

} // namespace
} // namespace zolv::utf8
