/*
 * Checks how compiler faults and document text become editor positions, and how the analysis
 * service keeps its source roots. The first tests are tables that feed plain functions: byte
 * counts to UTF-16 units, then a line, column and near text to a range, then a whole compiler
 * record to a diagnostic, which builds on the range. The package test covers the declaration that
 * the root tests at the end rely on. Those run the service against an in-memory settings object
 * installed for the length of a test, over a small folder tree that must exist because a root is
 * added only when it is a directory.
 */
#include "lsp/AnalysisService.h"

#include "compiler/base/Seam.h"
#include "compiler/base/Settings.h"
#include "compiler/jit/ToolCompile.h"
#include "compiler/syntax/Tokenizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace zolv::lsp {
namespace {

namespace fs = std::filesystem;

TEST(LspAnalysis, Utf16LengthOfPrefix) {
  // The count is in bytes and the answer in UTF-16 units, the unit in which the ranges below count
  // characters.
  struct Case {
    std::string bytes;
    std::size_t count;
    std::uint32_t units;
  };
  // A count past the end is cut to the size: "abc" with 9 gives 3. A sequence cut by the prefix
  // differs from one broken inside it: the first two bytes of a three-byte character give 2 units
  // when the prefix ends there, but the same two bytes followed by "x" are one replacement
  // character, so with the "x" the sum is again 2.
  const std::vector<Case> cases = {
      {"abc", 2, 2},
      {"abc", 9, 3},
      {"", 3, 0},
      {"\xc3\xbc = x", 3, 2},        // the two bytes of one character, then a blank
      {"\xf0\x9f\x98\x80x", 5, 3},   // above U+FFFF: two units
      {"\xf0\x9f\x98\x80x", 2, 2},   // a sequence cut off: a unit a byte
      {"\xe2\x82\xac", 3, 1},
      {"\xe2\x82\xac", 2, 2},
      {"\x80\xff", 2, 2},            // continuation and invalid lead bytes: one each
      // Ill-formed parts as a client decodes them, each one U+FFFD: an
      // overlong form is four, a broken lead takes not the byte after it.
      {"\xf0\x80\x80\x80", 4, 4},
      {"\xed\xa0\x80", 3, 3},
      {"\xe2\x82x", 3, 2},
      {"\xc3x\xc3\xbc", 4, 3},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(utf16LengthOfPrefix(c.bytes.data(), c.bytes.size(), c.count), c.units) << c.bytes << " " << c.count;
  }
}

// Line and column come in counted from 1, the column in bytes; the range goes out counted from 0,
// in UTF-16 units, with the end exclusive. For "=" at byte column 4 after a two-byte character and
// a blank, three bytes come before it, which are two units, so the range is 2 to 3.
TEST(LspAnalysis, DiagnosticRanges) {
  struct Case {
    std::string name;
    std::string text;
    std::int32_t line;
    std::int32_t column;
    std::string nearText;
    std::int32_t startLine, startCharacter, endLine, endCharacter;
  };
  const std::vector<Case> cases = {
      {"the word on line 3", "x = 1\ny = 2\n    foo\n", 3, 5, "foo", 2, 4, 2, 7},
      {"after a two-byte character", "\xc3\xbc = x\n", 1, 4, "=", 0, 2, 0, 3},
      {"after an astral character", "\xf0\x9f\x98\x80 = x\n", 1, 6, "=", 0, 3, 0, 4},
      {"a near text over two lines", "abcdef\n", 1, 2, "bc\nde", 0, 1, 0, 3},
      {"an empty near text", "abcdef\n", 1, 2, "", 0, 1, 0, 2},
      {"a near text that starts with a line break", "abcdef\n", 1, 2, "\nx", 0, 1, 0, 2},
      {"the last line without a line feed", "a\nbcd", 2, 2, "cd", 1, 1, 1, 3},
      {"the line after a final line feed", "a\n", 2, 1, "x", 1, 0, 1, 1},
      {"the line after that", "a\n", 3, 1, "x", 0, 0, 0, 1},
      {"a line beyond the text", "a\nb\n", 9, 1, "x", 0, 0, 0, 1},
      {"no position", "a\nb\n", 0, 0, "", 0, 0, 0, 1},
      {"a column past the line", "abc\n", 1, 9, "x", 0, 3, 0, 4},
      {"a carriage return is not counted", "ab\r\nc", 1, 3, "xy", 0, 2, 0, 3},
      {"a token running into the carriage return stops before it", "ab\r\nc", 1, 2, "bxyz", 0, 1, 0, 2},
      // Ends between characters, whatever the near text's bytes.
      {"the lead byte of an astral character", "\xf0\x9f\x98\x80 = 3\n", 1, 1, "\xf0", 0, 0, 0, 2},
      {"the whole astral character", "\xf0\x9f\x98\x80 = 3\n", 1, 1, "\xf0\x9f\x98\x80", 0, 0, 0, 2},
      {"two bytes of a three-byte character", "a\xe2\x82\xac" "b\n", 1, 2, "\xe2\x82", 0, 1, 0, 2},
      {"a column inside a character", "a\xc3\xbc = x\n", 1, 3, "\xbc", 0, 1, 0, 2},
      {"a cut-off character at the line's end", "a\xf0\x9f\n", 1, 2, "\xf0", 0, 1, 0, 3},
  };
  // The case name is printed on failure because several rows share the same text and differ in one
  // number.
  for (const Case &c : cases) {
    DocumentDiagnostic diagnostic;
    placeDiagnosticRange(diagnostic, c.text, c.line, c.column, c.nearText);
    EXPECT_EQ(std::vector<std::int32_t>({diagnostic.startLine, diagnostic.startCharacter, diagnostic.endLine,
                                         diagnostic.endCharacter}),
              std::vector<std::int32_t>({c.startLine, c.startCharacter, c.endLine, c.endCharacter}))
        << c.name;
  }
}

// A record belongs to the open document when its path is empty or names the same file once "."
// parts are resolved. For another file the line and column mean nothing in this text, so they move
// into the message and the range becomes the first character.
TEST(LspAnalysis, FaultsOfAnotherFileStayAtTheStart) {
  const std::string path = "/srv/app/my-app.zv";
  const std::string text = "x = 1\ny = 2\nz = 3\n";
  compiler::CompilerDiagnostic record;
  record.errorType = "TypeError";
  record.message = "Unknown identifier 'qq'";
  record.line = 3;
  record.column = 5;
  record.nearText = "qq";
  struct Case {
    std::string recordPath;
    std::string message;
    std::int32_t startLine, startCharacter, endCharacter;
  };
  const std::vector<Case> cases = {
      {"", "Unknown identifier 'qq'", 2, 4, 5},
      {path, "Unknown identifier 'qq'", 2, 4, 5},
      {"/srv/app/./my-app.zv", "Unknown identifier 'qq'", 2, 4, 5},
      {"lib/Helper.zv", "lib/Helper.zv:3:5: Unknown identifier 'qq'", 0, 0, 1},
      {"/srv/app/other/my-app.zv", "/srv/app/other/my-app.zv:3:5: Unknown identifier 'qq'", 0, 0, 1},
  };
  for (const Case &c : cases) {
    record.path = c.recordPath;
    const DocumentDiagnostic diagnostic = diagnosticFromRecord(record, path, text);
    EXPECT_EQ(diagnostic.message, c.message) << c.recordPath;
    EXPECT_EQ(diagnostic.code, "TypeError");
    EXPECT_TRUE(diagnostic.isError);
    // The table has no end line; the start line stands in for it, since these ranges stay on one
    // line.
    EXPECT_EQ(std::vector<std::int32_t>({diagnostic.startLine, diagnostic.startCharacter, diagnostic.endLine,
                                         diagnostic.endCharacter}),
              std::vector<std::int32_t>({c.startLine, c.startCharacter, c.startLine, c.endCharacter}))
        << c.recordPath;
  }
}

// The declaration has to be the first statement; blank lines and comments may come before it, an
// import may not. A malformed name gives an empty package, not the part that could be read, and
// text that cannot be tokenized gives an empty package too instead of an exception.
TEST(LspAnalysis, PackageDeclarations) {
  struct Case {
    std::string text;
    std::string package;
  };
  const std::vector<Case> cases = {
      {"package a.b\nclass A:\n    pass\n", "a.b"},
      {"# a comment\n\n   \n# another\npackage a.b\n", "a.b"},
      {"package single", "single"},
      {"import zolv.io\npackage a\n", ""},
      {"package a..b\n", ""},
      {"package a.\n", ""},
      {"package 3\n", ""},
      {"package\n", ""},
      {"", ""},
      {"x = \"unterminated\n", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(declaredPackageOf("/p/x.zv", c.text), c.package) << c.text;
}

// Settings whose class path is a list in memory.
class ClassPathSettings final : public compiler::Settings {
public:
  std::vector<std::string> roots;
  // Counts the roots really added, so a test can tell a refused call from one that grew the list.
  int additions = 0;

  std::vector<std::string> classPathRoots() const override { return roots; }
  // The list only grows in these tests, so its size changes whenever a root is added and can serve
  // as the version.
  std::uint64_t classPathVersion() const override { return roots.size(); }
  std::string standardLibraryRoot() override { return {}; }
  bool isStandardLibrarySource(const std::string &) override { return false; }
  const std::string &versionCacheRoot() override { return empty_; }
  const std::string &applicationCacheDirectory() override { return empty_; }
  const std::string &genericsCacheDirectory() override { return empty_; }
  const std::string &standardLibraryCacheDirectory() override { return empty_; }
  std::string copyStandardLibraryCacheDirectory() override { return {}; }
  std::string objectPathForSource(const std::string &) override { return {}; }
  void createCacheDirectory(const fs::path &) override {}
  void checkCacheDirectoryIsPrivate(const fs::path &) override {}
  void checkCacheFileIsPrivate(const fs::path &) override {}
  // Refuses an empty text, a path that is not a directory and a root already known. The comparison
  // uses the canonical form, so "sibling/../src" and "src" have one key and the second call
  // returns false.
  bool addClassPathRoot(const std::string &root) override {
    std::error_code error;
    if (root.empty() || !fs::is_directory(root, error)) return false;
    const std::string key = fs::weakly_canonical(root, error).string();
    for (const std::string &known : roots) {
      if (known == key) return false;
    }
    roots.push_back(key);
    ++additions;
    return true;
  }

private:
  // The overrides that return a reference need a string that outlives the call; a temporary would
  // leave the reference dangling.
  std::string empty_;
};

class LspWorkspaceRoots : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("zolv-lsp-roots-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "src" / "a" / "b");
    fs::create_directories(dir_ / "src" / "x");
    fs::create_directories(dir_ / "sibling");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Generic text has forward slashes on every platform, so the expected lists can be compared as
  // plain strings.
  std::vector<std::string> rootTexts(const AnalysisService &service) {
    std::vector<std::string> texts;
    for (const fs::path &root : service.workspaceRoots) texts.push_back(root.generic_string());
    return texts;
  }

  fs::path dir_;
  ClassPathSettings settings_;
  // Must stay declared after settings_, whose address it takes: members are destroyed in reverse
  // order, so the settings outlive the installation.
  compiler::ScopedSeamInstall<compiler::Settings> install_{compiler::settingsSeam(), &settings_};
};

// The texts are kept exactly as given, the empty one included, while the roots made from them drop
// the empty one and the duplicate.
TEST_F(LspWorkspaceRoots, TwoSpellingsOfOneFolderAreOneRoot) {
  const std::unique_ptr<AnalysisService> service = createAnalysisService();
  EXPECT_TRUE(service->packagesStale);
  const std::string direct = (dir_ / "src").string();
  const std::string detour = (dir_ / "sibling" / ".." / "src").string();
  service->setWorkspaceRoots({direct, detour, ""});
  EXPECT_EQ(service->workspaceRootTexts, (std::vector<std::string>{direct, detour, ""}));
  EXPECT_EQ(rootTexts(*service), (std::vector<std::string>{(dir_ / "src").generic_string()}));
  EXPECT_EQ(settings_.roots.size(), 1U);
  // The same list again: the same roots, and the class path does not grow.
  service->packagesStale = false;
  // The flag was cleared by hand just before, so finding it true again shows that this call set
  // it, even though the roots did not change.
  service->setWorkspaceRoots({direct, detour, ""});
  EXPECT_EQ(rootTexts(*service), (std::vector<std::string>{(dir_ / "src").generic_string()}));
  EXPECT_TRUE(service->packagesStale);
  EXPECT_EQ(settings_.additions, 1);
  // An empty list empties the roots and leaves the class path alone.
  service->setWorkspaceRoots({});
  EXPECT_TRUE(service->workspaceRoots.empty());
  EXPECT_EQ(settings_.additions, 1);
}

// The root is the document's folder with one folder taken off for each part of its package:
// src/a/b with package a.b gives src. No file is written, as the text is passed in with the path.
TEST_F(LspWorkspaceRoots, DocumentsAddTheRootOfTheirPackage) {
  const std::unique_ptr<AnalysisService> service = createAnalysisService();
  service->updateDocumentRoots((dir_ / "src" / "a" / "b" / "C.zv").string(), "# C\npackage a.b\nclass C:\n    pass\n");
  EXPECT_EQ(rootTexts(*service), (std::vector<std::string>{(dir_ / "src").generic_string()}));
  // A document whose folders do not match its package adds nothing.
  service->updateDocumentRoots((dir_ / "src" / "x" / "D.zv").string(), "package a.b\n");
  service->updateDocumentRoots((dir_ / "sibling" / "E.zv").string(), "class E:\n    pass\n");
  EXPECT_EQ(rootTexts(*service), (std::vector<std::string>{(dir_ / "src").generic_string()}));
  EXPECT_EQ(settings_.additions, 1);
}

} // namespace
} // namespace zolv::lsp
