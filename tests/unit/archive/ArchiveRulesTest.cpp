// The rules every archive build shares: which project entries are build
// artefacts or unsafe names, and where the archive may be written.
#include "archive/ArchiveMessages.h"
#include "archive/ArchiveSources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;

// Tables of cases pin three path rules. The first two tests hand relative paths straight to a
// predicate and need no files. The output path tests share a fixture that builds a small project
// directory and makes its parent the current directory, because relative outputs are expected to
// resolve against it. Each loop uses EXPECT and streams the input, so one failing row is named and
// the remaining rows still run.
TEST(ArchiveBuildArtifactTest, Table) {
  struct Case {
    const char *relative;
    bool artifact;
  };
  // Directory names match as whole components at any depth: vendor/lib/.hg/hgrc is an artefact
  // through .hg, while .github/workflow.yml is not, although it begins like .git.
  const Case cases[] = {
      {"binary.json", true},
      {"lib/binary.json", true},
      {"lib/.complete", true},
      {"a.zar", true},
      {"deep/a.zab", true},
      {"x.o", true},
      {"x.obj", true},
      {".zolv-cache", true},
      {"src/.zolv-build/geo/A.zv", true},
      {".plugin-cache/a", true},
      {"x/.plugin-build", true},
      {".git", true},
      {".git/config", true},
      {"vendor/lib/.hg/hgrc", true},
      {".svn/entries", true},
      // Exact and case-sensitive comparisons.
      {"Binary.json", false},
      {"binary.json.txt", false},
      {"a.ZAR", false},
      {"x.O", false},
      {"x.obj.txt", false},
      {".Git/config", false},
      {".github/workflow.yml", false},
      {".gitignore", false},
      {".zolv-cache-old/a", false},
      // A name whose only dot is its first has no extension.
      {".o", false},
      {".zar", false},
      {"README.md", false},
      {"src/geo/Circle.zv", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isArchiveBuildArtifact(fs::path(c.relative)), c.artifact) << c.relative;
}

TEST(ArchiveEntryPathTest, Table) {
  struct Case {
    const char *relative;
    bool safe;
  };
  // What counts is where the path ends up: a/b/../c stays inside as a/c, but a/../../x climbs one
  // level above the start. a/.. collapses to the start itself and so names no entry.
  const Case cases[] = {
      {"README.md", true},
      {"src/geo/Circle.zv", true},
      {"a/./b", true},
      {"a/b/../c", true},
      {"", false},
      {".", false},
      {"./", false},
      {"a/..", false},
      {"..", false},
      {"../x", false},
      {"a/../../x", false},
      {"/etc/passwd", false},
      {"/", false},
      {"a/b/", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isSafeArchiveEntryPath(fs::path(c.relative)), c.safe) << c.relative;
}

class ArchiveOutputPathTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    root_ = fs::path(::testing::TempDir()) / ("zolv-archive-output-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "shapes" / "src");
    info_.archiveName = "shapes";
    info_.projectDirectory = root_ / "shapes";
    info_.sourceRoot = root_ / "shapes" / "src";
    // Saved before the change below, since TearDown has to return there.
    previous_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    // Leave the directory before deleting it; otherwise the process would be left without a valid
    // current directory for later tests.
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

  // Turns the exception into text that a table can compare. "(accepted)" equals none of the
  // expected messages, so a path wrongly let through shows up as an ordinary mismatch.
  std::string refusal(const std::string &output, const char *extension) {
    try {
      resolveArchiveOutputPath(info_, output, extension);
    } catch (const std::runtime_error &error) {
      return error.what();
    }
    return "(accepted)";
  }

  fs::path root_;
  fs::path previous_;
  ArchiveSourceInfo info_;
};

TEST_F(ArchiveOutputPathTest, AcceptedPaths) {
  struct Case {
    std::string output;
    const char *extension;
    fs::path expected;
  };
  // An empty output falls back to archiveName plus the extension in the current directory, here
  // shapes.zar under root_.
  const Case cases[] = {
      {"", ".zar", root_ / "shapes.zar"},
      {"", ".zab", root_ / "shapes.zab"},
      {"out/x.zar", ".zar", root_ / "out" / "x.zar"},
      {"./out/../y.zab", ".zab", root_ / "y.zab"},
      {(root_ / "abs.zar").string(), ".zar", root_ / "abs.zar"},
      // Beside the project, under a name that only begins like it.
      {"shapes-old/x.zar", ".zar", root_ / "shapes-old" / "x.zar"},
      {"shapes.zar", ".zar", root_ / "shapes.zar"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(resolveArchiveOutputPath(info_, c.output, c.extension), c.expected) << c.output;
  }
}

TEST_F(ArchiveOutputPathTest, RefusedPaths) {
  const std::string inside(archiveMessages::outputInsideSource);
  // The expected message quotes the resolved absolute path, not the argument as typed.
  const auto extension = [&](const char *ext, const fs::path &path) {
    return std::string("Zolv archive output must use the ") + ext + " extension: " + path.string();
  };
  struct Case {
    std::string output;
    const char *extension;
    std::string message;
  };
  // A bare .zar is refused because std::filesystem sees a leading-dot name as having no extension.
  // The last row leaves the project and re-enters it, ending at shapes/x.zar, so it counts as
  // inside.
  const Case cases[] = {
      {"x.ZAR", ".zar", extension(".zar", root_ / "x.ZAR")},
      {"x.zab", ".zar", extension(".zar", root_ / "x.zab")},
      {"x.zar", ".zab", extension(".zab", root_ / "x.zar")},
      {"x", ".zar", extension(".zar", root_ / "x")},
      {".zar", ".zar", extension(".zar", root_ / ".zar")},
      {"x.zar.bak", ".zar", extension(".zar", root_ / "x.zar.bak")},
      {"shapes/x.zar", ".zar", inside},
      {"shapes/src/deep/x.zab", ".zab", inside},
      {"shapes/src/../../shapes/x.zar", ".zar", inside},
  };
  for (const Case &c : cases) EXPECT_EQ(refusal(c.output, c.extension), c.message) << c.output;
}

} // namespace
} // namespace zolv::compiler
