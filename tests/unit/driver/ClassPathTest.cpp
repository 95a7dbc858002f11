/*
 * Checks how the class path is put together, first through free functions that split lists,
 * normalise and compare paths and look for the standard library, then through the Runtime.
 * ClassPathRuntimeTest feeds a made-up command line to Runtime::getInstance() and compares the
 * roots it reports afterwards. That instance is shared by the tests, so environment variables and
 * folders have to be in place before the initialize call that is meant to see them. Expected paths
 * are built from a temporary tree or the current directory, which keeps the results independent of
 * the machine.
 */
#include "driver/ClassPath.h"
#include "driver/Runtime.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using zolv::testing::ArgumentVector;
using zolv::testing::ScopedEnvironment;
using zolv::testing::TempTree;

// The colon separates. "a::b:" has four parts, two of them empty, and yields just a and b. Blanks
// are not trimmed, because they can belong to a directory name.
TEST(ClassPathFunctionsTest, SplitPathListDropsEmptyPartsAndKeepsBlanks) {
  struct Case {
    std::string input;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"", {}},
      {":", {}},
      {"a::b:", {"a", "b"}},
      {"/x/y", {"/x/y"}},
      {" a : b", {" a ", " b"}},
  };
  for (const Case &c : cases) EXPECT_EQ(splitPathList(c.input), c.expected) << c.input;
}

// "/a/bc" starts with the text "/a/b" but is not inside it, so a plain prefix test would be wrong.
// A path lies within itself, a trailing separator on the base changes nothing, letter case counts,
// and an empty path or base gives false.
TEST(ClassPathFunctionsTest, IsPathWithinComparesWholeElementsExactly) {
  struct Case {
    std::string path;
    std::string base;
    bool expected;
  };
  const Case cases[] = {
      {"/a/b/c.zv", "/a/b", true},  {"/a/b", "/a/b", true},    {"/a/b", "/a/b/", true},
      {"/a/bc", "/a/b", false},     {"/a", "/a/b", false},     {"/A/b/c", "/a/b", false},
      {"", "/a", false},            {"/a", "", false},         {"/", "/", true},
  };
  for (const Case &c : cases) EXPECT_EQ(isPathWithin(c.path, c.base), c.expected) << c.path << " in " << c.base;
}

// An empty path stays empty instead of turning into the current directory. Dots are resolved and a
// trailing separator goes: in "/a/./b/../c/" the b and the ".." cancel out, which leaves "/a/c".
TEST(ClassPathFunctionsTest, AbsoluteNormalPath) {
  const fs::path cwd = currentDirectoryOrDot();
  struct Case {
    fs::path input;
    fs::path expected;
  };
  const Case cases[] = {
      {"", ""},
      {"/a/./b/../c/", "/a/c"},
      {"/", "/"},
      {"rel/x", cwd / "rel/x"},
      {"rel/../y/", cwd / "y"},
  };
  // fs::path compares element by element, and a trailing separator adds an empty last element, so
  // "/a/c/" would not equal "/a/c" here.
  for (const Case &c : cases) EXPECT_EQ(absoluteNormalPath(c.input), c.expected) << c.input;
  EXPECT_EQ(resolveAgainstCurrentDirectory("q"), cwd / "q");
}

// The answer is a "lib" folder chosen from the folder names above the executable. A bin folder
// leads to the lib beside it. Release or RelWithDebInfo is skipped, and so is a "build" folder
// above it, so build/Release gives without/lib but out/Release gives out/lib. Names compare
// exactly: "release" is an ordinary folder and gets its own lib.
TEST(ClassPathFunctionsTest, InstallationRootOfBuildTreesAndPrefixes) {
  TempTree tree;
  const fs::path withMarker = tree / "withMarker";
  const fs::path without = tree / "without";
  // Only this tree holds a library, which is what separates the two build/bin rows: with the
  // marker the lib above build wins, without it the lib inside build.
  tree.standardLibrary("withMarker/lib");
  struct Case {
    fs::path executable;
    fs::path expected;
  };
  const Case cases[] = {
      {"", ""},
      {"/opt/zolv/bin/zolvw", "/opt/zolv/lib"},
      {without / "build/Release/zolvw", without / "lib"},
      {without / "out/Release/zolvw", without / "out/lib"},
      {withMarker / "build/bin/zolvw", withMarker / "lib"},
      {without / "build/bin/zolvw", without / "build/lib"},
      {without / "build/zolvw", without / "lib"},
      {without / "tools/zolvw", without / "tools/lib"},
      {without / "build/RelWithDebInfo/zolvw", without / "lib"},
      {without / "build/release/zolvw", without / "build/release/lib"},
  };
  for (const Case &c : cases) EXPECT_EQ(findInstallationRoot(c.executable), c.expected) << c.executable;
}

TEST(ClassPathFunctionsTest, StandardLibraryRootNearSearchesFourDirectories) {
  TempTree tree;
  tree.standardLibrary("lib");
  // The current directory and its three nearest ancestors.
  EXPECT_EQ(findStandardLibraryRootNear(tree.directory("a/b/c")), tree / "lib");
  // From a/b/c/d the four folders searched are d, c, b and a. The tree's root would be the fifth,
  // so its lib is not found.
  EXPECT_EQ(findStandardLibraryRootNear(tree.directory("a/b/c/d")), fs::path());
  EXPECT_EQ(findStandardLibraryRootNear(tree.root()), tree / "lib");
}

// The search climbs from a source file to a folder named zolv and answers with that folder's
// parent, provided the parent holds the library. Otherwise it returns an empty path.
TEST(ClassPathFunctionsTest, StandardLibraryRootAboveFindsTheZolvPackageParent) {
  TempTree tree;
  tree.standardLibrary("d");
  tree.file("d/zolv/text/String.zv");
  // The e tree spells the package folder with a capital letter, so it must neither count as a
  // library itself nor be found from a file below it.
  tree.file("e/Zolv/Application.zv");
  tree.file("e/Zolv/text/String.zv");
  EXPECT_EQ(findStandardLibraryRootAbove(tree / "d/zolv/text/String.zv"), tree / "d");
  EXPECT_EQ(findStandardLibraryRootAbove(tree / "d/zolv/Application.zv"), tree / "d");
  // Package names compare exactly.
  EXPECT_EQ(findStandardLibraryRootAbove(tree / "e/Zolv/text/String.zv"), fs::path());
  // The library does sit in d, but no element of this path is named zolv, so nothing is found.
  EXPECT_EQ(findStandardLibraryRootAbove(tree / "d/other/String.zv"), fs::path());
  // Only a folder above the last element counts; after a trailing separator
  // the last element is such a folder.
  EXPECT_EQ(findStandardLibraryRootAbove(tree / "d/zolv"), fs::path());
  EXPECT_EQ(findStandardLibraryRootAbove(fs::path((tree / "d/zolv").string() + "/")), tree / "d");
  EXPECT_EQ(findStandardLibraryRootAbove(""), fs::path());
  EXPECT_FALSE(hasStandardLibraryMarker(""));
  EXPECT_FALSE(hasStandardLibraryMarker(tree / "e"));
}

TEST(ClassPathFunctionsTest, ExecutableLinksAreFollowedIntoAnInstallation) {
  TempTree tree;
  tree.standardLibrary("prefix/lib");
  const fs::path executable = tree.file("prefix/bin/zolvw");
  fs::create_directories(tree / "links");
  // A relative target counts from the folder of the link, not from the current directory:
  // links/../prefix/bin/zolvw becomes prefix/bin/zolvw.
  fs::create_symlink("../prefix/bin/zolvw", tree / "links/zolvw");
  fs::create_symlink(tree / "links/zolvw", tree / "links/second");
  // Two links are followed here, an absolute one to links/zolvw and then the relative one.
  EXPECT_EQ(resolveExecutableLinks(tree / "links/second"), executable);
  EXPECT_EQ(resolveExecutableLinks(executable), executable);
  EXPECT_EQ(resolveExecutableLocation((tree / "links/zolvw").c_str()), executable);
}

TEST(ClassPathFunctionsTest, LinkChainLongerThanSixteenEndsAtThePathPassedIn) {
  TempTree tree;
  tree.file("elsewhere/zolvw");
  fs::path previous = tree / "elsewhere/zolvw";
  // link0 points at the file and every later link at the one before it, so previous ends as
  // link16, which is 17 steps away from the file.
  for (int index = 0; index < 17; ++index) {
    const fs::path link = tree / ("link" + std::to_string(index));
    fs::create_symlink(previous, link);
    previous = link;
  }
  // The result is the starting link, not one part of the way down the chain.
  EXPECT_EQ(resolveExecutableLinks(previous), previous);
}

TEST(ClassPathFunctionsTest, ExecutableLocationOfNoArgumentIsTheRunningModule) {
  const fs::path running = runningModulePath();
  // Stops here on an empty path, since the comparisons below would prove nothing if both sides
  // were empty.
  ASSERT_FALSE(running.empty());
  EXPECT_TRUE(running.is_absolute());
  EXPECT_EQ(resolveExecutableLocation(nullptr), running);
  EXPECT_EQ(resolveExecutableLocation(""), running);
  // A bare name is answered by the platform first.
  EXPECT_EQ(resolveExecutableLocation("zolvw"), running);
}

// --- Runtime::initialize and the class-path operations --------------------------

class ClassPathRuntimeTest : public ::testing::Test {
protected:
  // Settings are cleared first so that the roots depend on what the test sets and not on the
  // developer's shell. The executable lies in prefix/bin, which makes prefix/lib its installation
  // root; that folder holds a library only where a test creates one.
  void SetUp() override {
    zolv::testing::clearSettingsEnvironment(environment);
    environment.set("ZOLV_CACHE_HOME", (tree / "cache").string());
    executable = tree.file("prefix/bin/zolvw");
  }

  // Pass nullptr as script for a run without one. Each call must rebuild the roots from scratch,
  // because several tests call this repeatedly and expect nothing from the earlier call to remain.
  // Errors thrown while initializing reach the caller.
  std::vector<std::string> initialize(std::initializer_list<std::string> words, const char *script) {
    const ArgumentVector arguments(words);
    Runtime::getInstance().initialize(arguments.count(), arguments.vector(), script);
    return Runtime::getInstance().classPathRoots();
  }

  // Compares text exactly, so root has to be given in the normal form in which the Runtime lists
  // it.
  static bool contains(const std::vector<std::string> &roots, const fs::path &root) {
    return std::find(roots.begin(), roots.end(), root.string()) != roots.end();
  }

  // Members are destroyed in reverse order, so the tree outlives the environment object whose
  // values name folders inside it.
  TempTree tree;
  ScopedEnvironment environment;
  fs::path executable;
};

// The order is the library of ZOLV_HOME, the script's folder, the option's list, the environment's
// list and last the current directory. The word after the script adds no root.
TEST_F(ClassPathRuntimeTest, OrderOfTheClassPath) {
  const fs::path home = tree.standardLibrary("home/lib").parent_path();
  environment.set("ZOLV_HOME", home.string());
  environment.set("ZLASSPATH", (tree / "env1").string() + ":" + (tree / "env2").string());
  const fs::path script = tree.file("proj/main.zv");
  // The doubled and the trailing colon make empty parts, which must not show up as roots.
  const std::string list = (tree / "zp1").string() + "::" + (tree / "zp2").string() + ":";
  const auto roots = initialize({executable.string(), "-zp", list, script.string(), "arg"}, script.c_str());

  // zp1, zp2, env1 and env2 are never created, so initialize lists roots without requiring that
  // they exist. prefix/lib is absent, as ZOLV_HOME already supplies the library.
  const std::vector<std::string> expected = {
      (home / "lib").string(), (tree / "proj").string(),  (tree / "zp1").string(),
      (tree / "zp2").string(), (tree / "env1").string(), (tree / "env2").string(),
      currentDirectoryOrDot().string()};
  EXPECT_EQ(roots, expected);
  EXPECT_EQ(Runtime::getInstance().standardLibraryRoot(), (home / "lib").string());
  EXPECT_EQ(Runtime::getInstance().scriptPath(), script.string());
}

// An empty ZOLV_HOME is no setting: the class path is the one without it,
// and no "lib" below the current directory joins it.
TEST_F(ClassPathRuntimeTest, EmptyZolvHomeCountsAsUnset) {
  tree.standardLibrary("prefix/lib");
  environment.unset("ZOLV_HOME");
  const auto withoutHome = initialize({executable.string()}, nullptr);
  environment.set("ZOLV_HOME", "");
  const auto withEmptyHome = initialize({executable.string()}, nullptr);
  EXPECT_EQ(withEmptyHome, withoutHome);
  // Joining an empty home with "lib" gives a relative path, which would become the lib below the
  // current directory once made absolute.
  EXPECT_EQ(std::find(withEmptyHome.begin(), withEmptyHome.end(), (currentDirectoryOrDot() / "lib").string()),
            withEmptyHome.end());
  EXPECT_EQ(withEmptyHome.front(), (tree / "prefix/lib").string());
}

// The emptyhome folder does not exist, yet its lib keeps the first place. The library root is a
// separate answer and skips to prefix/lib, the first root that really holds the library.
TEST_F(ClassPathRuntimeTest, InstallationRootComesSecondWhenZolvHomeHasNoLibrary) {
  tree.standardLibrary("prefix/lib");
  environment.set("ZOLV_HOME", (tree / "emptyhome").string());
  const auto roots = initialize({executable.string()}, nullptr);
  // Guards the indexing below. The three expected roots are the home's lib, the installation's lib
  // and the current directory.
  ASSERT_GE(roots.size(), 3u);
  EXPECT_EQ(roots[0], (tree / "emptyhome/lib").string());
  EXPECT_EQ(roots[1], (tree / "prefix/lib").string());
  EXPECT_EQ(Runtime::getInstance().standardLibraryRoot(), (tree / "prefix/lib").string());
  EXPECT_EQ(Runtime::getInstance().scriptPath(), "");
}

TEST_F(ClassPathRuntimeTest, ClassPathOptionWithoutValueFails) {
  for (const std::string option : {"-zp", "--zlasspath"}) {
    try {
      initialize({executable.string(), option}, nullptr);
      // Without this line, a call that throws nothing would let the test pass.
      ADD_FAILURE() << "no error for " << option;
    } catch (const std::runtime_error &error) {
      // The message ends with the option as it was typed, so the short and the long spelling are
      // told apart.
      EXPECT_EQ(std::string(error.what()), std::string(missingPathListMessage) + option);
    }
  }
}

TEST_F(ClassPathRuntimeTest, ArgumentsAfterTheScriptBelongToIt) {
  const fs::path script = tree.file("proj/main.zv");
  // The scan stops at the script's own text.
  auto roots = initialize({executable.string(), script.string(), "-zp", (tree / "x").string()}, script.c_str());
  EXPECT_FALSE(contains(roots, tree / "x"));
  // A relative argument naming the same absolute path stops it too.
  const fs::path local = currentDirectoryOrDot() / "settings-test-script.zv";
  roots = initialize({executable.string(), "settings-test-script.zv", "-zp", (tree / "y").string()},
                     local.c_str());
  EXPECT_FALSE(contains(roots, tree / "y"));
  EXPECT_EQ(Runtime::getInstance().scriptPath(), local.string());
  // Options before the script are read.
  roots = initialize({executable.string(), "--zlasspath", (tree / "z").string(), script.string()}, script.c_str());
  EXPECT_TRUE(contains(roots, tree / "z"));
}

TEST_F(ClassPathRuntimeTest, EnvironmentPathLists) {
  struct Case {
    // nullopt means the variable is not set, which differs from an empty string: an empty
    // ZLASSPATH still takes precedence over ZOLVPATH.
    std::optional<std::string> zlasspath;
    std::optional<std::string> zolvpath;
    std::vector<std::string> expectedRoots;
  };
  const std::string a = (tree / "a").string();
  const std::string b = (tree / "b").string();
  const Case cases[] = {
      {std::nullopt, a + ":" + b, {a, b}},
      {"", a, {}},            // defined as empty: hides ZOLVPATH
      {b, a, {b}},
      {a + "::" + a + "/", std::nullopt, {a}},
  };
  for (const Case &c : cases) {
    // Both variables are set or unset for every row, since values from the row before would
    // otherwise carry over.
    if (c.zlasspath) environment.set("ZLASSPATH", *c.zlasspath);
    else environment.unset("ZLASSPATH");
    if (c.zolvpath) environment.set("ZOLVPATH", *c.zolvpath);
    else environment.unset("ZOLVPATH");
    const auto roots = initialize({executable.string()}, nullptr);
    std::vector<std::string> fromEnvironment;
    // Keeps just the roots under test, in their order. The installation's lib and the current
    // directory are also listed but do not matter here.
    for (const std::string &root : roots) {
      if (root == a || root == b) fromEnvironment.push_back(root);
    }
    EXPECT_EQ(fromEnvironment, c.expectedRoots) << c.zlasspath.value_or("<unset>");
  }
}

// x, "x/" and "x/./" normalise to the same text and collapse into the first occurrence, while X
// remains a root of its own.
TEST_F(ClassPathRuntimeTest, DuplicateRootsAreDroppedExactly) {
  const std::string x = (tree / "x").string();
  const std::string upper = (tree / "X").string();
  const auto roots = initialize({executable.string(), "-zp", x + ":" + x + "/:" + upper + ":" + x + "/./"}, nullptr);
  EXPECT_EQ(std::count(roots.begin(), roots.end(), x), 1);
  EXPECT_EQ(std::count(roots.begin(), roots.end(), upper), 1);
  const auto first = std::find(roots.begin(), roots.end(), x);
  // Relies on the counts above: if X were missing, find would return end() and this comparison
  // would still hold.
  EXPECT_LT(first, std::find(roots.begin(), roots.end(), upper));
}

// A root is accepted if it is an existing directory that is not listed yet. The row order matters:
// "fresh" succeeds once and is a duplicate the second time.
TEST_F(ClassPathRuntimeTest, AddClassPathRootAcceptsOnlyNewDirectories) {
  tree.directory("present");
  tree.directory("fresh");
  tree.file("regular.txt");
  initialize({executable.string(), "-zp", (tree / "present").string()}, nullptr);
  Runtime &runtime = Runtime::getInstance();
  const auto before = runtime.classPathRoots();
  const std::uint64_t generation = runtime.generation();

  struct Case {
    std::string path;
    bool expected;
  };
  const Case cases[] = {
      {"", false},
      {(tree / "regular.txt").string(), false},
      {(tree / "missing").string(), false},
      {(tree / "present").string(), false},
      {(tree / "present/").string(), false},
      {(tree / "fresh").string(), true},
      {(tree / "fresh").string(), false},
  };
  for (const Case &c : cases) EXPECT_EQ(runtime.addClassPathRoot(c.path), c.expected) << c.path;

  // The new root goes to the very end, behind the current directory, and the roots already there
  // keep their places.
  auto expected = before;
  expected.push_back((tree / "fresh").string());
  EXPECT_EQ(runtime.classPathRoots(), expected);
  // Adding a root leaves the generation as it was.
  EXPECT_EQ(runtime.generation(), generation);
}

// With ZOLV_HOME cleared and no library in prefix/lib, the folder given by -zp has to supply the
// library root.
TEST_F(ClassPathRuntimeTest, StandardLibraryFoundOnTheClassPath) {
  const fs::path library = tree.standardLibrary("sources");
  initialize({executable.string(), "-zp", library.string()}, nullptr);
  EXPECT_EQ(Runtime::getInstance().standardLibraryRoot(), library.string());
}

TEST_F(ClassPathRuntimeTest, StandardLibrarySourceClassification) {
  const fs::path root = tree.standardLibrary("inst/lib");
  environment.set("ZOLV_HOME", (tree / "inst").string());
  // This second library is not on the class path. Its files still count as library sources, but
  // only inside its zolv folder, so other/notzolv is rejected.
  const fs::path other = tree.standardLibrary("other");
  initialize({executable.string()}, nullptr);
  Runtime &runtime = Runtime::getInstance();

  struct Case {
    std::string path;
    bool expected;
  };
  const Case cases[] = {
      {"", false},
      {(root / "zolv/text/String.zv").string(), true},
      {(root / "zolv/../zolv/io/File.zv").string(), true},
      {root.string(), true},
      {(tree / "app/main.zv").string(), false},
      // Below another directory holding the marker, inside its zolv package.
      {(other / "zolv/text/String.zv").string(), true},
      {(other / "notzolv/String.zv").string(), false},
  };
  for (int round = 0; round < 2; ++round) { // the second round answers from the memos
    for (const Case &c : cases) EXPECT_EQ(runtime.isStandardLibrarySource(c.path), c.expected) << c.path;
  }
}

} // namespace
} // namespace zolv::compiler
