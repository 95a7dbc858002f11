// Collection literals, comprehensions, slices, casts and lambdas: their types,
// the signature typing records on a lambda's token, and the loop variables
// of a comprehension, which live only while its element is typed.
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/semantic/typing/CollectionLiteralTyping.h"
#include "tests/unit/compiler/semantic/TypingTestSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

// Parameters shared by the two tables below. Loop variables in those tables must not reuse these
// names, because a binding named like a variable in scope assigns that variable and is checked
// against its type. The adjacent literals join into one line, which must end with the colon.
const char *const kProbeHeader =
    "def probe(xs as ArrayList<Int>, s as String, i as Int, m as HashMap<String, Int>, pairs as "
    "ArrayList<Tuple<Int, String>>):";

TEST(LiteralTypingTest, CollectionLiteralsByMarkerAndElements) {
  useTypingDoubles();
  // The prefix picks the class and the brackets pick the family: "s:" gives ArrayListSync before [
  // ] but HashSetSync or HashMapSync before braces. Empty braces are a map, not a set. Elements
  // widen to a common type, so 1 with 2.5 is Double, and an element without a type leads to
  // Object. Keys and values widen separately: {"a": 1, "b": 2.5} keeps String keys and has Double
  // values. A tuple keeps one type per position.
  expectProbeTypes("", kProbeHeader, {
      {"[1, 2, 3]", "zolv.collections.ArrayList<Int>"},
      {"[]", "zolv.collections.ArrayList<Object>"},
      {"[1, 2, 2.5]", "zolv.collections.ArrayList<Double>"},
      {"[1, \"a\"]", "zolv.collections.ArrayList<Object>"},
      {"[undefinedA, undefinedB]", "zolv.collections.ArrayList<Object>"},
      {"[1, 2j]", "zolv.collections.ArrayList<zolv.math.Complex<Double>>"},
      {"s:[1]", "zolv.collections.ArrayListSync<Int>"},
      {"l:[1]", "zolv.collections.LinkedList<Int>"},
      {"ls:[1]", "zolv.collections.LinkedListSync<Int>"},
      {"f:[1, 2]", "zolv.collections.Array<Int>"},
      {"fs:[1]", "zolv.collections.ArraySync<Int>"},
      {"i:[1, 2j]", "zolv.collections.ImmutableList<Object>"},
      {"{1, 2}", "zolv.collections.HashSet<Int>"},
      {"s:{1, 2}", "zolv.collections.HashSetSync<Int>"},
      {"{\"a\": 1}", "zolv.collections.HashMap<String, Int>"},
      {"{}", "zolv.collections.HashMap<Object, Object>"},
      {"t:{\"a\": 1}", "zolv.collections.SortedMap<String, Int>"},
      {"ts:{\"a\": 1}", "zolv.collections.SortedMapSync<String, Int>"},
      {"s:{\"a\": 1}", "zolv.collections.HashMapSync<String, Int>"},
      {"{\"a\": 1, 2: \"b\"}", "zolv.collections.HashMap<Object, Object>"},
      {"{\"a\": 1, \"b\": 2.5}", "zolv.collections.HashMap<String, Double>"},
      {"(1, \"a\")", "zolv.collections.Tuple<Int, String>"},
      {"()", "zolv.collections.Tuple<>"},
      {"(1, undefinedName)", "zolv.collections.Tuple<Int, Object>"},
      {"[[1], [2]]", "zolv.collections.ArrayList<zolv.collections.ArrayList<Int>>"},
  });
}

TEST(LiteralTypingTest, SlicesCastsAndComprehensions) {
  useTypingDoubles();
  // A single loop variable over a map takes its keys, so {k: 1 for k in m} has String keys.
  // Several variables split a Tuple by position: pairs holds Tuple<Int, String>, which makes text
  // a String. The last three cases are the ways this fails: Int elements that cannot be split,
  // three names for a map's key and value, and three names for a two-part tuple.
  expectProbeTypes("", kProbeHeader, {
      {"s[1:2]", "String"},
      {"xs[0:1]", "ArrayList<Int>"},
      {"i[0:1]", ""},
      {"(i as Double)", "Double"},
      {"[x * 2 for x in xs]", "zolv.collections.ArrayList<Int>"},
      {"{x for x in xs}", "zolv.collections.HashSet<Int>"},
      {"f:[x for x in xs]", "zolv.collections.Array<Int>"},
      {"[c for c in s]", "zolv.collections.ArrayList<Char>"},
      {"{k: v for k, v in m.items()}", "zolv.collections.HashMap<String, Int>"},
      {"{k: 1 for k in m}", "zolv.collections.HashMap<String, Int>"},
      {"[text for n, text in pairs]", "zolv.collections.ArrayList<String>"},
      {"[n for n, text in xs]", "!Destructuring requires a Map source or an iterable of Tuple values"},
      {"[a for a, b, c in m]", "!Map destructuring requires exactly two loop variables"},
      {"[a for a, b, c in pairs]", "!Tuple destructuring requires 2 loop variable(s), not 3"},
  });
}

TEST(LiteralTypingTest, ComprehensionVariablesAreBoundOnlyWhileTyped) {
  useTypingDoubles();
  // The name y is new, while x is already a String parameter. Over the Ints of xs the first
  // comprehension can bind its variable and the second cannot.
  ParsedProgram program = parseProgram("def probe(xs as ArrayList<Int>, x as String):\n"
                                       "    [y * 2 for y in xs]\n"
                                       "    [x * 2 for x in xs]\n"
                                       "    x\n");
  ASSERT_EQ(program.probes.size(), 3u);
  EXPECT_EQ(typeOrError(program.probes[0]), "zolv.collections.ArrayList<Int>");
  // A binding with the name of a variable in scope assigns that variable.
  EXPECT_EQ(typeOrError(program.probes[1]), "!x must be a String (not a Int)");
  // The outer x is a String afterwards, in the probe's scope; y is gone.
  EXPECT_EQ(typeOrError(program.probes[2]), "String");
  // The Context is read directly, and only after the probes were typed, since typing is what binds
  // the loop variables. It shows that neither the successful binding of y nor the failed one of x
  // left a trace in the scope.
  EXPECT_EQ(program.probes[2]->context->variableType("x"), "String");
  EXPECT_FALSE(program.probes[2]->context->isVariableDeclared("y"));
}

TEST(LiteralTypingTest, LambdasAndTheSignatureOnTheirToken) {
  useTypingDoubles();
  struct LambdaCase {
    std::string expression;
    std::string type;
    std::string resolvedParameters;  // the token's resolved parameter types, joined by ","
    // Recorded even when the lambda's own type is only an Invocable.
    std::string resolvedResult;
  };
  // A function type needs a type on each parameter; otherwise the lambda is an Invocable of its
  // result and no parameter types are recorded. An empty parameter list still counts as typed, so
  // () -> Void also records none. A declared result wins over the body: "as Object" stays Object
  // although the body is a String. As a result inside a function type, an untyped lambda is
  // written as Object.
  const std::vector<LambdaCase> cases = {
      {"(lambda (a as Int, b as Int): a + b)", "(Int, Int) -> Int", "Int,Int", "Int"},
      {"(lambda x: x + 1)", "zolv.reflection.Invocable<Int>", "", "Int"},
      {"(lambda x: undefinedName)", "zolv.reflection.Invocable<Object>", "", "Object"},
      {"(lambda (x as Int) as Object: \"s\")", "(Int) -> Object", "Int", "Object"},
      {"(lambda () as Void: null)", "() -> Void", "", "Void"},
      {"(lambda (d as Double): Math.sqrt(d))", "(Double) -> Double", "Double", "Double"},
      // A lambda in the body has its function type when its parameters are typed.
      {"(lambda (x as Int): lambda y: y)", "(Int) -> Object", "Int", "Object"},
      {"(lambda (x as Int): lambda (y as String): y + String(x))", "(Int) -> (String) -> String", "Int",
       "(String) -> String"},
  };
  std::string source = "def probe():\n";
  for (const LambdaCase &c : cases) source += "    " + c.expression + "\n";
  ParsedProgram program = parseProgram(source);
  ASSERT_EQ(program.probes.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // This must run before the token is read, because typing the probe is what fills in the
    // resolved types.
    EXPECT_EQ(typeOrError(program.probes[i]), cases[i].type) << cases[i].expression;
    const auto *token = dynamic_cast<const LambdaExpressionToken *>(program.probes[i]->token.get());
    ASSERT_NE(token, nullptr) << cases[i].expression;
    std::string parameters;
    // The comma goes in front of each type but the first, so two Ints become "Int,Int" and no
    // parameters leave the string empty.
    for (const std::string &type : token->resolvedParameterTypes) parameters += (parameters.empty() ? "" : ",") + type;
    EXPECT_EQ(parameters, cases[i].resolvedParameters) << cases[i].expression;
    EXPECT_EQ(token->resolvedReturnType, cases[i].resolvedResult) << cases[i].expression;
  }
}

// Literal shapes that the parser does not build: typed by hand-built nodes.
TEST(LiteralTypingTest, HandBuiltLiteralShapes) {
  useTypingDoubles();
  auto context = std::make_shared<Context>(nullptr);
  // The text of the identifier token is the marker that selects how the node is typed; the
  // children are added separately.
  const auto call = [&](const char *marker) {
    return std::make_shared<CallableExpressionNode>(context, makeToken(nullptr, TokenTypes::IDENTIFIER, marker, 1, 1));
  };
  const auto value = [&](TokenTypes type, const char *text) {
    return makeValueNode(context, makeToken(nullptr, type, text, 1, 1));
  };
  // A map literal with an odd last child ignores it.
  auto map = call("__zolv_map_literal__");
  map->addChild(value(TokenTypes::STRING, "\"k\""));
  map->addChild(value(TokenTypes::INT_VALUE, "1"));
  // The third child has no value to go with it. Counted as a key, its Double would widen the
  // String keys to Object.
  map->addChild(value(TokenTypes::FLOAT_VALUE, "1.5"));
  EXPECT_EQ(inferExpressionType(map), "zolv.collections.HashMap<String, Int>");
  // Packed arguments are an object array whatever they hold.
  auto packed = call("__zolv_packed_object_array__");
  packed->addChild(value(TokenTypes::INT_VALUE, "1"));
  EXPECT_EQ(inferExpressionType(packed), "Object[]");
  // The literal typing called directly must agree with the general entry point.
  EXPECT_EQ(collectionLiteralType(packed, context), "Object[]");
  // A lambda without parts, and a lambda with a recorded type.
  EXPECT_EQ(inferExpressionType(call("__zolv_lambda_expr__")), "zolv.reflection.Invocable<Object>");
  auto recorded = call("__zolv_lambda_expr__");
  // The node has no children to derive a type from, so this text is the only source of the
  // function type; without it the result is Invocable<Object>, as above.
  recorded->lambdaTypeText = "(Int) -> Int";
  EXPECT_EQ(inferExpressionType(recorded), "(Int) -> Int");
  // A slice without parts is text; a comprehension without parts is of Object.
  EXPECT_EQ(inferExpressionType(call("__zolv_slice_expr__")), "String");
  EXPECT_EQ(inferExpressionType(call("__zolv_list_comprehension__")), "zolv.collections.ArrayList<Object>");
  EXPECT_EQ(inferExpressionType(call("__zolv_sorted_map_comprehension__")),
            "zolv.collections.SortedMap<Object, Object>");
}

TEST(LiteralTypingTest, MarkerVocabulary) {
  // Kinds run from 1 to 4: plain, sync, sorted, and sync sorted. A literal and a comprehension of
  // the same map share a kind. Zero means that the marker is no map, which covers set markers and,
  // since case counts, upper-case spellings.
  EXPECT_EQ(mapMarkerKind("__zolv_map_literal__"), 1);
  EXPECT_EQ(mapMarkerKind("__zolv_sync_map_comprehension__"), 2);
  EXPECT_EQ(mapMarkerKind("__zolv_sorted_map_literal__"), 3);
  EXPECT_EQ(mapMarkerKind("__zolv_sync_sorted_map_comprehension__"), 4);
  EXPECT_EQ(mapMarkerKind("__zolv_set_literal__"), 0);
  EXPECT_EQ(mapMarkerKind("__ZOLV_MAP_LITERAL__"), 0);
  EXPECT_EQ(mapClassForKind(4), "zolv.collections.SortedMapSync");
  // A kind past 4 names no class and gives an empty string.
  EXPECT_EQ(mapClassForKind(5), "");
  // The kind does not tell literals from comprehensions, so these two tests do.
  EXPECT_TRUE(isMapLiteralMarker("__zolv_sync_map_literal__"));
  EXPECT_FALSE(isMapLiteralMarker("__zolv_map_comprehension__"));
  EXPECT_TRUE(isMapComprehensionMarker("__zolv_map_comprehension__"));
  const TokenPtr plain = makeToken(nullptr, TokenTypes::IDENTIFIER, "x", 1, 1);
  // A plain token stands for a single loop variable: its text is the only name, and the binding at
  // index 0 is the token itself.
  EXPECT_EQ(comprehensionBindingNames(plain), std::vector<std::string>{"x"});
  EXPECT_EQ(comprehensionBindingAt(plain, 0), plain);
}

}  // namespace
}  // namespace zolv::compiler::test
