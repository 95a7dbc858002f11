/*
 * Checks the comparison of two states of a document that tells an edit inside function bodies from
 * one that can affect more. One test fixes how a text is split into top-level function bodies and
 * an outline of what remains. The other passes an old and an edited text and reads back which
 * lines belong to definitions that did not change. Both start from one sample document, and the
 * line numbers in the expectations refer to it, so a change to the sample shifts them.
 */
#include "lsp/BodyEdits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::lsp {
namespace {

const std::string kDocument = "import store\n"            // 1
                              "\n"                        // 2
                              "def one(k as Int) as Int:\n"  // 3
                              "    return k + 1\n"        // 4
                              "\n"                        // 5
                              "class Box:\n"              // 6
                              "    size as Int = 0\n"     // 7
                              "\n"                        // 8
                              "def two(k as Int) as Int:\n"  // 9
                              "    x = k\n"               // 10
                              "    return x\n"            // 11
                              "print(two(1))\n";          // 12

TEST(LspBodyEdits, Outline) {
  const DocumentOutline outline = outlineDocument(kDocument);
  ASSERT_EQ(outline.bodies.size(), 2u);
  EXPECT_EQ(outline.bodies[0].headerLine, 3u);
  EXPECT_EQ(outline.bodies[0].endLine, 6u);
  EXPECT_EQ(outline.bodies[0].body, "    return k + 1\n\n");
  EXPECT_EQ(outline.bodies[1].headerLine, 9u);
  EXPECT_EQ(outline.bodies[1].endLine, 12u);
  EXPECT_EQ(outline.bodies[1].body, "    x = k\n    return x\n");
  EXPECT_EQ(outline.outline, "Limport store\nL\nLdef one(k as Int) as Int:\nB\nLclass Box:\nL    size as Int = 0\nL\n"
                             "Ldef two(k as Int) as Int:\nB\nLprint(two(1))\n");
  EXPECT_EQ(outline.lineCount, 12u);
  // Headers that are not one line ending in ":", and generic functions, have no body of their own.
  for (const char *text : {"def f(k as Int,\n      j as Int) as Int:\n    return k\n", "def f() as Int: return 1\n",
                           "def f<T>(x as T) as T:\n    return x\n", "def f[T](x as T) as T:\n    return x\n",
                           "  def f() as Int:\n    return 1\n"}) {
    // The fifth text is a complete header, but indented; a function counts only when it starts in
    // the first column.
    EXPECT_TRUE(outlineDocument(text).bodies.empty()) << text;
  }
  // The last line may lack its line feed; a body may end the text.
  const DocumentOutline last = outlineDocument("def f() as Int:\n    return 1");
  ASSERT_EQ(last.bodies.size(), 1u);
  EXPECT_EQ(last.bodies[0].body, "    return 1");
  // The text has two lines, so one past the body is 3 although no such line exists.
  EXPECT_EQ(last.bodies[0].endLine, 3u);
}

// The result is indexed by line of the edited text, with true for unchanged. An empty result means
// that the edit reaches beyond the bodies and no line can be kept.
TEST(LspBodyEdits, ChangedLines) {
  struct Case {
    std::string what;
    std::string edited;
    std::vector<std::size_t> changedLines;  // empty with reaches: no lines at all
    bool reaches = false;
  };
  // Changes the first match in a copy, so the sample stays intact. The text searched for must
  // occur, otherwise replace throws std::out_of_range.
  auto replaced = [](std::string text, const std::string &from, const std::string &to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const std::vector<Case> cases = {
      {"nothing", kDocument, {}},
      {"a digit in a body", replaced(kDocument, "k + 1", "k + 2"), {3, 4, 5}},
      {"a line added in the first body", replaced(kDocument, "    return k + 1\n", "    k = k\n    return k + 1\n"),
       {3, 4, 5, 6}},
      {"both bodies", replaced(replaced(kDocument, "k + 1", "k + 2"), "x = k", "x = k + 1"), {3, 4, 5, 9, 10, 11}},
      {"a blank line at a body's end", replaced(kDocument, "    return x\n", "    return x\n\n"), {9, 10, 11, 12}},
      {"a signature", replaced(kDocument, "def one(k as Int)", "def one(k as Int, j as Int)"), {}, true},
      {"a class field", replaced(kDocument, "size as Int", "size as String"), {}, true},
      {"a top-level statement", replaced(kDocument, "print(two(1))", "print(two(2))"), {}, true},
      {"a new function", kDocument + "def three() as Int:\n    return 3\n", {}, true},
      {"a line into the first column", replaced(kDocument, "    x = k\n", "x = k\n"), {}, true},
      {"a lambda in a body", replaced(kDocument, "x = k", "x = lambda(a) => a"), {}, true},
      {"a nested function", replaced(kDocument, "    x = k\n", "    def inner() as Int:\n        return 1\n    x = k\n"),
       {}, true},
      {"a query in a body", replaced(kDocument, "x = k", "x = query(k)"), {}, true},
      {"an enum in a body", replaced(kDocument, "    x = k\n", "    enum Colour:\n        RED\n    x = k\n"), {}, true},
      {"an import in a body", replaced(kDocument, "    x = k\n", "    import store\n    x = k\n"), {}, true},
      {"a word that only contains one", replaced(kDocument, "x = k", "x = lambdas + definition"), {9, 10, 11}},
  };
  for (const Case &c : cases) {
    const std::vector<bool> lines = linesOfUnchangedDefinitions(kDocument, c.edited);
    if (c.reaches) {
      EXPECT_TRUE(lines.empty()) << c.what;
      continue;
    }
    // Stops here on an empty result, which would pass for "no line changed" in the first case and
    // make the read of lines[0] below invalid.
    ASSERT_FALSE(lines.empty()) << c.what;
    std::vector<std::size_t> changed;
    // Starts at 1 because lines count from 1; entry 0 stands for no line and has to be false.
    for (std::size_t line = 1; line < lines.size(); ++line) {
      if (!lines[line]) changed.push_back(line);
    }
    EXPECT_EQ(changed, c.changedLines) << c.what;
    EXPECT_FALSE(lines[0]) << c.what;
  }
  // A body that had a lambda and loses it reaches as far.
  const std::string withLambda = replaced(kDocument, "x = k", "x = lambda(a) => a");
  // The edited text has no lambda here, so looking at the new body alone would not be enough.
  EXPECT_TRUE(linesOfUnchangedDefinitions(withLambda, kDocument).empty());
}

} // namespace
} // namespace zolv::lsp
