// Template source texts: the line tests that find declarations, the texts cut
// out of a file for re-parsing, a file's package and imports, and texts that
// follow an edited file.
#include "compiler/semantic/generics/TemplateSource.h"
#include "compiler/sources/InMemorySourceRegistry.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

SourceLineList linesOf(const std::vector<std::string> &texts) { return {texts.begin(), texts.end()}; }

TEST(TemplateSourceLines, DefLinesNameTheWholeFunction) {
  struct Case {
    const char *line;
    bool isDef;
  };
  // The match is textual: "def" must not follow a letter or underscore, one space precedes the
  // name, and after the name come optional spaces and then "<", "(" or the end of the line. So
  // "def pick:" fails, while a "def pick(" inside a trailing comment still counts.
  const Case cases[] = {
      {"def pick<T>(a as T):", true},  {"def pick   (a):", true},  {"static def pick(a):", true},
      {"def pick", true},              {"def picker(a):", false},  {"undef pick(a):", false},
      {"_def pick(a):", false},        {"def pi", false},          {"def pick:", false},
      {"x = 1  # def pick(", true},   {"def\tpick(a):", false},    {"de", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isDefLineFor(c.line, "pick"), c.isDef) << c.line;
}

TEST(TemplateSourceLines, DeclarationsHeadersAndBlocks) {
  // The numbers beside the texts are the zero-based indexes that the checks below pass in and
  // expect back.
  const std::vector<std::string> texts = {
      "class A:",             // 0
      "",                     // 1
      "    @first",           // 2
      "",                     // 3
      "    @second",          // 4
      "    def f(a,",         // 5
      "          b) as Int:", // 6
      "        x = a",        // 7
      "# a comment at column 0",
      "",                     // 9
      "        return x",     // 10
      "  @other",             // 11
      "    def g():",         // 12
      "\treturn 1",           // 13: a tab is 4 wide, the def line's width
  };
  const SourceLineList lines = linesOf(texts);
  EXPECT_EQ(declarationStartLine(lines, 5), 1);
  // A differently indented annotation stops the walk.
  EXPECT_EQ(declarationStartLine(lines, 12), 12);
  EXPECT_EQ(headerEndLine(lines, 5), 6);
  // The block of the header ending at line 6 runs past the comment and blank
  // line; its base is the def line's indentation, not the continuation's.
  EXPECT_EQ(blockEndLine(lines, 6, 5), 11);
  EXPECT_EQ(blockEndLine(lines, 6), 7);
  EXPECT_EQ(blockEndLine(lines, 12), 13);
  // Block ends are exclusive: 14 is the number of lines, reached because the only later text at
  // column 0 is a comment, which does not end a block.
  EXPECT_EQ(blockEndLine(lines, 0), 14);
  // Indexes outside the list come back unchanged, here and in the next check.
  EXPECT_EQ(headerEndLine(lines, -1), -1);
  EXPECT_EQ(blockEndLine(lines, 14), 14);
  // The tab counts 4 and the two blanks 1 each.
  EXPECT_EQ(lineIndentWidth("\t  x"), 6u);
}

TEST(TemplateSourceLines, FileHeadersKeepLeadingCommentsPackagesAndImports) {
  const std::vector<std::string> texts = {"/*", " licence", "*/", "package a.b", "import c.d", "# note",
                                          "",   "class X:", "import late"};
  const std::vector<std::string> header = fileHeaderLines(linesOf(texts));
  // The header is the first seven lines, up to the first declaration; "import late" stands below
  // the class and is not taken.
  EXPECT_EQ(header, std::vector<std::string>(texts.begin(), texts.begin() + 7));
  EXPECT_EQ(fileHeaderLines(linesOf({"class X:"})), std::vector<std::string>{});
}

// Every path registered through source() is recorded, so TearDown can remove its text even after a
// failed assertion and no later test reads it.
struct SourceTextsTest : ::testing::Test {
  void TearDown() override {
    for (const std::string &path : paths) removeInMemorySource(path);
  }
  std::string source(const std::string &path, const std::string &text) {
    registerInMemorySourceText(path, text);
    paths.push_back(path);
    return path;
  }
  std::vector<std::string> paths;
};

TEST_F(SourceTextsTest, ALicenceCommentDoesNotHideThePackageAndImports) {
  const std::string path = source("/zvtest/licensed.zv",
                                  "/*\n * licence\n */\npackage app.core\nimport zolv.io\nimport app.util\n"
                                  "import zolv.io\n\ndef f<T>(a as T):\n    return a\n");
  const SourceHeaderDeclarations header = readSourceHeaderDeclarations(path);
  EXPECT_EQ(header.package, "app.core");
  EXPECT_EQ(header.imports, (std::vector<std::string>{"zolv.io", "app.util"}));
  EXPECT_EQ(genericFunctionSourceText(path, "f", 0),
            "/*\n * licence\n */\npackage app.core\nimport zolv.io\nimport app.util\nimport zolv.io\n\n"
            "def f<T>(a as T):\n    return a\n");
}

TEST_F(SourceTextsTest, FunctionTextsCarryDecoratorsAndMultiLineHeaders) {
  const std::string path = source("/zvtest/cut.zv",
                                  "def other():\n    pass\n\n@inline\ndef f<T>(a as T,\n      b as T):\n"
                                  "    return a\n\ndef g():\n    pass\n");
  // No header lines: the lines above the declaration (its own blank line
  // included) are blank, so that every line keeps its line number.
  EXPECT_EQ(genericFunctionSourceText(path, "f", 0), "\n\n\n@inline\ndef f<T>(a as T,\n      b as T):\n    return a\n\n");
  // The hint is a line number counted from 1, and 5 is the def line, not its decorator; 0 means
  // the declaration is searched for by name.
  EXPECT_EQ(genericFunctionSourceText(path, "f", 5), genericFunctionSourceText(path, "f", 0));
  // A hint that is not the def line finds nothing.
  EXPECT_EQ(genericFunctionSourceText(path, "f", 1), "");
  // An unknown function and an unknown path both give an empty text rather than an exception.
  EXPECT_EQ(genericFunctionSourceText(path, "missing", 0), "");
  EXPECT_EQ(genericFunctionSourceText("/zvtest/absent.zv", "f", 0), "");
}

TEST_F(SourceTextsTest, CrlfLinesKeepTheirCarriageReturns) {
  const std::string path = source("/zvtest/crlf.zv", "package p\r\n\r\ndef f<T>(a as T):\r\n    return a\r\n");
  // The package name must come without the carriage return, although the cut text keeps it.
  EXPECT_EQ(readSourceHeaderDeclarations(path).package, "p");
  EXPECT_EQ(genericFunctionSourceText(path, "f", 0), "package p\r\n\r\ndef f<T>(a as T):\r\n    return a\r\n");
}

TEST_F(SourceTextsTest, MethodTextsKeepTheLineNumbersOfTheFile) {
  const std::string path = source("/zvtest/methods.zv",
                                  "package p\n\nclass Box:\n    n as Int = 0\n\n    size() as Int:\n"
                                  "        return n\n\n    put(x as Int):\n        n = x\n");
  EXPECT_EQ(genericMethodSourceText(path, "p.Box", "put", 0),
            "package p\n\nclass Box:\n\n\n\n\n\n    put(x as Int):\n        n = x\n");
  EXPECT_EQ(genericMethodSourceText(path, "Other", "put", 0), "");
}

TEST_F(SourceTextsTest, MethodBodiesAreDeIndentedAtTheirLineNumbers) {
  std::string text;
  for (int line = 1; line <= 9; ++line) text += "# line " + std::to_string(line) + "\n";
  text += "    def m(a) as Int:\n        x = a\n\t\treturn x\n";
  const std::string path = source("/zvtest/body.zv", text);
  EXPECT_EQ(methodBodySourceText(path, 10), std::string(10, '\n') + "x = a\nreturn x\n");
  EXPECT_EQ(methodBodySourceText(path, 12), "");
  EXPECT_EQ(methodBodySourceText(path, 0), "");
}

TEST_F(SourceTextsTest, AnEditedFileIsReadAgain) {
  const std::string path = source("/zvtest/edited.zv", "def f<T>(a as T):\n    return a\n");
  // This read has to come before the edit: a text remembered by path alone would then show up in
  // the last check.
  EXPECT_EQ(genericFunctionSourceText(path, "f", 0), "def f<T>(a as T):\n    return a\n");
  registerInMemorySourceText(path, "def f<T>(a as T):\n    return 1\n");
  EXPECT_EQ(genericFunctionSourceText(path, "f", 0), "def f<T>(a as T):\n    return 1\n");
}

}  // namespace
}  // namespace zolv::compiler
