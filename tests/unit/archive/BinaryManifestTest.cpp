// The ZAB manifest "binary.json", byte for byte, and the escapes of its strings.
#include "archive/BinaryArchiveBuilder.h"
#include "compiler/jit/CompilerCacheAbi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;

// Compares whole outputs of the manifest writer and its JSON helpers with literal text, so a
// changed indent, comma or line ending fails. The fixture gives each test an empty folder; its
// helper has the writer produce a file there and reads it back in binary mode, with no newline
// translation in between. The array and string helpers are called directly, without a file. The
// ABI number is asked from the compiler and spliced into the expected text, so a new ABI number
// needs no edit here.
std::string readBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BinaryManifestTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side apart. Tests within one process
    // share the name, which works because TearDown removes the folder before the next SetUp makes
    // it again.
    directory_ = fs::path(::testing::TempDir()) / ("zolv-binary-manifest-" + std::to_string(::getpid()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string written(const std::vector<std::string> &objects, const std::vector<std::string> &sources) {
    const fs::path path = directory_ / "binary.json";
    writeBinaryArchiveManifest(path, objects, sources, "0.1.6");
    return readBytes(path);
  }

  // Carries its own indent, comma and newline, so it fits only between two other members of the
  // object and not at its end.
  static std::string abiLine() { return "    \"objectAbi\": " + std::to_string(compilerAbiVersion()) + ",\n"; }

  fs::path directory_;
};

TEST_F(BinaryManifestTest, TwoUnits) {
  const std::string expected = "{\n"
                               "    \"formatVersion\": 2,\n"
                               "    \"os\": \"Linux\",\n"
                               "    \"arch\": \"x86_64\",\n"
                               "    \"zolvVersion\": \"0.1.6\",\n" +
                               abiLine() +
                               "    \"objects\": [\n"
                               "        \"objects/unit-0.obj\",\n"
                               "        \"objects/unit-1.obj\"\n"
                               "    ],\n"
                               "    \"sources\": [\n"
                               "        \"archives/shapes/src/geo/Circle.zv\",\n"
                               "        \"archives/shapes/src/geo/Shape.zv\"\n"
                               "    ]\n"
                               "}\n";
  EXPECT_EQ(written({"objects/unit-0.obj", "objects/unit-1.obj"},
                    {"archives/shapes/src/geo/Circle.zv", "archives/shapes/src/geo/Shape.zv"}),
            expected);
}

TEST_F(BinaryManifestTest, EmptyArraysAreTwoBrackets) {
  const std::string expected = "{\n"
                               "    \"formatVersion\": 2,\n"
                               "    \"os\": \"Linux\",\n"
                               "    \"arch\": \"x86_64\",\n"
                               "    \"zolvVersion\": \"0.1.6\",\n" +
                               abiLine() +
                               "    \"objects\": [],\n"
                               "    \"sources\": []\n"
                               "}\n";
  EXPECT_EQ(written({}, {}), expected);
}

TEST_F(BinaryManifestTest, OneItemAndEscapedNames) {
  std::ostringstream out;
  // The 8 is the indent of the items; the closing bracket stands four columns further left. The
  // quote and the backslash gain a backslash each, while the slash stays bare.
  writeJsonStringArray(out, {"a\"b\\c/d"}, 8);
  EXPECT_EQ(out.str(), "[\n        \"a\\\"b\\\\c/d\"\n    ]");
}

TEST_F(BinaryManifestTest, UnwritablePathFails) {
  // The folder "missing" is not created, so the file cannot be opened; the writer has to report
  // that and not make the parent itself.
  const fs::path path = directory_ / "missing" / "binary.json";
  try {
    writeBinaryArchiveManifest(path, {}, {}, "0.1.6");
    // Reached when nothing was thrown. An exception of a type the handler does not name leaves the
    // test body, and GoogleTest counts that as a failure too.
    FAIL() << "written";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()), "Cannot write ZAB metadata: " + path.string());
  }
}

TEST(JsonEscapedTest, Table) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"plain/path.zv", "plain/path.zv"},
      {std::string("\x08\x09\x0A\x0C\x0D", 5), "\\b\\t\\n\\f\\r"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x01\x0B\x0E\x1F", "\\u0001\\u000b\\u000e\\u001f"},
      {"\x1b[0m", "\\u001b[0m"},
      {" ~\x7F", " ~\x7F"},
      {"caf\xC3\xA9/\xE2\x82\xAC", "caf\xC3\xA9/\xE2\x82\xAC"},
      {"\xFF\x80", "\xFF\x80"},
  };
  for (const Case &c : cases) EXPECT_EQ(jsonEscaped(c.input), c.expected) << c.input;
}

} // namespace
} // namespace zolv::compiler
