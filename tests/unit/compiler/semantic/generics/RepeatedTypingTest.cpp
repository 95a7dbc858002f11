// Typing generic calls again: a call whose template did not change is
// answered from the typing memo, although specialising it re-parses the
// template; an edited template is read again and its new signature typed.
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "tests/unit/compiler/semantic/generics/GenericsTestSupport.h"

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
    pick(true, false)
)";

// The types of the first four probes.
std::vector<std::string> typesOf(const ParsedProgram &program) {
  std::vector<std::string> types;
  for (std::size_t i = 0; i < 4 && i < program.probes.size(); ++i) types.push_back(typeOrError(program.probes[i]));
  return types;
}

// The types of the first four probes, and whether the memo answered each.
std::string typesAndHits(const ParsedProgram &program) {
  resetTypingMemoStatistics();
  std::string text;
  for (const std::string &type : typesOf(program)) text += type + " ";
  const TypingMemoStatistics statistics = typingMemoStatistics();
  return text + std::to_string(statistics.hits) + "/" + std::to_string(statistics.queries);
}

class RepeatedTypingTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::setParserDoubles(typingDoubles());
    resetGenericMethodCaches();
  }
};

TEST_F(RepeatedTypingTest, UnchangedTemplatesLeaveTheTypingMemoCurrent) {
  const std::string allHits = "Int String Double Int 4/4";
  ParsedProgram program = parseUnit(repeatedUnit, templatesSource);
  ASSERT_EQ(program.probes.size(), 5u);
  // Cold: every call is specialised and declared. Then once more: each call
  // is specialised again (its template parsed anew) and declares nothing.
  EXPECT_EQ(typesOf(program), (std::vector<std::string>{"Int", "String", "Double", "Int"}));
  EXPECT_EQ(typesOf(program), (std::vector<std::string>{"Int", "String", "Double", "Int"}));
  // From now on the memo answers every call.
  EXPECT_EQ(typesAndHits(program), allHits);
  EXPECT_EQ(typesAndHits(program), allHits);
  // A call specialised for the first time declares its copy: a change the
  // earlier answers are not kept across. They are computed again, once.
  EXPECT_EQ(typeOrError(program.probes[4]), "Boolean");
  const std::string again = typesAndHits(program);
  EXPECT_EQ(again.substr(0, again.rfind(' ')), "Int String Double Int");
  EXPECT_NE(again, allHits);
  EXPECT_EQ(typesAndHits(program), allHits);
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
