// The golden programs of the parser with the static type of every
// expression: each expression of the statement dump is followed by ":" and
// its type ("?" when typing names none, "!" and the message when it fails).
// The class loader is the parser double with the built-in and collection
// classes; methods of generic classes called on their instances stay
// untyped, since the double generates no instance classes. ZOLV_UPDATE_GOLDEN=1 rewrites the files and fails the run: review
// the diff, then run again without it.
#include "compiler/syntax/TreeDump.h"
#include "tests/unit/compiler/semantic/TypingTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zolv::compiler::test {
namespace {

std::string staticTypeOf(const std::shared_ptr<AbstractNode> &node) {
  const std::string type = typeOrError(std::dynamic_pointer_cast<ExpressionNode>(node));
  return type.empty() ? "?" : type;
}

TEST(GoldenTypesTest, ParserGoldenProgramsWithStaticTypes) {
  const std::string sources = ZOLV_PARSER_GOLDEN_DIR "/";
  const std::string expected = ZOLV_SEMANTIC_TEST_DIR "/golden/";
  const bool update = std::getenv("ZOLV_UPDATE_GOLDEN") != nullptr;
  const std::pair<const char *, std::string> programs[] = {
      {"Shapes", "geometry/"}, {"Inventory", "store/inventory/"}, {"Collections", "util/collections/"},
      {"Ledger", "finance/"}};
  for (const auto &[stem, packageDirectory] : programs) {
    // The programs name a few library types beyond the typing doubles'.
    testing::ParserDoubles doubles = typingDoubles();
    doubles.loadableClasses.insert({"Comparable", "Iterable", "Iterator", "Printable", "Hashable"});
    useTypingDoubles(doubles);
    std::ifstream sourceFile(sources + stem + ".zv");
    ASSERT_TRUE(sourceFile) << stem;
    std::stringstream source;
    source << sourceFile.rdbuf();
    ParsedProgram program = parseProgram(source.str(), packageDirectory + stem + ".zv");
    std::string dump;
    {
      const ExpressionAnnotation annotation(staticTypeOf);
      dump = describeStatements(program.parser->root);
    }
    const std::string path = expected + stem + ".typed";
    if (update) {
      std::ofstream(path) << dump;
      ADD_FAILURE() << "rewrote " << path << ": review the diff and run again without ZOLV_UPDATE_GOLDEN";
      continue;
    }
    std::ifstream goldenFile(path);
    ASSERT_TRUE(goldenFile) << path;
    std::stringstream golden;
    golden << goldenFile.rdbuf();
    EXPECT_EQ(dump, golden.str()) << stem;
  }
}

}  // namespace
}  // namespace zolv::compiler::test
