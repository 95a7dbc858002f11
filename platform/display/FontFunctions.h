// For the fonts' own file only: the FreeType and fontconfig functions,
// loaded when the first font is made or the families are listed
// (FunctionTables.h).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

namespace zolv::platform::display {

struct FontFunctions {
#define ZOLV_FREETYPE_FUNCTION(name) decltype(&::name) name = nullptr;
#define ZOLV_FONTCONFIG_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/display/FontFunctions.def"
};

// Loads both libraries once (later calls give the first answer): false with
// the reason when one of them or one of its functions is missing.
bool loadFontFunctions(std::string &error);
// The loaded table: for code that runs after loadFontFunctions answered true.
const FontFunctions &fontFunctions();

} // namespace zolv::platform::display
