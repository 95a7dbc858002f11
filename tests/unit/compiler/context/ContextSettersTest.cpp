// Setters and removals of scope and root facts, function summaries, and
// pruning a root down to the types of one file.
#include "compiler/codegen/statements/ClassNode.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"
#include "tests/unit/compiler/context/ContextTestAccess.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using Access = ContextTestAccess;
using testing::childOf;
using testing::declareSimpleFunction;
using testing::declareSimpleMethod;
using testing::newRoot;

// The root is a member initializer, so a new one is built for each test before SetUp runs. The
// class loader double is reset on both sides of a test because its state lives outside the fixture
// and would otherwise carry over into the next test.
class ContextSetters : public ::testing::Test {
protected:
  void SetUp() override { testing::resetClassLoaderDouble(); }
  void TearDown() override { testing::resetClassLoaderDouble(); }
  std::shared_ptr<Context> root = newRoot();
};

// Setters are called on a child while the counter is read on the root, so a row that moves it also
// shows that a change made in an inner scope reaches the root.
TEST_F(ContextSetters, WhichSettersCountAsAChange) {
  auto scope = childOf(root);
  struct Case {
    const char *what;
    std::function<void()> apply;
    bool moves;
  };
  // Row order matters: the rows share one scope, and a "same" row repeats the value stored by the
  // row before it. The second path, /src/app/../app/A.zv, reduces to the stored /src/app/A.zv and
  // so is no change. The imported packages are swapped in their second row, which shows that their
  // order does not count either.
  const Case cases[] = {
      {"class name", [&] { scope->setCurrentClassName("app.A"); }, true},
      {"same class name", [&] { scope->setCurrentClassName("app.A"); }, false},
      {"package", [&] { scope->setPackageName("app"); }, true},
      {"same package", [&] { scope->setPackageName("app"); }, false},
      {"source path", [&] { scope->setSourcePath("/src/app/A.zv"); }, true},
      {"same file, other spelling", [&] { scope->setSourcePath("/src/app/../app/A.zv"); }, false},
      {"imported packages", [&] { scope->setImportedPackages({"zolv", "app"}); }, true},
      {"same imported packages", [&] { scope->setImportedPackages({"app", "zolv"}); }, false},
      {"registered package", [&] { scope->setRegisteredPackageOfType("A", "app"); }, true},
      {"same registered package", [&] { scope->setRegisteredPackageOfType("A", "app"); }, false},
      {"member name", [&] { scope->setCurrentMemberName("run"); }, false},
      {"function symbol", [&] { scope->setCurrentFunctionSymbol("__zolv_m_run"); }, false},
      {"static scope", [&] { scope->setStaticScope(true); }, false},
      {"entity id class", [&] { scope->setEntityIdClass("A", "AKey"); }, false},
  };
  for (const Case &c : cases) {
    // The counter is read again for each row, since earlier rows have already moved it. The check
    // asks only whether it moved, not by how much.
    const std::uint64_t before = Access::revisionCounter(*root);
    c.apply();
    EXPECT_EQ(Access::revisionCounter(*root) != before, c.moves) << c.what;
  }
  // Setters that leave the counter alone must still store their value, so the symbol and the id
  // class are read back here. The path shows that the reduced spelling is what the scope keeps.
  EXPECT_EQ(scope->sourcePath(), "/src/app/A.zv");
  EXPECT_EQ(scope->currentFunctionSymbol(), "__zolv_m_run");
  EXPECT_EQ(Access::idClasses(*root).at("A"), "AKey");
  // The package was registered through the child, yet the root answers for it.
  EXPECT_EQ(root->packageOfType("A"), "app");
}

// A simple name registered without a package is the key of a class of no
// package (a script's own Logger); a class of a package sharing the simple
// name never takes it over, whichever registers first, and then registers its
// own declarations under its qualified name. Other names keep the last
// package registered; a class of a package takes the simple name as its key
// only when the name is registered to no other package.
TEST_F(ContextSetters, AClassOfNoPackageKeepsItsSimpleName) {
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, std::string>> registrations;  // type, package, in order
    std::string type;
    const char *package;            // registered package of type (nullptr: not asked)
    std::string registrationInLib;  // packagedClassRegistrationName(type, "lib")
  };
  // In "two packages" the last registration gives Logger to app, so a Logger of lib has to
  // register as lib.Logger. With lib as the sole package the simple name is free for it. "nested
  // class of it" registers just Logger: Logger.Level still becomes lib.Logger.Level, because its
  // outer name belongs to a class of no package.
  const Case cases[] = {
      {"no package first", {{"Logger", ""}, {"Logger", "lib"}}, "Logger", "", "lib.Logger"},
      {"package first", {{"Logger", "lib"}, {"Logger", ""}}, "Logger", "", "lib.Logger"},
      {"two packages", {{"Logger", "lib"}, {"Logger", "app"}}, "Logger", "app", "lib.Logger"},
      {"its own package", {{"Logger", "lib"}}, "Logger", "lib", "Logger"},
      {"qualified name", {{"lib.Logger", ""}, {"lib.Logger", "lib"}}, "lib.Logger", "lib", "lib.Logger"},
      {"nested class of it", {{"Logger", ""}}, "Logger.Level", nullptr, "lib.Logger.Level"},
      {"unregistered", {}, "Logger", "", "Logger"},
  };
  for (const Case &c : cases) {
    // Each row needs its own root, since a registration without a package would hold the simple
    // name for the rows after it.
    auto fresh = newRoot();
    for (const auto &[type, package] : c.registrations) fresh->setRegisteredPackageOfType(type, package);
    bool found = false;
    // An empty string is expected both for a name registered without a package and for one never
    // registered, so the returned text alone does not tell the two apart.
    if (c.package != nullptr) EXPECT_EQ(fresh->registeredPackageOfType(c.type, found), c.package) << c.what;
    EXPECT_EQ(fresh->packagedClassRegistrationName(c.type, "lib"), c.registrationInLib) << c.what;
    // Asked for no package, the registration name is the type name unchanged, whatever was
    // registered before.
    EXPECT_EQ(fresh->packagedClassRegistrationName(c.type, ""), c.type) << c.what;
  }
}

// Setting the type a field already has, or naming a field that does not exist, must leave the
// counter alone. The second call must not create a record either way the caller reads it: a move
// of the counter would show up as a change.
TEST_F(ContextSetters, MemberTypes) {
  root->declareField("A", "x", "Int", false, false, VisibilityPublic, false);
  const std::uint64_t before = Access::revisionCounter(*root);
  root->setMemberType("A", "x", "Int");
  root->setMemberType("A", "missing", "Int");
  EXPECT_EQ(Access::revisionCounter(*root), before);
  // The call goes through a child but rewrites the record in the root, stored under owner and name
  // joined by a dot, here A.x.
  childOf(root)->setMemberType("A", "x", "Long");
  EXPECT_EQ(Access::members(*root).at("A.x").type, "Long");
  EXPECT_EQ(Access::revisionCounter(*root), before + 1);
}

// Both classes declare a get without parameters that returns "this", and Derived adds an overload
// taking an Int. The test follows one result type from Derived up to the matching overload of
// Base.
TEST_F(ContextSetters, MethodReturnTypesAlongTheAncestry) {
  root->declareClass("Base", "", false, false, false);
  root->declareClass("Derived", "Base", false, false, false);
  declareSimpleMethod(*root, "Base", "get", {}, "this");
  declareSimpleMethod(*root, "Derived", "get", {}, "this");
  declareSimpleMethod(*root, "Derived", "get", {"Int"}, "this");
  const std::uint64_t before = Access::revisionCounter(*root);
  // Overload indexes start at 1, so index 0 matches nothing, and an empty return type is ignored.
  // Neither call may move the counter.
  root->setMethodOverloadReturnType("Derived", "get", 0, "Derived");
  root->setMethodOverloadReturnType("Derived", "get", 1, "");
  EXPECT_EQ(Access::revisionCounter(*root), before);

  // Overload 1 is element 0 of the stored list. Its new type also reaches the get of Base and the
  // primary summary, while the Int overload, element 1, keeps "this".
  root->setMethodOverloadReturnType("Derived", "get", 1, "Derived");
  EXPECT_EQ(Access::methods(*root).at("Derived.get")[0].returnType, "Derived");
  EXPECT_EQ(Access::methods(*root).at("Derived.get")[1].returnType, "this");
  EXPECT_EQ(Access::methods(*root).at("Base.get")[0].returnType, "Derived");
  EXPECT_EQ(Access::primaryMethods(*root).at("Derived.get").returnType, "Derived");
  // Several records were rewritten, yet the counter moves by one for the whole call. Repeating the
  // call finds nothing to change and does not move it.
  EXPECT_EQ(Access::revisionCounter(*root), before + 1);
  root->setMethodOverloadReturnType("Derived", "get", 1, "Derived");
  EXPECT_EQ(Access::revisionCounter(*root), before + 1);
  // An owner without ancestry is still written.
  declareSimpleMethod(*root, "Lone", "f", {}, "Int");
  root->setMethodOverloadReturnType("Lone", "f", 1, "Long");
  EXPECT_EQ(Access::methods(*root).at("Lone.f")[0].returnType, "Long");
}

// The two overloads differ in parameter and result types, so the summary checks below can tell
// which overload the summary was taken from.
TEST_F(ContextSetters, FunctionSymbolsAndRemovalKeepTheSummary) {
  declareSimpleFunction(*root, "f", {"Int"}, "Int", {"a"});
  declareSimpleFunction(*root, "f", {"String"}, "String", {"s"});
  EXPECT_FALSE(root->setFunctionOverloadSymbol("g", 1, "x"));
  EXPECT_FALSE(root->setFunctionOverloadSymbol("f", 9, "x"));
  // Index 2 addresses the second declaration, which is element 1 of the list. An unknown name or
  // index gives false.
  EXPECT_TRUE(root->setFunctionOverloadSymbol("f", 2, "f__dup2"));
  EXPECT_EQ(Access::functions(*root).at("f")[1].emittedSymbol, "f__dup2");

  // A result type found after the body: the primary summary follows overload 1.
  EXPECT_FALSE(root->setFunctionOverloadReturnType("g", 1, "Long"));
  EXPECT_FALSE(root->setFunctionOverloadReturnType("f", 9, "Long"));
  const auto before = Access::revisionCounter(*root);
  EXPECT_TRUE(root->setFunctionOverloadReturnType("f", 1, "Long"));
  EXPECT_EQ(Access::functions(*root).at("f")[0].returnType, "Long");
  EXPECT_EQ(Access::primaryReturnTypes(*root).at("f"), "Long");
  EXPECT_EQ(Access::revisionCounter(*root), before + 1);
  // The result says whether the overload was found, not whether anything changed: the repeated
  // type still gives true while the counter stays put.
  EXPECT_TRUE(root->setFunctionOverloadReturnType("f", 1, "Long"));
  EXPECT_EQ(Access::revisionCounter(*root), before + 1);
  // Int is put back before the removals, so the String seen afterwards can come only from the
  // second overload.
  EXPECT_TRUE(root->setFunctionOverloadReturnType("f", 1, "Int"));

  EXPECT_FALSE(root->removeFunctionOverload("g", 1));
  EXPECT_FALSE(root->removeFunctionOverload("f", 7));
  // With overload 1 gone, the summary is rebuilt from the remaining one, and the scope lookups for
  // f answer with its String types.
  EXPECT_TRUE(root->removeFunctionOverload("f", 1));
  EXPECT_EQ(Access::primaryReturnTypes(*root).at("f"), "String");
  EXPECT_EQ(Access::primaryParameterTypes(*root).at("f"), StringList{"String"});
  EXPECT_EQ(*root->scopeListLookup("f"), StringList{"String"});
  EXPECT_EQ(root->scopeStringLookup("f"), "String");
  // The survivor is still addressed as 2, although it is now the first element: a removal does not
  // renumber the others.
  EXPECT_TRUE(root->removeFunctionOverload("f", 2));
  // Removing the last overload erases the keys themselves, so no empty entry is left under f.
  EXPECT_EQ(Access::functions(*root).count("f"), 0u);
  EXPECT_EQ(Access::primaryReturnTypes(*root).count("f"), 0u);
  EXPECT_EQ(Access::primaryParameterNames(*root).count("f"), 0u);
  // For a name without overloads the lookup still gives a pointer that can be dereferenced, to an
  // empty list.
  EXPECT_TRUE(root->scopeListLookup("f")->empty());
}

// The value is set on the root and read from a child, so the lookup has to climb. Setting a null
// token makes the lookup return null again.
TEST_F(ContextSetters, ConstantValues) {
  auto scope = childOf(root);
  root->setConstantValue("LIMIT", testing::literalToken("10"));
  EXPECT_EQ(scope->constantValue("LIMIT")->text, "10");
  root->setConstantValue("LIMIT", nullptr);
  EXPECT_EQ(scope->constantValue("LIMIT"), nullptr);
}

TEST_F(ContextSetters, SimpleTypeNamesByTheUniqueSuffixRule) {
  root->declareTypeName("a.b.Widget");
  root->declareTypeName("Outer$Inner");
  auto scope = childOf(root);
  // The text after the last separator is what matches, and both the dot and the dollar sign
  // separate. Int is found because the root is seeded with it.
  EXPECT_EQ(scope->resolveSimpleTypeName("Widget"), "a.b.Widget");
  EXPECT_EQ(scope->resolveSimpleTypeName("Inner"), "Outer$Inner");
  EXPECT_EQ(scope->resolveSimpleTypeName("Int"), "Int");
  // A partly qualified name is neither a full known name nor a simple one, so it gives an empty
  // string, as an empty name does.
  EXPECT_EQ(scope->resolveSimpleTypeName("a.Widget"), "");
  EXPECT_EQ(scope->resolveSimpleTypeName(""), "");
  // The lookup ran on the child, but its result is cached at the root, because neither scope has a
  // source path of its own.
  EXPECT_EQ(Access::knownTypeBySimpleNameCache(*root).at("Widget"), "a.b.Widget");
  // A second type of the same simple name makes it ambiguous (after the
  // mutation emptied the per-file cache).
  root->declareTypeName("c.Widget");
  // With a.b.Widget and c.Widget both known, the lookup gives an empty string instead of choosing
  // one.
  EXPECT_EQ(scope->resolveSimpleTypeName("Widget"), "");
}

TEST_F(ContextSetters, PruningWithAnEmptySetKeepsOnlyCoreTypes) {
  root->declareClass("app.Shape", "", false, true, true);
  root->registerDeclaredClass("app.Shape");
  root->registerDeclaredClass("zolv.Int");
  root->registerDeclaredClass("zolv.Enum");
  root->declareInterface("app.Drawable");
  root->declareField("app.Shape", "x", "Int", false, false, VisibilityPublic, false);
  root->declareField("Object", "hash", "Int", false, false, VisibilityPublic, false);
  root->declareField("zolv.Object", "id", "Int", false, false, VisibilityPublic, false);
  declareSimpleFunction(*root, "free", {});
  root->declareFieldInitializer("plain", "x", nullptr);
  declareSimpleMethod(*root, "app.Shape", "area", {}, "Double");
  root->addImportedPackage("zolv");
  // The cache entry is planted by hand; without it, the check that pruning empties the cache would
  // pass on a cache that had never been filled.
  Access::rootAssignabilityCache(*root)["a\nb"] = true;
  const std::uint64_t before = Access::revisionCounter(*root);

  // Pruning is called on a child and still works on the root's tables.
  childOf(root)->retainOnlyTypes({});
  EXPECT_FALSE(Access::knownTypes(*root).count("app.Shape"));
  EXPECT_TRUE(Access::knownTypes(*root).count("Int"));
  EXPECT_FALSE(Access::knownTypes(*root).count("Enum"));  // not a core type name
  EXPECT_TRUE(Access::finalClasses(*root).empty());
  EXPECT_TRUE(Access::interfaces(*root).empty());
  // For declared classes the qualified spelling of a core type is enough to be kept: zolv.Int
  // stays, while zolv.Enum and app.Shape go.
  EXPECT_TRUE(Access::declaredClasses(*root).count("zolv.Int"));
  EXPECT_FALSE(Access::declaredClasses(*root).count("zolv.Enum"));
  EXPECT_FALSE(Access::declaredClasses(*root).count("app.Shape"));
  EXPECT_EQ(Access::members(*root).count("app.Shape.x"), 0u);
  // Members are matched by their owner as spelled, so Object.hash stays although the set passed in
  // is empty.
  EXPECT_EQ(Access::members(*root).count("Object.hash"), 1u);
  EXPECT_EQ(Access::members(*root).count("zolv.Object.id"), 0u);  // only that exact spelling would keep it
  EXPECT_EQ(Access::methods(*root).count("app.Shape.area"), 0u);
  EXPECT_EQ(Access::superclasses(*root).count("app.Shape"), 0u);
  EXPECT_EQ(Access::functions(*root).count("free"), 1u);  // not keyed by a type
  EXPECT_TRUE(Access::importedPackageSet(*root).empty());
  EXPECT_TRUE(Access::rootAssignabilityCache(*root).empty());
  // Many tables were cut, but the whole pruning counts as one change.
  EXPECT_EQ(Access::revisionCounter(*root), before + 1);
}

TEST_F(ContextSetters, PruningKeepsTheFilesTypes) {
  // Builds a bare class node whose text is the given name, which the checks at the end use to
  // identify the nodes that remain.
  auto node = [&](const std::string &name) {
    return std::make_shared<ClassNode>(name, name, "app", "Object", StringList{}, std::vector<GenericTypeParam>{},
                                       false, false, false, false, StringList{},
                                       std::vector<std::shared_ptr<AnnotationNode>>{}, nullptr, nullptr);
  };
  root->registerClassNode(node("Shape"), "Shape");
  root->registerClassNode(node("Other"), "Other");
  root->registerClassNode(node("Circle"), "Circle");
  root->declareClass("app.Shape", "", false, false, false);
  root->declareClass("app.Other", "", false, false, false);
  root->declareField("app.Shape", "x", "Int", false, false, VisibilityPublic, false);
  root->declareField("app.Other", "y", "Int", false, false, VisibilityPublic, false);
  // The owner begins with a dot, giving the key .odd.z. It is neither a core type nor in the kept
  // set, so it has to go.
  root->declareField(".odd", "z", "Int", false, false, VisibilityPublic, false);
  root->setMemberAnnotationMapping("app.Other", "id", "Int");
  Context::declareGenericMethodTemplate(root.get(), "/src/app/Shape.zv", "Shape.map", "app.Shape", nullptr, "");
  Context::declareGenericMethodTemplate(root.get(), "/src/app/Other.zv", "Other.map", "app.Other", nullptr, "");
  ContextTestAccess::setClassGenericParameters(*root, "app.Other", {"T"});

  // Both spellings of Shape are passed because the tables differ: classes, members and template
  // owners use app.Shape, while class nodes were registered as Shape. Circle has a node but no
  // class declaration, and its simple name is enough to keep that node.
  root->retainOnlyTypes({"app.Shape", "Shape", "Circle"});
  EXPECT_TRUE(Access::knownTypes(*root).count("app.Shape"));
  EXPECT_FALSE(Access::knownTypes(*root).count("app.Other"));
  EXPECT_EQ(Access::members(*root).count("app.Shape.x"), 1u);
  EXPECT_EQ(Access::members(*root).count("app.Other.y"), 0u);
  EXPECT_EQ(Access::members(*root).count(".odd.z"), 0u);
  EXPECT_TRUE(Access::identityMembers(*root).empty());
  EXPECT_TRUE(Access::classGenericParameters(*root).empty());
  // A generic method template stays or goes with its owner class: the one owned by app.Shape is
  // kept, and the file of app.Other is left with none.
  EXPECT_TRUE(Context::hasGenericMethodTemplate(root.get(), "/src/app/Shape.zv", "Shape.map"));
  EXPECT_TRUE(Context::genericMethodTemplatesOfFile(root.get(), "/src/app/Other.zv").empty());
  // Other was registered between the two kept nodes; taking it out leaves Shape and Circle in
  // their registration order.
  ASSERT_EQ(root->classNodes().size(), 2u);
  EXPECT_EQ(root->classNodes()[0]->text, "Shape");
  EXPECT_EQ(root->classNodes()[1]->text, "Circle");
  EXPECT_EQ(Access::classNodeNames(*root).size(), 2u);
  // The names stay with their nodes: a pruned name registers again, a kept one does not.
  root->registerClassNode(node("Other"), "Other");
  root->registerClassNode(node("Circle"), "Circle");
  // Two kept nodes plus Other make three. Circle was skipped because its name is still taken, and
  // the new Other goes to the end.
  ASSERT_EQ(root->classNodes().size(), 3u);
  EXPECT_EQ(root->classNodes()[2]->text, "Other");
}

}  // namespace
}  // namespace zolv::compiler
