// The line scanners of the source-metrics service: blank, comment and code
// lines, complexity keywords and distinct lines, for the C-family, HTML and
// generic scanners.
#include <gtest/gtest.h>

#include <string>

#include "runtime/lib/services/SourceLineScanners.h"

namespace zolv::runtime {
namespace {

// lines, blanks, comments, code, complexity, uloc
using Counts = std::array<std::int64_t, 6>;

Counts countsOf(const SourceMetrics &m) { return {m.lines, m.blanks, m.comments, m.code, m.complexity, m.uloc}; }

TEST(SourceLineScanners, CFamily) {
  struct Case {
    const char *language;
    std::string text;
    Counts counts;
  };
  const Case cases[] = {
      {"C", "", {0, 0, 0, 0, 0, 0}},
      {"C", "a\n", {1, 0, 0, 1, 0, 1}},
      {"C", "a\n\n", {2, 1, 0, 1, 0, 1}},
      {"C", "a\r\n", {1, 0, 0, 1, 0, 1}},
      {"C", "a\rb", {1, 0, 0, 1, 0, 1}},
      {"C", "\xEF\xBB\xBF\n", {1, 0, 0, 1, 0, 1}},
      {"C", "x = 1; // note\n", {1, 0, 0, 1, 0, 1}},
      {"C", "// x\n", {1, 0, 1, 0, 0, 1}},
      {"C", "/* a */ int x;\n", {1, 0, 0, 1, 0, 1}},
      {"C", "/* open\nstill\ndone */\n", {3, 0, 3, 0, 0, 3}},
      {"C", "/* open\ndone */ y = 2;\n", {2, 0, 1, 1, 0, 2}},
      {"C", "s = \"//\";\n", {1, 0, 0, 1, 0, 1}},
      {"C", "s = \"open\n// still string\n", {2, 0, 0, 2, 0, 2}},
      {"Zolv", "s = \"open\n# comment\n", {2, 0, 1, 1, 0, 2}},
      {"C", "c = '\"';\n// x\n\n\"\n// y\n", {5, 0, 1, 4, 0, 4}},
      {"C", "else if (a == b)\n", {1, 0, 0, 1, 3, 1}},
      {"Zolv", "elif x and y:\n", {1, 0, 0, 1, 3, 1}},
      {"Zolv", "/**/ x\nstill\n*/\n", {3, 0, 3, 0, 0, 3}},
      {"C", "/**/ x\n", {1, 0, 0, 1, 0, 1}},
      {"C", "/* a /* b */ c */\n", {1, 0, 0, 1, 0, 1}},
      {"C", "a /* b */ c /* d\nnext\n", {2, 0, 0, 2, 0, 2}},
      {"C", "x\nx\n  x  \n// c\n// c\n\n", {6, 1, 2, 3, 0, 2}},
      {"C Header", "case 1: if (x)\n", {1, 0, 0, 1, 2, 1}},
      {"C++", "case 1: if (x)\n", {1, 0, 0, 1, 1, 1}},
      {"C", "if (a) /* if ( */ if (b)\n", {1, 0, 0, 1, 2, 1}},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(std::string(row.language) + ": " + row.text);
    EXPECT_EQ(countsOf(scanCFamilySource(row.text, row.language, true, true)), row.counts);
  }
  // Without the flags neither complexity nor distinct lines are counted.
  EXPECT_EQ(countsOf(scanCFamilySource("if (a == b)\nx\n", "C", false, false)), (Counts{2, 0, 0, 2, 0, 0}));
  EXPECT_TRUE(isCFamilyLanguage("C++ Header"));
  EXPECT_FALSE(isCFamilyLanguage("c"));
  EXPECT_FALSE(isCFamilyLanguage("Java"));
}

TEST(SourceLineScanners, Html) {
  struct Case {
    std::string text;
    Counts counts;
  };
  const Case cases[] = {
      {"<p>x</p> <!-- open\nstill\n-->\n", {3, 0, 0, 3, 0, 3}},
      {"<!-- a -->\n", {1, 0, 1, 0, 0, 1}},
      {"<!-- a --> <b>\n", {1, 0, 0, 1, 0, 1}},
      {"<!-- open\nstill\nend --> <i>\n\n", {4, 1, 2, 1, 0, 3}},
      {"<a title=\"x\n<!-- y -->\n\">\n", {3, 0, 0, 3, 0, 3}},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(countsOf(scanHtmlSource(row.text, true)), row.counts);
  }
  LanguageProfile html;
  html.name = "HTML";
  EXPECT_EQ(countsOf(scanGenericSource("<!-- a -->\n", html, true, false)), (Counts{1, 0, 1, 0, 0, 0}));
}

TEST(SourceLineScanners, Generic) {
  LanguageProfile lua;
  lua.name = "Lua";
  lua.lineComments = {"--"};
  lua.multiLineComments = {{"--[[", "]]"}};
  lua.quotes = {{"\"", "\""}};
  lua.complexityChecks = {"if ", "elseif "};
  LanguageProfile c;
  c.name = "Other";
  c.multiLineComments = {{"/*", "*/"}};
  c.lineComments = {"#"};
  c.quotes = {{"'", "'"}};
  c.complexityChecks = {"if ("};
  struct Case {
    const LanguageProfile *profile;
    std::string text;
    Counts counts;
  };
  const Case cases[] = {
      {&lua, "--[[ note ]]\nx\n", {2, 0, 1, 1, 0, 2}},
      {&lua, "elseif a then\n", {1, 0, 0, 1, 2, 1}},
      {&lua, "s = \"--\" -- x\n", {1, 0, 0, 1, 0, 1}},
      {&c, "a /* b */ c /* d\nnext\n", {2, 0, 0, 2, 0, 2}},
      {&c, "if/* x */(y)\n", {1, 0, 0, 1, 1, 1}},
      {&c, "/* open\nstill\n*/ z\n", {3, 0, 2, 1, 0, 3}},
      {&c, "x = '#' # c\n", {1, 0, 0, 1, 0, 1}},
      {&c, "  # only\n\n", {2, 1, 1, 0, 0, 1}},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.profile->name + ": " + row.text);
    EXPECT_EQ(countsOf(scanGenericSource(row.text, *row.profile, true, true)), row.counts);
  }
  // An empty profile: every line is blank or code.
  EXPECT_EQ(countsOf(scanGenericSource("a\n\n// b\n", LanguageProfile{}, true, true)), (Counts{3, 1, 0, 2, 0, 2}));
}

} // namespace
} // namespace zolv::runtime
