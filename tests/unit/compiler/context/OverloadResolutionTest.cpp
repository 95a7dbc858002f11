// Overload resolution: argument binding, specificity, and the scoring and
// ranking of method, constructor and function overloads.
#include "compiler/context/Context.h"
#include "compiler/context/OverloadBinding.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ClassLoadingDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using Access = ContextTestAccess;
using testing::declareSimpleConstructor;
using testing::declareSimpleFunction;
using testing::declareSimpleMethod;
using testing::literalToken;
using testing::newRoot;

// Builds one token run per parameter and leaves those without a default empty. defaultsAt(2, {1})
// gives the second of two parameters the default 0. Each index must be below count, as it
// addresses an entry that already exists.
DefaultValueRuns defaultsAt(std::size_t count, std::initializer_list<std::size_t> withDefault) {
  DefaultValueRuns runs(count);
  for (std::size_t i : withDefault) runs[i] = {literalToken("0")};
  return runs;
}

// Declares a few classes on a fresh root and offers two helpers: declareFull registers methods
// with settings the simple helper is not used for here, and chosen turns a resolution into a short
// text the tables can compare.
class OverloadResolution : public ::testing::Test {
protected:
  void SetUp() override {
    testing::resetClassLoaderDouble();
    testing::setLoadableClasses({});
    for (const char *name : {"C", "Foo", "Bar", "Base", "Derived"}) root->declareClass(name, "", false, false, false);
    // Derived was already declared in the loop without a superclass; this second declaration gives
    // it Base. The specificity and inheritance tests rely on that link.
    root->declareClass("Derived", "Base", false, false, false);
  }

  // Declares owner.name with explicit notnull bits and variadic shape.
  void declareFull(const std::string &owner, const std::string &name, const StringList &types,
                   const StringList &names, std::vector<bool> notnull = {}, bool namedVariadic = false,
                   std::int32_t namedIndex = -1, bool isStatic = false, std::int32_t visibility = VisibilityPublic,
                   const std::string &returnType = "Int") {
    // No parameter gets a default here. Tests that need one use declareSimpleMethod with
    // defaultsAt.
    root->declareMethod(owner, name, types, returnType, isStatic, false, names, defaultsAt(types.size(), {}), false, -1,
                        false, false, false, visibility, notnull, namedVariadic, namedIndex, {}, nullptr);
  }

  // The chosen overload's parameter types joined by ",", or "none".
  std::string chosen(const std::string &owner, const std::string &method, const StringList &argumentTypes,
                     const StringList &argumentNames = {}, std::uint8_t filter = 0) {
    std::string declaring;
    MethodOverload overload;
    // An ambiguous call and a call without any match both end up as "none", so a table row cannot
    // tell the two apart.
    if (!root->resolveMethod(owner, method, argumentNames, argumentTypes, filter, declaring, overload)) return "none";
    // The declaring class comes first, which makes inherited choices visible: Base:String for a
    // method found in the superclass, and C: for one without parameters.
    std::string out = declaring + ":";
    for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i)
      out += (i == 0 ? "" : ",") + overload.parameterTypes[i];
    return out;
  }

  std::shared_ptr<Context> root = newRoot();
};

TEST(ArgumentBinding, Table) {
  struct Case {
    const char *label;
    StringList parameterNames;
    bool positionalVariadic;
    std::int32_t positionalIndex;
    bool namedVariadic;
    std::int32_t namedIndex;
    std::vector<std::size_t> defaults;
    StringList argumentNames;
    std::size_t argumentCount;
    bool binds;
  };
  // An empty list of argument names means that all arguments are positional. In the row with four
  // arguments the first goes to a and the other three to the variadic parameter. In "bound twice"
  // the first argument takes a by position and the second asks for a by name, which is refused.
  const Case cases[] = {
      {"positional", {"a", "b"}, false, -1, false, -1, {}, {}, 2, true},
      {"named in any order", {"a", "b"}, false, -1, false, -1, {}, {"b", "a"}, 2, true},
      {"repeated name", {"a", "b"}, false, -1, false, -1, {}, {"a", "a"}, 2, false},
      {"unknown name", {"a"}, false, -1, false, -1, {}, {"z"}, 1, false},
      {"unknown name to named variadic", {"a", "rest"}, false, -1, true, 1, {}, {"a", "z"}, 2, true},
      {"positional after named", {"a", "b"}, false, -1, false, -1, {}, {"a", ""}, 2, false},
      {"extra positional", {"a"}, false, -1, false, -1, {}, {}, 2, false},
      {"extra to variadic", {"a", "more"}, true, 1, false, -1, {}, {}, 4, true},
      {"missing without default", {"a", "b"}, false, -1, false, -1, {}, {}, 1, false},
      {"missing with default", {"a", "b"}, false, -1, false, -1, {1}, {}, 1, true},
      {"bound twice", {"a", "b"}, false, -1, false, -1, {}, {"", "a"}, 2, false},
  };
  for (const Case &c : cases) {
    MethodOverload overload;
    overload.parameterNames = c.parameterNames;
    // The types are all alike because binding is decided by names, positions, counts and defaults;
    // whether a type fits is a later question.
    overload.parameterTypes = StringList(c.parameterNames.size(), "Int");
    overload.positionalVariadic = c.positionalVariadic;
    overload.positionalVariadicIndex = c.positionalIndex;
    overload.namedVariadic = c.namedVariadic;
    overload.namedVariadicIndex = c.namedIndex;
    overload.defaultValues = defaultsAt(c.parameterNames.size(), {});
    for (std::size_t i : c.defaults) overload.defaultValues[i] = {literalToken("0")};
    // A fresh binding for each row keeps one case from seeing what another left behind.
    ArgumentBinding binding;
    EXPECT_EQ(bindArguments(overload, c.argumentNames, c.argumentCount, binding), c.binds) << c.label;
  }
  MethodOverload variadic;
  variadic.parameterNames = {"a", "more"};
  variadic.parameterTypes = {"Int", "List<Int>"};
  variadic.positionalVariadic = true;
  variadic.positionalVariadicIndex = 1;
  ArgumentBinding binding;
  ASSERT_TRUE(bindArguments(variadic, {}, 3, binding));
  // One entry per argument holds the index of its parameter: argument 0 goes to parameter 0,
  // arguments 1 and 2 both to parameter 1. The variadic list below holds argument indexes instead.
  EXPECT_EQ(binding.argumentParameters, (std::vector<std::int32_t>{0, 1, 1}));
  EXPECT_EQ(binding.variadicArguments, (std::vector<std::size_t>{1, 2}));
}

TEST_F(OverloadResolution, Specificity) {
  struct Case {
    StringList a;
    StringList b;
    StringList arguments;
    int expected;
  };
  // 1 means the first list is more specific, -1 the second, 0 neither. A list must not lose at any
  // position: (Int, Object) against (Object, Int) wins one and loses one, hence 0. An auto typed
  // argument gives no preference, and for null the subclass Derived beats Base.
  const Case cases[] = {
      {{"Int"}, {"Long"}, {"Int"}, 1},
      {{"Object"}, {"Long"}, {"Int"}, -1},
      {{"String"}, {"Object"}, {"String"}, 1},
      {{"Int", "Object"}, {"Object", "Int"}, {"Int", "Int"}, 0},
      {{"Int"}, {"Long"}, {AutoTypedMarker}, 0},
      {{"Derived"}, {"Base"}, {"null"}, 1},
  };
  // The root is passed in because the Derived and Base row needs its class hierarchy.
  for (const Case &c : cases) EXPECT_EQ(compareOverloadSpecificity(*root, c.a, c.b, c.arguments), c.expected);
}

TEST_F(OverloadResolution, MethodScoringAndRanking) {
  declareSimpleMethod(*root, "C", "f", {"Int"}, "Int");
  declareSimpleMethod(*root, "C", "f", {"Object"}, "Int");
  // The two overloads differ in the notnull flag too: a null argument would suit String as the
  // narrower type, but that parameter refuses null, so Object has to win.
  declareFull("C", "n", {"String"}, {"s"}, {true});
  declareFull("C", "n", {"Object"}, {"o"}, {false});
  // Foo and Bar are unrelated classes, so a null second argument fits both equally well and
  // nothing breaks the tie.
  declareSimpleMethod(*root, "C", "g", {"Int", "Foo"}, "Int");
  declareSimpleMethod(*root, "C", "g", {"Int", "Bar"}, "Int");
  // Both overloads of h accept one Int, this one by way of its default. The one that needs no
  // default must win although it is declared second.
  declareSimpleMethod(*root, "C", "h", {"Int", "Int"}, "Int", false, {"a", "b"}, defaultsAt(2, {1}));
  declareSimpleMethod(*root, "C", "h", {"Int"}, "Int", false, {"a"});
  // The extra named argument goes into options, whose key type must fit an argument name.
  // Map<String, Int> accepts it; the Map<Int, Int> of kwBad does not, which rules that overload
  // out.
  declareFull("C", "kw", {"Int", "Map<String, Int>"}, {"a", "options"}, {}, true, 1);
  declareFull("C", "kwBad", {"Int", "Map<Int, Int>"}, {"a", "options"}, {}, true, 1);
  declareSimpleMethod(*root, "C", "inst", {"Int"}, "Int");
  struct Case {
    const char *method;
    StringList types;
    StringList names;
    std::uint8_t filter;
    const char *expected;
  };
  // The filter values used are 0 for no restriction, 1, which accepts the instance method inst,
  // and 2, which rejects it.
  const Case cases[] = {
      {"f", {"Int"}, {}, 0, "C:Int"},
      {"f", {"String"}, {}, 0, "C:Object"},
      {"f", {AutoTypedMarker}, {}, 0, "C:Int"},  // matches both without points; the lower index wins
      {"n", {"null"}, {}, 0, "C:Object"},       // the notnull parameter counts a null
      {"g", {"Int", "null"}, {}, 0, "none"},    // unbroken tie: ambiguous
      {"h", {"Int"}, {}, 0, "C:Int"},           // exact arity wins
      {"kw", {"Int", "Int"}, {"a", "extra"}, 0, "C:Int,Map<String, Int>"},
      {"kwBad", {"Int", "Int"}, {"a", "extra"}, 0, "none"},
      {"inst", {"Int"}, {}, 2, "none"},         // static filter with only instance overloads
      {"inst", {"Int"}, {}, 1, "C:Int"},
      {"f", {"Foo"}, {}, 0, "C:Object"},
      {"missing", {"Int"}, {}, 0, "none"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(chosen("C", c.method, c.types, c.names, c.filter), c.expected) << c.method;
}

TEST_F(OverloadResolution, SelectionWithoutArguments) {
  // The overload with a parameter is declared first on purpose: order alone would choose it, yet
  // the one without parameters must win.
  declareSimpleMethod(*root, "C", "g", {"Int"}, "Int", false, {"x"});
  declareSimpleMethod(*root, "C", "g", {}, "Int");
  declareSimpleMethod(*root, "C", "only", {"Int"}, "Int", false, {"x"});
  EXPECT_EQ(chosen("C", "g", {}), "C:");
  // A true result is no proof that the call binds: this overload needs an Int and is returned
  // without any argument. Callers have to check the arguments themselves.
  EXPECT_EQ(chosen("C", "only", {}), "C:Int");  // the first candidate all the same
}

TEST_F(OverloadResolution, InheritedCandidates) {
  declareSimpleMethod(*root, "Base", "m", {"Int"}, "Int");
  declareSimpleMethod(*root, "Base", "m", {"String"}, "Int");
  declareSimpleMethod(*root, "Base", "hidden", {"Long"}, "Int", false, {}, {}, VisibilityPrivate);
  // The same parameter list as in Base, so this overload hides that one. Base's m(String) stays a
  // candidate: a subclass hides single overloads, not all that share the name.
  declareSimpleMethod(*root, "Derived", "m", {"Int"}, "Long");
  declareSimpleMethod(*root, "Derived", "hidden", {"Int"}, "Int");
  EXPECT_EQ(chosen("Derived", "m", {"Int"}), "Derived:Int");
  EXPECT_EQ(chosen("Derived", "m", {"String"}), "Base:String");
  // Long does not fit the Int parameter of Derived's own overload, and Base's private
  // hidden(Long), which would fit exactly, is left out.
  EXPECT_EQ(chosen("Derived", "hidden", {"Long"}), "none");  // a private overload of the superclass is no candidate
}

// Repeated calls are answered by the file's cache: a better overload slipped
// into the table without a new revision changes nothing until the revision
// moves (any registration).
TEST_F(OverloadResolution, PerFileCacheAnswersRepeatedCalls) {
  declareSimpleMethod(*root, "C", "f", {"Object"}, "Int");
  // This call and the next fill the cache, one with a found overload and one with a failure; both
  // kinds of answer are kept.
  EXPECT_EQ(chosen("C", "f", {"String"}), "C:Object");
  EXPECT_EQ(chosen("C", "f", {"Int", "Int"}), "none");
  // Copied from the existing entry so that the added overloads differ from it just in parameter
  // types and index.
  MethodOverload better = Access::methods(*root).at("C.f").front();
  better.parameterTypes = {"String"};
  better.overloadIndex = 2;
  Access::appendMethodOverloadQuietly(*root, "C.f", better);
  better.parameterTypes = {"Int", "Int"};
  better.overloadIndex = 3;
  Access::appendMethodOverloadQuietly(*root, "C.f", better);
  // The table now holds an exact match for String, so the old answer can only come from the cache.
  EXPECT_EQ(chosen("C", "f", {"String"}), "C:Object");
  EXPECT_EQ(chosen("C", "f", {"Int", "Int"}), "none");
  // The class has nothing to do with f. Any registration moves the revision, and that alone makes
  // the cached answers stale, the failure included.
  root->declareClass("Unrelated", "", false, false, false);
  EXPECT_EQ(chosen("C", "f", {"String"}), "C:String");
  EXPECT_EQ(chosen("C", "f", {"Int", "Int"}), "C:Int,Int");
}

// Resolutions against standard-library classes are shared between files:
// the scored choice, the choice without arguments and the fallback to the
// first-declared overload alike. A file whose root knows the classes but none
// of their methods is answered from the process-wide cache.
class SharedOverloadResolution : public OverloadResolution {
protected:
  // Entries in a process-wide cache outlive the root that caused them, so these names should stay
  // out of other tests that resolve methods.
  static constexpr const char *classes[] = {"zolv.SharedBox", "zolv.SharedShelf"};

  void SetUp() override {
    // The base fixture must run first: it resets the class loader double and would wipe the tables
    // set below. It also declares the ordinary classes.
    OverloadResolution::SetUp();
    testing::ClassLoaderDouble tables;
    for (const char *name : classes) {
      tables.sourceFiles[name] = std::string("/lib/") + name + ".zv";
      // The package is keyed by the source path, not by the class name, so this text must equal
      // the path stored on the line before.
      tables.sourcePackages[std::string("/lib/") + name + ".zv"] = "zolv";
      tables.resolve[name] = name;
    }
    testing::setClassLoaderDouble(tables);
    declareClasses(*root);
  }

  // Takes the context as a parameter because the test declares the same classes again on a second
  // root, without their methods.
  static void declareClasses(Context &c) {
    for (const char *name : classes) {
      c.registerDeclaredClass(name);
      c.declareClass(name, "", false, false, false);
    }
  }
};

TEST_F(SharedOverloadResolution, EveryFoundResolutionIsShared) {
  declareSimpleMethod(*root, "zolv.SharedBox", "put", {"Int"}, "Void");
  declareSimpleMethod(*root, "zolv.SharedBox", "size", {}, "Int");
  declareSimpleMethod(*root, "zolv.SharedShelf", "count", {"Int"}, "Int");
  // Only the first-declared record is left: the fallback answers.
  Access::eraseMethodOverloadsQuietly(*root, "zolv.SharedShelf.count");
  EXPECT_EQ(chosen("zolv.SharedBox", "put", {"Int"}), "zolv.SharedBox:Int");
  EXPECT_EQ(chosen("zolv.SharedBox", "size", {}), "zolv.SharedBox:");
  // A String does not fit count(Int), and the overload list is empty. The first-declared record is
  // returned all the same, without a check of the argument types.
  EXPECT_EQ(chosen("zolv.SharedShelf", "count", {"String"}), "zolv.SharedShelf:Int");

  // The second root knows the classes but has no method tables for them, so whatever it finds
  // below must come from the answers that the first root left in the shared cache.
  root = newRoot();
  declareClasses(*root);
  EXPECT_EQ(chosen("zolv.SharedBox", "put", {"Int"}), "zolv.SharedBox:Int");
  EXPECT_EQ(chosen("zolv.SharedBox", "size", {}), "zolv.SharedBox:");
  EXPECT_EQ(chosen("zolv.SharedShelf", "count", {"String"}), "zolv.SharedShelf:Int");
  // Nobody resolved this name before, so neither the cache nor the root's own tables have an
  // answer.
  EXPECT_EQ(chosen("zolv.SharedBox", "missing", {}), "none");
}

TEST_F(OverloadResolution, Constructors) {
  // The scope is a parameter because the result depends on it: a private constructor is a
  // candidate only where the current class allows it.
  auto resolveCtor = [&](const Context &scope, const std::string &className, const StringList &types) {
    ConstructorOverload overload;
    if (!scope.resolveConstructorDefault(className, types, overload)) return std::string("none");
    std::string out;
    for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i)
      out += (i == 0 ? "" : ",") + overload.parameterTypes[i];
    return out;
  };
  declareSimpleConstructor(*root, "C", {"Int"}, {"x"});
  declareSimpleConstructor(*root, "C", {"Int", "Int"}, {"x", "y"}, defaultsAt(2, {1}));
  // Here the type outweighs the arity: for one Int, the exact Int with a defaulted second
  // parameter beats Object, which needs no default. For C above both overloads match the type, so
  // the one without a default wins.
  declareSimpleConstructor(*root, "Foo", {"Object"}, {"x"});
  declareSimpleConstructor(*root, "Foo", {"Int", "Int"}, {"x", "y"}, defaultsAt(2, {1}));
  declareSimpleConstructor(*root, "Bar", {"Int"}, {"x"}, {}, VisibilityPrivate);
  declareSimpleConstructor(*root, "Bar", {"Object"}, {"x"});
  EXPECT_EQ(resolveCtor(*root, "C", {"Int"}), "Int");
  EXPECT_EQ(resolveCtor(*root, "Foo", {"Int"}), "Int,Int");
  EXPECT_EQ(resolveCtor(*root, "Bar", {"Int"}), "Object");  // the private one is not accessible here
  auto inside = testing::childOf(root);
  // Setting the current class makes the child act as code inside Bar. The private constructor
  // becomes accessible, and its exact Int beats the public Object.
  inside->setCurrentClassName("Bar");
  EXPECT_EQ(resolveCtor(*inside, "Bar", {"Int"}), "Int");
  EXPECT_EQ(resolveCtor(*root, "Missing", {"Int"}), "none");
}

TEST_F(OverloadResolution, Functions) {
  auto resolveFn = [&](const Context &scope, const std::string &name, const StringList &types) {
    FunctionOverload overload;
    if (!scope.resolveFunction(name, {}, types, overload)) return std::string("none");
    std::string out;
    for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i)
      out += (i == 0 ? "" : ",") + overload.parameterTypes[i];
    return out;
  };
  // The sole overload takes Long, so an Int argument must be widened to match.
  declareSimpleFunction(*root, "wide", {"Long"}, "Int");
  declareSimpleFunction(*root, "pick", {"Int", "String"}, "Int");
  declareSimpleFunction(*root, "pick", {"Int", "Object"}, "Int");
  declareSimpleFunction(*root, "tie", {"Int", "Foo"}, "Int");
  declareSimpleFunction(*root, "tie", {"Int", "Bar"}, "Int");
  EXPECT_EQ(resolveFn(*root, "wide", {"Int"}), "Long");
  // A null fits String and Object alike; String is the narrower type and breaks the tie. For tie,
  // Foo and Bar are unrelated, so the same kind of call stays ambiguous.
  EXPECT_EQ(resolveFn(*root, "pick", {"Int", "null"}), "Int,String");
  EXPECT_EQ(resolveFn(*root, "tie", {"Int", "null"}), "none");
  EXPECT_EQ(resolveFn(*root, "missing", {}), "none");
  // Two calls of one name inside different functions are resolved apart.
  auto first = testing::childOf(root);
  // The function symbol must be set before the declaration of local, since it is what keeps the
  // two functions of that name apart.
  first->setCurrentFunctionSymbol("__zolv_f1");
  auto second = testing::childOf(root);
  second->setCurrentFunctionSymbol("__zolv_f2");
  declareSimpleFunction(*first, "local", {"Int"}, "Int");
  declareSimpleFunction(*second, "local", {"String"}, "Int");
  EXPECT_EQ(resolveFn(*first, "local", {"Int"}), "Int");
  // The second scope sees just its own local(String). Neither the first scope's declaration nor
  // its answer for the same name and argument type may reach it.
  EXPECT_EQ(resolveFn(*second, "local", {"Int"}), "none");
}

}  // namespace
}  // namespace zolv::compiler
