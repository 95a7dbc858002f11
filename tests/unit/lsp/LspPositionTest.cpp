#include "lsp/AnalysisService.h"
#include "lsp/Definitions.h"
#include "lsp/PositionAnalysis.h"

#include "compiler/base/Token.h"
#include "compiler/context/Context.h"
#include "compiler/sources/InMemorySourceRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zolv::lsp {
namespace {

TEST(LspPosition, LineBounds) {
  struct Case {
    std::string text;
    std::uint32_t line;
    bool found;
    std::size_t start;
    std::size_t end;
  };
  const std::vector<Case> cases = {
      {"", 0, true, 0, 0},
      {"", 1, false, 0, 0},
      {"ab\ncd", 1, true, 3, 5},
      {"ab\ncd", 2, false, 0, 0},
      {"ab\n", 1, true, 3, 3},       // the empty line after a final line feed
      {"ab\n", 2, false, 0, 0},
      {"ab\r\ncd\r\n", 0, true, 0, 2},  // one carriage return before the feed left out
      {"ab\r\r\ncd", 0, true, 0, 3},
      {"\r", 0, true, 0, 0},
      {"a\n\nb", 1, true, 2, 2},
      {"x", std::numeric_limits<std::uint32_t>::max(), false, 0, 0},
  };
  for (const Case &c : cases) {
    std::size_t start = 99;
    std::size_t end = 99;
    ASSERT_EQ(lineBounds(c.text, c.line, start, end), c.found) << c.text << " " << c.line;
    if (!c.found) continue;
    EXPECT_EQ(start, c.start) << c.text << " " << c.line;
    EXPECT_EQ(end, c.end) << c.text << " " << c.line;
  }
}

TEST(LspPosition, Utf16ColumnToByteOffset) {
  struct Case {
    std::string line;
    std::uint32_t character;
    std::size_t offset;
  };
  const std::vector<Case> cases = {
      {"", 5, 0},
      {"abc", 0, 0},
      {"abc", 2, 2},
      {"abc", 9, 3},                       // beyond the end: the line's length
      {"\xc3\xbc" "x", 1, 2},              // a two-byte character is one unit
      {"\xe2\x82\xac" "x", 1, 3},
      {"\xf0\x9f\x98\x80" "x", 2, 4},      // above U+FFFF: two units
      {"\xf0\x9f\x98\x80" "x", 1, 0},      // inside the surrogate pair: the pair's character
      {"\xf0\x9f\x98\x80" "x", 3, 5},
      {"\xc3", 1, 1},                      // a cut-off sequence counts one unit a byte
      {"\x80\x80z", 2, 2},
      {"\xe2\x82z", 1, 2},                 // a broken sequence is one unit, as a client shows it
      {"\xe2\x82z", 2, 3},
      {"\xf0\x80\x80\x80z", 4, 4},         // an overlong form: a unit a byte, U+FFFD each
  };
  for (const Case &c : cases) {
    EXPECT_EQ(utf16ColumnToByteOffset(c.line, c.character), c.offset) << c.line << " " << c.character;
  }
}

TEST(LspPosition, ParseMemberAccess) {
  struct Case {
    std::string before;
    bool found;
    std::string receiver;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"items.get(i).na", true, "items.get(i)", "na"},
      {"x = Type::", true, "Type", ""},
      {"a + b.", true, "b", ""},
      {"f(a.)", false, "", ""},
      {"print(shape.de", true, "shape", "de"},  // inside a call's arguments
      {"xs[box.", true, "box", ""},
      {"m[k].v", true, "m[k]", "v"},
      {"a.b(c, d).e", true, "a.b(c, d)", "e"},
      {"  shape . ar", false, "", "ar"},  // a blank before the separator leaves no receiver
      {"name", false, "", "name"},
      {"", false, "", ""},
      {".", false, "", ""},
      {"x = a:b", false, "", "b"},
      {"!flag.", true, "flag", ""},
      {"{k: v}.", true, "{k: v}", ""},
  };
  for (const Case &c : cases) {
    MemberAccess access;
    ASSERT_EQ(parseMemberAccess(c.before, access), c.found) << c.before;
    EXPECT_EQ(access.prefix, c.prefix) << c.before;
    EXPECT_EQ(access.receiver, c.receiver) << c.before;
  }
}

TEST(LspPosition, TypeNames) {
  struct BareCase {
    std::string name;
    std::string bare;
  };
  const std::vector<BareCase> bareCases = {
      {"zolv.collections.ArrayList<String>", "ArrayList"},
      {"shapes.Box__T_String__7d7e35ccc626a9af", "Box"},
      {"Box__T_Int", "Box"},
      {"__T_", ""},
      {"a<__T_>", "a"},  // fewer than four bytes left: the suffix is not looked for
      {"Map<K, a.b.V>", "Map"},
      {"Shape", "Shape"},
      {"", ""},
  };
  for (const BareCase &c : bareCases) EXPECT_EQ(bareTypeName(c.name), c.bare) << c.name;

  TypeNameSet qualified;
  TypeNameSet bare;
  addTypeNameForms("zolv.collections.ArrayList<String>", qualified, bare);
  addTypeNameForms("shapes.Box__T_String__1", qualified, bare);
  addTypeNameForms("", qualified, bare);
  EXPECT_EQ(qualified.size(), 4U);
  struct HierarchyCase {
    std::string owner;
    bool inside;
  };
  const std::vector<HierarchyCase> hierarchyCases = {
      {"zolv.collections.ArrayList", true},
      {"zolv.collections.ArrayList<String>", true},
      {"ArrayList", true},        // undotted: by its bare name
      {"ArrayList<Int>", false},  // another instance of the generic class: none of its members
      {"Box__T_Int__2", false},
      {"other.ArrayList", false}, // dotted names must match exactly
      {"shapes.Box", true},
      {"Box", true},
      {"Shape", false},
  };
  for (const HierarchyCase &c : hierarchyCases) {
    EXPECT_EQ(isTypeInHierarchy(c.owner, qualified, bare), c.inside) << c.owner;
  }

  struct SplitCase {
    std::string name;
    bool split;
    std::string owner;
    std::string member;
  };
  const std::vector<SplitCase> splitCases = {
      {"a.b.size", true, "a.b", "size"},
      {"Shape.area", true, "Shape", "area"},
      {".area", false, "", ""},
      {"Shape.", false, "", ""},
      {"area", false, "", ""},
  };
  for (const SplitCase &c : splitCases) {
    std::string owner;
    std::string member;
    ASSERT_EQ(splitAtLastDot(c.name, owner, member), c.split) << c.name;
    EXPECT_EQ(owner, c.owner) << c.name;
    EXPECT_EQ(member, c.member) << c.name;
  }
}

TEST(LspDefinition, IdentifierAt) {
  struct Case {
    std::string line;
    std::size_t offset;
    std::optional<std::string> word;
    std::size_t start;
  };
  const std::vector<Case> cases = {
      {"", 0, std::nullopt, 0},
      {"total = a_b1 + c", 8, "a_b1", 8},
      {"total = a_b1 + c", 11, "a_b1", 8},  // on the last character
      {"total = a_b1 + c", 12, "a_b1", 8},  // just after it, before a blank
      {"x  y", 2, std::nullopt, 0},          // between two blanks
      {"name", 99, "name", 0},               // beyond the end: the line's end
      {"f(x)", 2, "x", 2},
      {"\xc3\xbc" "ab", 2, "ab", 2},         // non-ASCII bytes end an identifier
  };
  for (const Case &c : cases) {
    const std::optional<CursorWord> word = identifierAt(c.line, c.offset);
    ASSERT_EQ(word.has_value(), c.word.has_value()) << c.line << " " << c.offset;
    if (!word) continue;
    EXPECT_EQ(word->text, *c.word) << c.line << " " << c.offset;
    EXPECT_EQ(word->start, c.start) << c.line << " " << c.offset;
    EXPECT_EQ(word->end, c.start + c.word->size()) << c.line << " " << c.offset;
  }
}

TEST(LspDefinition, GenericSourceUnitHeader) {
  struct Case {
    std::string text;
    std::string unit;
  };
  std::string late;
  for (int i = 0; i < 64; ++i) late += "# line\n";
  const std::vector<Case> cases = {
      {"# @zolv-generic-base pairs.Pair\r\n# @zolv-generic-source-unit  /src/pairs/Pair.zv \t\r\nclass X:\n",
       "/src/pairs/Pair.zv"},
      {"class X:\n    pass\n", ""},
      {"# @zolv-generic-source-unit", ""},  // shorter than the marker with its blank
      {late + "# @zolv-generic-source-unit /a.zv\n", ""},  // past the first 64 lines
  };
  const std::string path = "/nonexistent/lsp-position-test/Generated.zv";
  for (const Case &c : cases) {
    compiler::registerInMemorySourceText(path, c.text);
    EXPECT_EQ(genericSourceUnitOf(path), c.unit);
  }
  compiler::removeInMemorySource(path);
  EXPECT_EQ(genericSourceUnitOf(path), "");
  EXPECT_EQ(readSourceText(path), "");
}

TEST(LspDefinition, LocationOfTokenCountsUtf16) {
  const std::string text = "a = 1\n\xc3\xbc" "x = name\n";
  auto token = compiler::makeToken(nullptr, compiler::TokenTypes::IDENTIFIER, "name", 8, 2);
  token->setSourceName("");
  const DefinitionLocation location = locationOfToken(token, "name", "/tmp/doc.zv", text);
  EXPECT_EQ(location.path, "/tmp/doc.zv");  // no source name: the current document
  EXPECT_EQ(location.startLine, 1);
  EXPECT_EQ(location.startCharacter, 6);    // the two-byte character is one unit
  EXPECT_EQ(location.endLine, 1);
  EXPECT_EQ(location.endCharacter, 10);
  EXPECT_TRUE(locationOfToken(nullptr, "name", "/tmp/doc.zv", text).path.empty());
  auto unplaced = compiler::makeToken(nullptr, compiler::TokenTypes::IDENTIFIER, "name", 0, 2);
  EXPECT_TRUE(locationOfToken(unplaced, "name", "/tmp/doc.zv", text).path.empty());
}

// The analysis of a cursor position in an in-memory program.
class LspLocalDeclarations : public ::testing::Test {
protected:
  void TearDown() override { analysis.closeDocument(path); }

  // The 0-based line and column of the nth occurrence of what in the text.
  static std::pair<std::int32_t, std::int32_t> place(const std::string &text, const std::string &what, int nth = 1) {
    std::size_t at = std::string::npos;
    for (int i = 0; i < nth; ++i) at = text.find(what, at == std::string::npos ? 0 : at + 1);
    std::int32_t line = 0;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
      if (text[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    }
    return {line, static_cast<std::int32_t>(at - lineStart)};
  }

  AnalysisService analysis;
  std::string path = "/nonexistent/lsp-position-test/locals.zv";
};

TEST_F(LspLocalDeclarations, NearestScopeThenLastDeclaration) {
  const std::string text = "count = 1\n"
                           "def bump(count as Int) as Int:\n"
                           "    total = count + 1\n"
                           "    total = total + 2\n"
                           "    print(total)\n"
                           "    return total\n"
                           "print(count)\n"
                           "later = 3\n";
  struct Case {
    std::string use;
    int nth;
    std::string declaration;  // empty: no location
    int declarationNth;
  };
  const std::vector<Case> cases = {
      {"count", 3, "count", 2},   // the parameter, nearer than the file's variable
      {"count", 4, "count", 1},   // outside the function: the file's variable
      {"total", 5, "total", 1},   // an assignment declares nothing: the first line holds it
      {"later", 1, "", 0},        // declared on the cursor line itself: the placeholder holds it
  };
  for (const Case &c : cases) {
    const auto [line, column] = place(text, c.use, c.nth);
    const DefinitionLocation location = analysis.findDefinition(path, text, line, column);
    if (c.declaration.empty()) {
      EXPECT_TRUE(location.path.empty()) << c.use << " " << c.nth;
      continue;
    }
    const auto [declLine, declColumn] = place(text, c.declaration, c.declarationNth);
    EXPECT_EQ(location.path, path) << c.use << " " << c.nth;
    EXPECT_EQ(location.startLine, declLine) << c.use << " " << c.nth;
    EXPECT_EQ(location.startCharacter, declColumn) << c.use << " " << c.nth;
    EXPECT_EQ(location.endCharacter, declColumn + static_cast<std::int32_t>(c.declaration.size()));
  }
}

TEST_F(LspLocalDeclarations, BadPositionsAndBrokenDocuments) {
  const std::string text = "x = 1\nprint(x)\n";
  EXPECT_TRUE(analysis.findDefinition(path, text, 9, 0).path.empty());
  EXPECT_TRUE(analysis.findDefinition(path, text, -1, 0).path.empty());
  EXPECT_TRUE(analysis.findDefinition(path, text, 1, -4).path.empty());
  EXPECT_TRUE(analysis.findDefinition(path, text, 1, 5).path.empty());  // on "(": no identifier before a blank
  const std::string broken = "x = (\nprint(x)\n\tif:\n";
  EXPECT_TRUE(analysis.findDefinition(path, broken, 1, 6).path.empty());
  EXPECT_TRUE(analysis.findDefinition(path, broken, 2, 2).path.empty());
  // The service goes on answering.
  EXPECT_EQ(analysis.findDefinition(path, text, 1, 6).startLine, 0);
}

TEST_F(LspLocalDeclarations, PositionContextOfPlaceholderLine) {
  const std::string text = "class Counter:\n"
                           "    value as Int = 0\n"
                           "    bump():\n"
                           "        this.val\n"
                           "x = 1\n";
  std::size_t start = 0;
  std::size_t end = 0;
  ASSERT_TRUE(lineBounds(text, 3, start, end));
  bool fromQuery = true;
  const auto context = analysis.positionContext(path, text, start, end, &fromQuery);
  ASSERT_TRUE(context);
  EXPECT_FALSE(fromQuery);
  EXPECT_TRUE(context->currentClassName().ends_with("Counter")) << context->currentClassName();
  // The same line with other characters typed: the stored Context again.
  std::string typed = text;
  typed.insert(end, "ue");
  EXPECT_EQ(analysis.positionContext(path, typed, start, end + 2), context);
  ASSERT_TRUE(lineBounds(text, 4, start, end));
  const auto outside = analysis.positionContext(path, text, start, end);
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->currentClassName(), "");
}

} // namespace
} // namespace zolv::lsp
