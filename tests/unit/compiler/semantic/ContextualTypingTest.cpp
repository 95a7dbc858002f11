// Typing against an expected type: lambdas against function types and
// single-method interfaces, literals against collection types (with the
// concrete class they are then built as), numeric literals against narrower
// types; argument binding and retyping; calls of function values; and the
// result types of generic method calls.
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/typing/ContextualTyping.h"
#include "compiler/semantic/typing/GenericMethodCallTyping.h"
#include "compiler/semantic/typing/LambdaTyping.h"
#include "tests/unit/compiler/semantic/TypingTestSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

// One probe and what typing it must give. A row checks two things, the type returned and what the
// typing leaves recorded on the literal's node, because a literal can take a type without
// recording one: [1, null] is typed ArrayList<Int> and records nothing.
struct ExpectedCase {
  std::string expression;
  std::string expected;      // the type expected where the expression stands
  std::string type;          // the contextual type
  std::string literalType;   // the listLiteralType or mapLiteralType recorded afterwards
};

// Parses the cases as probes of `header` and types each against its expected type.
void expectContextualTypes(const std::string &declarations, const std::string &header,
                           const std::vector<ExpectedCase> &cases) {
  // Each expression becomes one statement in the body that the header opens, so probe i belongs to
  // case i. That index is the only link between them, so an expression has to stay a single
  // statement.
  std::string source = declarations + header + "\n";
  for (const ExpectedCase &c : cases) source += "    " + c.expression + "\n";
  ParsedProgram program = parseProgram(source);
  // Guards the indexing in the loop. ASSERT_EQ returns from this helper only, so the calling test
  // carries on after it.
  ASSERT_EQ(program.probes.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ExpectedCase &c = cases[i];
    // Typing a literal also writes to its node, so this call has to come before the recorded types
    // are read below.
    EXPECT_EQ(inferExpressionTypeWithExpected(program.probes[i], c.expected, ""), c.type) << c.expression;
    auto call = std::dynamic_pointer_cast<CallableExpressionNode>(program.probes[i]);
    // No case expects both fields to be set, so joining them lets one column serve list and map
    // literals. A probe that is not a CallableExpressionNode counts as having nothing recorded.
    const std::string recorded = call ? call->listLiteralType + call->mapLiteralType : "";
    EXPECT_EQ(recorded, c.literalType) << c.expression;
  }
}

// Extends typingDoubles with the type arguments of the collection instances that the cases expect.
// The keys are whole type names, spacing included, so Map<String, Int> is written with its space
// both here and in the cases.
testing::ParserDoubles collectionDoubles() {
  testing::ParserDoubles doubles = typingDoubles();
  for (const char *type : {"zolv.collections.List<String>", "zolv.collections.LinkedList<Int>",
                           "zolv.collections.Collection<Int>", "zolv.collections.ArrayList<Int>",
                           "zolv.collections.HashSetSync<Int>", "zolv.collections.ArraySync<Int>",
                           "zolv.collections.List<Void>"}) {
    const std::string text = type;
    const std::size_t open = text.find('<');
    // Takes the text between the angle brackets as one argument. In zolv.collections.List<String>
    // the bracket is at index 21 and the length is 29, so 6 characters from index 22 give String.
    doubles.instanceArguments[text] = {text.substr(open + 1, text.size() - open - 2)};
  }
  // Types with two arguments are entered by hand, since the loop above would store "String, Int"
  // as a single argument.
  doubles.instanceArguments["zolv.collections.Map<String, Int>"] = {"String", "Int"};
  doubles.instanceArguments["zolv.collections.HashMap<String, Int>"] = {"String", "Int"};
  doubles.instanceArguments["zolv.collections.Map<String, List<Int>>"] = {"String", "List<Int>"};
  doubles.instanceArguments["zolv.collections.Map<String, Int?>"] = {"String", "Int"};
  return doubles;
}

// The literal's prefix settles its class and the expected type can supply the element type. So
// l:[1] stays a LinkedList even where an ArrayList is expected, and [] against List<String>
// becomes ArrayList<String>. Where the elements do not fit, the literal keeps the type of its own
// content and records nothing: {"a": null} against Map<String, Int> is a HashMap<String, Object>,
// as null does not fit Int.
TEST(ContextualTypingTest, LiteralsTakeTheExpectedCollectionType) {
  useTypingDoubles(collectionDoubles());
  // helper returns Void, which gives the [helper()] case an element without a value: the list is
  // typed ArrayList<Void>, but no literal type is recorded.
  expectContextualTypes("def helper() as Void:\n    pass\n\n", "def probe(s as String):", {
      {"[\"a\"]", "", "zolv.collections.ArrayList<String>", ""},
      {"[]", "zolv.collections.List<String>", "zolv.collections.ArrayList<String>",
       "zolv.collections.ArrayList<String>"},
      {"[]", "zolv.collections.List", "zolv.collections.List", ""},
      {"l:[1]", "zolv.collections.ArrayList<Int>", "zolv.collections.LinkedList<Int>",
       "zolv.collections.LinkedList<Int>"},
      {"[1]", "zolv.collections.LinkedList<Int>", "zolv.collections.ArrayList<Int>",
       "zolv.collections.ArrayList<Int>"},
      // A null element fits a reference element type, not a value type.
      {"[null]", "zolv.collections.List<String>", "zolv.collections.ArrayList<String>",
       "zolv.collections.ArrayList<String>"},
      {"[1, null]", "zolv.collections.ArrayList<Int>", "zolv.collections.ArrayList<Int>", ""},
      {"[helper()]", "zolv.collections.List<Void>", "zolv.collections.ArrayList<Void>", ""},
      {"{\"a\": 1}", "zolv.collections.Map<String, Int>", "zolv.collections.HashMap<String, Int>",
       "zolv.collections.HashMap<String, Int>"},
      {"t:{\"a\": 1}", "zolv.collections.HashMap<String, Int>", "zolv.collections.SortedMap<String, Int>", ""},
      {"{\"a\": null}", "zolv.collections.Map<String, List<Int>>", "zolv.collections.HashMap<String, List<Int>>",
       "zolv.collections.HashMap<String, List<Int>>"},
      {"{\"a\": null}", "zolv.collections.Map<String, Int>", "zolv.collections.HashMap<String, Object>", ""},
      {"{}", "zolv.collections.Map", "zolv.collections.HashMap<Object, Object>",
       "zolv.collections.HashMap<Object, Object>"},
      {"{1}", "zolv.collections.Collection<Int>", "zolv.collections.HashSet<Int>", ""},
      {"()", "zolv.collections.Tuple", "zolv.collections.Tuple", ""},
      // An empty literal is typed as the class it is built as: a linked list
      // target is recorded for the build, an array or set class the literal
      // cannot be built as keeps the literal's own class.
      {"[]", "zolv.collections.LinkedList", "zolv.collections.LinkedList", "zolv.collections.LinkedList<Object>"},
      {"f:[]", "zolv.collections.ArraySync<Int>", "zolv.collections.Array<Int>", ""},
      {"fs:[]", "zolv.collections.ArraySync<Int>", "zolv.collections.ArraySync<Int>", ""},
  });
}

// Braces with nothing between them are typed as a map in the test above, so the empty set literal
// is made here directly as a node with the set literal's internal name instead of being parsed.
TEST(ContextualTypingTest, EmptySetLiteralsAgainstSetTypes) {
  useTypingDoubles(collectionDoubles());
  auto context = std::make_shared<Context>(nullptr);
  auto set = std::make_shared<CallableExpressionNode>(
      context, makeToken(nullptr, TokenTypes::IDENTIFIER, "__zolv_set_literal__", 1, 1));
  EXPECT_EQ(inferExpressionTypeWithExpected(set, "zolv.collections.Collection<Int>", ""),
            "zolv.collections.Collection<Int>");
  // The same node is typed a second time, against a class it is not built as. It takes the element
  // type Int from the expected type but keeps its own class, HashSet.
  EXPECT_EQ(inferExpressionTypeWithExpected(set, "zolv.collections.HashSetSync<Int>", ""),
            "zolv.collections.HashSet<Int>");
  // Read after both typings, so this covers the two of them: neither may leave a list type on a
  // set literal.
  EXPECT_EQ(set->listLiteralType, "");
}

// A literal takes the expected type only if that type holds its value exactly; otherwise it keeps
// its own type. 4294967295 is the largest UInt, and one more no longer fits and is a Long by
// itself. Float has 24 significant bits, so 16777216 (2 to the 24th) fits and 16777217 does not;
// likewise 0.5 is exact in binary and 0.1 is not. A suffix fixes the type: 5L stays Long although
// 5 would fit ULong.
TEST(ContextualTypingTest, NumericLiteralsNarrowOnlyWithinRange) {
  useTypingDoubles();
  expectContextualTypes("", "def probe():", {
      {"200", "Byte", "Byte", ""},
      {"255", "zolv.Byte", "zolv.Byte", ""},
      {"300", "Byte", "Int", ""},
      {"70000", "UShort", "Int", ""},
      {"4294967295", "UInt", "UInt", ""},
      {"4294967296", "UInt", "Long", ""},
      {"5", "ULong", "ULong", ""},
      {"5L", "ULong", "Long", ""},
      {"5", "Short", "Short", ""},
      {"40000", "Short", "Int", ""},
      {"(-128)", "SByte", "SByte", ""},
      {"128", "SByte", "Int", ""},
      {"16777216", "Float", "Float", ""},
      {"16777217", "Float", "Int", ""},
      {"0.5", "Float", "Float", ""},
      {"0.1", "Float", "Double", ""},
      {"1_000.5", "Float", "Float", ""},
      {"nan", "Float", "Double", ""},
      {"1", "", "Int", ""},
  });
}

// Each interface is one shape that decides whether a lambda can stand for it. Twice has two
// abstract methods and Quiet has only a static one with a body, so neither has a single method to
// implement. Diamond inherits apply through both Left and Right, which must count as one method.
// The text ends with an empty line so that a function can be appended at the left margin.
const char *const kInterfaces = R"(abstract package interface Pair:
    join(a as Int, b as Int) as Int

abstract package interface Fallback:
    pick(a as Int, b as Int = 1) as Int

abstract package interface Spread:
    all(first as Int, rest... as Int) as Int

abstract package interface Twice:
    one(a as Int) as Int
    two(a as String) as Int

abstract package interface Base:
    apply(a as Int) as Int

abstract package interface Left extends Base:
    pass

abstract package interface Right extends Base:
    pass

abstract package interface Diamond extends Left, Right:
    pass

abstract package interface Quiet:
    static make(a as Int) as Int:
        return a

)";

TEST(ContextualTypingTest, LambdasAgainstFunctionTypesAndInterfaces) {
  testing::ParserDoubles doubles = typingDoubles();
  // Repeats the name of every interface declared in kInterfaces, so the two have to be kept in
  // step.
  for (const char *name : {"Pair", "Fallback", "Spread", "Twice", "Base", "Left", "Right", "Diamond", "Quiet"}) {
    doubles.loadableClasses.insert(name);
  }
  useTypingDoubles(doubles);
  // When a lambda is accepted for an interface, type is the interface's name and method is the one
  // it implements. Otherwise type is a function type or an Invocable, and method is empty.
  struct LambdaCase {
    std::string lambda;
    std::string expected;
    std::string type;
    std::string method;  // functionalMethodName afterwards
  };
  // The fallback depends on the parameters. A lambda with untyped ones that does not fit becomes
  // an Invocable of its body's type, while one with declared types keeps its own signature. A
  // declared parameter may be wider than the expected one: (x as Object) fits (String) -> Int and
  // takes that type. For interfaces the parameter count may vary where the method allows it, so
  // Fallback accepts one or two parameters because b has a default, and Spread accepts three
  // because the last two go to its rest.
  const std::vector<LambdaCase> cases = {
      // Untyped parameters take the expected ones; the body's type over them
      // must fit the expected result.
      {"(lambda x: x)", "(Int) -> Int", "(Int) -> Int", ""},
      {"(lambda x, y: x * y)", "(Double, Int) -> Double", "(Double, Int) -> Double", ""},
      {"(lambda x: \"s\")", "(Int) -> Int", "zolv.reflection.Invocable<String>", ""},
      {"(lambda x: x)", "(Int, Int) -> Int", "zolv.reflection.Invocable<Int>", ""},
      {"(lambda (x as Int): x * 2)", "(Int) -> Int", "(Int) -> Int", ""},
      {"(lambda (x as Object): 1)", "(String) -> Int", "(String) -> Int", ""},
      {"(lambda (x as Int): \"s\")", "(Int) -> Int", "(Int) -> String", ""},
      {"(lambda (x as Int, y as Int): 1)", "(Int) -> Int", "(Int, Int) -> Int", ""},
      {"(lambda (a as Int, b as Int): a + b)", "Pair", "Pair", "join"},
      {"(lambda (a as Int, b as Int, c as Int): 0)", "Pair", "(Int, Int, Int) -> Int", ""},
      {"(lambda (a as Int): a)", "Fallback", "Fallback", "pick"},
      {"(lambda (a as Int, b as Int): a)", "Fallback", "Fallback", "pick"},
      {"(lambda (a as Int, b as Int, c as Int): a)", "Spread", "Spread", "all"},
      {"(lambda (a as Int): a)", "Twice", "(Int) -> Int", ""},
      {"(lambda (a as Int): a)", "Diamond", "Diamond", "apply"},
      {"(lambda (a as Int): a)", "Quiet", "(Int) -> Int", ""},
      {"(lambda (a as Int): a)", "zolv.reflection.Invocable<Int>", "(Int) -> Int", ""},
  };
  std::string source = std::string(kInterfaces) + "def probe():\n";
  for (const LambdaCase &c : cases) source += "    " + c.lambda + "\n";
  ParsedProgram program = parseProgram(source);
  ASSERT_EQ(program.probes.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(inferExpressionTypeWithExpected(program.probes[i], cases[i].expected, ""), cases[i].type)
        << cases[i].lambda << " as " << cases[i].expected;
    // The method name is set by the typing call above, so it is read after it. The cast is
    // unchecked, so every case here has to be a lambda.
    EXPECT_EQ(std::static_pointer_cast<CallableExpressionNode>(program.probes[i])->functionalMethodName,
              cases[i].method)
        << cases[i].lambda << " as " << cases[i].expected;
  }
}

// Only a callable with one fixed parameter list has a signature to report. The probes are bare
// function names and lambdas; none of them is called.
TEST(ContextualTypingTest, SignaturesOfCallableValues) {
  useTypingDoubles();
  ParsedProgram program = parseProgram(R"(def single(a as Int, b as String) as Bool:
    return true
def twin(a as Int) as Int:
    return a
def twin(a as String) as Int:
    return 1
def withDefault(a as Int = 1) as Int:
    return a
def spread(rest... as Int) as Int:
    return 0
def probe():
    single
    twin
    withDefault
    spread
    (lambda (a as Int, b): a)
    (lambda (a as Int) as Nope: a)
)");
  ASSERT_EQ(program.probes.size(), 6u);
  FunctionTypeParts parts;
  ASSERT_TRUE(lambdaParameterTypes(program.probes[0], parts));
  EXPECT_EQ(formatFunctionType(parts), "(Int, String) -> Bool");
  // An overloaded name, a parameter with a default and a rest parameter each allow more than one
  // way to call, so the answer is false and not a guess at one signature.
  for (std::size_t i : {1u, 2u, 3u}) EXPECT_FALSE(lambdaParameterTypes(program.probes[i], parts)) << i;
  // An untyped lambda parameter gives the empty type; the result is the body's.
  ASSERT_TRUE(lambdaParameterTypes(program.probes[4], parts));
  EXPECT_EQ(parts.parameterTypes, (std::vector<std::string>{"Int", ""}));
  EXPECT_EQ(parts.returnType, "Int");
  // The parse has already succeeded outside this block, so the unknown type is reported by
  // lambdaParameterTypes itself, as an exception where the cases above return false.
  try {
    lambdaParameterTypes(program.probes[5], parts);
    ADD_FAILURE() << "an unknown declared result type must be refused";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Unknown type Nope");
    EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
  }
}

TEST(ContextualTypingTest, ArgumentsBindToParameters) {
  // Builds a list of names from literals. In an argument list an empty string stands for a
  // positional argument, and any other text is the name it is passed by.
  const auto named = [](std::initializer_list<const char *> names) {
    std::vector<std::string> out;
    for (const char *name : names) out.emplace_back(name);
    return out;
  };
  struct BindCase {
    const char *what;
    std::vector<std::string> arguments;
    std::vector<std::string> parameters;
    // The index of the parameter that gathers surplus positional arguments, or -1 if there is
    // none. namedVariadic is the same for arguments whose name matches no parameter.
    std::int32_t positionalVariadic;
    std::int32_t namedVariadic;
    bool binds;
    // One entry per parameter: the index of the argument it receives, or -1. A rest parameter
    // stays at -1 too, since its arguments are listed in variadic or namedRest.
    std::vector<int> binding;
    std::vector<std::size_t> variadic;
    std::vector<std::size_t> namedRest;
  };
  // In "after the rest by name only", argument 0 goes to a, arguments 1 and 2 are gathered by
  // rest, and argument 3 reaches c by its name, giving {0, -1, 3} and {1, 2}. The "nothing" case
  // binds although a receives no argument, so a successful binding does not mean that each
  // parameter has a value.
  const BindCase cases[] = {
      {"positional", named({"", ""}), named({"a", "b"}), -1, -1, true, {0, 1}, {}, {}},
      {"by name", named({"b", "a"}), named({"a", "b"}), -1, -1, true, {1, 0}, {}, {}},
      {"same name twice", named({"a", "a"}), named({"a", "b"}), -1, -1, false, {}, {}, {}},
      {"unknown name", named({"c"}), named({"a", "b"}), -1, -1, false, {}, {}, {}},
      {"unknown name to the named rest", named({"c"}), named({"a", "rest"}), -1, 1, true, {-1, -1}, {}, {0}},
      {"too many", named({"", "", ""}), named({"a", "b"}), -1, -1, false, {}, {}, {}},
      {"gathered", named({"", "", "", ""}), named({"a", "b", "rest"}), 2, -1, true, {0, 1, -1}, {2, 3}, {}},
      {"after the rest by name only", named({"", "", "", "c"}), named({"a", "rest", "c"}), 1, -1, true, {0, -1, 3},
       {1, 2}, {}},
      {"the rest's own name", named({"rest"}), named({"a", "rest"}), 1, -1, false, {}, {}, {}},
      {"nothing", named({}), named({"a"}), -1, -1, true, {-1}, {}, {}},
  };
  for (const BindCase &c : cases) {
    ArgumentBinding binding;
    const bool binds = bindArgumentsTo(c.parameters, c.parameters.size(), c.positionalVariadic >= 0, c.positionalVariadic,
                                       c.namedVariadic >= 0, c.namedVariadic, nullptr, c.arguments, c.arguments.size(),
                                       binding, false);
    EXPECT_EQ(binds, c.binds) << c.what;
    // After a refused binding only the result counts; what the binding then holds is not checked.
    if (!c.binds) continue;
    EXPECT_EQ(binding.parameterArguments, std::vector<std::int32_t>(c.binding.begin(), c.binding.end())) << c.what;
    EXPECT_EQ(binding.variadicArguments, c.variadic) << c.what;
    EXPECT_EQ(binding.namedVariadicArguments, c.namedRest) << c.what;
  }
  // Call lowering's binding refuses a positional argument after a named one.
  ArgumentBinding binding;
  const std::vector<std::string> parameters{"a", "b"};
  const std::vector<std::string> arguments{"b", ""};
  EXPECT_TRUE(bindArgumentsTo(parameters, 2, false, -1, false, -1, nullptr, arguments, 2, binding, false));
  // Differs from the call above only in the last flag, so the flag alone turns the accepted order
  // into a refusal.
  EXPECT_FALSE(bindArgumentsTo(parameters, 2, false, -1, false, -1, nullptr, arguments, 2, binding, true));
}

TEST(ContextualTypingTest, ArgumentTypesAreRefinedAgainstAnOverload) {
  useTypingDoubles();
  ParsedProgram program = parseProgram("def probe():\n    f([], 200, a = 1)\n");
  ASSERT_EQ(program.probes.size(), 1u);
  // f is not declared anywhere. Only the call's tree is needed, whose children are the arguments;
  // this step separates the name in a = 1 from its value.
  const std::vector<CallArgument> arguments = normalizeNamedArguments(program.probes[0]->children);
  ASSERT_EQ(arguments.size(), 3u);
  std::vector<std::string> types;
  // These are the types without an expected type: the empty list has Object elements and 200 is an
  // Int. They are the input that the refinement starts from.
  for (const CallArgument &argument : arguments) types.push_back(callArgumentTypeName(argument.value));
  EXPECT_EQ(types, (std::vector<std::string>{"zolv.collections.ArrayList<Object>", "Int", "Int"}));

  // Only the second parameter differs from the types found so far. 200 is within Byte's range, so
  // it is refined from Int to Byte, while the other two stay as they are.
  FunctionOverload overload;
  overload.parameterNames = {"items", "small", "a"};
  overload.parameterTypes = {"zolv.collections.ArrayList<Object>", "Byte", "Int"};
  std::vector<std::string> refined;
  EXPECT_TRUE(refineArgumentTypesForOverload(arguments, overload, types, refined));
  EXPECT_EQ(refined, (std::vector<std::string>{"zolv.collections.ArrayList<Object>", "Byte", "Int"}));
  // A call that does not bind keeps its types and changes nothing.
  overload.parameterNames = {"x", "y", "z"};
  // The call passes a by name and no parameter is called that any more, so the binding fails.
  EXPECT_FALSE(refineArgumentTypesForOverload(arguments, overload, types, refined));
  // refined still held Byte from the successful call, so this also shows that a failed one
  // overwrites it with the unrefined types.
  EXPECT_EQ(refined, types);
}

TEST(ContextualTypingTest, CallsOfFunctionValuesCheckTheirArguments) {
  useTypingDoubles();
  // The header also holds the statements that assign f and g, so the probes after it see both
  // variables. An expectation starting with ! is an error message instead of a type. Argument
  // numbers in messages count from 1, a lambda held in a variable is named by it, and one called
  // in place is a "callable expression". g(s) passes because a String fits an Object parameter.
  expectProbeTypes("", "def probe(n as Int, s as String):\n    f = lambda (a as Int, b as String) as Boolean: true\n"
                       "    g = lambda (o as Object) as Int: 1",
                   {
                       {"f(1, \"x\")", "Boolean"},
                       {"f(1)", "!lambda f expects 2 argument(s), got 1"},
                       {"f(n, n)", "!argument 2 of lambda f must be a String (not a Int)"},
                       {"g(s)", "Int"},
                       {"(lambda (a as Int) as String: \"x\").invoke(1)", "String"},
                       {"(lambda (a as Int) as String: \"x\").invoke(1, 2)",
                        "!callable expression expects 1 argument(s), got 2"},
                   });
}

// The methods are declared straight into a context with no source parsed, so the cases depend only
// on these declarations and the argument types given.
TEST(ContextualTypingTest, GenericMethodCallResults) {
  auto context = std::make_shared<Context>(nullptr);
  context->declareClass("Util", "Object", false, false, false);
  // The two variadic values are parameter indexes, with -1 for none; the flags that go with them
  // are derived from the sign.
  const auto declare = [&](const std::string &name, std::vector<GenericParameterEntry> generics,
                           std::vector<std::string> names, std::vector<std::string> types, std::string returnType,
                           bool isStatic, std::int32_t positionalVariadic = -1, std::int32_t namedVariadic = -1) {
    // The per-parameter lists are sized from types, which keeps them in step with the parameters,
    // also for make, which has none.
    context->declareGenericMethod("Util", name, "", 1, generics, names, types, DefaultValueRuns(types.size()),
                                  returnType, isStatic, false, positionalVariadic >= 0, positionalVariadic,
                                  VisibilityPublic, std::vector<bool>(types.size()), namedVariadic >= 0, namedVariadic,
                                  std::vector<char>(types.size()));
  };
  const GenericParameterEntry t{"T", "", "", false};
  declare("first", {t}, {"items"}, {"zolv.collections.List<T>"}, "T", true);
  declare("make", {t}, {}, {}, "T", true);
  declare("gather", {t}, {"rest"}, {"zolv.collections.ArrayList<T>"}, "T", true, 0);
  declare("keyed", {t}, {"rest"}, {"zolv.collections.Map<String,T>"}, "T", true, -1, 0);
  declare("instanceOnly", {t}, {"x"}, {"T"}, "T", false);
  // twice and same are pairs of overloads that both accept a single argument. For one Long, twice
  // could return Long or Int and so has no answer, while both forms of same return Long.
  declare("twice", {t}, {"x"}, {"T"}, "T", true);
  declare("twice", {t}, {"x", "y"}, {"T", "Int"}, "Int", true);
  declare("same", {t}, {"x"}, {"T"}, "T", true);
  declare("same", {t}, {"x", "y"}, {"T", "T"}, "T", true);

  struct GenericCase {
    const char *method;
    // Given types win over inferred ones, so first with Int returns Int even for a list of String.
    // Their number has to match the type parameters: two for the one T gives no result.
    std::vector<std::string> explicitTypes;
    // Runs parallel to types, one entry per argument, with an empty name for a positional one.
    std::vector<std::string> names;
    std::vector<std::string> types;
    const char *expected;
  };
  // With no argument to infer from, make leaves T as it is. Arguments gathered into one rest share
  // a single T: two Ints give Int, but Int and String only meet in Object. For keyed, the names a
  // and b match no parameter, so both go to the named rest and T is the type of their values.
  const GenericCase cases[] = {
      {"first", {}, {""}, {"zolv.collections.List<String>"}, "String"},
      {"first", {"Int"}, {""}, {"zolv.collections.List<String>"}, "Int"},
      {"first", {"Int", "Long"}, {""}, {"zolv.collections.List<String>"}, ""},
      {"make", {}, {}, {}, "T"},
      {"gather", {}, {"", ""}, {"Int", "Int"}, "Int"},
      {"gather", {}, {"", ""}, {"Int", "String"}, "Object"},
      {"keyed", {}, {"a", "b"}, {"Int", "Int"}, "Int"},
      {"instanceOnly", {}, {""}, {"Int"}, ""},
      // One argument fits both declarations (binding leaves y unbound): they disagree.
      {"twice", {}, {""}, {"Long"}, ""},
      {"twice", {}, {"", ""}, {"Long", "Int"}, "Int"},
      {"same", {}, {""}, {"Long"}, "Long"},
  };
  for (const GenericCase &c : cases) {
    // The true asks for a static call, which is why instanceOnly gives an empty result although
    // its argument would fit.
    EXPECT_EQ(genericMethodCallResultType(context, "Util", c.method, true, c.explicitTypes, c.names, c.types),
              c.expected)
        << c.method;
  }
  // Variadic arguments are bound as one list or one String-keyed map.
  const std::vector<GenericMethodDeclaration> gather = context->genericMethodDeclarationsNamed("Util", "gather");
  // front() on an empty vector is undefined, so the test has to stop here if the declaration is
  // not found.
  ASSERT_EQ(gather.size(), 1u);
  GenericCallBinding binding;
  ASSERT_TRUE(bindGenericCallArguments(gather.front(), {"", ""}, binding));
  // Two arguments give one type, because the result has an entry per parameter. T becomes Object,
  // as in the gather case above, and is put into the declared ArrayList<T>.
  EXPECT_EQ(boundParameterTypes(gather.front(), binding, {"Int", "String"}),
            (std::vector<std::string>{"zolv.collections.ArrayList<Object>"}));
  const std::vector<GenericMethodDeclaration> keyed = context->genericMethodDeclarationsNamed("Util", "keyed");
  ASSERT_TRUE(bindGenericCallArguments(keyed.front(), {"a", "b"}, binding));
  // The comparison is on the text: the result has no space after the comma because keyed declares
  // its parameter as Map<String,T>.
  EXPECT_EQ(boundParameterTypes(keyed.front(), binding, {"Int", "Int"}),
            (std::vector<std::string>{"zolv.collections.Map<String,Int>"}));
}

}  // namespace
}  // namespace zolv::compiler::test
