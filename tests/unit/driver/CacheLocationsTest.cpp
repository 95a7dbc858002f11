/*
 * Checks where compiled objects are cached: how the cache home is chosen, how source paths turn
 * into object paths, and which cache directories are refused. The first tests call the path
 * functions directly. The others use a fixture that prepares an installation in a temporary tree
 * and leaves it to each test to initialise the shared Runtime once its environment is set. Runtime
 * derives its directories and checks the cache home at that point, so a change to the environment
 * has no effect before the next initialisation. The last tests cover permissions and ownership,
 * which are checked again when a cache directory is created.
 */
#include "driver/CacheLocations.h"
#include "compiler/base/SourcePaths.h"
#include "driver/ClassPath.h"
#include "driver/Runtime.h"
#include "platform/FileSystem.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using zolv::testing::ArgumentVector;
using zolv::testing::ScopedEnvironment;
using zolv::testing::TempTree;

// The user id keeps the caches of different users apart in a shared temporary directory.
std::string uidText() { return std::to_string(platform::effectiveUserId()); }

TEST(CacheLocationsTest, CacheHomeFromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::string expected;
  };
  // The first usable setting wins: ZOLV_CACHE_HOME as given, then XDG_CACHE_HOME with "zolv"
  // added, then HOME with ".cache/zolv", and last a directory in TMPDIR or /tmp. An empty value
  // counts as unset, and a relative XDG_CACHE_HOME, HOME or TMPDIR is passed over, so "relative"
  // for the last two ends in /tmp. The result is normalised: "/c/d/../e/" becomes "/c/e".
  const Case cases[] = {
      {{{"ZOLV_CACHE_HOME", "/c"}, {"XDG_CACHE_HOME", "/x"}, {"HOME", "/h"}}, "/c"},
      {{{"ZOLV_CACHE_HOME", "/c/d/../e/"}}, "/c/e"},
      {{{"ZOLV_CACHE_HOME", ""}, {"XDG_CACHE_HOME", "/x"}, {"HOME", "/h"}}, "/x/zolv"},
      {{{"XDG_CACHE_HOME", "relative"}, {"HOME", "/h"}}, "/h/.cache/zolv"},
      {{{"XDG_CACHE_HOME", ""}, {"HOME", "/h"}}, "/h/.cache/zolv"},
      {{{"HOME", ""}, {"TMPDIR", "/t"}}, "/t/zolv-cache-" + uidText()},
      {{{"HOME", "relative"}, {"TMPDIR", "relative"}}, "/tmp/zolv-cache-" + uidText()},
      {{}, "/tmp/zolv-cache-" + uidText()},
  };
  for (const Case &c : cases) {
    // A new scope for each case, so that the variables of one do not show in the next.
    ScopedEnvironment environment;
    zolv::testing::clearSettingsEnvironment(environment);
    for (const auto &[name, value] : c.variables) environment.set(name, value);
    EXPECT_EQ(resolveCacheHome(), fs::path(c.expected)) << c.expected;
  }
}

TEST(CacheLocationsTest, StandardLibraryKey) {
  // Fixed values, because the key is part of the directory names on disk: another way of computing
  // it would make every existing cache unreachable.
  EXPECT_EQ(standardLibraryKeyOfText(""), "14650fb0739d0383");
  EXPECT_EQ(standardLibraryKeyOfText("abc"), "e16801510db89efd");
  EXPECT_EQ(standardLibraryRootKey(""), "14650fb0739d0383");
  // A trailing slash is dropped before the key is computed, so both spellings of a root share one
  // branch.
  EXPECT_EQ(standardLibraryRootKey("/opt/zolv/lib/"), standardLibraryKeyOfText("/opt/zolv/lib"));
  // Letter case is part of the path.
  EXPECT_NE(standardLibraryRootKey("/A/lib"), standardLibraryRootKey("/a/lib"));
}

TEST(CacheLocationsTest, MirroredKeysAndObjectNames) {
  // The leading slash is replaced by "root", which makes the key relative. Joining an absolute
  // path to the cache directory would discard the cache directory.
  EXPECT_EQ(cachePathKeyForSource("/srv/app/main.zv"), fs::path("root/srv/app/main.zv"));
  EXPECT_EQ(cachePathKeyForSource("/"), fs::path("root"));
  EXPECT_EQ(cachePathKeyForSource("/generics/X.zv"), fs::path("root/generics/X.zv"));

  struct Case {
    fs::path source;
    fs::path expected;
  };
  // Only the last extension is replaced, so "x.tar.zv" gives "x.tar.o". A name without one, or
  // whose only dot comes first, gets ".o" added.
  const Case objects[] = {
      {"/a/b.zv", "/a/b.o"},      {"/a/x.tar.zv", "/a/x.tar.o"}, {"/a/noext", "/a/noext.o"},
      {"/a/.hidden", "/a/.hidden.o"},
  };
  for (const Case &c : objects) EXPECT_EQ(objectPathWithExtension(c.source), c.expected) << c.source;

  struct EvalCase {
    fs::path source;
    bool expected;
  };
  // The file name decides, not its directory: it must start with "zolv_eval" in this letter case
  // and end in ".zv".
  const EvalCase evalUnits[] = {
      {"/d/zolv_eval.zv", true},       {"zolv_eval_7.zv", true},  {"/d/zolv_eval_7.txt", false},
      {"/d/Zolv_Eval.zv", false},      {"/d/my_zolv_eval.zv", false},
  };
  for (const EvalCase &c : evalUnits) EXPECT_EQ(isEvalUnitPath(c.source), c.expected) << c.source;
}

// SetUp prepares files and variables but does not initialise Runtime, so a test can still change
// the environment first.
class CacheRuntimeTest : public ::testing::Test {
protected:
  void SetUp() override {
    zolv::testing::clearSettingsEnvironment(environment);
    environment.set("ZOLV_CACHE_HOME", (tree / "cache").string());
    executable = tree.file("prefix/bin/zolvw");
    library = tree.standardLibrary("inst/lib");
    environment.set("ZOLV_HOME", (tree / "inst").string());
  }

  // Reads the environment again each time it is called; tests call it a second time to see what a
  // changed setting does.
  void initialize(const char *script = nullptr) {
    const ArgumentVector arguments({executable.string()});
    runtime.initialize(arguments.count(), arguments.vector(), script);
  }

  // Builds the whole message, so that the tests pin the directory named in it as well as the
  // reason.
  std::string refusal(const fs::path &directory, std::string_view reason) {
    return std::string(cacheHomeRefusedPrefix) + directory.string() + "': " + std::string(reason);
  }

  void expectRefusal(const fs::path &directory, std::string_view reason) {
    try {
      initialize();
      // Does not throw, so a wrongly accepted cache is reported here and not mistaken for a
      // refusal.
      ADD_FAILURE() << "cache accepted: " << directory;
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(std::string(error.what()), refusal(directory, reason));
    }
  }

  TempTree tree;
  ScopedEnvironment environment;
  fs::path executable;
  fs::path library;
  // The same object in every test of the process. What it holds carries over, so the tests compare
  // its generation with an earlier reading and not with a fixed number.
  Runtime &runtime = Runtime::getInstance();
};

TEST_F(CacheRuntimeTest, DirectoryLayout) {
  initialize();
  const fs::path version = tree / "cache/0.1.6";
  EXPECT_EQ(runtime.versionCacheRoot(), version.string());
  // The application branch carries the key of the library root too, so it changes when the library
  // does.
  const fs::path application = version / "app" / standardLibraryRootKey(library.string());
  EXPECT_EQ(runtime.applicationCacheDirectory(), application.string());
  EXPECT_EQ(runtime.genericsCacheDirectory(), (application / "generics").string());
  const std::string expectedLibrary = (version / "lib" / standardLibraryRootKey(library.string())).string();
  EXPECT_EQ(runtime.standardLibraryCacheDirectory(), expectedLibrary);
  EXPECT_EQ(runtime.copyStandardLibraryCacheDirectory(), expectedLibrary);
  // Computing paths creates nothing.
  EXPECT_FALSE(fs::exists(tree / "cache"));
}

TEST_F(CacheRuntimeTest, ObjectPaths) {
  initialize();
  const fs::path version = tree / "cache/0.1.6";
  const fs::path application =
      version / "app" / standardLibraryRootKey(library.string()) / "root" / tree.root().relative_path();
  const fs::path libraryCache = version / "lib" / standardLibraryRootKey(library.string());
  const fs::path other = tree.standardLibrary("other");
  const fs::path otherCache = version / "lib" / standardLibraryRootKey(other.string());

  struct Case {
    std::string source;
    std::string expected;
  };
  // Three kinds of place are expected. An ordinary source is mirrored below the application
  // branch, a library source lies in its library's branch by its path below the root, and a source
  // already inside the cache keeps its object beside it. An evaluation unit gets an empty path,
  // meaning no object. Paths are normalised first, so "app/./sub/../main.zv" and "app//main.zv"
  // share the object of "app/main.zv".
  const Case cases[] = {
      {"", ""},
      {(tree / "app/main.zv").string(), (application / "app/main.o").string()},
      {(tree / "app/./sub/../main.zv").string(), (application / "app/main.o").string()},
      {(tree / "app/README").string(), (application / "app/README.o").string()},
      // The extension is what follows the name's last dot, unless that dot
      // begins the name.
      {(tree / "app/.hidden").string(), (application / "app/.hidden.o").string()},
      {(tree / "app/name.").string(), (application / "app/name.o").string()},
      {(tree / "app/v1.2.zv").string(), (application / "app/v1.2.o").string()},
      {(tree / "app.d/main").string(), (application / "app.d/main.o").string()},
      {(tree / "app//main.zv").string(), (application / "app/main.o").string()},
      {(version / "app/generics/.b").string(), (version / "app/generics/.b.o").string()},
      {(library / "zolv/text/String.zv").string(), (libraryCache / "zolv/text/String.o").string()},
      {(version / "app/generics/List__T_int.zv").string(), (version / "app/generics/List__T_int.o").string()},
      {(tree / "x/zolv_eval.zv").string(), ""},
      {(tree / "x/zolv_eval_7.zv").string(), ""},
      // The instance of a generic class an evaluation unit declares lies in
      // the cache and keeps its object there, though its name begins with
      // the unit's.
      {(version / "app/generics/zolv_eval_7$Box__T_Int__e6.zv").string(),
       (version / "app/generics/zolv_eval_7$Box__T_Int__e6.o").string()},
      {(tree / "x/zolv_eval_.zv").string(), ""},
      {(tree / "x.zv/zolv_eval").string(), (application / "x.zv/zolv_eval.o").string()},
      {(tree / "x/zolv_eval_7.txt").string(), (application / "x/zolv_eval_7.o").string()},
      {(tree / "x/Zolv_Eval.zv").string(), (application / "x/Zolv_Eval.o").string()},
      // Below another directory that holds the marker: that root's own branch.
      {(other / "zolv/text/String.zv").string(), (otherCache / "zolv/text/String.o").string()},
  };
  // The second round meets answers already recorded in the first and must agree with it.
  for (int round = 0; round < 2; ++round) {
    for (const Case &c : cases) EXPECT_EQ(runtime.objectPathForSource(c.source), c.expected) << c.source;
  }
}

TEST_F(CacheRuntimeTest, TwoLibraryRootsNeverShareAnObject) {
  // Both roots hold the same relative path, so nothing but the key of the root can tell the two
  // objects apart.
  tree.file("inst/lib/zolv/text/String.zv");
  const fs::path other = tree.standardLibrary("checkout");
  tree.file("checkout/zolv/text/String.zv");
  initialize();
  const std::string configured = runtime.objectPathForSource((library / "zolv/text/String.zv").string());
  const std::string stray = runtime.objectPathForSource((other / "zolv/text/String.zv").string());
  EXPECT_NE(configured, stray);
  EXPECT_FALSE(isPathWithin(stray, runtime.standardLibraryCacheDirectory()));
}

TEST_F(CacheRuntimeTest, RelativeAndAbsoluteTextsGiveOneObject) {
  initialize();
  // The source does not exist. The object path is worked out from the text and the current
  // directory alone.
  const std::string relative = "settings-relative/unit.zv";
  const std::string absolute = (currentDirectoryOrDot() / relative).string();
  EXPECT_EQ(runtime.objectPathForSource(relative), runtime.objectPathForSource(absolute));
  // Two empty answers would also be equal, so this rules them out.
  EXPECT_FALSE(runtime.objectPathForSource(relative).empty());
}

TEST_F(CacheRuntimeTest, InitializeInvalidatesOnlyOnChange) {
  initialize();
  // The generation tells whether recorded answers still hold: it must stay the same while the
  // settings do.
  const std::uint64_t generation = runtime.generation();
  const std::string before = runtime.applicationCacheDirectory();
  const std::string object = runtime.objectPathForSource((tree / "a.zv").string());
  initialize(); // nothing changed
  EXPECT_EQ(runtime.generation(), generation);

  // A root added later keeps every memoised answer.
  tree.directory("added");
  EXPECT_TRUE(runtime.addClassPathRoot((tree / "added").string()));
  EXPECT_EQ(runtime.objectPathForSource((tree / "a.zv").string()), object);
  EXPECT_EQ(runtime.generation(), generation);

  // Another cache home moves every derived path.
  environment.set("ZOLV_CACHE_HOME", (tree / "cache2").string());
  initialize();
  // Raised exactly once for one change, although several paths move with it.
  EXPECT_EQ(runtime.generation(), generation + 1);
  EXPECT_NE(runtime.applicationCacheDirectory(), before);
  EXPECT_EQ(runtime.applicationCacheDirectory(),
            (tree / "cache2/0.1.6/app" / standardLibraryRootKey(library.string())).string());
  EXPECT_TRUE(runtime.objectPathForSource((tree / "a.zv").string()).starts_with((tree / "cache2").string()));
}

TEST_F(CacheRuntimeTest, AnotherLibraryRootMovesTheLibraryBranch) {
  initialize();
  const std::string first = runtime.standardLibraryCacheDirectory();
  const std::string firstApplication = runtime.applicationCacheDirectory();
  const std::string script = (tree / "work/my-app.zv").string();
  // Asked before the library changes, so that the comparison at the end would catch an old
  // recorded answer being given out again.
  const std::string firstScriptObject = runtime.objectPathForSource(script);
  const fs::path second = tree.standardLibrary("inst2/lib");
  environment.set("ZOLV_HOME", (tree / "inst2").string());
  initialize();
  EXPECT_EQ(runtime.standardLibraryRoot(), second.string());
  EXPECT_NE(runtime.standardLibraryCacheDirectory(), first);
  EXPECT_TRUE(runtime.standardLibraryCacheDirectory().ends_with(standardLibraryRootKey(second.string())));
  // A program's objects (and its generic instances) were compiled against
  // one library: another library's runs keep theirs apart.
  EXPECT_NE(runtime.applicationCacheDirectory(), firstApplication);
  EXPECT_TRUE(runtime.applicationCacheDirectory().ends_with(standardLibraryRootKey(second.string())));
  // The generic instances follow the application branch, so they are kept apart for each library
  // without a key of their own.
  EXPECT_TRUE(isPathWithin(runtime.genericsCacheDirectory(), runtime.applicationCacheDirectory()));
  EXPECT_NE(runtime.objectPathForSource(script), firstScriptObject);
}

TEST_F(CacheRuntimeTest, ThreadsSeeOneAnswerEach) {
  initialize();
  std::vector<std::string> sources;
  // Gives 128 sources, half from the program and half from the library, so that both ways of
  // finding a path run at the same time.
  for (int index = 0; index < 64; ++index) {
    sources.push_back((tree / ("app/unit" + std::to_string(index) + ".zv")).string());
    sources.push_back((library / ("zolv/pkg/Class" + std::to_string(index) + ".zv")).string());
  }
  std::vector<std::string> expected;
  // Worked out on this thread before the others start, so the workers are compared with answers
  // found without competition.
  for (const std::string &source : sources) expected.push_back(runtime.objectPathForSource(source));

  // Sized before the threads start. Each worker writes to its own element and the outer vector
  // never grows, so no lock is needed.
  std::vector<std::vector<std::string>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t worker = 0; worker < seen.size(); ++worker) {
    threads.emplace_back([&, worker] {
      for (int round = 0; round < 3; ++round) {
        // Leaves the answers of the last round for the comparison. A wrong version root seen below
        // empties them, which makes the comparison fail.
        seen[worker].clear();
        for (const std::string &source : sources) seen[worker].push_back(runtime.objectPathForSource(source));
      }
      // A new thread starts with empty records and still sees the shared values.
      if (runtime.versionCacheRoot() != (tree / "cache/0.1.6").string()) seen[worker].clear();
    });
  }
  // The results may be read only after all workers have ended.
  for (std::thread &thread : threads) thread.join();
  for (const auto &answers : seen) EXPECT_EQ(answers, expected);
}

TEST_F(CacheRuntimeTest, CacheHomeMustBePrivate) {
  const fs::path home = tree / "cache";
  fs::create_directories(home);

  // Each write permission of group or others is refused on its own; read and
  // search permissions are not.
  struct Case {
    ::mode_t mode;
    bool refused;
  };
  // One bit is enough: 0720 and 0702 are refused for the write permission of group or others,
  // while 0755 and 0711 pass. 0500 passes too, since the check is about what others may do and not
  // whether the owner can write.
  const Case cases[] = {{0720, true},  {0702, true},  {0730, true},  {0703, true},  {0770, true},
                        {0707, true},  {0757, true},  {0777, true},  {0700, false}, {0750, false},
                        {0705, false}, {0755, false}, {0711, false}, {0500, false}};
  for (const Case &c : cases) {
    // The trace prints the mode in decimal, so 0720 appears as 464.
    SCOPED_TRACE(c.mode);
    ::chmod(home.c_str(), c.mode);
    if (c.refused) {
      expectRefusal(home, cacheHomeSharedWritableReason);
    } else {
      EXPECT_NO_THROW(initialize());
    }
  }
  ::chmod(home.c_str(), 0755);
  EXPECT_NO_THROW(initialize());

  // A link is refused, whatever it points to.
  const fs::path link = tree / "linked-cache";
  // The target was accepted just before, so the link itself is the one reason left for a refusal.
  fs::create_directory_symlink(home, link);
  environment.set("ZOLV_CACHE_HOME", link.string());
  expectRefusal(link, cacheHomeSymbolicLinkReason);
  environment.set("ZOLV_CACHE_HOME", home.string());

  // The version branch itself is checked too.
  fs::create_directories(home / "0.1.6");
  ::chmod((home / "0.1.6").c_str(), 0777);
  // The message names the version directory, not the cache home above it, which is in order here.
  expectRefusal(home / "0.1.6", cacheHomeSharedWritableReason);
  ::chmod((home / "0.1.6").c_str(), 0700);
  EXPECT_NO_THROW(initialize());

  const fs::path file = tree.file("plainfile");
  environment.set("ZOLV_CACHE_HOME", file.string());
  expectRefusal(file, cacheHomeNotDirectoryReason);
}

TEST_F(CacheRuntimeTest, ForeignCacheHomeIsRefused) {
  const fs::path home = tree.directory("foreign");
  // Picks an owner that differs from the current user: 65534 for root, root for everybody else.
  const uid_t other = platform::effectiveUserId() == 0 ? 65534 : 0;
  // The group stays as it is, because -1 means no change. Giving a directory away normally needs
  // root, so the test is skipped for ordinary users.
  if (::chown(home.c_str(), other, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "cannot give a directory away";
  ::chmod(home.c_str(), 0700);
  environment.set("ZOLV_CACHE_HOME", home.string());
  // The mode is 0700, so the owner is the only thing left to object to.
  expectRefusal(home, cacheHomeForeignOwnerReason);
}

TEST_F(CacheRuntimeTest, CacheDirectoriesAreCreatedPrivate) {
  initialize();
  const fs::path target = tree / "cache/0.1.6/app/root/x";
  createCacheDirectory(target);
  // Walks up from the deepest directory and stops before the temporary tree's root, so it checks
  // the five that were created: x, root, app, 0.1.6 and cache.
  for (fs::path directory = target; directory != tree.root(); directory = directory.parent_path()) {
    struct stat status {};
    ASSERT_EQ(::stat(directory.c_str(), &status), 0) << directory;
    // The mask removes the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0700u) << directory;
  }
  createCacheDirectory(target); // existing: nothing to do
  // A plain file where a parent directory is needed, so the creation below cannot succeed.
  tree.file("cache/0.1.6/blocker");
  EXPECT_THROW(createCacheDirectory(tree / "cache/0.1.6/blocker/sub"), std::runtime_error);
}

TEST_F(CacheRuntimeTest, CacheHomeTakenOverAfterTheCheckIsRefusedWhenWriting) {
  initialize(); // the cache home does not exist yet
  // Made after the check in initialize, which therefore never saw this directory.
  const fs::path home = tree.directory("cache");
  const uid_t other = platform::effectiveUserId() == 0 ? 65534 : 0;
  if (::chown(home.c_str(), other, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "cannot give a directory away";
  ::chmod(home.c_str(), 0777);
  try {
    createCacheDirectory(home / "0.1.6/app");
    ADD_FAILURE() << "foreign cache home accepted";
  } catch (const std::runtime_error &error) {
    // The directory is also writable by everyone, yet the owner is given as the reason, so
    // ownership is tested before the mode.
    EXPECT_EQ(std::string(error.what()), refusal(home, cacheHomeForeignOwnerReason));
  }
}

TEST_F(CacheRuntimeTest, LastResortLiesInTheTempTree) {
  // SetUp set this variable; without removing it the later choices would never be reached.
  environment.unset("ZOLV_CACHE_HOME");
  environment.set("TMPDIR", tree.root().string());
  initialize();
  EXPECT_EQ(runtime.versionCacheRoot(), (tree / ("zolv-cache-" + uidText()) / "0.1.6").string());
  // The fallback must not depend on where the program was started.
  EXPECT_FALSE(isPathWithin(runtime.versionCacheRoot(), currentDirectoryOrDot()));
}

} // namespace
} // namespace zolv::compiler
