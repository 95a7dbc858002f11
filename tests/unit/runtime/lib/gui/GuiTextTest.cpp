// Fonts and text measurement of the GUI natives: reading font
// texts, the face each resolves to, the installed-family list, the cache of
// measured widths and caret hit-testing. Fonts are matched under the tests'
// font configuration and checked against fc-match.
#include <gtest/gtest.h>

#include "platform/display/Fonts.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/text/CodePoints.h"
#include "runtime/lib/gui/text/FontSpec.h"
#include "runtime/lib/gui/text/InstalledFonts.h"
#include "runtime/lib/gui/text/TextMeasure.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zolv::runtime::gui::windows {
namespace {

namespace display = platform::display;

// Every test of this binary matches fonts under the tests' configuration.
class TestFontConfiguration : public ::testing::Environment {
public:
  // Google Test runs the SetUp of its environments before the first test, so the variable is in
  // place before any test body asks Fontconfig for a font. The last argument, 1, replaces a value
  // inherited from the shell, which would otherwise choose other faces.
  void SetUp() override { setenv("FONTCONFIG_FILE", ZOLV_TEST_FONTCONFIG_FILE, 1); }
};
// The registration must happen before the tests are run, and the initializer of a namespace-scope
// constant does that. Google Test takes ownership of the environment, so it must not be deleted
// here.
const auto *const fontConfiguration = ::testing::AddGlobalTestEnvironment(new TestFontConfiguration());

// What fc-match prints for the pattern under the tests' configuration.
std::string fcMatch(const std::string &pattern, const char *format) {
  // The variable is set again on the command line, so the child matches under the same
  // configuration even apart from the environment. Pattern and format stand between single quotes
  // for the shell, so neither may contain one.
  std::string command = "FONTCONFIG_FILE='" ZOLV_TEST_FONTCONFIG_FILE "' fc-match -f '" + std::string(format) +
                        "' '" + pattern + "'";
  std::string output;
  // If the pipe cannot be opened the answer is an empty string, which then fails the comparison
  // with a real font path. The loop joins pieces of up to 511 characters, so longer output is not
  // cut.
  if (FILE *pipe = popen(command.c_str(), "r")) {
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    pclose(pipe);
  }
  return output;
}

// One font text with what the four readers must make of it. The face is the name after aliases are
// applied, not the name written: "13px Menlo" expects "Consolas".
struct SpecCase {
  const char *spec;
  double pixelSize;
  bool bold;
  bool italic;
  const char *face;
};

TEST(FontSpecTest, FontTextsResolveToSizeWeightSlantAndFace) {
  // The rows fix the edges of the grammar. "14 px Arial" falls back to 13 because the number and
  // its unit are apart, and "0px" falls back too. "12pt" gives 12, so points are not converted. In
  // "13px Bold Grotesk" the word after the size belongs to the family, while in "bold Arial" it
  // sets the weight.
  const SpecCase cases[] = {
      {"14px", 14, false, false, "Segoe UI"},
      {"bold 14px Arial, sans-serif", 14, true, false, "Arial"},
      {"italic 12pt 'Cascadia Code', monospace", 12, false, true, "Cascadia Code"},
      {"13px Helvetica Neue", 13, false, false, "Arial"},
      {"13px Menlo", 13, false, false, "Consolas"},
      {"13px DejaVu Sans Mono", 13, false, false, "Consolas"},
      {"13px DejaVu Sans", 13, false, false, "DejaVu Sans"},
      {"13px Courier", 13, false, false, "Courier New"},
      {"13px Hack", 13, false, false, "Hack"},
      {"13px Georgia, serif", 13, false, false, "Georgia"},
      {"13px serif", 13, false, false, "Times New Roman"},
      {"13px ,Arial", 13, false, false, "Arial"},
      {"600 13px Arial", 13, true, false, "Arial"},
      {"font-weight:600 13px Arial", 13, false, false, "Arial"},
      {"semibold 13px Arial", 13, true, false, "Arial"},
      {"12.5px Arial", 12.5, false, false, "Arial"},
      {"14 px Arial", 13, false, false, "Arial"},
      {"0px Arial", 13, false, false, "Arial"},
      {"bold", 13, true, false, "Segoe UI"},
      {"Optima", 13, false, false, "Optima"},
      {"13px Optima", 13, false, false, "Optima"},
      {"bold Arial", 13, true, false, "Arial"},
      {"italic bold 9.75px 'JetBrains Mono'", 9.75, true, true, "JetBrains Mono"},
      {"oblique 16px Consolas", 16, false, true, "Consolas"},
      {"700 11px sans-serif", 11, true, false, "Segoe UI"},
      {"13px Segoe UI Variable Text, Segoe UI, SF Pro Text, Helvetica Neue, DejaVu Sans, Arial, sans-serif", 13,
       false, false, "Segoe UI"},
      {"", 13, false, false, "Segoe UI"},
      {"   ", 13, false, false, "Segoe UI"},
      {"  15px  \"Times New Roman\"  ", 15, false, false, "Times New Roman"},
      {"13px Bold Grotesk", 13, false, false, "Bold Grotesk"},
  };
  for (const SpecCase &c : cases) {
    SCOPED_TRACE(c.spec);
    // The 13 passed here is the fallback size, so rows without a usable size expect 13. The sizes
    // are compared exactly, which works because 12.5 and 9.75 have exact binary forms.
    EXPECT_EQ(fontSpecPixelSize(c.spec, 13), c.pixelSize);
    EXPECT_EQ(fontSpecIsBold(c.spec), c.bold);
    EXPECT_EQ(fontSpecIsItalic(c.spec), c.italic);
    EXPECT_EQ(resolveFontFamily(c.spec), c.face);
  }
}

TEST(FontSpecTest, FamilyListsAreUnquotedTrimmedAndWithoutEmptyPieces) {
  // Quotes come off only as a pair: ' Padded ' loses them and is trimmed inside, while the
  // unclosed 'x keeps its quote. A size needs a blank after it, so "13pxArial" is a family name as
  // a whole. A text of only a weight or a size gives an empty list, leaving the default face to
  // the resolver.
  const std::map<std::string, std::vector<std::string>> cases = {
      {"13px 'Segoe UI', \"Arial\" , ,monospace", {"Segoe UI", "Arial", "monospace"}},
      {"13px ' Padded ' , 'x", {"Padded", "'x"}},
      {"bold", {}},
      {"14px", {}},
      {"13px ,", {}},
      {"Optima, serif", {"Optima", "serif"}},
      {"13pxArial", {"13pxArial"}},
  };
  for (const auto &[spec, families] : cases) {
    EXPECT_EQ(fontSpecFamilies(spec), families) << spec;
  }
  // The names are compared without regard to case and not by prefix: "hacker" begins with "hack"
  // and "fira sans" shares a word with "fira code", yet neither counts as monospaced.
  EXPECT_TRUE(isMonospaceFamily("hack"));
  EXPECT_FALSE(isMonospaceFamily("hacker"));
  EXPECT_TRUE(isMonospaceFamily("fira code"));
  EXPECT_FALSE(isMonospaceFamily("fira sans"));
}

TEST(FontSpecTest, FacesAreThoseFontconfigMatchesForTheRequest) {
  struct Request {
    const char *spec;
    const char *pattern;
  };
  // The patterns spell out the request that createFontForSpec must amount to: weight 80 for
  // regular and 200 for bold, slant 0 for upright and 100 for italic. They name the face after
  // aliases, so "13px Courier" is compared with a match for "Courier New".
  const Request requests[] = {
      {"13px Segoe UI", "Segoe UI:pixelsize=13:weight=80:slant=0"},
      {"bold 14px Arial", "Arial:pixelsize=14:weight=200:slant=0"},
      {"italic 12px Consolas", "Consolas:pixelsize=12:weight=80:slant=100"},
      {"13px Courier", "Courier New:pixelsize=13:weight=80:slant=0"},
      {"bold 20px serif", "Times New Roman:pixelsize=20:weight=200:slant=0"},
      {"13px Optima", "Optima:pixelsize=13:weight=80:slant=0"},
  };
  for (const Request &request : requests) {
    SCOPED_TRACE(request.spec);
    display::FontHandle font = createFontForSpec(request.spec);
    ASSERT_NE(font, nullptr);
    // Comparing file paths shows which font was really opened. A family name would not do, since
    // Fontconfig answers with a substitute when the requested family is not installed.
    EXPECT_EQ(display::fontFilePath(font), fcMatch(request.pattern, "%{file}"));
    display::destroyFont(font);
  }
  // The stand-ins the aliases name, as installed by the project's packages.
  display::FontHandle segoe = display::createFont("Segoe UI", 13, false, false);
  // Only a part of the path is looked for, so the folder the fonts are installed in does not
  // matter.
  EXPECT_NE(display::fontFilePath(segoe).find("LiberationSans-Regular"), std::string::npos);
  display::destroyFont(segoe);
  display::FontHandle mono = display::createFont("Consolas", 13, false, false);
  // The extension belongs to the searched text: "DejaVuSansMono" alone would also be found in the
  // path of the bold face.
  EXPECT_NE(display::fontFilePath(mono).find("DejaVuSansMono.ttf"), std::string::npos);
  display::destroyFont(mono);
}

TEST(FontSpecTest, AFontMeasuresTheSumOfItsAdvancesAndKnowsItsAscent) {
  display::FontHandle font = display::createFont("Consolas", 13, false, false);
  ASSERT_NE(font, nullptr);
  std::int32_t one = 0;
  std::int32_t ten = 0;
  ASSERT_TRUE(display::measureTextWidth(font, "m", one));
  ASSERT_TRUE(display::measureTextWidth(font, "mmmmmmmmmm", ten));
  EXPECT_GT(one, 0);
  EXPECT_EQ(ten, 10 * one); // monospaced, no kerning
  // The start value of -1 shows that the call writes its result for an empty text instead of
  // leaving the variable untouched.
  std::int32_t empty = -1;
  EXPECT_TRUE(display::measureTextWidth(font, "", empty));
  EXPECT_EQ(empty, 0);
  display::TextMetrics metrics = display::fontMetrics(font);
  EXPECT_GT(metrics.ascent, 0);
  // The ascent may not exceed the 13 pixels the font was created with.
  EXPECT_LE(metrics.ascent, 13);
  display::destroyFont(font);
  // A null font is refused with false by the measurement, while the metrics come back with a zero
  // ascent.
  std::int32_t width = 7;
  EXPECT_FALSE(display::measureTextWidth(nullptr, "x", width));
  EXPECT_EQ(display::fontMetrics(nullptr).ascent, 0);
}

TEST(FontSpecTest, TextThatIsNotUtf8IsReadByteByByte) {
  // In these literals a hex escape takes every hex digit that follows. The "z" ends the escape
  // before it; a letter from a to f in its place would become part of the escape and change the
  // bytes.
  EXPECT_EQ(display::decodeTextCodePoints("a\xC3\xA9z"), (std::vector<char32_t>{'a', 0xE9, 'z'}));
  // A lone E9 does not start a complete sequence here, so the byte becomes the code point of the
  // same value. The result equals that of the valid pair C3 A9 above.
  EXPECT_EQ(display::decodeTextCodePoints("a\xE9z"), (std::vector<char32_t>{'a', 0xE9, 'z'}));
  EXPECT_EQ(display::decodeTextCodePoints("\xF0\x9F\x98\x80"), (std::vector<char32_t>{0x1F600}));
  EXPECT_EQ(display::decodeTextCodePoints("\xC0\xAF"), (std::vector<char32_t>{0xC0, 0xAF})); // overlong
  EXPECT_EQ(display::decodeTextCodePoints("\xED\xA0\x80").size(), 3u);                       // a surrogate
}

TEST(InstalledFontsTest, NamesAreTrimmedListedOnceAndSortedWithoutRegardToCase) {
  // Ten names shrink to four. The "@" name and the blank ones drop out, and of names that differ
  // only in case the first one met stays: "consolas" wins over "Consolas", and "Arial" over
  // "ARIAL". Ordering by bytes would put "arial narrow" after "Bahnschrift".
  std::vector<std::string> raw = {"consolas", "Arial", "  Bahnschrift ", "@Arial Unicode", "", "ARIAL", "Arial",
                                  "arial narrow", "Consolas", "\t"};
  EXPECT_EQ(normaliseFontFamilies(raw),
            (std::vector<std::string>{"Arial", "arial narrow", "Bahnschrift", "consolas"}));
  EXPECT_TRUE(normaliseFontFamilies({"", "@x", " "}).empty());
}

TEST(InstalledFontsTest, TheNativeListsFontconfigsFamiliesInFreshLists) {
  const std::vector<std::string> &families = installedFamilies();
  ASSERT_FALSE(families.empty());
  EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Sans"), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans Mono"), families.end());
  // The native must build a new list on each call, so that a caller changing its list cannot alter
  // the next one. Both lists are held at once, which makes different pointers proof of different
  // objects.
  void *first = zolv_gui_windows_Font__installedFamiliesNative();
  void *second = zolv_gui_windows_Font__installedFamiliesNative();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  // The sizes are asserted before the loop, because the loop takes its bound from the families and
  // indexes the native's list with it.
  ASSERT_EQ(zolv_collections_ArrayList_size(first), static_cast<std::int64_t>(families.size()));
  ASSERT_EQ(zolv_collections_ArrayList_size(second), static_cast<std::int64_t>(families.size()));
  for (std::size_t i = 0; i < families.size(); ++i) {
    EXPECT_STREQ(static_cast<const char *>(zolv_collections_ArrayList_operator_index(first, i)), families[i].c_str());
  }
}

TEST(TextWidthCacheTest, TheKeyHashIsFnv1aOverTheThreeTextsEachClosedByOneStep) {
  // The fixed values catch a change of the hash that a comparison of two computed hashes would
  // miss. Three empty texts still take their three closing steps, so their hash is not the plain
  // FNV start value.
  EXPECT_EQ(textWidthKeyHash("freetype", "13px Segoe UI", "Hello"), 0x83a68e2cade710c9ULL);
  EXPECT_EQ(textWidthKeyHash("", "", ""), 0x6b3d2f4f170b614aULL);
  EXPECT_EQ(textWidthKeyHash("win32", "", "a"), 0x5dfb39d76c400868ULL);
  // The closing step keeps texts that only move a byte across apart.
  EXPECT_NE(textWidthKeyHash("freetype", "ab", "c"), textWidthKeyHash("freetype", "a", "bc"));
}

TEST(TextWidthCacheTest, TheSharedTableEvictsTheLeastRecentlyUsedEntry) {
  // The caller passes the hash, so the test picks small numbers and can stage a collision. With
  // three places the fourth distinct key must push one out.
  SharedTextWidthTable table(3);
  table.store(1, "b", "f", "one", 1);
  table.store(2, "b", "f", "two", 2);
  table.store(3, "b", "f", "three", 3);
  double width = 0;
  // The lookup changes the order from 3, 2, 1 to 1, 3, 2, newest first. Without that refresh the
  // next store would evict 1 instead of 2.
  ASSERT_TRUE(table.lookup(1, "b", "f", "one", width)); // 1 is now the most recent
  table.store(4, "b", "f", "four", 4);                   // evicts 2
  EXPECT_FALSE(table.lookup(2, "b", "f", "two", width));
  EXPECT_TRUE(table.lookup(3, "b", "f", "three", width));
  EXPECT_TRUE(table.lookup(1, "b", "f", "one", width));
  EXPECT_EQ(width, 1);
  EXPECT_EQ(table.size(), 3u);
  // Equal hashes of other texts miss on lookup; a store replaces the entry.
  EXPECT_FALSE(table.lookup(1, "b", "f", "uno", width));
  // Hash 1 already belongs to "one", so "uno" takes over that entry: the old text misses
  // afterwards and the size stays at 3. The table keeps at most one entry for a hash.
  table.store(1, "b", "f", "uno", 11);
  EXPECT_FALSE(table.lookup(1, "b", "f", "one", width));
  ASSERT_TRUE(table.lookup(1, "b", "f", "uno", width));
  EXPECT_EQ(width, 11);
  EXPECT_EQ(table.size(), 3u);
  // A store of a present key updates it without eviction.
  table.store(3, "b", "f", "three", 33);
  // Entry 4 was the least recently used before the last store, so it is the one a wrong eviction
  // would have removed.
  ASSERT_TRUE(table.lookup(4, "b", "f", "four", width));
  ASSERT_TRUE(table.lookup(3, "b", "f", "three", width));
  EXPECT_EQ(width, 33);
}

TEST(TextWidthCacheTest, TheFullSizeTableHoldsItsCapacityAndNoMore) {
  SharedTextWidthTable table;
  const std::size_t capacity = SharedTextWidthTable::defaultCapacity;
  EXPECT_EQ(capacity, 262144u);
  // One entry more than the capacity goes in, so exactly one must leave: key 1, the oldest. The
  // texts are all empty, hence the hash alone tells the entries apart.
  for (std::uint64_t i = 1; i <= capacity + 1; ++i) table.store(i, "", "", "", static_cast<double>(i));
  EXPECT_EQ(table.size(), capacity);
  double width = 0;
  EXPECT_FALSE(table.lookup(1, "", "", "", width));
  EXPECT_TRUE(table.lookup(2, "", "", "", width));
  EXPECT_TRUE(table.lookup(capacity + 1, "", "", "", width));
}

TEST(TextWidthCacheTest, NegativeWidthsAreNotStoredAndZeroIs) {
  double width = -7;
  // These functions work on a cache that outlives the test. The font text is one that no other
  // test here uses, so neither result depends on the order of the tests.
  storeCachedTextWidth("freetype", "unit-test font", "negative", -1);
  EXPECT_FALSE(lookupCachedTextWidth("freetype", "unit-test font", "negative", width));
  storeCachedTextWidth("freetype", "unit-test font", "zero", 0);
  // Zero is a valid width and must count as a hit. Starting from -7, a width of 0 also shows that
  // the lookup wrote its result.
  ASSERT_TRUE(lookupCachedTextWidth("freetype", "unit-test font", "zero", width));
  EXPECT_EQ(width, 0);
}

TEST(TextWidthCacheTest, ThePainterNativeMeasuresCachesAndTreatsNullAsEmpty) {
  EXPECT_EQ(zolv_gui_windows_Painter__measureTextWidthNative("13px Segoe UI", ""), 0);
  EXPECT_EQ(zolv_gui_windows_Painter__measureTextWidthNative("13px Segoe UI", nullptr), 0);
  double width = zolv_gui_windows_Painter__measureTextWidthNative(nullptr, "Hello, cache");
  EXPECT_GT(width, 0);
  // A null font text is cached under the empty one, with a 13-pixel face.
  double cached = -1;
  // The key holds the font text as given, with null turned into an empty text. The width still
  // equals that of "13px Segoe UI" below, because an empty font text resolves to that face and
  // size.
  ASSERT_TRUE(lookupCachedTextWidth("freetype", "", "Hello, cache", cached));
  EXPECT_EQ(cached, width);
  EXPECT_EQ(zolv_gui_windows_Painter__measureTextWidthNative("13px Segoe UI", "Hello, cache"), width);
  // A width taken from the cache is the one stored, whatever the font says.
  storeCachedTextWidth("freetype", "13px Segoe UI", "planted", 123.5);
  // No real measurement is 123.5 for this text by design of the test: the planted number can come
  // back only if the native asks the cache before it measures.
  EXPECT_EQ(zolv_gui_windows_Painter__measureTextWidthNative("13px Segoe UI", "planted"), 123.5);
  EXPECT_EQ(Zolv_hasPendingError(), 0);
}

TEST(TextWidthCacheTest, ThreadsMeasuringAtOnceAgreeWithOneThread) {
  std::vector<std::string> texts;
  for (int i = 0; i < 60; ++i) texts.push_back("Threaded label " + std::to_string(i * 37));
  std::vector<double> alone;
  for (const std::string &text : texts) {
    // The single-threaded pass gives the reference widths and fills the cache for the font text
    // with one blank. The spelling with two blanks is a different key for the same font.
    alone.push_back(zolv_gui_windows_Painter__measureTextWidthNative("bold 12px Consolas", text.c_str()));
  }
  // The outer vector gets its full size before the threads start and does not grow afterwards.
  // Thread t appends to seen[t] alone, so the results need no lock.
  std::vector<std::vector<double>> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      // Each thread measures with fonts of its own; half its texts were
      // measured before, half are new to it but not to the process.
      for (std::size_t i = 0; i < texts.size(); ++i) {
        // For even t the even texts use the known spelling, for odd t the odd ones. Threads 0 and
        // 2 therefore ask for the same new keys at about the same time, as do threads 1 and 3,
        // which exercises concurrent stores.
        const char *spec = (i + t) % 2 == 0 ? "bold 12px Consolas" : "bold 12px  Consolas";
        seen[t].push_back(zolv_gui_windows_Painter__measureTextWidthNative(spec, texts[i].c_str()));
      }
    });
  }
  // All threads are joined before their results are read; the lambdas also refer to local
  // variables that must outlive them.
  for (std::thread &thread : threads) thread.join();
  for (const auto &widths : seen) EXPECT_EQ(widths, alone);
}

TEST(TextMeasureTest, WindowMeasurementUsesTheWindowsFonts) {
  GuiWindowState state;
  // An empty font text takes the 16-pixel default font, the native a
  // 13-pixel face.
  std::int32_t windowWidth = measureTextWidth(state, "Wide text", "");
  // The default font is read after the first measurement, which needs it, and is kept to compare
  // with later answers.
  display::FontHandle defaultFont = state.defaultFont;
  ASSERT_NE(defaultFont, nullptr);
  EXPECT_GT(windowWidth, zolv_gui_windows_Painter__measureTextWidthNative("", "Wide text"));
  EXPECT_EQ(measureTextWidth(state, "", "13px Arial"), 0);
  display::FontHandle font = fontForSpec(state, "  bold 20px Arial ");
  EXPECT_EQ(fontForSpec(state, "bold 20px Arial"), font);
  EXPECT_EQ(fontForSpec(state, " "), defaultFont);
  // Only the bold Arial is counted. The blank font text was answered with the default font without
  // an entry, and measuring an empty text in "13px Arial" added none either.
  EXPECT_EQ(state.fontCache.size(), 1u);
  EXPECT_NE(fontForSpec(state, "BOLD 20px Arial"), font); // letter case makes another entry
  EXPECT_EQ(state.fontCache.size(), 2u);
}

TEST(CaretHitTest, APressGoesToTheNearerBoundaryATieToTheLaterOne) {
  // Ten pixels a character.
  auto prefix = [](std::int32_t k) { return k * 10; };
  // With boundaries at 0, 10, 20 and 30 the switch lies halfway: offset 4 stays at 0 and 5 goes to
  // 1. Offsets left of the text give 0, those right of it the character count.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {0, 0}, {-5, 0}, {1, 0}, {4, 0}, {5, 1}, {6, 1}, {14, 1}, {15, 2}, {29, 3}, {30, 3}, {31, 3}, {1000, 3},
  };
  for (auto [offset, index] : cases) {
    EXPECT_EQ(textBoxPositionFromPoint(3, offset, prefix), index) << offset;
  }
  // With no characters the answer is 0, whatever the offset.
  EXPECT_EQ(textBoxPositionFromPoint(0, 50, prefix), 0);
  // Uneven widths: "iW" with i 4 and W 16 pixels.
  auto uneven = [](std::int32_t k) { return k == 0 ? 0 : k == 1 ? 4 : 20; };
  // The boundaries are 0, 4 and 20, so the midpoints are 2 and 12. Offset 11 still belongs to
  // index 1, and 12 is a tie that goes to 2.
  EXPECT_EQ(textBoxPositionFromPoint(2, 2, uneven), 1);
  EXPECT_EQ(textBoxPositionFromPoint(2, 11, uneven), 1);
  EXPECT_EQ(textBoxPositionFromPoint(2, 12, uneven), 2);
}

TEST(CaretHitTest, AlignmentIsTrimmedAndLowerCased) {
  EXPECT_EQ(textAlignStartX(100, 200, 10, 50, "left"), 110);
  // The arguments are box x, box width, padding, text width and alignment: 100 + 200 - 10 - 50 =
  // 240.
  EXPECT_EQ(textAlignStartX(100, 200, 10, 50, "  Right "), 240);
  EXPECT_EQ(textAlignStartX(100, 200, 10, 50, "end"), 240);
  // The inner width is 200 - 2 * 10 = 180, leaving 129 pixels beside the text. Half of that,
  // rounded down, is 64, and 110 + 64 = 174.
  EXPECT_EQ(textAlignStartX(100, 200, 10, 51, "center"), 174);
  // A negative padding counts as 0, so the text starts at the box edge and not at 97.
  EXPECT_EQ(textAlignStartX(100, 200, -3, 50, "start"), 100);
  EXPECT_EQ(textAlignStartX(100, 200, 10, 250, "center"), 75); // wider than the box
  // The padding takes 20 of 10 pixels, so the inner width is held at 0 and not -10: 0 + 10 + 0 - 5
  // = 5.
  EXPECT_EQ(textAlignStartX(0, 10, 10, 5, "right"), 5);        // no inner width
}

TEST(CaretHitTest, ATextBoxIsHitTestedInItsWindowsFont) {
  GuiWindowState state;
  void *box = Zolv_allocObject("zolv.gui.windows.TextBox");
  Zolv_setField_ptr(box, "_text", newRuntimeString(std::string_view("mmmm")));
  Zolv_setField_ptr(box, "_fontSpec", newRuntimeString(std::string_view("13px Consolas")));
  Zolv_setField_i64(box, "_x", 50);
  Zolv_setField_i64(box, "_width", 300);
  Zolv_setField_i64(box, "_paddingX", 6);
  std::int32_t m = measureTextWidth(state, "m", "13px Consolas");
  // The offsets below are built from m with integer division, so a width of a few pixels is needed
  // for them to fall on the intended side of a midpoint.
  ASSERT_GT(m, 2);
  EXPECT_EQ(textBoxPositionFromWindowPoint(state, box, 40), 0);
  // The text starts at 50 + 6 = 56. With m at 8, for example, the offset is 13, past the midpoint
  // 12 between the boundaries 8 and 16, so the answer is 2.
  EXPECT_EQ(textBoxPositionFromWindowPoint(state, box, 56 + m + m / 2 + 1), 2);
  EXPECT_EQ(textBoxPositionFromWindowPoint(state, box, 56 + 4 * m - 1), 4);
  EXPECT_EQ(textBoxPositionFromWindowPoint(state, box, 2000), 4);
  // A password box is tested against "*" characters, one per code point.
  Zolv_setField_ptr(box, "_text", newRuntimeString(std::string_view("\xC3\xA9\xC3\xA9")));
  Zolv_setField_ptr(box, "_echoMode", newRuntimeString(std::string_view("PassWord")));
  std::int32_t star = measureTextWidth(state, "*", "13px Consolas");
  // The text has two code points in four bytes. Asking for five gives two stars, so the prefix is
  // limited to the code points and not to the bytes.
  EXPECT_EQ(displayTextPrefix(box, 5), "**");
  EXPECT_EQ(textBoxPositionFromWindowPoint(state, box, 56 + star + 1), 1);
  EXPECT_EQ(textBoxPositionFromWindowPoint(state, nullptr, 10), 0);
}

TEST(CodePointsTest, LenientDecodingCountsEachBrokenByteOnce) {
  EXPECT_EQ(codePointCount(""), 0);
  EXPECT_EQ(codePointCount("a\xC3\xA9z"), 3);
  EXPECT_EQ(codePointCount("\xC3"), 1);          // a cut sequence
  EXPECT_EQ(codePointCount("\x80\x80"), 2);      // stray continuation bytes
  EXPECT_EQ(codePointCount("\xF0\x9F\x98\x80"), 1);
  EXPECT_EQ(codePointCount("\xC0\xAF"), 2);     // an overlong form: a code point a byte, as a String counts
  EXPECT_EQ(codePointCount("\xED\xA0\x80"), 3); // an encoded surrogate
  EXPECT_EQ(codePointCount("\xF4\x90\x80\x80"), 4); // above U+10FFFF
  // The range is half-open and counted in code points: 1 to 2 is the two-byte character alone.
  EXPECT_EQ(codePointSubstring("a\xC3\xA9z", 1, 2), "\xC3\xA9");
  // An end beyond the text is cut back to its length, whereas a negative start, two lines on,
  // gives an empty text and is not raised to 0.
  EXPECT_EQ(codePointSubstring("abc", 2, 9), "c");
  EXPECT_EQ(codePointSubstring("abc", 3, 4), "");
  EXPECT_EQ(codePointSubstring("abc", -1, 2), "");
  // Code point 2 is the "z", which follows one byte of "a" and two of the accented letter.
  EXPECT_EQ(byteOffsetOfCodePoint("a\xC3\xA9z", 2), 3u);
}

} // namespace
} // namespace zolv::runtime::gui::windows
