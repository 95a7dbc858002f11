// Reading the metadata of cached objects: the field decoders, real ELF
// objects with ".zolv.meta" sections, currency by write time, the package
// check and the per-thread cache.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/sources/ObjectMetadata.h"
#include "compiler/sources/ObjectSections.h"
#include "tests/unit/compiler/sources/classloader/ClassLoaderTestSupport.h"
#include "tests/unit/compiler/sources/classloader/ObjectFixtures.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::LoaderFixtureTree;
using testing::MetaText;

// Digits are taken in pairs. A lone last digit is dropped, so "414" still gives "A", but a bad
// digit inside a pair empties the whole field: "4g41" gives "", not the "A" of its second pair.
TEST(ObjectMetadataFieldsTest, HexFieldsDecodePairsAndRejectNonDigits) {
  struct Case {
    const char *text;
    const char *decoded;
  } cases[] = {
      {"", ""},         {"4", ""},           {"41", "A"},      {"414", "A"},
      {"4a4A", "JJ"},   {"4g41", ""},        {"41zz", ""},     {"7a6f6c76", "zolv"},
      {"c3a9", "\xc3\xa9"},
  };
  for (const Case &c : cases) EXPECT_EQ(decodeHexField(c.text), c.decoded) << c.text;
}

// A text with n separators gives n + 1 fields, so the empty text gives one empty field and "CLS"
// with three tabs gives four. Blanks around a field belong to it and are not trimmed.
TEST(ObjectMetadataFieldsTest, FieldsSplitAtEverySeparator) {
  struct Case {
    const char *text;
    std::vector<std::string> fields;
  } cases[] = {
      {"a\tb", {"a", "b"}},
      {"a\tb\t", {"a", "b", ""}},
      {"", {""}},
      {"\t", {"", ""}},
      {"CLS\t\t\t", {"CLS", "", "", ""}},
      {" a \t b ", {" a ", " b "}},
  };
  for (const Case &c : cases) EXPECT_EQ(splitMetadataFields(c.text, '\t'), c.fields) << c.text;
}

// A source p/Thing.zv (package p) on the class path, and its object.
class ObjectMetadataReadTest : public ::testing::Test {
protected:
  // The source lies in directory p below the class path entry src, so an object whose PKG record
  // says "p" passes the package check. Tests that want a mismatch only have to change the object.
  void SetUp() override {
    tree_.write("src/p/Thing.zv", "package p\npublic class Thing:\n    pass\n");
    tree_.configure({"src"});
    source_ = tree_ / "src/p/Thing.zv";
  }
  // The object holds the sections; it is one second newer than the source.
  const ObjectMetadata *readWith(const std::vector<std::string> &sections) {
    // The object is written first and dated afterwards, because writing it would give it a new
    // write time. The fixed one second makes it current however fast the test runs.
    const fs::path object = testing::objectPathFor(source_);
    EXPECT_TRUE(testing::writeMetadataObject(object, sections));
    testing::setWriteTimeRelativeTo(object, source_, std::chrono::seconds(1));
    return readObjectMetadata(source_);
  }

  LoaderFixtureTree tree_;
  fs::path source_;
};

// Every case writes the sections to the same object and reads them back through the source path.
// The refused cases show that the first line must be the magic once blanks and a carriage return
// around it are ignored; a valid magic on the second line does not help.
TEST_F(ObjectMetadataReadTest, SectionTextsAreReadAsTheObjectFormatSays) {
  const std::string magic = "ZOLV_META_V2\n";
  const std::string pkg = "PKG\t" + testing::hexText("p") + "\n";
  struct Case {
    const char *name;
    // Texts with a NUL are built with an explicit length. Without it the string would end at the
    // NUL, and the reader would never get the bytes that it is expected to ignore.
    std::vector<std::string> sections;
    bool read;
    std::vector<std::string> imports;
    // Counts the lines after the magic that give a record. The plain case has PKG, IMP and CLS, so
    // 3; a line with an undecodable import still counts.
    std::size_t records;
  } cases[] = {
      {"plain", {magic + pkg + "IMP\t71\nCLS\t5468696e67\t\t32\t\n"}, true, {"q"}, 3},
      {"carriage return after the magic", {"ZOLV_META_V2\r\n" + pkg}, true, {}, 1},
      {"blanks around the magic", {"  ZOLV_META_V2 \t\n" + pkg}, true, {}, 1},
      {"another version", {"ZOLV_META_V3\n" + pkg}, false, {}, 0},
      {"empty first line", {"\nZOLV_META_V2\n" + pkg}, false, {}, 0},
      {"empty section", {""}, false, {}, 0},
      {"no section", {}, false, {}, 0},
      {"bytes after the first NUL", {magic + pkg + std::string("\0IMP\t71\n", 8)}, true, {}, 1},
      {"NUL right away", {std::string("\0", 1) + magic}, false, {}, 0},
      {"two sections joined in order", {magic + pkg, "IMP\t71\nIMP\t72\n"}, true, {"q", "r"}, 3},
      {"non-hex import is an empty entry", {magic + pkg + "IMP\t7g\n"}, true, {""}, 2},
      {"empty lines give no record", {magic + "\n\n" + pkg + "\n"}, true, {}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases rewrite one object and give it the same write time, one second after the source.
    // The time therefore cannot tell two cases apart, and without the reset an answer kept from
    // the case before could be returned.
    ClassLoader::resetResolutionCaches();
    const ObjectMetadata *metadata = readWith(c.sections);
    // This has to be an ASSERT: if a case that should be read gives null, the checks below would
    // dereference it.
    ASSERT_EQ(metadata != nullptr, c.read);
    if (!c.read) continue;
    EXPECT_EQ(metadata->packageName, "p");
    EXPECT_EQ(metadata->imports, c.imports);
    EXPECT_EQ(metadata->records.size(), c.records);
  }
}

TEST_F(ObjectMetadataReadTest, RecordsKeepTheirFieldsAsWritten) {
  // Two PKG lines: the second wins; one without a field changes nothing but is kept.
  const ObjectMetadata *metadata =
      readWith({MetaText()
                    .record("PKG", {testing::hexText("o")})
                    .record("PKG", {testing::hexText("p")})
                    .record("PKG", {})
                    .text() +
                "\t\nIMP\t71\r\nMTH\t41\t\t\n"});
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->packageName, "p");
  // Three PKG lines, the line with a lone tab, IMP and MTH make six. Overridden and empty records
  // keep their place, so the indexes below follow the order of the lines.
  ASSERT_EQ(metadata->records.size(), 6u);
  EXPECT_EQ(metadata->records[2].tag, "PKG");
  // A tag with no separator after it has no fields at all, which differs from the lone tab below
  // with its one empty field.
  EXPECT_TRUE(metadata->records[2].fields.empty());
  // A line of one tab: an empty tag and one empty field.
  EXPECT_EQ(metadata->records[3].tag, "");
  EXPECT_EQ(metadata->records[3].fields, std::vector<std::string>{""});
  // A carriage return stays in the last field (its odd digit is ignored when decoding).
  EXPECT_EQ(metadata->records[4].fields, std::vector<std::string>{"71\r"});
  EXPECT_EQ(metadata->imports, std::vector<std::string>{"q"});
  // Trailing separators are kept as empty fields: "MTH", "41" and two empty texts are split from
  // the line, and the first of them becomes the tag.
  EXPECT_EQ(metadata->records[5].fields, (std::vector<std::string>{"41", "", ""}));
}

// The object stays the same and only its write time moves around that of the source. Equal times
// count as current, so only a source that is strictly newer makes the object stale.
TEST_F(ObjectMetadataReadTest, AnObjectIsCurrentUntilItsSourceIsNewer) {
  const fs::path object = testing::objectPathFor(source_);
  ASSERT_TRUE(testing::writeMetadataObject(object, {MetaText().record("PKG", {"70"}).text()}));
  struct Case {
    const char *name;
    // Signed distance from the source's write time to the object's; a negative value makes the
    // object the older of the two.
    std::chrono::nanoseconds objectAfterSource;
    bool current;
  } cases[] = {
      {"equal times", std::chrono::nanoseconds(0), true},
      {"one tick older", std::chrono::nanoseconds(-100), false},
      {"one tick newer", std::chrono::nanoseconds(100), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases ask about the same source, so the answer of the case before is dropped first.
    ClassLoader::resetResolutionCaches();
    testing::setWriteTimeRelativeTo(object, source_, c.objectAfterSource);
    EXPECT_EQ(readObjectMetadata(source_) != nullptr, c.current);
  }
  // No source, or no object: nothing.
  EXPECT_EQ(readObjectMetadata(tree_ / "src/p/Missing.zv"), nullptr);
  // The last case of the table left a readable object, and no reset follows it. An object that has
  // gone must give null even though it was read successfully just before.
  fs::remove(object);
  testing::setWriteTimeRelativeTo(source_, source_, std::chrono::seconds(0));
  EXPECT_EQ(readObjectMetadata(source_), nullptr);
}

// The object says package a.b while its source lies in src/p. This is reported as an exception,
// not as the null that a stale or absent object gives.
TEST_F(ObjectMetadataReadTest, APackageThatIsNotTheSourcesDirectoryFailsEveryRead) {
  const std::string text = MetaText().record("PKG", {testing::hexText("a.b")}).text();
  const fs::path object = testing::objectPathFor(source_);
  ASSERT_TRUE(testing::writeMetadataObject(object, {text}));
  testing::setWriteTimeRelativeTo(object, source_, std::chrono::seconds(1));
  // The message turns the dots of the package into slashes, so a.b is expected as a directory
  // ending with a/b.
  const std::string expected = "Package 'a.b' does not match source directory for '" + source_.string() +
                               "'; expected a directory ending with 'a/b'";
  // The second attempt runs without a reset and must throw the same error. A failure remembered as
  // "no metadata" would give null here and reach the ADD_FAILURE.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      readObjectMetadata(source_);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(std::string(error.what()), expected);
    }
  }
}

TEST_F(ObjectMetadataReadTest, ApplicationObjectsAreReadAgainWhenRewritten) {
  const fs::path object = testing::objectPathFor(source_);
  // Without a PKG record there is no package to compare with the directory, and the object is
  // still read.
  ASSERT_TRUE(testing::writeMetadataObject(object, {MetaText().record("IMP", {"71"}).text()}));
  testing::setWriteTimeRelativeTo(object, source_, std::chrono::seconds(1));
  ASSERT_NE(readObjectMetadata(source_), nullptr);
  EXPECT_EQ(readObjectMetadata(source_)->imports, std::vector<std::string>{"q"});
  ASSERT_TRUE(testing::writeMetadataObject(object, {MetaText().record("IMP", {"72"}).text()}));
  // The write time moves from one to two seconds after the source, so the rewritten object differs
  // in time as well as in content. No cache is reset in between, so the reader has to notice the
  // change itself.
  testing::setWriteTimeRelativeTo(object, source_, std::chrono::seconds(2));
  ASSERT_NE(readObjectMetadata(source_), nullptr);
  EXPECT_EQ(readObjectMetadata(source_)->imports, std::vector<std::string>{"r"});
}

// The counterpart of the test above: the same rewrite with the same step in write time, but for a
// source under home/lib. Here the first answer stays until resetResolutionCaches, so "q" is
// expected before the reset and "r" after it.
TEST(ObjectMetadataLibraryTest, LibraryObjectsAreKeptUntilTheCachesAreReset) {
  LoaderFixtureTree tree;
  tree.write("home/lib/zolv/Text.zv", "package zolv\npublic class Text:\n    pass\n");
  // The class path is empty, so the source is found as part of the library and not as application
  // code.
  tree.configure({});
  const fs::path source = tree / "home/lib/zolv/Text.zv";
  const fs::path object = testing::objectPathFor(source);
  ASSERT_TRUE(testing::writeMetadataObject(object, {MetaText().record("IMP", {"71"}).text()}));
  testing::setWriteTimeRelativeTo(object, source, std::chrono::seconds(1));
  ASSERT_NE(readObjectMetadata(source), nullptr);
  ASSERT_TRUE(testing::writeMetadataObject(object, {MetaText().record("IMP", {"72"}).text()}));
  testing::setWriteTimeRelativeTo(object, source, std::chrono::seconds(2));
  EXPECT_EQ(readObjectMetadata(source)->imports, std::vector<std::string>{"q"});
  ClassLoader::resetResolutionCaches();
  EXPECT_EQ(readObjectMetadata(source)->imports, std::vector<std::string>{"r"});
}

TEST(ObjectMetadataLibraryTest, ReadelfSeesTheFixtureSections) {
  // The fixture objects are real ELF objects: an outside tool reads them the same way.
  LoaderFixtureTree tree;
  const fs::path object = tree / "fixture.o";
  // Two sections with the same name go into one object, so the reader has to join them and cannot
  // stop at the first.
  ASSERT_TRUE(testing::writeMetadataObject(object, {"ZOLV_META_V2\nPKG\t70\n", "IMP\t71\n"}));
  const fs::path listing = tree / "listing.txt";
  // The command needs readelf on the machine and a shell for the redirection. The single quotes
  // keep a path with blanks in one piece.
  ASSERT_TRUE(testing::runCommand("readelf -p .zolv.meta '" + object.string() + "' > '" + listing.string() + "'"));
  const std::string shown = testing::fileText(listing);
  // Only the presence of the texts is checked, because readelf adds offsets and its own layout.
  // The exact bytes are compared through objectMetadataText below.
  EXPECT_NE(shown.find("ZOLV_META_V2"), std::string::npos);
  EXPECT_NE(shown.find("IMP"), std::string::npos);
  EXPECT_EQ(objectMetadataText(object), "ZOLV_META_V2\nPKG\t70\nIMP\t71\n");
}

// Answers every object with one text, up to and past a NUL.
class CannedSections final : public ObjectSections {
public:
  std::string sectionText(const std::string &objectPath, const std::string &sectionGroup) override {
    // Notes the file name and the section name in one text, so the test can check both what was
    // asked and how often.
    asked.push_back(fs::path(objectPath).filename().string() + " " + sectionGroup);
    // The explicit length carries the text across the NUL. Cutting it there is left to the caller,
    // which is what the test wants to see.
    return std::string("ZOLV_META_V2\nPKG\tab\n\0padding", 27);
  }
  std::vector<std::string> asked;
};

TEST(ObjectMetadataLibraryTest, MetadataIsReadThroughTheInstalledObjectSections) {
  CannedSections sections;
  {
    // The block ends this installation before the null one below begins. The sections object is
    // declared outside the block, so it outlives its use and its notes can still be read.
    ScopedSeamInstall<ObjectSections> install(objectSectionsSeam(), &sections);
    // No such file exists, so the text can only come from the installed object. The NUL and the
    // padding after it are gone.
    EXPECT_EQ(objectMetadataText("/nowhere/unit.o"), "ZOLV_META_V2\nPKG\tab\n");
  }
  EXPECT_EQ(sections.asked, std::vector<std::string>{"unit.o .zolv.meta"});
  // Installing a null pointer counts as having nothing installed: the next use throws a
  // logic_error that names the seam.
  ScopedSeamInstall<ObjectSections> none(objectSectionsSeam(), nullptr);
  try {
    objectMetadataText("/nowhere/unit.o");
    FAIL() << "no error";
  } catch (const std::logic_error &error) {
    EXPECT_STREQ(error.what(), "internal error: the seam 'object sections' is used before anything installed it");
  }
}

TEST(ObjectMetadataGeneratedTest, InstancesOfEvaluationUnitsNeedObjectsOfThisProcess) {
  LoaderFixtureTree tree;
  tree.configure({});
  const std::int64_t reference = metadataReferenceTime();
  (void)reference;
  const auto now = fs::file_time_type::clock::now();
  struct Case {
    const char *name;
    const char *version;
    const char *callerUnit;
    // Subtracted from now, so -1 dates the object one hour ahead and 1 dates it one hour back.
    // Even the older one is still an hour newer than its source, which is dated two hours back.
    std::chrono::hours objectAge;  // before now
    bool current;
  } cases[] = {
      {"evaluation unit, object of this process", "72", "<REPL>.zv", std::chrono::hours(-1), true},
      {"evaluation unit, object older than the process", "72", "<REPL>.zv", std::chrono::hours(1), false},
      {"ordinary unit, old object", "72", "/srv/App.zv", std::chrono::hours(1), true},
      {"older generator", "71", "/srv/App.zv", std::chrono::hours(-1), false},
  };
  // Gives every case its own file, Box__T_0 to Box__T_3, so no case meets the source or object of
  // another.
  int counter = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClassLoader::resetResolutionCaches();
    const fs::path source = tree.genericsDirectory() / ("Box__T_" + std::to_string(counter++) + ".zv");
    testing::writeFile(source, std::string("# @zolv-generic-version ") + c.version +
                                   "\n# @zolv-generic-caller-source-unit " + c.callerUnit +
                                   "\n# @zolv-generic-base Box\nclass " + source.stem().string() + ":\n    pass\n");
    // With the source this old, all four objects pass the comparison of write times. A refusal
    // must therefore come from the version or the caller unit in the header.
    fs::last_write_time(source, now - std::chrono::hours(2));
    const fs::path object = testing::objectPathFor(source);
    ASSERT_TRUE(testing::writeMetadataObject(object, {MetaText().record("IMP", {"71"}).text()}));
    fs::last_write_time(object, now - c.objectAge);
    // Comes after both files have their final write times, so nothing kept while they were being
    // prepared can answer the read below.
    clearSourceCaches();
    EXPECT_EQ(readObjectMetadata(source) != nullptr, c.current);
  }
}

} // namespace
} // namespace zolv::compiler
