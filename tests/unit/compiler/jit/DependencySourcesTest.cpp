// Where recorded dependencies are found now: library paths of another
// installation, the shared caches, the source behind a cached object.
#include "compiler/jit/DependencySources.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <fstream>

namespace zolv::compiler {
namespace {

using pipeline_test::PipelineTree;
namespace fs = std::filesystem;

TEST(DependencySources, CacheKeysMapBackToTheirSources) {
  struct Case {
    const char *key;
    const char *source;
  };
  const Case cases[] = {
      {"root/home/me/proj/Main.o", "/home/me/proj/Main.zv"},
      {"root/a/X.o", "/a/X.zv"},
      {"root/a/b/../X", "/a/X.zv"},
      {"root", ""},
      {"drive_c/Users/Main.o", ""},
      {"lib/zolv/String.o", ""},
      {"rooted/a/X.o", ""},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(sourcePathFromCacheKey(c.key).string(), c.source) << c.key;
}

// The last "/lib/" decides, as the class loader's library paths do.
TEST(DependencySources, ClassNamesOfLibrarySources) {
  struct Case {
    const char *path;
    const char *className;
  };
  const Case cases[] = {
      {"/inst/lib/zolv/io/File.zv", "zolv.io.File"},
      {"C:\\inst\\lib\\zolv\\io\\File.zv", "zolv.io.File"},
      {"/x/lib/Foo.zv", "Foo"},
      {"/lib/a/lib/B.zv", "B"},
      {"/x/lib/Foo.zvx", ""},
      {"/x/src/Foo.zv", ""},
      {"/x/lib/.zv", ""},
      // A version branch's library cache: its key is no package.
      {"/c/0.1.6/lib/0123456789abcdef/zolv/io/File.zv", "zolv.io.File"},
      {"/c/0.1.6/lib/0123456789abcdeF/zolv/File.zv", "0123456789abcdeF.zolv.File"},
      {"/c/0.1.5/lib/0123456789abcdef/zolv/File.zv", "0123456789abcdef.zolv.File"},
      {"/c/0.1.6/lib/0123456789abcde/File.zv", "0123456789abcde.File"},
      {"/c/0.1.6/lib/0123456789abcdef/.zv", ""},
      {"zv", ""},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(classNameFromLibrarySourcePath(c.path), c.className) << c.path;
}

class DependencySourceTree : public PipelineTree {};

TEST_F(DependencySourceTree, RecordedPathsResolveToSourcesThatExistNow) {
  const fs::path here = source("inst/lib/zolv/io/File.zv", "class File\n");
  const fs::path kept = source("app/Kept.zv", "class Kept\n");
  const std::string foreignLibrary = (tree / "elsewhere/lib/zolv/io/File.zv").string();
  struct Case {
    std::string recorded;
    std::string resolved;
  };
  const Case cases[] = {
      {foreignLibrary, here.string()},               // another installation's library file
      {here.string(), here.string()},                // the library file itself stays
      {kept.string(), kept.string()},                // an existing application source stays
      {(tree / "app/Gone.zv").string(), (tree / "app/Gone.zv").string()}, // no "/lib/": unchanged
      {(tree / "app/notes.txt").string(), (tree / "app/notes.txt").string()},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(resolveDependencySourcePath(c.recorded, nullptr), c.resolved) << c.recorded;
}

// An object copied from another cache (an installation's seed) names the
// generic instance generated there; the same instance in this cache is used.
TEST_F(DependencySourceTree, InstancesOfAnotherCacheMoveOntoThisOne) {
  const fs::path libraryCache(settings().copyStandardLibraryCacheDirectory());
  const fs::path here = libraryCache / "zolv/collections/Box__T_Int__0123.zv";
  fs::create_directories(here.parent_path());
  std::ofstream(here) << "class Box__T_Int__0123\n";
  const fs::path foreign =
      tree / "other-cache/0.1.6/lib" / libraryCache.filename() / "zolv/collections/Box__T_Int__0123.zv";
  fs::create_directories(foreign.parent_path());
  std::ofstream(foreign) << "class Box__T_Int__0123\n";
  EXPECT_EQ(resolveDependencySourcePath(foreign.string(), nullptr),
            SourceManager::instance().canonicalPathOf(here));
}

TEST_F(DependencySourceTree, SharedCacheSources) {
  Runtime &runtime = Runtime::getInstance();
  const fs::path generics(runtime.genericsCacheDirectory());
  const fs::path forSnippet = generics / "List__T_Int.zv";
  const fs::path forScript = generics / "List__T_Str.zv";
  const fs::path plain = generics / "Map__T_Int.zv";
  // Instances made for the interactive loop's unit and for one of its chunks.
  const fs::path forReplUnit = generics / "Box__T_Point.zv";
  const fs::path forReplChunk = generics / "Box__T_Pair.zv";
  tree.file(fs::relative(forReplUnit, tree.root()), "# @zolv-generic-caller-source-unit <REPL-3>.zv\nclass A\n");
  tree.file(fs::relative(forReplChunk, tree.root()), "# @zolv-generic-caller-source-unit repl_chunk_12\nclass A\n");
  tree.file(fs::relative(forSnippet, tree.root()),
            "# @zolv-generic-caller-source-unit /w/zolv_eval_2.zv\nclass List__T_Int\n");
  tree.file(fs::relative(forScript, tree.root()), "package x\n# @zolv-generic-caller-source-unit /w/main.zv\nclass A\n");
  tree.file(fs::relative(plain, tree.root()), "class Map__T_Int\n");
  struct Case {
    std::string path;
    bool shared;
  };
  const Case cases[] = {
      {(library / "zolv/Application.zv").string(), true},
      {(fs::path(runtime.copyStandardLibraryCacheDirectory()) / "zolv/X.zv").string(), true},
      {forSnippet.string(), false},
      {forScript.string(), true},
      {forReplUnit.string(), false},
      {forReplChunk.string(), false},
      {plain.string(), true},
      {(app / "Main.zv").string(), false},
      {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isSharedCacheSource(c.path), c.shared) << c.path;
}

TEST_F(DependencySourceTree, ObjectsMapBackToTheirSources) {
  Runtime &runtime = Runtime::getInstance();
  const fs::path main = source("app/Main.zv", "print(1)\n");
  const fs::path libraryFile = library / "zolv/Application.zv";
  EXPECT_EQ(sourcePathOfObject(objectPathForSourcePath(main).string()), main);
  EXPECT_EQ(sourcePathOfObject(objectPathForSourcePath(libraryFile).string()), libraryFile);
  // Not below a mirrored root: the object path with ".zv".
  const fs::path odd = fs::path(runtime.applicationCacheDirectory()) / "other/X.o";
  EXPECT_EQ(sourcePathOfObject(odd.string()), fs::path(runtime.applicationCacheDirectory()) / "other/X.zv");
  EXPECT_EQ(sourcePathOfObject(""), fs::path());
  // A member's owner found beside the object's source.
  const fs::path point = source("app/Point.zv", "class Point\n");
  EXPECT_EQ(siblingSourceForSymbol(objectPathForSourcePath(main).string(), "__zolv_m_Point_x"), point.string());
  EXPECT_EQ(siblingSourceForSymbol(objectPathForSourcePath(main).string(), "__zolv_m_Absent_x"), "");
  EXPECT_EQ(siblingSourceForSymbol(objectPathForSourcePath(main).string(), "__zolv_m_List__T_Int_x"), "");
}

TEST_F(DependencySourceTree, CallerUnitDirectiveIsReadFromTheHeaderOnly) {
  struct Case {
    const char *text;
    const char *caller;
  };
  const Case cases[] = {
      {"# @zolv-generic-caller-source-unit /w/a.zv\n# @zolv-generic-caller-source-unit /w/b.zv\n", "/w/a.zv"},
      {"package p\nimport q\n\n  # @zolv-generic-caller-source-unit   /w/a.zv  \nclass A\n", "/w/a.zv"},
      {"class A\n# @zolv-generic-caller-source-unit /w/a.zv\n", ""},
      {"# @zolv-generic-caller-source-unit\nclass A\n", ""},
      {"", ""},
  };
  int index = 0;
  for (const Case &c : cases) {
    const fs::path file = source("app/G" + std::to_string(index++) + ".zv", c.text);
    EXPECT_EQ(readCallerSourceUnitDirective(file), c.caller) << c.text;
  }
  EXPECT_EQ(readCallerSourceUnitDirective(tree / "app/missing.zv"), "");
}

} // namespace
} // namespace zolv::compiler
