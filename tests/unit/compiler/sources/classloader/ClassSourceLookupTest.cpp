// Class source lookup over a fixture tree: two class-path roots, a library
// root, and the generics directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/TypeNameResolution.h"
#include "compiler/base/CompilerException.h"
#include "tests/unit/compiler/sources/classloader/ClassLoaderTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::LoaderFixtureTree;
using testing::requesterContext;

// The tree of the lookup tests.
class LookupTree : public LoaderFixtureTree {
public:
  // The files go to disk first, then the roots are configured, and the loader is reset last, so
  // the lookups of a test start after the whole tree exists. A file that a test adds later can
  // stay unseen until one of the resets runs.
  LookupTree() {
    write("home/lib/zolv/Point.zv", "package zolv\npublic class Point:\n    pass\n");
    // One file with three types: Main carries the file's name, Local is public under another name,
    // and Helper is not public. The tests use the last two to tell a lookup by file name from one
    // that reads declarations.
    write("root1/app/Main.zv", "package app\nimport util\nimport extra\npublic class Main:\n    pass\n"
                               "public class Local:\n    pass\nclass Helper:\n    pass\n");
    write("root1/app/Sibling.zv", "package app\npublic class Sibling:\n    pass\n");
    // Circle sits in a file not named after it, so a path built from the class name,
    // app/Circle.zv, leads nowhere. Only code that reads the declared types can find it.
    write("root1/app/Shapes.zv", "package app\npublic class Circle:\n    pass\n");
    // util and extra both declare Shared and Main.zv imports both, which makes the short name
    // ambiguous. Only, below, exists in util alone and is the unambiguous counterpart.
    write("root1/util/Shared.zv", "package util\npublic class Shared:\n    pass\n");
    write("root1/extra/Shared.zv", "package extra\npublic class Shared:\n    pass\n");
    write("root1/util/Only.zv", "package util\npublic class Only:\n    pass\n");
    // The package is shapes while the directory is geo/shapes. The directory ends with the package
    // name, so reading the file is no error, yet geo.shapes.Cube is not a name of this class and
    // has to stay unfound.
    write("root1/geo/shapes/Cube.zv", "package shapes\npublic class Cube:\n    pass\n");
    // Here the directory does not end with the declared package at all, which the lookup reports
    // as an error instead of a miss.
    write("root1/wrong/Misplaced.zv", "package elsewhere\npublic class Misplaced:\n    pass\n");
    // The same qualified class in both roots: the copy under root1 must win, because root1 comes
    // first in the configured list.
    write("root1/dup/Both.zv", "package dup\npublic class Both:\n    pass\n");
    write("root2/dup/Both.zv", "package dup\npublic class Both:\n    pass\n");
    write("root2/app/Second.zv", "package app\npublic class Second:\n    pass\n");
    write("root1/Top.zv", "public class Top:\n    pass\n");
    configure({"root1", "root2"});
    // A generated instance lies in the generics directory under its package path. The tests reach
    // it both by its bare name and as app.Box__T_Int__1f.
    testing::writeFile(genericsDirectory() / "app/Box__T_Int__1f.zv",
              "# @zolv-generic-base app.Box\npackage app\nclass Box__T_Int__1f:\n    pass\n");
    resetLoader();
  }
  // Each call builds a new context that stands for code in Main.zv. The imports are given as util,
  // extra, against byte order, so a test that expects extra first shows that the order of the
  // imports does not decide.
  std::shared_ptr<Context> mainContext() const {
    return requesterContext(canonical("root1/app/Main.zv"), "app", {"util", "extra"});
  }
};

// Every row asks two functions for the same name. They agree in all rows but one: for the short
// name Circle, classFileFor finds nothing, while sourceFileForClass finds Shapes.zv through the
// declared types.
TEST(ClassSourceLookupTest, NamesFromTheRequestingSourceThePackageImportsAndRoots) {
  LookupTree tree;
  const std::string instance = canonicalSourcePath(tree.genericsDirectory() / "app/Box__T_Int__1f.zv");
  struct Case {
    const char *name;
    bool withContext;
    std::string classFile;   // canonical path; "" when not found
    std::string sourceFile;  // ClassLoader::sourceFileForClass
  };
  const Case cases[] = {
      {"Local", true, tree.canonical("root1/app/Main.zv"), tree.canonical("root1/app/Main.zv")},
      {"Sibling", true, tree.canonical("root1/app/Sibling.zv"), tree.canonical("root1/app/Sibling.zv")},
      {"Second", true, tree.canonical("root2/app/Second.zv"), tree.canonical("root2/app/Second.zv")},
      {"Only", true, tree.canonical("root1/util/Only.zv"), tree.canonical("root1/util/Only.zv")},
      // Two imports hold Shared: the lookup takes the first in byte order.
      {"Shared", true, tree.canonical("root1/extra/Shared.zv"), tree.canonical("root1/extra/Shared.zv")},
      {"Point", true, tree.canonical("home/lib/zolv/Point.zv"), tree.canonical("home/lib/zolv/Point.zv")},
      {"Top", true, tree.canonical("root1/Top.zv"), tree.canonical("root1/Top.zv")},
      {"Circle", true, "", tree.canonical("root1/app/Shapes.zv")},
      {"app.Circle", true, tree.canonical("root1/app/Shapes.zv"), tree.canonical("root1/app/Shapes.zv")},
      {"app.Circle", false, tree.canonical("root1/app/Shapes.zv"), tree.canonical("root1/app/Shapes.zv")},
      {"app.Helper", true, tree.canonical("root1/app/Main.zv"), tree.canonical("root1/app/Main.zv")},
      {"app.Helper", false, "", ""},
      {"geo.shapes.Cube", false, "", ""},
      {"dup.Both", false, tree.canonical("root1/dup/Both.zv"), tree.canonical("root1/dup/Both.zv")},
      {"app.Sibling[]", false, tree.canonical("root1/app/Sibling.zv"), tree.canonical("root1/app/Sibling.zv")},
      {"app.Sibling<Int>", false, tree.canonical("root1/app/Sibling.zv"), tree.canonical("root1/app/Sibling.zv")},
      {"Box__T_Int__1f", false, instance, instance},
      {"app.Box__T_Int__1f", false, instance, instance},
      {"Nope", true, "", ""},
      {"Sibling", false, "", ""},
  };
  // The rows share one tree and no reset runs between them, so later rows meet warm caches.
  // app.Helper is asked first from Main.zv, which may see it, and then without a context, where
  // the earlier answer must not leak through.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.withContext ? " from app/Main.zv" : " without context"));
    const std::shared_ptr<Context> context = c.withContext ? tree.mainContext() : nullptr;
    const fs::path found = classFileFor(c.name, context);
    // An empty path means not found and is compared as an empty string, without passing through
    // canonicalSourcePath. Found paths are made canonical, so that another spelling of the same
    // file does not fail the row.
    EXPECT_EQ(found.empty() ? std::string() : canonicalSourcePath(found), c.classFile);
    EXPECT_EQ(ClassLoader::sourceFileForClass(c.name, context, nullptr), c.sourceFile);
  }
}

// resolveShortClassName answers with a qualified name and a path, or with both empty. Point stays
// empty here although classFileFor finds it, and app.Local stays empty because it is already
// qualified.
TEST(ClassSourceLookupTest, ShortNamesResolveWithTheAmbiguityCheck) {
  LookupTree tree;
  const std::shared_ptr<Context> context = tree.mainContext();
  struct Case {
    const char *name;
    const char *qualified;
    const char *path;  // relative to the tree
  };
  const Case cases[] = {
      {"Local", "app.Local", "root1/app/Main.zv"},   {"Sibling", "app.Sibling", "root1/app/Sibling.zv"},
      {"Second", "app.Second", "root2/app/Second.zv"}, {"Circle", "app.Circle", "root1/app/Shapes.zv"},
      {"Only", "util.Only", "root1/util/Only.zv"},   {"Point", "", ""},
      {"app.Local", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ShortNameMatch match = resolveShortClassName(c.name, context, nullptr);
    EXPECT_EQ(match.qualifiedName, c.qualified);
    EXPECT_EQ(match.sourcePath.empty() ? std::string() : canonicalSourcePath(match.sourcePath),
              std::string(c.path).empty() ? std::string() : tree.canonical(c.path));
  }
  // FAIL returns from the test function, so nothing below runs if no exception comes. The message
  // lists the candidates as extra, util although the context imports util first.
  try {
    resolveShortClassName("Shared", context, nullptr);
    FAIL() << "no ambiguity reported";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Ambiguous type name 'Shared': extra.Shared, util.Shared");
    EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
  }
  // The requester's own package wins before the imports are looked at.
  tree.write("root1/app/Shared.zv", "package app\npublic class Shared:\n    pass\n");
  // The tree has changed since the lookups above, so what the loader remembers has to go before
  // the same name is asked again. With app/Shared.zv in place the name that just raised the
  // ambiguity resolves to app.Shared.
  LoaderFixtureTree::resetLoader();
  EXPECT_EQ(resolveShortClassName("Shared", tree.mainContext(), nullptr).qualifiedName, "app.Shared");
  // The fallback finds Point by its short name and without a context, in the zolv package under
  // the library root. When nothing matches, the result is an empty path and not an exception.
  EXPECT_EQ(canonicalSourcePath(classFileWithRootFallback("Point")), tree.canonical("home/lib/zolv/Point.zv"));
  EXPECT_EQ(classFileWithRootFallback("zolv.Nope"), fs::path());
}

TEST(ClassSourceLookupTest, TypeNamesResolveToTheirClasses) {
  LookupTree tree;
  // The registry entry links the generated name to its base app.Box with T bound to Int. The two
  // Box rows below rely on it: they expect the base class and not the instance, also with an empty
  // argument list behind the name.
  registerGenericInstanceInfo("Box__T_Int__1f", {"app.Box", {"T"}, {"Int"}}, "app");
  const std::shared_ptr<Context> context = tree.mainContext();
  struct Case {
    const char *type;
    bool withContext;
    const char *resolved;
  };
  const Case cases[] = {
      {"(Int) -> String", true, "zolv.reflection.Invocable"},
      {"List", true, "zolv.collections.List"},
      {"zolv.collections.List<Int>", true, "zolv.collections.List"},
      {"app.Sibling<Int>", false, "app.Sibling"},
      {"Sibling", true, "app.Sibling"},
      {"Sibling", false, "Sibling"},
      {"Nope", true, "Nope"},
      {"Int[]", true, "zolv.collections.Array"},
      {"Box__T_Int__1f", true, "app.Box"},
      {"Box__T_Int__1f<>", false, "app.Box"},
  };
  // A name that cannot be resolved comes back as it was given: Nope even with a context, and
  // Sibling when there is none. A caller therefore cannot tell failure from success by an empty
  // result. Function types and arrays map to the classes that stand for them.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(ClassLoader::resolveTypeName(c.type, c.withContext ? context : nullptr, nullptr), c.resolved);
  }
  // The ambiguity is the exception to that rule: it is thrown through resolveTypeName and not
  // turned into the unchanged name.
  EXPECT_THROW(ClassLoader::resolveTypeName("Shared", context, nullptr), CompilerException);
}

TEST(ClassSourceLookupTest, AMisplacedPackageReachesTheCaller) {
  LookupTree tree;
  // Without a context, wrong.Misplaced maps to root1/wrong/Misplaced.zv, and reading its package
  // line raises the error. The message quotes the declared package twice and the path in the
  // tree's own spelling, so all three parts are checked.
  try {
    classFileFor("wrong.Misplaced", nullptr);
    FAIL() << "no error";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()), "Package 'elsewhere' does not match source directory for '" +
                                             tree.text("root1/wrong/Misplaced.zv") +
                                             "'; expected a directory ending with 'elsewhere'");
  }
}

TEST(ClassSourceLookupTest, AnswersStayUntilTheirReset) {
  LookupTree tree;
  const std::shared_ptr<Context> context = tree.mainContext();
  // Both spellings are asked before the file exists, so that each leaves a remembered miss. The
  // rest of the test depends on these two calls, because without them the later lookups would be
  // first lookups.
  EXPECT_TRUE(classFileFor("app.Late", context).empty());
  EXPECT_TRUE(classFileFor("Late", context).empty());
  tree.write("root1/app/Late.zv", "package app\npublic class Late:\n    pass\n");
  EXPECT_TRUE(classFileFor("app.Late", context).empty());
  EXPECT_TRUE(classFileFor("Late", context).empty());
  // Despite its name this reset leaves classFileByNameCache, overlayCache and indexKeyCache
  // filled, as the table in ResetsClearTheirCaches shows. The new file stays unseen after it.
  ClassLoader::resetAllThreadCaches();
  EXPECT_TRUE(classFileFor("app.Late", context).empty());
  // This reset empties the name caches but keeps indexKeyCache, so the short name is looked up
  // again and still misses.
  ClassLoader::resetResolutionCaches();
  EXPECT_TRUE(classFileFor("Late", context).empty());  // the class-path index still remembers the miss
  // resetThreadCaches also drops the index keys, and only now do both spellings find the file.
  // Anyone who moves a cache from one reset to another has to go through these steps again.
  ClassLoader::resetThreadCaches();
  EXPECT_EQ(classFileFor("app.Late", context), tree / "root1/app/Late.zv");
  EXPECT_EQ(classFileFor("Late", context), tree / "root1/app/Late.zv");
  // Two contexts with other imports have keys of their own.
  EXPECT_NE(instanceCacheKeyWithImports("Late", context),
            instanceCacheKeyWithImports("Late", requesterContext(tree.canonical("root1/app/Main.zv"), "app", {})));
  // The imports are sorted and each is closed by a semicolon: zolv, util becomes util;zolv; in the
  // key. Contexts that list the same imports in another order therefore share one entry, and the
  // path of the requesting file does not appear in the key.
  EXPECT_EQ(instanceCacheKeyWithImports("Point", requesterContext("/x/app/M.zv", "app", {"zolv", "util"})),
            "Point|pkg=app|imports=util;zolv;");
  EXPECT_EQ(instanceCacheKeyWithImports("Point", nullptr), "Point");
}

// Each reset clears exactly the caches it names.
TEST(ClassSourceLookupTest, ResetsClearTheirCaches) {
  LookupTree tree;
  enum Cache { ByName, Overlay, ByKey, Referenced, Instance, UsedNames, IndexKeys, SourceUnits, LoadedRoots, Count };
  // Puts one entry into each of the nine containers, so every flag of filled() starts as true. It
  // runs again before every row, which keeps a row independent of what the previous reset removed.
  auto fill = [] {
    ClassLoaderThreadState &state = classLoaderState();
    state.classFileByNameCache["a"] = "x";
    state.overlayCache["a"] = "x";
    state.classFileByKeyCache["a"] = "x";
    state.referencedSourceCache["a"] = "x";
    state.instanceSourceCache["a"] = "x";
    state.usedSourceClassNames["a"] = "x";
    state.indexKeyCache["a"] = "x";
    state.sourceUnitCache["a"] = SourceUnitEntry{true, true, 0, "x"};
    state.loadedFileRootKeys.insert("a");
  };
  // The flags are matched to the kept lists by position alone, so the order here and in the rows
  // below must change together. A new cache needs a line in fill, a flag here and a value in each
  // row.
  auto filled = [] {
    const ClassLoaderThreadState &state = classLoaderState();
    return std::vector<bool>{!state.classFileByNameCache.empty(), !state.overlayCache.empty(),
                             !state.classFileByKeyCache.empty(),  !state.referencedSourceCache.empty(),
                             !state.instanceSourceCache.empty(),  !state.usedSourceClassNames.empty(),
                             !state.indexKeyCache.empty(),        !state.sourceUnitCache.empty(),
                             !state.loadedFileRootKeys.empty()};
  };
  struct Case {
    const char *reset;
    void (*call)();
    std::vector<bool> kept;
  };
  // A true marks a cache that survives. In the row of resetResolutionCaches the fifth to seventh
  // flags are true, so instanceSourceCache, usedSourceClassNames and indexKeyCache stay.
  // resetAllThreadCaches removes only three: classFileByKeyCache, referencedSourceCache and
  // loadedFileRootKeys.
  const Case cases[] = {
      {"resetThreadCaches", ClassLoader::resetThreadCaches,
       {false, false, false, false, false, false, false, true, true}},
      {"resetResolutionCaches", ClassLoader::resetResolutionCaches,
       {false, false, false, false, true, true, true, false, false}},
      {"resetAllThreadCaches", ClassLoader::resetAllThreadCaches,
       {true, true, false, false, true, true, true, true, false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reset);
    fill();
    c.call();
    EXPECT_EQ(filled(), c.kept);
  }
}

// Two programs in one process, in directories of their own, whose classes
// share names (as an interactive loop, a language server or a test runner
// meets them): each requester finds the files beside it, with or without a
// reset between them, and a warm lookup is answered without the file system.
TEST(ClassSourceLookupTest, ProgramsInTwoDirectoriesKeepTheirOwnClasses) {
  LoaderFixtureTree tree;
  for (const char *program : {"one", "two"}) {
    // The programs use the same class names, but one declares classes and two declares interfaces.
    // The kind later tells which program's file was loaded, which the name alone could not.
    const std::string kind = std::string(program) == "one" ? "class" : "interface";
    tree.write(std::string(program) + "/main.zv", "public " + kind + " Alpha extends Beta:\n    pass\n");
    tree.write(std::string(program) + "/Beta.zv", "public " + kind + " Beta:\n    pass\n");
    tree.write(std::string(program) + "/app/Main.zv", "package app\npublic " + kind + " Main extends Gamma:\n    pass\n");
    tree.write(std::string(program) + "/app/Gamma.zv", "package app\npublic " + kind + " Gamma:\n    pass\n");
  }
  // No class-path roots are given, so Beta and Gamma have to be found from the place of the
  // requesting file.
  tree.configure({});
  struct Case {
    const char *file;     // the requesting source, relative to the tree
    const char *package;  // its package
    const char *name;     // the class asked for
    const char *found;    // the file it must resolve to
  };
  // The rows alternate between the programs. A cache keyed by the class name alone would hand the
  // answer for one to the row for two that follows.
  const Case cases[] = {
      {"one/main.zv", "", "Beta", "one/Beta.zv"},
      {"two/main.zv", "", "Beta", "two/Beta.zv"},
      {"one/app/Main.zv", "app", "Gamma", "one/app/Gamma.zv"},
      {"two/app/Main.zv", "app", "Gamma", "two/app/Gamma.zv"},
      {"one/app/Main.zv", "app", "app.Gamma", "one/app/Gamma.zv"},
      {"two/app/Main.zv", "app", "app.Gamma", "two/app/Gamma.zv"},
  };
  auto context = [&](const Case &c) { return requesterContext(tree.canonical(c.file), c.package, {}); };
  for (const bool resetBetween : {false, true}) {
    LoaderFixtureTree::resetLoader();
    for (int round = 0; round < 2; ++round) {
      for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + c.file + (resetBetween ? ", reset before" : "") +
                     (round == 0 ? ", cold" : ", warm"));
        if (resetBetween) ClassLoader::resetAllThreadCaches();
        EXPECT_EQ(canonicalSourcePath(classFileFor(c.name, context(c))), tree.canonical(c.found));
        EXPECT_EQ(ClassLoader::sourceFileForClass(c.name, context(c), nullptr), tree.canonical(c.found));
      }
    }
  }
  // Loading each program into a root of its own gives each its own kinds.
  for (const bool resetBetween : {false, true}) {
    LoaderFixtureTree::resetLoader();
    // The first program comes round again after the second, so a kind left behind by two would
    // show up in the third step.
    for (const char *program : {"one", "two", "one"}) {
      SCOPED_TRACE(std::string(program) + (resetBetween ? ", reset before" : ""));
      if (resetBetween) ClassLoader::resetAllThreadCaches();
      const bool interfaces = std::string(program) == "two";
      auto root = std::make_shared<Context>(nullptr);
      const std::string file = std::string(program) + "/main.zv";
      auto scope = requesterContext(tree.canonical(file), "", {});
      // The kind means something only once the class is loaded, hence the ASSERT. Beta has no
      // package and is asked by its plain name, while Gamma is loaded by its short name and then
      // known as app.Gamma.
      ASSERT_TRUE(ClassLoader::ensureClassLoaded("Beta", scope, nullptr));
      EXPECT_EQ(scope->isInterface("Beta"), interfaces);
      auto appScope = requesterContext(tree.canonical(std::string(program) + "/app/Main.zv"), "app", {});
      ASSERT_TRUE(ClassLoader::ensureClassLoaded("Gamma", appScope, nullptr));
      EXPECT_EQ(appScope->isInterface("app.Gamma"), interfaces);
    }
  }
  // Warm lookups of short names come from the cache: a file removed after
  // its first lookup is still answered, from each directory its own.
  LoaderFixtureTree::resetLoader();
  // All six lookups run once to fill the caches, and the expected paths are taken while the files
  // still exist. The list gets one entry for each row, so the index in the loop below fits both.
  std::vector<std::string> expected;
  for (const Case &c : cases) {
    classFileFor(c.name, context(c));
    expected.push_back(tree.canonical(c.found));
  }
  for (const char *program : {"one", "two"}) {
    fs::remove(tree / (std::string(program) + "/Beta.zv"));
    fs::remove(tree / (std::string(program) + "/app/Gamma.zv"));
  }
  // Dropping the source caches after the removal ensures that the answers below come from the
  // lookup's own cache and not from file contents still held in memory.
  clearSourceCaches();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    // Only short names are promised to be answered without the file, so the two app.Gamma rows are
    // passed over and four rows are checked.
    if (std::string_view(c.name).find('.') != std::string_view::npos) continue;
    SCOPED_TRACE(std::string(c.name) + " from " + c.file + ", files gone");
    EXPECT_EQ(classFileFor(c.name, context(c)).string(), expected[i]);
  }
}

TEST(ClassSourceLookupTest, ConcreteGenericIndexMatchesTheFilesOnDisk) {
  LookupTree tree;
  // The list covers the edges of the naming rule: one stem in both directories, a file in a nested
  // package, a name that starts with the __T_ marker, a name without the marker, and a marked name
  // with another extension.
  const std::vector<fs::path> files = {
      tree.genericsDirectory() / "List__T_Int__01.zv",      tree.genericsDirectory() / "a/b/Map__T_K_V__2.zv",
      tree.genericsDirectory() / "__T_Lead__3.zv",          tree.libraryCacheDirectory() / "Set__T_Int__4.zv",
      tree.libraryCacheDirectory() / "List__T_Int__01.zv", tree.genericsDirectory() / "Plain.zv",
      tree.genericsDirectory() / "Other__T_X__5.txt",
  };
  for (const fs::path &file : files) testing::writeFile(file, "class X:\n    pass\n");
  LoaderFixtureTree::resetLoader();
  const auto index = concreteGenericSourceIndex();

  // The stems and package-qualified stems that find lists.
  std::set<std::string> expected;
  // The expected names come from the find command, so the index is checked against a second,
  // independent reading of the disk. In its pattern the star also matches nothing, which is why
  // __T_Lead__3.zv counts.
  for (const fs::path &directory : {tree.libraryCacheDirectory(), tree.genericsDirectory()}) {
    const std::string command = "find '" + directory.string() + "' -name '*__T_*.zv'";
    FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      // fgets keeps the newline at the end of each line, and one character is cut off to remove
      // it.
      fs::path file(std::string(line, std::strlen(line) - 1));
      expected.insert(file.stem().string());
      // The directories between the base and the file become the package. For a/b/Map__T_K_V__2.zv
      // this adds a.b.Map__T_K_V__2 beside the bare stem, while a file directly in the base has an
      // empty relative path and gives the stem alone.
      const fs::path relative = file.lexically_relative(directory).parent_path();
      if (!relative.empty()) {
        std::string package = relative.generic_string();
        std::replace(package.begin(), package.end(), '/', '.');
        expected.insert(package + "." + file.stem().string());
      }
    }
    ::pclose(pipe);
  }
  std::set<std::string> indexed;
  for (const auto &[name, path] : *index) indexed.insert(name);
  EXPECT_EQ(indexed, expected);
  // The generics cache directory wins over the library cache for one stem.
  EXPECT_EQ(index->at("List__T_Int__01"), canonicalSourcePath(tree.genericsDirectory() / "List__T_Int__01.zv"));
  EXPECT_EQ(index->at("a.b.Map__T_K_V__2"), canonicalSourcePath(tree.genericsDirectory() / "a/b/Map__T_K_V__2.zv"));
}

TEST(ClassSourceLookupTest, LookupRootsFollowTheSettings) {
  LookupTree tree;
  const std::vector<std::string> roots = *classPathRoots();
  // The size is asserted before the elements are read by index from both ends, since a shorter
  // list would be read out of range.
  ASSERT_GE(roots.size(), 4u);
  EXPECT_EQ(roots[0], tree.text("home/lib"));
  EXPECT_EQ(roots[1], tree.text("root1"));
  EXPECT_EQ(roots[2], tree.text("root2"));
  EXPECT_EQ(roots[roots.size() - 2], tree.libraryCacheDirectory().string());
  EXPECT_EQ(roots.back(), tree.genericsDirectory().string());
  // A set drops repeats, so equal sizes mean that no root is listed twice.
  EXPECT_EQ(std::set<std::string>(roots.begin(), roots.end()).size(), roots.size());
  EXPECT_EQ(*generatedGenericsDirectories(),
            (std::vector<std::string>{tree.libraryCacheDirectory().string(), tree.genericsDirectory().string()}));
  // A new root shows at once; the index keys change only after the thread reset.
  const std::string relativeKey = classpathIndexKey("relative-sources");
  fs::create_directories(tree / "root3");
  ASSERT_TRUE(Runtime::getInstance().addClassPathRoot(tree.text("root3")));
  const auto withRoot3 = classPathRoots();
  EXPECT_NE(std::find(withRoot3->begin(), withRoot3->end(), tree.text("root3")), withRoot3->end());
  // classPathRoots already shows root3, but the key is still the remembered one. Code that adds a
  // root at run time has to call resetThreadCaches before the indexes take the new root into
  // account.
  EXPECT_EQ(classpathIndexKey("relative-sources"), relativeKey);
  ClassLoader::resetThreadCaches();
  EXPECT_NE(classpathIndexKey("relative-sources"), relativeKey);
  EXPECT_TRUE(relativeKey.starts_with("relative-sources\n" + tree.canonical("home/lib") + "\n"));
}

TEST(ClassSourceLookupTest, SourceFilesAnswerSmallQuestions) {
  LookupTree tree;
  // A directory with the source extension and a file with the extension in capitals: the first
  // must be refused because it is not a file, the second accepted.
  std::filesystem::create_directories(tree / "root1/Dir.zv");
  tree.write("root1/Upper.ZV", "class Upper:\n");
  struct Case {
    const char *file;
    bool exists;
  };
  const Case cases[] = {{"root1/app/Main.zv", true}, {"root1/app/Nope.zv", false}, {"root1/Dir.zv", false},
                        {"root1/Upper.ZV", true},    {"root1", false},             {"", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // The empty name is passed as an empty path, because joining it to the tree would give the
    // tree's own directory and test something else.
    EXPECT_EQ(isExistingSourceFile(std::string(c.file).empty() ? fs::path() : tree / c.file), c.exists);
  }
  // The type text is reduced before the comparison: the array brackets, the arguments and the
  // package go, and Local is left.
  EXPECT_TRUE(sourceDeclaresType("app.Local<Int>[]", tree.text("root1/app/Main.zv")));
  EXPECT_TRUE(sourceDeclaresType("Helper", tree.text("root1/app/Main.zv")));
  EXPECT_TRUE(sourceDeclaresType("Main$Helper", tree.text("root1/app/Main.zv")));
  EXPECT_FALSE(sourceDeclaresType("Circle", tree.text("root1/app/Main.zv")));
  EXPECT_TRUE(fileDeclaresClassInPackage(tree / "root1/app/Main.zv", "app", "Local"));
  // Helper is declared in the file, as sourceDeclaresType confirms, but it is not public, so the
  // questions asked on behalf of a package answer no.
  EXPECT_FALSE(fileDeclaresClassInPackage(tree / "root1/app/Main.zv", "app", "Helper"));
  EXPECT_FALSE(fileDeclaresClassInPackage(tree / "root1/app/Main.zv", "util", "Local"));
  EXPECT_TRUE(classFileExistsInPackage("dup", "Both"));
  EXPECT_FALSE(classFileExistsInPackage("app", "Circle"));  // named unlike its file
  EXPECT_TRUE(isTypeDeclaredInPackage("Sibling", tree.text("root1/app/Main.zv"), "app"));
  EXPECT_FALSE(isTypeDeclaredInPackage("Helper", tree.text("root1/app/Main.zv"), "app"));
  EXPECT_FALSE(isTypeDeclaredInPackage("Sibling", tree.text("root1/app/Main.zv"), ""));
  // No metadata: the shared empty record.
  EXPECT_EQ(sourceMetadataFor("").get(), sourceMetadataFor("").get());
  EXPECT_TRUE(sourceMetadataFor(tree.text("root1/Nope.zv"))->topLevelTypes.empty());
  // The qualified-package index: first root wins, no subdirectories, no file-private types.
  const auto index = qualifiedPackageSourceIndex("app");
  // The index is keyed by declared names, which is how app.Circle leads to Shapes.zv although
  // classFileExistsInPackage denies it above.
  EXPECT_EQ(index->at("app.Circle"), tree.canonical("root1/app/Shapes.zv"));
  EXPECT_EQ(index->at("app.Second"), tree.canonical("root2/app/Second.zv"));
  EXPECT_FALSE(index->contains("app.Helper"));
  EXPECT_EQ(qualifiedPackageSourceIndex("dup")->at("dup.Both"), tree.canonical("root1/dup/Both.zv"));
}

} // namespace
} // namespace zolv::compiler
