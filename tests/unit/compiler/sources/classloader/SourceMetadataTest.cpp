// Declaration metadata of source files through the source manager's cache:
// fixture trees and the standard library.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceDeclarationReader.h"
#include "compiler/sources/SourceManager.h"
#include "tests/support/TestTree.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;

// One string serves as both the cache key and the path given to the reader, so the two cannot
// drift apart. The loader captures it by reference, so it must run before this call returns and
// must not be stored.
std::shared_ptr<const SourceDeclarationMetadata> metadataOf(const fs::path &path) {
  const std::string text = path.string();
  return SourceManager::instance().declarationMetadata(text, [&] { return readSourceDeclarationMetadata(text); });
}

// Flattens each entry so that one vector comparison covers names, privacy and declaration order.
// The bool prints as 0 or 1: a class Line private to Order.zv becomes Line|Order$Line|1.
std::vector<std::string> typeNames(const SourceDeclarationMetadata &record) {
  std::vector<std::string> names;
  for (const DeclaredTypeEntry &entry : record.topLevelTypes) {
    names.push_back(entry.simpleName + "|" + entry.typeName + "|" + std::to_string(entry.filePrivate));
  }
  return names;
}

TEST(SourceMetadataTest, FixtureFiles) {
  testing::ScratchDirectory scratch;
  struct Case {
    const char *file;
    const char *text;
    const char *package;
    std::vector<std::string> imports;
    std::vector<std::string> types;
  };
  // A type that bears the file's name or is marked public keeps its plain name. Others get the
  // file's type as prefix: in Root.zv, Secret becomes Root$Secret with flag 1. A package line that
  // is repeated (Twice.zv) or follows an import (Late.zv) gives an empty package name, not an
  // error.
  const Case cases[] = {
      {"app/models/Order.zv",
       "package app.models\nimport zolv.collections\n\n@Entity\npublic class Order:\n    pass\nclass Line:\n"
       "    pass\n",
       "app.models",
       {"zolv.collections"},
       {"Order|Order|0", "Line|Order$Line|1"}},
      {"app/Twice.zv", "package app\npackage app\nclass Twice:\n", "", {}, {"Twice|Twice|0"}},
      {"app/Late.zv", "import util\npackage app\nclass Late:\n", "", {"util"}, {"Late|Late|0"}},
      {"app/Column.zv",
       "package app\n@Target(Target.FIELD)\nannotation Column(name as String,\n    size as Int = 10,\n"
       "    scale as Int = 2)\n",
       "app",
       {},
       {"Column|Column|0"}},
      {"Root.zv", "class Root:\nprivate class Secret:\npublic class Shared:\n", "", {},
       {"Root|Root|0", "Secret|Root$Secret|1", "Shared|Shared|0"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    testing::writeFile(scratch / c.file, c.text);
    const auto record = metadataOf(scratch / c.file);
    // The checks below dereference the record, so a null one must end the test here.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->packageName, c.package);
    EXPECT_EQ(record->imports, c.imports);
    EXPECT_EQ(typeNames(*record), c.types);
    // The minimum value is the mark of a missing file, see MissingAndInMemorySources, so a file on
    // disk must carry another time.
    EXPECT_NE(record->lastWriteTime, std::numeric_limits<std::int64_t>::min());
  }
}

// The same path is read twice because a failed read must not leave a record that the second call
// would return in place of the error.
TEST(SourceMetadataTest, MisplacedPackageFailsEveryRead) {
  testing::ScratchDirectory scratch;
  const fs::path file = scratch / "app/Wrong.zv";
  testing::writeFile(file, "package other.place\nclass Wrong:\n");
  const std::string expected = "Package 'other.place' does not match source directory for '" + file.string() +
                               "'; expected a directory ending with 'other/place'";
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      metadataOf(file);
      // FAIL returns from the test, so a first read without an error skips the second attempt.
      FAIL() << "no error";
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(std::string(error.what()), expected);
    }
  }
}

TEST(SourceMetadataTest, MissingAndInMemorySources) {
  testing::ScratchDirectory scratch;
  const auto missing = metadataOf(scratch / "Missing.zv");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->lastWriteTime, std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(missing->topLevelTypes.empty());

  // Nothing is written to disk at this path, so the package and type below must come from the
  // registered text. Registration has to come before the read and use the same string as
  // metadataOf.
  const fs::path memory = scratch / "app/Memory.zv";
  registerInMemorySourceText(memory.string(), "package app\nclass Memory:\n");
  const auto record = metadataOf(memory);
  EXPECT_EQ(record->packageName, "app");
  EXPECT_EQ(typeNames(*record), (std::vector<std::string>{"Memory|Memory|0"}));
  // The entry does not belong to an object of this test, so it is taken out by hand. The EXPECT
  // checks above go on after a failure and still let control reach this line.
  removeInMemorySource(memory.string());
}

// Every file of the standard library has a record whose package matches its directory.
TEST(SourceMetadataTest, StandardLibraryFiles) {
  // The root is lib while the walk starts one level lower, so the relative directory keeps its
  // leading zolv: lib/zolv/collections gives zolv/collections and then zolv.collections.
  const fs::path root = zolv::test::sourceTreePath("lib");
  std::size_t files = 0;
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root / "zolv")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".zv") continue;
    SCOPED_TRACE(entry.path().string());
    const auto record = metadataOf(entry.path());
    const fs::path directory = fs::relative(entry.path().parent_path(), root);
    // The generic form separates with / on every platform, which the replacement relies on.
    std::string package = directory.generic_string();
    std::replace(package.begin(), package.end(), '/', '.');
    EXPECT_EQ(record->packageName, package);
    EXPECT_FALSE(record->topLevelTypes.empty());
    ++files;
  }
  // Without this an empty directory would pass, as the loop would have compared nothing.
  EXPECT_GE(files, 1u);
  const auto application = metadataOf(root / "zolv/Application.zv");
  EXPECT_EQ(typeNames(*application), (std::vector<std::string>{"Application|Application|0"}));
}

} // namespace
} // namespace zolv::compiler
