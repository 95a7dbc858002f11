/*
 * Checks how a compiler error turns its token, kind and frames into text, and how source paths are
 * shortened for display. An exception takes position, near text and source name from its token,
 * and a token without a position can borrow one from the tokenizer it was made with. Kind and
 * error type together decide the type names, while frames are added later and stay out of the
 * text. The last two tests cover the path rules alone, through tables that partly depend on the
 * current directory.
 */
#include "compiler/base/SourcePaths.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;

// A null token selects the short form with neither brackets nor near text, and the accessors fall
// back to empty strings and zeros.
TEST(CompilerException, WithoutTokenHasNoPosition) {
  CompilerException error(nullptr, "No input file provided");
  EXPECT_STREQ(error.what(), "Error: No input file provided");
  EXPECT_FALSE(error.hasPosition());
  EXPECT_EQ(error.displayPath(), "");
  EXPECT_EQ(error.nearText(), "");
  EXPECT_EQ(error.line(), 0);
  EXPECT_EQ(error.column(), 0);
}

TEST(CompilerException, PositionedTextRelativeToCurrentDirectory) {
  // The two numbers are column first, then line, the same order in which the message prints them.
  auto token = makeToken(nullptr, TokenTypes::OPERATOR, "]", 9, 4);
  // This token has no tokenizer to take a name from. The absolute path lies below the current
  // directory, so the message shows it as lib/List.zv.
  token->setSourceName((fs::current_path() / "lib" / "List.zv").string());
  CompilerException error(token, "Expected list terminator", CompilerException::SyntaxErrorKind);
  EXPECT_STREQ(error.what(), "Error in lib/List.zv [column 9, line 4], near ]: Expected list terminator");
  EXPECT_TRUE(error.hasPosition());
  EXPECT_EQ(error.kindTypeName(), "SyntaxError");
  EXPECT_EQ(error.reportedTypeName(), "SyntaxError");
}

// What selects the bracket form is the presence of a token, not of a position. With neither
// tokenizer nor source name the path reads <unknown>.
TEST(CompilerException, TokenWithoutPositionStillUsesBracketForm) {
  auto token = makeToken(nullptr, TokenTypes::IDENTIFIER, "x", 0, 0);
  CompilerException error(token, "m");
  EXPECT_STREQ(error.what(), "Error in <unknown> [column 0, line 0], near x: m");
  EXPECT_FALSE(error.hasPosition());
}

TEST(CompilerException, TokenWithoutPositionBorrowsTheTokenizersLastToken) {
  Tokenizer tokenizer(std::make_shared<const std::string>("a\n\n\n\n\n\n           x\n"), "/src/App.zv");
  while (tokenizer.nextToken()) {
  }
  ASSERT_EQ(tokenizer.lastToken()->line, 7);
  ASSERT_EQ(tokenizer.lastToken()->column, 12);

  // Only the position is borrowed: the near text stays the token's own word, missing, and not the
  // text of the last scanned token.
  auto token = makeToken(&tokenizer, TokenTypes::IDENTIFIER, "missing", 0, 0);
  CompilerException error(token, "Expected expression", CompilerException::SyntaxErrorKind);
  EXPECT_STREQ(error.what(), "Error in /src/App.zv [column 12, line 7], near missing: Expected expression");
  EXPECT_EQ(error.line(), 7);
  EXPECT_EQ(error.column(), 12);
  EXPECT_EQ(error.nearText(), "missing");
  EXPECT_TRUE(error.hasPosition());

  // A last token without a position is not borrowed.
  Tokenizer fresh(std::make_shared<const std::string>(""), "/src/App.zv");
  CompilerException unpositioned(makeToken(&fresh, TokenTypes::IDENTIFIER, "m", 0, 3), "x");
  EXPECT_STREQ(unpositioned.what(), "Error in /src/App.zv [column 0, line 3], near m: x");
}

TEST(CompilerException, FramesKeepOrderAndNeverChangeText) {
  CompilerException error(nullptr, "boom", 2, "ValueException");
  // A std::string copy is needed: comparing two pointers returned by what() would prove nothing
  // about the characters.
  const std::string before = error.what();
  error.addFrame("import a.B", "<DefaultValue>.zv", 1, 2);
  error.addFrame("load class C", "", 0, 0);
  EXPECT_EQ(before, error.what());
  ASSERT_EQ(error.frames().size(), 2u);
  EXPECT_EQ(error.frames()[0].description, "import a.B");
  EXPECT_EQ(error.frames()[0].displayPath, "<DefaultValue>.zv");
  EXPECT_EQ(error.frames()[1].description, "load class C");
  EXPECT_EQ(error.kindTypeName(), "ValueException");
  // Copies must carry the frames along, or an exception passed on by value would lose its trace.
  CompilerException copy = error;
  EXPECT_EQ(copy.frames().size(), 2u);
}

// Kinds 0, 1 and 2 have built-in names. An error type always wins in reportedTypeName, but
// kindTypeName stays TypeError for kind 1 even when the type is ClassNotFoundException. For kind 7
// the error type supplies both names.
TEST(CompilerException, TypeNamesByKind) {
  struct Case {
    int kind;
    const char *errorType;
    const char *uncaught;
    const char *reported;
  } cases[] = {
      {0, "", "SyntaxError", "SyntaxError"},
      {1, "", "TypeError", "TypeError"},
      {2, "", "Exception", "Exception"},
      {1, "ClassNotFoundException", "TypeError", "ClassNotFoundException"},
      {7, "KeyException", "KeyException", "KeyException"},
  };
  for (const auto &c : cases) {
    CompilerException error(nullptr, "m", c.kind, c.errorType);
    EXPECT_EQ(error.kindTypeName(), c.uncaught) << c.kind;
    EXPECT_EQ(error.reportedTypeName(), c.reported) << c.kind;
  }
}

// A closed REPL name loses its directory and number, while <REPL-1.zv without the > is an ordinary
// name. Other paths are normalized by text, so a/../b/./C.zv becomes b/C.zv without those
// directories existing. A path outside the current directory stays absolute instead of starting
// with "..".
TEST(DisplaySourcePath, Rules) {
  const std::string cwd = fs::current_path().string();
  const std::string sibling = (fs::current_path().parent_path() / "other" / "X.zv").string();
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"<REPL>.zv", "<REPL>.zv"},
      {"/some/dir/<REPL-12>.zv", "<REPL>.zv"},
      {"<REPL-1.zv", "<REPL-1.zv"},
      {"<DefaultValue>.zv", "<DefaultValue>.zv"},
      {"a/../b/./C.zv", "b/C.zv"},
      {cwd + "/App.zv", "App.zv"},
      {cwd + "/pkg/../pkg/App.zv", "pkg/App.zv"},
      {cwd, "."},
      {sibling, sibling},
  };
  for (const auto &c : cases) EXPECT_EQ(displaySourcePath(c.input), c.expected) << c.input;
}

TEST(PlainAbsolutePath, OnlyNamesBelowTheRoot) {
  struct Case {
    std::string path;
    bool plain;
  } cases[] = {
      {"/a", true},         {"/a/b.zv", true},    {"/a/.b", true},  {"/a/...", true},   {"/a b/c", true},
      {"", false},          {"/", false},         {"//a", false},   {"a/b", false},     {"/a//b", false},
      {"/a/./b", false},    {"/a/../b", false},   {"/a/b/", false}, {"/a/.", false},    {"/..", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(isPlainAbsolutePath(c.path), c.plain) << c.path;
    // A plain path is its own lexically normal form.
    if (c.plain) EXPECT_EQ(fs::path(c.path).lexically_normal().native(), c.path);
  }
}

} // namespace
} // namespace zolv::compiler
