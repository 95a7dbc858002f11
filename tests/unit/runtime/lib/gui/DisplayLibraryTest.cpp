// Xlib is looked up when the display is first opened, the font and image
// libraries when they are first used; none is linked: what the lookups say
// about libraries that are missing or are not the library named.
#include <gtest/gtest.h>

#include "platform/display/DisplayConnection.h"
#include "platform/display/FunctionTables.h"

#include <string>
#include <vector>

namespace zolv::platform::display {
namespace {

TEST(DisplayLibraryTest, XlibIsTheFirstNameThatLoadsWithEveryFunction) {
  struct Case {
    std::vector<std::string> names;
    std::string problem;
  };
  const Case cases[] = {
      {{"libzolv-absent-x11.so.6"}, "Unable to load the X11 library (libzolv-absent-x11.so.6)"},
      {{"libzolv-absent-x11.so.6", "libzolv-absent-too.so"},
       "Unable to load the X11 library (libzolv-absent-x11.so.6, libzolv-absent-too.so)"},
      // A library that loads but holds none of Xlib's functions.
      {{"libz.so.1"}, "Unable to load the X11 library: no symbol XAllocSizeHints"},
      {{"libzolv-absent-x11.so.6", "libX11.so.6"}, ""},
      {{"libX11.so.6"}, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(x11LibraryProblem(c.names), c.problem) << c.names.front();
}

// FreeType and fontconfig, libpng and TurboJPEG are looked up the same way,
// with the first font and the first image of a format.
TEST(DisplayLibraryTest, FontAndImageLibrariesAreLookedUpByTheirNames) {
  const std::vector<std::string> freetype = {"libfreetype.so.6"};
  const std::vector<std::string> fontconfig = {"libfontconfig.so.1"};
  const std::vector<std::string> absent = {"libzolv-absent.so.1"};
  const std::vector<std::string> other = {"libz.so.1"};
  EXPECT_EQ(fontLibraryProblem(freetype, fontconfig), "");
  EXPECT_EQ(fontLibraryProblem(absent, fontconfig), "Unable to load the FreeType library (libzolv-absent.so.1)");
  EXPECT_EQ(fontLibraryProblem(freetype, absent), "Unable to load the fontconfig library (libzolv-absent.so.1)");
  EXPECT_EQ(fontLibraryProblem(other, fontconfig), "Unable to load the FreeType library: no symbol FT_Done_Face");
  EXPECT_EQ(fontLibraryProblem(freetype, other), "Unable to load the fontconfig library: no symbol FcConfigBuildFonts");
  EXPECT_EQ(pngLibraryProblem({"libpng16.so.16"}), "");
  EXPECT_EQ(pngLibraryProblem(absent), "Unable to load the PNG library (libzolv-absent.so.1)");
  EXPECT_EQ(pngLibraryProblem(other), "Unable to load the PNG library: no symbol png_create_info_struct");
  EXPECT_EQ(jpegLibraryProblem({"libturbojpeg.so.0"}), "");
  EXPECT_EQ(jpegLibraryProblem(absent), "Unable to load the TurboJPEG library (libzolv-absent.so.1)");
  EXPECT_EQ(jpegLibraryProblem(other), "Unable to load the TurboJPEG library: no symbol tjDecompress2");
}

} // namespace
} // namespace zolv::platform::display
