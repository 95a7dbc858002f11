// Font texts, the loose CSS-like shorthand with which widgets
// and Painters name a font ("bold 14px Arial, sans-serif"): optional style
// and weight words, a size written as a number directly followed by "px" or
// "pt", then a comma-separated list of family names, each optionally quoted.
// Each property is read on its own; a property the text lacks takes its
// default (13 pixels, weight 400, upright, "Segoe UI"). No text is refused.
#pragma once

#include "platform/display/DisplayTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace zolv::runtime::gui::windows {

// The text without the leading and trailing bytes for which the C-locale
// isspace holds.
std::string trimAsciiSpace(std::string_view text);

// The size in pixels: the first word that is a number (decimals allowed)
// directly followed by "px" or "pt" ("pt" is not converted: 12pt is 12
// pixels); `fallback` when there is none or it is 0.
double fontSpecPixelSize(std::string_view spec, double fallback);

// Whether a style word before the size (or, without a size, before the
// family list) names a bold weight: a word holding "bold" (bolder,
// semibold) or the weight 600, 700, 800 or 900.
bool fontSpecIsBold(std::string_view spec);

// Whether such a style word is "italic" or "oblique".
bool fontSpecIsItalic(std::string_view spec);

// The family candidates in order, unquoted and trimmed, none empty: the
// comma list after the size, or after the leading style words when the text
// has no size.
std::vector<std::string> fontSpecFamilies(std::string_view spec);

// Whether the lower-cased family name names a monospaced face.
bool isMonospaceFamily(std::string_view lowered);

// The face to ask for: decided by the first family candidate alone
// ("Segoe UI" when there is none), with the common web names mapped to the
// faces the GUI library knows.
std::string resolveFontFamily(std::string_view spec);

// A font for the font text (size fallback 13); null when no face can be
// opened.
platform::display::FontHandle createFontForSpec(std::string_view spec);

} // namespace zolv::runtime::gui::windows
