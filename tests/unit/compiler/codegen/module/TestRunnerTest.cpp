// The pieces the test runner is assembled from: annotation lookup, the
// "timeout" and "expected" arguments, the fixture rules.
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/module/TestRunner.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/Context.h"
#include "tests/support/CodegenDoubles.h"
#include "tests/unit/compiler/codegen/ir/LlvmTools.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

using namespace testing;

// Checks the helper functions of the test runner one at a time, on annotation and method nodes
// built by hand instead of parsed source. The two builders below make those nodes, and failureOf
// turns a thrown CompilerException into its message, so accepted and refused input can both be
// compared as text. Timeout parsing is measured against Python's own integer reader, which needs
// python3 on the machine; the other tests compare with fixed tables.
std::shared_ptr<AnnotationNode> annotation(const std::string &name, const std::string &argument = "",
                                           const std::string &value = "", TokenTypes kind = TokenTypes::INT_VALUE) {
  AnnotationNode::ValueMap values;
  AnnotationNode::KindMap kinds;
  // An empty argument name leaves both maps empty, which is how annotation("Test") stands for an
  // annotation written without arguments. An argument with an empty value would still be entered.
  if (!argument.empty()) {
    values[argument] = value;
    kinds[argument] = kind;
  }
  return std::make_shared<AnnotationNode>(name, values, kinds, AnnotationNode::TokenMap{}, nullptr,
                                          codegenToken(TokenTypes::ANNOTATION, name));
}

// Builds a method without annotations or a body, in a context of its own. The defaults describe a
// valid instance fixture: no parameters, a Void result and no static modifier.
std::shared_ptr<MethodNode> method(const std::string &name, std::vector<FunctionParam> parameters = {},
                                   const std::string &returnType = "Void", std::vector<std::string> modifiers = {}) {
  return std::make_shared<MethodNode>(name, returnType, std::move(parameters), std::move(modifiers),
                                      std::vector<std::shared_ptr<AnnotationNode>>{}, false,
                                      std::make_shared<Context>(nullptr),
                                      codegenToken(TokenTypes::IDENTIFIER, name, 4, 5));
}

// The message of the CompilerException the action throws ("" when none).
template <class Action>
std::string failureOf(Action action) {
  // Other exception types are not caught here, so they fail the test instead of passing as a
  // message.
  try {
    action();
  } catch (const CompilerException &error) {
    return error.message();
  }
  return {};
}

TEST(TestRunnerPieces, AnnotationsAreFoundByTheirNameOrItsLastSegment) {
  // The null entry comes first so that the search has to step over it before it reaches a match.
  const std::vector<std::shared_ptr<AnnotationNode>> annotations = {
      nullptr, annotation("MyTest"), annotation("zolv.Test", "timeout", "5"), annotation("Test", "timeout", "7")};
  const auto found = findAnnotation(annotations, "Test");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->text, "zolv.Test") << "the first match wins";
  // Pointers are compared, so the very node from the list must come back and not an equal one.
  EXPECT_EQ(findAnnotation(annotations, "MyTest"), annotations[1]);
  // A match needs the whole last segment: "est" is merely the tail of "Test", and "zolv" is the
  // first segment of "zolv.Test".
  EXPECT_EQ(findAnnotation(annotations, "est"), nullptr);
  EXPECT_EQ(findAnnotation(annotations, "zolv"), nullptr);
  EXPECT_EQ(findAnnotation({}, "Test"), nullptr);
}

// Every accepted text is read as Python's int(text without '_', 0) reads it.
TEST(TestRunnerPieces, TimeoutTextsReadAsPythonReadsThem) {
  const std::vector<std::string> texts = {"0",     "1_000",  "0x10", "0x1f",  "0b101", "0o17",
                                          "0x7_FF", "250", "9223372036854", "9_223_372_036_854"};
  // The texts become a Python list of quoted strings; the comma after the last one is legal there.
  // Python prints one number per line, in list order.
  std::string program = "for t in [";
  for (const std::string &text : texts) program += "'" + text + "',";
  program += "]:\n    print(int(t.replace('_', ''), 0))\n";
  const ToolResult oracle = runTool("python3 -", program);
  // Stops here when Python fails, since the numbers read below would then mean nothing.
  ASSERT_EQ(oracle.exitCode, 0) << oracle.output;
  std::istringstream expected(oracle.output);
  const TokenPtr blame = codegenToken(TokenTypes::IDENTIFIER, "t");
  // Walks the texts in the order they were sent, so the next number in the output belongs to the
  // current text.
  for (const std::string &text : texts) {
    std::uint64_t value = 0;
    expected >> value;
    EXPECT_EQ(parseTestTimeoutAnnotation(annotation("Test", "timeout", text), blame), value) << text;
  }
  // The type suffix is not part of the number.
  EXPECT_EQ(parseTestTimeoutAnnotation(annotation("Test", "timeout", "250L"), blame), 250u);
  EXPECT_EQ(parseTestTimeoutAnnotation(annotation("Test", "timeout", "1_000ul"), blame), 1000u);
  // A missing argument and a missing annotation both read as 0, the same value as an explicit "0".
  EXPECT_EQ(parseTestTimeoutAnnotation(annotation("Test"), blame), 0u);
  EXPECT_EQ(parseTestTimeoutAnnotation(nullptr, blame), 0u);
}

TEST(TestRunnerPieces, TimeoutsThatAreNoLiteralOrTooLargeAreRefused) {
  struct Case {
    std::string text;
    TokenTypes kind;
    std::string message;
  };
  const std::string notLiteral =
      "annotation argument 'timeout' must be a non-negative integer literal expressed in milliseconds";
  // The first two rows are one above 9223372036854, which the previous test accepts, and show that
  // underscores do not shift the limit. 18446744073709551616 is 2^64, which no 64-bit integer
  // holds, so it fails as a literal before the timeout limit matters. The last three rows are
  // refused for their token kind.
  const Case cases[] = {
      {"9223372036855", TokenTypes::INT_VALUE, "annotation argument 'timeout' is too large"},
      {"9_223_372_036_855", TokenTypes::INT_VALUE, "annotation argument 'timeout' is too large"},
      {"18446744073709551616", TokenTypes::INT_VALUE, "Integer literal is too large"},
      {"1.5", TokenTypes::FLOAT_VALUE, notLiteral},
      {"fast", TokenTypes::STRING, notLiteral},
      {"limit", TokenTypes::IDENTIFIER, notLiteral},
  };
  const TokenPtr blame = codegenToken(TokenTypes::IDENTIFIER, "t");
  for (const Case &c : cases)
    EXPECT_EQ(failureOf([&] { parseTestTimeoutAnnotation(annotation("Test", "timeout", c.text, c.kind), blame); }),
              c.message)
        << c.text;
}

TEST(TestRunnerPieces, ExpectedTextsAreCleaned) {
  // Outer blanks go first, then matching quotes, layer by layer: "'IndexException'" in double
  // quotes loses both pairs. Escaped quotes count as quotes too. A text that opens with one kind
  // and closes with the other is kept whole, and blanks or an empty pair of quotes leave an empty
  // text.
  const std::pair<std::string, std::string> cases[] = {
      {"ValueException", "ValueException"},  {"  zolv.KeyException\t", "zolv.KeyException"},
      {"\"'IndexException'\"", "IndexException"}, {"\\\"Quoted\\\"", "Quoted"},
      {"'mixed\"", "'mixed\""},             {"\"\"", ""},
      {"  ", ""},
  };
  const auto test = method("t");
  // The kind is IDENTIFIER even for the quoted texts, because a STRING token is refused whatever
  // it contains, as the last check shows.
  for (const auto &[written, cleaned] : cases)
    EXPECT_EQ(readExpectedErrorText(annotation("Test", "expected", written, TokenTypes::IDENTIFIER), *test), cleaned)
        << written;
  EXPECT_EQ(readExpectedErrorText(annotation("Test"), *test), "");
  EXPECT_EQ(failureOf([&] {
              readExpectedErrorText(annotation("Test", "expected", "\"ValueException\"", TokenTypes::STRING), *test);
            }),
            "annotation argument 'expected' must be a Type, not a String");
}

TEST(TestRunnerPieces, FixtureRulesInTheirOrder) {
  FunctionParam parameter;
  parameter.name = "n";
  parameter.type = "Int";
  struct Case {
    std::shared_ptr<MethodNode> fixture;
    const char *annotationName;
    bool requireStatic;
    std::string message;
  };
  // The first row breaks two rules, a parameter and an Int result, and must report the parameter,
  // which fixes the order of those checks. The static rule applies when the last flag is set; a
  // static method is still accepted where the flag is false.
  const Case cases[] = {
      {method("f", {parameter}, "Int"), "Before", false, "@Before method must not declare parameters"},
      {method("f", {}, "Int"), "After", false, "@After method must return Void"},
      {method("f"), "BeforeClass", true, "@BeforeClass method must be static"},
      {method("f", {}, "Void", {"static"}), "AfterClass", true, ""},
      {method("f", {}, "Void", {"static"}), "Before", false, ""},
      {method("f"), "After", false, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(failureOf([&] { validateTestFixtureMethod(*c.fixture, c.annotationName, c.requireStatic); }), c.message)
        << c.annotationName;
}

} // namespace
} // namespace zolv::compiler
