// Xlib is looked up when the display is first opened, not linked: what the
// lookup says about libraries that are missing or are no Xlib.
#include <gtest/gtest.h>

#include "platform/display/DisplayConnection.h"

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
      {{"libzolv-absent-x11.so.6"}, "cannot load the X11 library (libzolv-absent-x11.so.6)"},
      {{"libzolv-absent-x11.so.6", "libzolv-absent-too.so"},
       "cannot load the X11 library (libzolv-absent-x11.so.6, libzolv-absent-too.so)"},
      // A library that loads but holds none of Xlib's functions.
      {{"libz.so.1"}, "the X11 library has no function XAllocSizeHints"},
      {{"libzolv-absent-x11.so.6", "libX11.so.6"}, ""},
      {{"libX11.so.6"}, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(x11LibraryProblem(c.names), c.problem) << c.names.front();
}

} // namespace
} // namespace zolv::platform::display
