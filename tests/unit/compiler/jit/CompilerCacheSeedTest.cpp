// The compiler cache seed: what is copied, what is kept, the marker, and the
// trust check (taken through its seam: tests may run as root).
#include "compiler/jit/CompilerCacheSeed.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <sys/stat.h>

namespace zolv::compiler {
namespace {

using pipeline_test::PipelineTree;
namespace fs = std::filesystem;

// The fixture gives each test a seed and a target path under the scratch tree. SetUp writes a
// matching abi.txt but creates no target, so a test can take the existence of target as proof that
// a run wrote something there.
class CompilerCacheSeed : public PipelineTree {
protected:
  void SetUp() override {
    PipelineTree::SetUp();
    seed = tree / "seed";
    target = tree / "target";
    tree.file("seed/abi.txt", "275\n");
  }
  // The seeding switch is global and outlives the fixture, so it is turned on again here even if a
  // test ends early with seeding disabled.
  void TearDown() override {
    setCompilerCacheSeedingEnabled(true);
    PipelineTree::TearDown();
  }
  // Accepting every path makes the result depend on the files alone, not on who owns the scratch
  // tree or its mode bits. 275 is the ABI number the caller expects.
  CompilerCacheSeedResult seedAll() {
    return seedCompilerCacheUsing([](const fs::path &) { return true; }, seed, target, 275);
  }
  fs::path seed;
  fs::path target;
};

TEST_F(CompilerCacheSeed, AbiNumberFiles) {
  struct Case {
    const char *text;
    bool accepted;
    int abi;
  };
  // Blanks and a carriage return around the number are accepted, any other text is not, and the
  // number must stand on the first line. This is stricter than the cache's own stamp, where "275
  // abi" counts as current. 99999999999 does not fit a 32-bit int.
  const Case cases[] = {
      {"275\n", true, 275}, {"275   \n", true, 275}, {"  275\r\n", true, 275}, {"275", true, 275},
      {"-5\n", true, -5},   {"275 x\n", false, 0},   {"x209\n", false, 0},      {"\n209\n", false, 0},
      {"", false, 0},       {"99999999999\n", false, 0},
  };
  for (const Case &c : cases) {
    int abi = 0;
    EXPECT_EQ(readAbiNumberFile(tree.file("abi", c.text), abi), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(abi, c.abi) << c.text;
    }
  }
  int abi = 0;
  EXPECT_FALSE(readAbiNumberFile(tree / "missing", abi));
}

TEST_F(CompilerCacheSeed, CopiesInstancesAndObjectsOnceAndKeepsWhatIsThere) {
  tree.file("seed/lib/zolv/List__T_Int.zv", "generated\n");
  tree.file("seed/lib/zolv/sort__GM_x.zv", "bundle\n");
  tree.file("seed/lib/zolv/Plain.zv", "never copied\n");
  tree.file("seed/lib/zolv/String.o", "seed string\n");
  tree.file("seed/lib/zolv/io/File.o", "seed file\n");
  // The target already has this object, so of the two seed objects only io/File.o is copied and
  // objectsCopied is 1.
  tree.file("target/zolv/String.o", "own string\n");
  fs::last_write_time(seed / "lib/zolv/io/File.o", fs::file_time_type::clock::now() - std::chrono::hours(5));

  const CompilerCacheSeedResult result = seedAll();
  EXPECT_TRUE(result.seedFound);
  EXPECT_TRUE(result.abiMatches);
  EXPECT_EQ(result.sourcesCopied, 2u);
  EXPECT_EQ(result.objectsCopied, 1u);
  EXPECT_EQ(zolv::testing::readFile(target / "zolv/String.o"), "own string\n");
  EXPECT_FALSE(fs::exists(target / "zolv/Plain.zv"));
  EXPECT_EQ(zolv::testing::readFile(target / "zolv/List__T_Int.zv"), "generated\n");
  // A hard link is the seed file itself, with its write time.
  struct stat seeded {}, published {};
  ASSERT_EQ(::stat((seed / "lib/zolv/io/File.o").c_str(), &seeded), 0);
  ASSERT_EQ(::stat((target / "zolv/io/File.o").c_str(), &published), 0);
  // Equal inode numbers prove a link rather than a copy, which works because seed and target share
  // a file system. Writing to the published object in place would therefore change the seed as
  // well.
  EXPECT_EQ(seeded.st_ino, published.st_ino);
  EXPECT_EQ(zolv::testing::readFile(target / ".zolv-cache-seed"), "275\n");

  // The marker stops the next run before the walk.
  tree.file("seed/lib/zolv/Later.o", "later\n");
  // Later.o is new, so a second walk would count 1. abiMatches stays true on a skipped run and
  // does not tell that anything was copied.
  const CompilerCacheSeedResult again = seedAll();
  EXPECT_TRUE(again.abiMatches);
  EXPECT_EQ(again.objectsCopied, 0u);
  EXPECT_FALSE(fs::exists(target / "zolv/Later.o"));
}

TEST_F(CompilerCacheSeed, NothingHappensWithoutAUsableSeed) {
  struct Case {
    const char *name;
    const char *abiText; // null: no abi.txt
    bool disabled;
    bool found, matches;
  };
  // seedFound is about the seed directory: it stays true when abi.txt is absent or unusable, and
  // is false when seeding is disabled although the directory exists.
  const Case cases[] = {
      {"disabled", "275\n", true, false, false},
      {"no abi.txt", nullptr, false, true, false},
      {"another ABI", "276\n", false, true, false},
      {"trailing text", "275 beta\n", false, true, false},
  };
  tree.file("seed/lib/zolv/String.o", "seed\n");
  for (const Case &c : cases) {
    // Removed first, so that the null case does not find the file left by SetUp or an earlier
    // case.
    fs::remove(seed / "abi.txt");
    if (c.abiText) tree.file("seed/abi.txt", c.abiText);
    setCompilerCacheSeedingEnabled(!c.disabled);
    const CompilerCacheSeedResult result = seedAll();
    EXPECT_EQ(result.seedFound, c.found) << c.name;
    EXPECT_EQ(result.abiMatches, c.matches) << c.name;
    EXPECT_EQ(result.objectsCopied, 0u) << c.name;
    // Not even the marker may be written, since a marker is what stops later runs.
    EXPECT_FALSE(fs::exists(target)) << c.name;
  }
  setCompilerCacheSeedingEnabled(true);
  EXPECT_FALSE(seedCompilerCacheUsing([](const fs::path &) { return true; }, tree / "absent", target, 275).seedFound);
}

TEST_F(CompilerCacheSeed, EmptyLibraryLeavesOnlyTheMarker) {
  tree.directory("seed/lib");
  const CompilerCacheSeedResult result = seedAll();
  EXPECT_TRUE(result.abiMatches);
  EXPECT_EQ(result.sourcesCopied + result.objectsCopied, 0u);
  EXPECT_EQ(zolv::testing::readFile(target / ".zolv-cache-seed"), "275\n");
}

// Seeded objects are loaded and run: what another user could have written is
// not copied, and an untrusted root or library copies nothing.
TEST_F(CompilerCacheSeed, UntrustedPathsAreNeverCopied) {
  tree.file("seed/lib/zolv/String.o", "string\n");
  tree.file("seed/lib/zolv/Mine.o", "mine\n");
  tree.file("seed/lib/shared/Evil.o", "evil\n");
  tree.file("seed/lib/zolv/Planted.o", "planted\n");
  // The predicate compares whole paths, so it would accept Evil.o itself; that file stays out only
  // because its directory is refused. The inner lambda copies the list, which would otherwise be
  // gone once the outer one returns.
  const auto distrusting = [&](std::vector<fs::path> untrusted) {
    return [untrusted](const fs::path &path) {
      for (const fs::path &bad : untrusted) {
        if (path == bad) return false;
      }
      return true;
    };
  };
  const CompilerCacheSeedResult partial = seedCompilerCacheUsing(
      distrusting({seed / "lib/shared", seed / "lib/zolv/Planted.o"}), seed, target, 275);
  EXPECT_TRUE(partial.abiMatches);
  EXPECT_EQ(partial.objectsCopied, 2u);
  EXPECT_TRUE(fs::exists(target / "zolv/String.o"));
  EXPECT_FALSE(fs::exists(target / "shared/Evil.o"));
  EXPECT_FALSE(fs::exists(target / "zolv/Planted.o"));

  for (const fs::path &root : {seed, seed / "abi.txt", seed / "lib"}) {
    // Clears the objects and marker of the previous run, so that a target found afterwards can
    // only come from this one.
    fs::remove_all(target);
    const CompilerCacheSeedResult refused = seedCompilerCacheUsing(distrusting({root}), seed, target, 275);
    EXPECT_TRUE(refused.seedFound) << root;
    EXPECT_FALSE(refused.abiMatches) << root;
    EXPECT_FALSE(fs::exists(target)) << root;
  }
}

// The product's check: owner root or this user, no write bit for group or others.
TEST_F(CompilerCacheSeed, TrustFollowsOwnerAndWriteBits) {
  struct Case {
    fs::perms mode;
    bool trusted;
  };
  // The test owns the file, so only the mode decides: 0700 and 0744 pass, 0720 and 0702 do not.
  const Case cases[] = {
      {fs::perms::owner_all, true},
      {fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, true},
      {fs::perms::owner_all | fs::perms::group_write, false},
      {fs::perms::owner_all | fs::perms::others_write, false},
  };
  const fs::path file = tree.file("trust/file", "x");
  for (const Case &c : cases) {
    fs::permissions(file, c.mode);
    EXPECT_EQ(isTrustedSeedPath(file), c.trusted) << static_cast<int>(c.mode);
  }
  EXPECT_FALSE(isTrustedSeedPath(tree / "trust/missing"));
}

// The check of the cache seeds the library cache from "cache-seed" beside
// the library root once the stamp is current.
TEST_F(CompilerCacheSeed, TheCacheCheckSeedsFromTheInstallation) {
  tree.file("inst/cache-seed/abi.txt", "275\n");
  tree.file("inst/cache-seed/lib/zolv/String.o", "seeded\n");
  // A check already confirmed in this process would return at once and seed nothing.
  resetCompilerCacheAbiCheck();
  ensureCompilerCacheAbi();
  const fs::path libraryCache(Runtime::getInstance().copyStandardLibraryCacheDirectory());
  EXPECT_EQ(zolv::testing::readFile(libraryCache / "zolv/String.o"), "seeded\n");
}

} // namespace
} // namespace zolv::compiler
