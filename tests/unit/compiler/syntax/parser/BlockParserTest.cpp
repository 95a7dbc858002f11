// The block parser: indentation, block ends, package and import placement,
// break and continue, and the statements that begin with a name.
#include "tests/unit/compiler/syntax/parser/StatementTestSupport.h"

#include "compiler/syntax/LexerMessages.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/StatementMessages.h"
#include "tests/support/CpuGrowth.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

using M = StatementMessages;
using P = ParserMessages;

class BlockParserTest : public ::testing::Test {
protected:
  void SetUp() override { useBuiltinTypes(); }
};

TEST_F(BlockParserTest, IndentationAndPlacementErrors) {
  expectFileErrors({
      {"  x = 1\n", P::indentationNotLegal, "x@1:3"},
      {"def f():\n      x = 1\n", P::indentationNotMultiple, "x@2:7"},
      {"x = 1\n    y = 2\n", P::indentationNotLegal, "y@2:5"},
      {"def f():\n    x = 1\n        y = 2\n", P::indentationNoBlock, "y@3:9"},
      {"while true:\n    pass\nx = 1\n", M::unreachableStatement, "x@3:1"},
      {"def f():\n    while true:\n        if a:\n            pass\n    return 1\n", M::unreachableStatement,
       "return@5:5"},
      {"x = 1\npackage a.b\n", M::packageFirst, "package@2:1"},
      {"package\n", M::packageNameRequired, "@1:7"},
      {"package a.\n", LexerMessages::nameAfterDot, ".@1:10"},
      {"package a.b 5\n", M::packageNameInvalid, "5@1:13"},
      {"def f():\n    package a\n", P::syntaxError, "package@2:5"},
      {"import a.5\n", M::invalidImportPath, "a.5@1:8"},
      {"import a.*\n", LexerMessages::nameAfterDot, ".@1:9"},
      {"x = 1\nimport a\n", M::importsFirst, "import@2:1"},
      {"def f():\n    import a\n", M::importsFirst, "import@2:5"},
  });
}

// A loop left by a break in any clause of an if chain ends; the chain is
// searched to its last clause.
TEST_F(BlockParserTest, BreaksInAnyClauseOfAnIfChainEndTheLoop) {
  const char *sources[] = {
      "while true:\n    if a:\n        pass\n    elif b:\n        pass\n    elif c:\n        break\nx = 1\n",
      "while true:\n    if a:\n        pass\n    elif b:\n        pass\n    else:\n        break\nx = 1\n",
  };
  for (const char *source : sources) {
    const auto error = fileError(source);
    EXPECT_FALSE(error.has_value()) << source << ": " << (error ? error->message : "");
  }
  // A break that belongs to an inner loop does not end the outer one.
  expectFileErrors({{"while true:\n    if a:\n        pass\n    elif b:\n        while c:\n            break\nx = 1\n",
                 M::unreachableStatement, "x@7:1"}});
}

TEST_F(BlockParserTest, StatementErrors) {
  expectFileErrors({
      {"while a:\n    break b\n", M::breakTakesNoArguments, "b@2:11"},
      {"while a:\n    continue 2\n", M::continueTakesNoArguments, "2@2:14"},
      {"raise(Exception())\n", M::raiseCall, "raise@1:1"},
      {"del(x)\n", M::delCall, "del@1:1"},
      {"exec(\"x\")\n", M::execCall, "exec@1:1"},
      {"class A:\n    f():\n        self.x = 1\n", M::misusedSelf, "self.x@3:9"},
      {"x: Int = 1\n", M::typedWithColon, ":@1:2"},
      {"x += 1\n", M::compoundNeedsVariable, "x@1:1"},
      {"elif x:\n", P::syntaxError, "elif@1:1"},
  });
}

TEST_F(BlockParserTest, StatementsThatParse) {
  struct Case {
    const char *source;
    const char *dump;
  };
  const Case cases[] = {
      // A comment after break, continue or a declaration ends the line.
      {"while a:\n    break  # done\n", "while a\n    break\n"},
      {"while a:\n    continue # next\n", "while a\n    continue\n"},
      {"x as Int  # note\n", "var x as Int\n"},
      {"while a:\n    break", "while a\n    break\n"},
      // self outside any class is an ordinary name; soft keywords are names.
      {"self.x = 1\n", "self.x = 1\n"},
      {"value = get(1)\n", "var value as auto = get(1)\n"},
      // raise followed by a name is an expression.
      {"raise + 1\n", "(+ raise 1)\n"},
      {"pass\n", "pass\n"},
      {"s:{1, 2}.size()\n", "(. __zolv_sync_set_literal__(1, 2) size())\n"},
      // An indented block returns several levels.
      {"def f():\n    while a:\n        if b:\n            c()\nd()\n",
       "def f() -> Void\n    while a\n        if b\n            c()\nd()\n"},
      {"while true:\n    if a:\n        break\nx = 1\n", "while true\n    if a\n        break\nvar x as auto = 1\n"},
  };
  for (const Case &c : cases) {
    auto parser = parserOver(c.source);
    const auto error = parseFile(*parser);
    EXPECT_FALSE(error.has_value()) << c.source << ": " << (error ? error->message + " " + error->where() : "");
    EXPECT_EQ(describeStatements(parser->root), c.dump) << c.source;
  }
}

TEST_F(BlockParserTest, PackageIsStoredInTheGeneratorAndRootContext) {
  auto parser = parserOver("package demo.shapes\nclass Circle:\n    pass\n", "src/demo/shapes/Circle.zv");
  ASSERT_FALSE(parseFile(*parser).has_value());
  EXPECT_EQ(parser->packageName, "demo.shapes");
  EXPECT_EQ(parser->root->context->packageName(), "demo.shapes");
  const auto type = std::dynamic_pointer_cast<ClassNode>(parser->root->children.front());
  ASSERT_TRUE(type);
  EXPECT_EQ(type->package, "demo.shapes");
}

// The file must lie in the package's directory; a rejected package is not stored.
TEST_F(BlockParserTest, PackageMustMatchTheSourceDirectory) {
  struct Case {
    const char *source;
    const char *file;
    std::string message;  // empty: accepted
    const char *where;
  };
  const Case cases[] = {
      {"package a.b\nx = 1\n", "a/b/test.zv", "", ""},
      {"package a.b\nx = 1\n", "/src/a/b/test.zv", "", ""},
      {"package a.b\n", "b/test.zv",
       "Package 'a.b' does not match source directory for 'b/test.zv'; expected a directory ending with 'a/b'",
       "a.b@1:9"},
      {"package a\n", "test.zv",
       "Package 'a' does not match source directory for 'test.zv'; expected a directory ending with 'a'", "a@1:9"},
      {"package a\npackage b\n", "a/test.zv", M::packageOnlyOnce, "package@2:1"},
  };
  for (const Case &c : cases) {
    auto parser = parserOver(c.source, c.file);
    expectSyntaxOutcome(parseFile(*parser), c.message, c.where, c.file);
    if (!c.message.empty() && c.message != M::packageOnlyOnce) {
      EXPECT_EQ(parser->packageName, "") << c.file;
    }
  }
}

// A package of thousands of parts, in a directory of as many: the check
// against the directory costs time in proportion to the name, both when the
// file matches and when its outermost directory does not.
TEST_F(BlockParserTest, LongPackageNamesCostLinearTime) {
  for (const bool matches : {true, false}) {
    SCOPED_TRACE(matches ? "matching directory" : "directory differing at its top");
    const auto parsePackage = [&](int scale) {
      const int parts = 2000 * scale;
      std::string package = "a";
      std::string directory = matches ? "a" : "b";
      for (int i = 1; i < parts; ++i) {
        package += ".a";
        directory += "/a";
      }
      auto parser = parserOver("package " + package + "\n", directory + "/F.zv");
      const auto error = parseFile(*parser);
      ASSERT_EQ(error.has_value(), !matches);
      ASSERT_EQ(parser->packageName.size(), matches ? package.size() : 0u);
    };
    EXPECT_LT(zolv::testing::cpuGrowthFromOneToFour(parsePackage), zolv::testing::linearGrowthBound);
  }
}

TEST_F(BlockParserTest, ScopeAndLevelAreRestoredAfterAnError) {
  auto parser = parserOver("def f():\n    if a:\n        x = \n");
  auto outer = std::make_shared<Context>(nullptr);
  parser->currentScope = outer;
  parser->currentIndent = 5;
  EXPECT_TRUE(parseFile(*parser).has_value());
  EXPECT_EQ(parser->currentScope, outer);
  EXPECT_EQ(parser->currentIndent, 5);
}

TEST_F(BlockParserTest, BodiesGetTheirOwnScopes) {
  auto parser = parserOver("if a:\n    x = 1\nelse:\n    x = 2\ny = 3\n");
  ASSERT_FALSE(parseFile(*parser).has_value());
  const Context &file = *parser->root->context;
  EXPECT_FALSE(file.isDeclaredInThisScope("x"));
  EXPECT_TRUE(file.isDeclaredInThisScope("y"));
  const auto branch = std::dynamic_pointer_cast<IfNode>(parser->root->children.front());
  ASSERT_TRUE(branch && branch->elseBranch);
  EXPECT_TRUE(branch->children.front()->context->isDeclaredInThisScope("x"));
  EXPECT_TRUE(branch->elseBranch->context->isDeclaredInThisScope("x"));
  EXPECT_NE(branch->children.front()->context, branch->elseBranch->context);
}

} // namespace
} // namespace zolv::compiler::test
