// Typing generic calls again: a call whose template did not change is
// answered from the typing memo, although specialising it re-parses the
// template; an edited template is read again and its new signature typed.
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "tests/unit/generics/GenericsTestSupport.h"

namespace zolv::compiler::test {
namespace {

constexpr const char *repeatedUnit = "/zvtest/repeated.zv";

const char *const templatesSource = R"(def pick<T>(a as T, b as T):
    return a

def wrap<T>(a as T):
    return pick(a, a)

def probe(n as Int, s as String):
    pick(n, n)
    pick(s, s)
    wrap(1.5)
    pick(n, n) + 1
)";

std::vector<std::string> typesOf(const ParsedProgram &program) {
  std::vector<std::string> types;
  for (const auto &probe : program.probes) types.push_back(typeOrError(probe));
  return types;
}

class RepeatedTypingTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::setParserDoubles(typingDoubles());
    resetGenericMethodCaches();
  }
};

TEST_F(RepeatedTypingTest, UnchangedTemplatesLeaveTheTypingMemoCurrent) {
  const std::vector<std::string> expected = {"Int", "String", "Double", "Int"};
  ParsedProgram program = parseUnit(repeatedUnit, templatesSource);
  ASSERT_EQ(program.probes.size(), expected.size());
  // Cold: every call is specialised and declared. Then once more: each call
  // is specialised again (its template parsed anew) and declares nothing.
  EXPECT_EQ(typesOf(program), expected);
  EXPECT_EQ(typesOf(program), expected);
  // From now on the memo answers every call.
  for (int pass = 0; pass < 2; ++pass) {
    resetTypingMemoStatistics();
    EXPECT_EQ(typesOf(program), expected) << "pass " << pass;
    const TypingMemoStatistics statistics = typingMemoStatistics();
    EXPECT_EQ(statistics.queries, expected.size()) << "pass " << pass;
    EXPECT_EQ(statistics.hits, expected.size()) << "pass " << pass;
  }
}

TEST_F(RepeatedTypingTest, EditedTemplatesAreTypedAgain) {
  struct Edit {
    const char *what;
    const char *pickTemplate;  // replaces the first two lines
    const char *expected;      // the type of pick(n, n) after the edit
    bool answeredFromMemo;
  };
  const std::vector<Edit> edits = {
      {"the same text", "def pick<T>(a as T, b as T):\n    return a\n", "Int", true},
      {"a body returning a text", "def pick<T>(a as T, b as T):\n    return \"x\"\n", "String", false},
      {"a declared return type", "def pick<T>(a as T, b as T) as Double:\n    return 1.5\n", "Double", false},
  };
  const std::string original = templatesSource;
  const std::string rest = original.substr(original.find("\ndef wrap"));
  for (const Edit &edit : edits) {
    ParsedProgram program = parseUnit(repeatedUnit, original);
    ASSERT_FALSE(program.probes.empty());
    const auto &call = program.probes.front();
    EXPECT_EQ(typeOrError(call), "Int") << edit.what;
    EXPECT_EQ(typeOrError(call), "Int") << edit.what;
    registerInMemorySourceText(repeatedUnit, edit.pickTemplate + rest);
    resetTypingMemoStatistics();
    EXPECT_EQ(typeOrError(call), edit.expected) << edit.what;
    EXPECT_EQ(typingMemoStatistics().hits == 1, edit.answeredFromMemo) << edit.what;
  }
}

}  // namespace
}  // namespace zolv::compiler::test
