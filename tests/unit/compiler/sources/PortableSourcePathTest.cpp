/*
 * Checks how a source path becomes a name that does not depend on where the library is installed.
 * A path under the library root or the cache root has that root replaced by a fixed prefix, and
 * other paths stay absolute unless the flag allows a match on a "lib" folder. The first two tests
 * go through portableSourcePath, the last one calls the helpers for root matching, "lib" matching
 * and normalizing directly.
 */
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "compiler/sources/PortableSourcePath.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

TEST(PortableSourcePathTest, NamesRelativeToTheLibraryRoots) {
  ScratchDirectory scratch;
  // weakly_canonical accepts paths that do not exist yet, so it can run before the directories are
  // created.
  const fs::path root = fs::weakly_canonical(scratch / "install" / "lib");
  const fs::path cache = fs::weakly_canonical(scratch / "cache" / "lib" / "0123456789abcdef");
  fs::create_directories(root / "zolv");
  fs::create_directories(cache);
  const std::string other = fs::weakly_canonical(scratch.path()).generic_string();

  struct Case {
    std::string source;
    bool libFolderFlag;
    std::string name;
  };
  // The second row normalizes to root/zolv/List.zv before the root is cut off. The two rows for
  // elsewhere/lib/zolv/A.zv differ only in the flag, which alone decides between the prefix and
  // the absolute path.
  const Case cases[] = {
      {(root / "zolv" / "Application.zv").native(), false, "@zolv-stdlib/zolv/Application.zv"},
      {root.native() + "/./zolv/../zolv//List.zv", false, "@zolv-stdlib/zolv/List.zv"},
      {root.native(), false, "@zolv-stdlib/"},
      {root.native() + "/", false, "@zolv-stdlib/"},
      {(cache / "zolv" / "Box__T_Int.zv").native(), false, "@zolv-stdlib-cache/zolv/Box__T_Int.zv"},
      {other + "/elsewhere/lib/zolv/A.zv", true, "@zolv-stdlib/zolv/A.zv"},
      {other + "/elsewhere/lib/zolv/A.zv", false, other + "/elsewhere/lib/zolv/A.zv"},
      {other + "/elsewhere/LIB/zolv/A.zv", true, other + "/elsewhere/LIB/zolv/A.zv"},  // "lib" by its bytes
      {other + "/elsewhere/lib", true, other + "/elsewhere/lib"},                       // nothing below "lib"
      {other + "/plain/../A.zv", false, other + "/A.zv"},
      {"", false, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(portableSourcePath(c.source, root, cache, c.libFolderFlag), c.name) << c.source;
}

TEST(PortableSourcePathTest, RelativePathsResolveAgainstTheCurrentDirectory) {
  ScratchDirectory scratch;
  const fs::path start = fs::current_path();
  fs::create_directories(scratch / "lib" / "zolv");
  // The working directory belongs to the whole process, so it is moved for this one call and put
  // back before the check.
  fs::current_path(scratch.path());
  const std::string name = portableSourcePath("lib/zolv/X.zv", scratch / "lib", fs::path(), false);
  fs::current_path(start);
  EXPECT_EQ(name, "@zolv-stdlib/zolv/X.zv");
}

TEST(PortableSourcePathTest, ElementHelpers) {
  fs::path relative = "unset";
  EXPECT_TRUE(relativePathUnderRoot("/a/b/c.zv", "/a", relative));
  EXPECT_EQ(relative, fs::path("b/c.zv"));
  // Whole elements are compared: "/a/b" is a string prefix of "/a/bc" but not its parent.
  EXPECT_FALSE(relativePathUnderRoot("/a/bc/c.zv", "/a/b", relative));
  EXPECT_FALSE(relativePathUnderRoot("/A/b", "/a", relative));
  EXPECT_FALSE(relativePathUnderRoot("/a/../b", "/a", relative));
  EXPECT_FALSE(relativePathUnderRoot("", "/a", relative));
  // The last "lib" counts, so the result is z/W.zv and not y/lib/z/W.zv.
  EXPECT_TRUE(pathAfterLastLibSegment("/x/lib/y/lib/z/W.zv", relative));
  EXPECT_EQ(relative, fs::path("z/W.zv"));
  EXPECT_FALSE(pathAfterLastLibSegment("/x/library/W.zv", relative));
  EXPECT_FALSE(pathAfterLastLibSegment("/x/lib/..", relative));
  EXPECT_EQ(normalizedAbsolutePath(""), fs::path());
}

} // namespace
} // namespace zolv::compiler
