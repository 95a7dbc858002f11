/*
 * Checks path and package helpers with tables of inputs and expected answers, by comparison with
 * the standard library's path operations, and by measuring how cost grows with input size. The
 * tables and comparisons are pure text work on paths that need not exist on disk. The last test
 * differs: it creates and deletes a real file and asks shared caches about it, so there the order
 * of disk change, notification and query matters. Checks inside loops stream their input, so a
 * failing row can be found from the message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/base/SourcePaths.h"
#include "compiler/sources/SourceDirectoryIndex.h"
#include "compiler/sources/SourcePathServices.h"
#include "tests/support/CpuGrowth.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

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
  // Both sides are compared in normal form: /cache/lib/./x/../a.zv becomes /cache/lib/a.zv and
  // /cache//lib becomes /cache/lib. A directory counts as within itself, while an empty path or an
  // empty directory gives false.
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
    EXPECT_EQ(isSourcePathWithin(c.path, c.directory), c.within) << c.path << " in " << c.directory;
    // The two entry points have to agree on every row, so callers can use either one.
    EXPECT_EQ(isSourcePathWithinString(c.path, c.directory), c.within) << c.path << " in " << c.directory;
  }
  // An empty prefix matches, and a prefix longer than the key does not.
  EXPECT_TRUE(pathKeyStartsWithIgnoringCase("/a/b", ""));
  EXPECT_FALSE(pathKeyStartsWithIgnoringCase("/a", "/a/b"));
}

TEST(SourcePathServicesTest, SamePathAndElementCounts) {
  struct Case {
    std::string first;
    std::string second;
    bool same;
  };
  // A trailing separator must not matter here: the library's normal form of /src/x/../a.zv/ keeps
  // its last slash, yet the row expects it to equal /src/a.zv. Case does matter.
  const Case cases[] = {
      {"/src/a.zv", "/src//./a.zv", true},
      {"/src/x/../a.zv/", "/src/a.zv", true},
      {"/Src/A.zv", "/src/a.zv", false},
      {"/src", "/src/a.zv", false},
      {"", "/src", false},
  };
  for (const Case &c : cases) EXPECT_EQ(sameSourcePathIgnoringCase(c.first, c.second), c.same) << c.first;

  // Only the number of elements counts, not their text: 2 against 3 is fewer, /a/b has 3 against
  // 2, and two paths of equal length are not fewer either way.
  EXPECT_TRUE(hasFewerPathElements("a/b", "a/b/c"));
  EXPECT_FALSE(hasFewerPathElements("/a/b", "a/b"));  // the root counts as an element
  EXPECT_FALSE(hasFewerPathElements("a/b", "c/d"));
}

TEST(SourcePathServicesTest, PackageNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  // Every part between dots must be non-empty and start with a letter or underscore; digits may
  // only follow. The empty name is invalid here, although the directory checks below accept it as
  // a package without directories.
  const Case cases[] = {
      {"a.b_c.d9", true}, {"_x", true},     {"A.B", true},          {"", false},  {".a", false},
      {"a.", false},      {"a..b", false},  {"9a", false},          {"a-b", false}, {"a.9b", false},
      {"caf\xC3\xA9", false},  // non-ASCII letters are not letters here
  };
  for (const Case &c : cases) EXPECT_EQ(isValidPackageName(c.name), c.valid) << c.name;

  EXPECT_EQ(packageToRelativeDirectory("com.acme"), fs::path("com/acme"));
  // A trailing dot must not leave a trailing separator: com/acme/ has an extra empty last element
  // and would compare unequal to com/acme.
  EXPECT_EQ(packageToRelativeDirectory("com.acme."), fs::path("com/acme"));
  EXPECT_EQ(packageToRelativeDirectory(""), fs::path());
  // The root, the empty elements and the cancelled pair b/.. all drop out. In the next check the
  // leading .. stays, because nothing before it can cancel it.
  EXPECT_EQ(pathComponentStrings("/a/./b//../c/"), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(pathComponentStrings("../x"), (std::vector<std::string>{"..", "x"}));
}

// The normal form is the standard library's, for every path of up to four
// elements drawn from names, ".", ".." and empty elements (doubled or
// trailing separators), relative or rooted.
TEST(SourcePathServicesTest, LexicallyNormalMatchesTheLibrary) {
  const std::vector<std::string> elements = {"a", "bc", ".", "..", ""};
  // Seeds the loop below does not produce by itself, chiefly the ones with several leading
  // separators.
  std::vector<std::string> paths = {"", "/", "//", "///a"};
  std::vector<std::string> level = {""};
  for (int depth = 1; depth <= 4; ++depth) {
    std::vector<std::string> next;
    for (const std::string &prefix : level) {
      // An empty prefix takes the element without a separator, so paths in level never begin with
      // a slash; the rooted forms come from the second push_back below. An empty element after "a"
      // gives "a/", and another one gives "a//". Repeated paths are harmless.
      for (const std::string &element : elements) next.push_back(prefix.empty() ? element : prefix + "/" + element);
    }
    level = next;
    for (const std::string &path : level) {
      paths.push_back(path);
      paths.push_back("/" + path);
    }
  }
  for (const std::string &path : paths) {
    // The native strings are compared because equality of fs::path goes by elements and would let
    // a//b pass for a/b.
    EXPECT_EQ(lexicallyNormal(path).native(), fs::path(path).lexically_normal().native()) << '"' << path << '"';
  }
  // Relative forms over pairs of the shorter ones.
  std::vector<std::string> shorter;
  for (const std::string &path : paths) {
    // The next loop is quadratic, so the longest forms are left out: a/a/a/a has three separators
    // and stays, /a/a/a/a has four and goes. 1064 paths remain, which is still over a million
    // pairs.
    if (std::count(path.begin(), path.end(), '/') <= 3) shorter.push_back(path);
  }
  for (const std::string &path : shorter) {
    for (const std::string &base : shorter) {
      // Both sides are normalized before the library relates them. Where no relative form exists,
      // as for a against /bc, the library returns an empty path, and the helper must do the same.
      const fs::path expected = fs::path(path).lexically_normal().lexically_relative(fs::path(base).lexically_normal());
      EXPECT_EQ(lexicallyRelativeLongPathAware(path, base).native(), expected.native())
          << '"' << path << "\" against \"" << base << '"';
    }
  }
  // Package directories: the last directories of the normal form, by the
  // library's elements.
  for (const std::string &path : shorter) {
    const fs::path file = fs::path(path) / "F.zv";
    std::vector<std::string> directories;
    // Leaves only directory names, without root and file name: for a/../bc the file is bc/F.zv
    // after normalizing and the list is just bc.
    for (const fs::path &element : file.lexically_normal().parent_path().relative_path()) {
      directories.push_back(element.native());
    }
    for (const std::string package : {"a", "a.bc", "bc.a", "a.a"}) {
      std::vector<std::string> segments;
      // Splits at the dots. For a.bc the first round takes "a" and sets start to 2; then find
      // returns npos, min turns it into 4, "bc" is taken, and start becomes 5, which ends the
      // loop.
      for (std::size_t start = 0; start <= package.size();) {
        const std::size_t dot = std::min(package.find('.', start), package.size());
        segments.push_back(package.substr(start, dot - start));
        start = dot + 1;
      }
      // Compares from the last element backwards. The size test must come first, because this form
      // of std::equal has no end for the second range and would read past a shorter directory
      // list.
      const bool expected = segments.size() <= directories.size() &&
                            std::equal(segments.rbegin(), segments.rend(), directories.rbegin());
      EXPECT_EQ(sourcePathMatchesPackage(file.native(), package), expected) << file << " / " << package;
    }
  }
}

TEST(SourcePathServicesTest, PlainRelativePaths) {
  struct Case {
    std::string path;
    bool plain;
  };
  // The text must already be plain: a/./b and a/ are refused rather than normalized first.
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
  // The package must equal the last directories, and the source root is what remains in front of
  // them. The empty package matches anywhere, with the file's own directory as root. An empty root
  // is expected both for a mismatch and for com/acme/Util.zv, so the root alone does not tell
  // whether the package matched.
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
  // The inputs are made before the clock runs: only the checks are timed.
  struct Input {
    std::string package;
    std::string file;
    fs::path filePath;
    std::string otherFile;
  };
  // Indexed by scale, so slot 4 must exist; only slots 1 and 4 are filled.
  std::vector<Input> inputs(5);
  for (const int scale : {1, 4}) {
    const int parts = 2000 * scale;
    Input &input = inputs[scale];
    input.package = "p";
    std::string directory = "/src/p";
    for (int i = 1; i < parts; ++i) {
      input.package += ".p";
      directory += "/p";
    }
    input.file = directory + "/F.zv";
    input.filePath = input.file;
    // The first 6 characters, /src/p, are replaced by /src/q. Only the first package directory
    // differs, so a comparison from the file name upwards finds the mismatch at its very last
    // step.
    input.otherFile = "/src/q" + directory.substr(6) + "/F.zv";
  }
  // Fatal assertions need a function returning void, and they leave only this lambda.
  const auto check = [&](int scale) {
    const Input &input = inputs[scale];
    ASSERT_TRUE(sourcePathMatchesPackage(input.file, input.package));
    ASSERT_FALSE(sourcePathMatchesPackage(input.otherFile, input.package));
    ASSERT_EQ(packageSourceRoot(input.filePath, input.package), fs::path("/src"));
    // Each dot becomes one separator, so the length stays the same.
    ASSERT_EQ(packageDirectoryText(input.package).size(), input.package.size());
  };
  // From 2000 to 8000 parts, linear work grows about fourfold and quadratic work about
  // sixteenfold.
  EXPECT_LT(zolv::testing::cpuGrowthFromOneToFour(check), zolv::testing::linearGrowthBound);
}

TEST(SourcePathServicesTest, ArchiveLayout) {
  struct Case {
    std::string entry;
    std::string root;
    std::string package;
    bool matches;
  };
  // Unlike the suffix match above, the file must lie exactly at root, package directories and file
  // name: a directory too many or too few fails. /R/../S/X.zv normalizes to /S/X.zv and so lies
  // outside /R.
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
      {"/RX/X.zv", "/R", "", false},
      {"/R/com/acme/sub/X.zv", "/R", "com.acme", false},
      {"/R/com/acme/X.zv", "/R/com", "acme", true},
      {"/R", "/R", "", false},
      {"", "/R", "", false},
      {"/R/X.zv", "", "", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sourcePathMatchesArchiveLayout(c.entry, c.root, c.package), c.matches) << c.entry << " under " << c.root;
  EXPECT_EQ(archiveLayoutMismatchMessage("/R/com/X.zv", "/R", "com.acme"),
            "Package 'com.acme' does not match the archive source layout for '/R/com/X.zv'; expected "
            "'/R/com/acme/X.zv'");
  EXPECT_EQ(archiveLayoutMismatchMessage("/R/com/X.zv", "/R", ""),
            "Package '' does not match the archive source layout for '/R/com/X.zv'; expected '/R/X.zv'");
}

TEST(SourcePathServicesTest, ForwardersReachBothCaches) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "A.zv";
  // Asked before the file is written, so an absence remembered here has to be overturned by the
  // notification below.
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
  // The notification follows the removal, so whatever is looked up again finds the new state on
  // disk.
  noteSourceFileChanged(file, false, false, false);
  EXPECT_FALSE(sourceFileExists(file));
  EXPECT_FALSE(sourceFileStatus(file).exists);

  // The file has just been removed and x was never created, so the canonical form must not depend
  // on either existing.
  EXPECT_EQ(canonicalSourcePath(scratch.path() / "x" / ".." / "A.zv"), file.native());
  EXPECT_EQ(canonicalSourcePathString(scratch.path().native() + "//A.zv/"), file.native());
  writeFile(file, "x");
  // This time the write is not announced; clearing has to drop any absence remembered from the
  // checks above.
  clearSourceCaches();
  EXPECT_TRUE(sourceFileExists(file));
  EXPECT_TRUE(sourceFileStatus(file).exists);
}

} // namespace
} // namespace zolv::compiler
