// The services typing builds on: type-name canonicalisation, explicit type
// arguments, member types seen from receivers, declared-type checks and the
// refinement test; call-argument records; and iteration element types.
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/LoopElementTypes.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/semantic/typing/IdentifierTyping.h"
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"
#include "compiler/syntax/ParserSupport.h"
#include "tests/support/CpuGrowth.h"
#include "tests/unit/compiler/semantic/TypingTestSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

// Builds on typingDoubles() and returns the tables by value, so a test can change its own copy
// before installing it, as the variadic refinement test does with app.Pair.
testing::ParserDoubles instanceDoubles() {
  testing::ParserDoubles doubles = typingDoubles();
  // Fills five tables for one generic instance, which have to agree: written text to instance
  // name, instance to base, instance to arguments, instance to canonical name, and the set of
  // loadable classes. For Box<Int> the text leads to app.Box__T_Int, and that name leads back to
  // app.Box and {"Int"}. The key is the text as spelled in the call, including the blank after a
  // comma.
  const auto registerInstance = [&](const std::string &text, const std::string &instance, const std::string &base,
                                    std::vector<std::string> arguments) {
    doubles.instances[text] = instance;
    doubles.instanceBases[instance] = base;
    doubles.instanceArguments[instance] = std::move(arguments);
    // The table sends app.Box__T_Int to app.Box, yet canonicalTypeName is expected to leave
    // app.Box__T_Int as it is. The base entry must not strip an instance name that is already
    // resolved.
    doubles.canonicalNames[instance] = base;
    doubles.loadableClasses.insert(instance);
  };
  registerInstance("zolv.collections.ArrayList<Int>", "zolv.collections.ArrayList__T_Int",
                   "zolv.collections.ArrayList", {"Int"});
  registerInstance("Box<Object>", "app.Box__T_Object", "app.Box", {"Object"});
  registerInstance("Box<Int>", "app.Box__T_Int", "app.Box", {"Int"});
  registerInstance("Pair<Object, Object>", "app.Pair__T_Object_Object", "app.Pair", {"Object", "Object"});
  registerInstance("Pair<String, Object>", "app.Pair__T_String_Object", "app.Pair", {"String", "Object"});
  // Pair<Int> has one argument where the other Pair instances have two. The refinement test
  // depends on this difference in count.
  registerInstance("Pair<Int>", "app.Pair__T_Int", "app.Pair", {"Int"});
  // The short name Box resolves without arguments too. That is what lets Box<T>, which has no
  // registered instance, come out as app.Box when T is not a type parameter.
  doubles.canonicalNames["Box"] = "app.Box";
  // Pairs the parameter list {T} with the argument list {Int}. No other instance here gets a
  // signature, and app.Box__T_Int is the receiver in the member-type checks that expect T to be
  // replaced.
  doubles.genericSignatures["app.Box__T_Int"] = {{"T"}, {"Int"}};
  doubles.loadableClasses.insert("app.Box");
  return doubles;
}

TEST(TypingServicesTest, CanonicalNamesNeverCarryArguments) {
  useTypingDoubles(instanceDoubles());
  auto context = std::make_shared<Context>(nullptr);
  // T is added to the child context and not to its parent, so the same text can be asked about
  // with T as a type parameter and with T as an unknown name.
  auto scope = std::make_shared<Context>(context);
  scope->addGenericTypeParameter("T");
  // A registered instance yields its instance name, while ArrayList<String>, which has none, falls
  // back to the bare class. The zolv. prefix is dropped for Int, Object and Type but stays on
  // Thread. Box<T> keeps the short name Box where T is a type parameter, and becomes app.Box where
  // it is not.
  const struct {
    const char *type;
    std::shared_ptr<Context> context;
    const char *expected;
  } cases[] = {
      {"zolv.collections.ArrayList<Int>", context, "zolv.collections.ArrayList__T_Int"},
      {"zolv.collections.ArrayList<String>", context, "zolv.collections.ArrayList"},
      {"zolv.Int", context, "Int"},
      {"zolv.Object", context, "Object"},
      {"zolv.Type", context, "Type"},
      {"zolv.Thread", context, "zolv.Thread"},
      {"app.Box__T_Int", context, "app.Box__T_Int"},
      {"Box<T>", scope, "Box"},
      {"Box<T>", context, "app.Box"},
  };
  for (const auto &c : cases) EXPECT_EQ(canonicalTypeName(c.type, c.context, nullptr), c.expected) << c.type;
  // T sits two levels deep, inside List inside Map, so looking at the outermost arguments alone
  // would miss it. Without a context there are no parameters to match, and the answer is false.
  EXPECT_TRUE(mentionsGenericParameter("Map<String, List<T>>", scope));
  EXPECT_FALSE(mentionsGenericParameter("Map<String, List<T>>", context));
  EXPECT_FALSE(mentionsGenericParameter("T", nullptr));
}

TEST(TypingServicesTest, BuiltinNameTests) {
  // This test looks past a zolv. prefix and past type arguments. Object is not a built-in by this
  // definition, although canonicalTypeName shortens zolv.Object just as it does zolv.Int.
  EXPECT_TRUE(isBuiltinTypeName("zolv.String"));
  EXPECT_TRUE(isBuiltinTypeName("Int<X>"));
  EXPECT_FALSE(isBuiltinTypeName("Object"));
  // The exact test takes the bare spelling alone, so zolv.Int fails. String fails as well: it is a
  // built-in name but no primitive.
  EXPECT_TRUE(isPrimitiveTypeExact("Int"));
  EXPECT_FALSE(isPrimitiveTypeExact("zolv.Int"));
  EXPECT_FALSE(isPrimitiveTypeExact("String"));
}

TEST(TypingServicesTest, ExplicitTypeArgumentsOfCallees) {
  // Only a list that closes the text is split off, so Map<K, V>.of<Int> keeps <K, V> in its base
  // and first<Int>() is refused. Commas inside List<String> do not separate arguments, and the >
  // of an arrow closes no bracket. An empty base, an empty list and the __zolv_cast__ prefix are
  // refused too. With requireDot the base must contain a dot, which turns the accepted first<Int>
  // into a refusal.
  const struct {
    const char *callee;
    bool requireDot;
    bool splits;
    const char *base;
    std::vector<std::string> arguments;
  } cases[] = {
      {"first<Int>", false, true, "first", {"Int"}},
      {"util.first<Int, List<String>>", true, true, "util.first", {"Int", "List<String>"}},
      {"first<Int>", true, false, "", {}},
      {"apply<(Int) -> String>", false, true, "apply", {"(Int) -> String"}},
      {"first<Int>()", false, false, "", {}},
      {"__zolv_cast__List<Int>", false, false, "", {}},
      {"<Int>", false, false, "", {}},
      {"f<>", false, false, "", {}},
      {"Map<K, V>.of<Int>", true, true, "Map<K, V>.of", {"Int"}},
  };
  for (const auto &c : cases) {
    std::string base;
    std::vector<std::string> arguments;
    EXPECT_EQ(splitExplicitTypeArguments(c.callee, base, arguments, c.requireDot), c.splits) << c.callee;
    // After a refusal nothing is checked about the two output variables, so callers should not
    // read a meaning into them.
    if (!c.splits) continue;
    EXPECT_EQ(base, c.base) << c.callee;
    EXPECT_EQ(arguments, c.arguments) << c.callee;
  }
  // The second argument counts segments from the front: 2 of a, b, c gives a.b.
  EXPECT_EQ(joinNameSegments({"a", "b", "c"}, 2), "a.b");
}

TEST(TypingServicesTest, MemberTypesSeenFromReceivers) {
  useTypingDoubles(instanceDoubles());
  auto context = std::make_shared<Context>(nullptr);
  // The receiver's own class, seen from one of its instances, is the receiver.
  EXPECT_EQ(memberTypeInReceiver("app.Box__T_Int", context, nullptr, "Box"), "app.Box__T_Int");
  // Otherwise the receiver's arguments replace the class's parameters.
  EXPECT_EQ(memberTypeInReceiver("app.Box__T_Int", context, nullptr, "zolv.collections.List<T>"),
            "zolv.collections.List<Int>");
  // Both sides of a function type are rewritten, the parameter list and the result.
  EXPECT_EQ(memberTypeInReceiver("app.Box__T_Int", context, nullptr, "(T) -> T"), "(Int) -> Int");
  // A parameter with an array suffix stays; an array of a generic form keeps its suffix.
  EXPECT_EQ(memberTypeInReceiver("app.Box__T_Int", context, nullptr, "T[]"), "T[]");
  EXPECT_EQ(memberTypeInReceiver("app.Box__T_Int", context, nullptr, "zolv.collections.List<T>[]"),
            "zolv.collections.List<Int>[]");
  // String has no registered type arguments, so there is nothing to put in place of T and the
  // member type comes back unchanged.
  EXPECT_EQ(memberTypeInReceiver("String", context, nullptr, "T"), "T");
  // The receiver does have arguments here, but without a context the member type is returned as it
  // was given.
  EXPECT_EQ(memberTypeInReceiver("app.Box__T_Int", nullptr, nullptr, "T"), "T");
}

TEST(TypingServicesTest, DeclaredTypesMustNameKnownTypes) {
  useTypingDoubles(instanceDoubles());
  auto context = std::make_shared<Context>(nullptr);
  // Local is declared in the outer context and is not among the loadable classes. The check
  // through the inner scope therefore passes only if it also looks at classes declared further
  // out.
  context->declareClass("Local", "Object", false, false, false);
  auto scope = std::make_shared<Context>(context);
  scope->addGenericTypeParameter("T");
  // The two numbers are passed as 3, 2 and show up as x@2:3 in the error position below, so the
  // last argument is the one printed first.
  const TokenPtr token = makeToken(nullptr, TokenTypes::IDENTIFIER, "x", 3, 2);
  // An empty type means none was declared; it passes through as empty and raises no error.
  EXPECT_EQ(checkedDeclaredType(scope, token, ""), "");
  // The check hands back the canonical name, not just approval, so a caller should go on with the
  // result rather than with the text it passed in.
  EXPECT_EQ(checkedDeclaredType(scope, token, "zolv.collections.ArrayList<Int>"), "zolv.collections.ArrayList__T_Int");
  EXPECT_EQ(checkedDeclaredType(scope, token, "T"), "T");
  EXPECT_EQ(checkedDeclaredType(scope, token, "Local"), "Local");
  EXPECT_EQ(checkedDeclaredType(scope, token, "app.Box"), "app.Box");
  EXPECT_EQ(checkedDeclaredType(scope, token, "String"), "String");
  const std::optional<ParseError> error = errorOf([&] { checkedDeclaredType(scope, token, "Missing"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "Unknown type Missing");
  EXPECT_EQ(error->kind, CompilerException::TypeErrorKind);
  EXPECT_EQ(error->where(), "x@2:3");
}

TEST(TypingServicesTest, GenericInstancesRefineTheirDeclaration) {
  testing::ParserDoubles doubles = instanceDoubles();
  // Pair becomes variadic for the first expectation only. The same two types, Pair<String, Object>
  // and Pair<Int>, are refused in the table below, so the variadic mark alone decides that case.
  doubles.variadicGenericClasses.insert("app.Pair");
  useTypingDoubles(doubles);
  auto context = std::make_shared<Context>(nullptr);
  EXPECT_TRUE(genericInstanceRefines("Pair<String, Object>", "Pair<Int>", context, nullptr));
  // Installs fresh doubles without the variadic mark; the table below would otherwise give a
  // different answer for Pair<String, Object>.
  useTypingDoubles(instanceDoubles());
  // The accepted rows declare Object in each position, and Pair<Object, Object> accepts Pair<Int>
  // although the argument counts differ. A String position breaks this. Equal instances are no
  // refinement, nor is a bare Box without arguments, a value of another base class, or an empty
  // declared type.
  const struct {
    const char *declared;
    const char *value;
    bool refines;
  } cases[] = {
      {"Box<Object>", "Box<Int>", true},
      {"Box<Int>", "Box<Int>", false},
      {"Box", "Box<Int>", false},
      {"Pair<Object, Object>", "Pair<Int>", true},
      {"Pair<String, Object>", "Pair<Int>", false},
      {"Box<Object>", "Pair<Int>", false},
      {"", "Box<Int>", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(genericInstanceRefines(c.declared, c.value, context, nullptr), c.refines) << c.declared << " / " << c.value;
  }
}

TEST(TypingServicesTest, CallArgumentsInSourceOrder) {
  useTypingDoubles();
  // Each call is a statement of its own in probe, so the three lines give probes 0, 1 and 2. The
  // size check comes first because the indexing below relies on it.
  ParsedProgram program = parseProgram("def probe(o as Object):\n"
                                       "    f(1, b = \"x\", a = 2.5)\n"
                                       "    f(o.x = 1)\n"
                                       "    f(null, [])\n");
  ASSERT_EQ(program.probes.size(), 3u);
  // Records follow the order in the source, so b stays ahead of a. A positional argument has the
  // empty name.
  std::vector<CallArgument> records = normalizeNamedArguments(program.probes[0]->children);
  EXPECT_EQ(argumentNamesOf(records), (std::vector<std::string>{"", "b", "a"}));
  ASSERT_EQ(records.size(), 3u);
  // The value of b = "x" is the string alone. Were the assignment node still the value, its text
  // would be "=", as in the member-access case below.
  EXPECT_EQ(callArgumentTypeName(records[1].value), "String");
  EXPECT_EQ(records[2].nameToken->text, "a");
  // A name written as a member access is no parameter name: the whole
  // assignment is one positional argument.
  records = normalizeNamedArguments(program.probes[1]->children);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, "");
  EXPECT_EQ(records[0].value->text, "=");
  records = normalizeNamedArguments(program.probes[2]->children);
  ASSERT_EQ(records.size(), 2u);
  // The literal null has a type name of its own, "null", while a missing node gives the empty
  // string. The empty list has no element to look at and is typed with Object elements.
  EXPECT_EQ(callArgumentTypeName(records[0].value), "null");
  EXPECT_EQ(callArgumentTypeName(records[1].value), "zolv.collections.ArrayList<Object>");
  EXPECT_EQ(callArgumentTypeName(nullptr), "");

  // A "," chain yields its leaves left to right.
  auto context = std::make_shared<Context>(nullptr);
  const auto value = [&](const char *text) {
    return makeValueNode(context, makeToken(nullptr, TokenTypes::IDENTIFIER, text, 1, 1));
  };
  // Builds one binary comma node. The left child is added first, and the order of children is what
  // the flattening is expected to follow.
  const auto comma = [&](std::shared_ptr<ExpressionNode> left, std::shared_ptr<ExpressionNode> right) {
    auto node = std::make_shared<OperatorExpressionNode>(context, makeToken(nullptr, TokenTypes::OPERATOR, ",", 1, 1));
    node->addChild(std::move(left));
    node->addChild(std::move(right));
    return node;
  };
  // One input node, ((a, b), c), has to become three records. Splitting only the top comma would
  // give two, the first still holding a comma node.
  records = normalizeNamedArguments({comma(comma(value("a"), value("b")), value("c"))});
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].value->text + records[1].value->text + records[2].value->text, "abc");
}

TEST(TypingServicesTest, IterationElementTypes) {
  useTypingDoubles();
  auto context = std::make_shared<Context>(nullptr);
  // Points gets its element type through an interface: it implements IList<Point>, and Point is
  // read from the type argument. No class named Point is declared here.
  context->declareInterface("zolv.collections.IList");
  context->declareClass("Points", "Object", false, false, false);
  context->declareImplementedInterfaces("Points", "zolv.collections.IList<Point>");
  const TokenPtr token = makeToken(nullptr, TokenTypes::IDENTIFIER, "for", 1, 1);
  // Iterating a Map gives its keys, so Map<String, Int> yields String. A Tuple yields its common
  // type when the entries agree, and Object when they differ. A type that cannot be iterated gives
  // the empty string and does not throw.
  const struct {
    const char *iterable;
    const char *element;
  } elements[] = {
      {"zolv.String", "Char"},
      {"String", "Char"},
      {"zolv.collections.List<Int>", "Int"},
      {"zolv.collections.Map<String, Int>", "String"},
      {"zolv.collections.Tuple<Int, Int>", "Int"},
      {"zolv.collections.Tuple<Int, String>", "Object"},
      {"Points", "Point"},
      {"Object", ""},
      {"", ""},
  };
  for (const auto &c : elements) EXPECT_EQ(iterationElementType(context, token, c.iterable), c.element) << c.iterable;

  using Types = std::vector<std::string>;
  // Two variables over a Map receive key and value, whereas plain iteration over the same Map
  // gives the key type alone.
  EXPECT_EQ(destructuringElementTypes(context, token, "zolv.collections.Map<String, Int>", 2), (Types{"String", "Int"}));
  EXPECT_EQ(destructuringElementTypes(context, token, "zolv.collections.List<zolv.collections.Tuple<Int, String>>", 2),
            (Types{"Int", "String"}));
  // Object has no known element type, but a single variable is still accepted and typed as Object.
  EXPECT_EQ(destructuringElementTypes(context, token, "Object", 1), Types{"Object"});
  // The first two rows ask for one variable too many: 3 against a Map's fixed two, and 3 against
  // the two entries of the Tuple, whose message names both counts. In the last row the count is
  // not the trouble; String elements cannot be taken apart.
  const struct {
    const char *iterable;
    std::size_t variables;
    const char *message;
  } failures[] = {
      {"zolv.collections.Map<String, Int>", 3, "Map destructuring requires exactly two loop variables"},
      {"zolv.collections.List<zolv.collections.Tuple<Int, String>>", 3,
       "Tuple destructuring requires 2 loop variable(s), not 3"},
      {"zolv.collections.List<String>", 2, "Destructuring requires a Map source or an iterable of Tuple values"},
  };
  for (const auto &c : failures) {
    const std::optional<ParseError> error =
        errorOf([&] { destructuringElementTypes(context, token, c.iterable, c.variables); });
    ASSERT_TRUE(error.has_value()) << c.iterable;
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(error->kind, CompilerException::TypeErrorKind);
  }
}

TEST(TypingServicesTest, MemberChainsStartAtTheLongestClassPrefix) {
  testing::ParserDoubles doubles = typingDoubles();
  doubles.loadableClasses.insert({"app.Config", "app.sub.Widget", "app.Outer", "app.Outer.Inner", "Type"});
  useTypingDoubles(doubles);
  auto context = std::make_shared<Context>(nullptr);
  // The first flag is true for fields reached through a class name. It is false for length of
  // String and name of Type, which are read from a value further along the chain.
  context->declareField("app.Config", "name", "String", true, false, 0, false);
  context->declareField("app.sub.Widget", "size", "Int", true, false, 0, false);
  context->declareField("app.Outer", "count", "Long", true, false, 0, false);
  // Outer has a field called Inner beside the nested class app.Outer.Inner. The field is a Double
  // and the nested class holds ratio, so the resulting type shows which of the two was taken.
  context->declareField("app.Outer", "Inner", "Double", true, false, 0, false);
  context->declareField("app.Outer.Inner", "ratio", "Float", true, false, 0, false);
  context->declareField("String", "length", "Int", false, false, 0, false);
  // This static String called type competes with the type object of Widget. String declares no
  // name here, so app.sub.Widget.type.name can become String only by way of Type.name.
  context->declareField("app.sub.Widget", "type", "String", true, false, 0, false);
  context->declareField("Type", "name", "String", false, false, 0, false);
  // After the class prefix, each segment is looked up on the type found so far:
  // app.Config.name.length goes from app.Config to String, then to Int. A step that fails empties
  // the whole result. Names are case-sensitive, so app.config.name finds no class.
  const struct {
    const char *chain;
    const char *type;
  } cases[] = {
      {"app.Config.name", "String"},
      {"app.Config.name.length", "Int"},
      {"app.sub.Widget.size", "Int"},
      {"app.Outer.count", "Long"},
      {"app.Outer.Inner.ratio", "Float"},  // the nested class, not Outer's field
      {"app.Outer.Inner", "Double"},      // never the whole chain: Outer's field
      {"app.Outer.Missing.ratio", ""},
      {"app.Config.absent", ""},
      {"app.config.name", ""},
      {"app.Unknown.Config.name", ""},
      {"app.sub", ""},
      // Name.type is the class's type object, read further like any value.
      {"app.Config.type", "Type"},
      {"app.Config.type.name", "String"},
      {"app.Outer.Inner.type.name", "String"},
      {"app.sub.Widget.type.name", "String"},  // beside a static member called type
      {"app.Config.name.type", ""},            // a value's member, not a type object
      {"app.Config.type.absent", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(memberAccessType(context, nullptr, splitDottedName(c.chain)), c.type) << c.chain;
}

// A chain that names no class asks the class loader about a bounded number
// of its prefixes, whatever its length: chains of 20,000 segments, class-like
// from the first, from the second, or package-like throughout, stay within a
// few times their own length in the names asked about, and their typing time
// grows no faster than their length (5,000 against 20,000 segments).
TEST(TypingServicesTest, LongMemberChainsAreTypedInLinearWork) {
  // The first segment gets the number 0 and the following ones count upwards, as in
  // app0.Seg1.Seg2. No segment repeats, so answers remembered for one cannot serve another.
  const struct {
    const char *first;
    const char *rest;
  } chains[] = {{"Seg", "Seg"}, {"app", "Seg"}, {"seg", "seg"}};
  for (const auto &chain : chains) {
    const auto segmentsOf = [&](int count) {
      std::vector<std::string> segments{std::string(chain.first) + "0"};
      for (int i = 1; i < count; ++i) segments.push_back(chain.rest + std::to_string(i));
      return segments;
    };
    const std::vector<std::string> bySize[] = {segmentsOf(5000), segmentsOf(20000)};
    // Length of the chain as dotted text: 19,999 dots plus the characters of the segments. All
    // three shapes come to 168,889.
    std::size_t length = bySize[1].size() - 1;
    for (const std::string &segment : bySize[1]) length += segment.size();
    useTypingDoubles();
    auto context = std::make_shared<Context>(nullptr);
    // Cleared after the doubles are installed and right before the call, so the log holds only
    // what this one lookup asks.
    testing::parserDoubleEventLog().clear();
    EXPECT_EQ(memberAccessType(context, nullptr, bySize[1]), "");
    std::size_t asked = 0;
    // Characters are summed, not questions. Asking once about each prefix would be only 20,000
    // questions but well over a billion characters, far beyond the limit of 675,556.
    for (const std::string &event : testing::parserDoubleEventLog()) asked += event.size();
    EXPECT_LT(asked, 4 * length) << chain.first << "." << chain.rest;
    // The index works for the scales 1 and 4 alone: 1 / 4 is 0 and picks 5,000 segments, 4 / 4 is
    // 1 and picks 20,000. Another scale needs another way of choosing the chain.
    const auto typeChain = [&](int scale) {
      // A new context for each run keeps anything stored in it by one run from shortening the
      // next.
      auto fresh = std::make_shared<Context>(nullptr);
      EXPECT_EQ(memberAccessType(fresh, nullptr, bySize[scale / 4]), "");
    };
    EXPECT_LT(zolv::testing::cpuGrowthFromOneToFour(typeChain), zolv::testing::linearGrowthBound)
        << chain.first << "." << chain.rest;
  }
}
}  // namespace
}  // namespace zolv::compiler::test
