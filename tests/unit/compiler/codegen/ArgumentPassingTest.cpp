// Default, out and named-variadic arguments, the definite assignment of out
// parameters, the call locals published for eval, and the records of loop
// variables: whole programs parsed and generated with the real class loader
// and typing, and the lowering routines driven directly in a test
// ILGenContext where no program reaches them.
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/expressions/ArgumentPacking.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CallLocalBinding.h"
#include "compiler/codegen/expressions/DefaultArguments.h"
#include "compiler/codegen/expressions/ReferenceArguments.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/CallArgumentLowering.h"
#include "compiler/codegen/nodes/ComprehensionVariableBinding.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/OutParameterChecker.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/ScopedVariableBinding.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/semantic/typing/CollectionLiteralTyping.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/support/ThisTreesLibrary.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zolv::compiler;

// "Kind line:column: message" of a compiler error.
std::string describe(const CompilerException &error) {
  // The expected texts below all have this form, so a test pins the error's kind and position
  // along with its wording.
  return error.reportedTypeName() + " " + std::to_string(error.line()) + ":" + std::to_string(error.column()) + ": " +
         error.message();
}

// Parses "main.zv" of the files in a fresh directory and generates its
// module as the compile pipeline does: "" when it compiles, else the error.
std::string compileMain(const std::string &source, std::string *ir = nullptr) {
  zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR);
  zolv::testing::TempTree directory;
  directory.file("main.zv", source);
  const std::string path = (directory / "main.zv").string();
  try {
    // The string constant pool is reached through a global accessor and outlives a single compile.
    // Emptying it before parsing keeps constants of an earlier test out of this module.
    currentStringConstantPool().clear();
    // The tokenizer gets the source as text, but under the path of the file written above, so
    // positions and names refer to a file that exists.
    TreeGenerator parser(path, makeTokenizerFromText(std::make_shared<const std::string>(source), path));
    parser.generateTree();
    const auto file = std::dynamic_pointer_cast<FileNode>(parser.root);
    if (!file) return "no file node";
    // Folding works on the tree, so it has to come before the tree is lowered to IR.
    file->foldConstants();
    zir::Module module;
    {
      // The stream writes into the module. It is finished and destroyed before the module's text
      // is made, so that no written line is still held back in it.
      zir::ModuleOutputStream stream(module);
      file->generateILCode(stream);
      stream.finish();
    }
    const std::string text = finishModuleTextForCompile(module);
    // Assigned on success only: after an error the caller's string keeps its old content.
    if (ir != nullptr) *ir = text;
    return {};
  } catch (const CompilerException &error) {
    return describe(error);
  } catch (const std::exception &error) {
    // The prefix sets other failures apart from compiler errors, so that one of them can't pass
    // for an expected "TypeError" or "SyntaxError" text.
    return std::string("std::exception: ") + error.what();
  }
}

// Parses the source and runs the out-parameter proof over each top-level
// function, as function emission does before it writes anything: "" when
// every function passes, else the first error.
std::string checkFunctions(const std::string &source) {
  zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR);
  zolv::testing::TempTree directory;
  const std::string path = directory.file("main.zv", source).string();
  try {
    TreeGenerator parser(path, makeTokenizerFromText(std::make_shared<const std::string>(source), path));
    parser.generateTree();
    // Only direct children of the root are looked at, so methods inside a class are not proved
    // here. The first error leaves the loop as an exception, and later functions are then not
    // examined. No IR is generated, which lets the sources call functions without a lowering that
    // works.
    for (const auto &child : parser.root->children)
      if (const auto function = std::dynamic_pointer_cast<FunctionNode>(child))
        checkOutParameters(function->parameters, function->children, function->token, function->text);
    return {};
  } catch (const CompilerException &error) {
    return describe(error);
  }
}

// The column comes before the line, the other way round from the text describe() gives:
// identifier("f", 9, 4) is reported as "4:9".
TokenPtr identifier(const std::string &text, std::int32_t column = 1, std::int32_t line = 1) {
  return makeToken(nullptr, TokenTypes::IDENTIFIER, text, column, line);
}

TokenPtr operatorToken(const std::string &text) { return makeToken(nullptr, TokenTypes::OPERATOR, text, 1, 1); }

// The lines an ILGenContext wrote, with the address of each string constant
// replaced by the constant's text in quotes and the address lines dropped.
std::vector<std::string> readableLines(const std::string &written) {
  // Matches the line that takes the address of a string constant, such as "%t0 = getelementptr ...
  // @.str5, ...". The first group is the temporary, the second the constant's number in the pool.
  static const std::regex address(R"(^    (%t\d+) = getelementptr \[\d+ x i8\], \[\d+ x i8\]\* @\.str(\d+), i32 0, i32 0$)");
  std::map<std::string, std::string> texts;
  std::vector<std::string> lines;
  std::istringstream in(written);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_match(line, match, address)) {
      // The number in @.strN is used as an index into the pool's entries, so the pool must still
      // be the one the lines were written with. The address line itself is dropped, which is why
      // temporaries in the expected lines have gaps in their numbers.
      texts[match[1]] = "\"" + *currentStringConstantPool().entries().at(std::stoul(match[2])) + "\"";
      continue;
    }
    for (const auto &[temporary, text] : texts) {
      // The lookahead refuses a following digit. Without it, the text for %t1 would also be put
      // into the middle of %t12.
      const std::regex use(temporary + R"((?!\d))");
      line = std::regex_replace(line, use, text);
    }
    lines.push_back(line.substr(line.find_first_not_of(' ')));
  }
  return lines;
}

// A function body's generation context over a string, current while it lives.
struct TestGeneration {
  // The context gets the address of the stream, so the stream is declared first and destroyed
  // last. Clearing the pool makes the constants found afterwards those of this test. The lowering
  // routines find the context through the global pointer set here.
  TestGeneration() : generation(&out) {
    currentStringConstantPool().clear();
    setCurrentILGenContext(&generation);
  }
  // Sets the pointer to null instead of the context that was current before. An object made while
  // another one lives therefore leaves no current context when it ends, and nothing may be
  // generated through the outer one after that.
  ~TestGeneration() { setCurrentILGenContext(nullptr); }
  std::vector<std::string> lines() const { return readableLines(out.str()); }

  std::ostringstream out;
  ILGenContext generation;
};

// The path matters beyond messages: a module variable's global symbol is built from it, as
// "/lib/limits.zv" and LIMIT give @global__lib_limits_zv_LIMIT.
std::shared_ptr<Context> fileScope(const std::string &path) {
  auto scope = std::make_shared<Context>(nullptr);
  scope->setFileScope(true);
  scope->setSourcePath(path);
  return scope;
}

// ---- 16.104: definite assignment of out parameters ------------------------------------------

struct ProgramCase {
  const char *what;
  const char *source;
  const char *outcome;  // "" when it compiles
};

TEST(OutParameterAssignment, EachExitAndEachRead) {
  // A missing assignment is reported at the function's name (1:5 for "def f"), an early read at
  // the variable itself (2:9 for the second p of "p = p + 1"). Loop bodies prove nothing, since
  // they may run zero times; even "for i in 1 to 3" is not counted. A branch that throws is no
  // normal exit and needs no assignment. When the proof fails, the message lists the out
  // parameters in declaration order, including one that was assigned: in the row with 'z' and 'a',
  // only 'a' was.
  const ProgramCase cases[] = {
      {"no out parameter: never analysed", "def f(a as Int) as Int:\n    return a\n", ""},
      {"assigned in both branches", "def f(a as Int, out p as Int):\n    if a > 0:\n        p = 1\n    else:\n        p = 2\n",
       ""},
      {"assigned in the then branch only", "def f(a as Int, out p as Int):\n    if a > 0:\n        p = 1\n",
       "TypeError 1:5: out parameter 'p' must be assigned on every normal exit of f"},
      {"the else branch throws",
       "def f(a as Int, out p as Int):\n    if a > 0:\n        p = 1\n    else:\n        throw Exception(\"no\")\n", ""},
      {"the else branch assigns, then returns",
       "def f(a as Int, out p as Int):\n    if a > 0:\n        p = 1\n    else:\n        p = 2\n        return\n", ""},
      {"an elif chain that misses a branch",
       "def f(a as Int, out p as Int):\n    if a > 0:\n        p = 1\n    elif a < 0:\n        p = 2\n",
       "TypeError 1:5: out parameter 'p' must be assigned on every normal exit of f"},
      {"assigned only in a while body",
       "def f(a as Int, out p as Int):\n    while a > 0:\n        p = a\n        a = a - 1\n",
       "TypeError 1:5: out parameter 'p' must be assigned on every normal exit of f"},
      {"assigned only in a for body", "def f(out p as Int):\n    for i in 1 to 3:\n        p = i\n",
       "TypeError 1:5: out parameter 'p' must be assigned on every normal exit of f"},
      {"a return before the assignment",
       "def f(a as Int, out p as Int):\n    if a > 0:\n        return\n    p = 1\n",
       "TypeError 1:5: out parameter 'p' must be assigned on every normal exit of f"},
      {"a throw before the assignment",
       "def f(a as Int, out p as Int):\n    if a > 0:\n        throw Exception(\"no\")\n    p = 1\n", ""},
      {"p = p + 1 reads p first", "def f(out p as Int):\n    p = p + 1\n",
       "TypeError 2:9: out parameter 'p' cannot be read before it is assigned in f"},
      {"p += 1 reads p first", "def f(out p as Int):\n    p += 1\n",
       "TypeError 2:5: out parameter 'p' cannot be read before it is assigned in f"},
      {"a read after the assignment", "def f(out p as Int):\n    p = 1\n    p = p + 1\n", ""},
      {"passed on to an out parameter assigns it",
       "def g(out q as Int):\n    q = 1\n\ndef f(out p as Int):\n    g(p)\n    p = p + 1\n", ""},
      {"passed to an ordinary parameter reads it", "def g(q as Int):\n    pass\n\ndef f(out p as Int):\n    g(p)\n",
       "TypeError 5:7: out parameter 'p' cannot be read before it is assigned in f"},
      {"a try block assigns, its catch does not",
       "def f(out p as Int):\n    try:\n        p = 1\n    catch e as Exception:\n        print(\"caught\")\n",
       "TypeError 1:5: out parameter 'p' must be assigned on every normal exit of f"},
      {"a finally block assigns on every path",
       "def f(out p as Int):\n    try:\n        print(\"body\")\n    catch e as Exception:\n        print(\"caught\")\n"
       "    finally:\n        p = 1\n",
       ""},
      {"two out parameters listed in parameter order", "def f(out z as Int, out a as Int):\n    a = 1\n",
       "TypeError 1:5: out parameter 'z', 'a' must be assigned on every normal exit of f"},
      {"a lambda reading p before p is assigned", "def f(out p as Int):\n    g = lambda x: x + p\n    p = 1\n",
       "TypeError 2:23: out parameter 'p' cannot be read before it is assigned in f"},
      {"a lambda reading p after p is assigned", "def f(out p as Int):\n    p = 1\n    g = lambda x: x + p\n", ""},
      {"p.run() with p unassigned reads p at the call", "def f(out p as String):\n    p.trim()\n    p = \"\"\n",
       "TypeError 2:5: out parameter 'p' cannot be read before it is assigned in f"},
      {"statements after a return are not analysed",
       "def f(out p as Int):\n    p = 1\n    return\n    p = p + 1\n", ""},
  };
  for (const ProgramCase &c : cases) EXPECT_EQ(checkFunctions(c.source), c.outcome) << c.what;
}

TEST(OutParameterAssignment, ARealisticProgramPassesOutParametersOn) {
  const char *source =
      "def divide(a as Int, b as Int, out quotient as Int, out remainder as Int):\n"
      "    if b == 0:\n"
      "        throw Exception(\"division by zero\")\n"
      "    quotient = a // b\n"
      "    remainder = a - quotient * b\n"
      "\n"
      "def digits(n as Int, out count as Int, out last as Int):\n"
      "    count = 0\n"
      "    last = 0\n"
      "    rest = n\n"
      "    while rest > 0:\n"
      "        q = 0\n"
      "        divide(rest, 10, q, last)\n"
      "        rest = q\n"
      "        count = count + 1\n"
      "\n"
      "def safeDigits(n as Int, out count as Int, out last as Int) as Boolean:\n"
      "    try:\n"
      "        digits(n, count, last)\n"
      "        return true\n"
      "    catch e as Exception:\n"
      "        count = -1\n"
      "        last = -1\n"
      "        return false\n";
  // Passing a parameter on counts as assigning it: digits hands last to divide, and safeDigits
  // hands both to digits. In safeDigits the catch clause still has to assign both, because digits
  // may throw before it has written them.
  EXPECT_EQ(checkFunctions(source), "");
  // The same program with the catch clause forgetting one of them.
  std::string forgetful = source;
  // The length 18 is that of the line: eight spaces, the nine characters of "last = -1" and the
  // line break. The catch clause still assigns count, yet the message names both out parameters.
  // 17:5 is the name safeDigits in its def line.
  forgetful.replace(forgetful.find("        last = -1\n"), 18, "");
  EXPECT_EQ(checkFunctions(forgetful),
            "TypeError 17:5: out parameter 'count', 'last' must be assigned on every normal exit of safeDigits");
}

// ---- 11.109, 10.103 and the mended default: refused calls -----------------------------------

TEST(ArgumentPassing, RefusedCalls) {
  const ProgramCase cases[] = {
      {"a literal for an out parameter", "def f(out b as Int):\n    b = 1\n\nf(2)\n",
       "TypeError 4:3: argument 1 of f for an out parameter must be an assignable variable of type Int"},
      {"an expression for an out parameter", "def f(out b as Int):\n    b = 1\n\nx = 1\nf(x + 1)\n",
       "TypeError 5:5: argument 1 of f for an out parameter must be an assignable variable of type Int"},
      {"a read-only variable for an out parameter",
       "def f(a as Int, out b as Int):\n    b = a\n\nreadonly x = 1\nf(1, x)\n",
       "TypeError 5:6: Cannot pass read-only variable 'x' to out parameter 2 of f"},
      {"an Int variable for an out Long", "def f(out b as Long):\n    b = 1\n\nx = 1\nf(x)\n",
       "TypeError 5:3: argument 1 of f for an out parameter must be a Long (not a Int)"},
      {"a re-parsed default naming an unknown name",
       "def f(a as Int, b as Int = missing + 1) as Int:\n    return a + b\n\nprint(f(1))\n",
       "TypeError 4:7: default value of parameter 'b' of f is invalid: Unknown identifier 'missing'"},
      {"a one-token default naming an unknown name reports it where it is written",
       "def f(a as Int, b as Int = missing) as Int:\n    return a + b\n\nprint(f(1))\n",
       "TypeError 1:28: Unknown identifier 'missing'"},
  };
  for (const ProgramCase &c : cases) EXPECT_EQ(compileMain(c.source), c.outcome) << c.what;
}

// Overloads made by hand reach the binder's own refusals, which call
// resolution otherwise answers first.
TEST(ArgumentPassing, MissingArgumentsNameTheParameterPosition) {
  TestGeneration test;
  auto scope = fileScope("/src/main.zv");
  // The vectors run parallel, with one entry per parameter. Two parameters without default tokens
  // meet a single argument, so the second is the one missing.
  FunctionOverload overload;
  overload.parameterNames = {"a", "b"};
  overload.parameterTypes = {"Int", "Int"};
  // Mode 1 marks b as an out parameter and 0 passes by value, which decides between "requires out
  // argument 2" and, further down, "requires argument 2". The error is reported at the call's
  // token, since there is no argument to point to.
  overload.passingModes = {0, 1};
  overload.defaultValues = {{}, {}};
  std::vector<CallArgument> arguments(1);
  arguments[0].value = makeValueNode(scope, makeToken(nullptr, TokenTypes::INT_VALUE, "3", 1, 1));
  const TokenPtr call = identifier("f", 9, 4);
  try {
    emitCallArguments(scope, call, arguments, overload, "f");
    // Outside a throwing setup, FAIL returns from the test, so the second half would not run after
    // a wrong acceptance here.
    FAIL() << "accepted";
  } catch (const CompilerException &error) {
    EXPECT_EQ(describe(error), "TypeError 4:9: f requires out argument 2");
  }
  overload.passingModes = {0, 0};
  try {
    emitCallArguments(scope, call, arguments, overload, "f");
    FAIL() << "accepted";
  } catch (const CompilerException &error) {
    EXPECT_EQ(describe(error), "TypeError 4:9: f requires argument 2");
  }
}

TEST(ArgumentPassing, OutArgumentsWithoutFittingStorage) {
  TestGeneration test;
  auto scope = fileScope("/src/main.zv");
  // Declared in the Context alone: its type is known, but the generation context has no local or
  // global for it and so no pointer to pass.
  scope->declareVariable("known", "Int");
  scope->declareVariable("wide", "Int");
  // An Int is stored as i32, but this local claims i64 storage. An i32 pointer to it would let the
  // callee write half of the slot.
  test.generation.declareLocal("wide", "i64", "%wide", "i64", false);
  const auto argument = [&](const char *name) { return makeValueNode(scope, identifier(name, 7, 2)); };
  const struct {
    const char *name;
    const char *message;
  } cases[] = {
      {"known", "TypeError 2:7: argument 2 of C.m for an out parameter has no addressable storage"},
      {"wide", "TypeError 2:7: Internal storage mismatch for out argument 'wide'"},
  };
  for (const auto &c : cases) {
    try {
      checkReferenceArgument(scope, identifier("m"), argument(c.name), "Int", 1, "C.m", 1);
      ADD_FAILURE() << c.name << " accepted";
    } catch (const CompilerException &error) {
      EXPECT_EQ(describe(error), c.message) << c.name;
    }
  }
  // A local and a global: their storage pointers, typed by the parameter's storage.
  scope->declareVariable("slot", "Int");
  scope->declareVariable("shared", "String");
  // Value type and storage type differ on purpose. The pointer has to follow the storage, giving
  // "i32* %t9", whereas the i64 is only the type a loaded value travels in.
  test.generation.declareLocal("slot", "i64", "%t9", "i32", false);
  test.generation.declareGlobal("shared", "i8*", "@global_shared", "i8*", false);
  // Recorded before the check so that the last lines of the test can see it vanish.
  test.generation.setKnownIntegerValue("slot", 4);
  const ILValue local = checkReferenceArgument(scope, identifier("m"), argument("slot"), "Int", 1, "C.m", 0);
  EXPECT_EQ(local.type + " " + local.value, "i32* %t9");
  const ILValue global = checkReferenceArgument(scope, identifier("m"), argument("shared"), "String", 1, "C.m", 0);
  EXPECT_EQ(global.type + " " + global.value, "i8** @global_shared");
  // The callee writes the variable: its known value is gone.
  std::int64_t known = 0;
  // If the value 4 survived, a later read of slot could use it in place of what the callee stored.
  EXPECT_FALSE(test.generation.tryGetKnownIntegerValue("slot", known));
}

// ---- Default values -----------------------------------------------------------------------------

TEST(DefaultArguments, WithoutTokensTheZeroOfEachIrType) {
  TestGeneration test;
  const struct {
    const char *irType;
    const char *value;
  } cases[] = {{"i8*", "null"}, {"double", "0.0"}, {"i1", "0"}, {"i64", "0"}, {"i32", "0"}};
  // The zero is spelled as the IR type needs it: a pointer takes null and a double 0.0, where a
  // plain 0 would not be valid IR.
  for (const auto &c : cases) {
    const ILValue zero = generateDefaultArgument(nullptr, {}, c.irType);
    EXPECT_EQ(zero.type, c.irType);
    EXPECT_EQ(zero.value, c.value) << c.irType;
    EXPECT_EQ(zeroValueOfIrType(c.irType).value, c.value) << c.irType;
  }
  // A zero is a constant operand, so no instruction is needed to make one.
  EXPECT_TRUE(test.lines().empty());
}

// A default naming a module variable of the callee's file reads that file's
// variable, even where the calling function has a local and its own file a
// variable of that name; the caller's names are back afterwards.
TEST(DefaultArguments, GeneratedInTheDeclaringFile) {
  TestGeneration test;
  auto callee = fileScope("/lib/limits.zv");
  callee->declareVariable("LIMIT", "Int");
  // The decoys: the caller's file has its own global LIMIT and the calling function a local of
  // that name with another type. Both belong to this generation context, while the callee's
  // variable is known from its Context alone.
  test.generation.declareGlobal("LIMIT", "i64", "@global__app_zv_LIMIT", "i32", false);
  test.generation.declareLocal("LIMIT", "i8*", "%t0", "i8*", false);
  // One token is lowered directly; the three tokens below are parsed again as an expression. Both
  // ways have to switch to the callee's file.
  const ILValue single = generateDefaultArgument(callee, {identifier("LIMIT")}, "i64");
  const ILValue sum =
      generateDefaultArgument(callee, {identifier("LIMIT"), operatorToken("+"), makeToken(nullptr, TokenTypes::INT_VALUE, "1", 1, 1)},
                              "i64");
  EXPECT_EQ(single.type, "i64");
  EXPECT_EQ(sum.type, "i64");
  const std::vector<std::string> lines = test.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "%t0 = load i32, i32* @global__lib_limits_zv_LIMIT");
  // The search starts at the first line break, so it skips the load of the single-token default
  // and can only find the one belonging to the sum.
  EXPECT_NE(test.out.str().find("load i32, i32* @global__lib_limits_zv_LIMIT", test.out.str().find('\n')),
            std::string::npos);
  EXPECT_EQ(test.out.str().find("@global__app_zv_LIMIT"), std::string::npos);
  // After the switch, LIMIT must mean the caller's local and global again, or the rest of the
  // calling function would read the callee's variable.
  EXPECT_EQ(test.generation.lookupLocal("LIMIT").pointer, "%t0");
  EXPECT_EQ(test.generation.lookupGlobal("LIMIT").pointer, "@global__app_zv_LIMIT");
}

// A re-parsed default takes the first token's source name, or the pseudo
// name when the token has none; a failed one is reported at the call.
TEST(DefaultArguments, ReparsedUnderTheFirstTokensName) {
  auto scope = fileScope("/lib/defaults.zv");
  scope->declareVariable("base", "Int");
  const auto call = [&](const TokenPtr &first) {
    TestGeneration test;
    test.generation.declareGlobal("base", "i64", "@base", "i32", false);
    // "base )" never parses: the error names the parameter and the cause.
    DefaultArgumentSite site{identifier("f", 5, 9), "limit", "f"};
    try {
      generateDefaultArgument(scope, {first, operatorToken(")")}, "i64", site);
      return std::string("accepted");
    } catch (const CompilerException &error) {
      return describe(error);
    }
  };
  // The lambda is called on the spot, just to set the source name before the token is handed over.
  const std::string named = call([] {
    TokenPtr token = identifier("base");
    token->setSourceName("/lib/defaults.zv");
    return token;
  }());
  // Finding the text at position 0 is a prefix test: the cause after the colon comes from the
  // parser and is left open.
  EXPECT_EQ(named.rfind("TypeError 9:5: default value of parameter 'limit' of f is invalid: ", 0), 0u) << named;
  TokenPtr nameless = identifier("base");
  nameless->sourceName.reset();
  const std::string anonymous = call(nameless);
  EXPECT_EQ(anonymous.rfind("TypeError 9:5: default value of parameter 'limit' of f is invalid: ", 0), 0u)
      << anonymous;
  // The nested parser reads under "<DefaultValue>.zv": a call it lowers
  // records that name as its source.
  TestGeneration test;
  auto functions = fileScope("/lib/defaults.zv");
  // The default "seed() + 1" has several tokens and so takes the nested parser, and its call makes
  // the lowering record a source name.
  functions->declareFunction("seed", {}, "Int", {}, {}, false, -1, {}, false, -1, {}, functions, "seed");
  TokenPtr seed = identifier("seed");
  seed->sourceName.reset();
  (void)generateDefaultArgument(functions, {seed, operatorToken("("), operatorToken(")"), operatorToken("+"),
                                            makeToken(nullptr, TokenTypes::INT_VALUE, "1", 1, 1)},
                                "i64");
  bool pseudoName = false;
  // The pool was emptied when this test context was made, so the name can only come from lowering
  // this default.
  for (const std::string *text : currentStringConstantPool().entries()) pseudoName = pseudoName || *text == "<DefaultValue>.zv";
  EXPECT_TRUE(pseudoName) << test.out.str();
}

TEST(DefaultArguments, TheDeclaringContextOfAnOverload) {
  // A chain of three contexts, so that the fallback can be told apart: the result has to be the
  // outermost one, neither the function body nor its direct parent.
  auto root = std::make_shared<Context>(nullptr);
  auto file = std::make_shared<Context>(root);
  auto body = std::make_shared<Context>(file);
  FunctionOverload overload;
  auto declaring = std::make_shared<Context>(nullptr);
  overload.declaringScope = declaring;
  EXPECT_EQ(declaringContextOf(overload, body), declaring);
  // The overload does not keep its declaring scope alive. Once the last owner lets go, the lookup
  // falls back to the root of the calling context's chain, and with no calling context it yields
  // null.
  declaring.reset();
  EXPECT_EQ(declaringContextOf(overload, body), root);
  EXPECT_EQ(declaringContextOf(overload, std::shared_ptr<Context>()), nullptr);
}

// ---- 11.113: named-variadic maps, packed arrays, Invocable calls ---------------------------------

TEST(ArgumentPacking, NamedVariadicMaps) {
  zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR);
  auto scope = fileScope("/src/main.zv");
  const auto argument = [&](const char *name, std::shared_ptr<ExpressionNode> value) {
    CallArgument record;
    record.name = name;
    record.value = std::move(value);
    // Names stand at 2:3, values at 2:9 and the call at 2:1, so an error's position tells which of
    // the three tokens it was reported at.
    record.nameToken = identifier(name, 3, 2);
    return record;
  };
  const auto integer = [&](const char *text) {
    return makeValueNode(scope, makeToken(nullptr, TokenTypes::INT_VALUE, text, 9, 2));
  };
  const auto text = [&](const char *value) {
    return makeValueNode(scope, makeToken(nullptr, TokenTypes::STRING, value, 9, 2));
  };
  const std::vector<CallArgument> arguments = {argument("width", integer("3")), argument("height", integer("4")),
                                               argument("label", text("\"x\""))};
  const TokenPtr call = identifier("f", 1, 2);
  // The Map interface becomes a HashMap; keys in the given order.
  {
    TestGeneration test;
    // The indexes choose the arguments and their order: {1, 0} stores height before width and
    // leaves label out. A caller can thus keep ordinary arguments and named variadic ones in the
    // same list.
    const ILValue map = packNamedVariadicArguments(scope, call, arguments, {1, 0}, "zolv.collections.Map<String, Int>",
                                                   "f", nullptr);
    EXPECT_EQ(map.type, "i8*");
    const std::vector<std::string> lines = test.lines();
    // One allocation and three lines for each of the two entries: copying the key, boxing the
    // value and storing the pair.
    ASSERT_EQ(lines.size(), 7u) << test.out.str();
    EXPECT_EQ(lines[0], map.value + " = call i8* @Zolv_allocObject(i8* \"zolv.collections.HashMap<String, Int>\")");
    EXPECT_EQ(lines[1], "%t2 = call i8* @Zolv_stringDuplicate(i8* \"height\")");
    EXPECT_EQ(lines[3], "call void @zolv_collections_Map_operator_index_eq(i8* " + map.value + ", i8* %t2, i8* %t4)");
    EXPECT_EQ(lines[4], "%t6 = call i8* @Zolv_stringDuplicate(i8* \"width\")");
  }
  // A concrete map class is kept; a type without arguments maps Object to Object.
  const struct {
    const char *declared;
    const char *allocated;
  } classes[] = {{"zolv.collections.SortedMap<String, Int>", "zolv.collections.SortedMap<String, Int>"},
                 {"Map", "zolv.collections.HashMap<Object, Object>"}};
  for (const auto &c : classes) {
    TestGeneration test;
    (void)packNamedVariadicArguments(scope, call, arguments, {}, c.declared, "f", nullptr);
    ASSERT_EQ(test.lines().size(), 1u) << c.declared;
    EXPECT_NE(test.lines()[0].find(std::string("\"") + c.allocated + "\""), std::string::npos) << test.lines()[0];
  }
  // Refusals.
  const struct {
    // Index 7 lies beyond the three arguments, so no name exists to point to and the call is
    // blamed. A String for an Int map is reported at the name, 2:3. The last row hands in a value
    // evaluated beforehand with the IR type float, for which there is no boxing; the message still
    // names the argument's language type, Int.
    std::vector<std::size_t> indexes;
    const char *valueType;
    std::vector<std::optional<ILValue>> evaluated;
    const char *message;
  } refusals[] = {
      {{7}, "Int", {}, "TypeError 2:1: Invalid named variadic argument for f"},
      {{2}, "Int", {}, "TypeError 2:3: named argument 'label' of f must be a Int (not a String)"},
      {{0}, "Object", {ILValue{"float", "%f"}}, "TypeError 2:1: Unsupported named variadic value type Int"},
  };
  for (const auto &c : refusals) {
    TestGeneration test;
    try {
      packNamedVariadicArguments(scope, call, arguments, c.indexes,
                                 std::string("zolv.collections.Map<String, ") + c.valueType + ">", "f",
                                 c.evaluated.empty() ? nullptr : &c.evaluated);
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const CompilerException &error) {
      EXPECT_EQ(describe(error), c.message);
    }
  }
}

TEST(ArgumentPacking, PackedArraysAndInvocableReceivers) {
  zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR);
  auto scope = fileScope("/src/main.zv");
  const TokenPtr call = identifier("invoke", 4, 3);
  const auto integer = [&](const char *text) {
    return makeValueNode(scope, makeToken(nullptr, TokenTypes::INT_VALUE, text, 9, 3));
  };
  // Each argument an object, in order, into an array of their number.
  {
    TestGeneration test;
    const ILValue array = emitPackedObjectArray(scope, call, {integer("5"), integer("6")}, "run");
    const std::vector<std::string> lines = test.lines();
    // A fatal check, since the lines up to index 5 are read below.
    ASSERT_GE(lines.size(), 6u) << test.out.str();
    EXPECT_EQ(lines[1], "call void @zolv_collections_Array_ctor(i8* " + array.value + ", i64 2)");
    EXPECT_NE(lines[2].find("@Zolv_boxIntegerAs(i64 5"), std::string::npos) << lines[2];
    // A prefix test again, because the number of the boxed temporary is not part of what is
    // promised.
    EXPECT_EQ(lines[3].rfind("call void @zolv_collections_Array_operator_index_eq(i8* " + array.value + ", i64 0, i8* %t", 0),
              0u)
        << lines[3];
    EXPECT_EQ(lines[5].rfind("call void @zolv_collections_Array_operator_index_eq(i8* " + array.value + ", i64 1, i8* %t", 0),
              0u)
        << lines[5];
  }
  // A named argument, and a child that is no expression.
  auto named = std::make_shared<OperatorExpressionNode>(scope, operatorToken("="));
  named->addChild(makeValueNode(scope, identifier("x")));
  named->addChild(integer("1"));
  // An AssignmentNode is a statement and has no value to box. It comes second in its row, so the
  // refusal has to hold after a first argument that is fine.
  auto statement = std::make_shared<AssignmentNode>("x", "=", scope, identifier("x"));
  const struct {
    std::vector<std::shared_ptr<AbstractNode>> arguments;
    const char *message;
  } refusals[] = {
      {{named}, "TypeError 3:4: Named arguments are not supported for Invocable operator dispatch"},
      {{integer("1"), statement}, "TypeError 3:4: Invalid packed call argument"},
  };
  for (const auto &c : refusals) {
    TestGeneration test;
    try {
      emitPackedObjectArray(scope, call, c.arguments, "run");
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const CompilerException &error) {
      EXPECT_EQ(describe(error), c.message);
    }
  }
  // The receiver must be an object; no argument packs an empty array.
  {
    TestGeneration test;
    try {
      // An i64 is an unboxed number, and the invoke path needs an object pointer to call on.
      emitInvocableInvoke(scope, call, ILValue{"i64", "%n"}, {}, "(Int) -> Int", "invoke");
      ADD_FAILURE() << "an Int receiver accepted";
    } catch (const CompilerException &error) {
      EXPECT_EQ(describe(error), "TypeError 3:4: Invalid invocable receiver");
    }
  }
  // One argument that is an array already is the argument array of a value
  // whose type does not say how many parameters it takes; one Int is packed
  // into an array of one.
  scope->declareVariable("values", "Int[]");
  {
    TestGeneration test;
    test.generation.declareLocal("values", "i8*", "%values", "i8*", false);
    (void)emitInvocableInvoke(scope, call, ILValue{"i8*", "%fn"}, {makeValueNode(scope, identifier("values"))},
                              "Object", "invoke");
    const std::string written = test.out.str();
    // No array is constructed: %t0, the loaded variable, goes directly into the one-element
    // argument list. Packing it again would hand the callee an array that holds the array.
    EXPECT_EQ(written.find("@zolv_collections_Array_ctor"), std::string::npos) << written;
    EXPECT_NE(written.find("%t0 = load i8*, i8** %values"), std::string::npos) << written;
    EXPECT_NE(written.find("@zolv_collections_ArrayList_literal(i64 1, i8* %t0)"), std::string::npos) << written;
  }
  // A function type of one parameter takes the array as that parameter:
  // packed into an array of one, by the type text or by the caller's word.
  for (const bool singleParameter : {false, true}) {
    TestGeneration test;
    test.generation.declareLocal("values", "i8*", "%values", "i8*", false);
    (void)emitInvocableInvoke(scope, call, ILValue{"i8*", "%fn"}, {makeValueNode(scope, identifier("values"))},
                              singleParameter ? "Object" : "(Int[]) -> Int", "invoke", "", singleParameter);
    const std::string written = test.out.str();
    // The length 1 shows that the array became one element, whatever number its temporary has.
    EXPECT_TRUE(std::regex_search(written, std::regex(R"(@zolv_collections_Array_ctor\(i8\* %t\d+, i64 1\))")))
        << written;
  }
  // The Int boxed once: a callback object takes it directly, any other
  // receiver packed into an array of one; the two results meet in a phi.
  {
    TestGeneration test;
    (void)emitInvocableInvoke(scope, call, ILValue{"i8*", "%fn"}, {integer("7")}, "(Int) -> Int", "invoke");
    const std::string written = test.out.str();
    std::smatch boxed;
    ASSERT_TRUE(std::regex_search(written, boxed, std::regex(R"((%t\d+) = call i8\* @Zolv_boxIntegerAs\(i64 7)")))
        << written;
    // The same temporary must turn up in the callback call and in the packed array. If each branch
    // boxed the argument for itself, an argument with side effects would have to be generated
    // twice.
    const std::string value = boxed[1];
    EXPECT_TRUE(std::regex_search(written, std::regex(R"(call i1 @Zolv_isCallbackValue\(i8\* %fn, i8\* %t\d+\))")))
        << written;
    EXPECT_NE(written.find("@Zolv_invokeCallbackValueAt(i8* %fn, i8* "), std::string::npos) << written;
    EXPECT_NE(written.find(", i64 3, i64 4, i64 1, i8* " + value + ")"), std::string::npos) << written;
    EXPECT_TRUE(std::regex_search(written, std::regex(R"(@zolv_collections_Array_ctor\(i8\* %t\d+, i64 1\))")))
        << written;
    EXPECT_TRUE(std::regex_search(
        written, std::regex(R"(@zolv_collections_Array_operator_index_eq\(i8\* %t\d+, i64 0, i8\* )" + value + R"(\))")))
        << written;
    // The two branches leave their results in different temporaries, and the code after them needs
    // a single one.
    EXPECT_NE(written.find(" = phi i8* [ "), std::string::npos) << written;
  }
  // The result is unboxed by the function type's result.
  const struct {
    const char *receiverType;
    const char *resultType;
    const char *unbox;  // empty: the boxed result itself
  } results[] = {{"(Int) -> Double", "double", "@Zolv_getField_double"},
                 {"(Int) -> Int", "i64", "@Zolv_getField_i64"},
                 {"() -> Boolean", "i1", "@Zolv_getField_i1"},
                 {"(Int) -> String", "i8*", ""},
                 {"(Int) -> Void", "void", ""}};
  for (const auto &c : results) {
    TestGeneration test;
    const ILValue result = emitInvocableInvoke(scope, call, ILValue{"i8*", "%fn"}, {}, c.receiverType, "invoke");
    EXPECT_EQ(result.type, c.resultType) << c.receiverType;
    const std::string written = test.out.str();
    // Line, column and an argument count of 0 end the callback call. The other branch, checked
    // below, passes line and column without a count, since its argument array has a length of its
    // own.
    EXPECT_NE(written.find(", i64 3, i64 4, i64 0)"), std::string::npos) << written;
    EXPECT_TRUE(std::regex_search(written, std::regex(R"(@zolv_collections_Array_ctor\(i8\* (%t\d+), i64 0\))")))
        << written;
    EXPECT_TRUE(std::regex_search(written, std::regex(R"(call i8\* \(i64, \.\.\.\) @zolv_collections_ArrayList_literal\(i64 1, i8\* %t\d+\))")))
        << written;
    EXPECT_NE(written.find(", i64 3, i64 4)"), std::string::npos) << written;
    // The empty string in the table asks for the opposite check: no field read of any type may
    // appear.
    if (*c.unbox != '\0') {
      EXPECT_NE(written.find(c.unbox), std::string::npos) << c.receiverType;
    } else {
      EXPECT_EQ(written.find("@Zolv_getField_"), std::string::npos) << c.receiverType;
    }
  }
}

// ---- Call locals for eval -------------------------------------------------------------------------

// One line per visible variable in a fixed order: globals as declared, then
// the locals from the outermost level inward, each as declared; a local that
// shadows a global appears once, at its local place.
TEST(CallLocals, OneLinePerVariableInDeclarationOrder) {
  TestGeneration test;
  auto file = fileScope("/src/main.zv");
  // Declared as zeta, then alpha, so that output sorted by name would fail.
  file->declareVariable("zeta", "Long");
  file->declareVariable("alpha", "String");
  auto body = std::make_shared<Context>(file);
  body->setCurrentClassName("Counter");
  body->declareVariable("this", "Counter");
  body->declareVariable("total", "Int");
  body->declareVariable("ratio", "Double");
  body->declareVariable("done", "Boolean");
  // Hides the file's String variable of the same name. The expected lines hold one alpha, with
  // type Int and at the place of the local.
  body->declareVariable("alpha", "Int");
  // Shows up as the i32 1 in the line for ratio; the other variables carry 0.
  body->markReadonlyVariable("ratio");
  ILGenContext &generation = test.generation;
  generation.declareGlobal("zeta", "i64", "@zeta", "i64", false);
  generation.declareGlobal("alpha", "i8*", "@alpha", "i8*", false);
  generation.declareLocal("this", "i8*", "%this", "i8*", false);
  // Stored as i32 but passed as i64, hence the extra sext line after its load. It is the one
  // variable here that takes four temporaries.
  generation.declareLocal("total", "i64", "%total", "i32", false);
  // Opens an inner level. The locals before it have to be written before those after it.
  generation.pushScope();
  generation.declareLocal("ratio", "double", "%ratio", "double", false);
  generation.declareLocal("done", "i1", "%done", "i1", false);
  generation.declareLocal("alpha", "i64", "%alpha", "i64", false);
  emitBindCallLocal(generation, body);
  // The numbering follows from the constants: zeta's name and type take %t0 and %t1, its value
  // %t2; the next variable takes %t3 and %t4, so its value is %t5.
  const std::vector<std::string> expected = {
      // Per variable: the name and type constants (two temporaries), then its value.
      "%t2 = load i64, i64* @zeta",
      "call void @Zolv_bindCallLocal_i64(i8* \"zeta\", i8* \"Long\", i32 0, i64 %t2)",
      "%t5 = load i8*, i8** %this",
      "call void @Zolv_bindCallLocal_ptr(i8* \"this\", i8* \"Counter\", i32 0, i8* %t5)",
      "%t8 = load i32, i32* %total",
      "%t9 = sext i32 %t8 to i64",
      "call void @Zolv_bindCallLocal_i64(i8* \"total\", i8* \"Int\", i32 0, i64 %t9)",
      "%t12 = load double, double* %ratio",
      "call void @Zolv_bindCallLocal_double(i8* \"ratio\", i8* \"Double\", i32 1, double %t12)",
      "%t15 = load i1, i1* %done",
      "call void @Zolv_bindCallLocal_i1(i8* \"done\", i8* \"Boolean\", i32 0, i1 %t15)",
      "%t18 = load i64, i64* %alpha",
      "call void @Zolv_bindCallLocal_i64(i8* \"alpha\", i8* \"Int\", i32 0, i64 %t18)",
  };
  EXPECT_EQ(test.lines(), expected) << test.out.str();
}

TEST(CallLocals, NothingVisibleWritesNothing) {
  TestGeneration test;
  emitBindCallLocal(test.generation, fileScope("/src/main.zv"));
  EXPECT_TRUE(test.out.str().empty());
}

// Without a declared type the IR type names the language type.
TEST(CallLocals, TypesFromTheIrTypeWhenUndeclared) {
  TestGeneration test;
  test.generation.declareLocal("n", "i64", "%n", "i64", false);
  test.generation.declareLocal("x", "double", "%x", "double", false);
  test.generation.declareLocal("b", "i1", "%b", "i1", false);
  test.generation.declareLocal("o", "i8*", "%o", "i8*", false);
  // With a null Context there are no declared types to ask, so i64, double, i1 and i8* stand for
  // Int, Double, Boolean and Object. Narrower language types can't be told apart this way: a Long
  // would be published as Int.
  emitBindCallLocal(test.generation, nullptr);
  std::vector<std::string> types;
  for (const std::string &line : test.lines()) {
    // The raw string needs the delimiter "re" because the pattern itself contains a parenthesis
    // followed by a quote, which would end it. Lines that load a value don't match and are
    // skipped.
    static const std::regex bind(R"re(call void @Zolv_bindCallLocal_\w+\(i8\* "\w+", i8\* "(\w+)".*)re");
    std::smatch match;
    if (std::regex_match(line, match, bind)) types.push_back(match[1]);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"Int", "Double", "Boolean", "Object"}));
}

// ---- 10.104: loop variables of comprehensions, and loop bindings ----------------------------------

TEST(ComprehensionBindings, ANewLoopVariableGetsASlotOfItsElementsStorage) {
  // Expression typing, which installs the bindings' services, is linked.
  EXPECT_EQ(comprehensionBindingAt(identifier("b"), 0)->text, "b");
  TestGeneration test;
  auto scope = fileScope("/src/main.zv");
  {
    // The Byte element arrives as an i64 but gets an i8 slot. The unsigned mark is needed when it
    // is loaded again: 200 stored in eight bits would come back as -56 if it were sign-extended.
    ComprehensionVariableBinding binding(scope, identifier("b", 5, 2), 0, "Byte", "i64");
    EXPECT_EQ(binding.variableName, "b");
    EXPECT_FALSE(binding.assignsExisting);
    EXPECT_EQ(binding.assignment, nullptr);
    EXPECT_EQ(binding.local.valueType, "i64");
    EXPECT_EQ(binding.local.storageType, "i8");
    EXPECT_TRUE(binding.local.isUnsigned);
    // The binding only makes the slot; storing an element into it is left to the loop.
    EXPECT_EQ(test.lines(), (std::vector<std::string>{binding.local.pointer + " = alloca i8"}));
    EXPECT_EQ(scope->variableType("b"), "Byte");
  }
  // The name lasts as long as the binding object, so code after the comprehension can't see it.
  EXPECT_FALSE(scope->isVariableDeclared("b"));
}

TEST(ComprehensionBindings, AnExistingVariableIsAssignedFromASlot) {
  TestGeneration test;
  auto scope = fileScope("/src/main.zv");
  scope->declareVariable("x", "Int");
  test.generation.setKnownIntegerValue("x", 3);
  auto bindings = std::make_shared<ComprehensionBindingToken>(identifier("for", 1, 4),
                                                              std::vector<TokenPtr>{identifier("i", 5, 4), identifier("x", 8, 4)});
  // Parallel to the list of tokens: i is new and x exists already. Index 1 in the calls below
  // therefore selects x and the assigning path.
  bindings->bindsExistingVariable = {false, true};
  {
    auto binding = makeComprehensionVariableBinding(scope, bindings, std::int32_t{1}, "Int", "i64");
    EXPECT_TRUE(binding->assignsExisting);
    EXPECT_EQ(binding->variableName, "x");
    // The slot gets a hidden name made from its pointer without the percent sign: %t0 gives
    // "$comprehension_t0". The "$" prefix and the temporary's number keep it apart from the
    // source's variables and from other slots.
    EXPECT_EQ(binding->local.name, "$comprehension_" + binding->local.pointer.substr(1));
    EXPECT_EQ(test.lines(), (std::vector<std::string>{binding->local.pointer + " = alloca i32"}));
    const auto assignment = std::dynamic_pointer_cast<AssignmentNode>(binding->assignment);
    ASSERT_NE(assignment, nullptr);
    EXPECT_EQ(assignment->text, "x");
    EXPECT_EQ(assignment->operatorText, "=");
    ASSERT_EQ(binding->assignment->children.size(), 1u);
    // The assignment reads the hidden slot, so each element takes the route x = $comprehension_t0.
    // An ordinary assignment node then deals with x, whatever kind of storage it has.
    EXPECT_EQ(binding->assignment->children[0]->token->text, binding->local.name);
    EXPECT_EQ(scope->variableType(binding->local.name), "Int");
    std::int64_t known = 0;
    // The value 3 recorded above has to be dropped before the body is generated, because x changes
    // with each element.
    EXPECT_FALSE(test.generation.tryGetKnownIntegerValue("x", known));
  }
  // The record's end restores the Context.
  EXPECT_EQ(scope->variableType("x"), "Int");
  EXPECT_FALSE(scope->isVariableDeclared("$comprehension_t0"));
  // A read-only variable is refused before any line is written.
  TestGeneration refused;
  // Marked after the successful binding, with the same token and index as before, so the read-only
  // mark is the sole cause of the refusal. The error points to x at 4:8, not to the "for" token at
  // 4:1.
  scope->markReadonlyVariable("x");
  try {
    ComprehensionVariableBinding binding(scope, bindings, 1, "Int", "i64");
    ADD_FAILURE() << "a read-only variable accepted";
  } catch (const CompilerException &error) {
    EXPECT_EQ(describe(error), "SyntaxError 4:8: Cannot assign to read-only variable 'x'");
  }
  EXPECT_TRUE(refused.out.str().empty());
}

TEST(ComprehensionBindings, ArrayAndTupleTypes) {
  zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR);
  auto node = makeValueNode(fileScope("/src/main.zv"), identifier("t"));
  // Short names without a package are accepted, and an array is not taken for a tuple or the
  // reverse.
  EXPECT_TRUE(isTupleCollectionType(*node, "Tuple<Int, String>"));
  EXPECT_FALSE(isTupleCollectionType(*node, "Int[]"));
  EXPECT_TRUE(isArrayCollectionType(*node, "Array<Int>"));
  EXPECT_FALSE(isArrayCollectionType(*node, "Tuple<Int, String>"));
}

TEST(LoopBindings, ReleaseRestoresTheNameAndForgetsItsFacts) {
  TestGeneration test;
  auto scope = fileScope("/src/main.zv");
  // The outer i is a String, so the type seen after release shows whether the loop's Int was
  // really taken back.
  scope->declareVariable("i", "String");
  test.generation.declareLocal("i", "i64", "%i", "i32", false);
  test.generation.setKnownIntegerValue("i", 7);
  // Kind and known value are stored by name in the generation context. If they outlived the loop,
  // they would be applied to the outer i, which is a different variable.
  test.generation.setVariableKind("i", 2);
  LoopVariableBinding binding(std::make_unique<ScopedVariableBinding>(scope, "i", "Int"), "i", true);
  EXPECT_EQ(scope->variableType("i"), "Int");
  // Released explicitly while the object still exists, so the effects can be checked before its
  // destructor runs.
  binding.release();
  EXPECT_EQ(scope->variableType("i"), "String");
  std::int64_t known = 0;
  EXPECT_FALSE(test.generation.tryGetKnownIntegerValue("i", known));
  EXPECT_EQ(test.generation.variableKind("i"), 0);
  // Not entered in the generation context: its facts stay.
  test.generation.setKnownIntegerValue("i", 9);
  // With false, release undoes the Context entry only. The value 9 was recorded for a variable
  // this binding never entered in the generation context, so it must not be wiped.
  LoopVariableBinding contextOnly(std::make_unique<ScopedVariableBinding>(scope, "i", "Int"), "i", false);
  contextOnly.release();
  EXPECT_TRUE(test.generation.tryGetKnownIntegerValue("i", known));
}

} // namespace
