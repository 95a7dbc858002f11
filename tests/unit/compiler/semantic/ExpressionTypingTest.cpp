// The static types of expressions parsed from sources: values and names,
// member access and method calls, calls by name, operators, indexing,
// conditionals. Each table types the probes of one source.
#include "compiler/codegen/nodes/ConditionalExpressionNode.h"
#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "query/QueryExpressionNode.h"
#include "tests/unit/compiler/semantic/TypingTestSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

// Classes and functions the probes of this file use; the file is app/test.zv.
const char *const kDeclarations = R"(package app

abstract package interface Shape:
    area() as Double

final package class Point:
    x as Int
    y as Int
    static ORIGIN as Int = 0
    Point(x as Int, y as Int):
        this.x = x
        this.y = y
    operator+(other as Point) as Point:
        return Point(x + other.x, y + other.y)
    static make() as Point:
        return Point(0, 0)
    norm() as Double:
        return 0.0

final package class Box<T>:
    value as T
    Box(value as T):
        this.value = value
    get() as T:
        return value

def twice(n as Int) as Int:
    return n * 2

)";

// Extends the shared typing doubles with what the tables of app/test.zv need. The signature entry
// pairs the parameter T of Box with String, which lets a member declared as T, such as b.value, be
// expected as String; a probe on another instance, say Box<Int>, has no entry here. The loadable
// regex class is the type expected of the literal (/a+b/).
testing::ParserDoubles appDoubles() {
  testing::ParserDoubles doubles = typingDoubles();
  doubles.genericSignatures["Box<String>"] = {{"T"}, {"String"}};
  doubles.loadableClasses.insert("zolv.regex.RegEx");
  return doubles;
}

// Classes of one family: Dog and Cat are Animals that are Named, a Puppy is a
// Dog, a Robot is Named only, a Stone is nothing of these.
const char *const kFamily = R"(package app

abstract package interface Named:
    name() as String

abstract package interface Loud:
    shout() as String

class Animal:
    speak() as String:
        return "..."

class Dog extends Animal implements Named, Loud:
    name() as String:
        return "dog"
    shout() as String:
        return "WOOF"

class Puppy extends Dog:
    speak() as String:
        return "yip"

class Cat extends Animal implements Named:
    name() as String:
        return "cat"

class Robot implements Named, Loud:
    name() as String:
        return "robot"
    shout() as String:
        return "BEEP"

class Stone:
    weight as Int = 1

)";

// Builds one source from the declarations and a function probe whose body holds one expression per
// line, then compares the type of the i-th probe with the i-th case. Each expression must fit on
// one line and parse as a statement of its own, because cases and probes are matched by position
// alone.
void expectProbes(const char *declarations, const std::string &parameters, const std::vector<ProbeCase> &cases) {
  useTypingDoubles(appDoubles());
  // The std::string conversion is needed here: declarations is a plain pointer, and two character
  // pointers cannot be added.
  std::string source = declarations + std::string("def probe(") + parameters + "):\n";
  for (const ProbeCase &c : cases) source += "    " + c.expression + "\n";
  // The path shows in the expected names. A class declared without "package", such as Dog, is
  // expected as app.test$Dog, while the package class Point is expected as app.Point, so renaming
  // the path means changing those expectations too.
  ParsedProgram program = parseProgram(source, "app/test.zv");
  // The counts must agree before the loop indexes both lists. ASSERT_EQ returns from this helper
  // only, so a test that calls it twice would carry on with the second call.
  ASSERT_EQ(program.probes.size(), cases.size());
  // An empty string means that typing names no type. A failure would come back as "!" and the
  // message, so it can't be mistaken for the empty result.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(typeOrError(program.probes[i]), cases[i].type) << cases[i].expression;
}

void expectAppProbes(const std::string &parameters, const std::vector<ProbeCase> &cases) {
  expectProbes(kDeclarations, parameters, cases);
}

TEST(ExpressionTypingTest, LiteralsNamesAndApplicationValues) {
  // The literal 4000000000 is past 2147483647, the largest signed 32-bit value, and is therefore a
  // Long where 42 is an Int. Both null and an undeclared name have no type, and neither raises an
  // error. A function named without a call is a plain Object, and a class named alone is a Type,
  // though a static member read through it has its own type.
  expectAppProbes("p as Point, count as Int", {
      {"42", "Int"},
      {"4000000000", "Long"},
      {"1.5", "Double"},
      {"\"text\"", "String"},
      {"'c'", "Char"},
      {"true", "Boolean"},
      {"null", ""},
      {"count", "Int"},
      {"p", "Point"},
      {"twice", "Object"},
      {"pid", "UInt"},
      {"err", "zolv.io.TextWriter"},
      {"environmentVariables", "zolv.collections.SortedMap<String, String>"},
      {"arguments", "zolv.collections.List<String>"},
      {"Point", "Type"},
      {"Point.ORIGIN", "Int"},
      {"p.x", "Int"},
      {"(/a+b/)", "zolv.regex.RegEx"},
      {"undefinedName", ""},
  });
}

// Unlike the tables, this source depends on the order of its statements: each assignment comes
// before the line that reads the name. Without the assignments pid is a UInt and twice an Object,
// as the table above expects, so String and Double can come only from the new variables.
TEST(ExpressionTypingTest, InferredVariablesTakeTheirInitializersType) {
  useTypingDoubles(appDoubles());
  ParsedProgram program = parseProgram(std::string(kDeclarations) +
                                           "def probe():\n"
                                           "    total = 40 + 2\n"
                                           "    total\n"
                                           "    pid = \"shadow\"\n"
                                           "    pid\n"
                                           "    twice = 1.5\n"
                                           "    twice\n",
                                       "app/test.zv");
  // Six statements give three probes, since the assignments are not collected and only the bare
  // names count.
  ASSERT_EQ(program.probes.size(), 3u);
  EXPECT_EQ(typeOrError(program.probes[0]), "Int");
  // A declared variable wins over the names of Application and over functions.
  EXPECT_EQ(typeOrError(program.probes[1]), "String");
  EXPECT_EQ(typeOrError(program.probes[2]), "Double");
}

TEST(ExpressionTypingTest, MembersMethodsAndCalls) {
  // Type arguments of the receiver replace the parameters in a method's result: m is a
  // HashMap<String, Int>, so items() holds Tuple<String, Int>, while the raw map falls back to
  // Object. An explicit argument wins over the receiver's, which makes m.get<Long>("a", 0) a Long.
  // Reading a field by an empty call needs a value, so Point.x() has no type, and neither has
  // p.x(1) with its argument. A variable keeps the spelling of its declaration, "Point", but a
  // constructor call gives the full name app.Point.
  expectAppProbes("p as Point, b as Box<String>, m as HashMap<String, Int>, raw as HashMap, xs as ArrayList<Long>, "
                  "arr as Int[], names as ArrayList<String>",
                  {
                      {"p.norm()", "Double"},
                      {"(p + p).norm()", "Double"},
                      {"Point.make()", "Point"},
                      {"Point(1, 2)", "app.Point"},
                      {"b.value", "String"},
                      {"b.get()", "String"},
                      // A field or property called with no arguments is read.
                      {"p.x()", "Int"},
                      {"b.value()", "String"},
                      {"Point.ORIGIN()", "Int"},
                      {"p.x() * 2", "Int"},
                      {"Point.x()", ""},
                      {"p.x(1)", ""},
                      {"twice(3)", "Int"},
                      {"m.keys()", "zolv.collections.IList<String>"},
                      {"m.values()", "zolv.collections.IList<Int>"},
                      {"m.items()", "zolv.collections.IList<zolv.collections.Tuple<String, Int>>"},
                      {"raw.keys()", "zolv.collections.IList<Object>"},
                      {"m.get(\"a\", 0)", "Int"},
                      {"m.get<Long>(\"a\", 0)", "Long"},
                      {"m.containsValue(1)", "Boolean"},
                      {"m.clear()", "Void"},
                      {"xs.add(1)", "Void"},
                      {"xs.remove(1)", "Boolean"},
                      {"sum(xs)", "Long"},
                      {"sum(arr)", "Int"},
                      {"sum(names)", ""},
                      {"print(1)", "Void"},
                      {"Application.print(1)", "Void"},
                      {"input()", "String"},
                      {"time()", "Double"},
                      {"timeNs()", "Long"},
                      {"Assert.equal(1, 2)", "Void"},
                      {"eval(\"1\")", "Object"},
                  });
}

TEST(ExpressionTypingTest, OperatorsOverTheirOperandTypes) {
  // Operand order matters: text times a number is a String, the reverse has no type. A shift keeps
  // the left operand's type, so i << l stays Int, while i & l widens to Long. Division of two Ints
  // gives Double and only // keeps Int. The parameter unknown is declared without a type, yet
  // comparisons and logical operators on it are still Boolean. Joining lists of Int and of String
  // falls back to elements of Object, and repeating a list keeps its declared spelling, hence
  // ArrayList<Int> without the package.
  expectAppProbes("i as Int, l as Long, d as Double, s as String, c as Char, u as UInt, b as Byte, p as Point, "
                  "xs as ArrayList<Int>, ys as ArrayList<Int>, zs as ArrayList<String>, o as Object, unknown",
                  {
                      {"s + i", "String"},
                      {"i + c", "String"},
                      {"s * i", "String"},
                      {"i * s", ""},
                      {"i / i", "Double"},
                      {"i // i", "Int"},
                      {"d / i", "Double"},
                      {"i << l", "Int"},
                      {"i & l", "Long"},
                      {"i + u", "UInt"},
                      {"-u", "Int"},
                      {"~b", "Byte"},
                      {"not i", "Boolean"},
                      {"i == unknown", "Boolean"},
                      {"s == null", "Boolean"},
                      {"null != o", "Boolean"},
                      {"unknown < i", "Boolean"},
                      {"unknown or i", "Boolean"},
                      {"i is unknown", "Boolean"},
                      {"i < l", "Boolean"},
                      {"i and l", "Boolean"},
                      {"p + p", "Point"},
                      {"xs + ys", "zolv.collections.ArrayList<Int>"},
                      {"xs + zs", "zolv.collections.ArrayList<Object>"},
                      {"xs * 2", "ArrayList<Int>"},
                      {"2 * xs", "ArrayList<Int>"},
                      {"o + o", "Object"},
                      {"d ** i", "Double"},
                  });
}

TEST(ExpressionTypingTest, IndexingByTheIndexedType) {
  // A constant index into a Tuple selects that element's type: t[1] on Tuple<Int, String> is
  // String. With a variable index the position is unknown, so the result is Object unless the
  // elements agree, as in same[i]. An index past the end, t[5], is also Object and not an error.
  // An array indexed by a String has no type.
  expectAppProbes("arr as Int[], m as HashMap<String, Int>, xs as ArrayList<Long>, t as Tuple<Int, String>, "
                  "same as Tuple<Int, Int>, i as Int, s as String, word as String",
                  {
                      {"arr[i]", "Int"},
                      {"arr[s]", ""},
                      {"m[\"a\"]", "Int"},
                      {"xs[0]", "Long"},
                      {"t[1]", "String"},
                      {"t[0]", "Int"},
                      {"t[i]", "Object"},
                      {"t[5]", "Object"},
                      {"same[i]", "Int"},
                      {"word[0]", "Char"},
                      {"arguments[0]", "String"},
                      {"Application.properties[\"x\"]", "String"},
                      {"(1, \"a\")[1]", "String"},
                  });
}

TEST(ExpressionTypingTest, ConditionalsTakeTheCommonType) {
  // Two numeric branches widen, so Int with Long is Long. A null branch leaves String as it is but
  // turns Int into Object, and two nulls are Object as well. String with Point share nothing the
  // conditional accepts, which leaves it untyped.
  expectAppProbes("i as Int, l as Long, s as String, p as Point, flag as Bool", {
      {"i if flag else l", "Long"},
      {"null if flag else i", "Object"},
      {"null if flag else s", "String"},
      {"s if flag else null", "String"},
      {"null if flag else null", "Object"},
      {"s if flag else p", ""},
      {"i if flag else i", "Int"},
  });
}

// Elements of several classes take the nearest superclass they share, else
// the one interface all of them implement, else Object; so do the two
// branches of a conditional and two lists joined by "+".
TEST(ExpressionTypingTest, ClassElementsTakeTheirNearestCommonSupertype) {
  // Puppy reaches Animal through Dog, and Cat extends Animal directly, so the two meet at Animal.
  // Dog, Cat and Robot share no superclass of this file and only Named is implemented by all
  // three, since Cat is not Loud. Dog and Robot share both Named and Loud; with two candidates
  // neither is chosen and the list holds Object. Where a list falls back to Object, a conditional
  // has no type: compare Dog with Stone in both forms.
  expectProbes(kFamily, "n as Named, o as Object, flag as Bool",
               {
                   {"[Dog(), Cat()]", "zolv.collections.ArrayList<app.test$Animal>"},
                   {"[Puppy(), Dog()]", "zolv.collections.ArrayList<app.test$Dog>"},
                   {"[Puppy(), Cat()]", "zolv.collections.ArrayList<app.test$Animal>"},
                   {"[Animal(), Puppy()]", "zolv.collections.ArrayList<app.test$Animal>"},
                   {"[Dog(), Cat(), Robot()]", "zolv.collections.ArrayList<app.Named>"},
                   {"[n, Dog()]", "zolv.collections.ArrayList<Named>"},
                   {"[Dog(), Robot()]", "zolv.collections.ArrayList<Object>"},
                   {"[Dog(), Stone()]", "zolv.collections.ArrayList<Object>"},
                   {"[Dog(), o]", "zolv.collections.ArrayList<Object>"},
                   {"[Dog(), 1]", "zolv.collections.ArrayList<Object>"},
                   {"{Dog(), Cat()}", "zolv.collections.HashSet<app.test$Animal>"},
                   {"{\"d\": Dog(), \"c\": Cat()}", "zolv.collections.HashMap<String, app.test$Animal>"},
                   {"Dog() if flag else Cat()", "app.test$Animal"},
                   {"Cat() if flag else Robot()", "app.Named"},
                   {"Dog() if flag else Stone()", ""},
                   {"[Dog()] + [Cat()]", "zolv.collections.ArrayList<app.test$Animal>"},
                   {"[Cat()] + [Robot()]", "zolv.collections.ArrayList<app.Named>"},
                   {"[Dog()] + [Stone()]", "zolv.collections.ArrayList<Object>"},
               });
}

TEST(ExpressionTypingTest, NamesInsideClasses) {
  useTypingDoubles(appDoubles());
  // Both classes declare a static named created, an Int in Counter and a String in Alpha, so a
  // lookup that strays into the wrong class shows up as String.
  ParsedProgram program = parseProgram(R"(package app

final package class Counter:
    count as Int = 0
    static created as Int = 0
    total() as Long:
        return 1
    static make() as Counter:
        return Counter()
    probe():
        count
        created
        total()
        make()
        this
        super
    static probe2():
        created
        total()
        make()

final package class Alpha:
    static created as String = ""
)",
                                       "app/test.zv");
  // The second method is not a probe: collect its statements by hand.
  ASSERT_EQ(program.probes.size(), 6u);
  // The entries follow the statements of probe() in order: count, created, total(), make(), this,
  // super. Counter extends nothing, so its super is Object.
  const char *const expected[] = {"Int", "Int", "Long", "Counter", "Counter", "Object"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(typeOrError(program.probes[i]), expected[i]) << i;
  // In a static method: the static member of the current class, not the
  // first static member of that name of any class; an instance method of
  // the current class is not reachable without "this".
  std::shared_ptr<MethodNode> probe2;
  // The types are children of the root and their members are children of the types. The cast gives
  // null for a member that is not a method, such as a field, and the test on method skips it.
  for (const auto &type : program.parser->root->children) {
    for (const auto &member : type->children) {
      auto method = std::dynamic_pointer_cast<MethodNode>(member);
      if (method && method->text == "probe2") probe2 = method;
    }
  }
  // Stops the test here if the method was not found, before the pointer is used below.
  ASSERT_TRUE(probe2);
  ASSERT_EQ(probe2->children.size(), 3u);
  EXPECT_EQ(typeOrError(std::dynamic_pointer_cast<ExpressionNode>(probe2->children[0])), "Int");
  // The same call is a Long in probe(), where an instance is at hand.
  EXPECT_EQ(typeOrError(std::dynamic_pointer_cast<ExpressionNode>(probe2->children[1])), "");
  EXPECT_EQ(typeOrError(std::dynamic_pointer_cast<ExpressionNode>(probe2->children[2])), "Counter");
}

// These nodes are built by hand on an empty Context with no parent, so the types come from the
// nodes alone.
TEST(ExpressionTypingTest, NodesTheParserBuildsElsewhere) {
  auto context = std::make_shared<Context>(nullptr);
  const TokenPtr token = makeToken(nullptr, TokenTypes::KEYWORD, "query", 1, 1);
  auto query = std::make_shared<zql::QueryExpressionNode>(context, token);
  EXPECT_EQ(inferExpressionType(query), "");
  // The query was typed once before its projection was set. The second call must see the new
  // projection, so the earlier empty result may not stick to the node.
  query->setProjectionType("Order");
  EXPECT_EQ(inferExpressionType(query), "zolv.data.Query<Order>");

  auto literal = makeValueNode(context, makeToken(nullptr, TokenTypes::STRING, "\"x\"", 1, 1));
  // The wrapper has no type of its own and takes that of the expression inside it.
  auto single = makeSingleEvaluationNode(context, token, literal);
  EXPECT_EQ(inferExpressionType(single), "String");

  // A conditional needs three children, its condition and two branches. With two it has no type;
  // the third makes it a String. The one literal serves in each place, so the result does not
  // depend on which child is the condition.
  auto conditional = std::make_shared<ConditionalExpressionNode>(context, token);
  conditional->addChild(literal);
  conditional->addChild(literal);
  EXPECT_EQ(inferExpressionType(conditional), "");
  conditional->addChild(literal);
  EXPECT_EQ(inferExpressionType(conditional), "String");

  // Without a Context nothing is named.
  EXPECT_EQ(inferExpressionType(makeValueNode(nullptr, makeToken(nullptr, TokenTypes::STRING, "\"x\"", 1, 1))), "");
  EXPECT_EQ(inferExpressionType(nullptr), "");
}

}  // namespace
}  // namespace zolv::compiler::test
