// Generic method calls specialised through the real parser and typing: the
// chosen declaration's types, symbols (hashes computed with python3's
// FNV-1a), the messages of the failing calls, the definition by the
// declaring unit, the thread's cache, and the bundle a foreign unit needs.
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/sources/ClassLoader.h"
#include "tests/unit/generics/BundleTestSupport.h"
#include "tests/unit/generics/GenericsTestSupport.h"

namespace zolv::compiler::test {
namespace {

// The path identifies the declaring unit: the text is registered under it, and the templates
// defined by that unit are later looked up by it.
constexpr const char *methodUnit = "/zvtest/app/shapes.zv";

// The order of the statements in probe matters, since the cases refer to them by index from 0 to
// 4; a new statement belongs at the end. The last two are there to fail: ident gets one argument
// too many, and both declarations of over accept two Ints.
const char *const methodsSource = R"(package app

final package class Box:
    n as Int = 0

    static pick<T>(a as T, b as T) as T:
        return a

    ident<T>(a as T) as T:
        return a

    guess(a):
        if a == a:
            return a
        return a

    private secret<T>(a as T) as T:
        return a

    over<T>(a as T, b as Int) as Int:
        return 1

    over<T>(a as Int, b as T) as Int:
        return 2

def probe(box as Box):
    Box.pick(1, 2)
    box.ident("s")
    box.guess(1)
    box.ident(1, 2)
    box.over(1, 2)
)";

struct MethodCase {
  // Owner, name and the static flag come from the case, not from the probe's text. This is how
  // Nope.pick can be tested with the arguments of probe 0.
  const char *owner;
  const char *name;
  bool isStatic;
  int probe;
  // "return type|parameter types joined by ','|symbol" ("*": not checked), or "!" + message.
  const char *expected;
};

// Joins the parts in the order used by MethodCase::expected; the two formats have to change
// together.
std::string describeMethodSpec(const GenericFunctionSpec &spec) {
  std::string parameters;
  for (std::size_t i = 0; i < spec.parameterTypes.size(); ++i) parameters += (i ? "," : "") + spec.parameterTypes[i];
  return spec.returnType + "|" + parameters + "|" + spec.symbolName;
}

class GenericMethodTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ParserDoubles doubles = typingDoubles();
    // The doubles have to be in place before the unit is parsed, and Box, which exists only as
    // text in memory, has to be listed as loadable.
    doubles.loadableClasses.insert("Box");
    testing::setParserDoubles(doubles);
    // The caches belong to the thread and outlive a single test, so specialisations left by an
    // earlier test would spoil the count of cached entries checked below.
    resetGenericMethodCaches();
    program = parseUnit(methodUnit, methodsSource);
  }
  GenericFunctionSpec specialise(const MethodCase &c) {
    const auto &call = program.probes.at(static_cast<std::size_t>(c.probe));
    // Only the probe's context, arguments and token are used; the call is specialised directly,
    // without typing the probe first.
    return specializeGenericMethodCall(call->context, c.owner, c.name, call->children, call->token, c.isStatic, {});
  }
  ParsedProgram program;
};

TEST_F(GenericMethodTest, CallsSpecialiseToTheChosenDeclarationOrFailWithTheirMessages) {
  const MethodCase cases[] = {
      {"Box", "pick", true, 0, "Int|Int,Int|__zolv_m_app_Box_pick__T_a0bdcb982c88573f"},
      {"Box", "ident", false, 1, "String|String|__zolv_m_app_Box_ident__T_4a70385b795cc884"},
      // No return type written: inferred from the re-parsed body.
      {"Box", "guess", false, 2, "Int|Int|*"},
      // An instance method is never chosen for a static call.
      {"Box", "ident", true, 1, "!Unknown generic method Box.ident"},
      {"Nope", "pick", true, 0, "!Unknown generic method Nope.pick"},
      {"Box", "missing", false, 1, "!Unknown generic method Box.missing"},
      {"Box", "secret", false, 1, "!Cannot access generic method secret in Box"},
      {"Box", "ident", false, 3, "!Unknown generic method Box.ident"},
      {"Box", "over", false, 4, "!Ambiguous generic method call Box.over"},
  };
  for (const MethodCase &c : cases) {
    GenericFunctionSpec spec;
    // The result is assigned inside the action, so after a failure spec is still empty and only
    // the message can be checked.
    const std::string failure = failureOf([&] { spec = specialise(c); });
    const std::string expected = c.expected;
    const std::string label = std::string(c.owner) + "." + c.name + " probe " + std::to_string(c.probe);
    if (expected.starts_with("!")) {
      EXPECT_EQ(failure, expected) << label;
      continue;
    }
    ASSERT_EQ(failure, "") << label;
    const std::string got = describeMethodSpec(spec);
    // Drops the star and compares up to and including the last bar: "Int|Int|*" has 9 characters,
    // of which the first 8 must match. The symbol of an inferred method is left open this way.
    if (expected.ends_with("|*")) {
      EXPECT_EQ(got.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << label;
    } else {
      EXPECT_EQ(got, expected) << label;
    }
    EXPECT_EQ(spec.isStatic, c.isStatic) << label;
  }
}

TEST_F(GenericMethodTest, TheDeclaringUnitDefinesTheSpecialisationOnceAndTypingAgrees) {
  // The expected text stays empty because specialise does not read it.
  const MethodCase pick{"Box", "pick", true, 0, ""};
  const GenericFunctionSpec first = specialise(pick);
  const Context *root = program.context().get();
  EXPECT_TRUE(Context::hasGenericMethodTemplate(root, methodUnit, first.symbolName));
  const auto &templates = Context::genericMethodTemplatesOfFile(root, methodUnit);
  // Has to stop the test on failure, as the next line takes the first entry without a check.
  ASSERT_EQ(templates.size(), 1u);
  const auto &definition = templates.begin()->second;
  ASSERT_TRUE(definition.method);
  EXPECT_EQ(definition.method->returnType, "Int");
  // The stored method is concrete: T has been replaced by Int, so no generic parameter may remain.
  EXPECT_TRUE(definition.method->genericParameters.empty());
  // The second request is answered from the thread's cache: same symbol, no new template.
  EXPECT_EQ(genericThreadState().resolvedGenericMethodSpecializations.size(), 1u);
  EXPECT_EQ(specialise(pick).symbolName, first.symbolName);
  // Typing the same call has to reuse the specialisation; the template count after it shows that
  // nothing was added.
  EXPECT_EQ(typeOrError(program.probes[0]), "Int");
  EXPECT_EQ(Context::genericMethodTemplatesOfFile(root, methodUnit).size(), 1u);
}

TEST_F(GenericMethodTest, AnotherUnitNeedsABundle) {
  const BundleCacheHome home;
  const std::string other = "/zvtest/app/other.zv";
  const std::string text = "def probe(box as Box):\n    box.ident(\"s\")\n";
  registerInMemorySourceText(other, text);
  // The second unit is parsed with the context of the first, which is how it knows the class Box
  // that it does not declare.
  TreeGenerator parser(other, tokenizerOver(text, other), program.context(), true);
  parser.generateTree();
  std::vector<std::shared_ptr<ExpressionNode>> probes;
  collectProbes(parser.root, probes);
  ASSERT_EQ(probes.size(), 1u);
  const auto &call = probes.front();
  GenericFunctionSpec spec;
  // The empty string means that no CompilerException was thrown; other exceptions are not caught
  // by failureOf and fail the test directly.
  EXPECT_EQ(failureOf([&] {
              spec = specializeGenericMethodCall(call->context, "Box", "ident", call->children, call->token, false, {});
            }),
            "");
  // Declared by a bundle of the generics cache, not by the calling unit.
  const std::string bundle = ClassLoader::sourceFileForSymbol(spec.symbolName);
  EXPECT_TRUE(bundle.starts_with(home.genericsDirectory())) << bundle;
  EXPECT_EQ(declaredBundleSymbols(bundle), std::vector<std::string>{spec.symbolName});
  EXPECT_TRUE(Context::genericMethodTemplatesOfFile(program.context().get(), other).empty());
}

}  // namespace
}  // namespace zolv::compiler::test
