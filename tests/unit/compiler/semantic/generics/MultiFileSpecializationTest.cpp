// Generic functions declared in one file and called from another: the copies
// belong to the calling unit (symbols hashed with python3's FNV-1a over the
// caller's path and the key), carry the declaring file's package, and their
// trees are read from the declaring file at its own line numbers.
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/syntax/TreeDump.h"
#include "tests/unit/compiler/semantic/generics/GenericsTestSupport.h"

namespace zolv::compiler::test {
namespace {

constexpr const char *toolsUnit = "/zvtest/app/tools/tools.zv";
constexpr const char *multiFileCallerUnit = "/zvtest/app/main.zv";

// A licence comment, package and import above the declarations; pair is
// declared after its caller both.
const char *const toolsSource = R"(/*
 * licence
 */
package app.tools
import zolv.collections

def firstOf<T>(items as List<T>) as T:
    return items[0]

def both<T>(a as T, b as T):
    kept as List<T> = null
    return pair(a, b)

def pair<T>(a as T, b as T) as T:
    return b
)";

const char *const callerSource = R"(def probe(names as List<String>):
    firstOf(names)
    both(1, 2)
    both("x", "y")
    both(3, 4)
)";

struct GoldenCall {
  const char *name;
  const char *signature;  // return type + "|" + parameter types joined by ","
  const char *symbol;     // "__zolv_f_" + name + "__T_" + FNV-1a of caller path + "|" + key
  const char *tree;       // the registered copy, dumped
};

class MultiFileSpecializationTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::setParserDoubles(typingDoubles());
    resetGenericMethodCaches();
    tools = parseUnit(toolsUnit, toolsSource);
    // The caller's scopes see the tools file's declarations.
    caller = parseUnitBelow(multiFileCallerUnit, callerSource, tools.context());
  }
  void TearDown() override {
    removeInMemorySource(toolsUnit);
    removeInMemorySource(multiFileCallerUnit);
  }
  ParsedProgram tools;
  UnitBelow caller;
};

TEST_F(MultiFileSpecializationTest, CallsSpecialiseToTheGoldenSymbolsSignaturesAndTrees) {
  // Keys: firstOf<gen:String|args:List<String>|ret:String> (the argument's
  // type as its variable declares it),
  // both<gen:Int|args:Int,Int|ret:Int>, both<gen:String|args:String,String|ret:String>;
  // pair<gen:Int|args:Int,Int|ret:Int> is specialised by both's body.
  const GoldenCall cases[] = {
      {"firstOf", "String|List<String>", "__zolv_f_firstOf__T_850bf410325c1b7e",
       "def __zolv_f_firstOf__T_850bf410325c1b7e<T>(items as List<String>) -> String\n"
       "    return ([] items 0)\n"},
      {"both", "Int|Int,Int", "__zolv_f_both__T_da69d6d1f89392df",
       "def __zolv_f_both__T_da69d6d1f89392df<T>(a as Int, b as Int) -> Int\n"
       "    var kept as List<Int> = null\n"
       "    return pair(a, b)\n"},
      {"both", "String|String,String", "__zolv_f_both__T_308b5401d5b9aa73",
       "def __zolv_f_both__T_308b5401d5b9aa73<T>(a as String, b as String) -> String\n"
       "    var kept as List<String> = null\n"
       "    return pair(a, b)\n"},
      // The same call again: the same symbol, nothing new registered.
      {"both", "Int|Int,Int", "__zolv_f_both__T_da69d6d1f89392df", nullptr},
  };
  ASSERT_EQ(caller.probes.size(), std::size(cases));
  const Context *root = caller.parser->root->context.get();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const GoldenCall &c = cases[i];
    const auto &call = caller.probes[i];
    const GenericFunctionSpec spec = specializeGenericFunctionCall(call->context, c.name, call->children, call->token, {});
    std::string parameters;
    for (std::size_t p = 0; p < spec.parameterTypes.size(); ++p) parameters += (p ? "," : "") + spec.parameterTypes[p];
    EXPECT_EQ(spec.returnType + "|" + parameters, c.signature) << "probe " << i;
    EXPECT_EQ(spec.symbolName, c.symbol) << "probe " << i;
    // Typing the call gives the same result type.
    EXPECT_EQ(typeOrError(call), spec.returnType) << "probe " << i;
    if (c.tree == nullptr) continue;
    const auto &copies = Context::genericFunctionTemplatesOfFile(root, multiFileCallerUnit);
    const auto copy = copies.find(spec.symbolName);
    ASSERT_NE(copy, copies.end()) << "probe " << i;
    EXPECT_EQ(describeStatements(copy->second), c.tree) << "probe " << i;
    // The copy belongs to the caller and keeps the declaring file's package.
    EXPECT_EQ(copy->second->context->sourcePath(), multiFileCallerUnit) << "probe " << i;
    EXPECT_EQ(copy->second->context->packageName(), "app.tools") << "probe " << i;
  }
  // Five copies, all the caller's: firstOf, both twice, and pair twice from
  // both's bodies.
  const auto &copies = Context::genericFunctionTemplatesOfFile(root, multiFileCallerUnit);
  EXPECT_EQ(copies.size(), 5u);
  EXPECT_TRUE(Context::genericFunctionTemplatesOfFile(root, toolsUnit).empty());
}

TEST_F(MultiFileSpecializationTest, ErrorsInACopyPointAtTheDeclaringFilesLines) {
  const std::string broken = "/zvtest/app/tools/broken.zv";
  // mixed's later return is line 9 of the declaring file.
  ParsedProgram declaring = parseUnit(broken, "package app.tools\n\ndef other():\n    pass\n\n"
                                              "def mixed<T>(a as T, flag as Boolean):\n    if flag:\n"
                                              "        return 1\n    return \"s\"\n");
  const std::string text = "def probe():\n    mixed(1, true)\n";
  const UnitBelow unit = parseUnitBelow(multiFileCallerUnit, text, declaring.context());
  ASSERT_EQ(unit.probes.size(), 1u);
  const auto &call = unit.probes.front();
  std::string where;
  try {
    specializeGenericFunctionCall(call->context, "mixed", call->children, call->token, {});
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Inconsistent return types in generic function");
    where = error.displayPath() + ":" + std::to_string(error.line()) + ":" + std::to_string(error.column());
  }
  EXPECT_EQ(where, broken + ":9:5");
  removeInMemorySource(broken);
}

}  // namespace
}  // namespace zolv::compiler::test
