// The parser object: its file Context, the file entry with its whole-file
// checks, the block scope guard, generated generic sources and the unit
// declarations they import.
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/syntax/GeneratedSourceUnits.h"
#include "compiler/syntax/ParserMessages.h"
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"
#include "tests/unit/compiler/syntax/parser/ParserTestSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

using testing::doubleEvents;
using Events = std::vector<std::string>;

// Installs default parser doubles before each test and removes the in-memory sources afterwards,
// since that registry outlives the fixture. Most tests register a source text under a path and
// then construct a TreeGenerator with that path and an empty tokenizer, so what its Context knows
// comes from the registered text or a parent Context, not from parsing. Tests of generateTree
// instead read the event list kept by the doubles, which shows which whole-file steps ran and in
// what order.
class TreeGeneratorTest : public ::testing::Test {
protected:
  void SetUp() override { testing::setParserDoubles(testing::ParserDoubles{}); }
  void TearDown() override {
    for (const std::string &path : registered_) removeInMemorySource(path);
  }
  void registerSource(const std::string &path, const std::string &text) {
    registerInMemorySourceText(path, text);
    // Remembers the path so that TearDown removes the source even when an assertion ends the test
    // early.
    registered_.push_back(path);
  }

private:
  std::vector<std::string> registered_;
};

bool importsPackage(const Context &context, const std::string &package) {
  NameSet packages;
  context.importedPackages(packages);
  return packages.count(package) != 0;
}

TEST_F(TreeGeneratorTest, FileContextOfTheTwoArgumentForm) {
  auto parser = parserOver("", "main.zv");
  ASSERT_TRUE(std::dynamic_pointer_cast<FileNode>(parser->root));
  const auto &context = parser->root->context;
  ASSERT_TRUE(context);
  EXPECT_FALSE(context->parent());
  EXPECT_TRUE(context->isFileScope());
  EXPECT_FALSE(context->sourcePath().empty());
  EXPECT_TRUE(importsPackage(*context, "zolv"));
  EXPECT_EQ(parser->fileName, "main.zv");
  EXPECT_TRUE(parser->packageName.empty());
  EXPECT_FALSE(parser->currentScope);
  EXPECT_EQ(parser->currentIndent, 0);
  EXPECT_EQ(parser->embeddedExpressionCounter, 0u);
  EXPECT_EQ(parser->temporaryCounter, 0u);
  EXPECT_FALSE(parser->typeResolutionDisabled);
}

TEST_F(TreeGeneratorTest, FileContextChosenFromParentAndDerive) {
  // The name given to the parser leads to this text, and the directive in it marks the file as a
  // generated generic source.
  registerSource("gen/Box__T_Int.zv", "package lib\n# @zolv-generic-base lib.Box\nclass Box__T_Int:\n    pass\n");
  auto parent = std::make_shared<Context>(nullptr);
  parent->setPackageName("app");
  parent->declareTypeName("Widget");
  // An empty level between the parser and the Context that declares Widget; the type must be found
  // through the whole parent chain, not only in the direct parent.
  auto childOfParent = std::make_shared<Context>(parent);

  // Without a parent the derive flag makes no difference: a new root Context is created either
  // way.
  for (bool derive : {false, true}) {
    TreeGenerator orphan("main.zv", tokenizerOver(""), nullptr, derive);
    EXPECT_FALSE(orphan.root->context->parent());
    EXPECT_NE(orphan.root->context, parent);
  }

  // Without derive the parser works directly in the parent Context, so whatever it declares there
  // is seen by the other users of that Context.
  TreeGenerator shared("main.zv", tokenizerOver(""), parent, false);
  EXPECT_EQ(shared.root->context, parent);
  EXPECT_EQ(parent->packageName(), "app");

  // With derive the file gets a child Context, whose own package name starts empty although the
  // parent's is "app".
  TreeGenerator child("main.zv", tokenizerOver(""), parent, true);
  EXPECT_EQ(child.root->context->parent(), parent);
  EXPECT_EQ(child.root->context->packageName(), "");

  // A generated generic source gets a Context with no parent even when derive is set. Known types
  // such as Widget are carried over into it, but the package name is not.
  TreeGenerator generated("gen/Box__T_Int.zv", tokenizerOver(""), childOfParent, true);
  const auto &flattened = generated.root->context;
  EXPECT_FALSE(flattened->parent());
  EXPECT_NE(flattened, parent);
  EXPECT_TRUE(flattened->isKnownType("Widget"));
  EXPECT_EQ(flattened->packageName(), "");
}

TEST_F(TreeGeneratorTest, GeneratedGenericSources) {
  struct Case {
    const char *text;
    bool generated;
  };
  // The directive counts only in the head of the file, after package lines, imports, blank lines
  // and other comments. An ordinary statement such as "x = 1" or a "package" without a name ends
  // the search, and a directive that names no base is not accepted. Indentation and a carriage
  // return do no harm.
  const Case cases[] = {
      {"package a.b\nimport c\n\n  # note\n# @zolv-generic-base Box\n", true},
      {"\t# @zolv-generic-base Box\r\n", true},
      {"x = 1\n# @zolv-generic-base Box\n", false},
      {"# @zolv-generic-base \n", false},
      {"package\n# @zolv-generic-base Box\n", false},
      {"", false},
  };
  int index = 0;
  for (const Case &c : cases) {
    // A separate path for each case keeps the text of an earlier case from answering for a later
    // one.
    const std::string path = "gen/case" + std::to_string(index++) + ".zv";
    registerSource(path, c.text);
    EXPECT_EQ(isGeneratedGenericSource(path), c.generated) << c.text;
  }
  EXPECT_FALSE(isGeneratedGenericSource("no/such/file.zv"));
}

TEST_F(TreeGeneratorTest, GenerateTreeRunsTheWholeFileChecksInOrder) {
  auto parser = parserOver("", "main.zv");
  parser->generateTree();
  EXPECT_TRUE(parser->root->children.empty());
  // Even an empty file goes through all three steps; preloading comes first and the throws check
  // last.
  EXPECT_EQ(doubleEvents(), (Events{"preload main.zv", "inheritance", "throws 0"}));

  parser = parserOver("f(1)\n\n# comment\ng(2) + 3\n", "main.zv");
  parser->generateTree();
  // Blank lines and the comment add no nodes, so only the two statements become children.
  ASSERT_EQ(parser->root->children.size(), 2u);
  EXPECT_EQ(describeTree(parser->root->children[1]), "(+ g(2) 3)");
}

TEST_F(TreeGeneratorTest, GenerateTreeStopsAtTheFirstError) {
  struct Case {
    const char *source;
    bool failPreload;
    bool failInheritance;
    Events events;
  };
  // The events show how far each run got. The unclosed "f(1" fails while parsing, after preloading
  // and before the inheritance check, so only the preload is recorded.
  const Case cases[] = {
      {"x", true, false, {"preload main.zv"}},
      {"f(1\n", false, false, {"preload main.zv"}},
      {"x", false, true, {"preload main.zv", "inheritance"}},
  };
  for (const Case &c : cases) {
    testing::ParserDoubles doubles;
    if (c.failPreload) doubles.preloadFailure = "cannot preload";
    if (c.failInheritance) doubles.inheritanceFailure = "Cyclic inheritance involving A";
    // Installing doubles also starts a new event list, which is why each case can compare the
    // whole list.
    testing::setParserDoubles(doubles);
    auto parser = parserOver(c.source, "main.zv");
    auto outer = std::make_shared<Context>(nullptr);
    // The scope and the indent of 7 are values that generateTree would not set itself, so finding
    // them again after the exception proves they were restored.
    parser->currentScope = outer;
    parser->currentIndent = 7;
    EXPECT_THROW(parser->generateTree(), CompilerException) << c.source;
    EXPECT_EQ(doubleEvents(), c.events) << c.source;
    EXPECT_EQ(parser->currentScope, outer);
    EXPECT_EQ(parser->currentIndent, 7);
  }
  // A root without a Context parses nothing.
  testing::setParserDoubles(testing::ParserDoubles{});
  auto parser = parserOver("x", "main.zv");
  // With no Context the call returns before preloading, so there are no events, no children and no
  // exception.
  parser->root->context.reset();
  parser->generateTree();
  EXPECT_TRUE(doubleEvents().empty());
  EXPECT_TRUE(parser->root->children.empty());
}

TEST_F(TreeGeneratorTest, BlockScopeGuard) {
  auto parser = parserOver("    a + b\n    c\nd\n");
  // The block has its own Context below the file's, and its statements must be built in that one.
  auto block = std::make_shared<BlockNode>("body", std::make_shared<Context>(parser->root->context), nullptr);
  parser->parseBlock(block, 1);
  ASSERT_EQ(block->children.size(), 2u);
  EXPECT_EQ(block->children[0]->context, block->context);
  EXPECT_FALSE(parser->currentScope);
  EXPECT_EQ(parser->currentIndent, 0);
  // The first token of the shallower line ends the block and is left unread.
  EXPECT_EQ(parser->tokenizer->nextToken()->text, "d");

  // A dismissed guard restores nothing.
  {
    // The braces end the guard's life before the check below. It has to be created before the
    // indent changes, because it puts back the earlier value; undismissed, it would reset 3 to 0.
    TreeGenerator::restoreScopeGuard guard(parser.get());
    parser->currentIndent = 3;
    guard.dismiss();
  }
  EXPECT_EQ(parser->currentIndent, 3);
}

TEST_F(TreeGeneratorTest, GeneratedSourceImportsTheDeclarationsOfItsUnits) {
  // The class named like its file is known by its plain name, while the others get the file's name
  // as a prefix, as in "Caller$Helper". The private class is imported as well.
  registerSource("units/Caller.zv",
                 "package app\nimport zolv.collections\npublic class Caller:\n    pass\nclass Helper:\n    pass\n"
                 "private class Secret:\n    pass\n");
  registerSource("units/Box.zv", "package lib\nclass Box<T>:\n    pass\nclass BoxHelper:\n    pass\n");
  // The header directives name two units: the one that uses the generic and the one that defines
  // it. Declarations are taken from both.
  registerSource("gen/Box__T_Int.zv",
                 "package lib\n# @zolv-generic-version 1\n  # @zolv-generic-base lib.sub.Box\n"
                 "# @zolv-generic-caller-source-unit units/Caller.zv\n# @zolv-generic-source-unit units/Box.zv\n"
                 "class Box__T_Int:\n    pass\n");

  // The constructor alone performs the import; the tokenizer is empty, so nothing here is declared
  // by parsing.
  TreeGenerator parser("gen/Box__T_Int.zv", tokenizerOver(""));
  const Context &context = *parser.root->context;
  for (const char *declared : {"Caller", "Caller$Helper", "Caller$Secret", "Box$BoxHelper"}) {
    EXPECT_TRUE(context.isKnownType(declared)) << declared;
  }
  // The generic base is not imported into its own instance.
  EXPECT_FALSE(context.isKnownType("Box"));
  bool found = false;
  EXPECT_EQ(context.registeredPackageOfType("Caller$Helper", found), "app");
  EXPECT_TRUE(found);
  EXPECT_EQ(context.registeredPackageOfType("Box$BoxHelper", found), "lib");
  // Imports written in the calling unit are taken over too, so its package imports also hold in
  // the generated file.
  EXPECT_TRUE(importsPackage(context, "zolv.collections"));

  // An ordinary source imports nothing.
  TreeGenerator ordinary("units/Caller.zv", tokenizerOver(""));
  EXPECT_FALSE(ordinary.root->context->isKnownType("Caller$Helper"));
}

TEST_F(TreeGeneratorTest, UnitDeclarations) {
  // The package line stands between the two classes on purpose: a package applies only to
  // declarations after it. Early becomes known without a registered package, while Late is
  // registered under "late".
  registerSource("units/Late.zv", "class Early:\n    pass\npackage late\nclass Late:\n    pass\n");
  Context context(nullptr);
  registerUnitDeclarations(context, "", "gen/File.zv", "units/Late.zv");
  // Starts as true so that the lookup has to write false itself.
  bool found = true;
  context.registeredPackageOfType("Late$Early", found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(context.isKnownType("Late$Early"));
  EXPECT_EQ(context.registeredPackageOfType("Late", found), "late");
  EXPECT_TRUE(found);

  Context untouched(nullptr);
  // The revision changes when the Context is modified, so an equal value afterwards shows that a
  // missing unit, an empty unit path and a null Context are all ignored.
  const std::uint64_t revision = untouched.revision();
  registerUnitDeclarations(untouched, "", "gen/File.zv", "units/Missing.zv");
  registerUnitDeclarations(untouched, "", "gen/File.zv", "");
  readGenericHeaderDirectives("units/Missing.zv", &untouched);
  readGenericHeaderDirectives("units/Late.zv", nullptr);
  EXPECT_EQ(untouched.revision(), revision);
}

TEST_F(TreeGeneratorTest, TypeDeclarationHeaderLines) {
  struct Case {
    const char *line;
    bool accepted;
    const char *kind;
    const char *name;
    const char *extendsText;
  };
  // A class or interface line needs its closing ":", but an annotation is accepted without one.
  // Type parameters are left out of the name, so "A<T>" gives "A", yet they stay in the extends
  // text as "B<T>". "static", a parenthesised base and an unclosed "<" are refused.
  const Case cases[] = {
      {"public final class A<T> extends B<T> implements C, D:", true, "class", "A", "B<T>"},
      {"  interface I:  ", true, "interface", "I", ""},
      {"annotation Test(timeout as Int)", true, "annotation", "Test", ""},
      {"class A", false, "", "", ""},
      {"static class A:", false, "", "", ""},
      {"class A(B):", false, "", "", ""},
      {"class A<T:", false, "", "", ""},
      {"def f():", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Case &c : cases) {
    TypeDeclarationHeader header;
    EXPECT_EQ(parseTypeDeclarationHeaderLine(c.line, header), c.accepted) << c.line;
    // Only the return value is checked for a refused line; the header fields are not.
    if (!c.accepted) continue;
    EXPECT_EQ(header.kind, c.kind) << c.line;
    EXPECT_EQ(header.name, c.name) << c.line;
    EXPECT_EQ(header.extendsText, c.extendsText) << c.line;
  }
  TypeDeclarationHeader header;
  // The implements text runs up to the colon, so an "extends" written after it is not split off:
  // "B extends C" stays whole and the extends text is empty.
  ASSERT_TRUE(parseTypeDeclarationHeaderLine("private abstract class A implements B extends C:", header));
  EXPECT_EQ(header.visibility, DeclaredVisibility::Private);
  EXPECT_TRUE(header.hasExplicitVisibility);
  EXPECT_TRUE(header.isAbstract);
  EXPECT_EQ(header.implementsText, "B extends C");
  EXPECT_TRUE(header.extendsText.empty());
}

} // namespace
} // namespace zolv::compiler::test
