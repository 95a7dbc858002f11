// Generic method calls specialised through the real parser and typing: the
// chosen declaration's types, symbols (hashes computed with python3's
// FNV-1a), the messages of the failing calls, the definition by the
// declaring unit, the thread's cache, and the bundle a foreign unit needs.
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/semantic/generics/GenericMethodResolution.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/sources/ClassLoader.h"
#include "tests/unit/compiler/semantic/generics/BundleTestSupport.h"
#include "tests/unit/compiler/semantic/generics/GenericsTestSupport.h"

namespace zolv::compiler::test {
namespace {

constexpr const char *methodUnit = "/zvtest/app/shapes.zv";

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

    static native same<T>(a as T) as T

def probe(box as Box):
    Box.pick(1, 2)
    box.ident("s")
    box.guess(1)
    box.ident(1, 2)
    box.over(1, 2)
    Box.same(1)
)";

struct MethodCase {
  const char *owner;
  const char *name;
  bool isStatic;
  int probe;
  // "return type|parameter types joined by ','|symbol" ("*": not checked), or "!" + message.
  const char *expected;
};

std::string describeMethodSpec(const GenericFunctionSpec &spec) {
  std::string parameters;
  for (std::size_t i = 0; i < spec.parameterTypes.size(); ++i) parameters += (i ? "," : "") + spec.parameterTypes[i];
  return spec.returnType + "|" + parameters + "|" + spec.symbolName;
}

class GenericMethodTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ParserDoubles doubles = typingDoubles();
    doubles.loadableClasses.insert("Box");
    testing::setParserDoubles(doubles);
    resetGenericMethodCaches();
    program = parseUnit(methodUnit, methodsSource);
  }
  GenericFunctionSpec specialise(const MethodCase &c) {
    const auto &call = program.probes.at(static_cast<std::size_t>(c.probe));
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
    const std::string failure = failureOf([&] { spec = specialise(c); });
    const std::string expected = c.expected;
    const std::string label = std::string(c.owner) + "." + c.name + " probe " + std::to_string(c.probe);
    if (expected.starts_with("!")) {
      EXPECT_EQ(failure, expected) << label;
      continue;
    }
    ASSERT_EQ(failure, "") << label;
    const std::string got = describeMethodSpec(spec);
    if (expected.ends_with("|*")) {
      EXPECT_EQ(got.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << label;
    } else {
      EXPECT_EQ(got, expected) << label;
    }
    EXPECT_EQ(spec.isStatic, c.isStatic) << label;
  }
}

TEST_F(GenericMethodTest, TheDeclaringUnitDefinesTheSpecialisationOnceAndTypingAgrees) {
  const MethodCase pick{"Box", "pick", true, 0, ""};
  const GenericFunctionSpec first = specialise(pick);
  const Context *root = program.context().get();
  EXPECT_TRUE(Context::hasGenericMethodTemplate(root, methodUnit, first.symbolName));
  const auto &templates = Context::genericMethodTemplatesOfFile(root, methodUnit);
  ASSERT_EQ(templates.size(), 1u);
  const auto &definition = templates.begin()->second;
  ASSERT_TRUE(definition.method);
  EXPECT_EQ(definition.method->returnType, "Int");
  EXPECT_TRUE(definition.method->genericParameters.empty());
  // The second request is answered from the thread's cache: same symbol, no new template.
  EXPECT_EQ(genericThreadState().resolvedGenericMethodSpecializations.size(), 1u);
  EXPECT_EQ(specialise(pick).symbolName, first.symbolName);
  EXPECT_EQ(typeOrError(program.probes[0]), "Int");
  EXPECT_EQ(Context::genericMethodTemplatesOfFile(root, methodUnit).size(), 1u);
}

TEST_F(GenericMethodTest, AnotherUnitNeedsABundle) {
  const BundleCacheHome home;
  const std::string other = "/zvtest/app/other.zv";
  const std::string text = "def probe(box as Box):\n    box.ident(\"s\")\n";
  const UnitBelow unit = parseUnitBelow(other, text, program.context());
  ASSERT_EQ(unit.probes.size(), 1u);
  const auto &call = unit.probes.front();
  GenericFunctionSpec spec;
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

// Natives have no body to bundle: every calling unit registers a body-less
// copy under a symbol of its own ("__U_" + the hash of the unit).
TEST_F(GenericMethodTest, NativeGenericMethodsAreDefinedByEveryCallingUnit) {
  const MethodCase same{"Box", "same", true, 5, ""};
  const GenericFunctionSpec spec = specialise(same);
  EXPECT_EQ(describeMethodSpec(spec),
            "Int|Int|__zolv_m_app_Box_same__T_98c7c88a3fe1d2ce__U_67a9e8f51479a1c3");
  EXPECT_TRUE(spec.isNative);
  const auto &templates = Context::genericMethodTemplatesOfFile(program.context().get(), methodUnit);
  const auto copy = templates.find(spec.symbolName);
  ASSERT_NE(copy, templates.end());
  ASSERT_TRUE(copy->second.method);
  EXPECT_TRUE(copy->second.method->children.empty());
  EXPECT_FALSE(copy->second.method->isGeneric);
  EXPECT_EQ(copy->second.method->returnType, "Int");
  // Another unit needs no bundle: it defines its own copy.
  const std::string other = "/zvtest/app/other.zv";
  const std::string text = "def probe():\n    Box.same(\"s\")\n";
  const UnitBelow unit = parseUnitBelow(other, text, program.context());
  ASSERT_EQ(unit.probes.size(), 1u);
  const auto &call = unit.probes.front();
  GenericFunctionSpec foreign;
  EXPECT_EQ(failureOf([&] {
              foreign = specializeGenericMethodCall(call->context, "Box", "same", call->children, call->token, true, {});
            }),
            "");
  EXPECT_EQ(describeMethodSpec(foreign),
            "String|String|__zolv_m_app_Box_same__T_1517e7fb11459db2__U_319d79b31b73e7a9");
  EXPECT_TRUE(Context::hasGenericMethodTemplate(program.context().get(), other, foreign.symbolName));
}

// A generic method of a generic class called on an application of the
// class: the receiver's type arguments stand for the class's parameters in
// every parameter type, inside function types too, before the call's own
// type arguments are applied.
TEST(GenericMethodOfGenericClass, TheReceiversArgumentsReplaceTheClassParameters) {
  constexpr const char *bagUnit = "/zvtest/app/bags.zv";
  const char *const bagSource = R"(package app

final package class Bag<T>:
    count as Int = 0

    fold<A>(start as A, combine as (A, T) -> A) as A:
        return start

    pair<A>(start as A, item as T, more as List<T>) as (A) -> T:
        return null

    shadow<T>(a as T) as T:
        return a

def probe(bag as Bag<Int>, add as (Int, Int) -> Int, ints as List<Int>, texts as Bag<String>):
    bag.fold<Int>(0, add)
    bag.fold(0, add)
    bag.pair<String>("s", 1, ints)
    bag.shadow<String>("s")
    texts.fold<Int>(0, add)
)";
  testing::ParserDoubles doubles = typingDoubles();
  doubles.loadableClasses.insert("Bag");
  doubles.loadableClasses.insert("(Int, Int) -> Int");
  // Function types resolve to the invocable class, as the class loader has them.
  for (const char *function : {"(Int, Int) -> Int", "(A, T) -> A", "(A, Int) -> A", "(A, String) -> A"}) {
    doubles.canonicalNames[function] = "zolv.reflection.Invocable";
  }
  doubles.genericSignatures["Bag<Int>"] = {{"T"}, {"Int"}};
  doubles.genericSignatures["Bag<String>"] = {{"T"}, {"String"}};
  testing::setParserDoubles(doubles);
  resetGenericMethodCaches();
  const ParsedProgram program = parseUnit(bagUnit, bagSource);
  ASSERT_EQ(program.probes.size(), 5u);
  struct Case {
    const char *owner;
    int probe;
    const char *name;
    std::vector<std::string> typeArguments;
    const char *expected;  // return type + "|" + parameter types joined by ",", or "!" + message
  };
  const Case cases[] = {
      {"Bag<Int>", 0, "fold", {"Int"}, "Int|Int,(Int, Int) -> Int"},
      {"Bag<Int>", 1, "fold", {}, "Int|Int,(Int, Int) -> Int"},
      {"Bag<Int>", 2, "pair", {"String"}, "(String) -> Int|String,Int,List<Int>"},
      // The method's own T hides the class's.
      {"Bag<Int>", 3, "shadow", {"String"}, "String|String"},
      // Bound to String, the class's T does not accept a function of Ints
      // (the declaration's failure is reported with its position).
      {"Bag<String>", 4, "fold", {"Int"},
       "!Error in /zvtest/app/bags.zv [column 5, line 20], near texts.fold<Int>: Arguments do not match generic "
       "method signature: expected (Int,(Int, String) -> Int), got (Int,(Int, Int) -> Int)"},
  };
  for (const Case &c : cases) {
    const auto &call = program.probes.at(static_cast<std::size_t>(c.probe));
    // The doubles name no instances, so Bag<Int> and Bag<String> share an
    // owner key: each case starts with empty caches.
    resetGenericMethodCaches();
    GenericFunctionSpec spec;
    const std::string failure = failureOf([&] {
      spec = specializeGenericMethodCall(call->context, c.owner, c.name, call->children, call->token, false,
                                         c.typeArguments);
    });
    std::string got = failure;
    if (failure.empty()) {
      got = spec.returnType + "|";
      for (std::size_t i = 0; i < spec.parameterTypes.size(); ++i) got += (i ? "," : "") + spec.parameterTypes[i];
    }
    EXPECT_EQ(got, c.expected) << c.owner << "." << c.name << " probe " << c.probe;
  }
  removeInMemorySource(bagUnit);
}

// Data-access calls written with the entity type alone get its identity type.
TEST(EntityIdentityTypes, RepositoryAndFindCallsGetTheEntitysIdentityType) {
  testing::ParserDoubles doubles = typingDoubles();
  doubles.canonicalNames["EntityManager"] = "zolv.data.EntityManager";
  doubles.canonicalNames["PolicyScope"] = "zolv.data.PolicyScope";
  for (const char *name : {"User", "Admin", "Order", "Note", "Keyed"}) doubles.loadableClasses.insert(name);
  testing::setParserDoubles(doubles);
  auto context = std::make_shared<Context>(nullptr);
  context->declareClass("User", "Object", false, false, false);
  context->declareClass("Admin", "User", false, false, false);
  context->setMemberAnnotationMapping("User", "id", "Long");
  context->setMemberAnnotationMapping("Order", "left", "Int");
  context->setMemberAnnotationMapping("Order", "right", "Int");
  context->setEntityIdClass("Keyed", "KeyedId");
  struct Case {
    const char *owner;
    const char *method;
    std::vector<std::string> written;
    const char *expected;  // the type arguments joined by ",", or "!" + message
  };
  const Case cases[] = {
      {"EntityManager", "repository", {"User"}, "User,Long"},
      {"PolicyScope", "find", {"User"}, "User,Long"},
      {"zolv.data.EntityManager", "find", {"Admin"}, "Admin,Long"},
      {"EntityManager", "repository", {"Keyed"}, "Keyed,KeyedId"},
      // Passed through: two or no type arguments, other owners and methods.
      {"EntityManager", "repository", {"User", "Int"}, "User,Int"},
      {"EntityManager", "repository", {}, ""},
      {"Box", "repository", {"User"}, "User"},
      {"EntityManager", "Find", {"User"}, "User"},
      {"EntityManager", "findAll", {"User"}, "User"},
      {"EntityManager", "find", {"Ghost"}, "!Cannot infer entity identity type: unknown entity type Ghost"},
      {"EntityManager", "find", {"Note"},
       "!Cannot infer identity type for Note because it has no effective @Id property; use find<Note, TId>() with an "
       "explicit key type"},
      {"PolicyScope", "repository", {"Order"},
       "!Cannot infer identity type for Order because its effective identity is ambiguous; use @EmbeddedId, @IdClass, "
       "or an explicit key type"},
  };
  for (const Case &c : cases) {
    std::string got;
    const std::string failure = failureOf([&] {
      for (const std::string &argument : effectiveExplicitTypeArguments(context, nullptr, c.owner, c.method, c.written)) {
        got += (got.empty() ? "" : ",") + argument;
      }
    });
    EXPECT_EQ(failure.empty() ? got : failure, c.expected) << c.owner << "." << c.method;
  }
  EXPECT_EQ(effectiveExplicitTypeArguments(nullptr, nullptr, "EntityManager", "find", {"User"}),
            std::vector<std::string>{"User"});
}

}  // namespace
}  // namespace zolv::compiler::test
