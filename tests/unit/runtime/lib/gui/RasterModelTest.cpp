// The rasteriser and the shape operations against the python3 model of
// tests/gui/raster_model.py, byte for byte: each case is one script of the
// model's command language, drawn here through the product's operations
// into a surface (once as the active back buffer, written in place, once
// through the scratch copy) and written as a BMP file.
#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/paint/Colors.h"
#include "runtime/lib/gui/paint/ImageExport.h"
#include "runtime/lib/gui/paint/ShapeDrawing.h"
#include "runtime/lib/gui/paint/Surface.h"
#include "tests/unit/runtime/lib/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zolv::runtime::gui {
namespace {

using testing::ScratchFolder;

// Strips blanks and tabs only. The early return covers text made of nothing else, so the two
// positions used in the last line are real ones.
std::string trim(const std::string &text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Cuts a line at each bar and trims the pieces, so "a | none | b" gives three fields. A blank line
// between bars stays as an empty field, but nothing is added after a bar that ends the line, so
// callers check the field count before reading the optional ones.
std::vector<std::string> splitFields(const std::string &line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '|')) fields.push_back(trim(field));
  return fields;
}

template <typename T> std::vector<T> numbersOf(const std::string &text) {
  std::vector<T> values;
  std::istringstream in(text);
  T value;
  while (in >> value) values.push_back(value);
  return values;
}

// Takes two digits per byte, so "FF000080" becomes 255, 0, 0, 128; a lone digit at the end is
// dropped. The pairs are cut by position, so a blank inside the text would shift all pairs after
// it. expectModelPixels takes the blanks out beforehand.
std::vector<std::uint8_t> hexBytes(const std::string &text) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::strtol(text.substr(i, 2).c_str(), nullptr, 16)));
  }
  return bytes;
}

// Alpha is dropped here, since the only user is `clear`, which fills the surface with an opaque
// colour.
ColorRef colorRefOf(const RgbaColor &color) {
  return makeColorRef(static_cast<std::uint8_t>(color.red), static_cast<std::uint8_t>(color.green),
                      static_cast<std::uint8_t>(color.blue));
}

// Draws a script of the model's language through the product; the surface
// is bound as the active back buffer when `direct`.
std::unique_ptr<Surface> drawScript(const std::string &script, bool direct) {
  std::unique_ptr<Surface> surface;
  // The order of these locals matters. `binding` is built from `dc` and declared after it, so it
  // is destroyed first. The surface itself moves to the caller on return, so it is still alive
  // while `dc`, which was given a raw pointer to it, goes away.
  Dc dc;
  std::unique_ptr<ActiveBackBufferScope> binding;
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    line = trim(line);
    // Skips the empty line that follows the opening of each raw string as well as comment lines.
    // It also guarantees that the line has at least one character for the fields[0] below.
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = splitFields(line);
    const std::string &op = fields[0];
    const std::string numbers = fields.size() > 1 ? fields[1] : "";
    const std::vector<std::int32_t> v = numbersOf<std::int32_t>(numbers);
    // Paint and fallback are parsed before the command is known, so they are also parsed for
    // commands that ignore them. For `image` these two fields hold the size and the pixel hex,
    // which that branch reads again in its own way.
    const Paint paint = fields.size() > 2 ? parsePaintText(fields[2]) : Paint();
    const RgbaColor fallback = fields.size() > 3 ? parseColorText(fields[3]) : RgbaColor();
    // Has to be the first command of a script: `clear` reads the surface's size, and the drawing
    // commands need a surface selected in `dc`. A script without it returns null, which
    // expectModelPixels reports. The binding comes after selectSurface and is held until the
    // function ends, so all later commands run under it.
    if (op == "size") {
      surface = Surface::create(v[0], v[1]);
      dc.selectSurface(surface.get());
      if (direct) binding = std::make_unique<ActiveBackBufferScope>(dc);
    } else if (op == "clear") {
      fillOpaqueRect(&dc, colorRefOf(parseColorText(fields[1])), 0, 0, surface->width(), surface->height());
    } else if (op == "fillRect") {
      fillRectWithPaint(&dc, paint, fallback, v[0], v[1], v[2], v[3]);
    } else if (op == "fillRoundRect") {
      fillRoundRectWithPaint(&dc, paint, fallback, v[0], v[1], v[2], v[3], v[4]);
    } else if (op == "strokeRoundRect") {
      strokeRoundRectWithPaint(&dc, paint, fallback, v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (op == "fillOval") {
      fillOvalWithPaint(&dc, paint, fallback, v[0], v[1], v[2], v[3]);
    } else if (op == "strokeOval") {
      strokeOvalWithPaint(&dc, paint, fallback, v[0], v[1], v[2], v[3], v[4]);
    } else if (op == "line") {
      strokeLineWithPaint(&dc, paint, fallback, v[0], v[1], v[2], v[3], v[4]);
    } else if (op == "polygon") {
      fillPolygonWithPaint(&dc, paint, fallback, v);
    } else if (op == "polyline") {
      // The first value goes in as a flag and the second as a number of its own; coordinates start
      // at the third. "0 3 50 10" therefore carries the single pair 50, 10. At least two values
      // must be present, or begin() + 2 would run past the end.
      const std::vector<double> values = numbersOf<double>(numbers);
      strokePolylineWithPaint(&dc, paint, fallback, std::vector<double>(values.begin() + 2, values.end()),
                              values[0] != 0, values[1]);
    } else if (op == "path") {
      // Layout is the ring count, then one point count per ring, then the coordinates. "2 2 4 0 0
      // 10 10 38 40 ..." gives two rings with counts 2 and 4, and coordinates from index 1 + 2 =
      // 3: four numbers for the first ring, eight for the second.
      const std::vector<double> values = numbersOf<double>(numbers);
      const auto rings = static_cast<std::size_t>(values[0]);
      std::vector<std::uint32_t> counts;
      for (std::size_t i = 1; i <= rings; ++i) counts.push_back(static_cast<std::uint32_t>(values[i]));
      fillPathWithPaint(&dc, paint, fallback, std::vector<double>(values.begin() + 1 + rings, values.end()), counts);
    } else if (op == "clipPolygon") {
      dc.intersectClipPolygon({numbersOf<double>(numbers)});
    } else if (op == "image") {
      // The third field is the image's own width and height, and the fourth its pixels at four
      // bytes each: "3 2" goes with 3 * 2 * 4 = 24 bytes, or 48 hex digits. The eight numbers of
      // the second field are passed on unchanged.
      const std::vector<std::int32_t> size = numbersOf<std::int32_t>(fields[2]);
      RasterImageBuffer image{size[0], size[1], hexBytes(fields[3])};
      drawRasterImage(&dc, image, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    } else if (op == "clipRect") {
      dc.intersectClipRect(v[0], v[1], v[2], v[3]);
    } else if (op == "clipRoundRect") {
      dc.intersectClipRoundRect({v[0], v[1], v[2], v[3], v[4], v[5]});
    } else if (op == "clipRects") {
      std::vector<PixelRect> rects;
      // Four numbers make one rectangle, and an incomplete group at the end is left out.
      for (std::size_t i = 0; i + 3 < v.size(); i += 4) rects.push_back({v[i], v[i + 1], v[i + 2], v[i + 3]});
      dc.selectClipRects(rects);
    } else if (op == "resetClip") {
      dc.resetClip();
    } else if (op == "save") {
      dc.save();
    } else if (op == "restore") {
      dc.restore(v[0]);
    } else {
      // ADD_FAILURE marks the test as failed and carries on with the next line. The fatal ASSERT
      // macros cannot be used here, as they need a function that returns void.
      ADD_FAILURE() << "unknown command " << op;
    }
  }
  return surface;
}

// Both pointers refer to string literals, so copies of a Case stay valid for the whole run. The
// name also becomes part of the file names and of the test name.
struct Case {
  const char *name;
  const char *script;
};

// Ordinary shapes are mixed with limits: a radius of 50 on a 40 by 20 box, zero and negative
// widths, a line that ends where it starts, a polygon of two points and one with a coordinate
// missing. In "alpha", 0.998 * 255 = 254.49 and 0.999 * 255 = 254.745 lie on either side of the
// rounding up to 255.
const Case kCases[] = {
    {"round-rects", R"(
size | 64 48
clear | #F0F0F0
fillRoundRect | 2 2 30 20 8 | rgba(200, 30, 40, 0.6)
fillRoundRect | 30 4 40 20 50 | #3366CC
fillRoundRect | 4 26 20 14 0 | rgba(10, 160, 60, 0.5)
fillRoundRect | 26 26 16 16 -3 | none | rgba(90, 90, 200, 0.7)
fillRoundRect | 46 28 1 12 4 | rgba(0, 0, 0, 0.8)
fillRoundRect | 50 28 11 17 5 | none | #884400
)"},
    {"round-rect-outlines", R"(
size | 64 48
clear | #FFFFFF
strokeRoundRect | 2 2 40 24 10 3 | #202080
strokeRoundRect | 30 10 30 30 3 4 | rgba(200, 0, 0, 0.75)
strokeRoundRect | 4 30 24 14 6 0 | rgba(0, 120, 0, 0.9)
strokeRoundRect | 44 2 18 12 0 2 | rgba(0, 0, 0, 0.5)
strokeRoundRect | 34 34 26 12 20 -5 | #008080
)"},
    {"ovals", R"(
size | 64 48
clear | #FFFFFF
fillOval | 2 2 30 22 | rgba(30, 60, 200, 0.7)
fillOval | 20 10 21 13 | #CC2200
fillOval | 1 40 62 3 | rgba(0, 0, 0, 0.9)
fillOval | 40 2 7 5 | #000000
strokeOval | 34 14 28 24 2 | #006600
strokeOval | 4 26 16 12 9 | rgba(120, 0, 120, 0.8)
strokeOval | 22 28 12 10 0 | #000080
strokeOval | 2 44 60 4 1 | rgba(200, 100, 0, 0.9)
)"},
    {"lines", R"(
size | 64 48
clear | #101010
line | 3 4 58 40 3 | #FFFF00
line | 2 44 60 30 0 | rgba(255, 255, 255, 0.8)
line | 5 20 55 20 5 | rgba(0, 200, 255, 0.5)
line | 40 8 40 8 6 | #FF00FF
line | 60 2 50 46 -2 | #00FF00
)"},
    {"polygons", R"(
size | 64 48
clear | #FFFFFF
polygon | 32 2 40 44 6 16 58 16 22 44 | rgba(200, 0, 0, 0.8)
polygon | 2 46 12 30 20 46 | #0000AA
polygon | 40 30 62 30 | #000000
polygon | 44 34 60 34 60 46 44 | #000000
polygon | 2 2 14 2 14 14 2 14 5 5 11 5 11 11 5 11 | rgba(0, 100, 0, 0.9)
)"},
    {"polylines", R"(
size | 64 48
clear | #FFFFFF
polyline | 0 2.5 3.5 40.25 15 8 27.75 40 40 6.5 60 30 | rgba(0, 0, 160, 0.85)
polyline | 1 1 8 4 28 4 18 20 | #AA0000
polyline | 1 3 34 40 60 44 | rgba(0, 128, 0, 0.7)
polyline | 0 3 50 10 | #000000
)"},
    {"gradients", R"(
size | 64 48
clear | #FFFFFF
fillRect | 0 0 64 12 | LinearGradient(0, 0, 63, 0)[0: rgb(255, 0, 0), 1: rgba(0, 0, 255, 0.5)]
fillRoundRect | 2 14 40 20 6 | LinearGradient(2, 14, 42, 34)[1: rgb(0, 0, 0), 0: rgb(255, 255, 255), 0.5: rgba(0, 200, 0, 0.6)]
fillOval | 30 16 32 30 | LinearGradient(30, 46, 30, 16)[0.3: rgb(250, 200, 0) 0.3: rgb(0, 50, 100)]
fillRect | 2 36 20 10 | LinearGradient(5, 5, 5, 5)[0: rgb(255, 0, 0)] | rgba(0, 0, 0, 0.5)
strokeRoundRect | 44 36 18 10 4 2 | LinearGradient(44, 0, 62, 0)[0: rgb(0, 0, 0), 1: rgb(255, 0, 255)]
)"},
    {"alpha", R"(
size | 16 8
clear | #000000
fillRect | 0 0 8 8 | rgba(255, 255, 255, 0.998)
fillRect | 8 0 8 8 | rgba(255, 255, 255, 0.999)
fillOval | 2 2 12 5 | #FF000000
)"},
    {"complex-clip", R"(
size | 64 48
clear | #C0C0C0
clipRects | 4 4 30 40 34 8 60 20
fillOval | 0 0 64 48 | rgba(0, 0, 200, 0.6)
fillRect | 0 0 64 48 | #FFFFFF
fillRect | 0 0 64 48 | LinearGradient(0, 0, 64, 48)[0: rgb(255, 0, 0), 1: rgb(0, 255, 0)]
save
clipRoundRect | 6 6 58 42 16 16
fillRoundRect | 0 0 64 48 12 | #112233
line | 0 0 63 47 4 | #FFFF00
restore | 1
clipRect | 10 10 50 44
fillRect | 0 0 64 48 | rgba(255, 255, 255, 0.5)
resetClip
clipRoundRect | 40 24 64 48 30 10
strokeRoundRect | 36 22 26 24 8 3 | #AA00AA
)"},
    {"paths", R"(
size | 64 48
clear | #FFFFFF
path | 1 4 31.6 2.2 52.9 23.4 31.6 44.7 10.4 23.4 | rgba(200, 30, 30, 0.9)
path | 2 4 4 2 4 4.5 26 2.5 26.5 20.25 3.5 21 16 8.5 18.5 8 18 15 7.5 15.5 | #2040C0
path | 2 3 3 40 30 62 30 50 46 44 34 60 34 52 44 | LinearGradient(40, 30, 62, 46)[0: rgb(0, 0, 0), 1: rgb(0, 200, 100)]
path | 2 2 4 0 0 10 10 38 40 48 40 48 47 38 47 | none | rgba(120, 0, 120, 0.7)
)"},
    {"polygon-clips", R"(
size | 64 48
clear | #C0C0C0
save
clipPolygon | 32 -2.5 66.5 24 32 50.25 -2 24
fillRect | 0 0 64 48 | rgba(0, 0, 200, 0.7)
clipPolygon | 10.5 10.5 50 6 54 40 14 44
fillOval | 0 0 64 48 | #FFEE00
restore | 1
clipRect | 0 0 40 48
clipPolygon | 2.25 30 20 30.5 11 47.5
fillRect | 0 24 64 24 | #000000
)"},
    {"images", R"(
size | 32 24
clear | #336699
image | 2 2 0 0 0 0 0 0 | 3 2 | FF000080 00FF00FF 0000FF00 FFFFFFFF 80808040 C8640080
image | 10 2 15 8 0 0 0 0 | 3 2 | FF000080 00FF00FF 0000FF00 FFFFFFFF 80808040 C8640080
image | 2 12 8 8 9 1 0 0 | 3 2 | FF000080 00FF00FF 0000FF00 FFFFFFFF 80808040 C8640080
clipRects | 14 12 20 24 24 12 32 18
image | 12 12 20 12 1 0 2 2 | 3 2 | FF000080 00FF00FF 0000FF00 FFFFFFFF 80808040 C8640080
)"},
};

std::string spaceless(const char *text) {
  std::string out;
  for (const char *c = text; *c; ++c) {
    if (*c != ' ') out.push_back(*c);
  }
  return out;
}

// Draws the script through the product both ways and compares each BMP
// with the model's, byte for byte.
void expectModelPixels(const std::string &name, const std::string &script) {
  ScratchFolder folder;
  // The model takes its image hex without blanks.
  std::string modelScript;
  {
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
      // rfind with position 0 tests whether the line starts with the word. Only the text after the
      // last bar is squeezed; the numbers in the fields before it still need their blanks. The
      // product later draws this same rewritten script, so both sides read identical input.
      if (line.rfind("image", 0) == 0) {
        const std::size_t last = line.rfind('|');
        line = line.substr(0, last + 1) + " " + spaceless(line.c_str() + last + 1);
      }
      modelScript += line + "\n";
    }
  }
  std::string log;
  const std::string expected = testing::modelBmp(folder.path(), name, modelScript, log);
  // An empty result means the model produced no picture, and its log then explains the failure.
  ASSERT_FALSE(expected.empty()) << log;
  // A fatal assertion in the first pass returns from the function, so the second pass is skipped;
  // differing pixels are only recorded, and both passes still run.
  for (const bool direct : {true, false}) {
    std::unique_ptr<Surface> surface = drawScript(modelScript, direct);
    ASSERT_TRUE(surface);
    const std::filesystem::path out = folder.path() / (name + (direct ? "-direct" : "-copy") + ".bmp");
    // The cast comes first so that the product is computed in size_t. Rows are taken as width * 4
    // bytes with no gap between them.
    const std::vector<std::uint8_t> pixels(surface->pixels(),
                                           surface->pixels() + static_cast<std::size_t>(surface->width()) *
                                                                   surface->height() * 4);
    ASSERT_TRUE(writeBmpFile(out.c_str(), surface->width(), surface->height(), pixels));
    const std::string actual = testing::readBytes(out);
    // Equal sizes are required before the loop, which indexes both strings with the same position.
    ASSERT_EQ(actual.size(), expected.size());
    std::size_t differing = 0;
    std::size_t first = 0;
    // Pixels are compared from byte 54 on and the header separately below, so that a pixel
    // difference can be reported with its place.
    for (std::size_t i = 54; i < actual.size(); ++i) {
      if (actual[i] != expected[i]) {
        if (differing++ == 0) first = i;
      }
    }
    if (differing != 0) {
      // With a width of 64, a first difference at byte 336 gives (336 - 54) / 4 = 70, which is
      // pixel (6, 1), byte 2 of that pixel. Rows are counted in the order they have in the file.
      // The values are cast to unsigned before printing, as a plain char may be signed and show
      // 255 as -1.
      const std::size_t pixel = (first - 54) / 4;
      ADD_FAILURE() << name << (direct ? " (in place)" : " (through the copy)") << ": " << differing
                    << " bytes differ; first at pixel (" << pixel % surface->width() << ", "
                    << pixel / surface->width() << ") byte " << (first - 54) % 4 << ": "
                    << int(static_cast<std::uint8_t>(actual[first])) << " against the model's "
                    << int(static_cast<std::uint8_t>(expected[first])) << "\n" << script;
    }
    EXPECT_EQ(actual.substr(0, 54), expected.substr(0, 54));
  }
}

class RasterModelTest : public ::testing::TestWithParam<Case> {};

TEST_P(RasterModelTest, DrawsTheModelsPixels) { expectModelPixels(GetParam().name, GetParam().script); }

// Scripts of random shapes, clips and paints, the same for every run.
class ScriptDice {
public:
  explicit ScriptDice(std::uint32_t seed) : state_(seed) {}
  // Returns a number from low to high, both included; high must not be below low. The state wraps
  // modulo 2^32, and the shift leaves out its low bits, which repeat soonest in such a generator.
  // From seed 7 the state becomes 1025555898, shifted 4006077, so in(0, 1) gives 1. Each call
  // advances the state, so an added or removed call changes everything rolled after it.
  int in(int low, int high) {
    state_ = state_ * 1664525u + 1013904223u;
    return low + static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(high - low + 1));
  }
  // One roll in four gives a six-digit hex colour, the rest an rgba colour with alpha below 1. The
  // alpha digits are appended without padding, so a roll of 5 means 0.5 and not 0.005.
  std::string color() {
    if (in(0, 3) == 0) return "#" + hex(in(0, 255)) + hex(in(0, 255)) + hex(in(0, 255));
    return "rgba(" + std::to_string(in(0, 255)) + ", " + std::to_string(in(0, 255)) + ", " +
           std::to_string(in(0, 255)) + ", 0." + std::to_string(in(0, 999)) + ")";
  }
  // Of six rolls, 0 gives "none" with a fallback colour in the next field, 1 a gradient, and the
  // other four a plain colour.
  std::string paint() {
    const int choice = in(0, 5);
    if (choice == 0) return "none | " + color();
    if (choice > 1) return color();
    std::string text = "LinearGradient(" + std::to_string(in(-10, 50)) + ", " + std::to_string(in(-10, 40)) + ", " +
                       std::to_string(in(-10, 50)) + ", " + std::to_string(in(-10, 40)) + ")[";
    for (int i = in(1, 3); i > 0; --i) {
      // A colour rolled in hex form is replaced by a fixed rgb one, so stops are written only as
      // rgb or rgba. Positions are rolled independently and may repeat or run backwards.
      const std::string rgba = color();
      text += "0." + std::to_string(in(0, 9)) + ": " + (rgba[0] == '#' ? "rgb(1, 2, 3)" : rgba) + " ";
    }
    return text + "]";
  }

private:
  // Expects 0 to 255: 203 is 12 * 16 + 11 and gives "CB". The braces build a string from the two
  // characters.
  static std::string hex(int value) {
    const char digits[] = "0123456789ABCDEF";
    return std::string{digits[value / 16], digits[value % 16]};
  }
  std::uint32_t state_;
};

std::string randomScript(std::uint32_t seed) {
  ScriptDice dice(seed);
  std::string script = "size | 40 30\nclear | #" + std::string(dice.in(0, 1) ? "FFFFFF" : "203040") + "\n";
  // Leaves a blank after each number, which separates it from the next one and is what the check
  // for a trailing blank below looks for.
  auto n = [&](int low, int high) { return std::to_string(dice.in(low, high)) + " "; };
  for (int i = 0; i < 14; ++i) {
    // The ranges reach past the 40 by 30 surface on all sides and include negative sizes, radii
    // and widths, so shapes are cut off or degenerate in some rolls.
    switch (dice.in(0, 10)) {
    case 0: script += "fillRect | " + n(-5, 35) + n(-5, 25) + n(-2, 30) + n(-2, 30); break;
    case 1: script += "fillRoundRect | " + n(-5, 35) + n(-5, 25) + n(-2, 30) + n(-2, 30) + n(-3, 20); break;
    case 2: script += "strokeRoundRect | " + n(-5, 35) + n(-5, 25) + n(-2, 30) + n(-2, 30) + n(-3, 20) + n(-2, 8); break;
    case 3: script += "fillOval | " + n(-5, 35) + n(-5, 25) + n(-2, 40) + n(-2, 30); break;
    case 4: script += "strokeOval | " + n(-5, 35) + n(-5, 25) + n(-2, 40) + n(-2, 30) + n(-2, 12); break;
    case 5: script += "line | " + n(-5, 45) + n(-5, 35) + n(-5, 45) + n(-5, 35) + n(-2, 7); break;
    case 6: script += "polygon | " + n(-5, 45) + n(-5, 35) + n(-5, 45) + n(-5, 35) + n(-5, 45) + n(-5, 35) + n(-5, 45) + n(-5, 35); break;
    case 7:
      // Dividing by 8 gives fractions that are exact in binary and need three decimals at most.
      // std::to_string prints six, so 13 / 8 is written as 1.625000 and no precision is lost in
      // the text.
      script += "polyline | " + n(0, 1) + std::to_string(dice.in(0, 60) / 8.0) + " " + std::to_string(dice.in(-40, 360) / 8.0) +
                " " + std::to_string(dice.in(-40, 280) / 8.0) + " " + std::to_string(dice.in(-40, 360) / 8.0) + " " +
                std::to_string(dice.in(-40, 280) / 8.0) + " " + std::to_string(dice.in(-40, 360) / 8.0) + " " +
                std::to_string(dice.in(-40, 280) / 8.0) + " ";
      break;
    case 8: script += "clipRect | " + n(-5, 20) + n(-5, 15) + n(10, 45) + n(8, 35); break;
    case 9: script += "clipRoundRect | " + n(-5, 20) + n(-5, 15) + n(10, 45) + n(8, 35) + n(0, 30) + n(0, 30); break;
    default: script += "clipRects | " + n(-5, 20) + n(-5, 15) + n(10, 45) + n(8, 35) + n(15, 30) + n(0, 20) + n(20, 45) + n(10, 35); break;
    }
    // Clip commands end in a blank too and so also receive a paint, which drawScript parses but
    // does not use.
    if (script.back() == ' ') script += "| " + dice.paint();
    script += "\n";
    // The intersecting clips add up from command to command, so an occasional reset gives later
    // shapes a chance to show again.
    if (dice.in(0, 5) == 0) script += "resetClip\n";
  }
  return script;
}

TEST(RasterModelRandomTest, DrawsRandomShapesAsTheModelDoes) {
  for (std::uint32_t seed : {7u, 1234u, 99991u}) {
    // Puts the seed into the messages of failures below. A fatal assertion inside
    // expectModelPixels leaves only that call, so the remaining seeds are still drawn.
    SCOPED_TRACE(seed);
    expectModelPixels("random-" + std::to_string(seed), randomScript(seed));
  }
}

// Makes one test per case. GoogleTest allows only letters, digits and underscores in these names,
// so "round-rects" is registered as "round_rects"; the names must also stay distinct after the
// replacement.
INSTANTIATE_TEST_SUITE_P(Shapes, RasterModelTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           std::string name;
                           for (const char *c = info.param.name; *c; ++c) name.push_back(*c == '-' ? '_' : *c);
                           return name;
                         });

} // namespace
} // namespace zolv::runtime::gui
