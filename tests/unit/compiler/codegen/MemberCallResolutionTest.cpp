// Steps of member-call lowering driven directly: the argument types adapted
// to one overload (the retry of overload resolution), the element parameter
// of a native collection method, and the Logger calls removed below the
// compile-time level.
#include "compiler/base/LogCompileOptions.h"
#include "compiler/codegen/calls/CallLowering.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/codegen/expressions/LogCalls.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/support/ThisTreesLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace member_call_resolution_test {

using namespace zolv::compiler;

// The file Context of a parsed program, the library of this tree loadable.
std::shared_ptr<Context> parsedProgram(const std::string &source, zolv::testing::TempTree &directory) {
  // Runs before the parser is built, so that an import such as "import zolv.collections" in a
  // test's source can be resolved while the tree is generated.
  zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR);
  // The same text goes to disk as main.zv and straight to the tokenizer, and both use this one
  // path. The caller owns the directory and passes it in, so the file outlives this function.
  const std::string path = directory.file("main.zv", source).string();
  TreeGenerator parser(path, makeTokenizerFromText(std::make_shared<const std::string>(source), path));
  parser.generateTree();
  // The parser is a local and ends here; the caller holds on to the Context through the shared
  // pointer. The tests check it with ASSERT_TRUE before they use it.
  return parser.root->context;
}

// Gives the first overload of the name, so the methods looked up this way should have just one. A
// name that is not found yields a default MethodOverload, which the caller recognises by its empty
// parameterTypes.
MethodOverload overloadOf(const std::shared_ptr<Context> &context, const std::string &type, const std::string &name) {
  const std::vector<MethodOverload> overloads = context->methodOverloads(type, name);
  // The emptiness test comes first because front() on an empty vector is undefined.
  return overloads.empty() ? MethodOverload() : overloads.front();
}

// The function under test answers in two ways: the return value says whether some argument type
// was replaced, and the last argument receives the resulting type list. With the literal 5, typed
// "Int", and scale(x as UInt), it returns true and writes {"UInt"}, the list with which resolution
// can be tried again.
TEST(MemberCallResolution, ArgumentTypesAdaptedToOneOverload) {
  zolv::testing::TempTree directory;
  const auto context = parsedProgram("class Probe:\n"
                                     "    scale(x as UInt) as Int:\n"
                                     "        return 1\n"
                                     "    take(a as Int, b as String) as Int:\n"
                                     "        return a\n",
                                     directory);
  ASSERT_TRUE(context);
  const auto integer = [&](const std::string &text) -> std::shared_ptr<ExpressionNode> {
    return makeValueNode(context, makeToken(nullptr, TokenTypes::INT_VALUE, text, 1, 1));
  };
  // One String node is enough, since only the "take" row needs it; the integer arguments are made
  // row by row.
  const auto text = makeValueNode(context, makeToken(nullptr, TokenTypes::STRING, "s", 1, 1));
  struct Case {
    const char *what;
    const char *method;
    std::vector<CallArgument> arguments;
    std::vector<std::string> types;
    bool changed;
    std::vector<std::string> adapted;
  };
  // The output list is filled even when the answer is false: the row with the unknown name "y" and
  // the row with two arguments for one parameter both expect the given types back unchanged. An
  // adaptation is therefore signalled by the return value, not by a non-empty list.
  const std::vector<Case> cases = {
      {"a non-negative literal for a UInt parameter", "scale", {{"", integer("5")}}, {"Int"}, true, {"UInt"}},
      {"an Int already typed as the parameter", "take", {{"", integer("1")}, {"", text}}, {"Int", "String"}, false,
       {"Int", "String"}},
      {"named arguments bound in the declared order", "scale", {{"x", integer("7")}}, {"Int"}, true, {"UInt"}},
      {"a name the overload lacks: no binding, a plain copy", "scale", {{"y", integer("7")}}, {"Int"}, false, {"Int"}},
      {"more arguments than parameters", "scale", {{"", integer("1")}, {"", integer("2")}}, {"Int", "Int"}, false,
       {"Int", "Int"}},
  };
  for (const Case &c : cases) {
    const MethodOverload overload = overloadOf(context, "Probe", c.method);
    // A misspelt method would come back as an overload without parameters, and the rows that
    // expect no change could then pass without testing anything.
    ASSERT_FALSE(overload.parameterTypes.empty()) << c.what;
    // Declared inside the loop so that a list left by the previous row cannot satisfy this one.
    std::vector<std::string> adapted;
    EXPECT_EQ(adaptArgumentTypesToOverload(c.arguments, overload, c.types, adapted), c.changed) << c.what;
    EXPECT_EQ(adapted, c.adapted) << c.what;
  }
}

// The result is the zero-based index of the parameter that takes the collection's element, or -1
// when there is none. It depends on the receiver type, the type that owns the method, the method
// name, the native flag and the number of parameters.
TEST(MemberCallResolution, ElementParameterOfNativeCollectionMethods) {
  zolv::testing::TempTree directory;
  // Bag reaches the list methods by inheritance, so its receiver and owner names differ. Plain has
  // an add(index, item) shaped like the list's own but is no collection, which shows that the
  // method name and parameter count alone do not decide.
  const auto context = parsedProgram("import zolv.collections\n"
                                     "class Bag extends ArrayList<Int>:\n"
                                     "    total() as Int:\n"
                                     "        return 0\n"
                                     "class Plain:\n"
                                     "    add(index as Int, item as Object):\n"
                                     "        pass\n",
                                     directory);
  ASSERT_TRUE(context);
  const auto token = makeToken(nullptr, TokenTypes::IDENTIFIER, "add", 1, 1);
  // Builds an overload by hand with only the native flag and the parameter count set; "T" fills
  // every parameter type.
  const auto native = [](std::size_t parameters) {
    MethodOverload overload;
    overload.isNative = true;
    overload.parameterTypes.assign(parameters, "T");
    return overload;
  };
  // Differs from native(2) in the flag alone, so the -1 expected for it below can only come from
  // that flag.
  MethodOverload compiled = native(2);
  compiled.isNative = false;
  struct Case {
    const char *receiver;
    const char *owner;
    const char *method;
    MethodOverload overload;
    std::int32_t element;
  };
  // The position follows the method: add with one parameter takes the element at 0, add with two
  // takes an index first and the element at 1, while indexOf with two still has it at 0. removeAt
  // takes a position and no element, hence -1, and an overload without parameters also gives -1
  // instead of an index past its end.
  const std::vector<Case> cases = {
      {"zolv.collections.ArrayList", "zolv.collections.ArrayList", "add", native(1), 0},
      {"zolv.collections.ArrayList", "zolv.collections.ArrayList", "add", native(2), 1},
      {"zolv.collections.ArrayList", "zolv.collections.ArrayList", "indexOf", native(2), 0},
      {"zolv.collections.ArrayList", "zolv.collections.ArrayList", "lastIndexOf", native(2), 0},
      {"zolv.collections.ArrayList", "zolv.collections.ArrayList", "operatorin", native(1), 0},
      {"zolv.collections.HashSet", "zolv.collections.HashSet", "remove", native(1), 0},
      {"zolv.collections.Array", "zolv.collections.Array", "count", native(1), 0},
      {"zolv.collections.ImmutableList", "zolv.collections.ImmutableList", "indexOf", native(1), 0},
      {"Bag", "zolv.collections.ArrayList", "add", native(2), 1},
      {"zolv.collections.ArrayList", "zolv.collections.ArrayList", "removeAt", native(1), -1},
      {"zolv.collections.ArrayList", "zolv.collections.ArrayList", "add", compiled, -1},
      {"Plain", "Plain", "add", native(2), -1},
      {"zolv.collections.ArrayList", "zolv.collections.ArrayList", "add", native(0), -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(collectionElementParameter(context, token, c.receiver, c.owner, c.method, c.overload), c.element)
        << c.receiver << "." << c.method << " with " << c.overload.parameterTypes.size() << " parameters";
  }
  // On an instance of a generic class with native methods (ArrayList<Int>) the
  // element goes boxed even when the overload found is not marked native (an
  // abstract one of an interface); on the plain class it does not.
  const std::string listOfInt = ClassLoader::instantiateTypeName("ArrayList<Int>", context, token);
  // The "__T_" in the name marks an instance of a generic class. Stopping here keeps the next two
  // checks from running on a plain name, for which -1 would be the right answer.
  ASSERT_NE(listOfInt.find("__T_"), std::string::npos) << listOfInt;
  MethodOverload declared = native(1);
  declared.isNative = false;
  // The instance may stand in either place: here it is the receiver, in the next check the owner,
  // and each is enough to give 0.
  EXPECT_EQ(collectionElementParameter(context, token, listOfInt, "zolv.collections.List", "add", declared), 0);
  EXPECT_EQ(collectionElementParameter(context, token, "zolv.collections.List", listOfInt, "remove", declared), 0);
  EXPECT_EQ(collectionElementParameter(context, token, "zolv.collections.ArrayList", "zolv.collections.List", "add",
                                       declared),
            -1);
  // The same arguments give 0 in the first row of the table, so the missing Context alone turns
  // the answer into -1.
  EXPECT_EQ(collectionElementParameter(nullptr, token, "zolv.collections.ArrayList", "zolv.collections.ArrayList",
                                       "add", native(1)),
            -1);
}

// Restores the process-wide threshold on every way out.
struct ThresholdScope {
  // The initialiser list reads the old level before the body sets the new one; the other way
  // round, the scope would save its own level and restore nothing.
  explicit ThresholdScope(std::int32_t level) : saved(LogCompileOptions::minimumLevel.load()) {
    LogCompileOptions::setMinimumLevel(level);
  }
  ~ThresholdScope() { LogCompileOptions::setMinimumLevel(saved); }
  // The level found on entry, put back by the destructor.
  std::int32_t saved;
};

// A call is suppressed when the threshold is greater than the level of the method. "debug" is kept
// at threshold 1 and suppressed at 2, so its level is 1.
TEST(MemberCallResolution, LoggerCallsBelowTheThreshold) {
  struct Case {
    std::int32_t threshold;
    const char *method;
    bool suppressed;
  };
  // The levels rise from trace (0) to fatal (5), and most are tried on both sides of their limit.
  // "write" and "warn" are not level methods and stay even at 6, the highest threshold used here.
  const std::vector<Case> cases = {
      {unsetLogLevel, "trace", false}, {0, "trace", false},   {1, "trace", true},  {1, "debug", false},
      {2, "debug", true},              {2, "info", false},    {3, "info", true},   {3, "warning", false},
      {5, "error", true},              {5, "fatal", false},   {6, "fatal", true},  {6, "write", false},
      {6, "warn", false},
  };
  for (const Case &c : cases) {
    // Ends with each iteration, so every row starts from the original level and the checks after
    // the loop run under it too.
    ThresholdScope scope(c.threshold);
    EXPECT_EQ(isLogLevelSuppressed(c.method), c.suppressed) << c.method << " under " << c.threshold;
  }
  const auto token = makeToken(nullptr, TokenTypes::IDENTIFIER, "debug", 1, 1);
  // Both parts have to fit: "write" fails on the Logger class, and "debug" fails on another class.
  // The full class name is enough here without a Context.
  EXPECT_TRUE(isLoggerReceiver(nullptr, token, "zolv.logging.Logger", "debug"));
  EXPECT_FALSE(isLoggerReceiver(nullptr, token, "zolv.logging.Logger", "write"));
  EXPECT_FALSE(isLoggerReceiver(nullptr, token, "Calc", "debug"));
  std::vector<bool> flags;
  // With no flag there is no innermost one, and the call has to leave the vector empty rather than
  // touch its last element.
  markInnermostFlagTrue(flags);
  EXPECT_TRUE(flags.empty());
  flags = {false, false};
  // The innermost flag is the last in the vector; the outer one in front of it keeps its value.
  markInnermostFlagTrue(flags);
  EXPECT_EQ(flags, (std::vector<bool>{false, true}));
}

// Equivalence is stricter than assignability: apart from Object, which pairs with every type tried
// here, two different types count as equivalent only if each can be assigned to the other.
TEST(MemberCallResolution, TypesEquivalentForBinding) {
  zolv::testing::TempTree directory;
  const auto context = parsedProgram("class Shape:\n    pass\nclass Square extends Shape:\n    pass\n", directory);
  ASSERT_TRUE(context);
  struct Case {
    const char *a;
    const char *b;
    bool equivalent;
  };
  // Square extends Shape, yet the pair is not equivalent, because a Shape cannot be assigned to a
  // Square. Object is accepted on either side, with its package ("zolv.Object") or with type
  // arguments ("Object<Int>").
  const std::vector<Case> cases = {
      {"Int", "Int", true},
      {"List<Int>", "Object", true},          // Object by its simple name
      {"zolv.Object", "String", true},
      {"Object<Int>", "Shape", true},         // the base before '<'
      {"Int", "Long", false},                 // only one way assignable
      {"Square", "Shape", false},
      {"Shape", "Shape", true},
      {"String", "Int", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(typesEquivalentForBinding(context, c.a, c.b), c.equivalent) << c.a << " / " << c.b;
  }
  // Equal texts are settled without looking up a class, so this works with no Context.
  EXPECT_TRUE(typesEquivalentForBinding(nullptr, "Int", "Int"));
  EXPECT_FALSE(typesEquivalentForBinding(nullptr, "List<Int>", "Object"));  // different texts, no Context
}

// Decides whether the outcome of a call satisfies an assertion. The outcome is the name of the
// raised class, "None" when no error was raised, or "" when nothing is known; the last two match
// in no row.
TEST(MemberCallResolution, ExpectedErrorTypeOfAnAssertion) {
  zolv::testing::TempTree directory;
  // A subclass of a library error, used in both directions: as the raised error it satisfies an
  // expected IndexException, but a raised IndexException does not satisfy an expected NarrowError.
  const auto context = parsedProgram("class NarrowError extends IndexException:\n"
                                     "    NarrowError():\n"
                                     "        super(\"narrow\")\n",
                                     directory);
  ASSERT_TRUE(context);
  const auto token = makeToken(nullptr, TokenTypes::IDENTIFIER, "Assert", 1, 1);
  const std::string narrow = context->qualifyTypeName("NarrowError");
  // An empty name would read as the outcome "nothing known" and turn the subclass row into a
  // different case.
  ASSERT_FALSE(narrow.empty());
  struct Case {
    const char *what;
    std::string outcome;
    bool fails;
    std::string expected;  // resolved
    std::string written;
    bool matches;
  };
  // With no expected type, or with one whose last segment is "Exception", each named error
  // matches; "deep.er.Exception" is accepted for that segment alone. A narrower type has to equal
  // the resolved name, equal the simple name as written, or be a base of the raised class.
  const std::vector<Case> cases = {
      {"assertFails and no error", "None", true, "", "", false},
      {"assertFails and an error", "ValueException", true, "", "", true},
      {"untyped assertThrows and no error", "None", false, "", "", false},
      {"untyped assertThrows and an error", "zolv.IndexException", false, "", "", true},
      {"nothing known", "", false, "zolv.IndexException", "IndexException", false},
      {"Exception and no error", "None", false, "zolv.Exception", "Exception", false},
      {"Exception and an error", "IndexException", false, "zolv.Exception", "Exception", true},
      {"Exception by its last segment", "zolv.KeyException", false, "deep.er.Exception", "deep.er.Exception", true},
      {"the resolved name", "zolv.IndexException", false, "zolv.IndexException", "IndexException", true},
      {"the written simple name of the raised class", "zolv.IndexException", false, "", "IndexException", true},
      {"a subclass of the expected type", narrow, false, "zolv.IndexException", "IndexException", true},
      {"an unrelated error", "zolv.ValueException", false, "zolv.IndexException", "IndexException", false},
      {"the base of the expected type", "zolv.IndexException", false, narrow, "NarrowError", false},
      {"no error for a typed assertThrows", "None", false, "zolv.IndexException", "IndexException", false},
  };
  for (const Case &c : cases) {
    // The two flags tell assertFails from assertThrows. The row stores only the first, and the
    // second is its negation, so exactly one of them is set in each call.
    EXPECT_EQ(matchesExpectedErrorType(context, token, c.outcome, c.fails, !c.fails, c.expected, c.written), c.matches)
        << c.what;
  }
  // Without a Context only the textual rules answer.
  EXPECT_FALSE(matchesExpectedErrorType(nullptr, token, narrow, false, true, "zolv.IndexException", "IndexException"));
  // The rule of the last segment "Exception" works on the text, so it still holds here, while the
  // next check shows that an unknown outcome fails even under this rule.
  EXPECT_TRUE(matchesExpectedErrorType(nullptr, token, "zolv.KeyException", false, true, "deep.er.Exception",
                                       "deep.er.Exception"));
  EXPECT_FALSE(matchesExpectedErrorType(nullptr, token, "", false, true, "deep.er.Exception", "deep.er.Exception"));
}

// Splits a dotted name into a class and the members after it, and returns the class name with the
// number of segments it used. For zolv.math.Math.PI that is "zolv.math.Math" and 3, which leaves
// "PI" as the member.
TEST(MemberCallResolution, LongestClassPrefixOfADottedName) {
  zolv::testing::TempTree directory;
  const auto context = parsedProgram("class Plain:\n    pass\n", directory);
  ASSERT_TRUE(context);
  const auto token = makeToken(nullptr, TokenTypes::IDENTIFIER, "x", 1, 1);
  struct Case {
    std::vector<std::string> segments;
    bool found;
    std::string className;
    std::size_t count;
  };
  // At least one segment has to remain for a member, so the whole name is not tried as a class:
  // zolv.math.Math is found inside the first row but not when it stands alone.
  const std::vector<Case> cases = {
      {{"zolv", "math", "Math", "PI"}, true, "zolv.math.Math", 3},
      {{"zolv", "Int", "MAX_VALUE"}, true, "zolv.Int", 2},
      {{"zolv", "math", "Math"}, false, "", 0},  // "zolv.math" names no class
      {{"zolv", "Int"}, false, "", 0},                        // two segments: not tried
      {{"nowhere", "Thing", "value"}, false, "", 0},
  };
  for (const Case &c : cases) {
    // Both outputs start empty for each row, and the rows without a match expect them to be empty
    // afterwards as well.
    std::string className;
    std::size_t count = 0;
    EXPECT_EQ(findLongestClassPrefix(context, c.segments, token, className, count), c.found) << c.segments.front();
    EXPECT_EQ(className, c.className) << c.segments.front();
    EXPECT_EQ(count, c.count) << c.segments.front();
  }
  std::string className;
  std::size_t count = 0;
  // The second row finds this very name with a Context; without one there is nowhere to look up a
  // class.
  EXPECT_FALSE(findLongestClassPrefix(nullptr, {"zolv", "Int", "MAX_VALUE"}, token, className, count));
}

TEST(MemberCallResolution, TypeNameHelpersOfCallLowering) {
  zolv::testing::TempTree directory;
  // Key belongs to no package. Box has only a field while Reader has a native method, which
  // separates the two generic instances further down. In Util, "first" exists only as a generic
  // method, but "both" has a generic and an ordinary form.
  const auto context = parsedProgram("import zolv.collections\n"
                                     "class Key:\n"
                                     "    pass\n"
                                     "class Box<T>:\n"
                                     "    item as T\n"
                                     "class Reader<T>:\n"
                                     "    native read() as T\n"
                                     "class Util:\n"
                                     "    static first<T>(xs as ArrayList<T>) as T:\n"
                                     "        return xs[0]\n"
                                     "    static both<T>(x as T) as T:\n"
                                     "        return x\n"
                                     "    static both(x as Int) as Int:\n"
                                     "        return x\n",
                                     directory);
  ASSERT_TRUE(context);
  const auto token = makeToken(nullptr, TokenTypes::IDENTIFIER, "x", 1, 1);
  // The class is loaded and its package checked up front, because the expected texts in the next
  // table depend on ArrayList being known as part of zolv.collections.
  ASSERT_TRUE(ClassLoader::ensureClassLoaded("zolv.collections.ArrayList", context, token));
  ASSERT_EQ(context->packageOfType("ArrayList"), "zolv.collections");

  // Every simple component by its package; built-ins, dotted names and names
  // of no package stay; the text after the last '>' is kept.
  struct Qualified {
    const char *name;
    const char *expected;
  };
  // Nested arguments, array suffixes and function types are taken apart and put together again, so
  // spacing is normalised: "ArrayList< Int ,  >" loses its extra blanks and the empty argument
  // after the comma.
  const std::vector<Qualified> qualified = {
      {"", ""},
      {"Int", "Int"},
      {"Key", "Key"},
      {"ArrayList", "zolv.collections.ArrayList"},
      {"ArrayList<ArrayList<Int>, Key>[]", "zolv.collections.ArrayList<zolv.collections.ArrayList<Int>, Key>[]"},
      {"ArrayList< Int ,  >", "zolv.collections.ArrayList<Int>"},
      {"(Int, ArrayList<Key>) -> ArrayList<Int>",
       "(Int, zolv.collections.ArrayList<Key>) -> zolv.collections.ArrayList<Int>"},
      {"my.ArrayList", "my.ArrayList"},
      {"ArrayList<Int", "zolv.collections.ArrayList<Int"},  // no '>' after the '<': a plain name
  };
  for (const Qualified &c : qualified) EXPECT_EQ(qualifyTypeNameComponents(context, c.name), c.expected) << c.name;
  // Without a Context no package can be found, and the name comes back as given.
  EXPECT_EQ(qualifyTypeNameComponents(nullptr, "ArrayList<Key>"), "ArrayList<Key>");

  // A generic static method call: the method is generic, and type arguments
  // are written or no ordinary method shares its name.
  struct Generic {
    const char *method;
    std::vector<std::string> typeArguments;
    const char *type;
    bool generic;
  };
  const std::string util = context->qualifyTypeName("Util");
  // "both" without type arguments is not taken as generic, since both(x as Int) has the same name;
  // writing {"Int"} selects the generic form. "first" has no ordinary rival and needs no type
  // arguments. Type arguments do not help a method that does not exist.
  const std::vector<Generic> generic = {
      {"first", {}, "Util", true},     {"first", {"Int"}, "Util", true}, {"both", {}, "Util", false},
      {"both", {"Int"}, "Util", true}, {"first", {}, "", false},        {"missing", {"Int"}, "Util", false},
  };
  for (const Generic &c : generic) {
    // The type column only says whether a type is given: a non-empty entry stands for the
    // qualified name of Util, an empty one is passed on as an empty string.
    const std::string type = *c.type ? util : std::string();
    EXPECT_EQ(usesStaticGenericMethod(context, c.method, c.typeArguments, type), c.generic)
        << c.method << " with " << c.typeArguments.size() << " type arguments";
  }

  // Native methods of a generic instance's class.
  const std::string listInstance = ClassLoader::instantiateTypeName("Reader<Int>", context, token);
  const std::string boxInstance = ClassLoader::instantiateTypeName("Box<Int>", context, token);
  // Without the marker in the name the check for native methods would answer false for an
  // unrelated reason.
  ASSERT_NE(listInstance.find("__T_"), std::string::npos) << listInstance;
  const std::string listBase = context->qualifyTypeName("Reader");
  ASSERT_NE(boxInstance.find("__T_"), std::string::npos) << boxInstance;
  EXPECT_TRUE(genericInstanceHasNativeMethods(context, token, listInstance));
  EXPECT_FALSE(genericInstanceHasNativeMethods(context, token, boxInstance));
  EXPECT_FALSE(genericInstanceHasNativeMethods(context, token, listBase));  // no "__T_"
  EXPECT_FALSE(genericInstanceHasNativeMethods(nullptr, token, listInstance));

  // An expression read as a type name: identifiers and dotted paths.
  const auto identifier = [&](const std::string &text) -> std::shared_ptr<ExpressionNode> {
    return makeValueNode(context, makeToken(nullptr, TokenTypes::IDENTIFIER, text, 1, 1));
  };
  // Builds one "." node with exactly two children. Longer paths nest to the left, so
  // zolv.collections.ArrayList becomes ((zolv . collections) . ArrayList).
  const auto dotted = [&](std::shared_ptr<ExpressionNode> left, std::shared_ptr<ExpressionNode> right) {
    auto node = std::make_shared<OperatorExpressionNode>(context, makeToken(nullptr, TokenTypes::OPERATOR, ".", 1, 1));
    node->children = {std::move(left), std::move(right)};
    // Converted to the base pointer so that the result can be passed back in as the left operand
    // of another dotted call.
    return std::shared_ptr<ExpressionNode>(node);
  };
  EXPECT_EQ(qualifyTypeNameFromNodeContext(context, token, identifier("Key")), context->qualifyTypeName("Key"));
  // A path already written with its package resolves to itself, here with a null token.
  EXPECT_EQ(qualifyTypeNameFromNodeContext(
                context, nullptr, dotted(dotted(identifier("zolv"), identifier("collections")), identifier("ArrayList"))),
            "zolv.collections.ArrayList");
  // An identifier that names no class gives "", and so does a literal in the check after it.
  EXPECT_EQ(qualifyTypeNameFromNodeContext(context, token, identifier("counter")), "");
  EXPECT_EQ(qualifyTypeNameFromNodeContext(
                context, token, makeValueNode(context, makeToken(nullptr, TokenTypes::INT_VALUE, "5", 1, 1))),
            "");
  // Key is a class, but the path as a whole names no type; the result is empty rather than the
  // part that did resolve.
  EXPECT_EQ(qualifyTypeNameFromNodeContext(context, token, dotted(identifier("Key"), identifier("missing"))), "");
}

} // namespace member_call_resolution_test
