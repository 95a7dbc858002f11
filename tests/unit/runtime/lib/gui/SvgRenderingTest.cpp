// SVG rendering: the view box fitted into the box, and each kind of shape
// drawn as the python3 model of the drawing layer draws the device
// geometry worked out by hand for it, byte for byte.
#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/paint/ImageExport.h"
#include "runtime/lib/gui/paint/ShapeDrawing.h"
#include "runtime/lib/gui/paint/Surface.h"
#include "runtime/lib/gui/svg/SvgDocument.h"
#include "runtime/lib/gui/svg/SvgRendering.h"

#include "tests/unit/runtime/lib/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zolv::runtime::gui::windows {
namespace {

using gui::testing::ScratchFolder;

// The smaller of the two box-to-view-box ratios becomes the one scale, and half of the space left
// over on the other axis goes into the translation. A default document acts as 24 by 24 units from
// the origin: in a 48 by 32 box the ratios are 2 and 32/24, the drawing is 32 wide, and (48 - 32)
// / 2 = 8.
TEST(SvgRenderingTest, TheViewBoxIsScaledAlikeAndCentred) {
  SvgDocument document;
  SvgViewTransform t = fitViewBox(document, 0, 0, 48, 32);
  EXPECT_DOUBLE_EQ(t.scale, 32.0 / 24);
  EXPECT_DOUBLE_EQ(t.translateX, 8);
  EXPECT_DOUBLE_EQ(t.translateY, 0);
  // The translation also takes out the view box's origin: 48 / 32 = 1.5 leaves 12 pixels across,
  // so x starts at 4 + 6 = 10, and 10 - 8 * 1.5 = -2. Down there is no slack: 2 - 8 * 1.5 = -10.
  t = fitViewBox(SvgViewBox{8, 8, 32, 32}, 4, 2, 60, 48);
  EXPECT_DOUBLE_EQ(t.scale, 1.5);
  EXPECT_DOUBLE_EQ(t.translateX, -2);
  EXPECT_DOUBLE_EQ(t.translateY, -10);
  // The fifth number has no partner, so it yields no point.
  EXPECT_EQ(mapSvgPoints({8, 8, 40, 40, 3}, t), (std::vector<double>{10, 2, 58, 50}));
  // Rounding comes after mapping: 8.4 * 1.5 - 10 = 2.6 gives 3, while rounding 8.4 to 8 first
  // would give 2.
  EXPECT_EQ(mapSvgPointsRounded({8.2, 8.4, 8.5, 8.6}, t), (std::vector<std::int32_t>{10, 3, 11, 3}));
}

TEST(SvgRenderingTest, RoundingIsHalfAwayFromZeroAndZeroOutsideInt32) {
  struct Case {
    double value;
    std::int32_t expected;
  };
  // The range check applies to the rounded result: 2147483647.6 would round to one past the
  // largest int32, so it gives 0 rather than the limit. NaN and the infinities also give 0.
  const Case cases[] = {{2.5, 3},  {-2.5, -3}, {2.49, 2}, {-0.4, 0}, {2147483647.0, 2147483647},
                        {2147483647.6, 0}, {-2147483648.0, -2147483647 - 1}, {-2147483648.6, 0},
                        {NAN, 0}, {INFINITY, 0}, {-INFINITY, 0}, {1e300, 0}};
  for (const Case &c : cases) EXPECT_EQ(lroundToInt(c.value), c.expected) << c.value;
}

struct RenderCase {
  const char *name;
  const char *svg;
  int width, height;             // the surface
  int boxX, boxY, boxW, boxH;    // the drawing's rectangle
  // Each line holds an operation, its numbers and its colour, in drawing order. Coordinates are
  // final, with the view transform and any rounding already applied, so a change to either means
  // working these lines out again.
  const char *model;             // the shapes in device pixels
};

// The current colour of every case.
const char *const kCurrent = "#102030";

// The first case has scale 2. Its rect maps x 1.3 to 2.6, drawn at 3, and stroke 1.8 to 3.6, drawn
// as 4. The polygon's outline keeps the fraction, 3.6, from the default stroke width of 1.8.
// Two-point outlines are stroked but not filled, and a polyline's fill is ignored. The path fills
// its triangle before stroking both subpaths. The rect of opacity 0 has no model line, and the one
// of size 0.2 still covers one pixel. In the second case, rx 1 and ry 2 give the radius 2 * 1.5 =
// 3.
const RenderCase kRenderCases[] = {
    {"every-kind", R"svg(<svg viewBox="0 0 20 20">
  <rect x="1.3" y="2" width="5" height="4" rx="1" fill="#ff0000" stroke="#0000ff" stroke-width="1.8"/>
  <circle cx="14" cy="5" r="3.2" fill="rgba(0, 128, 0, 0.5)" stroke="none"/>
  <circle cx="15" cy="15" r="4" stroke="#008080" stroke-width="1" opacity="0.8"/>
  <line x1="2" y1="15" x2="18.5" y2="17" stroke="#000000" stroke-width="0.3" fill="#ff0000"/>
  <polyline points="10 10 12 14 16 11" fill="#ff00ff" stroke="#00ffff" stroke-width="1" vector-effect="non-scaling-stroke"/>
  <polygon points="2 8 6 9" fill="#123456" stroke="#654321"/>
  <path d="M12 16 L18 16 L18 19 Z M1 1 L3 1" fill="#ffaa00" stroke="currentColor" stroke-width="0.5"/>
  <rect width="5" height="5" fill="#000000" opacity="0"/>
  <rect x="0" y="19" width="0.2" height="0.2" fill="#00ff00" stroke="none"/>
</svg>)svg",
     40, 40, 0, 0, 40, 40, R"model(
fillRoundRect | 3 4 10 8 2 | #ff0000
strokeRoundRect | 3 4 10 8 2 4 | #0000ff
fillOval | 22 4 13 13 | rgba(0, 128, 0, 0.5)
strokeOval | 22 22 16 16 2 | rgba(0, 128, 128, 0.8)
lineF | 4 30 37 34 1 | #000000
polyline | 0 1 20 20 24 28 32 22 | #00ffff
polyline | 1 3.6 4 16 12 18 | #654321
polygon | 24 32 36 32 36 38 24 32 | #ffaa00
polyline | 1 1 24 32 36 32 36 38 24 32 | #102030
polyline | 0 1 2 2 6 2 | #102030
fillRoundRect | 0 38 1 1 0 | #00ff00
)model"},
    // Scale 1.5, centred across: translate (-2, -10).
    {"centred", R"svg(<svg viewBox="8 8 32 32">
  <rect x="10" y="12" width="6" height="4" fill="currentColor" stroke="none"/>
  <line x1="8" y1="40" x2="40" y2="8" stroke="#000000" stroke-width="3" vector-effect="non-scaling-stroke"/>
  <rect x="30" y="30" width="8" height="6" rx="1" ry="2" stroke="#aa0000"/>
</svg>)svg",
     66, 52, 4, 2, 60, 48, R"model(
fillRoundRect | 13 8 9 6 0 | #102030
lineF | 10 50 58 2 3 | #000000
strokeRoundRect | 43 35 12 9 3 3 | #aa0000
)model"},
    // The document's non-scaling flag, and shapes wholly outside the box.
    {"non-scaling", R"svg(<svg viewBox="0 0 10 10" vector-effect="non-scaling-stroke">
  <polyline points="1 1 9 1" stroke="#ff0000" stroke-width="2"/>
  <circle cx="-40" cy="5" r="2" fill="#000000"/>
</svg>)svg",
     40, 40, 0, 0, 40, 40, R"model(
polyline | 0 2 4 4 36 4 | #ff0000
)model"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RenderCase; failures then show the case's name instead of its raw bytes.
void PrintTo(const RenderCase &c, std::ostream *out) { *out << c.name; }

class SvgModelTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(SvgModelTest, ShapesDrawAsTheModelDrawsTheirDeviceGeometry) {
  const RenderCase &c = GetParam();
  ScratchFolder folder;
  std::string log;
  const std::string expected = gui::testing::modelBmp(
      folder.path(), c.name,
      "size | " + std::to_string(c.width) + " " + std::to_string(c.height) + "\nclear | #FFFFFF\n" + c.model, log);
  // An empty result means the model produced no image; the log tells why, and comparing on would
  // only hide that.
  ASSERT_FALSE(expected.empty()) << log;

  const std::shared_ptr<SvgDocument> document = parseSvgDocument("icon.svg", c.svg);
  ASSERT_TRUE(document->valid);
  const auto surface = Surface::create(c.width, c.height);
  Dc dc(surface.get());
  // Declared after the Dc it refers to, so it is destroyed first; the surface, declared before
  // both, outlives them.
  ActiveBackBufferScope binding(dc);
  // The same white as the model's clear line, since translucent shapes blend with what lies
  // beneath them.
  fillOpaqueRect(&dc, makeColorRef(255, 255, 255), 0, 0, c.width, c.height);
  renderSvgDocument(&dc, *document, parseColorText(kCurrent), makeRgbaColor(1, 2, 3, 1.0), c.boxX, c.boxY, c.boxW,
                    c.boxH);
  // GDI may hold drawing calls back in a batch, so they are flushed before the pixel memory is
  // read directly.
  GdiFlush();
  // Four bytes a pixel; the cast comes first so that the whole product is computed as size_t.
  const std::vector<std::uint8_t> pixels(surface->pixels(),
                                         surface->pixels() + static_cast<std::size_t>(c.width) * c.height * 4);
  const std::filesystem::path out = folder.path() / (std::string(c.name) + ".bmp");
  ASSERT_TRUE(writeBmpFile(out.c_str(), c.width, c.height, pixels));
  const std::string actual = gui::testing::readBytes(out);
  // Equal sizes keep the loop's index within both strings.
  ASSERT_EQ(actual.size(), expected.size());
  // Pixel data starts after the 14-byte file header and the 40-byte info header; header bytes are
  // not compared.
  for (std::size_t i = 54; i < actual.size(); ++i) {
    if (actual[i] == expected[i]) continue;
    // The offset becomes a position in file order: at i = 396 and width 40, 342 / 4 = 85 is pixel
    // (5, 2), and 342 % 4 = 2 is the byte within it.
    const std::size_t pixel = (i - 54) / 4;
    FAIL() << c.name << ": pixel (" << pixel % c.width << ", " << pixel / c.width << ") byte " << (i - 54) % 4
           << " is " << int(static_cast<std::uint8_t>(actual[i])) << ", the model's "
           << int(static_cast<std::uint8_t>(expected[i]));
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SvgModelTest, ::testing::ValuesIn(kRenderCases),
                         [](const auto &info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "every-kind" becomes "every_kind". Case names must stay
                           // distinct after the replacement.
                           std::string name = info.param.name;
                           for (char &ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

TEST(SvgRenderingTest, NothingIsDrawnForAnEmptyBoxOrAnInvalidDocument) {
  const auto surface = Surface::create(8, 8);
  Dc dc(surface.get());
  const auto document = parseSvgDocument("icon.svg", "<svg viewBox='0 0 8 8'><rect width='8' height='8' fill='#ff0000'/>");
  ASSERT_TRUE(document->valid);
  const RgbaColor black = makeRgbaColor(0, 0, 0, 1.0);
  renderSvgDocument(&dc, *document, black, black, 0, 0, 0, 8);
  renderSvgDocument(&dc, *document, black, black, 0, 0, 8, -1);
  renderSvgDocument(nullptr, *document, black, black, 0, 0, 8, 8);
  // Here the target box is fine but the view box has no width, so no scale can be formed from it.
  renderSvgDocumentInViewBox(&dc, *document, SvgViewBox{0, 0, 0, 8}, black, black, 0, 0, 8, 8);
  // Changed on a copy, because the original must stay valid for the last drawing below.
  SvgDocument invalid = *document;
  invalid.valid = false;
  renderSvgDocument(&dc, invalid, black, black, 0, 0, 8, 8);
  // Alpha tells whether anything was drawn: the surface starts at zero, and even black drawn by
  // mistake would leave a nonzero byte.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(surface->pixelAt(x, y)[3], 0) << x << "," << y;
  }
  // The same document in a real box fills it (and strokes its edge).
  renderSvgDocument(&dc, *document, black, black, 0, 0, 8, 8);
  // Pixels are stored blue first, so index 2 is red; the centre lies clear of the stroked edge.
  EXPECT_EQ(surface->pixelAt(4, 4)[2], 255);
}

TEST(SvgRenderingTest, CurrentColorFallsBackToTheDocumentsColour) {
  const auto surface = Surface::create(4, 4);
  Dc dc(surface.get());
  const auto document =
      parseSvgDocument("icon.svg", "<svg viewBox='0 0 4 4' color='#0a141e'><rect width='4' height='4' fill='currentColor'/>");
  // A default RgbaColor counts as no current colour, so the document's own colour is used before
  // the grey passed as the last resort. #0a141e is 10, 20, 30, read back blue first as 30, 20, 10.
  renderSvgDocument(&dc, *document, RgbaColor(), makeRgbaColor(200, 200, 200, 1.0), 0, 0, 4, 4);
  const std::uint8_t *p = surface->pixelAt(1, 1);
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{30, 20, 10}));
}

} // namespace
} // namespace zolv::runtime::gui::windows
