// SVG documents: the tag scanner, attributes, lengths and number lists,
// the root tag and the shapes, styles and paints, and the document cache.
#include "runtime/lib/gui/svg/SvgDocument.h"
#include "runtime/lib/gui/svg/SvgStyles.h"
#include "runtime/lib/gui/svg/SvgText.h"

#include "tests/unit/runtime/lib/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zolv::runtime::gui::windows {
namespace {

using gui::testing::ScratchFolder;
using gui::testing::writeText;

// Parses text given directly. The path must not be empty, since a document read without one is
// never valid.
std::shared_ptr<SvgDocument> parse(const std::string &text) { return parseSvgDocument("icon.svg", text); }

TEST(SvgTextTest, LengthsDropTheirUnitsAndTakeTheLeadingNumber) {
  struct Case {
    const char *text;
    double expected;
  };
  // The fallback -7 is the result of no readable case, so it marks the texts that hold no number.
  // An exponent without digits is left off ("2e" is 2), "0x10" stops at the x and gives 0, and a
  // number too large for a double counts as unreadable.
  const Case cases[] = {{"12px", 12},  {" 12 px ", 12}, {"1.5em", 1.5}, {"50%", 50},    {"2e", 2},
                        {"-.5", -0.5}, {"+3", 3},       {"1e2", 100},   {"auto", -7},   {"", -7},
                        {"px", -7},    {"inf", -7},     {"nan", -7},    {"1e999", -7},  {"0x10", 0},
                        {"7 8", 7},    {".", -7},       {"\t4\n", 4}};
  for (const Case &c : cases) EXPECT_EQ(parseSvgLength(c.text, -7), c.expected) << c.text;
}

TEST(SvgTextTest, NumberListsStopAtTheFirstUnreadableNumber) {
  struct Case {
    const char *text;
    std::vector<double> expected;
  };
  // A sign or a second decimal point starts a new number: "1.5.5e1" is 1.5 and .5e1, which is 5.
  // Repeated separators add no zeros, and the numbers before an unreadable one are kept.
  const Case cases[] = {{"10,20 30,40", {10, 20, 30, 40}},
                        {"1 2 x 3", {1, 2}},
                        {"10-5", {10, -5}},
                        {"\t1\n2\r3,,4", {1, 2, 3, 4}},
                        {"", {}},
                        {"1.5.5e1", {1.5, 5}},
                        {"0 0 16 16", {0, 0, 16, 16}}};
  for (const Case &c : cases) EXPECT_EQ(parseSvgNumberList(c.text), c.expected) << c.text;
}

TEST(SvgTextTest, AttributesAreNamedInLowerCaseAndKeptAsWritten) {
  // The first word is the tag's name and gives no attribute. Values may be quoted either way or
  // not at all, spaces around '=' are skipped, and a quote that is never closed runs to the end of
  // the text.
  const SvgAttributeMap map =
      parseSvgAttributes("rect X=\"1\" y='2' width=30 fill = \" #fff \" x=\"4\" open=\"no end");
  EXPECT_EQ(map.at("x"), "4"); // the later value wins
  EXPECT_EQ(map.at("y"), "2");
  EXPECT_EQ(map.at("width"), "30");
  EXPECT_EQ(map.at("fill"), " #fff ");
  EXPECT_EQ(map.at("open"), "no end");
  // A bare name takes the word after it along; a name with '=' at the end
  // is dropped.
  const SvgAttributeMap bare = parseSvgAttributes("rect hidden x=\"1\" y=\"2\" z=");
  EXPECT_EQ(bare.count("hidden"), 0u);
  EXPECT_EQ(bare.count("x"), 0u);
  EXPECT_EQ(bare.at("y"), "2");
  EXPECT_EQ(bare.count("z"), 0u);
  EXPECT_TRUE(parseSvgAttributes("rect").empty());
}

TEST(SvgDocumentTest, TheRootTagGivesTheViewBox) {
  struct Case {
    const char *root;
    double x, y, width, height;
  };
  // A view box that is present but lacks a number or has a negative size gives 24 by 24 and does
  // not fall back to the width and height. Those count only without a view box: a missing one is
  // 24 by itself, while a height of 0 discards the width of 48 as well.
  const Case cases[] = {
      {"<svg viewBox=\"0 0 16 16\" width=\"32\" height=\"32\">", 0, 0, 16, 16},
      {"<svg viewBox=\"0 0 16\" width=\"32\" height=\"32\">", 0, 0, 24, 24},
      {"<svg viewBox=\"0 0 -1 16\" width=\"32\" height=\"32\">", 0, 0, 24, 24},
      {"<svg width=\"48px\" height=\"32\">", 0, 0, 48, 32},
      {"<svg width=\"48\">", 0, 0, 48, 24},
      {"<svg width=\"48\" height=\"0\">", 0, 0, 24, 24},
      {"<SVG VIEWBOX='-2,-3 10,20'>", -2, -3, 10, 20},
  };
  for (const Case &c : cases) {
    // The rectangle is there because a document without a shape is not valid; a bad view box alone
    // does not make it so.
    const auto document = parse(std::string(c.root) + "<rect width='1' height='1'/></svg>");
    EXPECT_EQ(document->viewBoxX, c.x) << c.root;
    EXPECT_EQ(document->viewBoxY, c.y) << c.root;
    EXPECT_EQ(document->viewBoxWidth, c.width) << c.root;
    EXPECT_EQ(document->viewBoxHeight, c.height) << c.root;
    EXPECT_TRUE(document->valid) << c.root;
  }
}

TEST(SvgDocumentTest, ShapesAreKeptOnlyWithTheirGeometry) {
  const auto document = parse(R"(<svg>
    <circle cx="1" cy="2" r="0"/>
    <RECT X="1" y="2" WIDTH="3" height="4" rx="1" ry="3"/>
    <rect width="3" height="4" rx="2"/>
    <rect width="0" height="4"/>
    <svg:rect width="3" height="4"/>
    <circle cx="5" cy="6" r="7"/>
    <ellipse cx="1" cy="1" rx="2" ry="0"/>
    <ellipse cx="1" cy="1" rx="2" ry="3"/>
    <line x2="5" y2="6"/>
    <polygon points="1 2 3 4 5"/>
    <polyline points="1 2"/>
    <polyline points="1,2 3,4"/>
    <path d="M0 0 L1"/>
    <path d="M0 0 L1 1"/>
    <text x="1">hello</text><g><rect width="1" height="1"/></g>
  </svg>)");
  // Dropped shapes leave no gap, so the indices count only the kept ones. Left out are the circle,
  // rectangle and ellipse with a zero extent, the prefixed rect, the polygon with two whole
  // points, the polyline with one, and the path that ends in the middle of a pair.
  ASSERT_EQ(document->elements.size(), 8u);
  const auto &e = document->elements;
  EXPECT_EQ(e[0].kind, SvgElementKind::Rect);
  EXPECT_EQ(e[0].x, 1);
  EXPECT_EQ(e[0].height, 4);
  // One radius serves both directions: rx 1 with ry 3 gives 3, and rx 2 alone gives 2.
  EXPECT_EQ(e[0].cornerRadius, 3);
  EXPECT_EQ(e[1].cornerRadius, 2);
  // A circle is stored as an ellipse with two equal radii, so no separate kind has to be drawn.
  EXPECT_EQ(e[2].kind, SvgElementKind::Ellipse);
  EXPECT_EQ(e[2].rx, 7);
  EXPECT_EQ(e[2].ry, 7);
  EXPECT_EQ(e[3].ry, 3);
  EXPECT_EQ(e[4].kind, SvgElementKind::Line);
  EXPECT_EQ(e[4].y2, 6);
  EXPECT_EQ(e[5].kind, SvgElementKind::Polyline);
  EXPECT_EQ(e[5].points, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(e[6].kind, SvgElementKind::Path);
  EXPECT_EQ(e[6].subpaths.size(), 1u);
  EXPECT_EQ(e[7].kind, SvgElementKind::Rect); // inside an ignored group
  // A document whose only shape is dropped is not valid; nor is one read
  // without a path.
  EXPECT_FALSE(parse("<svg><circle r='0'/></svg>")->valid);
  EXPECT_FALSE(parseSvgDocument("", "<svg><rect width='1' height='1'/></svg>")->valid);
}

TEST(SvgDocumentTest, TagsEndAtTheFirstGreaterThanWhereverItStands) {
  // A '>' in a comment ends the tag there: the shape after it is read. A
  // '>' inside a value ends the tag too, here before the rect's height; a
  // character data section ends at the first '>' inside it.
  const auto document = parse("<svg><!-- a > b <rect width='2' height='2'/> --><?xml x?><!DOCTYPE svg>"
                              "<rect width='1' title='a>b' height='5'/><![CDATA[<rect width='3' height='3'/>]]></svg>");
  // Only the rectangle inside the comment is left. The one with the title is cut off after "a" and
  // has no height, and the one in the data section never starts a tag of its own, because the
  // section's '<' is still open.
  ASSERT_EQ(document->elements.size(), 1u);
  EXPECT_EQ(document->elements[0].width, 2);
  // Text with no tags, or only broken ones, is no error.
  for (const char *text : {"", "plain text", "<", ">", "<<<>>>", "< / >", "<svg", "<rect width='1' height='1'"}) {
    // The last text has a full width and height, but without a '>' it is no tag.
    EXPECT_FALSE(parse(text)->valid) << text;
  }
}

TEST(SvgStyleTest, TheShapesOwnStyleWinsThenItsAttributeThenTheRoot) {
  struct Case {
    const char *text;
    const char *fill;
    const char *stroke;
    double strokeWidth;
  };
  // The initial values here are no fill, a currentColor stroke and a width of 1.8, not the black
  // fill, missing stroke and width 1 of the SVG standard. An unreadable width is passed over like
  // a missing one, so "worse" on the shape and "bad" on the root end at 1.8. None of these texts
  // needs its closing svg tag.
  const Case cases[] = {
      {"<svg><rect width='1' height='1' fill='#ff0000' style='fill: #00ff00'/>", "#00ff00", "currentColor", 1.8},
      {"<svg><rect width='1' height='1'/>", "none", "currentColor", 1.8},
      {"<svg fill='#111111' stroke='#222222' stroke-width='3' style='stroke:#333333'><rect width='1' height='1'/>",
       "#111111", "#333333", 3},
      {"<svg fill='#111111'><rect width='1' height='1' fill='#444444' stroke-width='2px'/>", "#444444",
       "currentColor", 2},
      {"<svg stroke-width='bad'><rect width='1' height='1' stroke-width='worse'/>", "none", "currentColor", 1.8},
      // A shape before the root takes the initial values.
      {"<rect width='1' height='1'/><svg fill='#111111' stroke='none' stroke-width='9'>", "none", "currentColor", 1.8},
      // A group's fill reaches nothing.
      {"<svg><g fill='#0000ff'><rect width='1' height='1'/></g>", "none", "currentColor", 1.8},
      // Style sheets never set a shape's paints.
      {"<svg><style>path, rect { fill: #ff0000; stroke-width: 9 }</style><rect width='1' height='1'/>", "none",
       "currentColor", 1.8},
  };
  for (const Case &c : cases) {
    const auto document = parse(c.text);
    ASSERT_EQ(document->elements.size(), 1u) << c.text;
    // Paints are kept as text at this stage; resolveSvgPaint turns them into colours later, when
    // the current colour is known.
    EXPECT_EQ(document->elements[0].fill, c.fill) << c.text;
    EXPECT_EQ(document->elements[0].stroke, c.stroke) << c.text;
    EXPECT_EQ(document->elements[0].strokeWidth, c.strokeWidth) << c.text;
  }
}

TEST(SvgStyleTest, OpacityIsClampedToZeroToOne) {
  struct Case {
    const char *opacity;
    double expected;
  };
  // The percent sign is dropped like any unit, so "50%" reads as 50 and is clamped to 1, not taken
  // as a half. An unreadable opacity counts as 1.
  for (const Case &c : {Case{"2", 1}, Case{"-1", 0}, Case{"50%", 1}, Case{"0.25", 0.25}, Case{"x", 1}}) {
    const auto document = parse(std::string("<svg><rect width='1' height='1' opacity='") + c.opacity + "'/>");
    EXPECT_EQ(document->elements[0].opacity, c.expected) << c.opacity;
  }
}

TEST(SvgStyleTest, DeclarationsSplitAtColonsAndSemicolonsOnly) {
  SvgAttributeMap map;
  // A name runs to the next colon and a value to the next semicolon. The stray "a" therefore
  // swallows its semicolon and becomes part of the name "a;stroke", which means a broken
  // declaration also costs the one after it. Names are put in lower case, and both sides are
  // trimmed.
  parseSvgStyleDeclarations(" FILL : #fff ; a;stroke:red;; color:#123456 !important;novalue", map);
  EXPECT_EQ(map.at("fill"), "#fff");
  EXPECT_EQ(map.at("a;stroke"), "red");
  // An empty declaration is not split off either.
  EXPECT_EQ(map.at("; color"), "#123456 !important");
  EXPECT_EQ(map.count("novalue"), 0u);
  // A comment leaves no space behind, so the texts around it join, and one that is never closed
  // removes the rest. A closing mark without an opening one is plain text.
  EXPECT_EQ(stripCssComments("a/* x */b/**/c/* open"), "abc");
  EXPECT_EQ(stripCssComments("*/ plain /"), "*/ plain /");
}

TEST(SvgStyleTest, SheetsSetOnlyTheDocumentColoursAndTheNonScalingFlag) {
  struct Case {
    const char *sheets;
    const char *color;
    const char *hoverColor;
    bool nonScaling;
  };
  // Rules for the root override its color attribute, while a fill on path changes nothing. A
  // :hover rule may give its colour as stroke, fill or color, and a stroke of none is passed over
  // for the fill. The non-scaling flag is taken from the '*' selector but not from path.
  const Case cases[] = {
      {"<style>svg { color: #aa1122 }</style>", "#aa1122", "#FFFFFF", false},
      {"<style>path { fill: #ff0000 }</style>", "#bb3344", "#FFFFFF", false},
      {"<style>svg:hover { stroke: #ffffff }</style>", "#bb3344", "#ffffff", false},
      {"<style>svg:hover { stroke: none; fill: #00ff00 }</style>", "#bb3344", "#00ff00", false},
      {"<style>:root { stroke: currentColor; fill: #010203 } .a, svg path { color: #040506 }</style>", "#040506",
       "#FFFFFF", false},
      {"<style>* { vector-effect: non-scaling-stroke }</style>", "#bb3344", "#FFFFFF", true},
      {"<style>path { vector-effect: non-scaling-stroke }</style>", "#bb3344", "#FFFFFF", false},
      {"<STYLE type='text/css'>SVG { COLOR: #0A0B0C }</STYLE><style>/* svg { color: #ffffff } */ svg{color:#0d0e0f}"
       "</style>",
       "#0d0e0f", "#FFFFFF", false},
      // A sheet without its closing tag is ignored, and so is every one after it.
      {"<style>svg { color: #111111 }<style>svg { color: #222222 }</style>", "#222222", "#FFFFFF", false},
      {"<style>svg { color: #111111 }", "#bb3344", "#FFFFFF", false},
  };
  for (const Case &c : cases) {
    // The root's own colour, #bb3344, shows up wherever a sheet has not set one.
    const auto document =
        parse(std::string("<svg color='#bb3344'><rect width='1' height='1'/>") + c.sheets + "</svg>");
    EXPECT_EQ(document->color, c.color) << c.sheets;
    EXPECT_EQ(document->hoverColor, c.hoverColor) << c.sheets;
    EXPECT_EQ(document->nonScalingStroke, c.nonScaling) << c.sheets;
    // The sheets stand after the rectangle, yet the flag still reaches it, so it cannot be settled
    // while the shape's tag is being read.
    EXPECT_EQ(document->elements[0].nonScalingStroke, c.nonScaling) << c.sheets;
  }
}

TEST(SvgStyleTest, PaintsAreColourTextsAndCurrentColorTheDrawingsColour) {
  const auto document = parse("<svg color='#102030'><rect width='1' height='1'/></svg>");
  // Green differs from the document's #102030, so the result tells which of the two currentColor
  // took.
  const RgbaColor green = gui::makeRgbaColor(0, 255, 0, 1.0);
  struct Case {
    const char *paint;
    double opacity;
    RgbaColor expected;
  };
  // The opacity multiplies the paint's own alpha: 0.5 * 0.5 = 0.25, and 0x80 in the eight-digit
  // form is 128 / 255. Named colours, three-digit hex and url() references are not understood and
  // give an unset colour, the same result as none.
  const Case cases[] = {
      {"#ff0000", 1, gui::makeRgbaColor(255, 0, 0, 1.0)},
      {" rgba(1, 2, 3, 0.5) ", 0.5, gui::makeRgbaColor(1, 2, 3, 0.25)},
      {"#ff000080", 1, gui::makeRgbaColor(255, 0, 0, 128 / 255.0)},
      {"red", 1, RgbaColor()},
      {"#f00", 1, RgbaColor()},
      {"url(#gradient)", 1, RgbaColor()},
      {"none", 1, RgbaColor()},
      {" NONE ", 1, RgbaColor()},
      {"", 1, RgbaColor()},
      {"currentColor", 1, green},
      {"CURRENTCOLOR", 0.5, gui::makeRgbaColor(0, 255, 0, 0.5)},
  };
  for (const Case &c : cases) EXPECT_EQ(resolveSvgPaint(c.paint, *document, green, c.opacity), c.expected) << c.paint;
  // Without a current colour of the drawing, the document's.
  EXPECT_EQ(resolveSvgPaint("currentcolor", *document, RgbaColor(), 1), gui::makeRgbaColor(16, 32, 48, 1.0));
}

TEST(SvgStyleTest, TheCurrentColourComesFromTheCommandThenTheDocument) {
  const auto plain = parse("<svg color='#102030'><rect width='1' height='1'/></svg>");
  const auto hover = parse("<svg><style>svg:hover { color: #405060 }</style><rect width='1' height='1'/></svg>");
  const auto named = parse("<svg color='blue'><rect width='1' height='1'/></svg>");
  // Without hover the hover text is ignored, however valid it is.
  EXPECT_EQ(resolveSvgCurrentColor(*plain, "#010101", false, "#020202"), gui::makeRgbaColor(1, 1, 1, 1.0));
  EXPECT_EQ(resolveSvgCurrentColor(*plain, "#010101", true, "#020202"), gui::makeRgbaColor(2, 2, 2, 1.0));
  // A hover colour text that is no colour: the document's hover colour,
  // "#FFFFFF" unless a :hover rule set another.
  EXPECT_EQ(resolveSvgCurrentColor(*plain, "#010101", true, "bogus"), gui::makeRgbaColor(255, 255, 255, 1.0));
  // The rule's #405060 is 64, 80, 96. When hovering, the normal colour #010101 is not used as a
  // fallback, even though it is readable.
  EXPECT_EQ(resolveSvgCurrentColor(*hover, "#010101", true, ""), gui::makeRgbaColor(64, 80, 96, 1.0));
  EXPECT_EQ(resolveSvgCurrentColor(*plain, "bogus", false, ""), gui::makeRgbaColor(16, 32, 48, 1.0));
  // A root without a colour has the default #9AA3B2.
  EXPECT_EQ(resolveSvgCurrentColor(*parse("<svg><rect width='1' height='1'/>"), "", false, ""),
            gui::makeRgbaColor(0x9A, 0xA3, 0xB2, 1.0));
  // A document colour that is no colour leaves it unset.
  EXPECT_FALSE(resolveSvgCurrentColor(*named, "bogus", false, "").isSet);
}

// Gives each test a folder for real files, since the cache works on paths. The cached documents
// live outside the fixture and outlast it, so a test cannot count on starting with an empty cache.
class SvgCacheTest : public ::testing::Test {
protected:
  // Writes the text and returns the full path. The same name gives the same path again, which lets
  // a test change a file behind the cache's back.
  std::string file(const std::string &name, const std::string &text) {
    const std::filesystem::path path = folder.path() / name;
    writeText(path, text);
    return path.string();
  }
  ScratchFolder folder;
};

// One rectangle here and two in the other icon, so the number of elements tells which text was
// parsed.
const char *const kIcon = "<svg viewBox='0 0 10 10'><rect width='4' height='4'/></svg>";
const char *const kOtherIcon = "<svg viewBox='0 0 10 10'><rect width='4' height='4'/><rect width='1' height='1'/></svg>";

TEST_F(SvgCacheTest, APathIsReadOnceAndServedAsFirstParsed) {
  const std::string path = file("icon.svg", kIcon);
  const auto first = loadSvgDocument(path);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->valid);
  file("icon.svg", kOtherIcon);
  // The same pointer comes back although the file has changed, so a cached path is not compared
  // with the disk.
  EXPECT_EQ(loadSvgDocument(path), first);
  // Another thread finds it under the lock.
  std::shared_ptr<const SvgDocument> seen;
  // The join comes before seen is read, so the two threads never touch it at the same time.
  std::thread([&] { seen = loadSvgDocument(path); }).join();
  EXPECT_EQ(seen, first);
  EXPECT_EQ(first->elements.size(), 1u);
}

TEST_F(SvgCacheTest, MissingFilesAreTriedAgainAndEmptyOnesCachedAsInvalid) {
  const std::string missing = (folder.path() / "later.svg").string();
  // Null means that nothing could be read, and it is not remembered: the same path loads below
  // once the file exists.
  EXPECT_EQ(loadSvgDocument(missing), nullptr);
  EXPECT_EQ(loadSvgDocument(""), nullptr);
  EXPECT_EQ(loadSvgDocument(folder.path().string()), nullptr); // a folder
  file("later.svg", kIcon);
  ASSERT_NE(loadSvgDocument(missing), nullptr);
  EXPECT_TRUE(loadSvgDocument(missing)->valid);
  const std::string empty = file("empty.svg", "");
  const auto document = loadSvgDocument(empty);
  ASSERT_NE(document, nullptr);
  EXPECT_FALSE(document->valid);
  file("empty.svg", kIcon);
  // An empty file did read, so its invalid document is cached like any other, and filling the file
  // later does not help.
  EXPECT_EQ(loadSvgDocument(empty), document);
}

TEST_F(SvgCacheTest, FilesAbove8MiBAreNotRead) {
  std::string text = kIcon;
  // Padding with spaces brings the file to exactly the limit. Spaces outside tags are ignored, so
  // the icon stays valid.
  std::string exact = text + std::string(kMaxSvgFileBytes - text.size(), ' ');
  const auto atLimit = loadSvgDocument(file("exact.svg", exact));
  ASSERT_NE(atLimit, nullptr);
  EXPECT_TRUE(atLimit->valid);
  const auto above = loadSvgDocument(file("above.svg", exact + " "));
  // One byte more gives an empty, invalid document instead of the null of a missing file, so
  // callers must check valid as well as the pointer.
  ASSERT_NE(above, nullptr);
  EXPECT_FALSE(above->valid);
  EXPECT_TRUE(above->elements.empty());
}

TEST_F(SvgCacheTest, The257thPathEvictsTheLeastRecentlyUsed) {
  std::vector<std::string> paths;
  // The <= writes one file more than the cache holds, and the extra one causes the eviction.
  for (std::size_t i = 0; i <= kSvgDocumentCacheLimit; ++i) paths.push_back(file(std::to_string(i) + ".svg", kIcon));
  std::vector<std::shared_ptr<const SvgDocument>> first;
  // Loading a full cache's worth also pushes out whatever earlier tests left, so the order of use
  // is known from here on.
  for (std::size_t i = 0; i < kSvgDocumentCacheLimit; ++i) first.push_back(loadSvgDocument(paths[i]));
  // Asking for path 0 again makes path 1 the least recently used.
  EXPECT_EQ(loadSvgDocument(paths[0]), first[0]);
  // The cache is full, so this load must drop one document, and its size stays at the limit.
  loadSvgDocument(paths[kSvgDocumentCacheLimit]);
  EXPECT_EQ(svgDocumentCacheSize(), kSvgDocumentCacheLimit);
  file("0.svg", kOtherIcon);
  file("1.svg", kOtherIcon);
  // Both files now hold two rectangles, so the old pointer proves that path 0 was kept and not
  // read again.
  EXPECT_EQ(loadSvgDocument(paths[0]), first[0]);
  // Gives up the test's own references, so that they no longer keep the evicted document alive.
  // This has to follow the comparison with first[0].
  first.clear();
  const auto reread = loadSvgDocument(paths[1]);
  ASSERT_NE(reread, nullptr);
  // Two rectangles mean that path 1 was read from disk again, so it was the one evicted.
  EXPECT_EQ(reread->elements.size(), 2u);
}

} // namespace
} // namespace zolv::runtime::gui::windows
