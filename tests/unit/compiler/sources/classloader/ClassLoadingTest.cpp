// Loading a class into a Context: which names are looked at, where the file
// is found, frames of failed loads; import statements and package
// visibility; evaluation units; nominal types from class headers.
#include <map>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "compiler/context/Context.h"
#include "compiler/sources/ClassHeaders.h"
#include "compiler/sources/ClassLoading.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/EvaluationUnits.h"
#include "compiler/sources/FileLoading.h"
#include "compiler/sources/ImportStatements.h"
#include "compiler/sources/ObjectMetadata.h"
#include "compiler/sources/SourceParsing.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/base/CompilerException.h"
#include "tests/support/ContextDeclarationDump.h"
#include "tests/unit/compiler/sources/classloader/ClassLoaderTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::LoaderFixtureTree;
using testing::requesterContext;

// The source name is what the tests need from this token: the loader takes the requesting file,
// and so its directory and package, from there. The line comes before the column in this helper
// but after it in makeToken, so swapping either pair shows up in the error position tests.
TokenPtr tokenIn(const std::string &sourcePath, std::int32_t line = 3, std::int32_t column = 5) {
  TokenPtr token = makeToken(nullptr, TokenTypes::IDENTIFIER, "Name", column, line);
  token->setSourceName(sourcePath);
  return token;
}

// A context without a parent is a root. Each call gives a new one that holds no declarations from
// an earlier load, so a test that checks what a root knows starts from nothing.
std::shared_ptr<Context> freshRoot() { return std::make_shared<Context>(nullptr); }

// ---- Which names are loaded ------------------------------------------------------------

TEST(SourceExtensionTest, OnlyAFileNameEndingInZvHasIt) {
  // The last path component decides, so "a.zv/Point" has no extension although its directory ends
  // in one. A name that is nothing but the extension (".zv", "dir/.zv") does not count, and case
  // matters: "Point.ZV" is refused.
  struct Case {
    const char *path;
    bool has;
  };
  const Case cases[] = {
      {"Point.zv", true},   {"/a/b/Point.zv", true}, {"a.b/Point", false}, {".zv", false},
      {"dir/.zv", false},   {"Point.", false},       {"Point.zvx", false}, {"Point.ZV", false},
      {"a.zv/Point", false}, {"Point.x.zv", true},   {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(class_loading::hasSourceExtension(c.path), c.has) << c.path;
}

// Qualifiers are ignored on both sides: "a.b.Logger" and "c.Logger" match because both end in
// "Logger". A match therefore does not prove that two names mean the same class. "app.Outer" and
// "Outer.Inner" do not match, since their last parts are "Outer" and "Inner", even though "Outer"
// occurs in both.
TEST(SimpleNameMatchTest, EqualTextsOrEqualPartsAfterTheLastDot) {
  struct Case {
    const char *expected;
    const char *candidate;
    bool matches;
  };
  const Case cases[] = {
      {"Logger", "Logger", true},
      {"zolv.logging.Logger", "Logger", true},
      {"Logger", "app.Logger", true},
      {"a.b.Logger", "c.Logger", true},
      {"a.Logger", "a.Log", false},
      {"Logger", "Log", false},
      {"app.Outer.Inner", "Inner", true},
      {"app.Outer", "Outer.Inner", false},
      {"a.", "b.", true},  // both end in an empty part
      {"", "", true},
      {"", "Logger", false},
      {"logger", "Logger", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(class_loading::namesMatchBySimpleName(c.expected, c.candidate), c.matches)
        << c.expected << " / " << c.candidate;
}

// Whether a name is looked up depends first on its form. One that reads as a type parameter, a
// primitive or a value is turned down before any file is searched, while a function type is split
// and its parts are loaded one by one.
TEST(EnsureClassLoadedTest, NamesAreLoadedWhenTheyLookLikeClasses) {
  LoaderFixtureTree tree;
  tree.write("src/app/Bar.zv", "package app\npublic class Bar:\n    pass\n");
  tree.write("src/app/Foo.zv", "package app\npublic class Foo:\n    pass\n");
  // Files named like parameters and values: never loaded.
  for (const char *name : {"T", "T1", "K_V", "int", "value"}) {
    // These files lie directly under the class path root, where an unqualified name would be
    // found. A false answer for "T" or "value" thus comes from the form of the name and not from a
    // missing file.
    tree.write(std::string("src/") + name + ".zv", std::string("public class ") + name + ":\n    pass\n");
  }
  tree.configure({"src"});
  struct Case {
    const char *typeName;
    bool loaded;
    std::vector<const char *> known;  // simple names the root knows afterwards
  } cases[] = {
      {"T", false, {}},
      {"T1", false, {}},
      {"K_V", false, {}},
      {"int", false, {}},
      {"value", false, {}},
      {"String", true, {}},
      {"app.Foo", true, {"Foo"}},
      {"app.Missing", false, {}},
      // A function type: the invocable class and every part; one missing part
      // makes the answer false and the others are still loaded.
      {"(String, app.Missing) -> app.Bar", false, {"Bar"}},
      {"(app.Foo) -> app.Bar", false, {"Foo", "Bar"}},  // no zolv.reflection.Invocable in the fixture library
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typeName);
    // Rows share names, such as app.Missing and app.Bar. Without the reset and a new root per row,
    // a result kept from one row could answer the next and hide a wrong lookup.
    ClassLoader::resetAllThreadCaches();
    auto root = freshRoot();
    // With a root as context and no token there is no requesting file, so "app.Foo" has to be
    // found through the class path, as src/app/Foo.zv.
    EXPECT_EQ(ClassLoader::ensureClassLoaded(c.typeName, root, nullptr), c.loaded);
    // Roots know a loaded class by its simple name: loading "app.Foo" makes "Foo" known. For
    // "(String, app.Missing) -> app.Bar" the answer is false, yet Bar must be known, which proves
    // that the loader went on past the missing part.
    for (const char *known : c.known) EXPECT_TRUE(root->isKnownType(known)) << known;
    for (const char *name : {"T", "T1", "K_V", "value"}) EXPECT_FALSE(root->isKnownType(name)) << name;
  }
  // Without a context there is no root to declare the class in, so the answer is false even though
  // the file for app.Foo exists.
  EXPECT_FALSE(ClassLoader::ensureClassLoaded("app.Foo", nullptr, nullptr));
}

// A class declared without a visibility word in a file of another name is
// registered as the file's stem, '$' and its name: that name is a class name
// for the loader as the plain one is, also as a part of a function type.
TEST(EnsureClassLoadedTest, AFilePrivateClassIsLoadedUnderItsRegisteredName) {
  LoaderFixtureTree tree;
  tree.write("src/app/shapes.zv", "package app\nclass Shape:\n    pass\npublic class Circle:\n    pass\n");
  tree.write("src/app/Bar.zv", "package app\npublic class Bar:\n    pass\n");
  // A function type needs this class besides its parts. With it on the class path, "(shapes$Shape)
  // -> app.Bar" can be answered true; the test above has no such file, so there even a function
  // type whose parts all load gives false.
  tree.write("src/zolv/reflection/Invocable.zv", "package zolv.reflection\npublic interface Invocable:\n    pass\n");
  tree.configure({"src"});
  struct Case {
    const char *typeName;
    bool loaded;
  } cases[] = {
      {"shapes$Shape", true},
      {"app.shapes$Shape", true},
      {"(shapes$Shape) -> app.Bar", true},
      {"(app.Bar, shapes$Shape) -> shapes$Shape", true},
      // Not the registered name of a type: a lower-case name, no stem, no name.
      {"shapes$shape", false},
      {"$Shape", false},
      {"shapes$", false},
      {"shapes$Missing", false},
      {"(shapes$Missing) -> app.Bar", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typeName);
    ClassLoader::resetAllThreadCaches();
    // The requesting file gets its own context below a new root. Its source path is set before the
    // parse, and the parse registers the file's classes, so that shapes$Shape can be found when
    // the loader is asked from this same file.
    auto file = std::make_shared<Context>(freshRoot());
    file->setSourcePath(tree.text("src/app/shapes.zv"));
    parseFileIntoContext(tree / "src/app/shapes.zv", file);
    // The registered name is accepted with and without the package in front. The part after '$'
    // must be the exact class name: "shapes$shape" differs in case and fails, and "$Shape" fails
    // because the stem is empty.
    EXPECT_EQ(ClassLoader::ensureClassLoaded(c.typeName, file, tokenIn(tree.text("src/app/shapes.zv"))), c.loaded);
  }
}

// What has been loaded is tracked per root. A load into one root must not count as done for
// another, or the second root would answer true without having the members of the class.
TEST(EnsureClassLoadedTest, EachRootLoadsTheClassOnce) {
  LoaderFixtureTree tree;
  tree.write("src/app/Foo.zv", "package app\npublic class Foo:\n    size as Int\n");
  tree.configure({"src"});
  auto first = freshRoot();
  auto second = freshRoot();
  ASSERT_TRUE(ClassLoader::ensureClassLoaded("app.Foo", first, nullptr));
  ASSERT_TRUE(ClassLoader::ensureClassLoaded("app.Foo", second, nullptr));
  EXPECT_TRUE(first->hasField("Foo", "size"));
  EXPECT_TRUE(second->hasField("Foo", "size"));
  // Settled for this root: the file is not read again, even when it changed.
  tree.write("src/app/Foo.zv", "package app\npublic class Foo:\n    other as Int\n");
  // Dropping the cached texts makes sure that the old source is not what keeps "other" away. The
  // new text would be read if the loader went to the file again, so the missing field shows that
  // it did not.
  clearSourceCaches();
  ASSERT_TRUE(ClassLoader::ensureClassLoaded("app.Foo", first, nullptr));
  EXPECT_FALSE(first->hasField("Foo", "other"));
}

TEST(EnsureClassLoadedTest, AGeneratedInstanceSourceDoesNotLoadItsOwnGenericClass) {
  LoaderFixtureTree tree;
  tree.write("src/app/List.zv", "package app\npublic class List:\n    pass\n");
  // The marker line names app.List as the generic class this source was made from. The gen
  // directory is not on the class path; the file matters here as the one that asks.
  tree.write("gen/List__T_1.zv", "# @zolv-generic-base app.List\nclass List__T_1:\n    pass\n");
  tree.configure({"src"});
  auto root = freshRoot();
  auto file = std::make_shared<Context>(root);
  file->setSourcePath(tree.text("gen/List__T_1.zv"));
  // The second attempt checks that the first refusal leaves nothing behind that would make the
  // loader take List as loaded and answer true.
  for (int attempt = 0; attempt < 2; ++attempt) EXPECT_FALSE(ClassLoader::ensureClassLoaded("List", file, nullptr));
  EXPECT_FALSE(root->isKnownType("List"));
}

// Two classes may share a simple name across packages. The loader has to decide from the qualifier
// whether the requesting file's own class is meant, and must not merge the members of the two.
TEST(EnsureClassLoadedTest, AClassOfTheFileDoesNotStandForOneOfAnotherPackage) {
  LoaderFixtureTree tree;
  tree.write("src/mylog/Logger.zv", "package mylog\npublic class Logger:\n    level as Int\n");
  tree.write("src/app/Logger.zv", "package app\npublic class Logger:\n    own as Int\n");
  tree.write("script/main.zv", "class Logger:\n    mine as Int\n");
  tree.configure({"src"});
  struct Case {
    const char *file;
    const char *typeName;
    const char *field;  // a field of the class the name must load; empty: none loaded
    // The script's Logger has no visibility word and sits in main.zv, so it is registered as
    // main$Logger and leaves plain "Logger" free for mylog's class. In src/app/Logger.zv the
    // public class already holds "Logger", so the members of mylog's class go under
    // "mylog.Logger".
    const char *owner;  // the name the loaded class's members are found under
  } cases[] = {
      // The script's own Logger, and a Logger qualified by another package.
      {"script/main.zv", "mylog.Logger", "level", "Logger"},
      {"script/main.zv", "Logger", "", "Logger"},
      // A name qualified by the file's own package is the file's class; the
      // other package's class keeps its members apart from the file's.
      {"src/app/Logger.zv", "app.Logger", "", "Logger"},
      {"src/app/Logger.zv", "mylog.Logger", "level", "mylog.Logger"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " asks for " + c.typeName);
    ClassLoader::resetAllThreadCaches();
    auto file = std::make_shared<Context>(freshRoot());
    file->setSourcePath(tree.text(c.file));
    parseFileIntoContext(tree / c.file, file);
    // The answer is true in each row, also where no other class is loaded, because the file's own
    // class satisfies the name. The boolean cannot tell the cases apart, which is why the "level"
    // field, declared by mylog.Logger alone, is checked next.
    EXPECT_TRUE(ClassLoader::ensureClassLoaded(c.typeName, file, tokenIn(tree.text(c.file))));
    EXPECT_EQ(file->root().hasField(c.owner, "level"), std::string(c.field) == "level");
    // When the members are kept under the qualified name, the file's own Logger must not have
    // received them as well.
    if (std::string(c.owner) != "Logger") EXPECT_FALSE(file->root().hasField("Logger", "level"));
  }
}

TEST(EnsureClassLoadedTest, DeclarationsAlreadyHeldNeedNoFile) {
  LoaderFixtureTree tree;
  tree.write("beside/Ghost.zv", "public class Ghost:\n    fromFile as Int\n");
  tree.configure({});
  auto root = freshRoot();
  // Known with members (as object metadata leaves a class), no file on the class path.
  root->declareTypeName("Ghost");
  root->declareClass("Ghost", "Object", false, false, false);
  // Main.zv is not written; the token only points to the directory that holds Ghost.zv. The loader
  // would find that file if it searched, so a missing fromFile field shows that the held
  // declarations were enough.
  const auto token = tokenIn(tree.text("beside/Main.zv"));
  EXPECT_TRUE(ClassLoader::ensureClassLoaded("Ghost", root, token));
  EXPECT_FALSE(root->hasField("Ghost", "fromFile"));  // the file beside the requester stays unread
}

TEST(EnsureClassLoadedTest, OnlyTheRequestersDirectoryIsSearchedBesideTheClassPath) {
  LoaderFixtureTree tree;
  tree.write("app/Helper.zv", "public class Helper:\n    pass\n");
  tree.configure({});
  // Beside the requesting token's file; without a token, beside nothing.
  auto root = freshRoot();
  EXPECT_FALSE(ClassLoader::ensureClassLoaded("Helper", root, nullptr));
  // The same root is asked three times. The first two failures must not be kept as a final answer
  // for "Helper", because a later requester in another directory can still find the file.
  EXPECT_FALSE(ClassLoader::ensureClassLoaded("Helper", root, tokenIn(tree.text("elsewhere/Main.zv"))));
  EXPECT_FALSE(root->isKnownType("Helper"));
  // app/Main.zv itself does not exist. Its directory is taken from the token's source name, and
  // Helper.zv is found there.
  EXPECT_TRUE(ClassLoader::ensureClassLoaded("Helper", root, tokenIn(tree.text("app/Main.zv"))));
  EXPECT_TRUE(root->isKnownType("Helper"));
}

// The error has to lead a reader both to the broken source and to the place that asked for the
// class. The frames run from the inside out: the dependency first, then the request.
TEST(EnsureClassLoadedTest, AFailedLoadNamesTheClassAndItsFileIsReadAgain) {
  LoaderFixtureTree tree;
  tree.write("src/bad/Broken.zv", "package bad\npublic class Broken:\n    x as Int\n\ndef helper() as Int:\n    return )\n");
  tree.configure({"src"});
  auto root = freshRoot();
  const auto token = tokenIn(tree.text("src/Main.zv"), 7, 9);
  try {
    ClassLoader::ensureClassLoaded("bad.Broken", root, token);
    ADD_FAILURE() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.line(), 6);
    ASSERT_EQ(error.frames().size(), 2u);
    EXPECT_EQ(error.frames()[0].description, "<compile dependency>");
    // The dependency is shown by its canonical path, whereas the request frame below shows the
    // path just as the token carries it.
    EXPECT_EQ(error.frames()[0].displayPath, tree.canonical("src/bad/Broken.zv"));
    const CompilerException::Frame &frame = error.frames()[1];
    EXPECT_EQ(frame.description, "load class bad.Broken");
    EXPECT_EQ(frame.displayPath, tree.text("src/Main.zv"));
    EXPECT_EQ(frame.line, 7);
    EXPECT_EQ(frame.column, 9);
  }
  // The file is not marked loaded for the root: the next load reads it again.
  EXPECT_THROW(parseFileIntoContext(tree / "src/bad/Broken.zv", root), CompilerException);
}

// ---- Import statements and package visibility -------------------------------------------

TEST(ImportStatementTest, ImportsNamePackagesUnderTheLookupRoots) {
  LoaderFixtureTree tree;
  tree.write("first/shared/A.zv", "package shared\npublic class A:\n    pass\n");
  tree.write("second/shared/B.zv", "package shared\npublic class B:\n    pass\n");
  tree.write("second/extra/C.zv", "package extra\npublic class C:\n    pass\n");
  tree.write("first/extra/Thing.zv", "package extra\npublic class Thing:\n    pass\n");
  // Two lookup roots share packages: "shared" and "extra" have a directory in both. "extra.Thing"
  // leads to a file and not to a directory, which gives it its own message instead of the one for
  // a name that is not found.
  tree.configure({"first", "second"});
  struct Case {
    const char *text;
    const char *message;  // empty: imported
    // A path that is well formed but cannot be imported gets an "import ..." frame. An empty or
    // malformed path is refused with the bare message, at the position of the token.
    bool framed;
  } cases[] = {
      {"shared", "", false},
      {"extra", "", false},
      {"extra.Thing", "Cannot import type 'extra.Thing': import statements accept packages only", true},
      {"nowhere", "Cannot find import 'nowhere'", true},
      {"", "import path is empty", false},
      {"a..b", "import path is invalid", false},
      {".a", "import path is invalid", false},
      {"a.", "import path is invalid", false},
      {".", "import path is invalid", false},
      // Segments that are no identifiers would leave the lookup roots.
      {"/etc", "import path is invalid", false},
      {"../second/shared", "import path is invalid", false},
      {"a/b", "import path is invalid", false},
      {"9lives", "import path is invalid", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    auto scope = requesterContext(tree.text("first/Main.zv"), "", {});
    const auto token = tokenIn(tree.text("first/Main.zv"), 2, 1);
    if (std::string(c.message).empty()) {
      // A successful import returns nothing; its effect is the package name recorded in the scope,
      // which importedPackages adds to the set.
      resolveImportStatement(c.text, scope, token);
      NameSet imported;
      scope->importedPackages(imported);
      EXPECT_TRUE(imported.contains(c.text));
      continue;
    }
    try {
      resolveImportStatement(c.text, scope, token);
      ADD_FAILURE() << "no error";
    } catch (const CompilerException &error) {
      EXPECT_EQ(error.message(), c.message);
      EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
      EXPECT_EQ(error.line(), 2);
      // This is an ASSERT because the next step indexes frames()[0], which must not be reached
      // with an empty list.
      ASSERT_EQ(error.frames().size(), c.framed ? 1u : 0u);
      if (c.framed) {
        EXPECT_EQ(error.frames()[0].description, std::string("import ") + c.text);
      }
    }
    NameSet imported;
    scope->importedPackages(imported);
    // A refused import must leave no trace in the scope, or names of a package that was never
    // found would later count as visible.
    EXPECT_FALSE(imported.contains(c.text));
  }
}

TEST(ImportStatementTest, PackagesAreVisibleFromTheirScopesAndSources) {
  LoaderFixtureTree tree;
  tree.write("src/app/Main.zv", "package app\nimport util\npublic class Main:\n    pass\n");
  tree.write("src/lib/Other.zv", "package lib\npublic class Other:\n    pass\n");
  tree.configure({"src"});
  auto outer = requesterContext(tree.text("src/app/Main.zv"), "app", {"util"});
  // The inner context lies two levels below the one that holds the package and the import, so
  // "util" is visible here only if the enclosing scopes are searched too.
  auto inner = std::make_shared<Context>(std::make_shared<Context>(outer));
  struct Case {
    const char *package;
    std::shared_ptr<Context> context;
    TokenPtr token;
    bool visible;
  } cases[] = {
      {"zolv", nullptr, nullptr, true},
      {"", outer, nullptr, false},
      {"util", inner, nullptr, true},
      {"app", inner, nullptr, true},
      {"lib", inner, nullptr, false},
      {"lib", inner, tokenIn(tree.text("src/lib/Other.zv")), true},
      {"lib", nullptr, tokenIn(tree.text("src/lib/Other.zv")), true},
      {"app", requesterContext(tree.text("src/app/Main.zv"), "", {}), nullptr, true},  // the source's package
      {"other", nullptr, nullptr, false},
  };
  // One source of visibility is enough. "lib" is not visible from inner, but it becomes so with a
  // token from src/lib/Other.zv, because the package of that file counts, with or without a
  // context. "zolv" needs neither context nor token, and the empty name is refused even though a
  // context is given.
  for (const Case &c : cases) {
    EXPECT_EQ(ClassLoader::isPackageVisible(c.package, c.context, c.token), c.visible) << c.package;
  }
}

// ---- Queries of the later stages ----------------------------------------------------

TEST(ClassLoaderQueriesTest, PlainTypesDeclaredInTheRequestingUnit) {
  LoaderFixtureTree tree;
  tree.write("src/app/Main.zv",
             "package app\npublic class Main:\n    pass\n\nclass Helper:\n    pass\n\nclass Box<T>:\n    pass\n");
  tree.write("src/app/Other.zv", "package app\npublic class Other:\n    pass\n");
  tree.configure({"src"});
  const std::string main = tree.text("src/app/Main.zv");
  auto context = requesterContext(main, "app", {});
  struct Case {
    const char *type;
    std::shared_ptr<Context> context;
    TokenPtr token;
    bool declared;
  } cases[] = {
      {"Helper", context, nullptr, true},
      {"app.Helper", context, nullptr, true},
      {"Helper[][]", context, nullptr, true},
      {"Main", nullptr, tokenIn(main), true},
      {"Box", context, nullptr, false},         // generic
      {"Box<Int>", context, nullptr, false},    // an application
      {"Helper__T_1a", context, nullptr, false},
      {"Other", context, nullptr, false},       // only the class path knows it
      {"Helper", requesterContext(tree.text("src/app/Other.zv"), "app", {}), nullptr, false},
      {"", context, nullptr, false},
      {"Helper", nullptr, nullptr, false},
  };
  for (const Case &c : cases) {
    // The requesting file may come from the context or from the token: "Main" is answered with a
    // token alone. With neither there is no unit to look in, and the answer is false.
    EXPECT_EQ(ClassLoader::isDeclaredInSourceUnit(c.type, c.context, c.token), c.declared) << c.type;
  }
}

TEST(ClassLoaderQueriesTest, LenientNamesNameTheClassToConstruct) {
  LoaderFixtureTree tree;
  tree.write("src/app/Main.zv", "package app\npublic class Main:\n    pass\n");
  tree.configure({"src"});
  auto context = requesterContext(tree.text("src/app/Main.zv"), "app", {});
  struct Case {
    const char *type;
    const char *expected;
  } cases[] = {
      {"", ""},
      {"app.Main", "app.Main"},
      {"Int", "Int"},
      // An interface of the built-in collections: its implementing class with
      // the same arguments (as text: this library has no collection classes).
      {"zolv.collections.List<Int>", "zolv.collections.ArrayList<Int>"},
      {"zolv.collections.ArrayList<Int>", "zolv.collections.ArrayList<Int>"},
  };
  for (const Case &c : cases) {
    // Names that need no change come back as given, among them the empty one. An implementing
    // class maps to itself: List<Int> gives ArrayList<Int>, and asking again with that result
    // gives the same text.
    EXPECT_EQ(ClassLoader::resolveTypeNameLenient(c.type, context, nullptr), c.expected) << c.type;
  }
}

// ---- Evaluation units -------------------------------------------------------------------

TEST(EvaluationUnitTest, EvaluationUnitsAreKnownByTheirNames) {
  // The form of the path alone decides; none of these files is created. Directories are cut off at
  // either kind of slash. After "<REPL-" and "repl_chunk_" something has to follow, and the
  // extension matters both ways: a chunk has none, while a zolv_eval name needs ".zv".
  struct Case {
    const char *path;
    bool unit;
  } cases[] = {
      {"<REPL>.zv", true},         {"/x/<REPL-7f>.zv", true},    {"<REPL-a>.zv", true},
      {"repl_chunk_12", true},     {"dir\\repl_chunk_3", true},  {"zolv_eval.zv", true},
      {"/t/zolv_eval_9.zv", true}, {"zolv_compile_x.zv", true},  {"repl_chunk_", false},
      {"repl_chunk_12.zv", false}, {"zolv_eval_9.txt", false},   {"<REPL->.zv", false},
      {"<repl>.zv", false},        {"", false},                  {"/a/Main.zv", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isEvalUnitSource(c.path), c.unit) << c.path;
}

TEST(EvaluationUnitTest, GeneratedFilesAreCurrentAgainstTheirSources) {
  LoaderFixtureTree tree;
  tree.write("src/A.zv", "public class A:\n    pass\n");
  tree.write("src/B.zv", "public class B:\n    pass\n");
  tree.write("gen/Out.zv", "");
  tree.configure({"src"});
  const fs::path out = tree / "gen/Out.zv";
  const std::int64_t reference = metadataReferenceTime();
  (void)reference;
  // Times are set relative to one moment. A is three hours old and B one hour, so an output of two
  // hours lies between them: it is current against A alone, but stale as soon as B is a source
  // too.
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(tree / "src/A.zv", now - std::chrono::hours(3));
  fs::last_write_time(tree / "src/B.zv", now - std::chrono::hours(1));
  struct Case {
    const char *name;
    // A negative age puts the output into the future: -1 gives now plus one hour, which is later
    // than the start of this process. An evaluation unit has no file whose time could be compared,
    // so the output's time is held against the process instead.
    std::chrono::hours outAge;
    std::string a;
    std::string b;
    bool current;
  } cases[] = {
      {"newer than its source", std::chrono::hours(2), tree.text("src/A.zv"), "", true},
      {"older than the second source", std::chrono::hours(2), tree.text("src/A.zv"), tree.text("src/B.zv"), false},
      {"the second source in the first's unit", std::chrono::hours(2), tree.text("src/A.zv"), tree.text("src/A.zv"), true},
      {"evaluation unit, written before this process", std::chrono::hours(2), "<REPL>.zv", "", false},
      {"evaluation unit, written in this process", std::chrono::hours(-1), "<REPL>.zv", "", true},
      {"missing source", std::chrono::hours(0), tree.text("src/Gone.zv"), "", false},
      {"no source", std::chrono::hours(5), "", "", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::last_write_time(out, now - c.outAge);
    // The rows change the output's time on disk, so times kept from the row before must be
    // dropped. The row "missing source" uses age 0 to show that even the newest output is not
    // current when its source is gone, and "no source" has nothing to be older than.
    clearSourceCaches();
    EXPECT_EQ(isGeneratedFileCurrent(out, c.a, c.b), c.current);
  }
  // An output that does not exist is never current, even though its source is there.
  EXPECT_FALSE(isGeneratedFileCurrent(tree / "gen/Missing.zv", tree.text("src/A.zv"), ""));
}

TEST(EvaluationUnitTest, TheRequestingUnitPrefersUserAndEvaluationSources) {
  LoaderFixtureTree tree;
  tree.write("src/app/Main.zv", "package app\npublic class Main:\n    pass\n");
  tree.write("home/lib/zolv/Text.zv", "package zolv\npublic class Text:\n    pass\n");
  tree.configure({"src"});
  const std::string user = tree.canonical("src/app/Main.zv");
  const std::string library = tree.canonical("home/lib/zolv/Text.zv");
  // The expected value goes through the same canonical form as the result, since an evaluation
  // unit has no file from which the fixture could derive a path.
  const std::string repl = canonicalSourcePathString("<REPL>.zv");
  struct Case {
    const char *name;
    std::string contextPath;
    std::string tokenPath;
    std::string unit;
  } cases[] = {
      {"library token, user context", user, library, user},
      {"user token, library context", library, user, user},
      {"evaluation token, user context", user, "<REPL>.zv", repl},
      {"user token, evaluation context", "<REPL>.zv", user, repl},
      {"library token, evaluation context", "<REPL>.zv", library, repl},
      {"context only", user, "", user},
      {"token only", "", user, user},
      {"neither", "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto context = c.contextPath.empty() ? nullptr : requesterContext(c.contextPath, "", {});
    // An evaluation unit wins over a user source, and a user source over a library one, no matter
    // whether the context or the token brings it. With a library token and a user context the
    // user's file is returned; swapped, the result is the same. An empty path in the table stands
    // for a null context or token, and two nulls give an empty unit.
    EXPECT_EQ(requestingSourceUnit(context, c.tokenPath.empty() ? nullptr : tokenIn(c.tokenPath)), c.unit);
  }
}

// ---- Nominal types ------------------------------------------------------------------------

TEST(NominalTypeTest, HeadersDeclareKindRelationsAndModifiers) {
  LoaderFixtureTree tree;
  tree.write("src/app/Base.zv", "package app\npublic abstract class Base:\n    pass\n");
  tree.write("src/app/Walks.zv", "package app\npublic interface Walks:\n    pass\n");
  tree.write("src/app/Talks.zv", "package app\npublic interface Talks:\n    pass\n");
  tree.write("src/app/Robot.zv",
             "package app\n# a comment\n@Entity\npublic final class Robot extends Base implements Walks, Talks:\n"
             "    pass\n");
  tree.write("src/app/Both.zv", "package app\npublic interface Both extends Walks, Talks:\n    pass\n");
  // The body holds the word "abstract" while the header does not. The class must come out as not
  // abstract, so modifiers have to be read from the header and not from the text as a whole.
  tree.write("src/app/Plain.zv", "package app\npublic class Plain:\n    abstract x()\n");
  tree.write("src/app/Named.zv", "package app\npublic class Named implements abstractions:\n    pass\n");
  tree.write("src/app/Color.zv", "package app\npublic enum Color:\n    RED\n");
  tree.write("src/app/Marker.zv", "package app\npublic annotation Marker:\n    pass\n");
  // The file is found but declares no type. That has to be answered like a missing file, without
  // leaving the name known.
  tree.write("src/app/Odd.zv", "package app\n# no header here\n");
  tree.write("home/lib/zolv/Enum.zv", "package zolv\npublic abstract class Enum:\n    pass\n");
  tree.configure({"src"});
  struct Case {
    const char *name;
    bool declared;
    const char *supertype;
    bool isInterface;
    bool isFinal;
    bool isAbstract;
    StringList interfaces;
  } cases[] = {
      {"app.Robot", true, "app.Base", false, true, false, {"app.Walks", "app.Talks"}},
      {"app.Both", true, "", true, false, true, {"app.Walks", "app.Talks"}},
      {"app.Base", true, "Object", false, false, true, {}},
      {"app.Plain", true, "Object", false, false, false, {}},
      {"app.Color", true, "zolv.Enum", false, false, false, {}},
      {"app.Marker", true, "Object", false, false, false, {}},
      {"app.Odd", false, "", false, false, false, {}},
      {"app.Missing", false, "", false, false, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto root = freshRoot();
    // The answer must be asserted before the queries below, because for an undeclared type they
    // would have nothing to describe.
    ASSERT_EQ(ClassLoader::ensureNominalType(c.name, root, nullptr), c.declared);
    // Members are not read (queries below may load the class).
    EXPECT_EQ(dumpContextDeclarations(*root).find("method x"), std::string::npos);
    // Each name in the table starts with "app.", four characters, so "app.Robot" becomes "Robot",
    // the key the root uses.
    const std::string simple = std::string(c.name).substr(4);
    if (!c.declared) {
      EXPECT_FALSE(root->isKnownType(simple));
      continue;
    }
    // Relations are stored resolved: "extends Base" in package app becomes "app.Base". A class
    // without an extends clause gets Object and an enum gets zolv.Enum. An interface has no
    // supertype; what it extends is listed among its interfaces, and it counts as abstract.
    EXPECT_EQ(root->superClassOf(simple), c.supertype);
    EXPECT_EQ(root->isInterface(simple), c.isInterface);
    EXPECT_EQ(root->isFinalClass(simple), c.isFinal);
    EXPECT_EQ(root->isAbstractType(simple), c.isAbstract);
    EXPECT_EQ(root->interfacesOf(simple), c.interfaces);
    EXPECT_EQ(root->packageOfType(simple), "app");
  }
}

// The first header line of a name in a snapshot, asked in any order and
// again; another snapshot of the same path is read anew.
TEST(NominalTypeTest, TheFirstHeaderLineOfANameIsFoundInTheSnapshotAsked) {
  // There is no file at this path. The text comes from the snapshot that is passed in, and the
  // path stays the same for both snapshots, so it cannot be what tells them apart.
  const std::string path = "/virtual/app/Unit.zv";
  const auto first = makeSourceContents("package app\n"                         // 0
                                        "# class Commented:\n"                   // 1
                                        "@Entity\n"                              // 2
                                        "public class Alpha extends Base:\n"     // 3
                                        "    class Inner:\n"                     // 4
                                        "        pass\n"                         // 5
                                        "interface Beta:\n"                      // 6
                                        "    pass\n"                             // 7
                                        "@Entity public final class Gamma:\n"    // 8
                                        "class Inner extends Alpha:\n"           // 9
                                        "enum Delta:\n"                          // 10
                                        "    RED\n");
  const std::size_t npos = std::string::npos;
  const std::pair<const char *, std::size_t> cases[] = {
      {"Gamma", 8}, {"Alpha", 3}, {"Inner", 4}, {"Beta", 6}, {"Delta", 10},
      {"Commented", npos}, {"Missing", npos}, {"Gamma", 8}, {"Inner", 4},
  };
  for (const auto &[name, line] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(firstTypeHeaderLine(path, first, name), line);
  }
  const auto second = makeSourceContents("package app\ninterface Gamma:\n    pass\nclass Alpha:\n    pass\n");
  EXPECT_EQ(firstTypeHeaderLine(path, second, "Gamma"), 1u);
  EXPECT_EQ(firstTypeHeaderLine(path, second, "Alpha"), 3u);
  EXPECT_EQ(firstTypeHeaderLine(path, second, "Beta"), npos);
  EXPECT_EQ(firstTypeHeaderLine(path, first, "Beta"), 6u);
}

// A class's header read again after its file changed on disk, by the same
// loader, in a new root: the relations of the text as it is now.
TEST(NominalTypeTest, AHeaderChangedOnDiskDeclaresItsNewRelations) {
  LoaderFixtureTree tree;
  tree.write("src/app/Base.zv", "package app\npublic abstract class Base:\n    pass\n");
  tree.write("src/app/Walks.zv", "package app\npublic interface Walks:\n    pass\n");
  tree.write("src/app/Robot.zv", "package app\n# a robot\npublic class Robot extends Base:\n    pass\n");
  tree.configure({"src"});
  auto before = freshRoot();
  ASSERT_TRUE(ClassLoader::ensureNominalType("app.Robot", before, nullptr));
  // The dump comes before superClassOf and interfacesOf, because those queries may load the whole
  // class; after that the dump would no longer show what the header alone declared.
  EXPECT_NE(dumpContextDeclarations(*before).find("type Robot\n    package app\n    super app.Base\n"), std::string::npos)
      << dumpContextDeclarations(*before);
  EXPECT_EQ(before->superClassOf("Robot"), "app.Base");
  EXPECT_EQ(before->interfacesOf("Robot"), StringList{});
  tree.write("src/app/Robot.zv", "package app\npublic final class Robot implements Walks:\n    pass\n");
  // Two writes in quick succession can carry the same time on a file system with coarse stamps.
  // Moving the time five seconds ahead makes the change visible to whatever compares times.
  std::filesystem::last_write_time(tree / "src/app/Robot.zv",
                                   std::filesystem::last_write_time(tree / "src/app/Robot.zv") + std::chrono::seconds(5));
  clearSourceCaches();
  auto after = freshRoot();
  ASSERT_TRUE(ClassLoader::ensureNominalType("app.Robot", after, nullptr));
  // As the header declares it, before any query loads the class.
  EXPECT_NE(dumpContextDeclarations(*after).find("type Robot\n    package app\n    super Object\n"
                                                 "    implements app.Walks\n    final\n"),
            std::string::npos)
      << dumpContextDeclarations(*after);
  // The new header has no extends clause, so the supertype falls back to Object. Seeing app.Base
  // here would mean that the relations of the old text were reused.
  EXPECT_EQ(after->superClassOf("Robot"), "Object");
  EXPECT_EQ(after->interfacesOf("Robot"), StringList{"app.Walks"});
  EXPECT_TRUE(after->isFinalClass("Robot"));
}

TEST(NominalTypeTest, GenericParameterListsAreReadFromHeaders) {
  LoaderFixtureTree tree;
  // The constraint and the default both contain their own angle brackets, so the list must be
  // split with regard to nesting: the first '>' does not end it.
  tree.write("src/Box.zv", "public class Box<T extends Comparable<T>, U = List<String>>:\n    pass\n");
  tree.write("src/Plain.zv", "public class Plain:\n    pass\n");
  tree.write("src/Spread.zv", "public class Spread<...V, W>:\n    pass\n");
  tree.write("src/Bound.zv", "public class Bound<...V extends Int>:\n    pass\n");
  // The position of the variadic parameter matters. After a plain one, both names are returned,
  // here K and V; the lists in Spread and Bound start with it and yield no names at all.
  tree.write("src/Last.zv", "public class Last<K, ...V>:\n    pass\n");
  tree.write("src/Outer.zv", "public class Outer:\n    class Inner<E>:\n        pass\n");
  tree.configure({"src"});
  struct Case {
    const char *file;
    const char *className;
    std::vector<std::string> names;
    std::vector<std::string> constraints;
  } cases[] = {
      // Texts rebuilt from tokens: a blank before an opening '<'.
      {"src/Box.zv", "Box", {"T", "U"}, {"Comparable <T>", ""}},
      {"src/Plain.zv", "Plain", {}, {}},
      {"src/Spread.zv", "Spread", {}, {}},
      {"src/Bound.zv", "Bound", {}, {}},
      {"src/Last.zv", "Last", {"K", "V"}, {"", ""}},
      {"src/Outer.zv", "Outer$Inner", {"E"}, {""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.className);
    std::unordered_map<std::string, std::string> defaults;
    // Defaults come back through the map, from parameter name to text, while constraints are part
    // of the returned specs. A parameter without a constraint has an empty text, so U has an entry
    // in the map but an empty constraint.
    const auto parameters = readClassGenericParameters(tree / c.file, c.className, defaults);
    std::vector<std::string> names;
    std::vector<std::string> constraints;
    for (const GenericParamSpec &parameter : parameters) {
      names.push_back(parameter.name);
      constraints.push_back(parameter.constraint);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(constraints, c.constraints);
    if (std::string(c.className) == "Box") {
      EXPECT_EQ(defaults, (std::unordered_map<std::string, std::string>{{"U", "List <String>"}}));
    }
  }
  // Lists that were read, and the absence of one, are kept until the source
  // changes.
  std::unordered_map<std::string, std::string> defaults;
  // Plain had no list before and has one now. This checks that a remembered absence is given up as
  // well, not just a remembered list.
  tree.write("src/Plain.zv", "public class Plain<Q>:\n    pass\n");
  tree.write("src/Box.zv", "public class Box<Z>:\n    pass\n");
  fs::last_write_time(tree / "src/Box.zv", fs::last_write_time(tree / "src/Plain.zv") + std::chrono::seconds(5));
  clearSourceCaches();
  EXPECT_EQ(classHeaderParameterNames(tree / "src/Plain.zv", "Plain", defaults), std::vector<std::string>{"Q"});
  EXPECT_EQ(classHeaderParameterNames(tree / "src/Box.zv", "Box", defaults), std::vector<std::string>{"Z"});
}

namespace {

// Counts the texts the loader tokenizes, per source name, and hands them to
// the parser installed before it.
class CountingSourceParsing final : public SourceParsing {
public:
  // The parser is held by reference, so it must outlive this object.
  explicit CountingSourceParsing(SourceParsing &parser) : parser_(parser) {}
  std::unique_ptr<TokenStream> tokenize(std::shared_ptr<const std::string> text,
                                        const std::string &sourceName) override {
    // The key is the bare file name, so files with the same name in different directories would
    // share one count. Counting comes before the call, so a text that fails to tokenize is counted
    // too.
    ++tokenized[fs::path(sourceName).filename().string()];
    return parser_.tokenize(std::move(text), sourceName);
  }
  // Whole-file parses are passed on without being counted; the counter stands for direct calls of
  // tokenize through this object.
  void parseFile(const std::string &sourcePath, std::shared_ptr<const std::string> text,
                 const std::shared_ptr<Context> &context, bool registerClassNodes) override {
    parser_.parseFile(sourcePath, std::move(text), context, registerClassNodes);
  }
  std::string literalTypeOfTokens(const std::vector<TokenPtr> &tokens) override {
    return parser_.literalTypeOfTokens(tokens);
  }
  std::shared_ptr<ExpressionNode> valueNode(const TokenPtr &token) override { return parser_.valueNode(token); }
  std::map<std::string, int> tokenized;

private:
  SourceParsing &parser_;
};

} // namespace

// A source of many classes is read once for the headers of all of them, plain
// or generic, until it changes: asking for each class in turn does not read
// the whole text again per class.
TEST(NominalTypeTest, TheHeadersOfOneSourceAreReadOnce) {
  LoaderFixtureTree tree;
  std::string text;
  for (int i = 0; i < 40; ++i) {
    // Each fourth class is generic, from Gen0 to Gen36, which makes 10 generic and 30 plain ones.
    // Both kinds are needed, since a class without a list must not cause another read either.
    text += i % 4 == 0 ? "class Gen" + std::to_string(i) + "<T, U = Int>:\n    pass\n"
                       : "class Plain" + std::to_string(i) + ":\n    pass\n";
  }
  text += "interface Shape<S extends Plain1>:\n    pass\nclass Twice<A>:\n    pass\nclass Twice<B, C>:\n    pass\n";
  text += "class Broken<T,>:\n    pass\n";
  tree.write("src/Many.zv", text);
  tree.configure({"src"});
  // The parser in use is fetched before the counter is installed; fetched afterwards, the counter
  // would forward to itself. The install object is declared after the counter and so is destroyed
  // before it.
  CountingSourceParsing counting(sourceParsingSeam().get());
  ScopedSeamInstall<SourceParsing> install(sourceParsingSeam(), &counting);
  struct Case {
    std::string className;
    std::vector<std::string> names;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 40; ++i) {
    if (i % 4 == 0) {
      cases.push_back({"Gen" + std::to_string(i), {"T", "U"}});
    } else {
      cases.push_back({"Plain" + std::to_string(i), {}});
    }
  }
  cases.push_back({"Shape", {"S"}});
  cases.push_back({"Twice", {"A"}});  // the first header of a name
  cases.push_back({"Broken", {"T"}});  // what was finished before the stray comma
  cases.push_back({"Missing", {}});
  cases.push_back({"many$Plain3", {}});
  // A registered name is looked up by the part after '$': "many$Gen8" finds Gen8, which is generic
  // because 8 is divisible by 4.
  cases.push_back({"many$Gen8", {"T", "U"}});
  for (int round = 0; round < 2; ++round) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.className);
      std::unordered_map<std::string, std::string> defaults;
      EXPECT_EQ(classHeaderParameterNames(tree / "src/Many.zv", c.className, defaults), c.names);
      // A list that ends in U belongs to one of the Gen classes, the ones that declare a default.
      if (!c.names.empty() && c.names.back() == "U") {
        EXPECT_EQ(defaults, (std::unordered_map<std::string, std::string>{{"U", "Int"}}));
      }
    }
  }
  // Two rounds over 46 names make 92 requests, and the text may be tokenized once for all of them.
  // That includes Missing, so an unknown name must not start a new read.
  EXPECT_EQ(counting.tokenized["Many.zv"], 1);
  // A new snapshot is read once more.
  tree.write("src/Many.zv", "class Plain1<Q>:\n    pass\nclass Gen0:\n    pass\n");
  fs::last_write_time(tree / "src/Many.zv", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  clearSourceCaches();
  std::unordered_map<std::string, std::string> defaults;
  EXPECT_EQ(classHeaderParameterNames(tree / "src/Many.zv", "Plain1", defaults), std::vector<std::string>{"Q"});
  EXPECT_EQ(classHeaderParameterNames(tree / "src/Many.zv", "Gen0", defaults), std::vector<std::string>{});
  // Gen4 was in the old text but is not in the new one. An empty list shows that the earlier
  // headers were replaced as a whole and not merged with the new ones.
  EXPECT_EQ(classHeaderParameterNames(tree / "src/Many.zv", "Gen4", defaults), std::vector<std::string>{});
  EXPECT_EQ(counting.tokenized["Many.zv"], 2);
}

TEST(NominalTypeTest, TypeHeaderLinesAreReadAfterTheirAnnotations) {
  struct Case {
    const char *line;
    bool header;
    const char *kind;
    const char *name;
    const char *extendsText;
    const char *implementsText;
  } cases[] = {
      {"@Entity @Table(\"t\") public class Robot extends Base implements A, B:", true, "class", "Robot", "Base", "A, B"},
      {"  interface Walks extends Moves:", true, "interface", "Walks", "Moves", ""},
      {"enum Color:", true, "enum", "Color", "", ""},
      {"x = 1", false, "", "", "", ""},
      {"# class Hidden:", false, "", "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    // The outputs start with a value that no row expects. For "x = 1" they must come back empty,
    // so the function has to clear them even when it answers false; a caller that reuses its
    // strings never sees the names of an earlier line.
    std::string kind = "stale";
    std::string name = "stale";
    std::string extendsText = "stale";
    std::string implementsText = "stale";
    EXPECT_EQ(readTypeHeaderLine(c.line, kind, name, extendsText, implementsText), c.header);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(extendsText, c.extendsText);
    EXPECT_EQ(implementsText, c.implementsText);
  }
  EXPECT_EQ(afterLastDollar("Outer$Inner"), "Inner");
  // Without a '$' the whole text is returned, so plain names can be passed without a check
  // beforehand.
  EXPECT_EQ(afterLastDollar("Plain"), "Plain");
}

} // namespace
} // namespace zolv::compiler
