/*
 * Checks how source paths are compared, how package names map to directories, and how file lookups
 * follow changes on disk. Most tests run a table of cases through one or two functions and need no
 * files, since the answers depend on the text of the paths alone. The cache test is the exception:
 * it works in a scratch directory, and after each change to a file it notifies or clears the
 * caches before asking again. Another test measures CPU time to keep the package checks linear.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/sources/SourceDirectoryIndex.h"
#include "compiler/sources/SourcePathServices.h"
#include "tests/support/CpuGrowth.h"
#include "tests/unit/sources/SourcesTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;
using testing::writeFile;

TEST(SourcePathServicesTest, PathWithinDirectory) {
  struct Case {
    std::string path;
    std::string directory;
    bool within;
  };
  // Both sides are normalized before they are compared: "/cache/lib/./x/../a.zv" becomes
  // "/cache/lib/a.zv". A directory lies within itself, and an empty path or directory never
  // matches.
  const Case cases[] = {
      {"/cache/lib/a.zv", "/cache/lib", true},
      {"/cache/lib/a.zv", "/cache/lib/", true},
      {"/cache/lib/./x/../a.zv", "/cache//lib", true},
      {"/cache/library/a.zv", "/cache/lib", false},  // elements, not characters
      {"/cache/lib", "/cache/lib", true},
      {"/Cache/lib/a.zv", "/cache/lib", false},      // case is significant here
      {"/cache", "/cache/lib", false},
      {"", "/cache", false},
      {"/cache/a.zv", "", false},
  };
  for (const Case &c : cases) {
    // The two functions have to agree on every row.
    EXPECT_EQ(isSourcePathWithin(c.path, c.directory), c.within) << c.path << " in " << c.directory;
    EXPECT_EQ(isSourcePathWithinString(c.path, c.directory), c.within) << c.path << " in " << c.directory;
  }
  // An empty prefix matches any path here, in contrast to the empty directory in the table above;
  // a prefix longer than the path does not match.
  EXPECT_TRUE(pathKeyStartsWithIgnoringCase("/a/b", ""));
  EXPECT_FALSE(pathKeyStartsWithIgnoringCase("/a", "/a/b"));
}

TEST(SourcePathServicesTest, SamePathAndElementCounts) {
  struct Case {
    std::string first;
    std::string second;
    bool same;
  };
  // Dot elements, doubled slashes and a trailing slash make no difference, but letter case does:
  // "/Src/A.zv" and "/src/a.zv" are different files here.
  const Case cases[] = {
      {"/src/a.zv", "/src//./a.zv", true},
      {"/src/x/../a.zv/", "/src/a.zv", true},
      {"/Src/A.zv", "/src/a.zv", false},
      {"/src", "/src/a.zv", false},
      {"", "/src", false},
  };
  for (const Case &c : cases) EXPECT_EQ(sameSourcePathIgnoringCase(c.first, c.second), c.same) << c.first;

  EXPECT_TRUE(hasFewerPathElements("a/b", "a/b/c"));
  EXPECT_FALSE(hasFewerPathElements("/a/b", "a/b"));  // the root counts as an element
  // Equal counts are not fewer, whatever the names.
  EXPECT_FALSE(hasFewerPathElements("a/b", "c/d"));
}

TEST(SourcePathServicesTest, PackageNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  // Each part between dots starts with a letter or underscore and may contain digits after that,
  // so "d9" is valid and "9b" is not. The empty name is refused here, although the directory
  // checks below accept it as a file without a package.
  const Case cases[] = {
      {"a.b_c.d9", true}, {"_x", true},     {"A.B", true},          {"", false},  {".a", false},
      {"a.", false},      {"a..b", false},  {"9a", false},          {"a-b", false}, {"a.9b", false},
      {"caf\xC3\xA9", false},  // non-ASCII letters are not letters here
  };
  for (const Case &c : cases) EXPECT_EQ(isValidPackageName(c.name), c.valid) << c.name;

  EXPECT_EQ(packageToRelativeDirectory("com.acme"), fs::path("com/acme"));
  // A trailing dot adds no empty element, though isValidPackageName refuses such a name.
  EXPECT_EQ(packageToRelativeDirectory("com.acme."), fs::path("com/acme"));
  EXPECT_EQ(packageToRelativeDirectory(""), fs::path());
  // The root and "." are dropped, and ".." removes the "b" before it, leaving "a" and "c". A
  // leading ".." has nothing to remove and is kept.
  EXPECT_EQ(pathComponentStrings("/a/./b//../c/"), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(pathComponentStrings("../x"), (std::vector<std::string>{"..", "x"}));
}

TEST(SourcePathServicesTest, PlainRelativePaths) {
  struct Case {
    std::string path;
    bool plain;
  };
  // A plain path is already in its simplest form: relative, not empty, without dot elements or a
  // trailing slash. "a/./b" is refused, not simplified.
  const Case cases[] = {
      {"a/b.zv", true}, {"b.zv", true}, {"", false},       {"/a/b", false},
      {"../a", false},  {"a/./b", false}, {"a/", false}, {".", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isPlainRelativePath(c.path), c.plain) << c.path;
}

TEST(SourcePathServicesTest, SourceDirectoryMatchesPackage) {
  struct Case {
    std::string file;
    std::string package;
    bool matches;
    std::string root;  // packageSourceRoot
  };
  // The last directories of the file must equal the package parts, and the root is what precedes
  // them: "/proj/src/com/acme" less "com/acme" is "/proj/src". An empty root does not always mean
  // a mismatch: "com/acme/Util.zv" matches and has nothing before the package.
  const Case cases[] = {
      {"/proj/src/com/acme/Util.zv", "com.acme", true, "/proj/src"},
      {"/proj/src/com/acme/Util.zv", "com.other", false, ""},
      {"/proj/src/com/acme/Util.zv", "acme", true, "/proj/src/com"},
      {"/proj/src/com/acme/Util.zv", "", true, "/proj/src/com/acme"},
      {"/proj/src/com/acme/./x/../Util.zv", "com.acme", true, "/proj/src"},
      {"/proj/src/com/Acme/Util.zv", "com.acme", false, ""},  // stored names compare byte for byte
      {"/acme/Util.zv", "com.acme", false, ""},
      {"/Util.zv", "acme", false, ""},
      {"Util.zv", "acme", false, ""},
      {"/proj/com/acme/Util.zv", "com..acme", false, ""},
      {"", "com.acme", false, ""},
      {"com/acme/Util.zv", "com.acme", true, ""},
      {"x/com/acme/Util.zv", "com.acme", true, "x"},
      {"/com/acme/Util.zv", "com.acme", true, "/"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(sourcePathMatchesPackage(c.file, c.package), c.matches) << c.file << " / " << c.package;
    EXPECT_EQ(packageSourceRoot(c.file, c.package), fs::path(c.root)) << c.file << " / " << c.package;
  }
  EXPECT_EQ(packageDirectoryMismatchMessage("/proj/Util.zv", "com.acme"),
            "Package 'com.acme' does not match source directory for '/proj/Util.zv'; expected a directory "
            "ending with 'com/acme'");
}

// Package names of thousands of parts: the directory checks and the
// source root cost time in proportion to the name.
TEST(SourcePathServicesTest, LongPackageNamesCostLinearTime) {
  // Builds a package of 4000 parts times the scale and a directory that matches it. The assertions
  // sit in a lambda that returns nothing, as ASSERT macros require.
  const auto check = [](int scale) {
    const int parts = 4000 * scale;
    std::string package = "p";
    std::string directory = "/src/p";
    for (int i = 1; i < parts; ++i) {
      package += ".p";
      directory += "/p";
    }
    const fs::path file = directory + "/F.zv";
    ASSERT_TRUE(sourcePathMatchesPackage(file, package));
    // substr(6) cuts off "/src/p", so only the first package part differs. That is the part
    // farthest from the file name, so a comparison that starts at the file has to go through all
    // the others first.
    ASSERT_FALSE(sourcePathMatchesPackage("/src/q" + directory.substr(6) + "/F.zv", package));
    ASSERT_EQ(packageSourceRoot(file, package), fs::path("/src"));
    // Each dot turns into one slash, so the lengths are equal.
    ASSERT_EQ(packageToRelativeDirectory(package).native().size(), package.size());
  };
  // Four times the parts may cost about four times the CPU time; quadratic work would cost about
  // sixteen times.
  EXPECT_LT(zolv::testing::cpuGrowthFromOneToFour(check), zolv::testing::linearGrowthBound);
}

TEST(SourcePathServicesTest, ArchiveLayout) {
  struct Case {
    std::string entry;
    std::string root;
    std::string package;
    bool matches;
  };
  // The directory of the entry must be exactly the root followed by the package parts, with
  // nothing between or after: "/R/com/acme/X.zv" does not match the empty package. "/R/../S/X.zv"
  // normalizes to "/S/X.zv" and so lies outside the root.
  const Case cases[] = {
      {"/R/com/acme/X.zv", "/R", "com.acme", true},
      {"/R/com/acme/X.zv", "/R/", "com.acme", true},
      {"/R/X.zv", "/R", "", true},
      {"/R/com/X.zv", "/R", "com.acme", false},
      {"/R/com/acme/X.zv", "/R", "", false},
      {"/R/com/ACME/X.zv", "/R", "com.acme", false},
      {"/Other/com/acme/X.zv", "/R", "com.acme", false},
      {"/R/../S/X.zv", "/R", "", false},
      {"R/com/acme/X.zv", "R", "com.acme", true},
      {"/R/com/acme/X.zv", "/R", "com..acme", false},
      {"", "/R", "", false},
      {"/R/X.zv", "", "", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sourcePathMatchesArchiveLayout(c.entry, c.root, c.package), c.matches) << c.entry << " under " << c.root;
  // The expected path is built from the root, the package directories and the file name of the
  // entry; with an empty package the file sits directly under the root.
  EXPECT_EQ(archiveLayoutMismatchMessage("/R/com/X.zv", "/R", "com.acme"),
            "Package 'com.acme' does not match the archive source layout for '/R/com/X.zv'; expected "
            "'/R/com/acme/X.zv'");
  EXPECT_EQ(archiveLayoutMismatchMessage("/R/com/X.zv", "/R", ""),
            "Package '' does not match the archive source layout for '/R/com/X.zv'; expected '/R/X.zv'");
}

TEST(SourcePathServicesTest, ForwardersReachBothCaches) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "A.zv";
  // This answer, that the file is missing, is given before the file is written below, so the later
  // checks show that the note replaces it.
  EXPECT_FALSE(sourceFileExists(file));
  EXPECT_TRUE(sourceFileExists("NoDirectory.zv"));  // undetermined counts as possibly present
  EXPECT_TRUE(sourceFileExists(scratch.path().native() + "/"));

  writeFile(file, "x");
  noteSourceFileChanged(file, true, true, false);
  EXPECT_TRUE(sourceFileExists(file));
  EXPECT_TRUE(sourceFileStatus(file).isRegularFile);
  std::int64_t time = 0;
  EXPECT_TRUE(sourceLastWriteTime(file, time));

  fs::remove(file);
  // The removal has to be reported as well, after it has happened; both lookups must then say that
  // the file is gone.
  noteSourceFileChanged(file, false, false, false);
  EXPECT_FALSE(sourceFileExists(file));
  EXPECT_FALSE(sourceFileStatus(file).exists);

  // The file is absent at this point, so canonical paths are also worked out for files that do not
  // exist.
  EXPECT_EQ(canonicalSourcePath(scratch.path() / "x" / ".." / "A.zv"), file.native());
  EXPECT_EQ(canonicalSourcePathString(scratch.path().native() + "//A.zv/"), file.native());
  writeFile(file, "x");
  // This time the new file is not reported. Clearing the caches drops the earlier "missing"
  // answers, and the next lookups find the file on disk.
  clearSourceCaches();
  EXPECT_TRUE(sourceFileExists(file));
  EXPECT_TRUE(sourceFileStatus(file).exists);
}

} // namespace
} // namespace zolv::compiler
