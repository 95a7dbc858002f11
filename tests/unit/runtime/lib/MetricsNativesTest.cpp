// The source-metrics natives on temporary trees: file collection with its
// filters, links and folder exclusions, the single-file and the batch
// measuring with 1 and 8 threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "runtime/lib/services/MetricsNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder tree, named from the process id and the test name, so test
// processes running side by side do not share files.
class MetricsTree : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("zolv-metrics-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left, since stray files would
    // show up in the collected lists.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Parent folders are made on demand. Binary mode keeps the byte counts exact, and the temporary
  // stream is closed at the end of its statement, so the content is on disk before a native reads
  // it.
  void write(const std::string &relative, const std::string &content) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string at(const std::string &relative) const { return (root_ / relative).string(); }

  fs::path root_;
};

void *setOf(const std::vector<std::string> &texts) {
  void *set = Zolv_allocObject("HashSet");
  for (const std::string &t : texts) zolv_collections_HashSet_add(set, newRuntimeString(t));
  return set;
}

void *listOfTexts(const std::vector<std::string> &texts) {
  void *list = Zolv_allocObject("ArrayList");
  for (const std::string &t : texts) zolv_collections_ArrayList_add(list, newRuntimeString(t));
  return list;
}

// The tests fill this by position: paths, include, exclude, files, dirs, large, links. Swapping
// two members of the same type would still compile but change what the cases mean.
struct Options {
  std::vector<std::string> paths;
  std::vector<std::string> include, exclude, files, dirs;
  std::int64_t large = 0;
  bool links = false;
};

// The relative paths collected, sorted; "<error>" items carry a pending error.
std::vector<std::string> collect(const Options &o, const fs::path &base) {
  void *options = Zolv_allocObject("CollectionOptions");
  Zolv_setField_ptr(options, "paths", listOfTexts(o.paths));
  Zolv_setField_ptr(options, "includeExtensions", setOf(o.include));
  Zolv_setField_ptr(options, "excludeExtensions", setOf(o.exclude));
  Zolv_setField_ptr(options, "excludeFiles", setOf(o.files));
  Zolv_setField_ptr(options, "excludeDirs", setOf(o.dirs));
  Zolv_setField_i64(options, "largeByteCount", o.large);
  Zolv_setField_i1(options, "includeSymlinks", o.links ? 1 : 0);
  void *list = services_FileCollector__collectFast(options);
  std::vector<std::string> found;
  for (std::int64_t i = 0; i < zolv_collections_ArrayList_size(list); ++i) {
    void *path = zolv_collections_ArrayList_operator_index(list, i);
    EXPECT_STREQ(Zolv_objectTypeName(path), "zolv.io.FilePath");
    const std::string text = static_cast<const char *>(Zolv_getField_ptr(path, "_path"));
    // The path is made relative by its text alone, without resolving links, so a file reached
    // through a link keeps the link's name.
    found.push_back(fs::path(text).lexically_relative(base).string());
  }
  // Directory iteration has no fixed order, so the result is sorted for comparison. Duplicates are
  // kept, which the overlapping roots case relies on.
  std::sort(found.begin(), found.end());
  return found;
}

using Names = std::vector<std::string>;

TEST_F(MetricsTree, CollectionFilters) {
  write("a.c", "x");
  write("B.C", "x");
  write("Makefile", "x");
  // Both spellings of this name, and the Zone.Identifier file below, are missing from the expected
  // list even when no filter is set.
  write("main.o", "x");
  write("main.O", "x");
  write("notes.txt:Zone.Identifier", "x");
  // Big and x.txt both hold 11 bytes. Under the limit of 10 only big is dropped, so the limit acts
  // on the file without an extension and leaves x.txt alone.
  write("big", "01234567890");
  write("x.txt", "01234567890");
  write("build/y.c", "x");
  // Excluded folder names match whole components without regard to case: "Build" drops build/y.c
  // but keeps this file. Likewise "src\\gen\\" drops src/gen and keeps src/generated, with
  // backslashes and a trailing separator accepted.
  write("Build2/q.c", "x");
  write("src/gen/z.c", "x");
  write("src/generated/w.c", "x");
  write(".profile", "x");
  write("skip.me", "x");
  const std::string r = root_.string();
  struct Case {
    const char *name;
    Options options;
    Names expected;
  };
  // Expected names are in byte order, so capitals come before small letters. Extension and file
  // name filters ignore case: "C" finds a.c, and "MAKEFILE" removes Makefile. Empty and missing
  // roots are skipped without an error, and a file below two roots is listed twice.
  const Case cases[] = {
      {"no filter",
       {{r}, {}, {}, {}, {}, 0, false},
       {".profile", "B.C", "Build2/q.c", "Makefile", "a.c", "big", "build/y.c", "skip.me", "src/gen/z.c",
        "src/generated/w.c", "x.txt"}},
      {"include C",
       {{r}, {"C"}, {}, {}, {}, 0, false},
       {"B.C", "Build2/q.c", "a.c", "build/y.c", "src/gen/z.c", "src/generated/w.c"}},
      {"size limit 10",
       {{r}, {}, {"c", "me"}, {"MAKEFILE", ".profile"}, {}, 10, false},
       {"x.txt"}},
      {"folders by name and by path",
       {{r}, {"c"}, {}, {}, {"Build", "src\\gen\\"}, 0, false},
       {"B.C", "Build2/q.c", "a.c", "src/generated/w.c"}},
      {"a file root and a root inside an excluded folder",
       {{at("a.c"), at("build/y.c"), "", at("missing")}, {}, {}, {}, {"build"}, 0, false},
       {"a.c"}},
      {"overlapping roots",
       {{at("src"), at("src/gen")}, {}, {}, {}, {}, 0, false},
       {"src/gen/z.c", "src/gen/z.c", "src/generated/w.c"}},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(collect(row.options, root_), row.expected);
    EXPECT_EQ(takeError(), "");
  }
  // No options, or no paths: an empty list.
  void *empty = services_FileCollector__collectFast(nullptr);
  EXPECT_EQ(zolv_collections_ArrayList_size(empty), 0);
  // These options have no field set, so the collector must cope with an absent path list as well
  // as with absent options.
  EXPECT_EQ(zolv_collections_ArrayList_size(services_FileCollector__collectFast(Zolv_allocObject("CollectionOptions"))),
            0);
  EXPECT_EQ(takeError(), "");
}

TEST_F(MetricsTree, CollectionLinks) {
  write("real/a.c", "x");
  write("real/deep/b.c", "x");
  fs::create_symlink(root_ / "real" / "a.c", root_ / "real" / "link.c");
  // A link to an ancestor folder: walked once, not once per level.
  fs::create_directory_symlink(root_ / "real", root_ / "real" / "deep" / "up");
  EXPECT_EQ(collect({{at("real")}, {}, {}, {}, {}, 0, false}, root_), (Names{"real/a.c", "real/deep/b.c"}));
  // With links followed, link.c appears under its own name, while deep/up leads back to the folder
  // already being walked and adds nothing.
  EXPECT_EQ(collect({{at("real")}, {}, {}, {}, {}, 0, true}, root_),
            (Names{"real/a.c", "real/deep/b.c", "real/link.c"}));
  // A root that is a link is collected only when links are followed.
  EXPECT_EQ(collect({{at("real/deep/up")}, {"c"}, {}, {}, {}, 0, false}, root_), (Names{}));
  // The link resolves to real, which offers a.c, link.c and deep/b.c. Just the count is checked,
  // not how the paths are spelled.
  EXPECT_EQ(collect({{at("real/deep/up")}, {"c"}, {}, {}, {}, 0, true}, root_).size(), 3u);
  EXPECT_EQ(takeError(), "");
}

// The member order must match the initialiser in measuredOf and the literals in the tests, as all
// are positional.
struct Measured {
  std::int64_t files, lines, blanks, comments, code, complexity, bytes, uloc;
  bool operator==(const Measured &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Measured; a failed comparison then prints named counts.
void PrintTo(const Measured &m, std::ostream *out) {
  *out << "files=" << m.files << " lines=" << m.lines << " blanks=" << m.blanks << " comments=" << m.comments
       << " code=" << m.code << " complexity=" << m.complexity << " bytes=" << m.bytes << " uloc=" << m.uloc;
}

Measured measuredOf(void *target) {
  auto field = [&](const char *name) { return Zolv_getField_i64(target, name); };
  return {field("_files"), field("_lines"), field("_blanks"), field("_comments"),
          field("_code"), field("_complexity"), field("_bytes"), field("_uloc")};
}

// The -1 marks tell a target that was never written from one measured as zero. Just the files and
// lines fields are marked, so checks for an untouched target must use those.
void *newTarget() {
  void *target = Zolv_allocObject("FileMetrics");
  Zolv_setField_i64(target, "_files", -1);
  Zolv_setField_i64(target, "_lines", -1);
  return target;
}

// An empty comment list does not mean that no comments are found: the batch test passes one for
// Zolv and still expects "# note" to count as a comment.
void *language(const std::string &name, const std::vector<std::string> &lineComments) {
  void *object = Zolv_allocObject("Language");
  Zolv_setField_ptr(object, "_name", newRuntimeString(name));
  Zolv_setField_ptr(object, "_lineComments", listOfTexts(lineComments));
  return object;
}

TEST_F(MetricsTree, SingleFile) {
  write("a.c", "int x; // c\n/* a\n b */\n\nif (a == b) y();\n");
  write("p.html", "<p>x</p>\n<!-- c -->\n");
  void *target = newTarget();
  ASSERT_TRUE(services_MetricsScanner__scanFastInto(text(at("a.c").c_str()), text("C"), true, true, target));
  // Five lines: two of code, two of the block comment and one blank. The "if" and the "==" give
  // complexity 2, the bytes add up as 12 + 5 + 6 + 1 + 17 = 41, and the four distinct non-blank
  // lines give uloc 4.
  EXPECT_EQ(measuredOf(target), (Measured{1, 5, 1, 2, 2, 2, 41, 4}));
  EXPECT_EQ(std::string(static_cast<const char *>(Zolv_getField_ptr(target, "_path"))), at("a.c"));
  EXPECT_EQ(std::string(static_cast<const char *>(Zolv_getField_ptr(target, "_displayName"))), at("a.c"));
  // The target is reused, and files is still 1 afterwards, so a scan replaces the old counts
  // instead of adding to them. With the last flag false, uloc is 0.
  ASSERT_TRUE(services_MetricsScanner__scanFastInto(text(at("p.html").c_str()), text("HTML"), true, false, target));
  EXPECT_EQ(measuredOf(target), (Measured{1, 2, 0, 1, 1, 0, 20, 0}));
  // Not measured: another language (the file is not even read), a missing
  // file, an empty path, null arguments.
  void *untouched = newTarget();
  EXPECT_FALSE(services_MetricsScanner__scanFastInto(text(at("a.c").c_str()), text("Python"), true, true, untouched));
  EXPECT_FALSE(services_MetricsScanner__scanFastInto(text(at("none.c").c_str()), text("C"), true, true, untouched));
  EXPECT_FALSE(services_MetricsScanner__scanFastInto(text(""), text("C"), true, true, untouched));
  EXPECT_FALSE(services_MetricsScanner__scanFastInto(nullptr, text("C"), true, true, untouched));
  EXPECT_FALSE(services_MetricsScanner__scanFastInto(text(at("a.c").c_str()), text("C"), true, true, nullptr));
  // The refused calls with a target share this one, so a single check at the end shows that none
  // of them set its file count.
  EXPECT_EQ(measuredOf(untouched).files, -1);
  EXPECT_EQ(takeError(), "");
}

TEST_F(MetricsTree, BatchAgreesAcrossThreadCounts) {
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    std::string content;
    // File i has i + 1 lines, cycling through comment, blank and code, so the files differ in size
    // and a result stored in the wrong slot is likely to show.
    for (int line = 0; line <= i; ++line) content += (line % 3 == 0) ? "# note\n" : (line % 3 == 1) ? "\n" : "if x and y:\n";
    write("f" + std::to_string(i) + ".zv", content);
    paths.push_back(at("f" + std::to_string(i) + ".zv"));
  }
  write("empty.c", "");
  paths.push_back(at("empty.c"));
  std::string nulAt4095(5000, 'a');
  // Offset 4095 is the last of the first 4096 bytes. A NUL there leaves a file counted with its
  // 5000 bytes but no lines; one byte later, the content is measured as one line of code.
  nulAt4095[4095] = '\0';
  write("nul4095.c", nulAt4095);
  paths.push_back(at("nul4095.c"));
  std::string nulAt4096(5000, 'a');
  nulAt4096[4096] = '\0';
  write("nul4096.c", nulAt4096);
  paths.push_back(at("nul4096.c"));
  paths.push_back(at("missing.c"));
  void *zolv = language("Zolv", {});
  void *c = language("C", {});
  std::vector<std::vector<Measured>> runs;
  // The counts include 0 and also 64, which is more than the 44 paths. Each run gets fresh
  // targets, so it cannot pass on values left by the run before.
  for (std::int64_t threads : {std::int64_t{0}, std::int64_t{1}, std::int64_t{8}, std::int64_t{64}}) {
    void *languages = Zolv_allocObject("ArrayList");
    void *targets = Zolv_allocObject("ArrayList");
    std::vector<void *> made;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // Paths, languages and targets are matched by index: the first 40 entries are the generated
      // files, the last four are measured as C.
      zolv_collections_ArrayList_add(languages, i < 40 ? zolv : c);
      made.push_back(newTarget());
      zolv_collections_ArrayList_add(targets, made.back());
    }
    services_MetricsScanner__scanBatchFastInto(listOfTexts(paths), languages, targets, true, true, threads);
    std::vector<Measured> results;
    for (void *target : made) results.push_back(measuredOf(target));
    runs.push_back(results);
  }
  for (std::size_t run = 1; run < runs.size(); ++run) EXPECT_EQ(runs[run], runs[0]) << "run " << run;
  const std::vector<Measured> &first = runs[0];
  EXPECT_EQ(first[0], (Measured{1, 1, 0, 1, 0, 0, 7, 1}));
  // The content is "# note", a blank line and "if x and y:", so 7 + 1 + 12 = 20 bytes. "if" and
  // "and" give complexity 2; uloc counts the comment and the code line but not the blank.
  EXPECT_EQ(first[2], (Measured{1, 3, 1, 1, 1, 2, 20, 2}));
  EXPECT_EQ(first[40], (Measured{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(first[41], (Measured{1, 0, 0, 0, 0, 0, 5000, 0}));
  EXPECT_EQ(first[42], (Measured{1, 1, 0, 0, 1, 0, 5000, 1}));
  // A file that cannot be read gets files set to 0, unlike the empty file above, which counts as
  // one file without lines.
  EXPECT_EQ(first[43].files, 0);
  EXPECT_EQ(first[43].lines, -1);  // left as it was
  // Each line falls into exactly one of the three kinds. The loop stops before the missing file,
  // whose lines field still holds -1.
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(first[i].lines, first[i].blanks + first[i].comments + first[i].code);
  }
  EXPECT_EQ(takeError(), "");
}

TEST_F(MetricsTree, BatchListSizesAndNullElements) {
  write("a.lua", "-- c\nx = 1\n");
  write("b.lua", "y\n");
  write("c.lua", "z\n");
  const std::vector<std::string> paths{at("a.lua"), at("b.lua"), at("c.lua"), at("a.lua"), at("a.lua")};
  void *lua = language("Lua", {"--"});
  void *languages = Zolv_allocObject("ArrayList");
  zolv_collections_ArrayList_add(languages, lua);
  zolv_collections_ArrayList_add(languages, nullptr);
  zolv_collections_ArrayList_add(languages, lua);
  // There are five paths, three languages and four targets, so three entries are processed. The
  // null target at index 2 lies within that range and must be skipped without an error, while
  // index 3 has a path and a target but no language entry.
  std::vector<void *> made{newTarget(), newTarget(), nullptr, newTarget()};
  void *targets = Zolv_allocObject("ArrayList");
  for (void *t : made) zolv_collections_ArrayList_add(targets, t);
  services_MetricsScanner__scanBatchFastInto(listOfTexts(paths), languages, targets, true, false, 4);
  // "-- c" and "x = 1" with their newlines make 5 + 6 = 11 bytes, and uloc stays 0 because its
  // flag is false.
  EXPECT_EQ(measuredOf(made[0]), (Measured{1, 2, 0, 1, 1, 0, 11, 0}));
  // A null language: no comment syntax.
  EXPECT_EQ(measuredOf(made[1]), (Measured{1, 1, 0, 0, 1, 0, 2, 0}));
  // Beyond the shortest list: untouched.
  EXPECT_EQ(measuredOf(made[3]).files, -1);
  // An absent path list must leave no pending error, even though the other two lists are filled.
  services_MetricsScanner__scanBatchFastInto(nullptr, languages, targets, true, false, 4);
  EXPECT_EQ(takeError(), "");
}

} // namespace
} // namespace zolv::runtime::testing
