// Type assignability: the fast path, numeric widening, function types,
// null, interfaces, the class hierarchy, generic arguments and the caches.
#include "compiler/context/Assignability.h"
#include "compiler/context/Context.h"
#include "compiler/context/ProcessWideCaches.h"
#include "compiler/context/TypeRelationSupport.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ClassLoadingDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using Access = ContextTestAccess;
using testing::newRoot;

// Checks which source types may be assigned to which targets, mostly through tables of target,
// source and expected answer. The fixture declares classes on a fresh root and asks isAssignable
// for each row, while some tests call the static helpers for built-in and numeric types directly.
// Others look into the caches, which are kept per context, per root and per process, with keys
// made of target, newline and source. A derived fixture adds library classes whose supertypes form
// a loop, to show which answers may be shared.
struct Case {
  const char *target;
  const char *source;
  bool expected;
};

class Assignability : public ::testing::Test {
protected:
  void SetUp() override {
    // Runs after root was built, since that is a member initialiser, but before a test declares
    // its classes.
    testing::resetClassLoaderDouble();
    testing::setLoadableClasses({});
  }
  // Some tests install a loader double of their own; without this reset it would reach the next
  // test.
  void TearDown() override { testing::resetClassLoaderDouble(); }

  // An interface is declared twice over, as a class and as an interface, and the name is then
  // registered as declared. An empty supertype means none is given.
  void declare(const std::string &name, const std::string &supertype = "", bool isInterface = false) {
    root->declareClass(name, supertype, isInterface, false, false);
    if (isInterface) root->declareInterface(name);
    root->registerDeclaredClass(name);
  }

  void expectAll(const Case *cases, std::size_t count) {
    // EXPECT does not stop the loop, so one run reports each wrong row with its pair.
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(root->isAssignable(cases[i].target, cases[i].source), cases[i].expected)
          << cases[i].target << " <- " << cases[i].source;
  }

  // GoogleTest builds a new fixture for each test, so declarations and this root's caches do not
  // carry over. The process-wide cache is not part of the fixture and does.
  std::shared_ptr<Context> root = newRoot();
};

// Equal names pass even when unknown, as "x" and the empty pair show. Byte is the unsigned type
// and SByte the signed one, hence their opposite answers for AbstractUnsignedInt. Long takes UInt,
// whose values all fit, but not ULong, whose upper half does not. ValueType takes Int and Boolean
// but refuses String and Void.
TEST_F(Assignability, BuiltinsAndNumericWidening) {
  const Case cases[] = {
      {"Int", "Int", true},          {"x", "x", true},
      {"", "Int", false},            {"", "", true},
      {"Long", "Int", true},         {"Double", "Int", true},
      {"Float", "Short", true},      {"ULong", "UInt", true},
      {"Long", "UInt", true},        {"Long", "ULong", false},
      {"Int", "UShort", true},       {"Int", "UInt", false},
      {"Int", "Long", false},        {"Float", "Int", false},
      {"UInt", "Int", false},        {"Int", "Double", false},
      {"Double", "Float", true},     {"Float", "Double", false},
      {"Short", "SByte", true},      {"ULong", "Long", false},
      {"AbstractInt", "Byte", true}, {"AbstractInt", "Float", false},
      {"AbstractSignedInt", "UInt", false}, {"AbstractFloat", "Int", false},
      {"AbstractUnsignedInt", "Byte", true}, {"AbstractUnsignedInt", "SByte", false},
      {"AbstractNumber", "Double", true},
      {"Object", "Int", true},       {"Int", "Object", false},
      {"zolv.Object", "String", true}, {"Int", "zolv.Object", false},
      {"ValueType", "Int", true},    {"ValueType", "Boolean", true},
      {"ValueType", "String", false}, {"ValueType", "Void", false},
      {"Char", "CodeUnit", true},    {"CodeUnit", "Char", false},
      {"String", "Char", false},     {"zolv.String", "String", true},
  };
  expectAll(cases, std::size(cases));
}

// Every target and source among the numeric types: integers by range
// containment, Float from integers of at most 24 value bits, Double from every
// numeric type, and no integer from a floating type.
TEST_F(Assignability, NumericWideningMatrix) {
  // This order fixes both rows and columns of the table below, so a new type needs a new row and
  // one more character in each existing row.
  const char *names[] = {"SByte", "Byte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Float", "Double"};
  // Row: the target; column: the source, in the order of names.
  const char *accepts[] = {
      "1000000000",  // SByte
      "0100000000",  // Byte
      "1110000000",  // Short
      "0101000000",  // UShort
      "1111100000",  // Int
      "0101010000",  // UInt
      "1111111000",  // Long
      "0101010100",  // ULong
      "1111000010",  // Float
      "1111111111",  // Double
  };
  for (std::size_t target = 0; target < std::size(names); ++target) {
    for (std::size_t source = 0; source < std::size(names); ++source) {
      // For target Long the row is "1111111000": index 5, UInt, is 1 and index 7, ULong, is 0. For
      // Float, index 3, UShort, is 1 while index 4, Int, is 0, because Int has more than 24 value
      // bits.
      const bool expected = accepts[target][source] == '1';
      EXPECT_EQ(Context::isNumericWidening(names[target], names[source]), expected)
          << names[target] << " <- " << names[source];
      // The full check must agree with the helper on each pair, including the diagonal, where a
      // type counts as widening to itself.
      EXPECT_EQ(root->isAssignable(names[target], names[source]), expected) << names[target] << " <- " << names[source];
    }
  }
}

TEST_F(Assignability, FastPathDecisions) {
  // The helper reports two things: its return value says whether it decides at all, and the out
  // parameter carries the answer. In rows that decline, the answer field has no meaning.
  struct FastCase {
    const char *target;
    const char *source;
    bool decides;
    bool answer;
  };
  const FastCase cases[] = {
      {"Int", "Int[]", false, false},         // decorated source declines
      {"Object", "Object", true, true},
      {"List<Int>", "Object", true, false},   // Object only to Object
      {"my.pkg.Object", "Int", true, false},  // another package's Object is no universal target
      {"Object", "my.pkg.Object", false, false},
      {"Closeable", "Int", true, false},      // a built-in never reaches a user interface
      {"AutoClosable", "String", true, false},
      {"Int[]", "Int", true, false},
      {"Widget", "Widget", false, false},     // not built-in: declines
  };
  for (const FastCase &c : cases) {
    // Starts as the opposite of the expected answer, so a call that claims a decision without
    // writing one fails.
    bool answer = !c.answer;
    EXPECT_EQ(Context::builtinAssignability(c.target, c.source, answer), c.decides) << c.target << " <- " << c.source;
    // When the helper declines, the slower path has to answer, so whatever is left in the variable
    // is not checked.
    if (c.decides) {
      EXPECT_EQ(answer, c.answer) << c.target << " <- " << c.source;
    }
  }
}

// Parameters go against the direction of assignment and results go with it. "(Int) -> Object"
// takes "(Object) -> String" because the source accepts an Int and its String is an Object.
// "(Object) -> Int" refuses "(Int) -> Int", since a caller could pass an Object that is no Int.
// The number of parameters must match, and a function type does not take null.
TEST_F(Assignability, FunctionTypes) {
  const Case cases[] = {
      {"(Int) -> Object", "(Object) -> String", true},
      {"(Object) -> Int", "(Int) -> Int", false},
      {"(Int) -> Int", "(Int, Int) -> Int", false},
      {"Object", "(Int) -> Int", true},
      {"String", "(Int) -> Int", false},
      {"(Int) -> Int", "null", false},
      {"(String) -> Object", "(Object) -> Int", true},
      {"(Object) -> Int", "(String) -> Int", false},
  };
  expectAll(cases, std::size(cases));
}

TEST_F(Assignability, NullAndValueTypes) {
  declare("Money");
  // Implementing ValueType is what makes Money refuse null; Account, declared without it, accepts
  // null. An empty source is accepted by String and refused by Int, the same answers those two
  // give for null.
  root->declareImplementedInterfaces("Money", "ValueType");
  declare("Account");
  const Case cases[] = {
      {"String", "null", true},  {"Object", "null", true},   {"Int[]", "null", true},
      {"Account", "null", true}, {"Int", "null", false},     {"Boolean", "null", false},
      {"Char", "null", false},   {"ValueType", "null", false}, {"Money", "null", false},
      {"Int", "", false},        {"String", "", true},
  };
  expectAll(cases, std::size(cases));
}

TEST_F(Assignability, ClassHierarchyAndInterfaces) {
  declare("Closeable", "", true);
  declare("Base");
  // Only Base names the interface, so Closeable accepts Derived only if the search also climbs
  // through the superclass.
  root->declareImplementedInterfaces("Base", "Closeable");
  declare("Derived", "Base");
  declare("Other");
  const Case cases[] = {
      {"Base", "Derived", true},    {"Derived", "Base", false},  {"Closeable", "Derived", true},
      {"Closeable", "Other", false}, {"Object", "Derived", true}, {"Base", "Other", false},
      {"Closeable", "Closeable", true},
  };
  expectAll(cases, std::size(cases));
}

TEST_F(Assignability, AutoClosableNeedsTheInterface) {
  declare("zolv.AutoClosable", "", true);
  declare("Resource");
  // Neither class has a close method here; the declared interface alone separates Resource from
  // Plain.
  root->declareImplementedInterfaces("Resource", "zolv.AutoClosable");
  declare("Plain");
  const Case cases[] = {
      {"zolv.AutoClosable", "Resource", true},
      {"zolv.AutoClosable", "Plain", false},
      {"AutoClosable", "Int", false},
      {"zolv.AutoClosable", "null", true},
  };
  expectAll(cases, std::size(cases));
}

TEST_F(Assignability, OnlyZolvObjectAcceptsEverything) {
  // Thing has no declared link to this class, so only a match on the bare name Object could
  // wrongly accept it. "Object" and "zolv.Object" both mean the universal target.
  declare("my.pkg.Object");
  declare("Thing");
  const Case cases[] = {
      {"my.pkg.Object", "Thing", false},
      {"zolv.Object", "Thing", true},
      {"Object", "Thing", true},
      {"my.pkg.Object", "my.pkg.Object", true},
  };
  expectAll(cases, std::size(cases));
}

TEST_F(Assignability, SameSimpleNameInAnotherPackageIsAnotherClass) {
  root->setRegisteredPackageOfType("a.Base", "a");
  declare("a.Base");
  declare("a.Node", "a.Base");
  // Shares the simple name of a.Node but has no supertype, so it must not inherit the other's link
  // to a.Base.
  declare("b.Node");
  declare("a.Runnable", "", true);
  declare("b.Task");
  // Names an interface of package b, while the table asks about the one in package a. Comparing
  // simple names would wrongly say yes.
  root->declareImplementedInterfaces("b.Task", "b.Runnable");
  const Case cases[] = {
      {"a.Base", "a.Node", true},
      {"a.Base", "b.Node", false},
      {"a.Node", "b.Node", false},
      {"a.Runnable", "b.Task", false},
  };
  expectAll(cases, std::size(cases));
  // The underlying queries are asked directly too, so a match by simple name shows even if
  // isAssignable refuses the pair on other grounds.
  EXPECT_FALSE(root->isSameOrSubclassOf("b.Node", "a.Node"));
  EXPECT_FALSE(root->implementsInterface("b.Task", "a.Runnable"));
}

// "Int[]" and "zolv.collections.Array<Int>" are two spellings of one type, so they pass both ways.
// Object accepts Int, yet "Object[]" refuses "Int[]", because the arguments themselves must agree.
// A bare List takes any arguments shown here, while differing base classes fail even with equal
// arguments.
TEST_F(Assignability, GenericArgumentsAreInvariant) {
  declare("List");
  declare("Box");
  const Case cases[] = {
      {"Int[]", "zolv.collections.Array<Int>", true},
      {"zolv.collections.Array<Int>", "Int[]", true},
      {"Object[]", "Int[]", false},
      {"Int[]", "zolv.collections.ArraySync<Int>", true},
      {"zolv.collections.Array", "Object[]", true},
      {"List<Int>", "List<Long>", false},
      {"List<Int>", "List<Int>", true},
      {"List", "List<Int>", true},
      {"Box<Int>", "List<Int>", false},
  };
  expectAll(cases, std::size(cases));
}

// A generated instance accepts its template, bare, written with generic
// parameters or with Object (an element type typing could not tell), but a
// source written with other known arguments is another instance.
TEST_F(Assignability, AnInstanceAcceptsItsTemplateButNotAnotherInstance) {
  declare("Box");
  testing::ClassLoaderDouble loader;
  // Tells the loader which template the instance came from; the next entry records its argument,
  // String.
  loader.instanceBases["Box__T_String__1"] = "Box";
  // "Box<String>" agrees with this record and passes. "Box<Int>" contradicts it and is refused,
  // though both share the template.
  loader.instanceArguments["Box__T_String__1"] = {"String"};
  testing::setClassLoaderDouble(loader);
  const Case cases[] = {
      {"Box__T_String__1", "Box", true},
      {"Box__T_String__1", "Box<T>", true},
      {"Box__T_String__1", "Box<String>", true},
      {"Box__T_String__1", "Box<Object>", true},
      {"Box__T_String__1", "Box<Int>", false},
      {"Box__T_String__1", "Box<Double>", false},
  };
  expectAll(cases, std::size(cases));
}

TEST_F(Assignability, GenericParametersInScopeAreNeverSharedBeyondTheFile) {
  declare("Box");
  auto scope = testing::childOf(root);
  // T has a meaning only inside this child scope. An answer about "Box<T>" kept at the root could
  // be given to a scope where T stands for something else.
  scope->addGenericTypeParameter("T");
  EXPECT_FALSE(Context::isRootCacheableType(scope.get(), "Box<T>"));
  EXPECT_TRUE(Context::isRootCacheableType(scope.get(), "Box<Int>"));
  // Without a context there is no way to tell generic parameters from classes, so the answer is no
  // even for Int.
  EXPECT_FALSE(Context::isRootCacheableType(nullptr, "Int"));
  // "this" depends on the class around it, so it cannot serve as a shared key.
  EXPECT_FALSE(Context::isRootCacheableType(root.get(), "this"));
  // The result is ignored; the call is made to fill the caches, whose root keys are then searched
  // for the parameter.
  scope->isAssignable("Box<T>", "Box<Int>");
  for (const auto &entry : Access::rootAssignabilityCache(*root)) EXPECT_EQ(entry.first.find("<T>"), std::string::npos);
}

// Standard-library classes whose answers may enter the process-wide cache.
class ProcessWideAssignability : public Assignability {
protected:
  void SetUp() override {
    // Must come first: it resets the loader double and would otherwise discard the tables
    // installed below.
    Assignability::SetUp();
    testing::ClassLoaderDouble tables;
    // Gives each class a source file, a package and a resolution to itself, for example
    // "zolv.Node" from "/lib/zolv.Node.zv" in package zolv. The tests rely on this for the classes
    // to count as shareable.
    for (const char *name : {"zolv.Node", "zolv.Wrap", "zolv.Other", "zolv.X"}) {
      tables.sourceFiles[name] = std::string("/lib/") + name + ".zv";
      tables.sourcePackages[std::string("/lib/") + name + ".zv"] = "zolv";
      tables.resolve[name] = name;
    }
    testing::setClassLoaderDouble(tables);
    for (const char *name : {"zolv.Node", "zolv.Wrap", "zolv.Other", "zolv.X"}) root->registerDeclaredClass(name);
    // The parameter is written with its package, the same spelling as the interface Wrap
    // implements below, so an argument can take its place.
    Access::setClassGenericParameters(*root, "zolv.Wrap", {"zolv.X"});
    // Node extends Wrap<Node>, and Wrap<X> implements X: the supertypes of
    // Node lead back to Node itself.
    root->declareClass("zolv.Node", "zolv.Wrap<zolv.Node>", false, false, false);
    root->declareClass("zolv.Wrap", "", false, false, false);
    // With zolv.Node put in for zolv.X, this interface of Wrap<zolv.Node> becomes zolv.Node, which
    // closes the loop.
    root->declareImplementedInterfaces("zolv.Wrap", "zolv.X");
    root->declareClass("zolv.Other", "", false, false, false);
  }
};

TEST_F(ProcessWideAssignability, AnswersOverStandardLibraryClassesAreShared) {
  // If either type could not be shared, the size check below would fail for an unrelated reason,
  // so the test stops here.
  ASSERT_TRUE(Context::isProcessCacheableType(root.get(), "zolv.Node"));
  ASSERT_TRUE(Context::isProcessCacheableType(root.get(), "zolv.Wrap<zolv.Node>"));
  EXPECT_FALSE(Context::isProcessCacheableType(root.get(), "app.Mine"));
  // The cache outlives a single test, so growth is measured instead of an absolute size.
  const std::size_t before = processAssignabilityCache().size();
  EXPECT_TRUE(root->isAssignable("zolv.Wrap<zolv.Node>", "zolv.Node"));
  // Exactly one new entry, which also requires that the pair was not cached earlier in the same
  // process.
  EXPECT_EQ(processAssignabilityCache().size(), before + 1);
  EXPECT_EQ(Access::rootAssignabilityCache(*root).count("zolv.Wrap<zolv.Node>\nzolv.Node"), 1u);
}

TEST_F(ProcessWideAssignability, AnAnswerComputedUnderACutCycleStaysInTheFile) {
  const std::size_t before = processAssignabilityCache().size();
  // A running count, so only its increase says anything about this question.
  const std::uint64_t cutsBefore = typerelations::assignabilityCycleCuts();
  // Node is no Other, so the search moves on to Wrap<zolv.Node> and from there, through X, back to
  // Node. That repeats the pair already being answered, and the repetition is cut.
  EXPECT_FALSE(root->isAssignable("zolv.Other<zolv.Node>", "zolv.Node"));
  ASSERT_GT(typerelations::assignabilityCycleCuts(), cutsBefore);  // the cycle was met and cut
  // The inner repetition of the pair was cut; neither the answer nor the
  // answers depending on it left the file's cache.
  EXPECT_EQ(processAssignabilityCache().size(), before);
  // The entry is missing from the root cache but present in the context's own, although both
  // belong to the same object here.
  EXPECT_EQ(Access::rootAssignabilityCache(*root).count("zolv.Other<zolv.Node>\nzolv.Node"), 0u);
  EXPECT_EQ(Access::assignabilityCache(*root).count("zolv.Other<zolv.Node>\nzolv.Node"), 1u);
  // Asked again, the file's cache answers.
  EXPECT_FALSE(root->isAssignable("zolv.Other<zolv.Node>", "zolv.Node"));
}

TEST_F(Assignability, CachesAndRevision) {
  declare("Base");
  declare("Derived", "Base");
  EXPECT_TRUE(root->isAssignable("Base", "Derived"));
  // One question fills both the context's own cache and the root cache under the same key.
  EXPECT_EQ(Access::assignabilityCache(*root).count("Base\nDerived"), 1u);
  EXPECT_EQ(Access::rootAssignabilityCache(*root).count("Base\nDerived"), 1u);
  // A redeclaration that changes the hierarchy empties the root cache and
  // moves the revision.
  root->declareClass("Derived", "", false, true, false);
  // Both caches held a yes for this pair, so a no shows that neither old entry was used after the
  // change.
  EXPECT_FALSE(root->isAssignable("Base", "Derived"));
}

}  // namespace
}  // namespace zolv::compiler
