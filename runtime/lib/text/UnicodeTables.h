// The four character tables of the text natives (letters, digits, lower-case
// and upper-case maps), generated from the Unicode 15.0 character database by
// generate_unicode_tables.py into UnicodeTables.inc, and their lookups. The
// tables are constant data; every lookup is a binary search over ranges.
#pragma once

#include <cstdint>
#include <span>

namespace zolv::runtime {

struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

struct CaseMapRange {
  std::uint32_t first;
  std::uint32_t last;
  std::int32_t delta;
};

bool isUnicodeLetter(std::uint32_t codePoint);
bool isUnicodeDigit(std::uint32_t codePoint);
// The code point plus the delta of its case-map row, or itself without one.
std::uint32_t toLowerCodePoint(std::uint32_t codePoint);
std::uint32_t toUpperCodePoint(std::uint32_t codePoint);

// The rows themselves (tests compare them with the character database).
std::span<const CodePointRange> letterRangeRows();
std::span<const CodePointRange> digitRangeRows();
std::span<const CaseMapRange> lowerCaseMapRows();
std::span<const CaseMapRange> upperCaseMapRows();

} // namespace zolv::runtime
