// Loading files into a Context: declaration-only reading (nested classes,
// member lines, implicit members), when the parser is needed, the header
// scan, shared library parses, frames of failed dependencies and the
// requester's package and imports.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/sources/FileLoading.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/base/Settings.h"
#include "compiler/sources/DeclarationHeaders.h"
#include "compiler/sources/SourceParsing.h"
#include "compiler/base/CompilerException.h"
#include "tests/support/ContextDeclarationDump.h"
#include "tests/unit/compiler/sources/classloader/ClassLoaderTestSupport.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::LoaderFixtureTree;

// Each call builds a new root, so declarations from an earlier call cannot appear in the dump.
// Exceptions of the load pass through to the caller, which the tests with EXPECT_THROW and try
// blocks depend on.
std::string loadAndDump(const fs::path &file) {
  auto root = std::make_shared<Context>(nullptr);
  parseFileIntoContext(file, root);
  return dumpContextDeclarations(*root);
}

// This is a plain substring search, so an expected line may be just the start of a dumped one.
// Where nothing may follow, the caller ends the text with a newline.
bool contains(const std::string &text, const std::string &line) { return text.find(line) != std::string::npos; }

// Each nested class is followed by a member of the class around it: afterDeep at eight spaces has
// to close Deep, and afterInner at four has to close Inner. The cases with present set to false
// check that neither member stays in the class that was just closed.
TEST(DeclarationReadingFaultsTest, NestedClassesCloseByIndentation) {
  LoaderFixtureTree tree;
  tree.write("src/app/Nest.zv",
             "package app\n"
             "\n"
             "public class Nest:\n"
             "    first as Int\n"
             "\n"
             "    class Inner:\n"
             "        innerField as Int\n"
             "\n"
             "        Inner(x as Int):\n"
             "            pass\n"
             "\n"
             "        class Deep:\n"
             "            deepField as Int\n"
             "# a comment at column 0 does not end Deep\n"
             "            deepLater as Int\n"
             "\n"
             "        afterDeep() as Int:\n"
             "            return 1\n"
             "\n"
             "    afterInner as Int\n"
             "\n"
             "    Nest():\n"
             "        pass\n"
             "\n"
             "    last() as Int:\n"
             "        return 2\n");
  tree.configure({"src"});
  const std::string dump = loadAndDump(tree / "src/app/Nest.zv");
  struct Case {
    const char *type;
    const char *line;
    bool present;
  } cases[] = {
      {"Nest", "field first as Int", true},
      {"Nest", "field afterInner as Int", true},
      {"Nest", "method last() -> Int", true},
      {"Nest", "constructor () #1", true},
      {"Nest.Inner", "field innerField as Int", true},
      {"Nest.Inner", "constructor (x as Int) #1", true},
      {"Nest.Inner", "method afterDeep() -> Int", true},
      {"Nest.Inner.Deep", "field deepField as Int", true},
      {"Nest.Inner.Deep", "field deepLater as Int", true},
      {"Nest.Inner.Deep", "constructor () #1", true},
      {"Nest.Inner.Deep", "method afterDeep", false},
      {"Nest.Inner", "field afterInner", false},
  };
  for (const Case &c : cases) {
    // The newline ends the type name, so the search for Nest does not stop at Nest.Inner. Without
    // it a member of a nested class could be credited to the outer one.
    const std::size_t begin = dump.find(std::string("type ") + c.type + "\n");
    ASSERT_NE(begin, std::string::npos) << c.type << "\n" << dump;
    const std::size_t end = dump.find("\ntype ", begin + 1);
    // A block reaches up to the next type heading. For the last type there is none, and npos as
    // the length makes substr take the rest of the dump.
    const std::string block = dump.substr(begin, end == std::string::npos ? end : end - begin);
    EXPECT_EQ(contains(block, c.line), c.present) << c.type << ": " << c.line << "\n" << block;
  }
}

// The source mixes names that begin with the letters of other words, such as forAll and ifPresent,
// with the text "for all" inside a default value, a lambda as default and an annotation spread
// over several lines. Each has to be told apart from a real member by the form of its line.
TEST(DeclarationReadingFaultsTest, MemberLinesAreReadByTheirShape) {
  LoaderFixtureTree tree;
  tree.write("src/app/Shapes.zv",
             "package app\n"
             "\n"
             "public class Shapes:\n"
             "    toLambda() as Int:\n"
             "        return 1\n"
             "    forAll(check as Int) as Bool:\n"
             "        return true\n"
             "    ifPresent() as Int:\n"
             "        return 0\n"
             "    describe(text as String = \"for all\") as String:\n"
             "        return text\n"
             "    convert(f = lambda(x): x) as Int:\n"
             "        return 0\n"
             "    mapper = lambda(x): x\n"
             "    handler as Int = compute(3)\n"
             "    @Check(\n"
             "        hidden(a as Int) as Int,\n"
             "        other = 1)\n"
             "    shown() as Int:\n"
             "        return 0\n"
             "    Shapes(n as Int) as Shapes:\n"
             "        return this\n"
             "    const LIMIT as Int = 10\n"
             "    property count as Int\n"
             "    property size as Int:\n"
             "        get:\n"
             "            return 1\n"
             "    event changed as Int\n");
  tree.configure({"src"});
  auto root = std::make_shared<Context>(nullptr);
  parseFileIntoContext(tree / "src/app/Shapes.zv", root);
  const std::string dump = dumpContextDeclarations(*root);
  // mapper has no type clause and is expected to leave no trace, while handler has one and becomes
  // a field without its initializer call showing up. The call-like line hidden(...) is an
  // annotation argument, not a method. A property without accessors brings a private field, here
  // _count; size has its own getter, so it is merely readable and has no _size.
  struct Case {
    const char *line;
    bool present;
  } cases[] = {
      {"method toLambda() -> Int", true},
      {"method forAll(check as Int) -> Bool", true},
      {"method ifPresent() -> Int", true},
      {"method describe(text as String = \"for all\") -> String", true},
      {"method convert(", true},
      {"mapper", false},
      {"compute", false},
      {"field handler as Int", true},
      {"hidden", false},
      {"method shown() -> Int", true},
      // Named like the class but with a result clause: a method, and the class
      // keeps its implicit constructor.
      {"method Shapes(n as Int) -> app.Shapes", true},
      {"constructor () #1", true},
      {"field LIMIT as Int static stored readable writable readonly const", true},
      {"property count as Int property stored readable writable\n", true},
      {"field _count as Int stored readable writable private", true},
      {"property size as Int property readable\n", true},
      {"field _size", false},
      {"property changed as zolv.events.EventDispatcher<Int> property stored readable readonly", true},
  };
  for (const Case &c : cases) EXPECT_EQ(contains(dump, c.line), c.present) << c.line << "\n" << dump;
  // The constant's literal: its kind, text, line and column.
  const auto &initializers = ContextTestAccess::fieldInitializers(*root);
  // The initializer is stored under the short class name and the field name, without the package
  // app.
  const auto limit = initializers.find("Shapes.LIMIT");
  ASSERT_NE(limit, initializers.end());
  // Both pointers are checked with ASSERT because the lines below dereference them.
  ASSERT_TRUE(limit->second && limit->second->token);
  EXPECT_EQ(limit->second->token->type, TokenTypes::INT_VALUE);
  EXPECT_EQ(limit->second->token->text, "10");
  // Lines and columns count from one. The const line is the 23rd of the source above, and four
  // spaces plus "const LIMIT as Int = " take up 25 characters, which puts the literal 10 at column
  // 26.
  EXPECT_EQ(limit->second->token->line, 23);
  EXPECT_EQ(limit->second->token->column, 26);
}

// Constants without a value lead to an Int field, string constants to a String field. Own already
// declares value itself, and there no second field may be added.
TEST(DeclarationReadingFaultsTest, EnumsGetAValueFieldOfTheirConstantsType) {
  LoaderFixtureTree tree;
  tree.write("src/app/Level.zv", "package app\npublic enum Level:\n    LOW\n    HIGH\n");
  tree.write("src/app/Code.zv", "package app\npublic enum Code:\n    OK = \"ok\"\n    BAD = \"bad\"\n");
  tree.write("src/app/Own.zv", "package app\npublic enum Own:\n    ONE = 1\n    value as Int\n");
  tree.configure({"src"});
  EXPECT_TRUE(contains(loadAndDump(tree / "src/app/Level.zv"), "field value as Int stored"));
  EXPECT_TRUE(contains(loadAndDump(tree / "src/app/Code.zv"), "field value as String stored"));
  const std::string own = loadAndDump(tree / "src/app/Own.zv");
  // The first and the last match share a position when there is no second one. A generated field
  // beside the declared one would move rfind further back and fail the check.
  EXPECT_EQ(own.find("field value"), own.rfind("field value")) << own;
}

TEST(DeclarationReadingFaultsTest, AClassWithoutConstructorsGetsOneWhateverItsNamesakeHas) {
  LoaderFixtureTree tree;
  tree.write("src/a/Node.zv", "package a\npublic class Node:\n    Node(value as Int):\n        pass\n");
  tree.write("src/b/Node.zv", "package b\npublic class Node:\n    label as String\n");
  tree.configure({"src"});
  auto root = std::make_shared<Context>(nullptr);
  // a.Node goes first so that its constructor is already known to the root when b.Node, with the
  // same short name, is loaded. If constructors were looked up by short name, b.Node would seem to
  // have one and get no implicit constructor.
  ASSERT_TRUE(ClassLoader::ensureClassLoaded("a.Node", root, nullptr));
  ASSERT_TRUE(ClassLoader::ensureClassLoaded("b.Node", root, nullptr));
  ConstructorOverload overload;
  // b.Node declares no constructor, so resolving one without arguments succeeds through the
  // implicit one. The next line checks that a.Node still offers its own constructor taking an Int.
  EXPECT_TRUE(root->resolveConstructor("b.Node", {}, {}, overload));
  EXPECT_TRUE(root->resolveConstructor("a.Node", {}, {"Int"}, overload));
}

TEST(FileLoadingTest, OnlyTopLevelFunctionsNeedTheParser) {
  LoaderFixtureTree tree;
  // Bodies are not read: a broken body in a class does not fail the load;
  // a broken top-level function does (the parser reads the file).
  tree.write("src/app/Classes.zv", "package app\npublic class Classes:\n    f() as Int:\n        return )\n");
  tree.write("src/app/Functions.zv", "package app\npublic class Functions:\n    pass\n\ndef f() as Int:\n    return )\n");
  // helper is written without def, yet at column 0 it counts as a top-level function as well, so
  // its broken body has to reach the parser and fail the load.
  tree.write("src/app/Defs.zv", "package app\npublic class Defs:\n    pass\n\nhelper(x as Int) as Int:\n    return )\n");
  tree.configure({"src"});
  EXPECT_NO_THROW(loadAndDump(tree / "src/app/Classes.zv"));
  EXPECT_THROW(loadAndDump(tree / "src/app/Functions.zv"), CompilerException);
  EXPECT_THROW(loadAndDump(tree / "src/app/Defs.zv"), CompilerException);
}

// Records what the loader asks of the parser and hands it to the parser
// installed before it.
class RecordingSourceParsing final : public SourceParsing {
public:
  // The parser is held by reference and not owned, so it must outlive this recorder.
  explicit RecordingSourceParsing(SourceParsing &parser) : parser_(parser) {}
  std::unique_ptr<TokenStream> tokenize(std::shared_ptr<const std::string> text,
                                        const std::string &sourceName) override {
    // The name is noted before the call is handed on, so an attempt that throws is recorded too.
    tokenized.push_back(sourceName);
    return parser_.tokenize(std::move(text), sourceName);
  }
  void parseFile(const std::string &sourcePath, std::shared_ptr<const std::string> text,
                 const std::shared_ptr<Context> &context, bool registerClassNodes) override {
    // Only the file name is kept, which makes the expected values independent of the fixture's
    // directory. The suffix marks calls that ask for class nodes: a plain "Functions.zv" means the
    // flag was false.
    parsed.push_back(fs::path(sourcePath).filename().string() + (registerClassNodes ? " +classes" : ""));
    parser_.parseFile(sourcePath, std::move(text), context, registerClassNodes);
  }
  std::string literalTypeOfTokens(const std::vector<TokenPtr> &tokens) override {
    return parser_.literalTypeOfTokens(tokens);
  }
  std::shared_ptr<ExpressionNode> valueNode(const TokenPtr &token) override { return parser_.valueNode(token); }
  std::vector<std::string> tokenized;
  std::vector<std::string> parsed;

private:
  SourceParsing &parser_;
};

TEST(FileLoadingTest, TheLoaderReadsThroughTheInstalledSourceParsing) {
  LoaderFixtureTree tree;
  tree.write("src/app/Classes.zv", "package app\npublic class Classes:\n    pass\n");
  tree.write("src/app/Functions.zv", "package app\npublic class Functions:\n    pass\n\ndef f() as Int:\n    return 1\n");
  tree.configure({"src"});
  // The current parser has to be fetched before the recorder is installed. Fetched afterwards, it
  // would be the recorder itself, and each call would recurse without end.
  RecordingSourceParsing recording(sourceParsingSeam().get());
  {
    // The inner block limits how long the recorder is installed; the recorded lists are checked
    // after it.
    ScopedSeamInstall<SourceParsing> install(sourceParsingSeam(), &recording);
    loadAndDump(tree / "src/app/Classes.zv");
    loadAndDump(tree / "src/app/Functions.zv");
    const TokenRun tokens = tokenizeDefaultValue("[1, 2]", "Defaults.zv", 4);
    // ASSERT stops the test here on a wrong count, before tokens[0] is read.
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0]->text, "[");
    EXPECT_EQ(tokens[0]->line, 5);
  }
  // Only the file with a top-level function is parsed, and a source of the
  // class path registers no class nodes.
  EXPECT_EQ(recording.parsed, std::vector<std::string>{"Functions.zv"});
  ASSERT_FALSE(recording.tokenized.empty());
  // The default value was the last text read, so its name at the end of the list shows that
  // tokenizeDefaultValue also goes through the seam.
  EXPECT_EQ(recording.tokenized.back(), "Defaults.zv");
  // Nothing installed: one internal error naming the seam.
  ScopedSeamInstall<SourceParsing> none(sourceParsingSeam(), nullptr);
  // FAIL records the failure and returns from the test, so a call that does not throw cannot pass
  // unnoticed.
  try {
    tokenizeDefaultValue("1", "Defaults.zv", 0);
    FAIL() << "no error";
  } catch (const std::logic_error &error) {
    EXPECT_STREQ(error.what(), "internal error: the seam 'source parsing' is used before anything installed it");
  }
}

TEST(FileLoadingTest, ImportsCountOnlyInTheFileHeader) {
  LoaderFixtureTree tree;
  tree.write("src/other/Thing.zv", "package other\npublic class Thing:\n    pass\n");
  // The comment line between package and import does not end the header, so Thing still resolves
  // to other.Thing. In After.zv the import follows the class and must have no effect on the
  // field's type.
  tree.write("src/app/Before.zv", "package app\n# header\nimport other\npublic class Before:\n    item as Thing\n");
  tree.write("src/app/After.zv", "package app\npublic class After:\n    item as Thing\nimport other\n");
  tree.configure({"src"});
  EXPECT_TRUE(contains(loadAndDump(tree / "src/app/Before.zv"), "field item as other.Thing"));
  EXPECT_FALSE(contains(loadAndDump(tree / "src/app/After.zv"), "other.Thing"));
}

TEST(FileLoadingTest, AFileIsLoadedOncePerRoot) {
  LoaderFixtureTree tree;
  tree.write("src/app/Once.zv", "package app\npublic class Once:\n    a as Int\n");
  tree.configure({"src"});
  auto root = std::make_shared<Context>(nullptr);
  parseFileIntoContext(tree / "src/app/Once.zv", root);
  tree.write("src/app/Once.zv", "package app\npublic class Once:\n    b as Int\n");
  // With the source caches emptied, old text cannot be the reason why field a remains. What is
  // left is the root itself, which has to remember that this path was loaded and skip the second
  // call.
  clearSourceCaches();
  parseFileIntoContext(tree / "src/app/Once.zv", root);
  EXPECT_TRUE(root->hasField("Once", "a"));
  EXPECT_FALSE(root->hasField("Once", "b"));
  // Another root reads the file as it is now.
  EXPECT_TRUE(contains(loadAndDump(tree / "src/app/Once.zv"), "field b as Int"));
}

TEST(FileLoadingTest, LibraryFilesAreParsedOncePerProcess) {
  LoaderFixtureTree tree;
  tree.write("home/lib/zolv/Shared.zv", "package zolv\npublic class Shared:\n    size as Int\n");
  tree.configure({});
  // The counter covers the whole process and may already have been raised by other tests, so only
  // the difference is compared.
  const std::uint64_t before = sharedDeclarationParseCount();
  for (int round = 0; round < 3; ++round) {
    auto root = std::make_shared<Context>(nullptr);
    ASSERT_TRUE(ClassLoader::ensureClassLoaded("zolv.Shared", root, nullptr));
    EXPECT_TRUE(root->hasField("Shared", "size"));
    // Each round starts with a new root and emptied thread caches, so later rounds cannot be
    // answered from either. Three rounds that raise the counter by one therefore prove that the
    // parsed declarations are shared beyond them.
    ClassLoader::resetAllThreadCaches();
  }
  EXPECT_EQ(sharedDeclarationParseCount() - before, 1u);
}

// First.zv has a top-level function whose parameter type is Second, so reading it pulls in
// Second.zv, and the broken function there fails while both files are being loaded.
TEST(FileLoadingTest, AFailingDependencyNamesEveryFileBeingLoaded) {
  LoaderFixtureTree tree;
  tree.write("src/app/First.zv",
             "package app\npublic class First:\n    pass\n\ndef useSecond(s as Second) as Int:\n    return 1\n");
  tree.write("src/app/Second.zv", "package app\npublic class Second:\n    pass\n\ndef broken() as Int:\n    return )\n");
  tree.configure({"src"});
  try {
    loadAndDump(tree / "src/app/First.zv");
    FAIL() << "no error";
  } catch (const CompilerException &error) {
    std::vector<std::string> dependencies;
    // Other frames may be present as well; those with the dependency description are kept in their
    // given order. The innermost file comes first: Second.zv, where the error arose, then
    // First.zv, which asked for it.
    for (const CompilerException::Frame &frame : error.frames()) {
      if (frame.description == "<compile dependency>") dependencies.push_back(frame.displayPath);
    }
    EXPECT_EQ(dependencies,
              (std::vector<std::string>{tree.canonical("src/app/Second.zv"), tree.canonical("src/app/First.zv")}));
  }
}

TEST(FileLoadingTest, TheRequestersPackageAndImportsSurviveAFailedParse) {
  LoaderFixtureTree tree;
  tree.write("src/bad/Broken.zv",
             "package bad\nimport elsewhere\npublic class Broken:\n    pass\n\ndef f() as Int:\n    return )\n");
  tree.write("src/good/Fine.zv", "package good\nimport elsewhere\npublic class Fine:\n    pass\n\ndef f() as Int:\n    return 1\n");
  tree.configure({"src"});
  // One file fails in the parser and the other loads, so the same checks cover leaving by an
  // exception and leaving normally.
  for (const char *file : {"src/bad/Broken.zv", "src/good/Fine.zv"}) {
    SCOPED_TRACE(file);
    // The requester's package and import differ from those in both files, so a value left behind
    // by the load would be visible.
    auto requester = testing::requesterContext(tree.text("src/Main.zv"), "mine", {"kept"});
    try {
      // The exception is swallowed on purpose: whether the load succeeds is not the question here,
      // just the state of the requester afterwards.
      parseFileIntoContext(tree / file, requester);
    } catch (const CompilerException &) {
    }
    EXPECT_EQ(requester->packageName(), "mine");
    NameSet imported;
    requester->importedPackages(imported);
    EXPECT_TRUE(imported.contains("kept"));
    EXPECT_FALSE(imported.contains("elsewhere"));
  }
}

// The test writes no files at these paths, so the answers have to come from directory, stem and
// extension. List__T_1 is a class instance in either cache directory. With __GM_ in the name, as
// in List__T_1__GM_2, it is still generated but no longer a class instance. A single leading
// underscore, another extension or a place under src rules a path out.
TEST(FileLoadingTest, GeneratedSourcesLieInTheCacheDirectories) {
  LoaderFixtureTree tree;
  tree.configure({});
  const fs::path generics = tree.genericsDirectory();
  const fs::path library = tree.libraryCacheDirectory();
  struct Case {
    fs::path path;
    bool generated;
    bool instance;
  } cases[] = {
      {generics / "List__T_1.zv", true, true},
      {library / "zolv/List__T_1.zv", true, true},
      {generics / "f__GM_1.zv", true, false},
      {generics / "List__T_1__GM_2.zv", true, false},
      {generics / "__T_.zv", true, true},
      {generics / "_T_.zv", false, false},
      {generics / "List__T_1.txt", false, false},
      {tree / "src/List__T_1.zv", false, false},
      {fs::path(), false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isGeneratedSourcePath(c.path), c.generated) << c.path;
    EXPECT_EQ(isGeneratedClassInstancePath(c.path), c.instance) << c.path;
    // A generated source is cache-stable, asked as a path or as text.
    EXPECT_EQ(isCacheStableSource(c.path), c.generated) << c.path;
    // The view points into the path held by the case, which stays alive for the whole loop.
    EXPECT_EQ(isCacheStableSource(std::string_view(c.path.native())), c.generated) << c.path;
  }
}

// A standard-library source is cache-stable, asked as text too (its path holds
// no generated stem); a script beside it is not.
TEST(FileLoadingTest, StandardLibrarySourcesAreCacheStableAsText) {
  LoaderFixtureTree tree;
  tree.configure({});
  const std::string library = settings().standardLibraryRoot();
  // With an empty root the path below would be relative and no longer lie in the library, so the
  // test stops here.
  ASSERT_FALSE(library.empty());
  const std::string source = (fs::path(library) / "zolv/collections/ArrayList.zv").string();
  EXPECT_TRUE(isCacheStableSource(fs::path(source)));
  EXPECT_TRUE(isCacheStableSource(std::string_view(source)));
  const std::string script = (tree / "src/my-app.zv").string();
  EXPECT_FALSE(isCacheStableSource(fs::path(script)));
  EXPECT_FALSE(isCacheStableSource(std::string_view(script)));
  EXPECT_FALSE(isCacheStableSource(std::string_view()));
}

} // namespace
} // namespace zolv::compiler
