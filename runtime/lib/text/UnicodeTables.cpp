/*
 * Answers letter and digit tests and maps case by searching sorted tables of code point ranges.
 * Both tests and both mappings go through one binary search; the tests ask only whether a row was
 * found, while the mappings add that row's delta. The tables are only read, so calls need no
 * order.
 */
#include "runtime/lib/text/UnicodeTables.h"

namespace zolv::runtime {

namespace unicode_tables {
#include "runtime/lib/text/UnicodeTables.inc"

// Index of the row whose [first, last] holds the code point, or -1.
template <typename Row> long findRow(const Row *rows, long count, std::uint32_t codePoint) {
  // The candidates are rows low up to but not including high. The rows must be sorted and must not
  // overlap, or the search can miss a match.
  long low = 0;
  long high = count;
  while (low < high) {
    const long mid = low + (high - low) / 2;
    if (codePoint < rows[mid].first) {
      high = mid;
    } else if (codePoint <= rows[mid].last) {
      return mid;
    } else {
      low = mid + 1;
    }
  }
  return -1;
}

template <typename Row, long N> long findRowIn(const Row (&rows)[N], std::uint32_t codePoint) {
  return findRow(rows, N, codePoint);
}

} // namespace unicode_tables

bool isUnicodeLetter(std::uint32_t codePoint) {
  return unicode_tables::findRowIn(unicode_tables::letterRanges, codePoint) >= 0;
}

bool isUnicodeDigit(std::uint32_t codePoint) {
  return unicode_tables::findRowIn(unicode_tables::digitRanges, codePoint) >= 0;
}

// The delta may be negative, so the sum is made in signed 64 bits before narrowing. A row with
// delta 32 takes 0x41 to 0x61.
std::uint32_t toLowerCodePoint(std::uint32_t codePoint) {
  const long row = unicode_tables::findRowIn(unicode_tables::lowerCaseMap, codePoint);
  if (row < 0) return codePoint;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(codePoint) + unicode_tables::lowerCaseMap[row].delta);
}

std::uint32_t toUpperCodePoint(std::uint32_t codePoint) {
  const long row = unicode_tables::findRowIn(unicode_tables::upperCaseMap, codePoint);
  if (row < 0) return codePoint;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(codePoint) + unicode_tables::upperCaseMap[row].delta);
}

std::span<const CodePointRange> letterRangeRows() { return unicode_tables::letterRanges; }
std::span<const CodePointRange> digitRangeRows() { return unicode_tables::digitRanges; }
std::span<const CaseMapRange> lowerCaseMapRows() { return unicode_tables::lowerCaseMap; }
std::span<const CaseMapRange> upperCaseMapRows() { return unicode_tables::upperCaseMap; }

} // namespace zolv::runtime
