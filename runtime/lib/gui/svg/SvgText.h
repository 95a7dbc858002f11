// The text readers every part of the SVG reader shares: trimming, ASCII
// lower-casing and decimal numbers.
//
// Numbers are decimal only: an optional sign, digits with an optional
// fraction (at least one digit in all), an optional exponent. Words the C
// library would also take ("inf", "nan") and hexadecimal forms are not
// numbers here, and neither is a number too large for a double: the
// geometry of a document is always finite.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zolv::runtime::gui::windows {

bool isSvgSpace(char c);

// A copy without the leading and trailing bytes for which the C-locale
// isspace holds.
std::string trimSvgText(std::string_view text);
std::string_view trimSvgView(std::string_view text);

// The text with A to Z lower-cased, every other byte as it was.
std::string lowerSvgText(std::string_view text);

// Reads the decimal number that starts at `at`: true with `at` moved past
// it and the value stored; false, with both untouched, when none starts
// there or it is not finite.
bool readSvgDecimal(std::string_view text, std::size_t &at, double &value);

} // namespace zolv::runtime::gui::windows
