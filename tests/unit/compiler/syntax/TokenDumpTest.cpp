/*
 * Checks the text form of scanned tokens. Both tests let writeTokenDump pull tokens from a
 * tokenizer into a string stream and compare the whole text. The golden cases come from a
 * directory, so a new pair of files becomes a case without a change here.
 */
#include "ScanTestSupport.h"

#include "compiler/syntax/TokenDump.h"
#include "tests/support/TestTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as stored. A file that can't be opened reads as "", so a missing
// .tokens file fails against a dump that has text.
std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each golden/NAME.zv dumps exactly to golden/NAME.tokens (regenerate with
// zolv-token-dump NAME.zv > NAME.tokens and review the difference).
TEST(TokenDump, GoldenFiles) {
  const fs::path directory = zolv::test::sourceTreePath("tests/unit/compiler/syntax/golden");
  int compared = 0;
  for (const auto &entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() != ".zv") continue;
    fs::path expectedPath = entry.path();
    expectedPath.replace_extension(".tokens");
    Tokenizer tokenizer(test::sharedText(readFile(entry.path())), entry.path().string());
    std::ostringstream dump;
    writeTokenDump(tokenizer, dump);
    EXPECT_EQ(dump.str(), readFile(expectedPath)) << entry.path();
    ++compared;
  }
  // Without this count a directory holding no .zv file would pass.
  EXPECT_GT(compared, 0);
}

// A tab or control byte takes one column: the string fills columns 5 to 11, and LINE_RETURN
// reports 11, the last column before the line feed.
TEST(TokenDump, LinesQuoteTextsAndEndAtTheFirstError) {
  Tokenizer tokenizer(test::sharedText("s = \"a\\\"\t\x01\"\nx && y"), "d.zv");
  std::ostringstream dump;
  EXPECT_FALSE(writeTokenDump(tokenizer, dump));
  EXPECT_EQ(dump.str(), "IDENTIFIER \"s\" 1 1\n"
                        "OPERATOR \"=\" 1 3\n"
                        "STRING \"\\\"a\\\\\\\"\\t\\x01\\\"\" 1 5\n"
                        "LINE_RETURN \"\" 1 11\n"
                        "IDENTIFIER \"x\" 2 1\n"
                        "ERROR \"Operator '&&' is not supported. Use keyword 'and'.\" 2 3\n");
}

} // namespace
} // namespace zolv::compiler
